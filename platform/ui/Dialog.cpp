/*
 * Builds dialogs from registered template tables, moves data between controls and variables, and
 * steers the Tab key. Creation looks the template up for the current resource module, makes a
 * hidden window, attaches the dialog object, adds the items and only then sends WM_INITDIALOG,
 * whose default handler loads the controls through UpdateData. Keyboard messages climb from the
 * target window through its parents, and a dialog on that path takes Tab for itself.
 */
#include "platform/ui/Dialog.h"

#include <map>
#include <mutex>

#include "platform/ui/Controls.h"
#include "platform/ui/ControlContainer.h"

namespace plat::ui {

namespace {

// Guards the map returned by Templates(); hold it for every access. The map is a function-local
// static, so it exists even if a registration runs during static initialization.
std::mutex g_templatesMutex;
std::map<const ResourceModule*, std::span<const DialogTemplate>>& Templates() {
    static std::map<const ResourceModule*, std::span<const DialogTemplate>> templates;
    return templates;
}

}  // namespace

// The order of Descendants is the tab order.
std::vector<HWND> TabStops(HWND root) {
    std::vector<HWND> out;
    for (HWND w : Descendants(root))
        if (w->HasStyle(WS_TABSTOP) && w->Visible() && w->Enabled()) out.push_back(w);
    return out;
}

bool IsTabKeyIn(const MSG* msg, HWND root) {
    if (!msg || !IsWindow(root) || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return false;
    // The climb starts at the message's own window, so a press aimed at the root itself counts
    // too.
    for (HWND w = msg->hwnd; w; w = w->Parent())
        if (w == root) return true;
    return false;
}

void MoveTabFocus(const std::vector<HWND>& stops, bool backwards) {
    if (stops.empty()) return;
    const HWND focus = GetFocus();
    // The stop count serves as the mark for "focus is on none of the stops".
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus) at = i;
    size_t next;
    if (at == stops.size()) next = backwards ? stops.size() - 1 : 0;
    else next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    HWND target = stops[next];
    plat::ui::SetFocus(target);
    // Focus handlers may move the focus elsewhere, so the target is selected only if it really
    // kept it.
    if (GetFocus() == target && target->Kind() == WindowClass::Edit)
        plat::ui::SendMessage(target, EM_SETSEL, 0, -1);
}

Rect MapDialogRect(const Rect& r) {
    // Multiplies before dividing, and fractions are cut: 100 by 50 units become 150 by 81 pixels.
    // Edges are mapped rather than sizes, so a width can depend on its position: left 1 and right
    // 4 give 1 and 6, 5 pixels wide, while 3 units from 0 give 4.
    return {r.left * 6 / 4, r.top * 13 / 8, r.right * 6 / 4, r.bottom * 13 / 8};
}

void RegisterDialogTemplates(const ResourceModule& module, std::span<const DialogTemplate> templates) {
    std::lock_guard lock(g_templatesMutex);
    // A second registration for the same module replaces the first. Only the span is kept, not the
    // templates.
    Templates()[&module] = templates;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    const ResourceModule* module = CurrentResourceModule();
    if (!module) return nullptr;
    std::lock_guard lock(g_templatesMutex);
    auto it = Templates().find(module);
    if (it == Templates().end()) return nullptr;
    for (const DialogTemplate& t : it->second)
        if (t.id == id) return &t;
    return nullptr;
}

bool Dialog::Create(UINT templateId, Wnd* parent) {
    const DialogTemplate* found = FindDialogTemplate(templateId);
    if (!found) return false;
    m_nIDTemplate = templateId;
    return CreateIndirect(*found, parent);
}

bool Dialog::CreateIndirect(const DialogTemplate& dialogTemplate, Wnd* parent) {
    // Set before the window is built, because OnInitDialog runs inside that call and may read it.
    m_pParentWnd = parent;
    return CreateFromTemplate(dialogTemplate, parent ? parent->m_hWnd : nullptr);
}

bool Dialog::CreateFromTemplate(const DialogTemplate& t, HWND parent) {
    if (m_hWnd) return false;
    // The dialog starts hidden; WS_VISIBLE shows it after WM_INITDIALOG.
    const Rect size = MapDialogRect(Rect{0, 0, t.width, t.height});
    HWND dialog = CreateWindowObject(WindowClass::Dialog, parent, int(t.id), t.style & ~WS_VISIBLE,
                                     size, t.caption);
    // Attached before any item exists, so that messages sent during creation and WM_INITDIALOG
    // reach this object.
    Attach(dialog);
    for (const DialogItem& item : t.items) {
        const Rect place = MapDialogRect(item.place);
        if (item.kind == WindowClass::ControlSite) {
            if (!CreateControlSite(dialog, item.id, item.style, place, item.text)) {
                plat::ui::DestroyWindow(dialog);
                return false;
            }
            continue;
        }
        HWND control = CreateWindowObject(item.kind, dialog, item.id, item.style | WS_CHILD, place,
                                          item.text ? item.text : L"");
        // A group box is only a frame, so it must not be a tab stop even if its template says so.
        if (item.kind == WindowClass::Button && (item.style & BS_TYPEMASK) == BS_GROUPBOX)
            control->SetStyle(control->Style() & ~WS_TABSTOP);
    }
    // Sent after the last item is created, since the data exchange looks items up by id.
    SendMessage(WM_INITDIALOG);
    // OnInitDialog may destroy the dialog, hence the window checks here and in the result.
    if (IsWindow(dialog) && (t.style & WS_VISIBLE)) plat::ui::ShowWindow(dialog, SW_SHOW);
    return IsWindow(dialog);
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

bool Dialog::UpdateData(bool saveAndValidate) {
    if (!IsWindow(m_hWnd)) return false;
    // The earlier lockout is saved and put back, not just cleared, so a nested UpdateData does not
    // end the outer one's lockout. The catch block does the same when an exchange function throws,
    // as DDX_Control can.
    const HWND previous = SetNotifyLockout(m_hWnd);
    DataExchange dx{saveAndValidate, this};
    try {
        DoDataExchange(&dx);
    } catch (...) {
        SetNotifyLockout(previous);
        throw;
    }
    SetNotifyLockout(previous);
    return true;
}

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnInitDialog() ? 1 : 0;
    return Wnd::WindowProc(message, wParam, lParam);
}

bool Dialog::PreTranslateMessage(MSG* msg) { return IsDialogMessage(msg); }

bool Dialog::IsDialogMessage(MSG* msg) {
    if (!IsTabKeyIn(msg, m_hWnd)) return false;
    MoveTabFocus(TabStops(m_hWnd), (msg->lParam & 1) != 0);  // Shift held (see UserDriver)
    return true;
}

void DDX_Control(DataExchange* dx, int id, Wnd& control) {
    // Makes repeated exchanges harmless: after the first UpdateData the object is attached and
    // later calls, in either direction, do nothing.
    if (control.m_hWnd) return;
    HWND item = GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    if (!item || !control.Attach(item))
        throw DataExchangeError(L"DDX_Control: control " + std::to_wstring(id) + L" cannot be attached");
}

void DDX_Text(DataExchange* dx, int id, std::wstring& value) {
    HWND item = GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    // A missing item is skipped and the variable keeps its value, unlike DDX_Control, which
    // throws.
    if (!item) return;
    if (dx->m_bSaveAndValidate)
        value = item->Text();
    else
        SetWindowText(item, value);
}

void DDX_Check(DataExchange* dx, int id, int& value) {
    HWND item = GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    if (!item) return;
    if (dx->m_bSaveAndValidate)
        value = item->check;
    else
        item->check = value;
}

void DDX_CBIndex(DataExchange* dx, int id, int& value) {
    HWND item = GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    if (!item) return;
    if (dx->m_bSaveAndValidate) {
        value = item->curSel;
    } else if (value >= 0 && value < int(item->items.size())) {
        item->curSel = value;
        item->SetTextDirect(item->items[size_t(value)].text);
    } else {
        item->curSel = CB_ERR;
        item->SetTextDirect(L"");
    }
}

bool WalkPreTranslateTree(MSG* msg) {
    if (!msg) return false;
    // Innermost first: a child dialog sees Tab before its parent dialog and uses it, even when it
    // has no stops. Windows without an attached object are passed over.
    for (HWND w = msg->hwnd; w && IsWindow(w); w = w->Parent())
        if (Wnd* wnd = w->Attached(); wnd && wnd->PreTranslateMessage(msg)) return true;
    return false;
}

}  // namespace plat::ui
