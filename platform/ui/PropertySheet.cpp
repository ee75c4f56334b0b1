/*
 * Keeps dialog pages inside one child window and shows one of them at a time. Create sizes the
 * sheet from the page templates, makes the tab control and builds the start page; SetActivePage
 * asks the old page for leave, builds the next page's window if it has none, then swaps the two.
 * m_active is an index into m_pages, or -1 while no page is active. The sheet does not own its
 * pages: each holds a pointer back to it, set by AddPage and cleared on removal or when the sheet
 * is destroyed.
 */
#include "platform/ui/PropertySheet.h"

#include <algorithm>

#include "platform/Resources.h"

namespace plat::ui {

namespace {
constexpr int kTabHeight = 24;
constexpr int kMargin = 4;
}  // namespace

// ---- PropertyPage ----
PropertyPage::PropertyPage(UINT templateId, UINT captionId)
    : Dialog(templateId) {
    // Read at construction, so the page's module must be current by then. Without a caption id the
    // text stays empty until CreatePageWindow takes the template's.
    if (captionId) m_caption = plat::LoadString(captionId);
}

bool PropertyPage::OnSetActive() {
    if (m_firstSetActive)
        m_firstSetActive = false;
    else
        UpdateData(false);
    return true;
}

bool PropertyPage::OnKillActive() { return UpdateData(true); }

// ---- PropertySheet ----
PropertySheet::PropertySheet(std::wstring_view caption, Wnd* parent, int selectPage)
    : m_caption(caption), m_parent(parent), m_startPage(selectPage) {}

PropertySheet::~PropertySheet() {
    // This writes through each page pointer, so a page must outlive the sheet or be removed from
    // it first.
    for (PropertyPage* page : m_pages) page->m_sheet = nullptr;
}

void PropertySheet::AddPage(PropertyPage* page) {
    if (!page || GetPageIndex(page) >= 0) return;
    page->m_sheet = this;
    m_pages.push_back(page);
}

void PropertySheet::RemovePage(PropertyPage* page) { RemovePage(GetPageIndex(page)); }

void PropertySheet::RemovePage(int index) {
    if (index < 0 || index >= int(m_pages.size())) return;
    PropertyPage* page = m_pages[size_t(index)];
    // The page leaves the list before its window is destroyed, so a handler run by the destruction
    // no longer finds it here.
    m_pages.erase(m_pages.begin() + index);
    page->m_sheet = nullptr;
    if (page->m_hWnd) page->DestroyWindow();
    // Removing the active page activates no other. Removing an earlier one shifts the index: with
    // page 3 active, removing page 1 makes it 2.
    if (m_active == index) m_active = -1;
    else if (m_active > index) --m_active;
}

PropertyPage* PropertySheet::GetPage(int index) const {
    return index >= 0 && index < int(m_pages.size()) ? m_pages[size_t(index)] : nullptr;
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const {
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : int(it - m_pages.begin());
}

PropertyPage* PropertySheet::GetActivePage() const { return GetPage(m_active); }

HWND PropertySheet::TabControl() const { return plat::ui::GetDlgItem(m_hWnd, kTabControlId); }

bool PropertySheet::CreatePageWindow(PropertyPage* page) {
    if (page->m_hWnd) return true;
    const DialogTemplate* t = FindDialogTemplate(page->m_nIDTemplate);
    if (!t) return false;
    DialogTemplate hidden = *t;
    // Whatever the template says, the page starts as a hidden child; the caller shows it after
    // OnSetActive.
    hidden.style = (t->style | WS_CHILD) & ~WS_VISIBLE;
    // A new window counts as a first activation again, even if the page had a window before.
    page->m_firstSetActive = true;
    if (page->m_caption.empty() && t->caption) page->m_caption = t->caption;
    if (!page->CreateFromTemplate(hidden, m_hWnd)) return false;
    Rect r = page->m_hWnd->WindowRect();
    page->m_hWnd->SetRect({kMargin, kTabHeight, kMargin + r.Width(), kTabHeight + r.Height()});
    return true;
}

bool PropertySheet::Create(Wnd* parent, uint32_t style) {
    if (m_hWnd) return false;
    if (parent) m_parent = parent;
    // The sheet is as large as its largest page, below the tabs.
    int32_t width = 0, height = 0;
    for (PropertyPage* page : m_pages) {
        if (const DialogTemplate* t = FindDialogTemplate(page->m_nIDTemplate)) {
            const Rect r = MapDialogRect({0, 0, t->width, t->height});
            width = std::max(width, r.Width());
            height = std::max(height, r.Height());
        }
    }
    // A largest page of 200 x 100 pixels gives a sheet of 208 x 128: 4 at each side and below, 24
    // for the tabs.
    const Rect size{0, 0, width + 2 * kMargin, height + kTabHeight + kMargin};
    HWND sheet = CreateWindowObject(WindowClass::PropertySheet, m_parent ? m_parent->m_hWnd : nullptr,
                                    0, (style | WS_CHILD) & ~WS_VISIBLE, size, m_caption);
    Attach(sheet);
    CreateWindowObject(WindowClass::Generic, sheet, kTabControlId, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                       {0, 0, size.right, kTabHeight}, L"");
    if (!m_pages.empty()) {
        const int start = m_startPage >= 0 && m_startPage < int(m_pages.size()) ? m_startPage : 0;
        PropertyPage* page = m_pages[size_t(start)];
        if (!CreatePageWindow(page)) return false;
        // Set before OnSetActive, so that a handler asking for the active page gets this one.
        m_active = start;
        page->OnSetActive();
        if (page->m_hWnd) plat::ui::ShowWindow(page->m_hWnd, SW_SHOW);
    }
    if (style & WS_VISIBLE) plat::ui::ShowWindow(sheet, SW_SHOW);
    return true;
}

bool PropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= int(m_pages.size())) return false;
    if (!m_hWnd) {
        // With no window yet, no page is notified; the choice waits for Create.
        m_startPage = index;
        return true;
    }
    if (index == m_active) return true;
    PropertyPage* old = GetActivePage();
    // PSN_KILLACTIVE: the current page may refuse to be left.
    if (old && old->m_hWnd && !old->OnKillActive()) return false;
    PropertyPage* page = m_pages[size_t(index)];
    // On failure the old page stays active and shown, although its OnKillActive has already run.
    if (!CreatePageWindow(page)) return false;
    m_active = index;
    page->OnSetActive();  // PSN_SETACTIVE
    if (page->m_hWnd) plat::ui::ShowWindow(page->m_hWnd, SW_SHOW);
    if (old && old->m_hWnd) plat::ui::ShowWindow(old->m_hWnd, SW_HIDE);
    return true;
}

bool PropertySheet::PreTranslateMessage(MSG* msg) {
    if (!IsTabKeyIn(msg, m_hWnd)) return false;
    // Tab order: the tab control, then the controls of the active page.
    std::vector<HWND> stops;
    if (HWND tab = TabControl(); tab && tab->Visible()) stops.push_back(tab);
    if (PropertyPage* page = GetActivePage(); page && page->m_hWnd) {
        const std::vector<HWND> controls = TabStops(page->m_hWnd);
        stops.insert(stops.end(), controls.begin(), controls.end());
    }
    MoveTabFocus(stops, (msg->lParam & 1) != 0);
    return true;
}

}  // namespace plat::ui
