// SVXInstrument: the module of the driver object. Its class-object map, the
// registration scripts, the type library, the exports and the application
// object, whose start-up chooses the language library of the host
// installation.
#include "NQSVXInstr.h"
#include "SVXInstrumentLib.h"
#include "hostapi/HostInstallation.h"
#include "instrument/link/ControllerResources.h"
#include "instrument/link/LinkTimings.h"
#include "platform/ComObject.h"
#include "platform/Registrar.h"
#include "platform/Resources.h"
#include "platform/TypeLib.h"

using namespace plat;

namespace {

constexpr wchar_t kAppId[] = L"{685C3B03-2DC6-47A3-9494-C4A5F447CFDD}";

// The application-identifier keys; the AppID key itself is never removed.
constexpr RegistrarEntry kAppIdScript[] = {
    {0, RegNode::NoRemoveKey, L"AppID"},
    {1, RegNode::Key, L"%APPID%", L"SVXInstrument"},
    {1, RegNode::Key, L"SVXInstrument.DLL"},
    {2, RegNode::Value, L"AppID", L"%APPID%"},
};

// The class's keys: its two ProgIDs and its CLSID key, which registration
// replaces whole (and its Programmable key with it).
constexpr RegistrarEntry kClassScript[] = {
    {0, RegNode::Key, L"SVXInstrument.NQSVXInstr.1", L"NQSVXInstr Class"},
    {1, RegNode::Key, L"CLSID", L"{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}"},
    {0, RegNode::Key, L"SVXInstrument.NQSVXInstr", L"NQSVXInstr Class"},
    {1, RegNode::Key, L"CLSID", L"{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}"},
    {1, RegNode::Key, L"CurVer", L"SVXInstrument.NQSVXInstr.1"},
    {0, RegNode::NoRemoveKey, L"CLSID"},
    {1, RegNode::ForceRemoveKey, L"{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}", L"NQSVXInstr Class"},
    {2, RegNode::Value, L"AppID", L"%APPID%"},
    {2, RegNode::Key, L"ProgID", L"SVXInstrument.NQSVXInstr.1"},
    {2, RegNode::Key, L"VersionIndependentProgID", L"SVXInstrument.NQSVXInstr"},
    {2, RegNode::ForceRemoveKey, L"Programmable"},
    {2, RegNode::Key, L"InprocServer32", L"%MODULE%"},
    {3, RegNode::Value, L"ThreadingModel", L"Both"},
    {2, RegNode::Key, L"TypeLib", L"{24694652-9916-48D3-8D18-78EBA48AF927}"},
};

// Type library 1: the control panel's dual interface and the class. The
// host's interfaces are not in it.
constexpr TypeLibInterface kTypeLibInterfaces[] = {
    {IID_INQSVXInstr, L"INQSVXInstr", L"INQSVXInstr Interface"},
};
constexpr TypeLibClass kTypeLibClasses[] = {
    {CLSID_NQSVXInstr, L"NQSVXInstr", L"NQSVXInstr Class"},
};
constexpr TypeLibInfo kTypeLib = {
    LIBID_SVXInstrumentLib, 1, 0, 0x409, L"SVXInstrumentLib", L"SVXInstrument 1.0 Type Library",
    kTypeLibInterfaces, kTypeLibClasses,
};

constexpr ClassEntry kClasses[] = {ClassEntryOf<CNQSVXInstr>()};

// The ATL module of the library: the class-object map, the type library and
// the application identifier that every registration script receives as
// "%APPID%".
class CSVXInstrumentModule : public ComModule {
public:
    constexpr CSVXInstrumentModule() : ComModule(kClasses, &kTypeLib, kAppId, kAppIdScript) {}
};

CSVXInstrumentModule g_module;

// The application object: at load it chooses the host installation's language
// library, which then serves every string look-up of this library (operator
// messages, state names, panel labels) and is never unloaded. Without one, or
// when it does not load, the library's own English texts stay, silently.
class CSVXInstrumentApp : public ModuleApp {
public:
    bool InitInstance() override
    {
        hostapi::LoadHostLanguageLibrary(ControllerResources());
        return ModuleApp::InitInstance();
    }
};

CSVXInstrumentApp theApp;

}  // namespace

ComModule& CNQSVXInstr::Module() { return g_module; }

HRESULT CNQSVXInstr::UpdateRegistry(bool registering)
{
    return g_module.UpdateRegistryFromScript(kClassScript, registering);
}

SVX_COM_EXPORT HRESULT DllCanUnloadNow()
{
    ScopedResourceModule state(ControllerResources());
    return g_module.CanUnloadNow();
}

SVX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result)
{
    ScopedResourceModule state(ControllerResources());
    return g_module.GetClassObject(clsid, iid, result);
}

SVX_COM_EXPORT HRESULT DllRegisterServer()
{
    ScopedResourceModule state(ControllerResources());
    return g_module.RegisterServer(true);
}

SVX_COM_EXPORT HRESULT DllUnregisterServer()
{
    ScopedResourceModule state(ControllerResources());
    return g_module.UnregisterServer(true);
}

SVX_COM_EXPORT int SvxModuleLoad() { return theApp.InitInstance() ? 1 : 0; }

// Test seam only: the link timings of this library's copy of the instrument
// link (the tests shorten the reply waits and sleeps; nothing else calls it).
SVX_COM_EXPORT void SvxSetLinkTimingsForTest(const LinkTimings* timings)
{
    SetLinkTimingsForTest(timings ? *timings : LinkTimings{});
}
