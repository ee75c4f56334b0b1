/*
 * Builds Menu objects from registered templates and runs pop-ups against a scripted choice.
 * Templates are shared by the process under g_mutex, while the cursor and the active recorder
 * belong to the thread. A bar is loaded with LoadMenu; a pop-up is taken from it with GetSubMenu,
 * adjusted with EnableMenuItem and shown with TrackPopupMenu, which asks the recorder for the
 * choice.
 */
#include "platform/ui/Menu.h"

#include <map>
#include <mutex>

namespace plat::ui {

namespace {
std::mutex g_mutex;
std::map<const ResourceModule*, std::span<const MenuTemplate>>& Templates() {
    static std::map<const ResourceModule*, std::span<const MenuTemplate>> templates;
    return templates;
}
thread_local PopupMenuRecorder* t_recorder = nullptr;
thread_local Point t_cursor;
}  // namespace

void RegisterMenuTemplates(const ResourceModule& module, std::span<const MenuTemplate> templates) {
    std::lock_guard lock(g_mutex);
    // The map keeps the span, not the rows, so the tables must outlive their use here; registering
    // a module again replaces its tables.
    Templates()[&module] = templates;
}

bool Menu::LoadMenu(UINT id) {
    const ResourceModule* module = CurrentResourceModule();
    if (!module || m_loaded) return false;
    const MenuTemplate* found = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = Templates().find(module);
        if (it != Templates().end())
            for (const MenuTemplate& t : it->second)
                if (t.id == id) found = &t;
    }
    if (!found) return false;
    for (const MenuPopupTemplate& p : found->popups) {
        auto popup = std::make_unique<Menu>();
        popup->m_loaded = true;
        popup->m_text = p.text;
        for (const MenuItemTemplate& item : p.items) popup->m_items.push_back({item.id, item.text, MF_ENABLED});
        // Bar entry n and m_popups[n] are added together, so a position means the same in both.
        m_items.push_back({0, p.text, MF_ENABLED});
        m_popups.push_back(std::move(popup));
    }
    m_loaded = true;
    return true;
}

bool Menu::DestroyMenu() {
    if (!m_loaded) return false;
    m_loaded = false;
    m_items.clear();
    m_popups.clear();
    return true;
}

Menu* Menu::GetSubMenu(int position) {
    if (position < 0 || position >= int(m_popups.size())) return nullptr;
    return m_popups[size_t(position)].get();
}

int Menu::GetMenuItemCount() const { return m_loaded ? int(m_items.size()) : -1; }

UINT Menu::EnableMenuItem(UINT item, UINT flags) {
    MenuItem* target = nullptr;
    if (flags & MF_BYPOSITION) {
        if (item < m_items.size()) target = &m_items[item];
    } else {
        // Searches this menu's own items, not its pop-ups; with duplicate ids the last one is
        // taken.
        for (MenuItem& i : m_items)
            if (i.id == item) target = &i;
    }
    if (!target) return kMenuError;
    const UINT previous = target->state;
    // Graying an enabled item returns 0 and stores 1; MF_ENABLED then returns 1 and stores 0.
    target->state = flags & (MF_GRAYED | MF_DISABLED);
    return previous;
}

UINT Menu::TrackPopupMenu(UINT flags, int x, int y, Wnd* owner) {
    if (!m_loaded || !owner || !IsWindow(owner->m_hWnd)) return 0;
    // The items are copied, so later EnableMenuItem calls don't alter the record.
    PopupCall call{owner->m_hWnd, owner->m_hWnd->Id(), {x, y}, flags, m_items, 0};
    const UINT choice = t_recorder ? t_recorder->Record(std::move(call)) : 0;
    if (flags & TPM_RETURNCMD) return choice;
    if (choice) PostMessage(owner->m_hWnd, WM_COMMAND, MakeWParam(choice, 0), 0);
    return 1;
}

Point GetCursorPos() { return t_cursor; }
void SetCursorPos(Point p) { t_cursor = p; }

PopupMenuRecorder::PopupMenuRecorder() : m_previous(t_recorder) { t_recorder = this; }
PopupMenuRecorder::~PopupMenuRecorder() { t_recorder = m_previous; }

// A choice that cannot be picked is still used up: after Choose(5) with item 5 grayed, this
// records and returns 0.
UINT PopupMenuRecorder::Record(PopupCall call) {
    UINT choice = 0;
    if (!m_choices.empty()) {
        choice = m_choices.front();
        m_choices.pop_front();
    }
    // Only an enabled command can be picked.
    bool pickable = false;
    for (const MenuItem& item : call.items)
        if (item.id == choice && item.Enabled()) pickable = true;
    call.chosen = pickable ? choice : 0;
    const UINT chosen = call.chosen;
    m_calls.push_back(std::move(call));
    return chosen;
}

}  // namespace plat::ui
