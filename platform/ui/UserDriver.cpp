/*
 * Plays the user for the platform's windows: finds controls, types, clicks, turns pages and works
 * a hosted grid. Keys go through the message loop to whichever window has the focus, while clicks
 * and selections change the control's state directly and then notify its parent. Actions finish by
 * pumping posted messages, so their effects are in place when the caller looks. Handlers may
 * destroy windows along the way, which is why handles are tested again after a focus change.
 * DumpWindow writes a window tree as text.
 */
#include "platform/ui/UserDriver.h"

#include "platform/Text.h"
#include "platform/ui/App.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageHook.h"

namespace plat::ui {

namespace {
void Key(UINT vk, wchar_t character, bool shift = false) {
    // Shift travels in bit 0 of lParam, where PropertySheet::PreTranslateMessage reads it.
    RunMessageLoopStep({GetFocus(), WM_KEYDOWN, vk, shift ? 1 : 0}, character);
    // The focus is read again because the key-down may have moved it or destroyed the window:
    // after a Tab, the key-up goes to the newly focused control.
    if (IsWindow(GetFocus())) RunMessageLoopStep({GetFocus(), WM_KEYUP, vk, 0});
}

UINT VirtualKeyOf(wchar_t c) {
    // Letter key codes are those of the capitals, so 'b' gives 0x42. Key passes the character
    // itself alongside.
    if (c >= L'a' && c <= L'z') return UINT(c - L'a' + L'A');
    if (c >= L'0' && c <= L'9') return UINT(c);
    if (c == L'.') return 0xBE;  // VK_OEM_PERIOD
    if (c == L'-') return 0xBD;  // VK_OEM_MINUS
    if (c == L' ') return 0x20;
    return 0xE5;  // VK_PROCESSKEY: any other character
}
}  // namespace

void UserDriver::Idle() { PumpPostedMessages(); }

HWND UserDriver::Find(int id) const { return Find(m_root, id); }

HWND UserDriver::Find(HWND root, int id) const {
    // Several descendants may share an id, for instance on different pages of a sheet. The first
    // visible one wins; the first hidden one is the answer only when none is visible.
    HWND hidden = nullptr;
    for (HWND w : Descendants(root)) {
        if (w->Id() != id) continue;
        if (w->Visible()) return w;
        if (!hidden) hidden = w;
    }
    return hidden;
}

bool UserDriver::Focus(HWND hwnd) {
    if (!IsWindow(hwnd) || !hwnd->Visible() || !hwnd->Enabled()) return false;
    SetFocus(hwnd);
    // Cleared after SetFocus, whose handlers may have destroyed the window. Replace selects the
    // whole text itself afterwards.
    if (IsWindow(hwnd)) hwnd->allSelected = false;
    Idle();
    // Compared only after pumping, so a handler that sends the focus elsewhere makes this false.
    return GetFocus() == hwnd;
}

void UserDriver::Type(std::wstring_view text) {
    for (wchar_t c : text) Key(VirtualKeyOf(c), c);
    Idle();
}

bool UserDriver::Replace(HWND edit, std::wstring_view text) {
    if (!Focus(edit)) return false;
    SendMessage(edit, EM_SETSEL, 0, -1);
    // Empty text would send no key at all, so Delete has to remove the selection; otherwise the
    // first typed character replaces it.
    if (text.empty()) Key(VK_DELETE, 0);
    Type(text);
    return true;
}

void UserDriver::Clear() {
    if (HWND focus = GetFocus()) SendMessage(focus, EM_SETSEL, 0, -1);
    Key(VK_DELETE, 0);
    Idle();
}

void UserDriver::Tab(bool shift) {
    Key(VK_TAB, 0, shift);
    Idle();
}

void UserDriver::PressF1() {
    Key(VK_F1, 0);
    Idle();
}

void UserDriver::PressKey(UINT virtualKey, wchar_t character) {
    Key(virtualKey, character);
    Idle();
}

bool UserDriver::Click(HWND button) {
    if (!IsWindow(button) || button->Kind() != WindowClass::Button || !button->Visible() ||
        !button->Enabled())
        return false;
    const uint32_t type = button->Style() & BS_TYPEMASK;
    if (type == BS_GROUPBOX) return false;
    SetFocus(button);
    // Taking the focus runs the previous control's handlers, which may close the dialog; the click
    // then counts as done, with nothing left to notify.
    if (!IsWindow(button)) return true;
    // Toggled before BN_CLICKED goes out, so that the parent's handler reads the new state.
    if (type == BS_AUTOCHECKBOX) button->check = button->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    if (HWND parent = button->Parent())
        SendMessage(parent, WM_COMMAND, MakeWParam(uint32_t(button->Id()), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button));
    Idle();
    return true;
}

bool UserDriver::Select(HWND combo, int index) {
    if (!IsWindow(combo) || combo->Kind() != WindowClass::ComboBox || !combo->Visible() ||
        !combo->Enabled() || index < 0 || index >= int(combo->items.size()))
        return false;
    SetFocus(combo);
    if (!IsWindow(combo)) return true;
    // Choosing the item already selected sends no CBN_SELCHANGE. Otherwise index and text are both
    // updated first, since the handler may read either.
    if (combo->curSel != index) {
        combo->curSel = index;
        combo->SetTextDirect(combo->items[size_t(index)].text);
        if (HWND parent = combo->Parent())
            SendMessage(parent, WM_COMMAND, MakeWParam(uint32_t(combo->Id()), CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo));
    }
    Idle();
    return true;
}

bool UserDriver::SelectPage(PropertySheet& sheet, int index) {
    // The focus moves before the page turns, so the old field's focus-loss handler runs while its
    // page is still active. It stays on the tab control even if the page refuses to be left.
    if (HWND tab = sheet.TabControl()) SetFocus(tab);
    // The tab's notification reaches the sheet under the sheet's module state.
    bool turned = false;
    if (sheet.m_moduleState) {
        // The state is current only within this block; the messages pumped below run under the
        // caller's.
        ManageState state(*sheet.m_moduleState);
        turned = sheet.SetActivePage(index);
    } else {
        turned = sheet.SetActivePage(index);
    }
    Idle();
    return turned;
}

grid::IGridUser* UserDriver::Grid(HWND site) {
    // Gives nullptr for anything but a site holding a control that answers IGridUser. Callers must
    // neither release the pointer nor keep it beyond the site's life.
    if (!IsWindow(site) || site->Kind() != WindowClass::ControlSite || !site->control) return nullptr;
    ComPtr<grid::IGridUser> user;
    if (FAILED(site->control->QueryInterface(grid::IGridUser::kIid, user.PutVoid()))) return nullptr;
    return user.Get();  // the site keeps the control alive
}

bool UserDriver::ClickCell(HWND site, int32_t col, int32_t row) {
    grid::IGridUser* g = Grid(site);
    if (!g) return false;
    // Skipped when the site already has the focus, so working on cell after cell does not set it
    // anew.
    if (GetFocus() != site) SetFocus(site);
    const bool moved = g->Click(col, row);
    Idle();
    return moved;
}

bool UserDriver::EditCell(HWND site, int32_t col, int32_t row, std::wstring_view text) {
    grid::IGridUser* g = Grid(site);
    if (!g) return false;
    if (GetFocus() != site) SetFocus(site);
    const bool typed = g->Type(col, row, text);
    Idle();
    return typed;
}

bool UserDriver::LeaveCell(HWND site, int32_t newCol, int32_t newRow) {
    grid::IGridUser* g = Grid(site);
    if (!g) return false;
    const bool cancelled = g->Leave(newCol, newRow);
    Idle();
    return !cancelled;
}

bool UserDriver::LeaveGrid(HWND site, HWND next) {
    grid::IGridUser* g = Grid(site);
    if (!g) return false;
    if (g->Leave(-1, -1)) {
        Idle();
        return false;
    }
    // The focus moves only after Leave has returned, so LeaveCell handlers run with it still
    // unchanged. A null `next` leaves it where it is.
    if (next) SetFocus(next);
    Idle();
    return true;
}

void UserDriver::RightClickCell(HWND site, int32_t col, int32_t row, Point at) {
    grid::IGridUser* g = Grid(site);
    if (!g) return;
    // Placed first, so that a handler asking for the cursor position, say to open a menu, finds
    // the point that the event reports.
    SetCursorPos(at);
    g->RightClick(col, row, at.x, at.y);
    Idle();
}

void UserDriver::PressKeyInGrid(HWND site, UINT virtualKey) {
    if (!Grid(site)) return;
    if (GetFocus() != site) SetFocus(site);
    // Sent as a message rather than through IGridUser::KeyDown, so the key takes the same path
    // through the message loop as any other.
    Key(virtualKey, 0);
    Idle();
}

// ---- dump ----
std::wstring DumpWindow(HWND root) {
    std::wstring out;
    if (!IsWindow(root)) return L"(no window)\n";
    auto line = [&out](HWND w, int depth) {
        out.append(size_t(depth) * 2, L' ');
        out += WindowClassName(w->Kind());
        out += L" " + std::to_wstring(w->Id()) + L" \"" + w->Text() + L"\"";
        // These are the window's own style bits: a control on a hidden page can still read as
        // shown.
        out += w->HasStyle(WS_VISIBLE) ? L" shown" : L" hidden";
        out += (w->Style() & WS_DISABLED) ? L" disabled" : L" enabled";
        if (w->Kind() == WindowClass::Edit) {
            if (w->HasStyle(ES_READONLY)) out += L" read-only";
            if (w->HasStyle(ES_NUMBER)) out += L" digits";
            if (w->limit) out += L" limit " + std::to_wstring(w->limit);
        }
        // Group boxes and plain push buttons have no check state to report.
        if (w->Kind() == WindowClass::Button && (w->Style() & BS_TYPEMASK) != BS_GROUPBOX &&
            (w->Style() & BS_TYPEMASK) != BS_PUSHBUTTON)
            out += w->check == BST_CHECKED ? L" checked" : L" unchecked";
        if (w->Kind() == WindowClass::ComboBox) {
            out += L" sel " + std::to_wstring(w->curSel) + L" of [";
            // Items A and B with the second selected give "sel 1 of [A|B]".
            for (size_t i = 0; i < w->items.size(); ++i) out += (i ? L"|" : L"") + w->items[i].text;
            out += L"]";
        }
        if (w->Kind() == WindowClass::StatusBar)
            for (const StatusPane& p : w->panes) out += L" [" + p.text + L"]";
        if (GetFocus() == w) out += L" focus";
        out += L"\n";
    };
    // A lambda cannot call itself by name, so a local struct does the recursion. Each parent comes
    // before its children, which are indented two spaces further.
    struct Walk {
        decltype(line)& emit;
        void operator()(HWND w, int depth) {
            emit(w, depth);
            for (const auto& child : w->Children()) (*this)(child.get(), depth + 1);
        }
    };
    Walk{line}(root, 0);
    return out;
}

std::string DumpWindowUtf8(HWND root) { return plat::ToUtf8(DumpWindow(root)); }

}  // namespace plat::ui
