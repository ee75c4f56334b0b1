// The spreadsheet-grid control, our stand-in (deliverable SVXSpreadGrid.so).
//
// A COM class with the grid's class identifier, created through COM by that
// identifier (or by the ProgID below), sited by the container like any ActiveX
// control. It answers exactly the dispatch members below; any other DISPID, a
// member called as the wrong kind or with arguments of the wrong count or type
// fails (DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH) and
// the failure is written to the transcript, so that a test sees exactly which
// members a page used.
//
// The transcript, one line per call or event, in order:
//   "put 22 1"   "get 68 -> 500"   "put -517 \"1.00\""   "call 464(1, 1, 3, 16, true)"
//   "event 4(1, 2) -> 0x00000000"   "FAIL get 999 0x80020003"
//
// Its own behaviour (not given by its users, chosen here):
// - Cells hold texts; columns and rows count from 1 (row 0 and column 0 are the
//   headers). Text (-517) reads and writes the cell at Col (22), Row (102).
// - With BlockMode (12) true, CellType (18), TypeFloatMax / Min (361 / 360) and
//   TypeComboBoxList (148) apply to every cell of Col..Col2 x Row..Row2; with
//   BlockMode false, to the cell at Col, Row.
// - MaxRows (68) starts at 500. 464 (col, row, col2, row2, dataOnly) clears the
//   texts of a block. 471 (row, count) deletes `count` rows from `row`, the rows
//   below moving up. -550 (Refresh) redraws. 46, 96, 49 and 13 are kept.
// - The user (through IGridUser): a click on another cell first fires LeaveCell
//   (17) from the active cell, and stays when the handler cancels; then the cell
//   becomes active and Click (5) fires. Typing into a cell accepts, for a
//   floating-point cell, a number ("-", digits, one "."; the range is not
//   enforced while typing), for a list cell one of its items, for others any
//   text; a refused text changes nothing and fires nothing. Accepting the text
//   fires Change (4). Leaving the grid fires LeaveCell with the new column and
//   row -1. A right click fires RightClick (22), a key KeyDown (-602).
#pragma once

#include <string>
#include <vector>

#include "platform/Com.h"

namespace plat::ui::grid {

constexpr CLSID kClsid = MakeGuid("{DE52502E-F837-492B-AE14-A182531AFAF4}");
constexpr const wchar_t* kProgId = L"SvxStandIn.SpreadGrid.1";

// Properties.
constexpr DISPID kCol = 22;
constexpr DISPID kCol2 = 23;
constexpr DISPID kRow = 102;
constexpr DISPID kRow2 = 103;
constexpr DISPID kText = -517;
constexpr DISPID kBlockMode = 12;
constexpr DISPID kCellType = 18;
constexpr DISPID kTypeFloatMax = 361;
constexpr DISPID kTypeFloatMin = 360;
constexpr DISPID kTypeComboBoxList = 148;
constexpr DISPID kMaxRows = 68;
constexpr DISPID kSetting46 = 46;
constexpr DISPID kSetting96 = 96;
constexpr DISPID kSetting49 = 49;
constexpr DISPID kSetting13 = 13;
// Methods.
constexpr DISPID kClearRange = 464;
constexpr DISPID kDeleteRows = 471;
constexpr DISPID kRefresh = -550;
// Events.
constexpr DISPID kEventChange = 4;
constexpr DISPID kEventClick = 5;
constexpr DISPID kEventLeaveCell = 17;
constexpr DISPID kEventRightClick = 22;
constexpr DISPID kEvent33 = 33;
constexpr DISPID kEventKeyDown = -602;
// Cell types.
constexpr int32_t kCellTypeComboBox = 8;
constexpr int32_t kCellTypeFloat = 13;

struct CellSettings {
    int32_t type = 0;
    double min = 0, max = 0;
    std::wstring list;  // items separated by TAB
};

// The test's and the user driver's way into the grid.
class IGridUser : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{5B1E6F40-7A2C-4C1D-9E3B-2F6A8D0C4E21}");
    virtual std::vector<std::wstring> Transcript() = 0;
    virtual void ClearTranscript() = 0;
    // The transcript lines of failed calls.
    virtual std::vector<std::wstring> Failures() = 0;
    virtual std::wstring CellText(int32_t col, int32_t row) = 0;
    virtual CellSettings Cell(int32_t col, int32_t row) = 0;
    virtual int32_t MaxRows() = 0;
    virtual int32_t ActiveCol() = 0;
    virtual int32_t ActiveRow() = 0;
    virtual bool Setting(DISPID dispid, std::wstring* value) = 0;  // "5", "true"

    // The user. Each returns false when the grid refused (cancelled move,
    // refused text).
    virtual bool Click(int32_t col, int32_t row) = 0;
    virtual bool Type(int32_t col, int32_t row, std::wstring_view text) = 0;
    virtual bool Leave(int32_t newCol, int32_t newRow) = 0;
    virtual void RightClick(int32_t col, int32_t row, int32_t x, int32_t y) = 0;
    // The key code after the handlers (they may change it).
    virtual int16_t KeyDown(int16_t key, int16_t shift) = 0;

protected:
    ~IGridUser() = default;
};

}  // namespace plat::ui::grid
