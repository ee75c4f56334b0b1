/*
 * Simulates the window system in memory: each thread keeps its live windows, focus, active window,
 * posted messages and timers in one ThreadState. A sent message is checked against the live set,
 * logged, and handed to the attached Wnd, whose WindowProc tries the message map, then the virtual
 * handlers, then DefWindowProc with the behaviour of the window's class. Edits, buttons and combo
 * boxes answer by sending WM_COMMAND to their parent, so one call can nest several handlers deep.
 * Any handler may destroy windows, so a handle has to pass IsWindow again after a send before it
 * is used. Posted messages, timers and paints wait until a caller asks for them.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cwctype>
#include <unordered_set>

#include "platform/Format.h"
#include "platform/ui/App.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/OleControl.h"

namespace plat::ui {

namespace {

struct ThreadState {
    // IsWindow looks the pointer up here without dereferencing it, so a handle to a destroyed
    // window can still be tested. The constructor adds the window and the destructor removes it.
    std::unordered_set<const Window*> live;  // every window of the thread
    std::deque<MSG> posted;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND lockout = nullptr;
    MessageLog* log = nullptr;
    struct Timer {
        HWND hwnd;
        uintptr_t id;
        UINT elapse;
        // Milliseconds passed since the timer was set or last came due; ElapseTimers adds to it.
        UINT waited;
    };
    std::vector<Timer> timers;
};

// Created on a thread's first use. A window is known only to the thread that constructed it; on
// another thread IsWindow answers false for it.
ThreadState& State() {
    thread_local ThreadState state;
    return state;
}

void Log(HWND hwnd, UINT message, WPARAM wParam) {
    MessageLog* log = State().log;
    if (!log || !hwnd) return;
    LoggedMessage m{message, hwnd->Id(), 0, 0};
    if (message == WM_COMMAND) {
        // Undoes the packing done in Notify: 0x030000D1 splits into code 0x0300 (EN_CHANGE) and
        // sender 0xD1, which is 209.
        m.code = HiWord(wParam);
        m.sender = int(LoWord(wParam));
    }
    log->Record(m);
}

// A window counts as inside itself, so callers need no separate test for root holding the focus
// directly.
bool IsInside(HWND window, HWND root) {
    for (HWND w = window; w; w = w->Parent())
        if (w == root) return true;
    return false;
}

// The control's handle travels in lParam and is never null here; WindowProc relies on that to tell
// a control's notification from a menu command. A control without a parent notifies nobody.
void Notify(HWND control, UINT code) {
    if (HWND parent = control->Parent())
        SendMessage(parent, WM_COMMAND, MakeWParam(uint32_t(control->Id()), code),
                    reinterpret_cast<LPARAM>(control));
}


// The edit's new text, the program's or the user's (who replaced the selection
// or inserted at the caret): the selection collapses and the change is
// notified, also when the new text equals the old one ("1" typed over a
// selected "1").
void EditReplace(HWND edit, std::wstring text) {
    // The text is stored before EN_CHANGE goes out, so a handler that reads the edit sees the new
    // value. Notify stays last because the handler may destroy the edit.
    edit->SetTextDirect(std::move(text));
    edit->allSelected = false;
    InvalidateRect(edit);
    Notify(edit, EN_CHANGE);
}

// No caret position is kept: typing and Backspace work at the end of the text, or on the whole
// text when allSelected is set.
LRESULT EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        // A program's text: no limit, no character filter, and the change
        // notification always, hidden, disabled or read-only alike.
        EditReplace(edit, reinterpret_cast<const wchar_t*>(lParam));
        return 1;
    case WM_SETFOCUS: Notify(edit, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: Notify(edit, EN_KILLFOCUS); return 0;
    // Only the range 0 to -1, the whole text, is represented; any other range just drops the
    // selection.
    case EM_SETSEL: edit->allSelected = wParam == 0 && lParam == -1; return 0;
    case WM_CLEAR:
        if (edit->HasStyle(ES_READONLY)) return 0;
        if (edit->allSelected && !edit->Text().empty()) EditReplace(edit, L"");
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DELETE && !edit->HasStyle(ES_READONLY) && edit->allSelected && !edit->Text().empty())
            EditReplace(edit, L"");
        return 0;
    case WM_CHAR: {
        if (edit->HasStyle(ES_READONLY)) return 0;
        const wchar_t c = wchar_t(wParam);
        // Starting from an empty copy makes the key replace a selected text: with "35" in the
        // edit, typing 7 gives "7" when selected and "357" when not.
        std::wstring text = edit->allSelected ? std::wstring() : edit->Text();
        if (c == VK_BACK) {
            // Deletes the selection, else the character before the caret;
            // nothing to delete changes nothing.
            if (edit->Text().empty()) return 0;
            // With the whole text selected the copy is already empty, so Backspace clears the
            // edit; otherwise "35" becomes "3".
            if (!edit->allSelected) text.pop_back();
            EditReplace(edit, std::move(text));
            return 0;
        }
        // Tab, Enter, Escape and other control characters arrive as WM_CHAR too and must not end
        // up in the text.
        if (c < L' ') return 0;
        // Typing only: digits-only edits refuse other characters, and the
        // text limit refuses characters beyond it.
        if (edit->HasStyle(ES_NUMBER) && !(c >= L'0' && c <= L'9')) return 0;
        // The length is taken after the selection was dropped. With a limit of 3, a selected "150"
        // counts as 0 and accepts a new character, while an unselected "150" refuses it.
        if (edit->limit > 0 && int(text.size()) >= edit->limit) return 0;
        text.push_back(c);
        EditReplace(edit, std::move(text));
        return 0;
    }
    default: return 0;
    }
}

// Focus notifications go out only for buttons created with BS_NOTIFY, unlike edits and combo
// boxes, which report focus changes regardless of style. No message handled here produces
// BN_CLICKED.
LRESULT ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool notify = button->HasStyle(BS_NOTIFY);
    switch (message) {
    case WM_SETTEXT:
        // A button's caption (also a group box's) takes the program's text.
        button->SetTextDirect(reinterpret_cast<const wchar_t*>(lParam));
        InvalidateRect(button);
        return 1;
    case WM_SETFOCUS:
        if (notify) Notify(button, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (notify) Notify(button, BN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        return 0;
    default: return 0;
    }
}

// WM_SETTEXT is ignored: DefWindowProc returns this result and does not reach its general text
// handling, so a combo box's text does not change that way.
LRESULT ComboProc(HWND combo, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_SETFOCUS: Notify(combo, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: Notify(combo, CBN_KILLFOCUS); return 0;
    default: return 0;
    }
}

}  // namespace

const wchar_t* WindowClassName(WindowClass kind) {
    switch (kind) {
    case WindowClass::Generic: return L"Window";
    case WindowClass::Dialog: return L"Dialog";
    case WindowClass::Edit: return L"Edit";
    case WindowClass::Static: return L"Static";
    case WindowClass::Button: return L"Button";
    case WindowClass::ComboBox: return L"ComboBox";
    case WindowClass::DateTime: return L"DateTime";
    case WindowClass::StatusBar: return L"StatusBar";
    case WindowClass::PropertySheet: return L"PropertySheet";
    case WindowClass::ControlSite: return L"Control";
    }
    // Reached only for a value outside the enumeration, since each enumerator returns above.
    return L"?";
}

// ---- Window ----
Window::Window(WindowClass kind, int id, uint32_t style, const Rect& rect, std::wstring text)
    : m_kind(kind), m_id(id), m_style(style), m_rect(rect), m_text(std::move(text)) {
    State().live.insert(this);
}

Window::~Window() {
    // Children go first, while this window is still in the live set and its own members are
    // intact.
    m_children.clear();
    if (control) {
        ComPtr<IHostedControl> hosted;
        // The control is told to let go of its site before either reference is released. A control
        // without IHostedControl is only released.
        if (SUCCEEDED(control->QueryInterface(IHostedControl::kIid, hosted.PutVoid())))
            hosted->SetClientSite(nullptr);
        hosted.Reset();
        std::exchange(control, nullptr)->Release();
    }
    if (site) std::exchange(site, nullptr)->Release();
    if (m_attached) {
        m_attached->m_hWnd = nullptr;
        // Both links are cut before PostNcDestroy, so the object sees itself detached and may
        // delete itself there; it is not touched afterwards.
        Wnd* attached = m_attached;
        m_attached = nullptr;
        attached->PostNcDestroy();
    }
    // The temporary object is freed with the members after this body. With a null handle its
    // destructor has no window to look at.
    if (m_temporary) m_temporary->m_hWnd = nullptr;
    ThreadState& state = State();
    state.live.erase(this);
    if (state.focus == this) state.focus = nullptr;
    if (state.active == this) state.active = nullptr;
    if (state.lockout == this) state.lockout = nullptr;
    // Without these two purges the queue and the timer list would go on naming a freed window.
    std::erase_if(state.posted, [this](const MSG& m) { return m.hwnd == this; });
    std::erase_if(state.timers, [this](const ThreadState::Timer& t) { return t.hwnd == this; });
}

// The window's own style bit is not enough: a shown field on a hidden page is not visible.
bool Window::Visible() const {
    for (const Window* w = this; w; w = w->m_parent)
        if (!w->HasStyle(WS_VISIBLE)) return false;
    return true;
}

bool Window::Enabled() const {
    for (const Window* w = this; w; w = w->m_parent)
        if (w->m_style & WS_DISABLED) return false;
    return true;
}

Window* Window::AddChild(std::unique_ptr<Window> child) {
    child->m_parent = this;
    // The vector owns the child through a pointer, so the child's address, which is its HWND,
    // stays the same when the vector grows.
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

// ---- window functions ----
bool IsWindow(HWND hwnd) { return hwnd && State().live.count(hwnd) != 0; }

HWND CreateWindowObject(WindowClass kind, HWND parent, int id, uint32_t style, const Rect& rect,
                        std::wstring_view text) {
    auto window = std::make_unique<Window>(kind, id, style, rect, std::wstring(text));
    // A combo box starts without text, whatever text the caller passed.
    if (kind == WindowClass::ComboBox) window->SetTextDirect(L"");
    if (!parent) return window.release();  // a top-level window: DestroyWindow frees it
    return parent->AddChild(std::move(window));
}

void DestroyWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    ThreadState& state = State();
    // The window gives up the focus before it goes.
    if (state.focus && IsInside(state.focus, hwnd)) SetFocus(hwnd->Parent());
    // WM_DESTROY reaches the window and then its descendants while the whole subtree still exists,
    // so handlers can read their controls. A handler may itself destroy this window, hence the
    // IsWindow checks after the sends.
    SendMessage(hwnd, WM_DESTROY);
    if (!IsWindow(hwnd)) return;
    for (HWND child : Descendants(hwnd)) {
        if (IsWindow(child)) SendMessage(child, WM_DESTROY);
    }
    if (!IsWindow(hwnd)) return;
    if (HWND parent = hwnd->Parent()) {
        auto& siblings = parent->m_children;
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [hwnd](const std::unique_ptr<Window>& c) { return c.get() == hwnd; });
        if (it != siblings.end()) {
            // Taking the window out of the list before it is freed keeps the parent's child list
            // consistent for code that runs from the destructor, such as PostNcDestroy.
            std::unique_ptr<Window> gone = std::move(*it);
            siblings.erase(it);
            return;  // freed here
        }
    }
    delete hwnd;
}

// A null or destroyed handle gives 0 and is not logged. The attached object's WindowProc replaces
// the default handling, so an override has to call on to the base or DefWindowProc to keep the
// class's behaviour.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return 0;
    Log(hwnd, message, wParam);
    if (Wnd* wnd = hwnd->Attached()) {
        if (wnd->m_moduleState) {
            // The guard has to be a named local so that it lasts until WindowProc has returned;
            // nested sends to objects of other modules set their own.
            ManageState state(*wnd->m_moduleState);
            return wnd->WindowProc(message, wParam, lParam);
        }
        return wnd->WindowProc(message, wParam, lParam);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null handle is accepted and queued as a message for no window; a destroyed one is refused.
    if (hwnd && !IsWindow(hwnd)) return false;
    State().posted.push_back({hwnd, message, wParam, lParam});
    return true;
}

bool PeekPostedMessage(MSG& msg) {
    auto& posted = State().posted;
    if (posted.empty()) return false;
    msg = posted.front();
    posted.pop_front();
    return true;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return 0;
    // A control's site passes the keys to the control's own window.
    if (hwnd->Kind() == WindowClass::ControlSite && (message == WM_KEYDOWN || message == WM_CHAR) &&
        !hwnd->Children().empty()) {
        // Only a child with a program object takes the keys. Otherwise the site handles them
        // itself below, including F1.
        HWND own = hwnd->Children().front().get();
        if (own->Attached()) return SendMessage(own, message, wParam, lParam);
    }
    switch (message) {
    case WM_PAINT:
        hwnd->invalid = false;
        hwnd->lastPaint = std::make_unique<Drawing>();
        return 0;
    case WM_HELP:
        // Up the parents until someone handles it.
        if (HWND parent = hwnd->Parent()) return SendMessage(parent, WM_HELP, wParam, lParam);
        // A request that reaches a window without a parent counts as handled.
        return 1;
    case WM_KEYDOWN:
        if (wParam == VK_F1) {
            // The record lives on the stack; that works because WM_HELP is sent, not posted, so
            // handlers finish before it goes away. They must not keep the pointer.
            HELPINFO info{hwnd->Id(), hwnd, {}};
            SendMessage(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return 0;
        }
        break;
    default: break;
    }
    // These three classes return here for every message that gets this far, so the WM_SETTEXT code
    // below serves only the other classes.
    switch (hwnd->Kind()) {
    case WindowClass::Edit: return EditProc(hwnd, message, wParam, lParam);
    case WindowClass::Button: return ButtonProc(hwnd, message, wParam, lParam);
    case WindowClass::ComboBox: return ComboProc(hwnd, message, wParam, lParam);
    default: break;
    }
    if (message == WM_SETTEXT) {
        hwnd->SetTextDirect(reinterpret_cast<const wchar_t*>(lParam));
        InvalidateRect(hwnd);
        return 1;
    }
    return 0;
}

HWND GetFocus() { return State().focus; }

HWND SetFocus(HWND hwnd) {
    ThreadState& state = State();
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    if (hwnd && !hwnd->Enabled()) return nullptr;
    HWND previous = state.focus;
    // Setting the focus where it already is sends no messages, so it causes no second EN_SETFOCUS.
    if (previous == hwnd) return previous;
    // The focus moves before the old window hears of it, so GetFocus in a kill-focus handler gives
    // the new window. Example: focus goes from A to B and A's handler calls SetFocus(C). The inner
    // call sends WM_KILLFOCUS to B and WM_SETFOCUS to C; back here the focus is C, not B, so B
    // gets no WM_SETFOCUS. The same test catches a handler that destroys B.
    state.focus = hwnd;
    if (previous) SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd));
    // A focus change made by the kill-focus handler wins.
    if (state.focus != hwnd) return previous;
    if (hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous));
    return previous;
}

HWND GetActiveWindow() { return State().active; }
// Only records the handle: no message is sent and the focus stays where it is.
HWND SetActiveWindow(HWND hwnd) {
    HWND previous = State().active;
    State().active = hwnd;
    return previous;
}

HWND GetDlgItem(HWND parent, int id) {
    if (!IsWindow(parent)) return nullptr;
    // When siblings share an id, the one created first is returned.
    for (const auto& child : parent->Children())
        if (child->Id() == id) return child.get();
    return nullptr;
}

// Children are pushed in reverse so that the first one is popped first: a root with A (holding A1
// and A2) and B gives A, A1, A2, B. The result is a snapshot, so callers that send messages while
// walking it must test each handle again.
std::vector<HWND> Descendants(HWND root) {
    std::vector<HWND> out;
    if (!IsWindow(root)) return out;
    std::vector<HWND> stack;
    for (auto it = root->Children().rbegin(); it != root->Children().rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        HWND w = stack.back();
        stack.pop_back();
        out.push_back(w);
        for (auto it = w->Children().rbegin(); it != w->Children().rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

void ShowWindow(HWND hwnd, int command) {
    if (!IsWindow(hwnd)) return;
    const bool show = command != SW_HIDE;
    // Compares the window's own bit only, so showing a child of a hidden parent still sets its
    // style and sends WM_SHOWWINDOW.
    if (hwnd->HasStyle(WS_VISIBLE) == show) return;
    hwnd->SetStyle(show ? (hwnd->Style() | WS_VISIBLE) : (hwnd->Style() & ~WS_VISIBLE));
    SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0);
    if (!show) {
        // A hidden window cannot keep the focus: it goes to the parent.
        HWND focus = GetFocus();
        if (focus && IsInside(focus, hwnd)) SetFocus(hwnd->Parent());
    } else {
        InvalidateRect(hwnd);
    }
}

void EnableWindow(HWND hwnd, bool enable) {
    if (!IsWindow(hwnd)) return;
    const bool enabled = !(hwnd->Style() & WS_DISABLED);
    if (enabled == enable) return;
    hwnd->SetStyle(enable ? (hwnd->Style() & ~WS_DISABLED) : (hwnd->Style() | WS_DISABLED));
    if (!enable) {
        HWND focus = GetFocus();
        // Disabling leaves the thread without a focus window, whereas hiding passes the focus to
        // the parent. The focus holder gets WM_KILLFOCUS before this window gets WM_ENABLE.
        if (focus && IsInside(focus, hwnd)) SetFocus(nullptr);
    }
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0);
    InvalidateRect(hwnd);
}

void SetWindowText(HWND hwnd, std::wstring_view text) {
    // A string view need not end in a null character, but WM_SETTEXT receivers read up to one. The
    // copy supplies it and outlives the send; text after an embedded null is lost.
    const std::wstring copy(text);
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

std::wstring GetWindowText(HWND hwnd) { return IsWindow(hwnd) ? hwnd->Text() : std::wstring(); }

Rect ScreenRect(HWND hwnd) {
    if (!IsWindow(hwnd)) return {};
    Rect r = hwnd->WindowRect();
    // Adds each ancestor's offset: a field at left 10 on a page at 5 in a dialog at 100 has screen
    // left 115.
    for (HWND p = hwnd->Parent(); p; p = p->Parent()) {
        r.left += p->WindowRect().left;
        r.right += p->WindowRect().left;
        r.top += p->WindowRect().top;
        r.bottom += p->WindowRect().top;
    }
    return r;
}

void InvalidateRect(HWND hwnd) {
    if (IsWindow(hwnd)) hwnd->invalid = true;
}

void UpdateWindow(HWND hwnd, bool children) {
    if (!IsWindow(hwnd)) return;
    // The window itself is painted even when it is not marked invalid; descendants are painted
    // only when they are.
    std::vector<HWND> targets{hwnd};
    if (children)
        for (HWND w : Descendants(hwnd))
            if (w->invalid) targets.push_back(w);
    for (HWND w : targets)
        if (IsWindow(w) && w->Visible()) SendMessage(w, WM_PAINT);
}

void PaintInvalidWindows() {
    // Targets are collected first because a paint handler may create or destroy windows, which
    // would upset a loop over the live set. Each is tested again since an earlier paint may have
    // covered it. Hidden windows keep their mark until they are visible, and the set gives no
    // fixed paint order.
    std::vector<HWND> targets;
    for (const Window* w : State().live)
        if (w->invalid && w->Visible()) targets.push_back(const_cast<Window*>(w));
    for (HWND w : targets)
        if (IsWindow(w) && w->invalid) SendMessage(w, WM_PAINT);
}

// Handing back the previous window lets nested exchanges restore it when they finish.
HWND SetNotifyLockout(HWND hwnd) {
    HWND previous = State().lockout;
    State().lockout = hwnd;
    return previous;
}
HWND NotifyLockout() { return State().lockout; }

// ---- Wnd ----
Wnd::~Wnd() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        HWND hwnd = m_hWnd;
        // A temporary object holds the handle without being attached, so its end leaves the window
        // alone. For an attached one the links are cut first: the derived part is already gone,
        // and WM_DESTROY and PostNcDestroy must not reach this object.
        if (hwnd->m_attached == this) {
            hwnd->m_attached = nullptr;
            m_hWnd = nullptr;
            plat::ui::DestroyWindow(hwnd);
        }
    }
}

bool Wnd::Attach(HWND hwnd) {
    // One object per window and one window per object; on failure neither side changes.
    if (!IsWindow(hwnd) || hwnd->m_attached || m_hWnd) return false;
    hwnd->m_attached = this;
    m_hWnd = hwnd;
    m_moduleState = AfxGetApp();
    return true;
}

// The window lives on without a program object, and destroying this Wnd no longer destroys it.
HWND Wnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd && IsWindow(hwnd) && hwnd->m_attached == this) hwnd->m_attached = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

Wnd* Wnd::FromHandle(HWND hwnd) {
    if (!IsWindow(hwnd)) return nullptr;
    if (hwnd->m_attached) return hwnd->m_attached;
    if (!hwnd->m_temporary) {
        // An object of the window's class, so that the framework's idiom
        // static_cast<Edit*>(GetDlgItem(id)) holds.
        switch (hwnd->Kind()) {
        case WindowClass::Edit: hwnd->m_temporary = std::make_unique<Edit>(); break;
        case WindowClass::Static: hwnd->m_temporary = std::make_unique<Static>(); break;
        case WindowClass::Button: hwnd->m_temporary = std::make_unique<Button>(); break;
        case WindowClass::ComboBox: hwnd->m_temporary = std::make_unique<ComboBox>(); break;
        case WindowClass::DateTime: hwnd->m_temporary = std::make_unique<DateTimeCtrl>(); break;
        case WindowClass::StatusBar: hwnd->m_temporary = std::make_unique<StatusBar>(); break;
        default: hwnd->m_temporary = std::make_unique<Wnd>(); break;
        }
        // Only the object's handle is set, not the window's m_attached, so messages still go
        // straight to the default handling. The object is kept, so repeated calls return the same
        // pointer until the window is gone or another object is attached.
        hwnd->m_temporary->m_hWnd = hwnd;
    }
    return hwnd->m_temporary.get();
}

bool Wnd::NotificationsLocked() const { return m_hWnd && NotifyLockout() == m_hWnd; }

// The first matching row wins, so table order matters where id ranges overlap. The return value
// says whether a row was found, separately from result, because a handler may well return 0. A row
// for EN_CHANGE with ids 209 to 211 takes that code from 210 but not from 212.
bool Wnd::RouteThroughMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    const bool isCommand = message == WM_COMMAND;
    for (const MessageEntry& e : GetMessageMap()) {
        if (e.message != message) continue;
        if (isCommand) {
            const int id = int(LoWord(wParam));
            if (e.code != HiWord(wParam) || id < e.firstId || id > e.lastId) continue;
        }
        result = e.thunk(this, wParam, lParam);
        return true;
    }
    return false;
}

LRESULT Wnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A control's notification to a window that is exchanging its data is
    // dropped (menu commands, which come from no control, are not).
    if (message == WM_COMMAND && lParam != 0 && NotificationsLocked()) return 0;
    LRESULT result = 0;
    // A row in the map takes precedence: OnCommand and OnHelpInfo see only what the map did not
    // take.
    if (RouteThroughMap(message, wParam, lParam, result)) return result;
    if (message == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
    if (message == WM_HELP) return OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam)) ? 1 : 0;
    return DefWindowProc(m_hWnd, message, wParam, lParam);
}

bool Wnd::OnCommand(WPARAM, LPARAM) { return false; }

bool Wnd::OnHelpInfo(HELPINFO* info) {
    if (m_hWnd && m_hWnd->Parent())
        return plat::ui::SendMessage(m_hWnd->Parent(), WM_HELP, 0, reinterpret_cast<LPARAM>(info)) != 0;
    return true;
}

HRESULT Wnd::OnEvent(int controlId, DISPID dispid, DISPPARAMS* params) {
    for (const EventSinkEntry& e : GetEventSinkMap()) {
        if (e.controlId != controlId || e.dispid != dispid) continue;
        // Events arrive as direct calls, not through SendMessage, so the module state has to be
        // set here as well.
        if (m_moduleState) {
            ManageState state(*m_moduleState);
            return e.thunk(this, params);
        }
        return e.thunk(this, params);
    }
    return DISP_E_MEMBERNOTFOUND;
}

bool Wnd::SetWindowText(std::wstring_view text) {
    if (!m_hWnd) return false;
    plat::ui::SetWindowText(m_hWnd, text);
    return true;
}
std::wstring Wnd::GetWindowText() const { return plat::ui::GetWindowText(m_hWnd); }
bool Wnd::ShowWindow(int command) {
    const bool was = m_hWnd && m_hWnd->HasStyle(WS_VISIBLE);
    plat::ui::ShowWindow(m_hWnd, command);
    return was;
}
bool Wnd::EnableWindow(bool enable) {
    // Returns whether the window was disabled before the call, the opposite sense to ShowWindow,
    // which returns whether it was shown.
    const bool wasDisabled = m_hWnd && (m_hWnd->Style() & WS_DISABLED);
    plat::ui::EnableWindow(m_hWnd, enable);
    return wasDisabled;
}
bool Wnd::IsWindowVisible() const { return IsWindow(m_hWnd) && m_hWnd->Visible(); }
// Looks at the window's own flag only, so a control in a disabled parent still reports enabled,
// while IsWindowVisible takes the parents into account.
bool Wnd::IsWindowEnabled() const { return IsWindow(m_hWnd) && !(m_hWnd->Style() & WS_DISABLED); }
Wnd* Wnd::SetFocus() { return FromHandle(plat::ui::SetFocus(m_hWnd)); }
Wnd* Wnd::GetDlgItem(int id) const { return FromHandle(plat::ui::GetDlgItem(m_hWnd, id)); }
int Wnd::GetDlgCtrlID() const { return IsWindow(m_hWnd) ? m_hWnd->Id() : 0; }
Wnd* Wnd::GetParent() const { return IsWindow(m_hWnd) ? FromHandle(m_hWnd->Parent()) : nullptr; }
void Wnd::MoveWindow(int x, int y, int width, int height, bool repaint) {
    MoveWindow(Rect{x, y, x + width, y + height}, repaint);
}
void Wnd::MoveWindow(const Rect& rect, bool repaint) {
    if (!IsWindow(m_hWnd)) return;
    m_hWnd->SetRect(rect);
    if (repaint) InvalidateRect(m_hWnd);
}
void Wnd::GetClientRect(Rect* rect) const {
    if (!rect) return;
    *rect = {};
    // The client area is the full window size with its origin at 0, 0; without a window the result
    // stays empty.
    if (IsWindow(m_hWnd))
        *rect = Rect{0, 0, m_hWnd->WindowRect().Width(), m_hWnd->WindowRect().Height()};
}
void Wnd::GetWindowRect(Rect* rect) const {
    if (rect) *rect = ScreenRect(m_hWnd);
}
void Wnd::ScreenToClient(Rect* rect) const {
    if (!rect || !IsWindow(m_hWnd)) return;
    // Only the origin is subtracted, so the size is kept: with the window at left 100, a rectangle
    // from 115 to 135 becomes 15 to 35.
    const Rect origin = ScreenRect(m_hWnd);
    rect->left -= origin.left;
    rect->right -= origin.left;
    rect->top -= origin.top;
    rect->bottom -= origin.top;
}
void Wnd::Invalidate(bool) { InvalidateRect(m_hWnd); }
void Wnd::UpdateWindow() { plat::ui::UpdateWindow(m_hWnd, false); }
void Wnd::RedrawWindow() {
    InvalidateRect(m_hWnd);
    plat::ui::UpdateWindow(m_hWnd, true);
}
LRESULT Wnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return plat::ui::SendMessage(m_hWnd, message, wParam, lParam);
}
bool Wnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return plat::ui::PostMessage(m_hWnd, message, wParam, lParam);
}
bool Wnd::DestroyWindow() {
    if (!IsWindow(m_hWnd)) return false;
    // PostNcDestroy may have deleted this object by the time the call returns, so no member is
    // used after it.
    plat::ui::DestroyWindow(m_hWnd);
    return true;
}

uintptr_t Wnd::SetTimer(uintptr_t id, UINT elapseMs) {
    if (!IsWindow(m_hWnd)) return 0;
    auto& timers = State().timers;
    // Dropping the old entry first keeps one timer per window and id, and the new one starts
    // counting from zero.
    std::erase_if(timers, [&](const ThreadState::Timer& t) { return t.hwnd == m_hWnd && t.id == id; });
    timers.push_back({m_hWnd, id, elapseMs, 0});
    return id;
}

bool Wnd::KillTimer(uintptr_t id) {
    auto& timers = State().timers;
    const auto removed =
        std::erase_if(timers, [&](const ThreadState::Timer& t) { return t.hwnd == m_hWnd && t.id == id; });
    // A WM_TIMER already posted for it is withdrawn too.
    std::erase_if(State().posted, [&](const MSG& m) {
        return m.hwnd == m_hWnd && m.message == WM_TIMER && m.wParam == id;
    });
    // Reports whether a timer was running; withdrawing a queued message alone does not count.
    return removed != 0;
}

std::vector<TimerInfo> ActiveTimers() {
    std::vector<TimerInfo> out;
    for (const auto& t : State().timers) out.push_back({t.hwnd, t.id, t.elapse});
    return out;
}

void ElapseTimers(UINT ms) {
    for (auto& t : State().timers) {
        t.waited += ms;
        if (t.waited >= t.elapse) {
            // Any excess is dropped: a 100 ms timer given 250 ms comes due once and starts again
            // from 0. Two steps of 60 reach 120, so the second one fires it.
            t.waited = 0;
            // One pending WM_TIMER per timer at most, as the platform keeps it.
            const bool pending = std::any_of(State().posted.begin(), State().posted.end(), [&](const MSG& m) {
                return m.hwnd == t.hwnd && m.message == WM_TIMER && m.wParam == t.id;
            });
            // Posting only queues the message, so no handler can change the timer list while this
            // loop walks it.
            if (!pending) PostMessage(t.hwnd, WM_TIMER, t.id, 0);
        }
    }
}

// ---- message log ----
MessageLog::MessageLog(std::function<bool(const LoggedMessage&)> filter)
    : m_filter(std::move(filter)), m_previous(State().log) {
    // Logs nest: the newest one records and the outer ones pause. They must be closed in reverse
    // order of opening, because each destructor reinstates the log it found.
    State().log = this;
}
MessageLog::~MessageLog() { State().log = m_previous; }
// Leaves the log empty but still recording, so a test can check one step at a time.
std::vector<LoggedMessage> MessageLog::Take() { return std::exchange(m_messages, {}); }
void MessageLog::Record(const LoggedMessage& m) {
    if (!m_filter || m_filter(m)) m_messages.push_back(m);
}

bool FocusAndCommands(const LoggedMessage& m) {
    return m.message == WM_SETFOCUS || m.message == WM_KILLFOCUS || m.message == WM_COMMAND;
}

std::wstring Describe(const LoggedMessage& m) {
    auto name = [](UINT message) -> std::wstring {
        switch (message) {
        case WM_SETFOCUS: return L"WM_SETFOCUS";
        case WM_KILLFOCUS: return L"WM_KILLFOCUS";
        case WM_COMMAND: return L"WM_COMMAND";
        case WM_NOTIFY: return L"WM_NOTIFY";
        case WM_PAINT: return L"WM_PAINT";
        case WM_SETTEXT: return L"WM_SETTEXT";
        case WM_INITDIALOG: return L"WM_INITDIALOG";
        case WM_DESTROY: return L"WM_DESTROY";
        case WM_SHOWWINDOW: return L"WM_SHOWWINDOW";
        case WM_HELP: return L"WM_HELP";
        case WM_CHAR: return L"WM_CHAR";
        case EM_SETSEL: return L"EM_SETSEL";
        default: return L"message " + std::to_wstring(message);
        }
    };
    std::wstring text = name(m.message);
    if (m.message == WM_COMMAND) {
        const wchar_t* code = nullptr;
        // The name follows from the number alone, whatever class the sender has, so codes listed
        // here must all have different values. An unlisted code is printed as a decimal number.
        switch (m.code) {
        case EN_SETFOCUS: code = L"EN_SETFOCUS"; break;
        case EN_KILLFOCUS: code = L"EN_KILLFOCUS"; break;
        case EN_CHANGE: code = L"EN_CHANGE"; break;
        case BN_CLICKED: code = L"BN_CLICKED"; break;
        case CBN_SELCHANGE: code = L"CBN_SELCHANGE"; break;
        case CBN_SETFOCUS: code = L"CBN_SETFOCUS"; break;
        case CBN_KILLFOCUS: code = L"CBN_KILLFOCUS"; break;
        case BN_SETFOCUS: code = L"BN_SETFOCUS"; break;
        case BN_KILLFOCUS: code = L"BN_KILLFOCUS"; break;
        default: break;
        }
        text += L" " + (code ? std::wstring(code) : std::to_wstring(m.code)) + L" from " +
                std::to_wstring(m.sender);
    }
    return text + L" to " + std::to_wstring(m.receiver);
}

}  // namespace plat::ui
