/*
 * Reads and changes control state that lives in the window object itself: text limit, check mark,
 * list items with their selection, and status bar panes. The wrapper classes add no state of their
 * own, so two wrappers could not disagree about one window. Nearly every method tests IsWindow
 * first and turns into a no-op or returns an error or empty value without a window. List edits
 * must keep three things in step: the items, the selected index and the shown text.
 */
#include "platform/ui/Controls.h"

#include <algorithm>

#include "platform/Resources.h"

namespace plat::ui {

// ---- Edit ----
void Edit::LimitText(int characters) {
    // A negative count is stored as 0, which means no limit.
    if (IsWindow(m_hWnd)) m_hWnd->limit = std::max(characters, 0);
}
int Edit::GetLimitText() const { return IsWindow(m_hWnd) ? m_hWnd->limit : 0; }
void Edit::SetReadOnly(bool readOnly) {
    if (!IsWindow(m_hWnd)) return;
    const uint32_t style = m_hWnd->Style();
    // Only the read-only bit changes; the other style bits are read first and written back.
    m_hWnd->SetStyle(readOnly ? (style | ES_READONLY) : (style & ~ES_READONLY));
}
bool Edit::IsReadOnly() const { return IsWindow(m_hWnd) && m_hWnd->HasStyle(ES_READONLY); }
void Edit::SetSel(int start, int end) { SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end)); }

// ---- Button ----
int Button::GetCheck() const { return IsWindow(m_hWnd) ? m_hWnd->check : BST_UNCHECKED; }
void Button::SetCheck(int state) {
    if (!IsWindow(m_hWnd)) return;
    m_hWnd->check = state;
    InvalidateRect(m_hWnd);
}
// The low 16 bits hold the button's own styles; the high half holds general window styles such as
// WS_CHILD.
uint32_t Button::GetButtonStyle() const { return IsWindow(m_hWnd) ? m_hWnd->Style() & 0xFFFF : 0; }

// ---- ComboBox ----
int ComboBox::GetCount() const { return IsWindow(m_hWnd) ? int(m_hWnd->items.size()) : CB_ERR; }
int ComboBox::GetCurSel() const { return IsWindow(m_hWnd) ? m_hWnd->curSel : CB_ERR; }
int ComboBox::SetCurSel(int index) {
    if (!IsWindow(m_hWnd)) return CB_ERR;
    // An index out of range, -1 included, is the way to clear the selection; the result is CB_ERR
    // even though the clearing worked.
    if (index < 0 || index >= int(m_hWnd->items.size())) {
        m_hWnd->curSel = CB_ERR;
        m_hWnd->SetTextDirect(L"");
        return CB_ERR;
    }
    m_hWnd->curSel = index;
    m_hWnd->SetTextDirect(m_hWnd->items[size_t(index)].text);
    InvalidateRect(m_hWnd);
    return index;
}
int ComboBox::AddString(std::wstring_view text) {
    if (!IsWindow(m_hWnd)) return CB_ERR;
    auto& items = m_hWnd->items;
    size_t at = items.size();
    if (m_hWnd->HasStyle(CBS_SORT)) {
        // Finds the first item greater than the new text, so equal texts keep their order of
        // insertion. With "A", "C" present, "B" goes to index 1 and a second "A" also to 1, after
        // the first. The comparison is by character code, so "Z" sorts before "a". The list must
        // already be in order, which InsertString does not check.
        at = size_t(std::find_if(items.begin(), items.end(),
                                 [&](const ComboItem& i) { return std::wstring_view(i.text) > text; }) -
                    items.begin());
    }
    return InsertString(int(at), text);
}
int ComboBox::InsertString(int index, std::wstring_view text) {
    if (!IsWindow(m_hWnd)) return CB_ERR;
    auto& items = m_hWnd->items;
    if (index == -1) index = int(items.size());
    // An index equal to the item count is valid and appends.
    if (index < 0 || index > int(items.size())) return CB_ERR;
    items.insert(items.begin() + index, ComboItem{std::wstring(text), 0});
    // Keeps the same item selected when it moves down. With item 2 selected, an insert at 1 or 2
    // makes it 3, while an insert at 3 leaves it. CB_ERR is -1, below any index accepted here, so
    // an empty selection stays empty.
    if (m_hWnd->curSel >= index) ++m_hWnd->curSel;
    return index;
}
int ComboBox::DeleteString(int index) {
    if (!IsWindow(m_hWnd)) return CB_ERR;
    auto& items = m_hWnd->items;
    if (index < 0 || index >= int(items.size())) return CB_ERR;
    items.erase(items.begin() + index);
    // Deleting the selected item clears the selection and the shown text. Deleting an earlier one
    // only shifts the index: with 2 selected, deleting 0 gives 1, and the text still fits because
    // the item is the same.
    if (m_hWnd->curSel == index) {
        m_hWnd->curSel = CB_ERR;
        m_hWnd->SetTextDirect(L"");
    } else if (m_hWnd->curSel > index) {
        --m_hWnd->curSel;
    }
    return int(items.size());
}
void ComboBox::ResetContent() {
    if (!IsWindow(m_hWnd)) return;
    m_hWnd->items.clear();
    m_hWnd->curSel = CB_ERR;
    m_hWnd->SetTextDirect(L"");
}
int ComboBox::GetLBText(int index, std::wstring& text) const {
    // On failure the caller's string is left as it was. A result of 0 is a success with an empty
    // item.
    if (!IsWindow(m_hWnd) || index < 0 || index >= int(m_hWnd->items.size())) return CB_ERR;
    text = m_hWnd->items[size_t(index)].text;
    return int(text.size());
}
int ComboBox::SetItemData(int index, uintptr_t data) {
    if (!IsWindow(m_hWnd) || index < 0 || index >= int(m_hWnd->items.size())) return CB_ERR;
    m_hWnd->items[size_t(index)].data = data;
    return 0;
}
uintptr_t ComboBox::GetItemData(int index) const {
    // The error value is CB_ERR cast to unsigned, all bits set, so item data with that same value
    // looks like a failure to the caller.
    if (!IsWindow(m_hWnd) || index < 0 || index >= int(m_hWnd->items.size())) return uintptr_t(CB_ERR);
    return m_hWnd->items[size_t(index)].data;
}

// ---- StatusBar ----
bool StatusBar::Create(Wnd* parent, uint32_t style, int id) {
    // A wrapper that already holds a window refuses a second one.
    if (m_hWnd || !parent || !IsWindow(parent->m_hWnd)) return false;
    HWND hwnd = CreateWindowObject(WindowClass::StatusBar, parent->m_hWnd, id, style | WS_CHILD, {});
    return Attach(hwnd);
}
bool StatusBar::SetIndicators(std::span<const UINT> ids) {
    if (!IsWindow(m_hWnd)) return false;
    m_hWnd->panes.clear();
    // Every pane is rebuilt, so texts and widths set earlier are lost; each width starts at 0.
    for (UINT id : ids) m_hWnd->panes.push_back({id, 0, plat::LoadString(id)});
    InvalidateRect(m_hWnd);
    return true;
}
void StatusBar::SetPaneInfo(int index, UINT id, UINT, int width) {
    if (!IsWindow(m_hWnd) || index < 0 || index >= int(m_hWnd->panes.size())) return;
    // Changing the id does not reload the text; the pane keeps what it showed.
    m_hWnd->panes[size_t(index)].id = id;
    m_hWnd->panes[size_t(index)].width = width;
}
void StatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    // The outputs are cleared before the checks, so a bad index yields zeros instead of stale
    // values.
    id = 0;
    style = 0;
    width = 0;
    if (!IsWindow(m_hWnd) || index < 0 || index >= int(m_hWnd->panes.size())) return;
    id = m_hWnd->panes[size_t(index)].id;
    width = m_hWnd->panes[size_t(index)].width;
}
bool StatusBar::SetPaneText(int index, std::wstring_view text, bool update) {
    if (!IsWindow(m_hWnd) || index < 0 || index >= int(m_hWnd->panes.size())) return false;
    m_hWnd->panes[size_t(index)].text = std::wstring(text);
    InvalidateRect(m_hWnd);
    if (update) plat::ui::UpdateWindow(m_hWnd, false);
    return true;
}
std::wstring StatusBar::GetPaneText(int index) const {
    if (!IsWindow(m_hWnd) || index < 0 || index >= int(m_hWnd->panes.size())) return {};
    return m_hWnd->panes[size_t(index)].text;
}
int StatusBar::PaneCount() const { return IsWindow(m_hWnd) ? int(m_hWnd->panes.size()) : 0; }

}  // namespace plat::ui
