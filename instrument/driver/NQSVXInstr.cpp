// CNQSVXInstr: construction, destruction, the interface map, the automation
// members of INQSVXInstr and the parts of the frame that are not templates.
#include "NQSVXInstr.h"

#include "HostFrame.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"

using namespace plat;

// INQSVXInstr and IDispatch are the automation part; IInstrument is the same
// part as IInstrument2. No error-info interface is served.
const InterfaceEntry CNQSVXInstr::kInterfaces[6] = {
    InterfaceEntryOf<CNQSVXInstr, INQSVXInstr>(),
    InterfaceEntryOf<CNQSVXInstr, IDispatch, INQSVXInstr>(),
    InterfaceEntryOf<CNQSVXInstr, hostapi::IAutoSampler>(),
    InterfaceEntryOf<CNQSVXInstr, hostapi::IInstrument2>(),
    InterfaceEntryOf<CNQSVXInstr, hostapi::IInstrument, hostapi::IInstrument2>(),
    InterfaceEntryOf<CNQSVXInstr, hostapi::IDetector>(),
};

namespace {

CNQSVXInstr& Self(void* object) { return *static_cast<CNQSVXInstr*>(object); }

const DispatchMember kDispatchMembers[] = {
    {kDispidSVXStatusDetail, L"SVXStatusDetail", DISPATCH_PROPERTYGET, 0, {}, VT_BSTR,
     [](void* o, VARIANT*, VARIANT* result) { return Self(o).get_SVXStatusDetail(&result->bstrVal); }},
    {kDispidPressureUnit, L"pressureUnit", DISPATCH_PROPERTYPUT, 1, {VT_BSTR}, VT_EMPTY,
     [](void* o, VARIANT* args, VARIANT*) { return Self(o).put_pressureUnit(args[0].bstrVal); }},
    {kDispidControlPanelHTML, L"controlPanelHTML", DISPATCH_PROPERTYGET, 0, {}, VT_BSTR,
     [](void* o, VARIANT*, VARIANT* result) { return Self(o).get_controlPanelHTML(&result->bstrVal); }},
};

}  // namespace

std::span<const DispatchMember> CNQSVXInstr::DispatchMembers() { return kDispatchMembers; }

CNQSVXInstr::CNQSVXInstr() = default;

CNQSVXInstr::~CNQSVXInstr()
{
    // Released without Terminate: the system object stops and joins its reader
    // and closes the port before the rest of the object goes.
    m_pSystem.reset();
}

void CNQSVXInstr::Diagnose(const std::wstring& message, const std::wstring& function) const
{
    WriteTraceLog(kTraceLogDiagnosis, message, function, LogPrefix());
}

std::wstring CNQSVXInstr::LogPrefix() const
{
    std::lock_guard<std::mutex> guard(m_prefixGuard);
    return m_strLogPrefix;
}

void CNQSVXInstr::SetLogPrefix(std::wstring prefix)
{
    std::lock_guard<std::mutex> guard(m_prefixGuard);
    m_strLogPrefix = std::move(prefix);
}

HRESULT CNQSVXInstr::FailFrame(const HostOp& op) noexcept
{
    try {
        if (m_pSystem)
            m_pSystem->SetBusy(false);
        Diagnose(L"Exception", FunctionName(op));
        if (op.failure.id != 0)
            Report(op.failure, op.mark);
    } catch (...) {
    }
    return E_FAIL;
}

HRESULT CNQSVXInstr::Idle(const HostOp& op)
{
    try {
        Diagnose(L"", FunctionName(op));
    } catch (...) {
    }
    return S_OK;
}
