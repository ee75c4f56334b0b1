// The standard controls as program objects (CEdit, CStatic, CButton, CComboBox,
// CDateTimeCtrl, CStatusBar), over the windows of Window.h.
//
// Copied from the platform:
// - Edit: SetWindowText sends EN_CHANGE at once, also when the edit is hidden,
//   disabled or read-only and when the text does not change. Typing sends
//   EN_CHANGE per accepted character; the text limit (LimitText) and the
//   digits-only style (ES_NUMBER) refuse characters that are typed, never text
//   that the program sets. Tabbing into an edit selects its whole text, so typing
//   replaces it; a click puts the caret at the end.
// - Check box: a click gives it the focus, toggles an automatic box and sends
//   BN_CLICKED; BN_SETFOCUS / BN_KILLFOCUS only with BS_NOTIFY. SetCheck sends
//   nothing.
// - Drop-down list: items at fixed positions (InsertString, DeleteString; no
//   sorting without CBS_SORT), item data; SetCurSel, InsertString and
//   DeleteString send no notification; the user's choice of another item sends
//   CBN_SELCHANGE. CBN_SETFOCUS / CBN_KILLFOCUS always.
// - Status bar: panes from indicator ids, each starting with the string of its
//   id; SetPaneText.
// Not reproduced: EN_UPDATE, EN_MAXTEXT, the caret inside the text, undo,
// clipboard, multi-line edits, CBN_DROPDOWN / CBN_CLOSEUP / CBN_SELENDOK, combo
// boxes with an edit part, the date picker's calendar and its notifications
// (the picker holds a text), owner drawing, tooltips.
#pragma once

#include <span>
#include <string>

#include "platform/ui/Window.h"

namespace plat::ui {

class Edit : public Wnd {
public:
    // LimitText(0) removes the limit.
    void LimitText(int characters);
    int GetLimitText() const;
    void SetReadOnly(bool readOnly = true);
    bool IsReadOnly() const;
    void SetSel(int start, int end);  // (0, -1): select all
};

class Static : public Wnd {};

class Button : public Wnd {
public:
    int GetCheck() const;
    void SetCheck(int state);
    uint32_t GetButtonStyle() const;
};

class ComboBox : public Wnd {
public:
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);                       // CB_ERR for an index out of range (selection cleared)
    int AddString(std::wstring_view text);          // at the end (sorted with CBS_SORT)
    int InsertString(int index, std::wstring_view text);  // -1: at the end
    int DeleteString(int index);                    // the remaining count, or CB_ERR
    void ResetContent();
    int GetLBText(int index, std::wstring& text) const;   // length, or CB_ERR
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;
};

class DateTimeCtrl : public Wnd {};

// The framework's status bar (CStatusBar).
class StatusBar : public Wnd {
public:
    // AFX_IDW_STATUS_BAR
    static constexpr int kDefaultId = 0xE801;
    bool Create(Wnd* parent, uint32_t style = WS_CHILD | WS_VISIBLE, int id = kDefaultId);
    // One pane per id; each pane shows the id's string of the current module.
    bool SetIndicators(std::span<const UINT> ids);
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    bool SetPaneText(int index, std::wstring_view text, bool update = true);
    std::wstring GetPaneText(int index) const;
    int PaneCount() const;
};
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_STRETCH = 0x0800;

}  // namespace plat::ui
