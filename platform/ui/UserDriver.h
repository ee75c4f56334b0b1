// The user, for tests: focus, typing, clicks, list choices, Tab, F1, page tabs
// and the grid, each as the platform delivers it, followed by what the message
// loop would run next (posted messages, paints).
//
//   plat::ui::UserDriver user(dialog.m_hWnd);
//   user.Replace(user.Find(211), L"150");   // select the field's text, type over it
//   user.Tab();                              // leaves it: EN_KILLFOCUS, then the next field
//   user.Select(user.Find(207), 3);          // HS mode "Trap"
//   user.EditCell(user.Find(303), 1, 1, L"2.5");
//   ADD_FAILURE() << plat::ui::DumpWindow(dialog.m_hWnd);  // readable state
//
// Keys go through the thread's message hooks and then to the focus window
// (MessageHook.h): without a hook that passes them to the control module's
// pre-translation, Tab does not move between a hosted dialog's fields.
#pragma once

#include <string>

#include "platform/ui/PropertySheet.h"
#include "platform/ui/SpreadGrid.h"
#include "platform/ui/Window.h"

namespace plat::ui {

class UserDriver {
public:
    // `root`: where Find looks (nullptr: nowhere; pass windows directly).
    explicit UserDriver(HWND root = nullptr) : m_root(root) {}

    // The first shown descendant of the root with `id` (else the first hidden
    // one); nullptr when none. Ids repeat between pages: give the page as root.
    HWND Find(int id) const;
    HWND Find(HWND root, int id) const;

    // A click into a window: the focus goes there (an edit keeps its caret at
    // the end of its text). False when the window cannot take the focus.
    bool Focus(HWND hwnd);
    // Types into the focus window, one key per character.
    void Type(std::wstring_view text);
    // Focus, select the whole text, type `text` over it (an empty text deletes it).
    bool Replace(HWND edit, std::wstring_view text);
    // Selects the focus edit's whole text and presses Delete.
    void Clear();
    void Tab(bool shift = false);
    void PressF1();
    void PressKey(UINT virtualKey, wchar_t character = 0);
    // A mouse click on a button: focus, a check box toggles, BN_CLICKED. False
    // for a hidden or disabled button.
    bool Click(HWND button);
    // Opens the drop-down list and picks item `index`: CBN_SELCHANGE when the
    // selection changes. False for a hidden or disabled list or a bad index.
    bool Select(HWND combo, int index);
    // A click on the sheet's tab `index`.
    bool SelectPage(PropertySheet& sheet, int index);

    // The grid in the control site `grid`.
    static grid::IGridUser* Grid(HWND grid);  // not AddRef'd; nullptr when not a grid
    bool ClickCell(HWND grid, int32_t col, int32_t row);
    // Focus, move to the cell, type `text` and accept it.
    bool EditCell(HWND grid, int32_t col, int32_t row, std::wstring_view text);
    // Moves from the active cell to another (false when the grid's handler refused).
    bool LeaveCell(HWND grid, int32_t newCol, int32_t newRow);
    // The focus leaves the grid for `next` (LeaveCell with -1, -1 first).
    bool LeaveGrid(HWND grid, HWND next);
    void RightClickCell(HWND grid, int32_t col, int32_t row, Point at = {100, 100});
    void PressKeyInGrid(HWND grid, UINT virtualKey);

    // What the message loop runs when the user pauses.
    static void Idle();

private:
    HWND m_root;
};

// One line per window below and including `root`: class, id, text, state.
//   Edit 209 "35" shown enabled limit 6 focus
std::wstring DumpWindow(HWND root);
std::string DumpWindowUtf8(HWND root);

}  // namespace plat::ui
