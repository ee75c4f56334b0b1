// Shared by the method pages' tests: one page in a property sheet under a host
// window, over a control store loaded with chosen texts, for either model; the
// store's message boxes and the framework's boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UserDriver.h"
#include "platform/ui/Window.h"

#include "testsupport/TestSupport.h"

#include "HSControls.h"
#include "PageTemplates.h"
#include "tests/EditorTestSupport.h"

namespace pagetest {

namespace ui = plat::ui;

// Store values as the dialog's load leaves them: current, loaded and last
// accepted text, validated.
struct EditValue {
    int edit;
    std::wstring text;
};

inline void Load(editor::CHSControls& store, std::initializer_list<EditValue> values) {
    for (const EditValue& v : values) {
        editor::CHSEdit& e = store.m_Edit[v.edit];
        e.m_strValue = e.m_strLoaded = e.m_strLastValid = v.text;
        e.m_bValid = 1;
    }
}

inline void LoadDefaults(editor::CHSControls& store) {
    for (editor::CHSEdit& e : store.m_Edit) e.m_bValid = 1;
}

// A model's strings, application object (its module state current, its
// message boxes recorded) and page templates; a host window with the store's
// status bar.
class PageEnvironment {
public:
    explicit PageEnvironment(const editor::ModelProfile& profile) : scope(profile), store(profile) {
        editortest::RegisterSpreadGrid();
        editor::RegisterPageTemplates(scope.resources);
        LoadDefaults(store);
        host.Attach(ui::CreateWindowObject(ui::WindowClass::Generic, nullptr, 1, ui::WS_VISIBLE,
                                           {0, 0, 800, 600}));
        ui::SetActiveWindow(host.m_hWnd);
        store.m_StatusBar.Create(&host);
        const ui::UINT indicators[] = {205};
        store.m_StatusBar.SetIndicators(indicators);
    }
    ~PageEnvironment() {
        ui::SetFocus(nullptr);
        if (host.m_hWnd) ui::DestroyWindow(host.m_hWnd);
    }

    // The texts of the message boxes since the last call.
    std::vector<std::wstring> TakeMessages() { return scope.messages.TakeTexts(); }
    // Pane 0 of the status bar.
    std::wstring Pane() const { return store.m_StatusBar.GetPaneText(0); }

    svxtest::ScopedMemoryRegistry registry;
    editortest::ModelScope scope;
    editor::CHSControls store;
    ui::Wnd host;
};

// One page (and, optionally, a second page to turn to) in a sheet.
template <class Page>
class SheetWith {
public:
    explicit SheetWith(PageEnvironment& env) : page(&env.store), sheet(L"SVXHSPropertySheet", &env.host, 0) {}
    bool Open() {
        sheet.AddPage(&page);
        sheet.AddPage(&other);
        return sheet.Create();
    }
    ~SheetWith() {
        ui::SetFocus(nullptr);
        if (sheet.m_hWnd) ui::DestroyWindow(sheet.m_hWnd);
    }
    ui::HWND Item(int id) const { return ui::GetDlgItem(page.m_hWnd, id); }
    std::wstring Text(int id) const { return ui::GetWindowText(Item(id)); }
    // The user clicks the other page's tab; false when the page refused.
    bool Leave() { return user.SelectPage(sheet, 1) && sheet.GetActiveIndex() == 1; }
    bool Return() { return user.SelectPage(sheet, 0) && sheet.GetActiveIndex() == 0; }

    Page page;
    ui::PropertyPage other{editor::kPneumaticsTemplate};
    ui::PropertySheet sheet;
    ui::UserDriver user{nullptr};
};

}  // namespace pagetest
