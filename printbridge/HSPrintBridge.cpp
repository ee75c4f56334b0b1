// HSPrintBridge: the in-process server of the print-report object.
#include "HSPrintBridgeModule.h"
#include "platform/Com.h"

using namespace plat;

// The exports hold no state: each passes on to the one module object of the process.
SVX_COM_EXPORT HRESULT DllCanUnloadNow() { return TheModule().CanUnloadNow(); }

SVX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result) {
    return TheModule().GetClassObject(clsid, iid, result);
}

SVX_COM_EXPORT HRESULT DllRegisterServer() { return TheModule().Register(); }

SVX_COM_EXPORT HRESULT DllUnregisterServer() { return TheModule().Unregister(); }

SVX_COM_EXPORT HRESULT DllInstall(BOOL install, const wchar_t* commandLine) {
    // BOOL is an integer, so anything but zero counts as install.
    return TheModule().Install(install != 0, commandLine);
}
