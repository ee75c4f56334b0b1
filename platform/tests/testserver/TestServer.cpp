// A small in-process server for the COM tests: a dual-interface widget that
// refuses aggregation and an aggregatable part, registered by script with
// ProgIDs, an application identifier and a type library.
#include "platform/tests/testserver/TestServer.h"

#include <atomic>

#include "platform/ComObject.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using namespace plat;

namespace svxtestserver {
namespace {

std::atomic<int> g_liveWidgets{0};
std::atomic<int> g_finalReleases{0};
// Raised by each call of the load hook, including those that then refuse.
std::atomic<int> g_loadCount{0};
std::atomic<HRESULT> g_nextFinalConstruct{S_OK};

// Declared early because the Module functions of the classes return it, while its definition needs
// the class table made from those same classes.
extern ComModule g_module;

class CTestWidget : public ComObjectRoot<CTestWidget>,
                    public DispatchImpl<CTestWidget, ITestWidget>,
                    public ISupportErrorInfo {
public:
    static constexpr CLSID kClsid = kClsidWidget;
    // ITestWidget derives from IDispatch, so the IDispatch entry goes by way of that base.
    static constexpr InterfaceEntry kInterfaces[] = {
        InterfaceEntryOf<CTestWidget, ITestWidget>(),
        InterfaceEntryOf<CTestWidget, IDispatch, ITestWidget>(),
        InterfaceEntryOf<CTestWidget, ISupportErrorInfo>(),
    };
    static ComModule& Module() { return g_module; }
    static HRESULT UpdateRegistry(bool registering);
    static std::span<const DispatchMember> DispatchMembers();

    CTestWidget() { ++g_liveWidgets; }
    ~CTestWidget() override { --g_liveWidgets; }

    // The exchange hands out the stored result and puts S_OK back in one step, so a failure set by
    // a test hits one construction only.
    HRESULT FinalConstruct() { return g_nextFinalConstruct.exchange(S_OK); }
    void FinalRelease() { ++g_finalReleases; }

    // The caller owns the returned BSTR and has to free it. A null from SysAllocString is the sign
    // of a failed allocation.
    HRESULT get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocString(m_name);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    // Stores the text in the widget's own string, so the BSTR remains the caller's.
    HRESULT put_Name(BSTR name) override {
        m_name = BstrText(name);
        return S_OK;
    }
    // Adds as unsigned numbers so that an overflow wraps instead of being undefined: 2147483647 +
    // 1 gives 0x80000000, which is stored as -2147483648.
    HRESULT Add(int32_t a, int32_t b, int32_t* sum) override {
        if (!sum) return E_POINTER;
        *sum = int32_t(uint32_t(a) + uint32_t(b));
        return S_OK;
    }
    // S_FALSE is a success code too, so a caller has to compare with S_OK; SUCCEEDED would accept
    // both answers.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
        return iid == ITestWidget::kIid ? S_OK : S_FALSE;
    }

private:
    std::wstring m_name = L"widget";
};

// Each row describes one call by DISPID, name, kind, argument count, argument types and result
// type, followed by a function that forwards to the widget. Name has two rows under DISPID 1, told
// apart by get and put. The VARIANT field a function uses must agree with the type in its row, as
// lVal does with VT_I4. Arguments are taken in declared order, a[0] before a[1], unlike the
// reversed array of IDispatch::Invoke. The void pointer must point to the CTestWidget itself, not
// to one of its interfaces.
constexpr DispatchMember kWidgetMembers[] = {
    {1, L"Name", DISPATCH_PROPERTYGET, 0, {}, VT_BSTR,
     [](void* o, VARIANT*, VARIANT* r) { return static_cast<CTestWidget*>(o)->get_Name(&r->bstrVal); }},
    {1, L"Name", DISPATCH_PROPERTYPUT, 1, {VT_BSTR}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) { return static_cast<CTestWidget*>(o)->put_Name(a[0].bstrVal); }},
    {2, L"Add", DISPATCH_METHOD, 2, {VT_I4, VT_I4}, VT_I4,
     [](void* o, VARIANT* a, VARIANT* r) { return static_cast<CTestWidget*>(o)->Add(a[0].lVal, a[1].lVal, &r->lVal); }},
};

// Defined after the table, whose functions need the complete class.
std::span<const DispatchMember> CTestWidget::DispatchMembers() { return kWidgetMembers; }

// Holds no state of its own: GetValue writes a fixed 42, by which a test can tell that its call
// reached the part.
class CTestPart : public ComObjectRoot<CTestPart>, public ITestPart {
public:
    static constexpr CLSID kClsid = kClsidPart;
    static constexpr bool kAggregatable = true;
    static constexpr InterfaceEntry kInterfaces[] = {InterfaceEntryOf<CTestPart, ITestPart>()};
    static ComModule& Module() { return g_module; }
    static HRESULT UpdateRegistry(bool registering);

    HRESULT GetValue(int32_t* value) override {
        if (!value) return E_POINTER;
        *value = 42;
        return S_OK;
    }
};

using N = RegNode;
// The leading number is the depth, and an entry belongs to the nearest earlier one that is a level
// higher: ThreadingModel at 3 is a value of InprocServer32 at 2, which lies under the class key at
// 1. CLSID is marked NoRemoveKey because other classes keep their keys there as well.
// SvxTest.Widget has no CLSID key, so it leads to the class only through CurVer. The identifiers
// are spelled out again here and must match the constants in the header.
constexpr RegistrarEntry kWidgetScript[] = {
    {0, N::Key, L"SvxTest.Widget.1", L"Test Widget"},
    {1, N::Key, L"CLSID", L"{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A10}"},
    {0, N::Key, L"SvxTest.Widget", L"Test Widget"},
    {1, N::Key, L"CurVer", L"SvxTest.Widget.1"},
    {0, N::NoRemoveKey, L"CLSID"},
    {1, N::ForceRemoveKey, L"{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A10}", L"Test Widget"},
    {2, N::Key, L"ProgID", L"SvxTest.Widget.1"},
    {2, N::Key, L"VersionIndependentProgID", L"SvxTest.Widget"},
    {2, N::ForceRemoveKey, L"Programmable"},
    {2, N::Key, L"InprocServer32", L"%MODULE%"},
    {3, N::Value, L"ThreadingModel", L"Both"},
    {2, N::Key, L"TypeLib", L"{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A01}"},
    {2, N::Value, L"AppID", L"%APPID%"},
};

// Smaller than the widget's script: no version-independent ProgID, type library or application
// identifier.
constexpr RegistrarEntry kPartScript[] = {
    {0, N::Key, L"SvxTest.Part.1", L"Test Part"},
    {1, N::Key, L"CLSID", L"{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A20}"},
    {0, N::NoRemoveKey, L"CLSID"},
    {1, N::ForceRemoveKey, L"{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A20}", L"Test Part"},
    {2, N::Key, L"InprocServer32", L"%MODULE%"},
    {3, N::Value, L"ThreadingModel", L"Both"},
};

// The first key holds the application's name under its identifier; the second leads from the
// library's file name back to that identifier.
constexpr RegistrarEntry kAppIdScript[] = {
    {0, N::NoRemoveKey, L"AppID"},
    {1, N::Key, L"%APPID%", L"SvxTestServer"},
    {1, N::Key, L"SvxTestServer.so"},
    {2, N::Value, L"AppID", L"%APPID%"},
};

HRESULT CTestWidget::UpdateRegistry(bool registering) {
    return g_module.UpdateRegistryFromScript(kWidgetScript, registering);
}
HRESULT CTestPart::UpdateRegistry(bool registering) {
    return g_module.UpdateRegistryFromScript(kPartScript, registering);
}

// Describes the widget's interface alone; the part and ITestPart do not appear in the type
// library.
constexpr TypeLibInterface kTypeLibInterfaces[] = {
    {ITestWidget::kIid, L"ITestWidget", L"ITestWidget Interface"},
};
constexpr TypeLibClass kTypeLibClasses[] = {{kClsidWidget, L"TestWidget", L"Test Widget"}};
constexpr TypeLibInfo kTypeLib = {
    kLibId, 1, 0, 0x409, L"SvxTestServerLib", L"SvxTestServer 1.0 Type Library",
    kTypeLibInterfaces, kTypeLibClasses,
};

constexpr ClassEntry kClasses[] = {ClassEntryOf<CTestWidget>(), ClassEntryOf<CTestPart>()};

// The identifier given here as text must stay equal to kAppId in the header.
ComModule g_module(kClasses, &kTypeLib, L"{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A02}", kAppIdScript);

}  // namespace
}  // namespace svxtestserver

using svxtestserver::g_module;

SVX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result) {
    return g_module.GetClassObject(clsid, iid, result);
}
SVX_COM_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }
SVX_COM_EXPORT HRESULT DllRegisterServer() { return g_module.RegisterServer(true); }
SVX_COM_EXPORT HRESULT DllUnregisterServer() { return g_module.UnregisterServer(true); }
SVX_COM_EXPORT HRESULT DllInstall(BOOL install, const wchar_t* commandLine) {
    // Has to happen before the registry is touched below. The word matches in any letter case; a
    // null or different command line leaves the setting as it is.
    if (commandLine && plat::EqualsNoCase(commandLine, L"user")) plat::reg::SetPerUserClasses(true);
    HRESULT hr = install ? g_module.RegisterServer(true) : g_module.UnregisterServer(true);
    // Clears away what a failed registration may have left half done. The result of this call is
    // dropped, so the caller still gets the first error.
    if (install && FAILED(hr)) g_module.UnregisterServer(true);
    return hr;
}

// Returns 1 to accept the load and 0 to refuse it. The marker's name is the full module path plus
// the suffix, so dir/lib.so is refused while dir/lib.so.refuse exists.
SVX_COM_EXPORT int SvxModuleLoad() {
    ++svxtestserver::g_loadCount;
    const std::wstring refuse = g_module.ModulePath() + svxtestserver::kRefuseSuffix;
    return plat::FileExists(refuse) ? 0 : 1;
}

SVX_COM_EXPORT void SvxTestSetNextFinalConstruct(HRESULT hr) { svxtestserver::g_nextFinalConstruct = hr; }
SVX_COM_EXPORT int SvxTestLiveWidgets() { return svxtestserver::g_liveWidgets; }
// This count and the load count only grow, so a test has to compare the values before and after a
// step.
SVX_COM_EXPORT int SvxTestFinalReleases() { return svxtestserver::g_finalReleases; }
SVX_COM_EXPORT int SvxTestLoadCount() { return svxtestserver::g_loadCount; }
