// Menus as data and pop-up menus without a screen.
//
// A module registers its menu templates (a menu bar of pop-ups, each a list of
// commands) for its resource module; Menu::LoadMenu finds one in the current
// module. TrackPopupMenu records the pop-up (owner, place, flags, every item
// with its text and enabled state) and takes the user's choice from the
// thread's recorder (Choose): nothing chosen (the default) dismisses the menu;
// a chosen command that is grayed or disabled cannot be picked and dismisses it
// too. A picked command arrives as WM_COMMAND (code 0, no control) posted to the
// owner, so the owner's handler runs when the message loop next runs, after
// TrackPopupMenu has returned; with TPM_RETURNCMD the id is returned instead and
// nothing is posted.
// Not reproduced: menu bars, check marks, separators' drawing, keyboard
// navigation in menus, owner-drawn items, WM_INITMENUPOPUP.
#pragma once

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/Window.h"

namespace plat::ui {

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT kMenuError = 0xFFFFFFFF;

struct MenuItemTemplate {
    UINT id;
    const wchar_t* text;
};
struct MenuPopupTemplate {
    const wchar_t* text;
    std::span<const MenuItemTemplate> items;
};
struct MenuTemplate {
    UINT id;
    std::span<const MenuPopupTemplate> popups;
};

void RegisterMenuTemplates(const ResourceModule& module, std::span<const MenuTemplate> templates);

struct MenuItem {
    UINT id = 0;
    std::wstring text;
    UINT state = MF_ENABLED;  // MF_GRAYED, MF_DISABLED
    bool Enabled() const { return (state & (MF_GRAYED | MF_DISABLED)) == 0; }
};

class Menu {
public:
    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    bool LoadMenu(UINT id);
    bool DestroyMenu();
    bool IsLoaded() const { return m_loaded; }
    // The pop-up at `position` of a loaded menu bar (owned by this menu); nullptr
    // when there is none.
    Menu* GetSubMenu(int position);
    int GetMenuItemCount() const;
    // The previous state of the item, or kMenuError when there is none.
    UINT EnableMenuItem(UINT item, UINT flags);
    // Nonzero on success; with TPM_RETURNCMD the command picked (0: none).
    UINT TrackPopupMenu(UINT flags, int x, int y, Wnd* owner);
    const std::vector<MenuItem>& Items() const { return m_items; }
    const std::wstring& Text() const { return m_text; }

private:
    bool m_loaded = false;
    std::wstring m_text;
    std::vector<MenuItem> m_items;
    std::vector<std::unique_ptr<Menu>> m_popups;
};

// The cursor position that pop-ups open at (GetCursorPos); the user driver moves it.
Point GetCursorPos();
void SetCursorPos(Point p);

struct PopupCall {
    HWND owner = nullptr;
    int ownerId = 0;
    Point at;
    UINT flags = 0;
    std::vector<MenuItem> items;
    UINT chosen = 0;  // the command picked, 0 when dismissed
};

class PopupMenuRecorder {
public:
    PopupMenuRecorder();
    ~PopupMenuRecorder();
    PopupMenuRecorder(const PopupMenuRecorder&) = delete;
    PopupMenuRecorder& operator=(const PopupMenuRecorder&) = delete;

    // The user's choice in the next pop-up (0: dismiss it).
    void Choose(UINT command) { m_choices.push_back(command); }
    std::vector<PopupCall> Take() { return std::exchange(m_calls, {}); }

    UINT Record(PopupCall call);

private:
    std::vector<PopupCall> m_calls;
    std::deque<UINT> m_choices;
    PopupMenuRecorder* m_previous;
};

}  // namespace plat::ui
