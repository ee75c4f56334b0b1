/*
 * Drives one sample set from the first check of the method file to the release of the instrument,
 * on a real port or a simulator. Run chooses the address; RunOn identifies, reserves and loads the
 * instrument, then calls Inject for each injection, which repeats PollStatus until the sample
 * ends. Once the session exists, the ways out pass through Finish, directly or by Fail or
 * Interrupted; m_exclusive and m_identified tell it what is still to be undone. Stop requests are
 * polled between the driver's calls, and failures arrive both as call results and as messages that
 * the session counts.
 */
#include "host/SampleSetRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/BuiltInSampler.h"
#include "host/HostBstr.h"
#include "host/PortCheck.h"
#include "host/StopRequest.h"
#include "hostapi/HostInstallation.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/XmlDom.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

namespace svxhost {

namespace {

using hostapi::_InstrStatus;
using plat::FAILED;

// The run state that RunStateName calls "Ready"; Inject takes it as the end of a sample.
constexpr int32_t kReady = 2;

}  // namespace

void ApplySimulatorOptions(svxsim::Simulator& simulator, const RunOptions& options) {
    for (const auto& [command, faults] : options.faults) simulator.SetFault(command, faults);
    if (!options.errorNumber.empty()) simulator.SetErrorState(options.errorNumber);
    simulator.SetPacing(options.pace);
}

// Both ends are inclusive: for a tray of 100 vials, 1 to 100 passes, while 0 to 5 and 90 to 101
// are told as problems.
std::string VialRangeProblem(int first, int last, svxsim::Model model) {
    const int vials = svxsim::ModelVials(model);
    if (first >= 1 && last <= vials) return "";
    return "vials " + std::to_string(first) + " to " + std::to_string(last) + " are outside the " +
           svxsim::ModelName(model) + "'s tray (vials 1 to " + std::to_string(vials) + ")";
}

// Goes from the cheapest test to the strictest (present, no folder, readable, XML, a method, vials
// in the tray), so the user gets the most specific reason. The vial range is left out when the
// command line gives one, because LoadMethod then overwrites the file's.
std::string MethodFileProblem(const std::string& file, svxsim::Model model, bool checkVials) {
    const std::string name = "the method file " + file;
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        return name + (errno == ENOENT ? " does not exist" : " cannot be read: " + std::string(std::strerror(errno)));
    if (S_ISDIR(info.st_mode)) return name + " is a folder";
    const auto bytes = plat::ReadWholeFile(plat::FromUtf8(file));
    if (!bytes) return name + " cannot be read";
    plat::xml::Document xml;
    // A failed load without an error line is told as an empty file.
    if (!xml.LoadXml(plat::FromUtf8(*bytes)))
        return name + (xml.ErrorLine() ? " is not XML (error at line " + std::to_string(xml.ErrorLine()) + ")"
                                       : " is empty");
    CSVXHSMethodXML method;
    if (!method.Initialize(L"", plat::FromUtf8(file))) return name + " is not a method";
    if (!checkVials) return "";
    const std::string range = VialRangeProblem(plat::Wtoi(method.GetItemValue(CSVXHSMethodXML::kFirstVial)),
                                               plat::Wtoi(method.GetItemValue(CSVXHSMethodXML::kLastVial)), model);
    return range.empty() ? "" : name + ": its " + range;
}

CSampleSetRun::CSampleSetRun(const RunOptions& options, CProgress& progress)
    : m_options(options), m_progress(progress), m_session(progress), m_watch(progress) {}

// The reason is told before Finish runs, so it stands ahead of the release's own lines, which can
// take a while to come. The code is handed through for the caller to return.
int CSampleSetRun::Fail(int code, const std::string& reason) {
    m_progress.Error(reason);
    Finish();
    return code;
}

int CSampleSetRun::Interrupted() {
    m_progress.Error("interrupted: stopping and releasing the instrument");
    // Before Identify has been called there is nothing to stop; Finish then only collects
    // messages.
    if (m_identified)
        Calling("Stop", [&] { return m_session.Instrument()->Stop(static_cast<hostapi::_InstrStopType>(0)); });
    Finish();
    return StopExitCode();
}

// Undoes the set-up in reverse: the reservation first, then the identification. Each flag is
// cleared once its step is done, so a second call neither releases nor terminates again. The last
// CollectMessages picks up what these two calls left behind.
void CSampleSetRun::Finish() {
    hostapi::IInstrument2* instrument = m_session.Instrument();
    if (!instrument) return;
    if (m_exclusive) {
        // A release may wait for a sampler that stopped answering: say what
        // takes the time.
        m_progress.Info("releasing the instrument");
        {
            // A stop request meanwhile ends the release's wait for standby.
            const CCallWatch::Call call(m_watch, "ReleaseExclusive",
                                        [instrument] { instrument->Stop(static_cast<hostapi::_InstrStopType>(0)); });
            instrument->ReleaseExclusive();
        }
        m_exclusive = false;
        m_progress.Info("instrument released");
    }
    if (m_identified) {
        Calling("Terminate", [&] { return instrument->Terminate(); });
        m_identified = false;
    }
    m_session.CollectMessages();
}

int CSampleSetRun::Run() {
    std::string error;
    // A method that cannot be uploaded is told before anything starts.
    if (!m_options.methodFile.empty()) {
        if (const std::string problem = MethodFileProblem(m_options.methodFile, m_options.model, !m_options.vialsGiven);
            !problem.empty()) {
            m_progress.Error(problem);
            return kExitUsage;
        }
    }
    if (!m_session.Create(&error)) {
        m_progress.Error(error);
        return kExitNoDriver;
    }
    if (!m_options.port.empty()) {
        const std::wstring& port = m_options.port;
        // At least one character has to follow "COM", in any case of letters: "com7" passes, and
        // the address below takes the "7" after the "@".
        if (port.size() < 4 || !plat::EqualsNoCase(port.substr(0, 3), L"COM"))
            return Fail(kExitUsage, "a port is named COM1 to COM255");
        // PortProblem closes the port again before it returns, so the driver can open it in RunOn.
        if (const std::string problem = PortProblem(port); !problem.empty())
            return Fail(kExitNoInstrument, problem);
        return RunOn(plat::Widen(std::string(svxsim::ModelName(m_options.model))) + L"@" + port.substr(3));
    }
    // Lives until Run returns, so the simulator still answers while RunOn's Finish releases and
    // terminates the instrument.
    CBuiltInSampler sampler(m_options.model);
    if (!sampler.Start(&error)) return Fail(kExitNoInstrument, "the simulator cannot start: " + error);
    // The callback holds a reference to the local sampler and is therefore taken back after RunOn,
    // before the sampler is destroyed.
    m_watch.SetLastLine([&sampler] {
        const std::vector<std::string> lines = sampler.Simulator().Lines();
        return lines.empty() ? std::string() : lines.back();
    });
    // Set before RunOn, so that even the first exchange with the driver meets the chosen faults,
    // error state and pace.
    ApplySimulatorOptions(sampler.Simulator(), m_options);
    m_progress.Info("simulated " + std::string(svxsim::ModelName(m_options.model)) + " on " + sampler.Simulator().SlavePath() +
                    " as COM" + std::to_string(sampler.Port()));
    const int code = RunOn(plat::Widen(std::string(svxsim::ModelName(m_options.model))) + L"@" + std::to_wstring(sampler.Port()));
    m_watch.SetLastLine(nullptr);
    // Written after RunOn has returned, so the transcript also holds the exchanges of the release.
    if (m_options.transcript) {
        for (const svxsim::TranscriptLine& line : sampler.Simulator().Transcript())
            std::fprintf(DataStream(), "transcript\t%d\t%s\n", line.opening, line.text.c_str());
        FlushOrStop(DataStream());
    }
    // Looks at the stop request once more, because one may have come while the transcript was
    // written; it outranks the run's own code.
    return StopRequested() ? StopExitCode() : code;
}

// Puts the XML for SetupMethod into `method`, from the user's file or, without one, from the
// model's default method. It also settles the vial range that RunOn loops over, so it has to run
// before that loop.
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
    if (!document.Initialize(L"", path)) {
        *error = "the method \"" + plat::ToUtf8(path) + "\" cannot be read";
        return false;
    }
    if (fresh) {
        // A new method takes the instrument's configuration, as the editor gives it.
        CSVXHSConfigXML config;
        // If the configuration cannot be parsed, the default method read above stays in use.
        if (config.Initialize(configuration.c_str(), L"")) document = config;
    }
    // The range flows one way or the other: given vials, or those of a new method, are written
    // into the document; otherwise the file's own range is copied into m_options. Either way the
    // uploaded method and the loop in RunOn agree.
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

// The order of calls matters: identify, read the configuration, reserve, load the method, inject,
// fetch the report, finish. After most calls StopRequested is tested ahead of the result, so that
// a call which failed because of a stop is told as an interruption and not as a missing
// instrument.
int CSampleSetRun::RunOn(const std::wstring& address) {
    hostapi::IInstrument2* instrument = m_session.Instrument();
    m_progress.Info("identifying " + plat::ToUtf8(address));
    {
        CHostBstr text(address);
        const plat::HRESULT hr = Calling("Identify", [&] { return instrument->Identify(text.Get(), 0); });
        m_identified = true;  // Terminate ends whatever Identify created
        if (StopRequested()) return Interrupted();
        if (FAILED(hr)) {
            m_session.CollectMessages();
            return Fail(kExitNoInstrument, "the instrument at " + plat::ToUtf8(address) + " cannot be reached");
        }
    }
    CHostBstr configuration;
    const plat::HRESULT read = Calling("GetConfiguration", [&] { return instrument->GetConfiguration(configuration.Put()); });
    if (StopRequested()) return Interrupted();
    if (FAILED(read)) {
        m_session.CollectMessages();
        return Fail(kExitNoInstrument, "the instrument's configuration cannot be read");
    }
    m_progress.Info("configuration read from the instrument");
    if (StopRequested()) return Interrupted();  // (that line may have met a closed pipe)

    CHostBstr request(L"<SampleSet>svxhost</SampleSet>");
    CHostBstr holder;
    char granted = 0;
    const plat::HRESULT reserved = Calling(
        "RequestExclusive", [&] { return instrument->RequestExclusive(request.Get(), &granted, holder.Put()); });
    // A successful call may still refuse the reservation through `granted`. m_exclusive is still
    // false here, so Finish does not release what was never held.
    if (FAILED(reserved) || !granted) {
        m_session.CollectMessages();
        if (StopRequested()) return Interrupted();
        return Fail(kExitNoInstrument, "the instrument cannot be reserved for the sample set");
    }
    // Set ahead of the next stop check, so that Interrupted gives the reservation back.
    m_exclusive = true;
    m_progress.Info("instrument reserved");
    if (StopRequested()) return Interrupted();
    // The reservation can be granted and its failure come only as a message, so the messages are
    // fetched before the count is trusted.
    if (m_session.CollectMessages().size() && m_session.FailureCount())
        return Fail(kExitNoInstrument, "the instrument cannot be seized");
    // Read again now that the instrument is reserved; LoadMethod builds a new method from this
    // text.
    Calling("GetConfiguration", [&] { return instrument->GetConfiguration(configuration.Put()); });

    std::wstring method;
    std::string error;
    if (!LoadMethod(method, configuration.Text(), &error)) return Fail(kExitUsage, error);
    {
        CHostBstr text(method), none;
        const plat::HRESULT hr =
            Calling("SetupMethod", [&] { return instrument->SetupMethod(text.Get(), 0, 0, none.Get()); });
        // Fetched before the test below, because a refused method may show only as a failure
        // message while the call itself succeeds.
        m_session.CollectMessages();
        if (StopRequested()) return Interrupted();
        if (FAILED(hr) || m_session.FailureCount())
            return Fail(kExitSampleFailed, "the method was refused or could not be uploaded");
    }
    m_progress.Info("method uploaded, vials " + std::to_string(m_options.firstVial) + " to " +
                    std::to_string(m_options.lastVial));

    // Vials 3 to 5 give a count of 3; at vial 4 Inject is told 3 - (4 - 3) = 2 vials remaining,
    // the current one included.
    const int count = m_options.lastVial - m_options.firstVial + 1;
    for (int vial = m_options.firstVial; vial <= m_options.lastVial; ++vial) {
        for (int injection = 1; injection <= m_options.injections; ++injection) {
            if (StopRequested()) return Interrupted();
            // Empty for the last vial, which tells Inject that no other vial follows.
            const std::wstring next = vial < m_options.lastVial ? std::to_wstring(vial + 1) : L"";
            const int code = Inject(vial, injection, count - (vial - m_options.firstVial), next);
            // Inject only returns a code and leaves the cleaning up to this loop: Interrupted
            // stops and releases, Fail releases.
            if (code == kExitInterrupted) return Interrupted();
            if (code != kExitOk) {
                // The first failed injection ends the whole set, so the summary shows at most one
                // failure.
                ++m_failed;
                m_progress.Summary(m_injections, m_failed, static_cast<int>(m_session.Messages().size()));
                return Fail(code, "vial " + std::to_string(vial) + " did not run");
            }
        }
    }

    CHostBstr report, printable;
    // A successful call that hands back no text also counts as lost. The run still goes on to its
    // summary and release, and the loss shows in the exit code.
    const bool reportLost =
        FAILED(Calling("GetPostRunReport", [&] { return instrument->GetPostRunReport(report.Put()); })) ||
        !report.Get();
    if (reportLost)
        m_progress.Error("the post-run report cannot be read");
    if (StopRequested()) return Interrupted();
    Calling("PrintPostRunReport", [&] {
        return instrument->PrintPostRunReport(report.Get(), static_cast<hostapi::_InstrPrintType>(0), printable.Put());
    });
    // The status detail after the report hands on the run log's lines.
    CHostBstr detail;
    _InstrStatus status{};
    char pending = 0;
    Calling("GetStatusDetail", [&] { return instrument->GetStatusDetail(&status, &pending, detail.Put()); });
    m_session.CollectMessages();
    if (StopRequested()) return Interrupted();
    // The summary is taken before Finish, so messages that come with the release are not in its
    // number.
    m_progress.Summary(m_injections, m_failed, static_cast<int>(m_session.Messages().size()));
    m_progress.Report(printable.Text());
    Finish();
    // Finish has collected messages once more, so the failure count tested below covers the
    // release too. A stop during the release comes first.
    if (StopRequested()) return StopExitCode();
    // A run that ended with a failure message or without its report did not succeed.
    return reportLost || m_session.FailureCount() > 0 ? kExitSampleFailed : kExitOk;
}

// Returns the run state, or -1 when GetStatus gives anything but S_OK. As -1 is not kReady, Inject
// goes on polling after such a reading until a failure message, a stop or its deadline ends the
// wait.
int32_t CSampleSetRun::PollStatus() {
    hostapi::IInstrument2* instrument = m_session.Instrument();
    _InstrStatus status{};
    char pending = 0;
    const plat::HRESULT hr = Calling("GetStatus", [&] { return instrument->GetStatus(&status, &pending); });
    // E_FAIL is taken as a sign of waiting messages even when the pending flag is not set.
    if (pending || hr == plat::E_FAIL) m_session.CollectMessages();
    const int32_t state = static_cast<int32_t>(status);
    if (hr == plat::S_OK) m_progress.RunState(state);

    // The detail serves the narration only; if it fails or cannot be parsed, the state returned is
    // the same.
    CHostBstr detail;
    _InstrStatus unused{};
    char unusedPending = 0;
    if (plat::SUCCEEDED(Calling("GetStatusDetail",
                                [&] { return instrument->GetStatusDetail(&unused, &unusedPending, detail.Put()); })) &&
        detail.Get()) {
        CSVXHSStatusXML document;
        if (document.Initialize(detail.Text().c_str(), L""))
            m_progress.InstrumentState(document.GetItemValue(CSVXHSStatusXML::kHSState),
                                       document.GetItemValue(CSVXHSStatusXML::kCurrentVial));
    }
    return hr == plat::S_OK ? state : -1;
}

// Runs one injection through to its end and returns an exit code, with kExitInterrupted for a
// stop. `remaining` counts the vials still to do with this one included.
int CSampleSetRun::Inject(int vial, int injection, int remaining, const std::wstring& nextVial) {
    hostapi::IInstrument2* instrument = m_session.Instrument();
    hostapi::IAutoSampler* sampler = m_session.Sampler();
    const std::wstring vialText = std::to_wstring(vial);
    // Failures are measured against this starting count, so only messages that arrive during this
    // injection can fail it.
    const int failuresBefore = m_session.FailureCount();

    // The record points into vialText, which has to outlive the call below.
    hostapi::_InstrSampleRecord record{m_options.injections, 1.0f, vialText.c_str()};
    // With 2 vials remaining and injection 1 of 3, the counts passed are 2, then 1 and 1 for the
    // vials after this one, then 2 and 2 for the injections still to come.
    Calling("SampleQueueChanged", [&] {
        return instrument->SampleQueueChanged(remaining, &record, remaining - 1, remaining - 1,
                                              m_options.injections - injection, m_options.injections - injection);
    });
    char ready = 0;
    // This wait has no time limit: it ends when the instrument is ready, on a stop, on a failed
    // call or on a new failure message. The notice is given once, on the first try that finds it
    // not ready.
    for (int tries = 0; !ready; ++tries) {
        if (StopRequested()) return kExitInterrupted;
        const plat::HRESULT hr = Calling("AtMethodConditions", [&] { return instrument->AtMethodConditions(&ready); });
        if (StopRequested()) return kExitInterrupted;
        if (FAILED(hr)) return kExitNoInstrument;
        m_session.CollectMessages();
        if (m_session.FailureCount() > failuresBefore) return kExitNoInstrument;
        if (!ready) {
            if (tries == 0) m_progress.Info("waiting for the instrument's set points");
            SleepUnlessStopped(m_options.pollMs);
        }
    }
    if (FAILED(Calling("EnableRun", [&] { return instrument->EnableRun(0, m_options.runTime); }))) {
        // Fetches the driver's reason before returning. A stop may be what made the call fail, so
        // it decides the code.
        m_session.CollectMessages();
        return StopRequested() ? kExitInterrupted : kExitSampleFailed;
    }
    if (StopRequested()) return kExitInterrupted;
    m_progress.Injection(vial, injection);
    {
        CHostBstr vialBstr(vialText), next(nextVial);
        Calling("DrawSample", [&] {
            return sampler->DrawSample(1.0f, vialBstr.Get(), nextVial.empty() ? 0 : 1, 0, next.Get());
        });
    }
    Calling("TriggerMethod", [&] { return instrument->TriggerMethod(); });
    // Counted once triggered, whatever the outcome: if the third sample fails, the summary says 3
    // injections, 1 failed.
    ++m_injections;

    // Each injection gets the full time afresh, on a steady clock that changes of the system time
    // do not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_options.sampleTimeoutS);
    for (;;) {
        if (StopRequested()) return kExitInterrupted;
        const int32_t state = PollStatus();
        if (StopRequested()) return kExitInterrupted;
        // Tested before kReady, so an instrument that is ready again after a failure message does
        // not pass for a finished sample.
        if (m_session.FailureCount() > failuresBefore) return kExitSampleFailed;
        if (state == kReady) return kExitOk;
        // Tested after the poll, so a sample found finished by the last reading still counts. Past
        // the deadline the instrument is stopped here, as Fail only releases and terminates.
        if (std::chrono::steady_clock::now() > deadline) {
            m_progress.Error("the sample did not end within " + std::to_string(m_options.sampleTimeoutS) + " s");
            Calling("Stop", [&] { return instrument->Stop(static_cast<hostapi::_InstrStopType>(0)); });
            return kExitSampleFailed;
        }
        SleepUnlessStopped(m_options.pollMs);
    }
}

}  // namespace svxhost
