/*
 * Holds the tables that describe the server's class and type library, and the steps that register
 * and unregister them. The constructor hands the tables to ComModule; Install chooses the scope
 * and then calls Register or Unregister.
 */
#include "HSPrintBridgeModule.h"

#include "PrintReport_InterfaceHS.h"
#include "platform/Registrar.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/TypeLib.h"

using namespace plat;

namespace {

constexpr TypeLibInterface kTypeLibInterfaces[] = {
    {IPrintReport_InterfaceHS::kIid, L"IPrintReport_InterfaceHS", nullptr, false},
};
constexpr TypeLibClass kTypeLibClasses[] = {
    {CPrintReport_InterfaceHS::kClsid, L"PrintReport_InterfaceHS"},
};
constexpr TypeLibInfo kTypeLib = {
    MakeGuid("{0085D90F-8352-4BF3-9573-76358B96094F}"), 1, 0, 0x409, L"HSPrintBridgeLib", nullptr,
    kTypeLibInterfaces, kTypeLibClasses,
};

constexpr ClassEntry kClasses[] = {ClassEntryOf<CPrintReport_InterfaceHS>()};

constexpr wchar_t kAppId[] = L"{7F48C8F1-BB8F-47D8-9D1A-9A9B3FC72CC2}";

}  // namespace

// The application-identifier script is empty: no AppID key is written.
CHSPrintBridgeModule::CHSPrintBridgeModule() : ComModule(kClasses, &kTypeLib, kAppId, {}) {}

HRESULT CHSPrintBridgeModule::Register() const { return RegisterServer(true); }

HRESULT CHSPrintBridgeModule::Unregister() const {
    ScopedSystemThreadLocale locale;
    HRESULT result = UnRegisterTypeLib(kTypeLib.libid, kTypeLib.major, kTypeLib.minor, kTypeLib.lcid);
    // Goes on after a failure, so one bad entry does not leave the others registered.
    for (const ClassEntry& entry : Classes())
        if (HRESULT hr = entry.updateRegistry(false); FAILED(hr) && SUCCEEDED(result)) result = hr;
    return result;
}

HRESULT CHSPrintBridgeModule::Install(bool install, const wchar_t* commandLine) const {
    // Must come before either branch, since both work in the chosen scope.
    if (commandLine && EqualsNoCase(commandLine, L"user")) reg::SetPerUserClasses(true);
    if (!install) return Unregister();
    const HRESULT hr = Register();
    // Register may have stopped halfway; the cleanup's own result is dropped so that the caller
    // gets the first error.
    if (FAILED(hr)) Unregister();
    return hr;
}

CHSPrintBridgeModule& TheModule() {
    // Built on the first call, and by one thread only.
    static CHSPrintBridgeModule module;
    return module;
}

ComModule& CPrintReport_InterfaceHS::Module() { return TheModule(); }
