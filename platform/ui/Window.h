// Windows without a screen: the window tree, messages, focus and the window
// object that programs hold (CWnd).
//
// A window (HWND) is a node of the process's window tree: id, parent, children,
// text, style (shown, enabled, read-only, ...), rectangle in its parent's client
// area, and the state of its class (edit text, check state, list items, ...).
// A parent owns its children; destroying a window destroys its children first.
// Program objects (Wnd and the control classes) attach to a window and are told
// when it goes (their handle becomes null). Messages are sent synchronously;
// posted messages wait in the thread's queue until the message loop (the user
// driver) takes them.
//
// Copied from the platform:
// - SetFocus: the window that loses the focus gets WM_KILLFOCUS after the focus
//   has moved; when its handler moves the focus itself, that change wins and the
//   window first chosen gets no WM_SETFOCUS ("a focus change made inside a
//   kill-focus handler wins"). A disabled window, or one inside a disabled
//   parent, cannot take the focus. Hiding a window that holds the focus (or
//   holds the focus window) gives the focus to its parent.
// - Controls tell their parent what happens to them through WM_COMMAND with
//   their id and a notification code (EN_CHANGE, BN_CLICKED, ...).
// - GetDlgItem looks only at the window's own children.
// - WM_HELP (F1) goes up the parents until a window handles it.
// - Painting: Invalidate marks a window; the paint arrives when the message loop
//   runs (or at once with UpdateWindow / RedrawWindow).
// Not reproduced: screen coordinates beyond the window tree's own offsets,
// z-order changes, non-client areas, capture, activation of top-level windows
// (one active window per thread, set by SetActiveWindow), fonts, cursors.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Com.h"

namespace plat::ui {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT = uint32_t;

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};
struct Point {
    int32_t x = 0, y = 0;
};

// ---- messages (the Windows numbers) ----
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_UNICHAR = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT EM_SETSEL = 0x00B1;

// Notification codes of WM_COMMAND (high word of wParam).
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_SETFOCUS = 6;
constexpr UINT BN_KILLFOCUS = 7;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;

// Window styles.
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
// Edit styles.
constexpr uint32_t ES_CENTER = 0x0001;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_NUMBER = 0x2000;
// Button styles.
constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_CHECKBOX = 0x2;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t BS_TYPEMASK = 0xF;
constexpr uint32_t BS_PUSHLIKE = 0x1000;
constexpr uint32_t BS_NOTIFY = 0x4000;
// Combo-box styles.
constexpr uint32_t CBS_DROPDOWNLIST = 0x3;
constexpr uint32_t CBS_SORT = 0x100;
// Static styles.
constexpr uint32_t SS_BITMAP = 0xE;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Button check states; combo-box and list results.
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int CB_ERR = -1;

constexpr WPARAM MakeWParam(uint32_t low, uint32_t high) {
    return WPARAM((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr uint32_t LoWord(WPARAM w) { return uint32_t(w & 0xFFFF); }
constexpr uint32_t HiWord(WPARAM w) { return uint32_t((w >> 16) & 0xFFFF); }

enum class WindowClass : uint8_t {
    Generic, Dialog, Edit, Static, Button, ComboBox, DateTime, StatusBar, PropertySheet,
    ControlSite,  // the container's window of an ActiveX control
};
const wchar_t* WindowClassName(WindowClass kind);

class Window;
using HWND = Window*;
struct HELPINFO;
class Wnd;
class Drawing;
class ControlModuleApp;

// One message as the queue hands it out.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The state of a window's class. One structure serves every class; each class
// uses its own part.
struct ComboItem {
    std::wstring text;
    uintptr_t data = 0;
};
struct StatusPane {
    UINT id = 0;
    int width = 0;
    std::wstring text;
};

class Window {
public:
    Window(WindowClass kind, int id, uint32_t style, const Rect& rect, std::wstring text);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowClass Kind() const { return m_kind; }
    int Id() const { return m_id; }
    uint32_t Style() const { return m_style; }
    void SetStyle(uint32_t style) { m_style = style; }
    bool HasStyle(uint32_t bits) const { return (m_style & bits) == bits; }
    HWND Parent() const { return m_parent; }
    std::span<const std::unique_ptr<Window>> Children() const { return m_children; }
    const std::wstring& Text() const { return m_text; }
    void SetTextDirect(std::wstring text) { m_text = std::move(text); }
    const Rect& WindowRect() const { return m_rect; }  // in the parent's client area
    void SetRect(const Rect& rect) { m_rect = rect; }
    bool Visible() const;  // shown itself and every parent shown
    bool Enabled() const;  // enabled itself and every parent enabled

    // The program object attached to the window (nullptr when none).
    Wnd* Attached() const { return m_attached; }

    // Adds `child` (taking it); returns it.
    Window* AddChild(std::unique_ptr<Window> child);

    // ---- the state of the window's class ----
    int limit = 0;              // edit: text limit for typing (0: none)
    bool allSelected = false;   // edit: the whole text is selected
    int check = BST_UNCHECKED;  // button
    std::vector<ComboItem> items;  // combo box
    int curSel = CB_ERR;           // combo box
    std::vector<StatusPane> panes;  // status bar
    IUnknown* control = nullptr;    // control site: the control (a reference, closed and released with the window)
    IUnknown* site = nullptr;       // control site: the site object (a reference)
    std::unique_ptr<Drawing> lastPaint;  // what the latest WM_PAINT drew
    bool invalid = false;                // a paint is pending

private:
    friend class Wnd;
    friend void DestroyWindow(HWND);
    WindowClass m_kind;
    int m_id;
    uint32_t m_style;
    Rect m_rect;
    std::wstring m_text;
    HWND m_parent = nullptr;
    std::vector<std::unique_ptr<Window>> m_children;
    Wnd* m_attached = nullptr;
    std::unique_ptr<Wnd> m_temporary;  // the object GetDlgItem hands out when none is attached
};

// ---- the thread's window functions ----
bool IsWindow(HWND hwnd);  // the window exists (has not been destroyed)
// Creates a window as the last child of `parent` (nullptr: a top-level window).
HWND CreateWindowObject(WindowClass kind, HWND parent, int id, uint32_t style, const Rect& rect,
                        std::wstring_view text = {});
// Sends WM_DESTROY to the window and its children (children first after the
// parent's own message, as the platform does), detaches program objects and
// frees the windows.
void DestroyWindow(HWND hwnd);

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Takes the next posted message (false when the queue is empty).
bool PeekPostedMessage(MSG& msg);
// The window's default handling of a message (its class's behaviour).
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetFocus();
// The previous focus window, or nullptr when the focus could not be set.
HWND SetFocus(HWND hwnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);

// Finds the child of `parent` with `id` (direct children only).
HWND GetDlgItem(HWND parent, int id);
// Windows below `root` in creation order, depth first (root itself excluded).
std::vector<HWND> Descendants(HWND root);

void ShowWindow(HWND hwnd, int command);
void EnableWindow(HWND hwnd, bool enable);
void SetWindowText(HWND hwnd, std::wstring_view text);  // through WM_SETTEXT
std::wstring GetWindowText(HWND hwnd);
// The rectangle relative to the top of the window tree (the "screen").
Rect ScreenRect(HWND hwnd);

void InvalidateRect(HWND hwnd);
// Sends WM_PAINT to `hwnd` (and, with `children`, to its invalid descendants).
void UpdateWindow(HWND hwnd, bool children = true);
// Paints every invalid window of the thread (what the message loop does when idle).
void PaintInvalidWindows();

// ---- message maps and event sink maps (tables; entries made in MessageMap.h) ----
// One row of a class's message map: the message, for WM_COMMAND the notification
// code and the range of control ids, and the handler.
struct MessageEntry {
    UINT message;
    UINT code;
    int firstId;
    int lastId;
    LRESULT (*thunk)(Wnd* wnd, WPARAM wParam, LPARAM lParam);
};
// One row of an event sink map: an event of the ActiveX control with `controlId`.
struct EventSinkEntry {
    int controlId;
    DISPID dispid;
    HRESULT (*thunk)(Wnd* wnd, DISPPARAMS* params);
};

// ---- the program's window object (CWnd) ----
class Wnd {
public:
    Wnd() = default;
    virtual ~Wnd();
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The module state the object was attached under (App.h): every message
    // and event that the object handles runs with that module's state current,
    // as the framework's window procedure of a module does.
    ControlModuleApp* m_moduleState = nullptr;

    // Attaches to a window that has no program object yet (taking the
    // current module state).
    bool Attach(HWND hwnd);
    HWND Detach();
    // The attached object of `hwnd`, or a temporary one owned by the window, of
    // the control class that matches the window's (Edit for an edit, ...).
    static Wnd* FromHandle(HWND hwnd);

    // The window's messages. The default runs the message map, then the class.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Keyboard pre-translation (true: handled, not to be dispatched).
    virtual bool PreTranslateMessage(MSG* msg) { return false; }
    // Called after the window is gone (the object is detached already).
    virtual void PostNcDestroy() {}

    bool SetWindowText(std::wstring_view text);
    std::wstring GetWindowText() const;
    void GetWindowText(std::wstring& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const { return int(GetWindowText().size()); }
    bool ShowWindow(int command);
    bool EnableWindow(bool enable = true);
    bool IsWindowVisible() const;
    bool IsWindowEnabled() const;
    Wnd* SetFocus();
    Wnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    Wnd* GetParent() const;
    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    void MoveWindow(const Rect& rect, bool repaint = true);
    void GetClientRect(Rect* rect) const;
    void GetWindowRect(Rect* rect) const;  // in "screen" terms (ScreenRect)
    void ScreenToClient(Rect* rect) const;
    void Invalidate(bool erase = true);
    void UpdateWindow();
    void RedrawWindow();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    virtual bool DestroyWindow();
    // A timer of this window (see ElapseTimers); SetTimer with an id in use
    // restarts it. The id, or 0 without a window.
    uintptr_t SetTimer(uintptr_t id, UINT elapseMs);
    bool KillTimer(uintptr_t id);

protected:
    // The message map: the table of the class (see MessageMap.h).
    virtual std::span<const MessageEntry> GetMessageMap() const { return {}; }
public:
    // The event sink map: events of the ActiveX controls among the children.
    virtual std::span<const EventSinkEntry> GetEventSinkMap() const { return {}; }
    // An event of the child control `controlId`: the map's handler's result;
    // DISP_E_MEMBERNOTFOUND when no row takes it.
    HRESULT OnEvent(int controlId, DISPID dispid, DISPPARAMS* params);

protected:
    // WM_COMMAND and WM_NOTIFY after the message map found nothing.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    // The help request (F1): by default passed on to the parent.
    virtual bool OnHelpInfo(HELPINFO* info);
    // Whether notifications to this window are currently dropped (while the
    // window exchanges its data, see Dialog.h).
    bool NotificationsLocked() const;

private:
    friend class Window;
    friend LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM);
    bool RouteThroughMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
};

// The help request's record (WM_HELP's lParam).
struct HELPINFO {
    int ctrlId = 0;
    HWND item = nullptr;
    Point mousePos;
};

// ---- timers ----
// Nothing runs by itself here: time passes when a test says so. ElapseTimers
// posts one WM_TIMER (wParam = the id) for each timer of the thread whose
// interval fits into `ms` since it was set or last fired; the message loop
// (UserDriver::Idle) delivers them. A killed timer, or one of a destroyed
// window, never fires.
struct TimerInfo {
    HWND hwnd;
    uintptr_t id;
    UINT elapseMs;
};
std::vector<TimerInfo> ActiveTimers();
void ElapseTimers(UINT ms);

// The window whose notifications are dropped while it exchanges data
// (UpdateData), per thread; nullptr when none. Returns the previous one.
HWND SetNotifyLockout(HWND hwnd);
HWND NotifyLockout();

// ---- message log (for message-order tests) ----
// While a log is open, every message sent or posted to a window is recorded:
// the message, the receiver's id, the notification code of WM_COMMAND (the high
// word of wParam) and the sender id (its low word); 0 otherwise.
struct LoggedMessage {
    UINT message = 0;
    int receiver = 0;
    UINT code = 0;
    int sender = 0;
    friend bool operator==(const LoggedMessage&, const LoggedMessage&) = default;
};
std::wstring Describe(const LoggedMessage& m);  // "WM_COMMAND EN_CHANGE from 209 to 201"

class MessageLog {
public:
    // `filter`: which messages to record (default: every one).
    explicit MessageLog(std::function<bool(const LoggedMessage&)> filter = {});
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;
    // The messages recorded since the last Take.
    std::vector<LoggedMessage> Take();
    void Record(const LoggedMessage& m);

private:
    std::function<bool(const LoggedMessage&)> m_filter;
    std::vector<LoggedMessage> m_messages;
    MessageLog* m_previous;
};
// Focus and notification messages only (WM_SETFOCUS, WM_KILLFOCUS, WM_COMMAND).
bool FocusAndCommands(const LoggedMessage& m);

}  // namespace plat::ui
