// The exports of one method editor build (SVXMethodEditorHeron or
// SVXMethodEditorLark): registration, the class objects and the load hook.
#include "platform/Com.h"
#include "platform/ComObject.h"
#include "platform/Registrar.h"
#include "platform/Resources.h"

#include "ActiveProfile.h"
#include "EditorRegistration.h"
#include "EditorStrings.h"
#include "SVXMethodEditorApp.h"

using namespace plat;
using editor::kActiveProfile;

namespace {

// The build's own strings; a language library may replace them at start-up.
ResourceModule g_resources(kActiveProfile.deliverable, editor::kEditorStrings, editor::kEditorStringCount);

// The class objects that the module serves.
ComModule g_module;

editor::CSVXMethodEditorApp theApp(kActiveProfile, g_resources);

}  // namespace

SVX_COM_EXPORT HRESULT DllRegisterServer() {
    ScopedResourceModule state(g_resources);
    ScopedSystemThreadLocale locale;
    return editor::RegisterEditorServer(kActiveProfile, g_module.ModulePath());
}

SVX_COM_EXPORT HRESULT DllUnregisterServer() {
    ScopedResourceModule state(g_resources);
    ScopedSystemThreadLocale locale;
    return editor::UnregisterEditorServer(kActiveProfile, g_module.ModulePath());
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
