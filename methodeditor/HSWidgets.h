// The field widgets of the control store: a field's dialog controls with its
// texts and window state. A page's data exchange attaches the controls to its
// dialog items; the texts and flags live on across page switches.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace editor {

// An edit field with its label.
struct CHSEdit {
    plat::ui::Static m_stcLabel;  // the label in front of the field
    std::wstring m_strLabel;      // the label's text
    plat::ui::Edit m_edtValue;    // the field
    std::wstring m_strValue;      // current text of the field
    std::wstring m_strLoaded;     // as loaded from the documents (change test)
    std::wstring m_strLastValid;  // last text that passed validation; restored on a rejection
    int m_bShown = 0;
    int m_bEnabled = 0;
    int m_bValid = 0;             // 1: validated or not edited since
};

// A drop-down list with its label; the selection is the item's value.
struct CHSCombo {
    plat::ui::Static m_stcLabel;
    std::wstring m_strLabel;
    plat::ui::ComboBox m_cmbValue;
    std::vector<std::wstring> m_arrItems;
    int m_bShown = 0;
    int m_bEnabled = 0;
    int m_nSel = 0;
    int m_nLoadedSel = 0;
};

struct CHSCheck {
    plat::ui::Button m_btnValue;
    int m_bShown = 0;
    int m_bEnabled = 0;
    int m_bChecked = 0;
    int m_bLoaded = 0;
};

// A read-only text.
struct CHSStatic {
    plat::ui::Static m_stcText;
    std::wstring m_strText;
    std::wstring m_strLoaded;
};

// A date or time field.
struct CHSDTPicker {
    plat::ui::Static m_stcLabel;
    std::wstring m_strLabel;
    plat::ui::DateTimeCtrl m_dtpValue;
    std::wstring m_strValue;
    std::wstring m_strLoaded;
    int m_bValid = 0;
};

}  // namespace editor
