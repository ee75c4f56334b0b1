// CSVXHSSheet: the editor dialog's property sheet, which shows the four method
// pages as tabs. It adds nothing to the framework's sheet.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace editor {

class CSVXHSSheet : public plat::ui::PropertySheet {
public:
    static constexpr const wchar_t* kCaption = L"SVXHSPropertySheet";
    explicit CSVXHSSheet(plat::ui::Wnd* parent, int selectPage = 0) : PropertySheet(kCaption, parent, selectPage) {}
};

}  // namespace editor
