// Property sheets and pages (CPropertySheet, CPropertyPage), modeless, as child
// windows.
//
// Copied from the platform:
// - A page's window is created on its first activation: Create builds only the
//   start page; the others when the sheet first turns to them. Creating a page
//   sends it WM_INITDIALOG (OnInitDialog) before its first PSN_SETACTIVE.
// - SetActivePage sends PSN_KILLACTIVE (OnKillActive) to the current page first;
//   a page that answers false vetoes the change and stays the active page,
//   shown, with nothing else sent. Otherwise the new page is created if needed,
//   gets PSN_SETACTIVE (OnSetActive), is shown, and the old page is hidden
//   (a focus inside it goes to the sheet). Turning to the active page itself
//   sends nothing.
// - The default OnSetActive runs UpdateData(false) on every activation but the
//   first; the default OnKillActive runs UpdateData(true) and answers its result.
// - PSN_APPLY goes only from the sheet's Apply and OK buttons; a modeless child
//   sheet without them (as here) never sends it.
// - The user's click on a tab gives the focus to the tab control first (which
//   is when the focused field's EN_KILLFOCUS arrives), then turns the page.
// - The sheet's tab control has the id 0x3020 (AFX_IDC_TAB_CONTROL); pages lie
//   below the tabs; Tab moves among the active page's controls.
// Not reproduced: wizard mode, PSN_QUERYCANCEL / PSN_RESET, PSN_SETACTIVE
// redirection to another page, the sheet's buttons, page icons, Ctrl+Tab.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace plat::ui {

class PropertySheet;

class PropertyPage : public Dialog {
public:
    // `captionId`: the tab's text, a string of the current module (0: the
    // template's caption).
    explicit PropertyPage(UINT templateId, UINT captionId = 0);

    virtual bool OnSetActive();
    virtual bool OnKillActive();
    // The tab text.
    const std::wstring& Caption() const { return m_caption; }
    PropertySheet* Sheet() const { return m_sheet; }
    // The sheet turns pages; a page does not do its own tab navigation.
    bool PreTranslateMessage(MSG*) override { return false; }

private:
    friend class PropertySheet;
    std::wstring m_caption;
    PropertySheet* m_sheet = nullptr;
    bool m_firstSetActive = true;
};

class PropertySheet : public Wnd {
public:
    static constexpr int kTabControlId = 0x3020;

    PropertySheet(std::wstring_view caption, Wnd* parent = nullptr, int selectPage = 0);
    ~PropertySheet() override;

    void AddPage(PropertyPage* page);
    // Removes the page (its window, when created, is destroyed).
    void RemovePage(PropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return int(m_pages.size()); }
    PropertyPage* GetPage(int index) const;
    int GetPageIndex(const PropertyPage* page) const;
    PropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_active; }
    // The sheet's window as a child of `parent` (the parent given at
    // construction when nullptr); creates and activates the start page.
    bool Create(Wnd* parent = nullptr, uint32_t style = WS_CHILD | WS_VISIBLE);
    bool SetActivePage(int index);
    bool SetActivePage(PropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    // The tab control's window.
    HWND TabControl() const;

    const std::wstring& Caption() const { return m_caption; }
    bool PreTranslateMessage(MSG* msg) override;

private:
    bool CreatePageWindow(PropertyPage* page);
    std::wstring m_caption;
    Wnd* m_parent;
    int m_startPage;
    int m_active = -1;
    std::vector<PropertyPage*> m_pages;
};

}  // namespace plat::ui
