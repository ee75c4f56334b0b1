// The host's polls: GetStatus (the run state, and every fifth call while a
// sample or a triggered run is pending the status check on the instrument),
// GetStatusDetail (the status document rebuilt from the instrument, and the
// lines of the run log passed on as messages) and the control panel's
// SVXStatusDetail, which always gets a whole status document.
#include <atomic>

#include "HostFrame.h"
#include "MethodValues.h"
#include "NQSVXInstr.h"
#include "instrument/link/ControllerResources.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"
#include "platform/Format.h"
#include "platform/Resources.h"
#include "xmlmodel/SVXHSStatusXML.h"

using namespace plat;
using namespace hostapi;

namespace {

// GetStatus writes its own diagnosis line at the end, with the status.
constexpr HostOp kGetStatus{L"GetStatus", kSwitch | kStart | kEnd};
// GetStatusDetail writes its diagnosis line once it has a system object.
constexpr HostOp kGetStatusDetail{L"GetStatusDetail", kSwitch | kStart | kEnd};

constexpr int16_t kCallsPerCheck = 5;
// Status checks in a row that cannot reach the instrument before the operator
// is told.
constexpr int32_t kLinkFailureLimit = 10;
constexpr int kStateStandby = 1;
constexpr int kStateErrorCondition = 16;
constexpr wchar_t kMissingVialError[] = L"12";
constexpr int32_t kInstrumentErrorSeverity = 3;
constexpr wchar_t kStatusEnd[] = L"</HSStatus>";

std::wstring StatusItem(CNQXSVXCommadParser& parser, int index)
{
    const CSVXHSStatusXML* status = parser.GetStatusXML();
    return status ? status->GetItemValue(index) : std::wstring();
}

// The run log cut into its lines at CR, tabs as three blanks; a log made only
// of CRs is one line.
std::vector<std::wstring> RunLogMessages(std::wstring log)
{
    std::wstring expanded;
    for (wchar_t c : log) {
        if (c == L'\t')
            expanded += L"   ";
        else
            expanded += c;
    }
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start <= expanded.size()) {
        size_t end = expanded.find(L'\r', start);
        if (end == std::wstring::npos)
            end = expanded.size();
        if (end > start)
            lines.push_back(expanded.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty())
        lines.push_back(expanded);
    return lines;
}

}  // namespace

HRESULT CNQSVXInstr::GetStatus(_InstrStatus* status, char* pending)
{
    WriteExecutionTrace(L"LOCK GS");
    return InFrame(kGetStatus, [&]() -> FrameResult {
        if (m_pSystem)
            WriteExecutionTrace(FormatText(L"HS Status Start=%d", {m_pSystem->GetRunState()}));
        CNQXSVXCommadParser* parser = m_pSystem ? m_pSystem->GetCommandParser() : nullptr;
        if (!parser || !status || !pending) {
            if (status)
                *status = static_cast<_InstrStatus>(svxrun::kReady);
            if (pending)
                *pending = 0;
            return Leave{E_POINTER};
        }
        CNQXSVXSystemBase& system = *m_pSystem;
        *pending = m_errorQueue.Empty() ? 0 : 1;
        // A failure that GetErrorInfo handed over ends this one call.
        if (m_bErrorReported) {
            ClearFailureMarks();
            *pending = 0;
            return Leave{E_FAIL};
        }
        *pending = 0;
        ++m_nStatusCalls;
        if (!m_bSampleDrawn)
            m_nLinkFailures = 0;
        WriteExecutionTrace(FormatText(L"GS ds %d sc %d", {m_bSampleDrawn ? 1 : 0, static_cast<int>(m_nStatusCalls)}));

        if ((m_bSampleDrawn || m_bRunTriggered) && m_nStatusCalls == kCallsPerCheck) {
            m_nStatusCalls = 0;
            system.SetBusy(true);
            const int state = system.GetInstrumentState();
            const std::wstring errorNumber = StatusItem(*parser, CSVXHSStatusXML::kHSErrno);
            const std::wstring currentVial = StatusItem(*parser, CSVXHSStatusXML::kCurrentVial);
            WriteExecutionTrace(FormatText(L"GS MV %d %s %s %d",
                                           {state, errorNumber, currentVial, static_cast<int>(m_nDrawnVial)}));
            if (state == kStateErrorCondition && errorNumber == kMissingVialError) {
                m_bSampleDrawn = false;
                m_bRunTriggered = false;
                system.SetBusy(false);
                PutErrorMessage(0, svxmsg::kVialMissing.severity,
                                FormatText(L"%s %s.", {OperatorText(svxmsg::kVialMissing.id), currentVial}));
                m_bErrorRaised = true;
                return Leave{S_OK};
            }

            if (system.GetSystemProcessStatus()) {
                m_nLinkFailures = 0;
            } else if (++m_nLinkFailures >= kLinkFailureLimit) {
                // The sampler has been out of reach for ten checks: the host
                // learns of it once, and stops waiting for the sample.
                m_nLinkFailures = 0;
                m_bSampleDrawn = false;
                m_bRunTriggered = false;
                system.SetBusy(false);
                system.SetRunState(svxrun::kNotFound);
                Report(svxmsg::kUnableToConnect, Mark::Yes);
                return Leave{S_OK};
            }

            if (system.GetRunState() == svxrun::kError) {
                if (system.GetInstrumentState() != kStateStandby) {
                    std::wstring errorText;
                    system.GetInstrumentErrorText(errorText);
                    system.StopRun(0);
                    if (!errorText.empty())
                        PutErrorMessage(0, kInstrumentErrorSeverity, errorText);
                }
                if (system.GetInstrumentState() == kStateStandby)
                    system.SetRunState(svxrun::kReady);
            }

            if (system.GetRunState() == svxrun::kReady) {
                m_bSampleDrawn = false;
                m_bRunTriggered = false;
                m_bQueueChangeSeen = false;
                // One MHE sample whose injections were not all made.
                if (HeadspaceMode(&system) == svxmode::kMHE && m_nQueueCount == 1 && m_nMHEInjections != 0 &&
                    m_nSampleInjections == 1) {
                    Report(svxmsg::kMHEInjectionMismatch, Mark::Yes);
                    m_bMHEMismatch = false;
                    m_nMHEInjections = 0;
                    return Leave{S_OK};
                }
            }
        }

        system.SetBusy(false);
        const int runState = system.GetRunState();
        std::atomic_ref<_InstrStatus>(*status).exchange(static_cast<_InstrStatus>(runState));
        *pending = m_errorQueue.Empty() ? 0 : 1;
        Diagnose(FormatText(L"%d", {runState}), FunctionName(kGetStatus));
        WriteExecutionTrace(FormatText(L"HS Status End=%d", {runState}));
        return S_OK;
    });
}

HRESULT CNQSVXInstr::GetStatusDetail(_InstrStatus*, char*, BSTR* detail)
{
    WriteExecutionTrace(L"LOCK GSD");
    return InFrame(kGetStatusDetail, [&]() -> FrameResult {
        if (!m_pSystem)
            return Leave{E_FAIL};
        Diagnose(L"", FunctionName(kGetStatusDetail));
        CNQXSVXSystemBase& system = *m_pSystem;
        std::wstring text;
        if (system.GetInstrumentStatusDetails(&text, m_bSampleDrawn ? 1 : 0) != 2)
            return Leave{S_OK};
        if (detail) {
            BSTR copy = SysAllocString(std::wstring_view(text));
            if (!copy)
                return Leave{E_OUTOFMEMORY};
            *detail = copy;
        }

        // A post-run report fetched the run log: its lines go to the host once.
        CNQXSVXCommadParser* parser = system.GetCommandParser();
        if (parser && !system.IsBusy() && !parser->GetRunLog().empty()) {
            int32_t id = svxmsg::kRunLogFirstId;
            for (std::wstring& line : RunLogMessages(parser->GetRunLog()))
                PutErrorMessage(id++, svxmsg::kRunLogSeverity, std::move(line));
            parser->ClearRunLog();
        }
        if (system.GetRunState() == svxrun::kNotFound)
            system.SetRunState(svxrun::kReady);
        return S_OK;
    });
}

HRESULT CNQSVXInstr::get_SVXStatusDetail(BSTR* detail)
{
    ScopedResourceModule resources(ControllerResources());
    if (!detail)
        return E_POINTER;
    ScopedLock lock(m_methodLock);
    try {
        std::wstring text;
        {
            ScopedLock status(m_statusMutex);
            if (!m_pSystem)
                return E_FAIL;
            if (!m_pSystem->IsBusy()) {
                _InstrStatus unusedStatus{};
                char unusedPending = 0;
                BSTR fresh = nullptr;
                static_cast<IInstrument2*>(this)->GetStatusDetail(&unusedStatus, &unusedPending, &fresh);
                text = BstrText(fresh);
                SysFreeString(fresh);
            }
        }
        // Only a whole document replaces the last one.
        if (text.find(kStatusEnd) != std::wstring::npos)
            m_strLastStatusXML = text;
        BSTR out = SysAllocString(std::wstring_view(m_strLastStatusXML));
        if (!out && !m_strLastStatusXML.empty())
            return E_OUTOFMEMORY;
        *detail = out;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
