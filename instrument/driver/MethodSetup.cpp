// SetupMethod: the gates before a method may go to the instrument (host state,
// accessories, vial range), the upload, and the check of the sample set's
// injection volume against the method's.
#include "HostFrame.h"
#include "MethodSnapshot.h"
#include "MethodValues.h"
#include "NQSVXInstr.h"
#include "instrument/link/ControllerResources.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"
#include "platform/Numbers.h"
#include "platform/Time.h"

using namespace plat;

namespace {

constexpr HostOp kSetupMethod{L"SetupMethod", kFull, svxmsg::kUploadFailed, Mark::Yes};

constexpr wchar_t kReadyStep[] = L"CNQSVXInstr::Check if the instrument is in ready state or not";
constexpr wchar_t kVialStep[] = L"CNQSVXInstr::Vial number checking";
constexpr wchar_t kHostStep[] = L"CNQSVXInstr::Checking the status of Empower";
constexpr wchar_t kVialRangeStep[] = L"CNQSVXInstr::Checking valid vials";
constexpr wchar_t kUploadStep[] = L"CNQSVXInstr::Uploads method parameters to instrument";

void TraceStart(const wchar_t* step) { WriteExecutionTrace(std::wstring(L"Start Of: ") + step); }
void TraceEnd(const wchar_t* step) { WriteExecutionTrace(std::wstring(L"End Of: ") + step); }

// Microlitres as the volume texts show them.
std::wstring VolumeText(float microlitres) { return FormatFixed(microlitres, 3); }

// Whether the method's volume (millilitres) is the sample set's (microlitres):
// equal as single-precision numbers, or equal to three decimals.
bool InjectionVolumesMatch(float methodMl, float setMicrolitres)
{
    const float scaled = static_cast<float>(static_cast<double>(methodMl) * 1000.0);
    if (scaled == setMicrolitres)
        return true;
    return VolumeText(scaled) == VolumeText(setMicrolitres);
}

// The system object's busy flag, set for a scope.
class BusyScope {
public:
    explicit BusyScope(CNQXSVXSystemBase& system) : m_system(system) { m_system.SetBusy(true); }
    ~BusyScope() { m_system.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CNQXSVXSystemBase& m_system;
};

}  // namespace

HRESULT CNQSVXInstr::SetupMethod(BSTR methodXml, char, char, BSTR)
{
    return InFrame(kSetupMethod, [&]() -> FrameResult {
        const std::wstring method = BstrText(methodXml);
        WriteExecutionTrace(L"MethodXML:: " + method);
        if (!m_pSystem)
            return Leave{E_FAIL};
        CNQXSVXSystemBase& system = *m_pSystem;
        if (CNQXSVXCommadParser* parser = system.GetCommandParser())
            parser->ClearRunLog();
        m_errorQueue.Clear();
        BusyScope busy(system);

        TraceStart(kVialStep);
        TraceEnd(kVialStep);

        TraceStart(kHostStep);
        if (system.GetRunState() == svxrun::kNotFound) {
            Report(svxmsg::kUploadNoConnection, Mark::Yes);
            return Leave{S_OK};
        }
        if (system.GetRunState() == svxrun::kNotReady) {
            Report(svxmsg::kSystemInitializing, Mark::No);
            Sleep(OperationSleepMs(20));
            return Leave{S_OK};
        }
        TraceEnd(kHostStep);

        TraceStart(kReadyStep);
        // The accessory check loads the method into the parser's document; a
        // method that is not uploaded in the end is taken out of it again, so
        // that the document keeps describing what the instrument runs.
        CMethodSnapshot previous(CurrentMethod(&system));
        const int mismatch = system.CheckConfiguration(method);
        if (mismatch != 0) {
            PutErrorMessage(static_cast<int32_t>(CNQXSVXSystemBase::GetMismatchMessageId(mismatch)),
                            svxmsg::kMismatchSeverity, {});
            WriteExecutionTrace(L"Accessories Mismatch");
            m_bErrorRaised = true;
            return Leave{S_OK};
        }

        TraceStart(kVialRangeStep);
        if (!system.IsVialRangeValid()) {
            Report(svxmsg::kVialNotValid, Mark::Yes);
            return Leave{S_OK};
        }
        TraceEnd(kVialRangeStep);

        TraceStart(kUploadStep);
        if (system.UploadMethod() == 0) {
            Sleep(OperationSleepMs(20));
            if (system.UploadMethod() == 0) {
                Report(svxmsg::kUploadFailed, Mark::Yes);
                return Leave{E_FAIL};
            }
        }
        TraceEnd(kUploadStep);
        previous.Keep();

        m_bMHEInProgress = false;
        system.GetMHEInjectionCount(&m_nMHEInjections);
        system.SetRunState(svxrun::kReady);

        const std::wstring mode = HeadspaceMode(&system);
        if (m_bVolumeCheck && (mode == svxmode::kConstant || mode == svxmode::kProgressive || mode == svxmode::kMHE))
            CheckInjectionVolume();

        TraceEnd(kReadyStep);
        return S_OK;
    });
}

void CNQSVXInstr::CheckInjectionVolume()
{
    ScopedLock lock(m_methodLock);
    const float methodMl = static_cast<float>(Wtof(MethodTimesItem(m_pSystem.get(), CTimesXML::kInjectVolume)));
    if (!InjectionVolumesMatch(methodMl, m_fSetVolume)) {
        const std::wstring inMethod = VolumeText(methodMl * 1000.0f);
        const std::wstring inSet = VolumeText(m_fSetVolume);
        PutErrorMessage(svxmsg::kVolumeMismatch.id, svxmsg::kVolumeMismatch.severity,
                        OperatorText(svxmsg::kVolumeMismatchText.id, {m_strSetVial, inMethod, inSet, inSet}));
        WriteExecutionTrace(ControllerString(static_cast<uint32_t>(svxmsg::kMethodVolumeUsed.id)));
    }
    if (m_nVolumeQueueCount == 1)
        m_bVolumeCheck = false;
}
