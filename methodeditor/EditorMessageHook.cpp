#include "EditorMessageHook.h"

#include <vector>

namespace editor {

namespace ui = plat::ui;

namespace {

// This module's installed hooks on this thread, oldest first, and which of them
// the running call of the procedure belongs to (0: the newest).
thread_local std::vector<CEditorMessageHook*> t_hooks;
thread_local size_t t_level = 0;

bool IsOffered(const ui::MSG& msg) {
    return (msg.message >= ui::WM_KEYDOWN && msg.message <= ui::WM_UNICHAR) || msg.wParam == ui::VK_DELETE;
}

}  // namespace

bool CEditorMessageHook::Install() {
    if (m_hHook) return true;
    m_hHook = ui::SetWindowsHookEx(ui::WH_GETMESSAGE, &CEditorMessageHook::GetMessageProc, nullptr,
                                   ui::GetCurrentThreadId());
    if (!m_hHook) return false;
    t_hooks.push_back(this);
    return true;
}

void CEditorMessageHook::Remove() {
    if (!m_hHook) return;
    std::erase(t_hooks, this);
    ui::UnhookWindowsHookEx(m_hHook);
    m_hHook = nullptr;
}

ui::LRESULT CEditorMessageHook::GetMessageProc(int code, ui::WPARAM wParam, ui::LPARAM lParam) {
    const size_t level = t_level;
    if (level >= t_hooks.size()) return 0;
    CEditorMessageHook* self = t_hooks[t_hooks.size() - 1 - level];
    auto* msg = reinterpret_cast<ui::MSG*>(lParam);
    if (level == 0 && code >= 0 && wParam == ui::PM_REMOVE && msg && self->m_pApp && IsOffered(*msg)) {
        ui::ManageState state(*self->m_pApp);
        if (self->m_pApp->PreTranslateMessage(msg)) {
            msg->message = ui::WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
        }
    }
    struct Restore {
        size_t level;
        ~Restore() { t_level = level; }
    } restore{level};
    t_level = level + 1;
    return ui::CallNextHookEx(self->m_hHook, code, wParam, lParam);
}

}  // namespace editor
