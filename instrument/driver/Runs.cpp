// The host's road through a sample: the sample queue's state
// (SampleQueueChanged), the tray (IsNumeric, ValidateSampleParameters), the run
// (EnableRun, TriggerMethod, Stop) and the injection (DrawSample) with the
// bookkeeping of multiple headspace extraction (MHE: several injections from
// one vial).
#include "HostFrame.h"
#include "MethodValues.h"
#include "NQSVXInstr.h"
#include "instrument/link/ControllerResources.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

using namespace plat;
using namespace hostapi;

namespace {

// The message and mark after the flags are what FailFrame reports when an exception leaves the
// method's body.
constexpr HostOp kEnableRun{L"EnableRun", kFull, svxmsg::kCannotStartRun, Mark::Yes};
// TriggerMethod writes no diagnosis line and no trace.
constexpr HostOp kTriggerMethod{L"TriggerMethod", 0, svxmsg::kCannotStartRun, Mark::Yes};
constexpr HostOp kStop{L"Stop", kFull};
// IsNumeric writes no trace and does not read the trace switch again.
constexpr HostOp kIsNumeric{L"IsNumeric", kDiag, svxmsg::kInvalidParameters, Mark::Yes};
constexpr HostOp kValidateSampleParameters{L"ValidateSampleParameters", kFull, svxmsg::kInvalidSampleParameters,
                                           Mark::Yes};
constexpr HostOp kDrawSample{L"DrawSample", kFull, svxmsg::kCannotStartRun, Mark::Yes};
// SampleQueueChanged writes its own lines around the lock.
constexpr HostOp kSampleQueueChanged{L"SampleQueueChanged", 0};

// A run time of exactly 600.0 switches off the run-time check and the
// trap-clean run start.
constexpr float kNoRunTime = 600.0f;
// The model name decides the tray size that IsNumeric reports: 40 vials for this one, 110 for any
// other name.
constexpr wchar_t kLarkModel[] = L"HS Lark";
constexpr int32_t kLarkVials = 40;
constexpr int32_t kHeronVials = 110;
constexpr wchar_t kSingleInjection[] = L"Single Injection";
constexpr wchar_t kStopStep[] = L"CNQSVXInstr::Stop the system from running";

// What InjectSample answers and what the driver makes of it.
enum InjectResult : int {
    // OutcomeOf compares these numbers with the plain int that InjectSample returns, so they
    // cannot be renumbered on this side alone.
    kInjectFailed = 0,
    kInjectDone = 1,
    kVialInvalid = 7,
    kNextVialOutOfRange = 9,
    kVolumeDiffers = 12,
};

struct InjectOutcome {
    InjectResult result;
    OperatorMessage message;  // id 0: none
    Mark mark;
    bool ends;                // the draw ends here (S_OK), the run state stays
    bool drawn;               // the sample counts as handed to the instrument
};

// The failed row must stay first, because OutcomeOf falls back to index 0. An invalid vial ends
// the draw and still counts as drawn; the last two rows only add a message and let the draw go on.
constexpr InjectOutcome kInjectOutcomes[] = {
    {kInjectFailed, svxmsg::kCannotStartRun, Mark::Yes, true, false},
    {kInjectDone, {0, 0}, Mark::No, false, true},
    {kVialInvalid, svxmsg::kVialNotValid, Mark::Yes, true, true},
    {kNextVialOutOfRange, svxmsg::kNextVialOutOfRange, Mark::No, false, true},
    {kVolumeDiffers, svxmsg::kMethodVolumeUsed, Mark::No, false, true},
};

// An answer outside the table counts as a failed injection.
const InjectOutcome& OutcomeOf(int result)
{
    for (const InjectOutcome& o : kInjectOutcomes)
        if (o.result == result)
            return o;
    return kInjectOutcomes[0];
}

}  // namespace

// Opens the way for a run: the state set here is the one that DrawSample turns into kSampleDrawn
// after an injection.
HRESULT CNQSVXInstr::EnableRun(char, float runTime)
{
    return InFrame(kEnableRun, [&]() -> FrameResult {
        if (!m_pSystem)
            return Leave{E_FAIL};
        const float gcCycle = static_cast<float>(Wtof(MethodTimesItem(m_pSystem.get(), CTimesXML::kGCCycle)));
        // Stored before the check, so TriggerMethod compares even a refused run time with
        // kNoRunTime.
        m_fRunTime = runTime;
        // The run must be shorter than the GC cycle. With a cycle of 30, a run time of 29.5 passes
        // and 30 is refused, while 600 passes whatever the cycle is.
        if (runTime != kNoRunTime && runTime >= gcCycle) {
            PutErrorMessage(svxmsg::kRunTimeTooLong.id, svxmsg::kRunTimeTooLong.severity, {});
            return Leave{E_FAIL};
        }
        m_pSystem->SetRunState(svxrun::kRunEnabled);
        return S_OK;
    });
}

HRESULT CNQSVXInstr::TriggerMethod()
{
    return InFrame(kTriggerMethod, [&]() -> FrameResult {
        if (!m_pSystem)
            return E_FAIL;
        // Cleared first, so that the mark is set only when this very call starts a run.
        m_bRunTriggered = false;
        // In every other mode the run starts with the injection of DrawSample.
        if (HeadspaceMode(m_pSystem.get()) == svxmode::kTrapClean && m_fRunTime != kNoRunTime) {
            // Only the answer 1 counts as started. Any other answer shows in the run state, while
            // the host still gets S_OK.
            if (m_pSystem->StartRun() == 1) {
                m_bRunTriggered = true;
                m_nStatusCalls = 0;
                m_pSystem->SetRunState(svxrun::kRunning);
            } else {
                m_pSystem->SetRunState(svxrun::kError);
            }
        }
        return S_OK;
    });
}

HRESULT CNQSVXInstr::Stop(_InstrStopType type)
{
    // Told before the lock is taken: a release waiting for standby gives way.
    m_bStopRequested.store(true);
    return InFrame(kStop, [&]() -> FrameResult {
        m_bStopRequested.store(false);
        m_bVolumeCheck = false;
        if (!m_pSystem)
            return Leave{E_FAIL};
        m_pSystem->SetBusy(false);
        WriteExecutionTrace(std::wstring(L"Start Of: ") + kStopStep);
        const int stopped = m_pSystem->StopRun(static_cast<int>(type));
        const std::wstring text =
            FormatText(L"%s %s", {OperatorText(svxmsg::kStopFailed.id), m_pSystem->GetVialPosition()});
        PutErrorMessage(0, svxmsg::kStopFailed.severity, text);
        WriteExecutionTrace(text);
        if (stopped == 0)
            m_bErrorRaised = true;
        WriteExecutionTrace(std::wstring(L"End Of: ") + kStopStep);
        return S_OK;
    });
}

HRESULT CNQSVXInstr::IsNumeric(char* supported, int32_t* capacity)
{
    return InFrame(kIsNumeric, [&]() -> FrameResult {
        // Bad pointers are reported through the message queue and the failure mark, not through
        // the HRESULT. The test comes before both pointers are written.
        if (!supported || !capacity) {
            PutErrorMessage(svxmsg::kInvalidParameters.id, svxmsg::kInvalidParameters.severity, {});
            m_bErrorRaised = true;
            return S_OK;
        }
        if (!m_pSystem)
            return E_FAIL;
        *supported = 1;
        *capacity = m_pSystem->GetSystemName() == kLarkModel ? kLarkVials : kHeronVials;
        return S_OK;
    });
}

HRESULT CNQSVXInstr::ValidateSampleParameters(int32_t, int32_t, BSTR vial, int32_t, char* valid)
{
    return InFrame(kValidateSampleParameters, [&]() -> FrameResult {
        if (!valid) {
            Report(svxmsg::kInvalidParameters, Mark::Yes);
            return Leave{S_OK};
        }
        if (!m_pSystem)
            return Leave{E_FAIL};
        // The verdict on the vial goes to the host through the valid pointer; a return of 0 is
        // reported as a message of its own, again with S_OK.
        if (m_pSystem->ValidateVialNumber(BstrText(vial), valid) == 0) {
            Report(svxmsg::kInvalidSampleParameters, Mark::Yes);
            return Leave{S_OK};
        }
        return S_OK;
    });
}

// Settles the MHE bookkeeping, refuses a draw that does not fit it or that meets a sample already
// drawn, then injects and lets the outcome table decide the message, the marks and whether the run
// state moves on. The refusals come before InjectSample, so they leave the injection count, the
// drawn vial and the sample-drawn mark as they were.
HRESULT CNQSVXInstr::DrawSample(float volume, BSTR vial, char nextVialGiven, int32_t, BSTR nextVial)
{
    return InFrame(kDrawSample, [&]() -> FrameResult {
        const std::wstring vialText = BstrText(vial);
        const std::wstring next = nextVialGiven ? BstrText(nextVial) : std::wstring();
        if (!m_pSystem)
            return Leave{E_FAIL};
        CNQXSVXSystemBase& system = *m_pSystem;

        // A new sample takes the method's injection count once the previous
        // sample's injections are used up.
        if (m_bNewSample && m_nMHEInjections == 0) {
            // Must precede the MHE check below, which would otherwise take the finished sample's
            // progress mark for pending injections and compare against a used-up count of 0.
            m_bMHEInProgress = false;
            system.GetMHEInjectionCount(&m_nMHEInjections);
        }
        // Compares the method's remaining injections with those the sample asks for. A new sample
        // with 2 still pending from the last one is refused, and so is 0 against 3. With 3 against
        // 3 the new-sample mark is cleared and the draw goes on. Later draws find 2 against 3,
        // which matches no branch and passes, as a sample in mid-course looks just like that.
        if (HeadspaceMode(&system) == svxmode::kMHE) {
            bool mismatch = false;
            if (m_bNewSample && m_bMHEInProgress)
                mismatch = true;  // injections of the previous sample are still pending
            else if (m_nMHEInjections < m_nSampleInjections && m_nMHEInjections == 0)
                mismatch = true;  // the sample asks for more than the method covers
            else if (m_nMHEInjections == m_nSampleInjections)
                m_bNewSample = false;
            if (mismatch) {
                m_bMHEMismatch = true;
                Report(svxmsg::kMHEInjectionMismatch, Mark::Yes);
                return Leave{S_OK};
            }
        }
        // A warning only: without a failure mark, the draw goes on.
        if (m_strSampleSet == kSingleInjection && !system.IsSingleInjectionMethod())
            Report(svxmsg::kNotSingleInjection, Mark::No);
        // An earlier draw still holds the run state, so nothing is injected on top of it.
        if (system.GetRunState() == svxrun::kSampleDrawn) {
            Report(svxmsg::kSystemRunning, Mark::No);
            return Leave{S_OK};
        }

        // Both counters are passed by address and carry over to the next draw, where the remaining
        // count decides whether a new sample may load the method's count.
        const int result = system.InjectSample(volume, vialText, nextVialGiven, next, m_strSampleSet,
                                               &m_nInjectionCount, &m_nMHEInjections);
        m_nDrawnVial = static_cast<int16_t>(Wtoi(vialText));
        WriteExecutionTrace(FormatText(L"DS currvial %d", {static_cast<int>(m_nDrawnVial)}));
        // Set for every answer of InjectSample, and in every mode; the progress mark is read only
        // in the MHE check above.
        m_bMHEInProgress = true;
        m_bNewSample = false;
        m_nStatusCalls = 0;
        const InjectOutcome& outcome = OutcomeOf(result);
        m_bSampleDrawn = outcome.drawn;
        if (outcome.message.id != 0)
            Report(outcome.message, outcome.mark);
        if (outcome.ends)
            return Leave{S_OK};
        // Only a run opened by EnableRun moves on to kSampleDrawn, the state that makes the next
        // DrawSample stop early. Any other state is left alone.
        if (system.GetRunState() == svxrun::kRunEnabled)
            system.SetRunState(svxrun::kSampleDrawn);
        return S_OK;
    });
}

// Records the volume and vial for SetupMethod's check on every call, but works out whether a new
// sample has begun only while m_bQueueChangeSeen is clear. DrawSample relies on the resulting
// new-sample mark and on the sample's injection count.
HRESULT CNQSVXInstr::SampleQueueChanged(int32_t count, _InstrSampleRecord* sample,
                                        int32_t samplesRemainingInSampletSet, int32_t samplesRemainingInQueue,
                                        int32_t injectionsRemainingInSampletSet, int32_t injectionsRemainingInQueue)
{
    WriteExecutionTrace(L"Start Of: CNQSVXInstr::SampleQueueChanged");
    bool fullPass = false;
    const HRESULT hr = InFrame(kSampleQueueChanged, [&]() -> FrameResult {
        Diagnose(FormatText(L"count : %d,samplesRemainingInSampletSet : %d, samplesRemainingInQueue : %d, "
                            L"injectionsRemainingInSampletSet : %d, injectionsRemainingInQueue : %d",
                            {count, samplesRemainingInSampletSet, samplesRemainingInQueue,
                             injectionsRemainingInSampletSet, injectionsRemainingInQueue}),
                 FunctionName(kSampleQueueChanged));
        if (sample) {
            // A count of 0 keeps the last volume and vial, and disarms the volume check below.
            if (count != 0) {
                m_fSetVolume = sample->volume;
                m_strSetVial = sample->vial ? sample->vial : L"";
            }
            m_nVolumeQueueCount = count;
        }
        m_bVolumeCheck = count != 0;
        // Later calls for the same sample only note their count.
        if (m_bQueueChangeSeen) {
            m_nQueueCountDuringRun = count;
            return S_OK;
        }
        // Before Identify there is no method: the mode is not MHE.
        if (HeadspaceMode(m_pSystem.get()) == svxmode::kMHE) {
            // A changed count means a new sample: 5 before and 4 now sets the mark. A stored count
            // of 0 gives nothing to compare with, so the mark is cleared.
            if (m_nQueueCount == 0)
                m_bNewSample = false;
            else if (m_nQueueCount != count)
                m_bNewSample = true;
        }
        // A count already noted by a later call for the previous sample is no news: if 4 was noted
        // then and 4 comes now, the mark set above is taken back.
        if (m_nQueueCountDuringRun != 0 && m_nQueueCountDuringRun == count)
            m_bNewSample = false;
        if (m_bNewSample)
            m_nInjectionCount = 0;
        // Stored after the comparisons, which need the previous count.
        m_nQueueCount = count;
        if (sample)
            m_nSampleInjections = sample->injections;
        m_bQueueChangeSeen = true;
        fullPass = true;
        return S_OK;
    });
    // The end line is written outside the frame, and only for a call that went through the whole
    // evaluation.
    if (fullPass)
        WriteExecutionTrace(L"End Of: CNQSVXInstr::SampleQueueChanged");
    return hr;
}
