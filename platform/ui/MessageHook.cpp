/*
 * Keeps the thread's hook chain and passes messages through it to their windows.
 * PumpPostedMessages takes messages from the queue; RunMessageLoopStep runs the hooks on its own
 * copy of a message and dispatches what they left of it.
 */
#include "platform/ui/MessageHook.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace plat::ui {

struct HookRecord {
    HOOKPROC proc;
    void* module;
};

namespace {
thread_local std::vector<HookRecord*> t_hooks;  // oldest first

uint32_t NewThreadId() {
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1);
}

// The hooks from the newest down; the message as the hooks left it.
void RunHooks(MSG& msg) {
    if (t_hooks.empty()) return;
    // Starting just the newest hook leaves it to that hook whether older ones run, through
    // CallNextHookEx.
    HHOOK newest = t_hooks.back();
    newest->proc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
}

void Dispatch(const MSG& msg) {
    if (msg.message == WM_NULL || !msg.hwnd) return;
    SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}
}  // namespace

uint32_t GetCurrentThreadId() {
    thread_local const uint32_t id = NewThreadId();
    return id;
}

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, void* module, uint32_t threadId) {
    if (idHook != WH_GETMESSAGE || !proc) return nullptr;
    if (threadId != 0 && threadId != GetCurrentThreadId()) return nullptr;
    auto* hook = new HookRecord{proc, module};
    t_hooks.push_back(hook);
    return hook;
}

bool UnhookWindowsHookEx(HHOOK hook) {
    // The handle is looked up before use, so one already removed gives false instead of a second
    // delete.
    auto it = std::find(t_hooks.begin(), t_hooks.end(), hook);
    if (it == t_hooks.end()) return false;
    t_hooks.erase(it);
    delete hook;
    return true;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    auto it = std::find(t_hooks.begin(), t_hooks.end(), hook);
    if (it == t_hooks.end() || it == t_hooks.begin()) return 0;
    // Older hooks lie to the left: with {A, B, C}, C passes on to B, B to A, and a call from A
    // returns 0.
    HHOOK next = *(it - 1);
    return next->proc(code, wParam, lParam);
}

int HookCount() { return int(t_hooks.size()); }

void RunMessageLoopStep(MSG msg, wchar_t character) {
    RunHooks(msg);
    Dispatch(msg);
    // Tested after the hooks, so a key press they turned into message 0 produces no WM_CHAR.
    if (character && msg.message == WM_KEYDOWN) {
        MSG typed{msg.hwnd, WM_CHAR, WPARAM(character), msg.lParam};
        RunHooks(typed);
        Dispatch(typed);
    }
}

void PumpPostedMessages() {
    MSG msg;
    int guard = 10000;  // a handler that posts for ever must not hang the tests
    while (guard-- > 0 && PeekPostedMessage(msg)) RunMessageLoopStep(msg);
    // Painting comes last, so that it shows the state the handlers left behind.
    PaintInvalidWindows();
}

}  // namespace plat::ui
