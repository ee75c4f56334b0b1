// The control panel's two properties, the detector methods that report no
// channels and no data, and the host methods that the driver accepts without
// doing anything.
#include "HostFrame.h"
#include "NQSVXInstr.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"

using namespace plat;
using namespace hostapi;

namespace {

// The properties write no diagnosis line and no trace line.
constexpr HostOp kPressureUnit{L"pressureUnit", kSwitch};
// These rows give no failure message, so the defaults apply: an exception queues nothing (id 0)
// and sets no failure mark.
constexpr HostOp kControlPanelHTML{L"controlPanelHTML", kSwitch};
constexpr HostOp kGetChannels{L"GetChannels", kFull};
constexpr HostOp kGetData{L"GetData", kFull};

// Idle: one diagnosis line, S_OK, no lock, nothing written.
constexpr HostOp kRetrieveMethod{L"RetrieveMethod", kDiag};
constexpr HostOp kSupplyMethodParameters{L"SupplyMethodParameters", kDiag};
constexpr HostOp kPrintMethodParameters{L"PrintMethodParameters", kDiag};
constexpr HostOp kPrintFunction{L"PrintFunction", kDiag};
constexpr HostOp kRunFunctions{L"RunFunctions", kDiag};
constexpr HostOp kShowControlPanel{L"ShowControlPanel", kDiag};
constexpr HostOp kGetFunctions{L"GetFunctions", kDiag};
constexpr HostOp kGetInstrumentImages{L"GetInstrumentImages", kDiag};
constexpr HostOp kGetSolventRequired{L"GetSolventRequired", kDiag};
constexpr HostOp kSetSystemComponents{L"SetSystemComponents", kDiag};
constexpr HostOp kSetContext{L"SetContext", kDiag};
constexpr HostOp kSetBedLayout{L"SetBedLayout", kDiag};
constexpr HostOp kGetBedLayout{L"GetBedLayout", kDiag};
constexpr HostOp kGetInjectReport{L"GetInjectReport", kDiag};
constexpr HostOp kSpecifyChannels{L"SpecifyChannels", kDiag};
constexpr HostOp kSetDataFormat{L"SetDataFormat", kDiag};

}  // namespace

// ---- INQSVXInstr ----
HRESULT CNQSVXInstr::put_pressureUnit(BSTR unit)
{
    return InFrame(kPressureUnit, [&]() -> FrameResult {
        // A unit set while there is no system object is dropped, not kept for a later Identify,
        // and the host still gets S_OK.
        if (m_pSystem)
            m_pSystem->SetPressureUnit(BstrText(unit));
        return S_OK;
    });
}

HRESULT CNQSVXInstr::get_controlPanelHTML(BSTR* page)
{
    // Checked before the frame, so a null pointer returns without taking the method lock or
    // reading the trace switch.
    if (!page)
        return E_POINTER;
    return InFrame(kControlPanelHTML, [&]() -> FrameResult {
        // Without a system object or its parser there is no page, and nothing is written.
        if (!m_pSystem || !m_pSystem->GetCommandParser())
            return S_OK;
        std::wstring html;
        m_pSystem->GetControlPanelHTML(&html);
        // The page is built in a local string first and copied into a BSTR that the host then
        // owns. The host's pointer is written only once that copy exists.
        BSTR text = SysAllocString(html);
        // Returned rather than thrown, so the frame treats it as a normal return and its failure
        // handling does not run.
        if (!text)
            return E_OUTOFMEMORY;
        *page = text;
        return S_OK;
    });
}

// ---- IDetector: no channels, no data ----
HRESULT CNQSVXInstr::GetChannels(int32_t, int32_t* channels, int32_t* count)
{
    return InFrame(kGetChannels, [&]() -> FrameResult {
        // A null pointer still gives S_OK: the host learns of it from the queued message and the
        // failure mark. Leave skips the "End Of" line, and neither output is touched, even if only
        // one pointer is null.
        if (!channels || !count) {
            Report(svxmsg::kInvalidParameters, Mark::Yes);
            return Leave{S_OK};
        }
        *channels = 0;
        *count = 0;
        return S_OK;
    });
}

// Exactly one value, a zero, is written through the pointer, whatever the two unnamed arguments
// ask for; a null pointer is handled as in GetChannels.
HRESULT CNQSVXInstr::GetData(int32_t, int32_t* data, int32_t)
{
    return InFrame(kGetData, [&]() -> FrameResult {
        if (!data) {
            Report(svxmsg::kInvalidParameters, Mark::Yes);
            return Leave{S_OK};
        }
        *data = 0;
        return S_OK;
    });
}

// ---- accepted without doing anything ----
HRESULT CNQSVXInstr::RetrieveMethod(BSTR*) { return Idle(kRetrieveMethod); }
HRESULT CNQSVXInstr::SupplyMethodParameters(BSTR) { return Idle(kSupplyMethodParameters); }
// The only idle method here that adds an execution-trace line of its own. The output string is not
// written, so the host must not read it as a result.
HRESULT CNQSVXInstr::PrintMethodParameters(BSTR, _InstrPrintType, BSTR*)
{
    const HRESULT hr = Idle(kPrintMethodParameters);
    // No frame surrounds this method, so an exception from the trace would go straight to the
    // host. The result is already held in hr, and a failed trace cannot change it.
    try {
        WriteExecutionTrace(L"Empty body: CNQSVXInstr::PrintMethodParameters()");
    } catch (...) {
    }
    return hr;
}
HRESULT CNQSVXInstr::PrintFunction(BSTR, BSTR, _InstrPrintType, BSTR*) { return Idle(kPrintFunction); }
HRESULT CNQSVXInstr::RunFunctions(BSTR) { return Idle(kRunFunctions); }
HRESULT CNQSVXInstr::ShowControlPanel(char) { return Idle(kShowControlPanel); }
// S_OK comes back with the count and the array pointer as the host left them: a count preset to 0
// reads as no functions, an unset one stays undefined.
HRESULT CNQSVXInstr::GetFunctions(int32_t*, _InstrFunction**) { return Idle(kGetFunctions); }
// As with GetFunctions, the count and the image pointer are left unwritten.
HRESULT CNQSVXInstr::GetInstrumentImages(_InstrImageType, int32_t*, BYTE**) { return Idle(kGetInstrumentImages); }
HRESULT CNQSVXInstr::GetSolventRequired(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return Idle(kGetSolventRequired);
}
// The setters from here on store none of their arguments, so no later call can depend on them.
HRESULT CNQSVXInstr::SetSystemComponents(int32_t, int32_t, int32_t, int32_t) { return Idle(kSetSystemComponents); }
HRESULT CNQSVXInstr::SetContext(int32_t) { return Idle(kSetContext); }
HRESULT CNQSVXInstr::SetBedLayout(int32_t) { return Idle(kSetBedLayout); }
// The argument is passed by value, so despite the name there is no way to hand a layout back; the
// same holds for GetInjectReport.
HRESULT CNQSVXInstr::GetBedLayout(int32_t) { return Idle(kGetBedLayout); }
HRESULT CNQSVXInstr::GetInjectReport(int32_t) { return Idle(kGetInjectReport); }
HRESULT CNQSVXInstr::SpecifyChannels(int32_t, int32_t) { return Idle(kSpecifyChannels); }
HRESULT CNQSVXInstr::SetDataFormat(int32_t) { return Idle(kSetDataFormat); }
