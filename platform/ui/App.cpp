/*
 * Keeps one current application object per thread. ManageState installs an application together
 * with its resources and puts the previous one back when destroyed, so its objects must nest and
 * end on the thread that made them.
 */
#include "platform/ui/App.h"

#include "platform/ui/Dialog.h"

namespace plat::ui {

namespace {
thread_local ControlModuleApp* t_currentApp = nullptr;
}

ControlModuleApp::ControlModuleApp(ResourceModule& resources, std::wstring_view appName)
    : m_resources(resources), m_appName(appName) {}

ControlModuleApp::~ControlModuleApp() {
    if (t_currentApp == this) t_currentApp = nullptr;
}

bool ControlModuleApp::PreTranslateMessage(MSG* msg) { return WalkPreTranslateTree(msg); }

ControlModuleApp* AfxGetApp() { return t_currentApp; }

ManageState::ManageState(ControlModuleApp& app)
    : m_resources(app.Resources()), m_previous(t_currentApp) {
    t_currentApp = &app;
}

ManageState::~ManageState() { t_currentApp = m_previous; }

}  // namespace plat::ui
