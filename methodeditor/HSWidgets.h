// The field widgets of the control store: plain records of a field's texts and
// window state. The dialog controls that show them are attached by the pages.
#pragma once

#include <string>
#include <vector>

namespace editor {

// An edit field with its label.
struct CHSEdit {
    std::wstring m_strLabel;      // the label's text
    std::wstring m_strValue;      // current text of the field
    std::wstring m_strLoaded;     // as loaded from the documents (change test)
    std::wstring m_strLastValid;  // last text that passed validation; restored on a rejection
    int m_bShown = 0;
    int m_bEnabled = 0;
    int m_bValid = 0;             // 1: validated or not edited since
};

// A drop-down list with its label; the selection is the item's value.
struct CHSCombo {
    std::wstring m_strLabel;
    std::vector<std::wstring> m_arrItems;
    int m_bShown = 0;
    int m_bEnabled = 0;
    int m_nSel = 0;
    int m_nLoadedSel = 0;
};

struct CHSCheck {
    int m_bShown = 0;
    int m_bEnabled = 0;
    int m_bChecked = 0;
    int m_bLoaded = 0;
};

// A read-only text.
struct CHSStatic {
    std::wstring m_strText;
    std::wstring m_strLoaded;
};

// A date or time field.
struct CHSDTPicker {
    std::wstring m_strLabel;
    std::wstring m_strValue;
    std::wstring m_strLoaded;
    int m_bValid = 0;
};

// The editor's status bar: pane 0 shows the help of the field in focus.
struct CHSStatusBar {
    std::wstring m_strPane0;
};

}  // namespace editor
