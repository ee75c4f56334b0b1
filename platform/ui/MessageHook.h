// The thread's message hooks (SetWindowsHookEx, WH_GETMESSAGE) and the message
// loop step that runs them.
//
// Copied from the platform:
// - Hooks are per thread; the newest runs first and reaches the older ones only
//   through CallNextHookEx. A WH_GETMESSAGE hook gets the code HC_ACTION, the
//   removal flag (PM_REMOVE or PM_NOREMOVE) as wParam and the message (MSG*) as
//   lParam, and may change the message (message 0 is then dispatched to nobody).
// - The host's loop step (RunMessageLoopStep): the hooks see the message, then,
//   unless it was turned into message 0, a keyboard message goes to the focus
//   window (a typed character as WM_KEYDOWN, WM_CHAR, WM_KEYUP, each through the
//   hooks on its own), any other to its window. The host itself knows nothing
//   of a control's dialogs: Tab moves the focus between a hosted control's
//   fields only when a hook passes the message to that module's
//   pre-translation (ControlModuleApp::PreTranslateMessage).
// Not reproduced: other hook types, hooks of other threads, the hook's module
// handle (kept, not used).
#pragma once

#include <cstdint>

#include "platform/ui/Window.h"

namespace plat::ui {

constexpr int WH_GETMESSAGE = 3;
constexpr int HC_ACTION = 0;
constexpr WPARAM PM_NOREMOVE = 0x0000;
constexpr WPARAM PM_REMOVE = 0x0001;

struct HookRecord;
using HHOOK = HookRecord*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

uint32_t GetCurrentThreadId();
// Only WH_GETMESSAGE hooks of the calling thread (threadId 0 or the current
// thread's id); nullptr otherwise.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, void* module, uint32_t threadId);
bool UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
int HookCount();  // hooks installed on the calling thread

// One message through the hooks as the queue hands it out for removal, then to
// its window. A WM_KEYDOWN of a printable key carries its character in
// `character` (0: none): after the key has been dispatched, WM_CHAR follows the
// same way (TranslateMessage).
void RunMessageLoopStep(MSG msg, wchar_t character = 0);
// Runs every posted message (and then the pending paints).
void PumpPostedMessages();

}  // namespace plat::ui
