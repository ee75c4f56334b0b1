// The application object of a control module (COleControlModule) and the
// module state that makes a module's resources current (AFX_MANAGE_STATE).
//
// Each deliverable with windows defines one ControlModuleApp over its resource
// module. ManageState makes the module's string table, dialog and menu templates
// current for the calling thread and the module's application object the one
// that AfxGetApp gives, for the life of the object.
//
// Copied from the framework: PreTranslateMessage walks from the message's window
// up through its parents, asking each program object's PreTranslateMessage (a
// dialog's is its IsDialogMessage), and reports whether one handled it.
// Not reproduced: idle processing, the application's own message loop, document
// templates, the registry key of the application.
#pragma once

#include <string>

#include "platform/ComObject.h"
#include "platform/Resources.h"
#include "platform/ui/Window.h"

namespace plat::ui {

class ControlModuleApp : public plat::ModuleApp {
public:
    ControlModuleApp(ResourceModule& resources, std::wstring_view appName);
    ~ControlModuleApp() override;

    // The title of the framework's message boxes.
    const std::wstring& AppName() const { return m_appName; }
    ResourceModule& Resources() const { return m_resources; }
    virtual bool PreTranslateMessage(MSG* msg);

private:
    ResourceModule& m_resources;
    std::wstring m_appName;
};

// The application object of the current module state (nullptr when none).
ControlModuleApp* AfxGetApp();

class ManageState {
public:
    explicit ManageState(ControlModuleApp& app);
    ~ManageState();
    ManageState(const ManageState&) = delete;
    ManageState& operator=(const ManageState&) = delete;

private:
    ScopedResourceModule m_resources;
    ControlModuleApp* m_previous;
};

}  // namespace plat::ui
