/*
 * Turns the host's print calls into calls on a managed report object and returns the text as a
 * BSTR. The constructor installs the assembly resolver, FinalConstruct loads the engine and
 * creates the report object, and FinalRelease disposes it. The print operations share Print, the
 * trace-only ones share TraceOnly. Engine calls are wrapped so that exceptions become result codes
 * or, on release, are dropped.
 */
#include "PrintReport_InterfaceHS.h"

#include "ResolveDriverAssemblies.h"

using namespace plat;
using namespace hostapi;

namespace {

// Registered under HKEY_CLASSES_ROOT; the class key and Programmable are
// replaced whole, the CLSID root stays.
constexpr RegistrarEntry kClassScript[] = {
    {0, RegNode::Key, L"PrintReport_InterfaceHS.1", L"PrintReport_InterfaceHS Class"},
    {1, RegNode::Key, L"CLSID", L"{84F3BB69-24C3-441E-BE9E-25D530377CDC}"},
    {0, RegNode::Key, L"PrintReport_InterfaceHS", L"PrintReport_InterfaceHS Class"},
    {1, RegNode::Key, L"CurVer", L"PrintReport_InterfaceHS.1"},
    {0, RegNode::NoRemoveKey, L"CLSID"},
    {1, RegNode::ForceRemoveKey, L"{84F3BB69-24C3-441E-BE9E-25D530377CDC}", L"PrintReport_InterfaceHS Class"},
    {2, RegNode::ForceRemoveKey, L"Programmable"},
    {2, RegNode::Key, L"ProgID", L"PrintReport_InterfaceHS.1"},
    {2, RegNode::Key, L"VersionIndependentProgID", L"PrintReport_InterfaceHS"},
    {2, RegNode::Key, L"InprocServer32", L"%MODULE%"},
    {3, RegNode::Value, L"ThreadingModel", L"Both"},
    {2, RegNode::Key, L"TypeLib", L"{0085D90F-8352-4BF3-9573-76358B96094F}"},
    {2, RegNode::Key, L"Version", L"1.0"},
};

}  // namespace

// One script serves both directions; the flag decides whether its keys are written or removed.
HRESULT CPrintReport_InterfaceHS::UpdateRegistry(bool registering) {
    return Module().UpdateRegistryFromScript(kClassScript, registering);
}

CPrintReport_InterfaceHS::CPrintReport_InterfaceHS() {
    // The run time keeps every handler it is given; one is enough for the process.
    [[maybe_unused]] static const bool added = [] {
        // Runs inside the initializer of a function-local static, so it happens once even when
        // several objects are built at the same time. The constructor is the place for it because
        // the resolver must be in the domain before FinalConstruct asks for the engine assembly.
        clr::AppDomain::CurrentDomain().AddAssemblyResolve(&ResolveDriverAssemblies::ResolveHSAssemblies);
        return true;
    }();
}

HRESULT CPrintReport_InterfaceHS::FinalConstruct() {
    try {
        const clr::Assembly& engine = clr::AppDomain::CurrentDomain().Load(hsreport::kAssemblyName);
        // Kept in a local until the interface is confirmed, so an object of the wrong type is
        // released on return and the members stay empty.
        std::shared_ptr<clr::Object> gate = engine.CreateInstance(hsreport::kReportGateType);
        hsreport::IReportGate* reportGate = clr::As<hsreport::IReportGate>(gate.get());
        if (!reportGate) return kReportEngineUnavailable;
        // Moving the shared pointer does not move the object, so the raw interface pointer taken
        // from it stays valid for as long as m_gate holds it.
        m_gate = std::move(gate);
        m_reportGate = reportGate;
        m_reportGate->PrintToTrace(L"Leaving FinalConstruct");
        return S_OK;
    } catch (...) {
        // Whatever the load, the creation or the trace throws ends here, because no exception may
        // cross a COM call. The caller gets the same code as for a missing interface.
        return kReportEngineUnavailable;
    }
}

void CPrintReport_InterfaceHS::FinalRelease() {
    // Nothing to trace or dispose when construction failed before the object was stored.
    if (!m_gate) return;
    try {
        // Has its own try block, so a failing trace cannot keep the object from being disposed.
        m_reportGate->PrintToTrace(L"Entering FinalRelease");
    } catch (...) {
    }
    // Disposal is optional: an object without IDisposable is simply let go with m_gate.
    if (clr::IDisposable* disposable = clr::As<clr::IDisposable>(m_gate.get())) {
        try {
            disposable->Dispose();
        } catch (...) {
        }
    }
}

// Any other interface, IInstrument included, gets S_FALSE, which says that it offers no error
// information.
HRESULT CPrintReport_InterfaceHS::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IPrintReport_InterfaceHS::kIid ? S_OK : S_FALSE;
}

HRESULT CPrintReport_InterfaceHS::Print(const wchar_t* entering, const wchar_t* leaving, Printer printer, BSTR xml,
                                        BSTR* printable) {
    // The output pointer is checked first, so a null one gives E_POINTER even when there is no
    // report object.
    if (!printable) return E_POINTER;
    if (!m_reportGate) return E_UNEXPECTED;
    // Declared outside the try block so that the handler can free it. The exit trace may throw
    // after the text was allocated; if the failure came earlier, the pointer is null, which
    // SysFreeString accepts.
    BSTR text = nullptr;
    try {
        m_reportGate->PrintToTrace(entering);
        // The member pointer selects which of the engine's text functions runs; the rest is the
        // same for all three operations.
        text = SysAllocString((m_reportGate->*printer)(BstrText(xml)));
        if (!text) return E_OUTOFMEMORY;
        m_reportGate->PrintToTrace(leaving);
    } catch (...) {
        SysFreeString(text);
        return E_FAIL;
    }
    *printable = text;
    // The caller's pointer was set only after the exit trace had succeeded, and from then on the
    // caller owns the string.
    return S_OK;
}

// Both lines share one try block: if the first throws, the second is not written and the result is
// E_FAIL.
HRESULT CPrintReport_InterfaceHS::TraceOnly(const wchar_t* entering, const wchar_t* leaving) {
    if (!m_reportGate) return E_UNEXPECTED;
    try {
        m_reportGate->PrintToTrace(entering);
        m_reportGate->PrintToTrace(leaving);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

// ---- the three print operations (the print type and PrintMethod's second text are not used) ----
HRESULT CPrintReport_InterfaceHS::PrintMethod(BSTR method, BSTR, _InstrPrintType, BSTR* printable) {
    // Only the method text is passed on; the trace texts are literals that go to the engine as
    // they stand, leading blank included.
    return Print(L" BLABLABLA Entering PrintMethod", L"Leaving PrintMethod", &hsreport::IReportGate::GetPrintableMethod,
                 method, printable);
}

HRESULT CPrintReport_InterfaceHS::PrintPostRunReport(BSTR report, _InstrPrintType, BSTR* printable) {
    return Print(L"Entering PrintPostRunReport", L"Leaving PrintPostRunReport",
                 &hsreport::IReportGate::GetPrintablePostRunReport, report, printable);
}

HRESULT CPrintReport_InterfaceHS::PrintConfiguration(BSTR configuration, BSTR* printable) {
    return Print(L"Entering PrintConfiguration", L"Leaving PrintConfiguration",
                 &hsreport::IReportGate::GetPrintableConfiguration, configuration, printable);
}

// ---- trace only; the printable text is left as it is ----
HRESULT CPrintReport_InterfaceHS::PrintMethodParameters(BSTR, _InstrPrintType, BSTR*) {
    // Returns S_OK without setting the output, so a caller has to initialize its pointer before
    // the call.
    return TraceOnly(L"Entering PrintMethodParameters", L"Leaving PrintMethodParameters");
}

HRESULT CPrintReport_InterfaceHS::PrintFunction(BSTR, BSTR, _InstrPrintType, BSTR*) {
    return TraceOnly(L"Entering PrintFunction", L"Leaving PrintFunction");
}

// ---- not implemented: nothing is read or written ----
HRESULT CPrintReport_InterfaceHS::Identify(BSTR, int32_t) { return E_NOTIMPL; }
// These answer without looking at their arguments or the report object, so a null output pointer
// also gives E_NOTIMPL and not E_POINTER.
HRESULT CPrintReport_InterfaceHS::RetrieveMethod(BSTR*) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::SetupMethod(BSTR, char, char, BSTR) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::SupplyMethodParameters(BSTR) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::AtMethodConditions(char*) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::RunFunctions(BSTR) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::EnableRun(char, float) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::TriggerMethod() { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::Stop(_InstrStopType) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::Describe(_InstrDescription*, int16_t*, GUID**) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::GetStatusDetail(_InstrStatus*, char*, BSTR*) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::GetStatus(_InstrStatus*, char*) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::GetErrorInfo(int32_t*, _InstrErrorInfo**) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::ShowControlPanel(char) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::GetPostRunReport(BSTR*) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::GetConfiguration(BSTR*) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::GetFunctions(int32_t*, _InstrFunction**) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::GetInstrumentImages(_InstrImageType, int32_t*, BYTE**) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::Terminate() { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::RequestExclusive(BSTR, char*, BSTR*) { return E_NOTIMPL; }
HRESULT CPrintReport_InterfaceHS::ReleaseExclusive() { return E_NOTIMPL; }
