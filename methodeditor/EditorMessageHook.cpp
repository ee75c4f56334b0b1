#include "EditorMessageHook.h"

namespace editor {

namespace ui = plat::ui;

namespace {

// This module's installed hooks on this thread, newest first (linked through
// m_pOlder), and which of them the running call of the procedure belongs to
// (0: the newest). Plain values only: the module may be unloaded while the
// thread lives on.
thread_local CEditorMessageHook* t_newest = nullptr;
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
    m_pOlder = t_newest;
    t_newest = this;
    return true;
}

void CEditorMessageHook::Remove() {
    if (!m_hHook) return;
    for (CEditorMessageHook** link = &t_newest; *link; link = &(*link)->m_pOlder) {
        if (*link == this) {
            *link = m_pOlder;
            break;
        }
    }
    m_pOlder = nullptr;
    ui::UnhookWindowsHookEx(m_hHook);
    m_hHook = nullptr;
}

ui::LRESULT CEditorMessageHook::GetMessageProc(int code, ui::WPARAM wParam, ui::LPARAM lParam) {
    const size_t level = t_level;
    CEditorMessageHook* self = t_newest;
    for (size_t i = 0; self && i < level; ++i) self = self->m_pOlder;
    if (!self) return 0;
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
