// The exports of one method editor build (SVXMethodEditorHeron or
// SVXMethodEditorLark): its application object, the class objects of the
// control and the property page, registration and the load hook.
#include "platform/Com.h"
#include "platform/ComObject.h"
#include "platform/Registrar.h"
#include "platform/Resources.h"
#include "platform/ui/App.h"
#include "platform/ui/Dialog.h"

#include "ActiveProfile.h"
#include "EditorRegistration.h"
#include "EditorStrings.h"
#include "PageTemplates.h"
#include "SVXMethodEditorApp.h"
#include "SVXMethodEditorCtrl.h"
#include "SVXMethodEditorPropPage.h"

using namespace plat;
using editor::CSVXMethodEditorCtrl;
using editor::CSVXMethodEditorPropPage;
using editor::kActiveProfile;

namespace {

// The build's own strings; a language library may replace them at start-up.
ResourceModule g_resources(kActiveProfile.deliverable, editor::kEditorStrings, editor::kEditorStringCount);

// Declared ahead of their bodies to break a circle: kClasses needs their addresses, g_module needs
// kClasses, and the bodies need g_module.
HRESULT UpdateControlRegistry(bool registering);
HRESULT UpdatePropPageRegistry(bool registering);

// Ties each class identifier to its class object function and its registry function. The control's
// identifier comes from the active profile, the property page's from its own class, so only the
// first is chosen by the profile.
constexpr ClassEntry kClasses[] = {
    {kActiveProfile.controlClsid, &GetClassObjectOf<CSVXMethodEditorCtrl>, &UpdateControlRegistry},
    {CSVXMethodEditorPropPage::kClsid, &GetClassObjectOf<CSVXMethodEditorPropPage>, &UpdatePropPageRegistry},
};

ComModule g_module(kClasses);

HRESULT UpdateControlRegistry(bool registering) {
    return editor::UpdateControlRegistry(kActiveProfile, g_module, registering);
}
HRESULT UpdatePropPageRegistry(bool registering) { return editor::UpdatePropPageRegistry(g_module, registering); }

// Objects of one source file are constructed in the order of their definitions, so g_resources
// exists before the application object that receives it. Keep this order.
editor::CSVXMethodEditorApp theApp(kActiveProfile, g_resources);

}  // namespace

// The control and the property page get the module and application through these functions, so
// both work with the same two objects.
ComModule& CSVXMethodEditorCtrl::Module() { return g_module; }
ui::ControlModuleApp& CSVXMethodEditorCtrl::App() { return theApp; }
ComModule& CSVXMethodEditorPropPage::Module() { return g_module; }
ui::ControlModuleApp& CSVXMethodEditorPropPage::App() { return theApp; }

// The module state and the thread locale are held until the function returns and are then released
// in reverse order.
SVX_COM_EXPORT HRESULT DllRegisterServer() {
    ui::ManageState state(theApp);
    ScopedSystemThreadLocale locale;
    return editor::RegisterEditorServer(kActiveProfile, g_module);
}

SVX_COM_EXPORT HRESULT DllUnregisterServer() {
    ui::ManageState state(theApp);
    ScopedSystemThreadLocale locale;
    return editor::UnregisterEditorServer(kActiveProfile, g_module);
}

SVX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result) {
    ui::ManageState state(theApp);
    return g_module.GetClassObject(clsid, iid, result);
}

// By the COM convention S_OK lets the host unload the library and S_FALSE keeps it loaded.
SVX_COM_EXPORT HRESULT DllCanUnloadNow() {
    ui::ManageState state(theApp);
    return g_module.CanUnloadNow();
}

SVX_COM_EXPORT int SvxModuleLoad() {
    // The page templates are registered before InitInstance, so they are already in place when the
    // application starts. The result is 1 for success and 0 for a failed start.
    editor::RegisterPageTemplates(g_resources);
    return theApp.InitInstance() ? 1 : 0;
}
