// CEditorMessageHook: the editor dialog's message hook. While it is installed,
// every keyboard message that the thread's queue hands out for removal (and any
// message whose wParam is VK_DELETE) is offered to the module's message
// pre-translation, so that Tab, Delete and the like reach the dialog's pages
// although the host's message loop knows nothing of them; a message the
// pre-translation handles becomes message 0. Every message then goes on to the
// next hook.
//
// Each dialog has a hook of its own, installed with its window and removed when
// it goes, so that closing one editor never takes away another's hook. The
// hooks of one module share one procedure and tell themselves apart by their
// place in the thread's hook chain; the pre-translation is asked once per
// message, by the newest of them.
#pragma once

#include "platform/ui/App.h"
#include "platform/ui/MessageHook.h"

namespace editor {

class CEditorMessageHook {
public:
    // `app`: whose pre-translation the hook asks (the module's application).
    explicit CEditorMessageHook(plat::ui::ControlModuleApp* app) : m_pApp(app) {}
    ~CEditorMessageHook() { Remove(); }
    CEditorMessageHook(const CEditorMessageHook&) = delete;
    CEditorMessageHook& operator=(const CEditorMessageHook&) = delete;

    // A WH_GETMESSAGE hook for the current thread; false when none could be set.
    bool Install();
    void Remove();
    plat::ui::HHOOK Handle() const { return m_hHook; }

private:
    static plat::ui::LRESULT GetMessageProc(int code, plat::ui::WPARAM wParam, plat::ui::LPARAM lParam);

    plat::ui::ControlModuleApp* m_pApp;
    plat::ui::HHOOK m_hHook = nullptr;
    CEditorMessageHook* m_pOlder = nullptr;  // the next older installed hook of this thread
};

}  // namespace editor
