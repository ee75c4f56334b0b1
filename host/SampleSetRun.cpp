#include "host/SampleSetRun.h"

#include <chrono>
#include <thread>

#include "host/BuiltInSampler.h"
#include "host/HostBstr.h"
#include "host/PortCheck.h"
#include "hostapi/HostInstallation.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

namespace svxhost {

std::atomic<bool> g_interrupted{false};

namespace {

using hostapi::_InstrStatus;
using plat::FAILED;

constexpr int32_t kReady = 2;

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

CSampleSetRun::CSampleSetRun(const RunOptions& options, CProgress& progress)
    : m_options(options), m_progress(progress), m_session(progress) {}

int CSampleSetRun::Fail(int code, const std::string& reason) {
    m_progress.Error(reason);
    Finish();
    return code;
}

int CSampleSetRun::Interrupted() {
    m_progress.Error("interrupted: stopping and releasing the instrument");
    if (m_identified) m_session.Instrument()->Stop(static_cast<hostapi::_InstrStopType>(0));
    Finish();
    return kExitInterrupted;
}

void CSampleSetRun::Finish() {
    hostapi::IInstrument2* instrument = m_session.Instrument();
    if (!instrument) return;
    if (m_exclusive) {
        // A sampler that stopped answering is waited for at every poll of the
        // release: say what takes the time.
        m_progress.Info("releasing the instrument");
        instrument->ReleaseExclusive();
        m_exclusive = false;
        m_progress.Info("instrument released");
    }
    if (m_identified) {
        instrument->Terminate();
        m_identified = false;
    }
    m_session.CollectMessages();
}

int CSampleSetRun::Run() {
    std::string error;
    if (!m_session.Create(&error)) {
        m_progress.Error(error);
        return kExitNoDriver;
    }
    if (!m_options.port.empty()) {
        const std::wstring& port = m_options.port;
        if (port.size() < 4 || !plat::EqualsNoCase(port.substr(0, 3), L"COM"))
            return Fail(kExitUsage, "a port is named COM1 to COM255");
        if (const std::string problem = PortProblem(port); !problem.empty())
            return Fail(kExitNoInstrument, problem);
        return RunOn(plat::Widen(std::string(svxsim::ModelName(m_options.model))) + L"@" + port.substr(3));
    }
    CBuiltInSampler sampler(m_options.model);
    if (!sampler.Start(&error)) return Fail(kExitNoInstrument, "the simulator cannot start: " + error);
    for (const auto& [command, faults] : m_options.faults) sampler.Simulator().SetFault(command, faults);
    if (!m_options.errorNumber.empty()) sampler.Simulator().SetErrorState(m_options.errorNumber);
    sampler.Simulator().SetPacing(m_options.pace);
    m_progress.Info("simulated " + std::string(svxsim::ModelName(m_options.model)) + " on " + sampler.Simulator().SlavePath() +
                    " as COM" + std::to_string(sampler.Port()));
    const int code = RunOn(plat::Widen(std::string(svxsim::ModelName(m_options.model))) + L"@" + std::to_wstring(sampler.Port()));
    if (m_options.transcript)
        for (const svxsim::TranscriptLine& line : sampler.Simulator().Transcript())
            std::fprintf(DataStream(), "transcript\t%d\t%s\n", line.opening, line.text.c_str());
    return code;
}

bool CSampleSetRun::LoadMethod(std::wstring& method, const std::wstring& configuration,
                               std::string* error) {
    CSVXHSMethodXML document;
    std::wstring path;
    bool fresh = false;
    if (!m_options.methodFile.empty()) {
        path = plat::FromUtf8(m_options.methodFile);
    } else {
        path = hostapi::InstrumentsFolder() + L"HTML\\" + plat::Widen(std::string(svxsim::ModelName(m_options.model))) +
               L"\\SVXHS-Default-Method.xml";
        fresh = true;
    }
    if (!plat::FileExists(path) || !document.Initialize(L"", path)) {
        *error = "the method \"" + plat::ToUtf8(path) + "\" cannot be read";
        return false;
    }
    if (fresh) {
        // A new method takes the instrument's configuration, as the editor gives it.
        CSVXHSConfigXML config;
        if (config.Initialize(configuration.c_str(), L"")) document = config;
    }
    if (m_options.vialsGiven || fresh) {
        document.SetItemValue(CSVXHSMethodXML::kFirstVial, std::to_wstring(m_options.firstVial));
        document.SetItemValue(CSVXHSMethodXML::kLastVial, std::to_wstring(m_options.lastVial));
    } else {
        m_options.firstVial = plat::Wtoi(document.GetItemValue(CSVXHSMethodXML::kFirstVial));
        m_options.lastVial = plat::Wtoi(document.GetItemValue(CSVXHSMethodXML::kLastVial));
    }
    if (!document.TranslateToXML(&method, L"")) {
        *error = "the method cannot be written as XML";
        return false;
    }
    return true;
}

int CSampleSetRun::RunOn(const std::wstring& address) {
    hostapi::IInstrument2* instrument = m_session.Instrument();
    m_progress.Info("identifying " + plat::ToUtf8(address));
    {
        CHostBstr text(address);
        const plat::HRESULT hr = instrument->Identify(text.Get(), 0);
        m_identified = true;  // Terminate ends whatever Identify created
        if (FAILED(hr)) {
            m_session.CollectMessages();
            return Fail(kExitNoInstrument, "the instrument at " + plat::ToUtf8(address) + " cannot be reached");
        }
    }
    CHostBstr configuration;
    if (FAILED(instrument->GetConfiguration(configuration.Put()))) {
        m_session.CollectMessages();
        return Fail(kExitNoInstrument, "the instrument's configuration cannot be read");
    }
    m_progress.Info("configuration read from the instrument");
    if (g_interrupted) return Interrupted();

    CHostBstr request(L"<SampleSet>svxhost</SampleSet>");
    CHostBstr holder;
    char granted = 0;
    if (FAILED(instrument->RequestExclusive(request.Get(), &granted, holder.Put())) || !granted) {
        m_session.CollectMessages();
        return Fail(kExitNoInstrument, "the instrument cannot be reserved for the sample set");
    }
    m_exclusive = true;
    m_progress.Info("instrument reserved");
    if (m_session.CollectMessages().size() && m_session.FailureCount())
        return Fail(kExitNoInstrument, "the instrument cannot be seized");
    instrument->GetConfiguration(configuration.Put());

    std::wstring method;
    std::string error;
    if (!LoadMethod(method, configuration.Text(), &error)) return Fail(kExitUsage, error);
    {
        CHostBstr text(method), none;
        const plat::HRESULT hr = instrument->SetupMethod(text.Get(), 0, 0, none.Get());
        m_session.CollectMessages();
        if (FAILED(hr) || m_session.FailureCount())
            return Fail(kExitSampleFailed, "the method was refused or could not be uploaded");
    }
    m_progress.Info("method uploaded, vials " + std::to_string(m_options.firstVial) + " to " +
                    std::to_string(m_options.lastVial));

    const int count = m_options.lastVial - m_options.firstVial + 1;
    for (int vial = m_options.firstVial; vial <= m_options.lastVial; ++vial) {
        for (int injection = 1; injection <= m_options.injections; ++injection) {
            if (g_interrupted) return Interrupted();
            const std::wstring next = vial < m_options.lastVial ? std::to_wstring(vial + 1) : L"";
            const int code = Inject(vial, injection, count - (vial - m_options.firstVial), next);
            if (code == kExitInterrupted) return Interrupted();
            if (code != kExitOk) {
                ++m_failed;
                m_progress.Summary(m_injections, m_failed, static_cast<int>(m_session.Messages().size()));
                return Fail(code, "vial " + std::to_string(vial) + " did not run");
            }
        }
    }

    CHostBstr report, printable;
    const bool reportLost = FAILED(instrument->GetPostRunReport(report.Put())) || !report.Get();
    if (reportLost)
        m_progress.Error("the post-run report cannot be read");
    instrument->PrintPostRunReport(report.Get(), static_cast<hostapi::_InstrPrintType>(0), printable.Put());
    // The status detail after the report hands on the run log's lines.
    CHostBstr detail;
    _InstrStatus status{};
    char pending = 0;
    instrument->GetStatusDetail(&status, &pending, detail.Put());
    m_session.CollectMessages();
    m_progress.Summary(m_injections, m_failed, static_cast<int>(m_session.Messages().size()));
    m_progress.Report(printable.Text());
    Finish();
    // A run that ended with a failure message or without its report did not succeed.
    return reportLost || m_session.FailureCount() > 0 ? kExitSampleFailed : kExitOk;
}

int32_t CSampleSetRun::PollStatus() {
    hostapi::IInstrument2* instrument = m_session.Instrument();
    _InstrStatus status{};
    char pending = 0;
    const plat::HRESULT hr = instrument->GetStatus(&status, &pending);
    if (pending || hr == plat::E_FAIL) m_session.CollectMessages();
    const int32_t state = static_cast<int32_t>(status);
    if (hr == plat::S_OK) m_progress.RunState(state);

    CHostBstr detail;
    _InstrStatus unused{};
    char unusedPending = 0;
    if (plat::SUCCEEDED(instrument->GetStatusDetail(&unused, &unusedPending, detail.Put())) &&
        detail.Get()) {
        CSVXHSStatusXML document;
        if (document.Initialize(detail.Text().c_str(), L""))
            m_progress.InstrumentState(document.GetItemValue(CSVXHSStatusXML::kHSState),
                                       document.GetItemValue(CSVXHSStatusXML::kCurrentVial));
    }
    return hr == plat::S_OK ? state : -1;
}

int CSampleSetRun::Inject(int vial, int injection, int remaining, const std::wstring& nextVial) {
    hostapi::IInstrument2* instrument = m_session.Instrument();
    hostapi::IAutoSampler* sampler = m_session.Sampler();
    const std::wstring vialText = std::to_wstring(vial);
    const int failuresBefore = m_session.FailureCount();

    hostapi::_InstrSampleRecord record{m_options.injections, 1.0f, vialText.c_str()};
    instrument->SampleQueueChanged(remaining, &record, remaining - 1, remaining - 1,
                                   m_options.injections - injection, m_options.injections - injection);
    char ready = 0;
    for (int tries = 0; !ready; ++tries) {
        if (g_interrupted) return kExitInterrupted;
        if (FAILED(instrument->AtMethodConditions(&ready))) return kExitNoInstrument;
        m_session.CollectMessages();
        if (m_session.FailureCount() > failuresBefore) return kExitNoInstrument;
        if (!ready) {
            if (tries == 0) m_progress.Info("waiting for the instrument's set points");
            Sleep(m_options.pollMs);
        }
    }
    if (FAILED(instrument->EnableRun(0, m_options.runTime))) {
        m_session.CollectMessages();
        return kExitSampleFailed;
    }
    m_progress.Injection(vial, injection);
    {
        CHostBstr vialBstr(vialText), next(nextVial);
        sampler->DrawSample(1.0f, vialBstr.Get(), nextVial.empty() ? 0 : 1, 0, next.Get());
    }
    instrument->TriggerMethod();
    ++m_injections;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_options.sampleTimeoutS);
    for (;;) {
        if (g_interrupted) return kExitInterrupted;
        const int32_t state = PollStatus();
        if (m_session.FailureCount() > failuresBefore) return kExitSampleFailed;
        if (state == kReady) return kExitOk;
        if (std::chrono::steady_clock::now() > deadline) {
            m_progress.Error("the sample did not end within " + std::to_string(m_options.sampleTimeoutS) + " s");
            instrument->Stop(static_cast<hostapi::_InstrStopType>(0));
            return kExitSampleFailed;
        }
        Sleep(m_options.pollMs);
    }
}

}  // namespace svxhost
