// The dialog templates of the method editor: the editor dialog 205 (a child
// window with a system menu, no controls of its own) and the property page 200
// with its placeholder text.
#pragma once

#include "platform/ui/Dialog.h"

namespace editor {

inline constexpr plat::ui::DialogItem kPropPageItems[] = {
    {-1, plat::ui::WindowClass::Static, plat::ui::WS_VISIBLE, plat::ui::Place(7, 25, 236, 8),
     L"The SVXMethodEditor control has no properties to set here."},
};

inline constexpr plat::ui::DialogTemplate kEditorTemplates[] = {
    {205, plat::ui::WS_CHILD | plat::ui::WS_SYSMENU, 458, 302, L"MS Shell Dlg", L""},
    {200, plat::ui::WS_CHILD, 250, 62, L"MS Shell Dlg", L"", kPropPageItems},
};

}  // namespace editor
