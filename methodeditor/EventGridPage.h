// CEventGridPage: the part of the Times page that edits the timed relay events
// in the spreadsheet grid (control 303). Behind the grid the page keeps the
// events in a list sorted by time, without duplicate times and of at most 16
// events; the grid is refilled from the list after every accepted change. The
// editor dialog moves the list to and from the store's event table.
//
// The page derives from it over its own base (`Base`), which holds the store
// (m_pControls: the event table m_strEvents, ShowStatusText, WriteErrorLog),
// the application object (m_pApp: ShowHelp) and the "?" button (m_btnHelp).
// The page's initialisation calls SetUpGrid first after the framework's, its
// activation calls ActivateGrid, and its data exchange ExchangeGrid.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

#include "EventItem.h"
#include "Fpspread1.h"
#include "HSEvents.h"

namespace editor {

// What the grid page needs that does not depend on its base.
struct EventGrid {
    static constexpr int kGridId = 303;
    static constexpr int kRows = CHSEvents::kMaxEvents;
    static constexpr int kColumns = 3;
    static constexpr unsigned kMenuId = 218;
    static constexpr unsigned kDeleteEventCommand = 32772;
    static constexpr unsigned kClearListCommand = 32773;
    static constexpr unsigned kHelpContext = 202;  // the Times page's dialog
    static constexpr uint32_t kHeaderIds[kColumns] = {816, 817, 818};  // "Time (min)", "Relay", "State"
    static constexpr uint32_t kOnId = 819, kOffId = 820;               // "ON", "OFF"
    static constexpr uint32_t kOutOfRangeId = 227;                     // "Time value out of range"
    static constexpr uint32_t kDuplicateId = 228;                      // "Duplicate time value"
    static constexpr uint32_t kColumnHelpIds[kColumns] = {262, 263, 264};
    static constexpr uint32_t kPressF1Id = 157;
    static constexpr double kMaxTime = 999.9;
    static constexpr const wchar_t* kSourceFile = L"TimesPage";
    // Shown when a 17th event is refused.
    static constexpr const wchar_t* kListFullText = L"No more than 16 relay events can be set";
};

// The grid's pop-up menu (218, "PopUpMenu": "Delete Event", "Clear List") for a
// module's resources.
void RegisterEventGridMenu(const plat::ResourceModule& module);

template <class Base>
class CEventGridPage : public Base, public EventGrid {
public:
    using Base::Base;

    // ---- what the editor dialog asks of the page ----
    int GetEventCount() const { return m_events.GetCount(); }
    // Items 0 to count - 1 into entries 0 to count - 1; the others untouched.
    void CopyEvents(std::span<CEventItem, kRows> out) const {
        try {
            m_events.CopyTo(out);
        } catch (const std::bad_alloc&) {
        }
    }
    // When the list was changed: the store's event table rewritten from it.
    void StoreEventsToTable() {
        if (!this->m_pControls || !m_bGridChanged) return;
        m_bGridChanged = 0;
        m_events.StoreToTable(this->m_pControls->m_strEvents);
    }
    // The list from the store's event table, up to its first row without a time.
    void LoadEventsFromTable() {
        if (this->m_pControls) m_events.LoadFromTable(this->m_pControls->m_strEvents);
    }
    // Whether the list was changed since it was last stored; `keep` 0 clears the mark.
    int IsGridChanged(int keep) {
        const int changed = m_bGridChanged;
        if (keep == 0) m_bGridChanged = 0;
        return changed;
    }
    // Fills the grid from the list.
    void PopulateGrid(int = 0);

    CFpspread1 m_grid;
    CHSEvents m_events;
    int m_bGridChanged = 0;
    int m_nRightClickRow = -1;
    std::wstring m_strCellTime, m_strCellRelay, m_strCellState;
    // 1 while context help is being opened: the fields' focus-loss checks then
    // do nothing.
    int m_bSuppressValidation = 0;

    // ---- grid events and menu commands ----
    void OnChangeFpspread1(int32_t col, int32_t row);
    void OnClickFpspread1(int32_t col, int32_t row);
    void OnLeaveCellFpspread1(int32_t col, int32_t row, int32_t newCol, int32_t newRow, bool* cancel);
    void OnRightClickFpspread1(int16_t clickType, int32_t col, int32_t row, int32_t x, int32_t y);
    void OnEvent33Fpspread1(int32_t, int32_t) {}
    void OnKeyDownFpspread1(int16_t* keyCode, int16_t shift);
    void OnDeleteEvent();
    void OnClearList();

    static constexpr plat::ui::EventSinkEntry kGridEvents[] = {
        plat::ui::OnEvent<&CEventGridPage::OnChangeFpspread1>(kGridId, CFpspread1::kEventChange),
        plat::ui::OnEvent<&CEventGridPage::OnClickFpspread1>(kGridId, CFpspread1::kEventClick),
        plat::ui::OnEvent<&CEventGridPage::OnLeaveCellFpspread1>(kGridId, CFpspread1::kEventLeaveCell),
        plat::ui::OnEvent<&CEventGridPage::OnRightClickFpspread1>(kGridId, CFpspread1::kEventRightClick),
        plat::ui::OnEvent<&CEventGridPage::OnEvent33Fpspread1>(kGridId, CFpspread1::kEvent33),
        plat::ui::OnEvent<&CEventGridPage::OnKeyDownFpspread1>(kGridId, CFpspread1::kEventKeyDown),
    };
    std::span<const plat::ui::EventSinkEntry> GetEventSinkMap() const override { return kGridEvents; }

protected:
    // Every row of the store's event table to the empty-row marker (the page's
    // construction).
    void ResetEventTable();
    void ExchangeGrid(plat::ui::DataExchange* dx) { plat::ui::DDX_Control(dx, kGridId, m_grid); }
    // Column types, lists and headers.
    void SetUpGrid();
    // On each activation: the grid shown and refilled, and cut to 16 rows.
    void ActivateGrid();
    // The pop-up menu's commands arrive as WM_COMMAND from no control.
    bool OnCommand(plat::ui::WPARAM wParam, plat::ui::LPARAM lParam) override;

private:
    bool HasGrid() const { return m_grid.GetControlUnknown() != nullptr; }
    void ReadRow(int row);
    void RevertRow(int row);
    void Reject(uint32_t stringId, int row);
    void SetBlock(int col, int cellType);
    void WriteErrorLog(const wchar_t* message, const wchar_t* function) {
        if (this->m_pControls) this->m_pControls->WriteErrorLog(message, kSourceFile, function);
    }
};

// ---- implementation ----

template <class Base>
void CEventGridPage<Base>::ResetEventTable() {
    if (!this->m_pControls) return;
    for (int row = 0; row < kRows; ++row) {
        this->m_pControls->m_strEvents[3 * row] = L"-1";
        this->m_pControls->m_strEvents[3 * row + 1] = L"-1";
        this->m_pControls->m_strEvents[3 * row + 2] = L"0";
    }
}

template <class Base>
void CEventGridPage<Base>::SetBlock(int col, int cellType) {
    m_grid.SetBool(CFpspread1::kBlockMode, true);
    m_grid.SetLong(CFpspread1::kCol, col);
    m_grid.SetLong(CFpspread1::kCol2, col);
    m_grid.SetLong(CFpspread1::kRow, 1);
    m_grid.SetLong(CFpspread1::kRow2, kRows);
    m_grid.SetLong(CFpspread1::kCellType, cellType);
}

template <class Base>
void CEventGridPage<Base>::SetUpGrid() {
    if (!m_grid.m_hWnd) m_grid.Attach(plat::ui::GetDlgItem(this->m_hWnd, kGridId));
    if (!HasGrid()) return;
    m_grid.SetLong(CFpspread1::kSetting46, 5);
    m_grid.SetBool(CFpspread1::kSetting96, true);
    m_grid.SetBool(CFpspread1::kSetting49, true);
    for (int col = 1; col <= kColumns; ++col) {
        m_grid.SetLong(CFpspread1::kCol, col);
        m_grid.SetLong(CFpspread1::kRow, 0);
        m_grid.SetString(CFpspread1::kText, plat::LoadString(kHeaderIds[col - 1]));
    }
    m_grid.SetLong(CFpspread1::kSetting13, 1);

    SetBlock(1, CFpspread1::kCellTypeFloat);
    m_grid.SetDouble(CFpspread1::kTypeFloatMax, kMaxTime);
    m_grid.SetDouble(CFpspread1::kTypeFloatMin, 0.0);
    m_grid.SetBool(CFpspread1::kBlockMode, false);

    SetBlock(2, CFpspread1::kCellTypeComboBox);
    m_grid.SetString(CFpspread1::kTypeComboBoxList, L"1\t2\t3\t4\t5\t6");
    m_grid.SetBool(CFpspread1::kBlockMode, false);

    SetBlock(3, CFpspread1::kCellTypeComboBox);
    m_grid.SetString(CFpspread1::kTypeComboBoxList, plat::LoadString(kOnId) + L"\t" + plat::LoadString(kOffId));
    m_grid.SetBool(CFpspread1::kBlockMode, false);
}

template <class Base>
void CEventGridPage<Base>::ActivateGrid() {
    if (!HasGrid()) return;
    m_grid.ShowWindow(plat::ui::SW_SHOW);
    PopulateGrid(0);
    if (m_grid.GetLong(CFpspread1::kMaxRows) > kRows) {
        m_grid.CallMethod(CFpspread1::kDeleteRows, kRows + 1, 1);
        m_grid.SetLong(CFpspread1::kMaxRows, kRows);
        m_grid.SetLong(CFpspread1::kRow, kRows);
    }
}

template <class Base>
void CEventGridPage<Base>::PopulateGrid(int) {
    if (!HasGrid()) return;
    try {
        m_grid.CallMethod(CFpspread1::kClearRange, 1, 1, kColumns, kRows, true);
        for (int i = 0; i < m_events.GetCount() && i < kRows; ++i) {
            m_grid.SetLong(CFpspread1::kRow, i + 1);
            std::unique_ptr<CEventItem> item;
            if (m_events.GetEventAt(i, item) < 0 || !item) {
                WriteErrorLog(L"Null Pointer exception from Event item", L"CTimesPage::PopulateGrid()");
                break;
            }
            m_grid.SetLong(CFpspread1::kCol, 1);
            m_grid.SetString(CFpspread1::kText, plat::FormatFixed(item->m_dTime, 2));
            m_grid.SetLong(CFpspread1::kCol, 2);
            m_grid.SetString(CFpspread1::kText, plat::FormatInt(item->m_nRelay));
            m_grid.SetLong(CFpspread1::kCol, 3);
            m_grid.SetString(CFpspread1::kText, plat::LoadString(item->m_nState ? kOnId : kOffId));
        }
        m_grid.CallMethod(CFpspread1::kRefresh);
        this->RedrawWindow();
    } catch (const std::bad_alloc&) {
    }
}

template <class Base>
void CEventGridPage<Base>::ReadRow(int row) {
    m_grid.SetLong(CFpspread1::kRow, row);
    m_grid.SetLong(CFpspread1::kCol, 1);
    m_strCellTime = plat::Trim(m_grid.GetString(CFpspread1::kText));
    m_grid.SetLong(CFpspread1::kCol, 2);
    m_strCellRelay = plat::Trim(m_grid.GetString(CFpspread1::kText));
    m_grid.SetLong(CFpspread1::kCol, 3);
    m_strCellState = plat::Trim(m_grid.GetString(CFpspread1::kText));
}

// A refused row: a row without an event is emptied; an event's row shows its
// time again.
template <class Base>
void CEventGridPage<Base>::RevertRow(int row) {
    if (row > m_events.GetCount()) {
        for (int col = 1; col <= kColumns; ++col) m_grid.SetCellText(col, row, L"");
        return;
    }
    std::unique_ptr<CEventItem> item;
    if (m_events.GetEventAt(row - 1, item) < 0) return;
    m_grid.SetCellText(1, row, plat::FormatText(L"%f", {item->m_dTime}));
}

template <class Base>
void CEventGridPage<Base>::Reject(uint32_t stringId, int row) {
    RevertRow(row);
    plat::ui::AfxMessageBox(stringId, plat::ui::MB_ICONEXCLAMATION);
}

template <class Base>
void CEventGridPage<Base>::OnChangeFpspread1(int32_t col, int32_t row) {
    if (!HasGrid() || row < 1) return;
    ReadRow(row);
    if (m_strCellTime.empty() || m_strCellRelay.empty() || m_strCellState.empty()) return;
    const double time = plat::Wtof(m_strCellTime);
    if (time < 0 || time > kMaxTime) return Reject(kOutOfRangeId, row);
    const int relay = plat::Wtoi(m_strCellRelay);
    const int state = m_strCellState == plat::LoadString(kOnId) ? 1 : 0;
    const bool onEvent = row <= m_events.GetCount();
    if (!onEvent && m_events.IsFull()) {
        // A 17th event: the list keeps its 16, the row is emptied.
        RevertRow(row);
        plat::ui::AfxMessageBox(kListFullText, plat::ui::MB_ICONEXCLAMATION);
        return;
    }
    // An event's own time, typed again, is no duplicate of itself.
    if (col == 1 && !m_events.IsTimeFree(time, onEvent ? row - 1 : -1)) return Reject(kDuplicateId, row);
    if (!m_events.AddOrReplace(time, relay, state, row)) return Reject(kDuplicateId, row);
    m_bGridChanged = 1;
    PopulateGrid(0);
    m_strCellTime.clear();
    m_strCellRelay.clear();
    m_strCellState.clear();
    this->RedrawWindow();
}

template <class Base>
void CEventGridPage<Base>::OnLeaveCellFpspread1(int32_t col, int32_t row, int32_t newCol, int32_t newRow,
                                                bool* cancel) {
    if (col != 1 || row < 1 || !HasGrid()) return;
    const std::wstring text = plat::Trim(m_grid.CellText(1, row));
    if (text.empty()) return;  // an empty time cell is no duplicate
    const double time = CHSEvents::RoundTime(plat::Wtof(text));
    for (int other = 1; other <= kRows; ++other) {
        if (other == row) continue;
        const std::wstring otherText = plat::Trim(m_grid.CellText(1, other));
        if (otherText.empty() || CHSEvents::RoundTime(plat::Wtof(otherText)) != time) continue;
        Reject(kDuplicateId, row);
        if (newCol == -1 && newRow == -1 && plat::ui::GetFocus() != m_grid.m_hWnd) m_grid.SetFocus();
        if (cancel) *cancel = true;
        return;
    }
}

template <class Base>
void CEventGridPage<Base>::OnClickFpspread1(int32_t col, int32_t) {
    if (!this->m_pControls || col < 1 || col > kColumns) return;
    this->m_pControls->ShowStatusText(kColumnHelpIds[col - 1]);
}

template <class Base>
void CEventGridPage<Base>::OnRightClickFpspread1(int16_t, int32_t, int32_t row, int32_t, int32_t) {
    namespace ui = plat::ui;
    m_nRightClickRow = row;
    try {
        ui::Menu menu;
        menu.LoadMenu(kMenuId);
        ui::Menu* popup = menu.GetSubMenu(0);
        if (!popup) {
            WriteErrorLog(L"Null Pointer exception from Menu item", L"CTimesPage::RightClickFpspread1()");
            return;
        }
        const unsigned state = m_events.GetCount() > 0 ? ui::MF_ENABLED : (ui::MF_GRAYED | ui::MF_DISABLED);
        popup->EnableMenuItem(kDeleteEventCommand, ui::MF_BYCOMMAND | state);
        popup->EnableMenuItem(kClearListCommand, ui::MF_BYCOMMAND | state);
        const ui::Point at = ui::GetCursorPos();
        popup->TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RIGHTBUTTON, at.x, at.y, this);
        menu.DestroyMenu();
    } catch (const std::bad_alloc&) {
    }
}

template <class Base>
void CEventGridPage<Base>::OnKeyDownFpspread1(int16_t* keyCode, int16_t) {
    if (!this->m_pControls || !this->m_pApp || !keyCode || *keyCode != int16_t(plat::ui::VK_F1)) return;
    m_bSuppressValidation = 1;
    this->m_pControls->ShowStatusText(kPressF1Id);
    this->m_pApp->ShowHelp(kHelpContext);
    m_bSuppressValidation = 0;
    if (this->m_btnHelp.m_hWnd) this->m_btnHelp.SetFocus();
}

template <class Base>
void CEventGridPage<Base>::OnDeleteEvent() {
    if (m_nRightClickRow >= 1 && m_nRightClickRow <= m_events.GetCount()) m_events.RemoveAt(m_nRightClickRow - 1);
    m_bGridChanged = 1;
    PopulateGrid(0);
}

template <class Base>
void CEventGridPage<Base>::OnClearList() {
    if (HasGrid()) m_grid.CallMethod(CFpspread1::kClearRange, 1, 1, kColumns, kRows, true);
    m_events.RemoveAll();
    m_bGridChanged = 1;
}

template <class Base>
bool CEventGridPage<Base>::OnCommand(plat::ui::WPARAM wParam, plat::ui::LPARAM lParam) {
    if (lParam == 0 && plat::ui::HiWord(wParam) == 0) {
        switch (plat::ui::LoWord(wParam)) {
        case kDeleteEventCommand: OnDeleteEvent(); return true;
        case kClearListCommand: OnClearList(); return true;
        }
    }
    return Base::OnCommand(wParam, lParam);
}

}  // namespace editor
