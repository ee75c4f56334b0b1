// CHSPrintBridgeModule: the server module of HSPrintBridge. Its class-object
// map holds the print-report class; it registers the class script and the type
// library HSPrintBridgeLib, and no application-identifier key.
#pragma once

#include "platform/ComObject.h"

class CHSPrintBridgeModule : public plat::ComModule {
public:
    CHSPrintBridgeModule();

    // DllRegisterServer: the class script, then the type library; the first
    // failure ends it and is returned.
    plat::HRESULT Register() const;
    // DllUnregisterServer: the type library, then the class script; every step
    // is run, the first failure is returned.
    plat::HRESULT Unregister() const;
    // DllInstall: "user" (the whole text, any case) switches registration to
    // the current user for the rest of the process; install registers, and
    // unregisters again when that fails; uninstall unregisters.
    plat::HRESULT Install(bool install, const wchar_t* commandLine) const;
};

CHSPrintBridgeModule& TheModule();
