// CFpspread1: the Times page's window of the spreadsheet-grid control (control
// 303). The control is an outside party's: the page reaches it only through
// its dispatch interface, by the dispatch identifiers below, and this wrapper
// adds no behaviour of its own.
#pragma once

#include <string>

#include "platform/Com.h"
#include "platform/ui/ControlContainer.h"

namespace editor {

class CFpspread1 : public plat::ui::ControlWnd {
public:
    static constexpr plat::CLSID kClsid = plat::MakeGuid("{DE52502E-F837-492B-AE14-A182531AFAF4}");
    static constexpr const wchar_t* kClsidText = L"{DE52502E-F837-492B-AE14-A182531AFAF4}";

    // Properties. A block is the rectangle Col..Col2 x Row..Row2 that the
    // block settings address while BlockMode is on.
    static constexpr plat::DISPID kCol = 22;
    static constexpr plat::DISPID kCol2 = 23;
    static constexpr plat::DISPID kRow = 102;  // 0: the header row
    static constexpr plat::DISPID kRow2 = 103;
    static constexpr plat::DISPID kText = -517;  // the current cell's text
    static constexpr plat::DISPID kBlockMode = 12;
    static constexpr plat::DISPID kCellType = 18;
    static constexpr plat::DISPID kTypeFloatMax = 361;
    static constexpr plat::DISPID kTypeFloatMin = 360;
    static constexpr plat::DISPID kTypeComboBoxList = 148;  // items separated by TAB
    static constexpr plat::DISPID kMaxRows = 68;
    // Set once when the page is initialised.
    static constexpr plat::DISPID kSetting46 = 46;
    static constexpr plat::DISPID kSetting96 = 96;
    static constexpr plat::DISPID kSetting49 = 49;
    static constexpr plat::DISPID kSetting13 = 13;
    // Methods.
    static constexpr plat::DISPID kClearRange = 464;  // (col, row, col2, row2, data only)
    static constexpr plat::DISPID kDeleteRows = 471;  // (row, count)
    static constexpr plat::DISPID kRefresh = -550;
    // Events.
    static constexpr plat::DISPID kEventChange = 4;
    static constexpr plat::DISPID kEventClick = 5;
    static constexpr plat::DISPID kEventLeaveCell = 17;
    static constexpr plat::DISPID kEventRightClick = 22;
    static constexpr plat::DISPID kEvent33 = 33;
    static constexpr plat::DISPID kEventKeyDown = -602;
    // Cell types.
    static constexpr int kCellTypeComboBox = 8;
    static constexpr int kCellTypeFloat = 13;

    void SetLong(plat::DISPID dispid, int value) const { SetProperty(dispid, plat::VT_I4, value); }
    void SetBool(plat::DISPID dispid, bool value) const { SetProperty(dispid, plat::VT_BOOL, value); }
    void SetDouble(plat::DISPID dispid, double value) const { SetProperty(dispid, plat::VT_R8, value); }
    void SetString(plat::DISPID dispid, const std::wstring& value) const {
        SetProperty(dispid, plat::VT_BSTR, value);
    }
    int GetLong(plat::DISPID dispid) const {
        int32_t value = 0;
        GetProperty(dispid, plat::VT_I4, &value);
        return value;
    }
    std::wstring GetString(plat::DISPID dispid) const {
        std::wstring value;
        GetProperty(dispid, plat::VT_BSTR, &value);
        return value;
    }

    // The text of the cell (col, row), through the current cell.
    std::wstring CellText(int col, int row) const {
        SetLong(kCol, col);
        SetLong(kRow, row);
        return GetString(kText);
    }
    void SetCellText(int col, int row, const std::wstring& text) const {
        SetLong(kCol, col);
        SetLong(kRow, row);
        SetString(kText, text);
    }
};

}  // namespace editor
