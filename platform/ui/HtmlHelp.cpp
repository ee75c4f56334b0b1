/*
 * Answers help requests from the file's existence, or from a script when a HelpRecorder is active
 * on the thread. Recorders are chained through m_previous, so they must be destroyed in reverse
 * order of construction.
 */
#include "platform/ui/HtmlHelp.h"

#include "platform/Files.h"

namespace plat::ui {

namespace {
thread_local HelpRecorder* t_recorder = nullptr;

HWND HelpWindow() {
    struct Holder {
        HWND hwnd = CreateWindowObject(WindowClass::Generic, nullptr, 0, WS_VISIBLE, {}, L"HTML Help");
        ~Holder() { DestroyWindow(hwnd); }
    };
    // Built when the thread first opens help and destroyed at thread exit; calls in between share
    // the handle.
    thread_local Holder holder;
    return holder.hwnd;
}
}  // namespace

HelpRecorder::HelpRecorder() : m_previous(t_recorder) { t_recorder = this; }
HelpRecorder::~HelpRecorder() { t_recorder = m_previous; }

HWND HelpRecorder::Record(HelpCall call, bool fileExists) {
    // A scripted result overrides fileExists and is used up by this call.
    bool opens = fileExists;
    if (!m_script.empty()) {
        opens = m_script.front();
        m_script.pop_front();
    }
    call.opened = opens;
    m_calls.push_back(call);
    return opens ? HelpWindow() : nullptr;
}

HWND HtmlHelp(HWND caller, std::wstring_view file, UINT command, uintptr_t data) {
    const bool exists = plat::FileExists(file);
    HelpCall call{caller, std::wstring(file), command, data, false};
    if (t_recorder) return t_recorder->Record(std::move(call), exists);
    return exists ? HelpWindow() : nullptr;
}

}  // namespace plat::ui
