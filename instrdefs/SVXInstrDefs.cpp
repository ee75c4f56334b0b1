// SVXInstrDefs: a self-registering library whose only content is the empty type
// library "SVXInstrDefs" {C1AB5137-0E79-44A9-AE68-8647E5D837B9} 1.0. It serves
// no class.
#include "platform/Com.h"
#include "platform/ComObject.h"
#include "platform/Resources.h"
#include "platform/TypeLib.h"

#include "SVXInstrDefsApp.h"

using namespace plat;

namespace {

// The library's type library: no help string, no type information.
constexpr TypeLibInfo kTypeLib = {
    MakeGuid("{C1AB5137-0E79-44A9-AE68-8647E5D837B9}"), 1, 0, 0x409, L"SVXInstrDefs",
};

// The module's class factories: none.
ComModule g_module;

// The library's resources (no strings); current for the length of each export.
ResourceModule g_resources(L"SVXInstrDefs", nullptr, 0);

CSVXInstrDefsApp theApp;

HRESULT UpdateClassRegistry(bool registering) {
    for (const ClassEntry& entry : g_module.Classes())
        if (FAILED(entry.updateRegistry(registering))) return SELFREG_E_CLASS;
    return S_OK;
}

}  // namespace

SVX_COM_EXPORT HRESULT DllRegisterServer() {
    ScopedResourceModule state(g_resources);
    if (FAILED(RegisterTypeLib(kTypeLib, g_module.ModulePath()))) return SELFREG_E_TYPELIB;
    return UpdateClassRegistry(true);
}

SVX_COM_EXPORT HRESULT DllUnregisterServer() {
    ScopedResourceModule state(g_resources);
    if (FAILED(UnRegisterTypeLib(kTypeLib.libid, 1, 0, 0))) return SELFREG_E_TYPELIB;
    return UpdateClassRegistry(false);
}

SVX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result) {
    ScopedResourceModule state(g_resources);
    return g_module.GetClassObject(clsid, iid, result);
}

SVX_COM_EXPORT HRESULT DllCanUnloadNow() {
    ScopedResourceModule state(g_resources);
    return g_module.CanUnloadNow();
}

SVX_COM_EXPORT int SvxModuleLoad() { return theApp.InitInstance() ? 1 : 0; }
