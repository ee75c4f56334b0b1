// RequestExclusive and ReleaseExclusive: the instrument reserved for one sample
// set (SEIZE) and given back (RELEASE, STOP, back to standby), with the
// driver's sample bookkeeping reset on the way out.
#include "HostFrame.h"
#include "NQSVXInstr.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"
#include "platform/Time.h"

using namespace plat;

namespace {

constexpr HostOp kRequestExclusive{L"RequestExclusive", kFull, svxmsg::kCannotSeize, Mark::Yes};
constexpr HostOp kReleaseExclusive{L"ReleaseExclusive", kFull};

constexpr int kStateStandby = 1;
constexpr int kStandbyPolls = 20;
constexpr wchar_t kSampleSetStart[] = L"<SampleSet>";
constexpr wchar_t kSampleSetEnd[] = L"</SampleSet>";

// The text between the first "<SampleSet>" and the first "</SampleSet>"; a
// missing tag counts as position -1, a negative length gives "".
std::wstring SampleSetText(const std::wstring& request)
{
    const auto position = [&](const wchar_t* tag) {
        const size_t at = request.find(tag);
        return at == std::wstring::npos ? int64_t{-1} : static_cast<int64_t>(at);
    };
    const int64_t start = position(kSampleSetStart) + static_cast<int64_t>(std::char_traits<wchar_t>::length(kSampleSetStart));
    const int64_t length = position(kSampleSetEnd) - start;
    if (length <= 0 || start >= static_cast<int64_t>(request.size()))
        return {};
    return request.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

}  // namespace

HRESULT CNQSVXInstr::RequestExclusive(BSTR request, char* granted, BSTR* holder)
{
    return InFrame(kRequestExclusive, [&]() -> FrameResult {
        if (!granted || !holder) {
            Report(svxmsg::kInvalidParameters, Mark::Yes);
            return Leave{S_OK};
        }
        if (!m_pSystem)
            return Leave{E_FAIL};
        const std::wstring current = BstrText(*holder);
        const std::wstring text = BstrText(request);

        // Another sample set holds the instrument: nothing of the holder's
        // changes, not even an injection the parser saw for its sample.
        if (!current.empty() && current != text) {
            *granted = 0;
            return S_OK;
        }
        // The holder's text is replaced only once its copy exists.
        BSTR copy = SysAllocString(std::wstring_view(text));
        if (!copy)
            return Leave{E_OUTOFMEMORY};
        m_pSystem->ResetInjectionDetected();
        m_strSampleSet = SampleSetText(text);
        SysFreeString(*holder);
        *holder = copy;
        *granted = 1;
        if (m_pSystem->SeizeInstrument() == 0) {
            Report(svxmsg::kCannotSeize, Mark::Yes);
            return Leave{S_OK};
        }
        m_bExclusive = 1;
        // Status-detail polls answer from the last values until an operation
        // clears the flag.
        m_pSystem->SetBusy(true);
        m_pSystem->SetRunState(svxrun::kReady);
        m_nDrawnVial = 0;
        return S_OK;
    });
}

HRESULT CNQSVXInstr::ReleaseExclusive()
{
    return InFrame(kReleaseExclusive, [&]() -> FrameResult {
        m_bExclusive = 0;
        m_nLinkFailures = 0;
        m_nInjectionCount = 0;
        m_nMHEInjections = 0;
        m_nQueueCount = 0;
        m_bNewSample = false;
        m_bMHEInProgress = false;
        if (!m_pSystem)
            return Leave{E_FAIL};
        CNQXSVXSystemBase& system = *m_pSystem;

        Sleep(OperationSleepMs(50));
        system.ReleaseInstrument();
        system.StopRun(0);
        Sleep(OperationSleepMs(50));
        if (m_bMHEMismatch) {
            m_bMHEMismatch = false;
            system.StopRun(0);
            Report(svxmsg::kMHEInjectionMismatch, Mark::No);
            Sleep(OperationSleepMs(50));
        }
        // A sampler that does not answer cannot be waited for, and a stop the
        // host asked for meanwhile ends the wait too.
        for (int poll = 0; poll < kStandbyPolls && !m_bStopRequested.load(); ++poll) {
            if (system.GetInstrumentState() == kStateStandby)
                break;
            if (system.GetSystemProcessStatus() == 0)
                break;
            Sleep(OperationSleepMs(20));
        }

        m_nDrawnVial = 0;
        m_bMHEMismatch = false;
        m_bQueueChangeSeen = false;
        system.SetBusy(false);
        ClearFailureMarks();
        m_nStatusCalls = 0;
        return S_OK;
    });
}
