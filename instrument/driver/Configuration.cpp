// The documents the host asks for: the instrument's configuration
// (GetConfiguration), the post-run report with the driver's own messages of
// the run (GetPostRunReport) and the driver's description (Describe).
#include "HostFrame.h"
#include "NQSVXInstr.h"
#include "instrument/link/CommadParser.h"
#include "instrument/link/ControllerResources.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"
#include "platform/Format.h"
#include "platform/Time.h"

using namespace plat;
using namespace hostapi;

namespace {

// GetConfiguration writes its diagnosis line at the end.
constexpr HostOp kGetConfiguration{L"GetConfiguration", kSwitch | kStart | kEnd, svxmsg::kNoCommunication,
                                   Mark::Yes};
// GetPostRunReport writes no Start/End trace.
constexpr HostOp kGetPostRunReport{L"GetPostRunReport", kDiag | kSwitch, svxmsg::kPostRunReportFailed, Mark::Yes};
constexpr HostOp kDescribe{L"Describe", kFull, svxmsg::kCannotDescribe, Mark::No};

// The step names are traced after "Start Of: " and "End Of: ", so both lines of a step carry the
// same text.
constexpr wchar_t kStatusStep[] = L"CNQSVXInstr::Getting the system status";
constexpr wchar_t kReadStep[] = L"CNQSVXInstr::Get the instrument configurations";

constexpr uint32_t kDriverName = 5029;     // "SVXHS"
constexpr uint32_t kUnknown = 5030;        // "Unknown"
constexpr uint32_t kNotApplicable = 5031;  // "N/A"
constexpr uint32_t kRunTimeFormat = 5032;  // "RunTime  %.1f"
constexpr wchar_t kReportGap[] = L"      ";

// The host interfaces the driver serves, in the order the host is told.
constexpr GUID kServedInterfaces[] = {IID_IInstrument, IID_IAutoSampler, IID_IDetector};

// A string of the table as a new BSTR; null when it has no text.
BSTR StringBstr(uint32_t id)
{
    // Null can also mean that the allocation failed; callers cannot tell the two apart.
    const std::wstring text = ControllerString(id);
    return text.empty() ? nullptr : SysAllocString(std::wstring_view(text));
}

// The driver's messages of a run, failures and invalid parameters only, each
// line with its run time.
std::wstring ReportErrorText(const std::vector<_errorReportInfo>& queue)
{
    // The format is fetched once for all records. A run time of 12.34 gives "RunTime  12.3", then
    // the gap and the message.
    const std::wstring format = ControllerString(kRunTimeFormat);
    std::wstring text;
    for (const _errorReportInfo& record : queue) {
        // Records of any other severity stay out of the report, though they are cleared from the
        // queue with the rest.
        if (record.severity != 2 && record.severity != 3)
            continue;
        text += FormatText(format, {record.runTime});
        text += kReportGap;
        text += record.text;
        // A lone carriage return ends each line, the last one included.
        text += L'\r';
    }
    return text;
}

}  // namespace

// Answers from the parser's stored document when the instrument must not be disturbed. Otherwise
// it connects if needed, reads the configuration from the instrument and hands out a copy. The
// returned BSTR belongs to the caller.
HRESULT CNQSVXInstr::GetConfiguration(BSTR* configuration)
{
    return InFrame(kGetConfiguration, [&]() -> FrameResult {
        if (!m_pSystem)
            return Leave{E_FAIL};
        if (!configuration)
            return Leave{E_POINTER};
        CNQXSVXSystemBase& system = *m_pSystem;

        // While the instrument is reserved or a sample is pending it is not asked.
        if (m_bExclusive || m_bSampleDrawn) {
            CNQXSVXCommadParser* parser = system.GetCommandParser();
            // Without a stored document the host still gets S_OK, with a null string. A null copy
            // counts as out of memory only when there was a document to copy.
            const bool hasDocument = parser && parser->GetConfigXML();
            const std::wstring text = hasDocument ? parser->GetConfigurationXML() : std::wstring();
            BSTR copy = hasDocument ? SysAllocString(std::wstring_view(text)) : nullptr;
            if (hasDocument && !copy)
                return Leave{E_OUTOFMEMORY};
            *configuration = copy;
            WriteExecutionTrace(L"ConfigXML:: " + text);
            return Leave{S_OK};
        }

        WriteExecutionTrace(std::wstring(L"Start Of: ") + kStatusStep);
        // Only the not-found state leads to a new connection; in any other state the existing one
        // is used.
        if (system.GetRunState() == svxrun::kNotFound) {
            if (!system.Initialize()) {
                // The state stays at not found, so the next call tries to connect again. The host
                // learns of the failure through Report, as the return value is S_OK and
                // *configuration is left unwritten.
                system.SetRunState(svxrun::kNotFound);
                system.Disconnect();
                Report(svxmsg::kUnableToConnect, Mark::No);
                Sleep(OperationSleepMs(20));
                return Leave{S_OK};
            }
            system.SetLogPrefix(LogPrefix());
            system.SetRunState(svxrun::kReady);
        }
        WriteExecutionTrace(std::wstring(L"End Of: ") + kStatusStep);

        {
            // Held from setting the busy flag until the copy is handed over, and released at the
            // end of the block, before the run state is set to ready.
            ScopedLock status(m_statusMutex);
            system.SetBusy(true);
            WriteExecutionTrace(std::wstring(L"Start Of: ") + kReadStep);
            std::wstring xml;
            if (!system.ReadInstrumentConfiguration(&xml)) {
                // Marking the instrument as not found makes the next call go through Initialize
                // again before it reads.
                system.SetRunState(svxrun::kNotFound);
                Report(svxmsg::kNoCommunication, Mark::Yes);
                system.SetBusy(false);
                return Leave{E_FAIL};
            }
            WriteExecutionTrace(L"ConfigXML:: " + xml);
            WriteExecutionTrace(std::wstring(L"End Of: ") + kReadStep);
            // Cleared before the copy is allocated, so the out-of-memory exit does not leave the
            // system marked busy.
            system.SetBusy(false);
            BSTR copy = SysAllocString(std::wstring_view(xml));
            if (!copy)
                return Leave{E_OUTOFMEMORY};
            *configuration = copy;
        }
        system.SetRunState(svxrun::kReady);
        Diagnose(L"", FunctionName(kGetConfiguration));
        return S_OK;
    });
}

// Builds the report from the parser's run data and the queued driver messages. Failures to build
// it go to the host as an error message plus m_bErrorRaised, while the lambda returns S_OK; only a
// missing system gives E_FAIL.
HRESULT CNQSVXInstr::GetPostRunReport(BSTR* report)
{
    // Set only once the report has been handed over, and read after InFrame returns, so the
    // closing trace line follows everything the frame does.
    bool built = false;
    const HRESULT hr = InFrame(kGetPostRunReport, [&]() -> FrameResult {
        if (!report) {
            PutErrorMessage(svxmsg::kInvalidParameters.id, svxmsg::kInvalidParameters.severity, {});
            m_bErrorRaised = true;
            return S_OK;
        }
        if (!m_pSystem)
            return E_FAIL;
        std::wstring errorText;
        try {
            // Failing to format the messages does not cost the host its report: the text is
            // emptied and the report is built without it.
            errorText = ReportErrorText(m_reportQueue);
        } catch (...) {
            WriteExecutionTrace(L"Catch of: CNQSVXInstr::GetPostRunReport(2a)");
            errorText.clear();
        }
        // The parser keeps the report within its limit by dropping the oldest
        // error lines.
        std::wstring xml;
        BSTR copy = nullptr;
        // A result of 0 means no report, and then the copy is not attempted. Both failures end in
        // the same message, and the queue keeps its records for the next call.
        if (m_pSystem->GetPostRunReport(&xml, errorText) == 0 ||
            !(copy = SysAllocString(std::wstring_view(xml)))) {
            PutErrorMessage(svxmsg::kPostRunReportFailed.id, svxmsg::kPostRunReportFailed.severity, {});
            m_bErrorRaised = true;
            return S_OK;
        }
        *report = copy;
        // Cleared only after success, so the same messages do not appear in a later report.
        m_reportQueue.clear();
        built = true;
        return S_OK;
    });
    if (built)
        WriteExecutionTrace(L"OUTOFGETPOSTRUNREPORT");
    return hr;
}

// Fills in the driver's description and lists the interfaces it serves. All three output pointers
// are required.
HRESULT CNQSVXInstr::Describe(_InstrDescription* description, int16_t* count, GUID** ids)
{
    return InFrame(kDescribe, [&]() -> FrameResult {
        if (!m_pSystem)
            return Leave{E_FAIL};
        if (!description || !count || !ids)
            return Leave{E_POINTER};
        // Allocated with the COM task allocator because the caller frees the array. It is done
        // before any output is written, so a failure here leaves all three outputs untouched.
        auto* array = static_cast<GUID*>(CoTaskMemAlloc(sizeof kServedInterfaces));
        if (!array) {
            Report(svxmsg::kCannotDescribe, Mark::No);
            Sleep(OperationSleepMs(20));
            return Leave{S_OK};
        }
        for (size_t i = 0; i < std::size(kServedInterfaces); ++i)
            array[i] = kServedInterfaces[i];
        *description = _InstrDescription{StringBstr(kDriverName), StringBstr(kDriverName), StringBstr(kUnknown),
                                         StringBstr(kUnknown),    StringBstr(kUnknown),    2,
                                         257,                     0,                       1,
                                         StringBstr(kNotApplicable), StringBstr(kNotApplicable),
                                         StringBstr(kNotApplicable)};
        *count = static_cast<int16_t>(std::size(kServedInterfaces));
        *ids = array;
        return S_OK;
    });
}
