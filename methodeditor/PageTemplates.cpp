/*
 * Describes the controls of four method pages (Temperatures, Times, Options and Pneumatics) as
 * constant tables and registers them as dialog templates. Each page has an item table, and
 * kTemplates ties it to a template id, size, font and title. ModuleTemplates joins these with the
 * editor's other templates, and RegisterPageTemplates hands the joined list to the platform. Most
 * labels have no text here, because the pages fill them in at run time.
 */
#include "PageTemplates.h"

#include <vector>

#include "EditorTemplates.h"
#include "EventGridPage.h"

namespace editor {

namespace {

namespace ui = plat::ui;
using ui::Place;
using ui::WindowClass;

// The pages are child windows because they sit inside a property sheet.
constexpr uint32_t kPage = ui::WS_CHILD;
// ES_AUTOHSCROLL lets the text grow beyond the narrow box; without it typing would stop at the
// visible width.
constexpr uint32_t kField = ui::WS_VISIBLE | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL;
// ES_NUMBER filters typed characters only, so pasted text can still hold others and the pages must
// check for digits themselves.
constexpr uint32_t kDigits = kField | ui::ES_NUMBER | ui::ES_CENTER;
constexpr uint32_t kLabel = ui::WS_VISIBLE;
// BS_NOTIFY makes the button send focus notices; the Options page needs them to show help when a
// box is reached by keyboard.
constexpr uint32_t kBox = ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_AUTOCHECKBOX | ui::BS_NOTIFY;
// Without BS_NOTIFY a box reports clicks but not focus, so a focus handler for it would not run.
constexpr uint32_t kQuiet = ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_AUTOCHECKBOX;
// A check box drawn as a push button, so it stays down after a click until it is clicked again.
constexpr uint32_t kHelpButton = ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_AUTOCHECKBOX | ui::BS_PUSHLIKE;
// The height of a drop-down list includes its opened part. On the Options page 54 units serve the
// two inject modes and 131 the up to six HS modes, though the closed lists are only 16 units
// apart.
constexpr uint32_t kList = ui::WS_VISIBLE | ui::WS_TABSTOP | ui::CBS_DROPDOWNLIST;
// Group boxes as plain texts: only their texts matter here.
constexpr uint32_t kGroup = ui::WS_VISIBLE;

// The order of the items is the tab order, so a moved row also changes keyboard navigation.
// Control ids are unique only within a page: 209 is an edit here and on Times, while 204 is an
// edit on Times and a check box on Options.
constexpr ui::DialogItem kTemperaturesItems[] = {
    {277, WindowClass::Button, kHelpButton, Place(349, 9, 19, 10), L"?"},
    {215, WindowClass::Static, kLabel, Place(20, 40, 70, 8)},
    {209, WindowClass::Edit, kField, Place(95, 38, 30, 13)},
    {216, WindowClass::Static, kLabel, Place(20, 60, 70, 8)},
    {210, WindowClass::Edit, kField, Place(95, 58, 30, 13)},
    {217, WindowClass::Static, kLabel, Place(20, 80, 70, 8)},
    {211, WindowClass::Edit, kField, Place(95, 78, 30, 13)},
    {214, WindowClass::Button, kBox, Place(20, 100, 10, 10)},
    {259, WindowClass::Static, kLabel, Place(32, 101, 60, 8)},
    {270, WindowClass::Static, kLabel, Place(160, 40, 60, 8)},
    {218, WindowClass::Static, kLabel, Place(160, 60, 30, 8)},
    {212, WindowClass::Edit, kField, Place(195, 58, 30, 13)},
    {219, WindowClass::Static, kLabel, Place(160, 80, 30, 8)},
    {213, WindowClass::Edit, kField, Place(195, 78, 30, 13)},
};

// Box 253 covers y 24 to 88 and so overlaps 306 and 307 at y 76 and 78. That works because the
// layout shows the box only with the trap layout and those two only without it. Item 303 hosts an
// external control, identified by the class id text that CFpspread1 supplies.
constexpr ui::DialogItem kTimesItems[] = {
    {277, WindowClass::Button, kHelpButton, Place(349, 9, 19, 10), L"?"},
    {226, WindowClass::Static, kLabel, Place(15, 30, 70, 8)},
    {221, WindowClass::Edit, kField, Place(90, 28, 30, 13)},
    {225, WindowClass::Static, kLabel, Place(15, 46, 70, 8)},
    {204, WindowClass::Edit, kField, Place(90, 44, 30, 13)},
    {223, WindowClass::Static, kLabel, Place(15, 62, 70, 8)},
    {220, WindowClass::Edit, kField, Place(90, 60, 30, 13)},
    {305, WindowClass::Static, kLabel, Place(15, 78, 70, 8)},
    {304, WindowClass::Edit, kField | ui::WS_DISABLED, Place(90, 76, 30, 13)},
    {307, WindowClass::Static, kLabel, Place(130, 78, 40, 8)},
    {306, WindowClass::Edit, kField | ui::WS_DISABLED, Place(175, 76, 30, 13)},
    {224, WindowClass::Static, kLabel, Place(15, 94, 70, 8)},
    {222, WindowClass::Edit, kField, Place(90, 92, 30, 13)},
    {227, WindowClass::Static, kLabel, Place(15, 110, 70, 8)},
    {205, WindowClass::Edit, kField, Place(90, 108, 30, 13)},
    {228, WindowClass::Static, kLabel, Place(15, 126, 70, 8)},
    {208, WindowClass::Edit, kField, Place(90, 124, 30, 13)},
    {229, WindowClass::Static, kLabel, Place(15, 142, 70, 8)},
    {209, WindowClass::Edit, kField, Place(90, 140, 30, 13)},
    {261, WindowClass::Static, kLabel, Place(15, 158, 70, 8)},
    {248, WindowClass::Edit, kField, Place(90, 156, 30, 13)},
    {253, WindowClass::Static, kGroup, Place(130, 24, 110, 64)},
    {254, WindowClass::Static, kLabel, Place(135, 36, 65, 8)},
    {250, WindowClass::Edit, kDigits, Place(205, 34, 30, 13)},
    {255, WindowClass::Static, kLabel, Place(135, 52, 65, 8)},
    {251, WindowClass::Edit, kField, Place(205, 50, 30, 13)},
    {256, WindowClass::Static, kLabel, Place(135, 68, 65, 8)},
    {252, WindowClass::Edit, kField, Place(205, 66, 30, 13)},
    {258, WindowClass::Static, kGroup, Place(245, 24, 110, 150)},
    {303, WindowClass::ControlSite, ui::WS_VISIBLE | ui::WS_TABSTOP, Place(250, 36, 100, 134),
     CFpspread1::kClsidText},
};

// Options: the places the page's own layout gives.
constexpr ui::DialogItem kOptionsItems[] = {
    {277, WindowClass::Button, kHelpButton, Place(349, 9, 19, 10), L"?"},
    {239, WindowClass::Static, kLabel, Place(65, 51, 43, 8)},
    {230, WindowClass::Edit, kDigits, Place(65, 63, 28, 13)},
    {286, WindowClass::Static, kLabel, Place(65, 78, 34, 8)},
    {287, WindowClass::Edit, kDigits, Place(65, 90, 28, 13)},
    {288, WindowClass::Static, kLabel, Place(65, 107, 34, 8)},
    {289, WindowClass::Edit, kDigits, Place(65, 119, 28, 13)},
    {241, WindowClass::Static, kLabel, Place(151, 123, 47, 8)},
    {208, WindowClass::ComboBox, kList, Place(200, 123, 57, 54)},
    {240, WindowClass::Static, kLabel, Place(151, 139, 42, 8)},
    {207, WindowClass::ComboBox, kList, Place(200, 139, 57, 131)},
    {269, WindowClass::Button, kBox, Place(151, 51, 47, 10)},
    {270, WindowClass::Button, kBox, Place(227, 51, 47, 10)},
    {245, WindowClass::Button, kBox, Place(15, 123, 46, 10)},
    {204, WindowClass::Button, kBox, Place(15, 139, 47, 10)},
    {242, WindowClass::Button, kBox, Place(151, 36, 78, 10)},
    {243, WindowClass::Button, kBox, Place(151, 89, 71, 10)},
    {321, WindowClass::Button, kQuiet, Place(15, 156, 64, 10), L"Economy mode"},
};

// Each label comes just before its edit and sits 2 units lower, which lines up the texts (40 and
// 38 in the first row). Ids do not follow the kind of control: 237 is an edit among label ids 234
// to 238.
constexpr ui::DialogItem kPneumaticsItems[] = {
    {277, WindowClass::Button, kHelpButton, Place(349, 9, 19, 10), L"?"},
    {234, WindowClass::Static, kLabel, Place(20, 40, 70, 8)},
    {201, WindowClass::Edit, kField, Place(95, 38, 35, 13)},
    {235, WindowClass::Static, kLabel, Place(20, 60, 70, 8)},
    {202, WindowClass::Edit, kField, Place(95, 58, 35, 13)},
    {236, WindowClass::Static, kLabel, Place(20, 80, 70, 8)},
    {237, WindowClass::Edit, kField, Place(95, 78, 35, 13)},
    {238, WindowClass::Static, kLabel, Place(20, 100, 70, 8)},
    {206, WindowClass::Edit, kField, Place(95, 98, 35, 13)},
};

// All pages share one size, 367 by 236. Places are in dialog units, which scale with the font
// named here, so another font would resize the pages and everything on them.
constexpr ui::DialogTemplate kTemplates[] = {
    {kTemperaturesTemplate, kPage, 367, 236, L"MS Shell Dlg", L"Temperatures", kTemperaturesItems},
    {kTimesTemplate, kPage, 367, 236, L"MS Shell Dlg", L"Times", kTimesItems},
    {kOptionsTemplate, kPage, 367, 236, L"MS Shell Dlg", L"Options", kOptionsItems},
    {kPneumaticsTemplate, kPage, 367, 236, L"MS Shell Dlg", L"Pneumatics", kPneumaticsItems},
};

}  // namespace

std::span<const ui::DialogTemplate> PageTemplates() { return kTemplates; }

std::span<const ui::DialogTemplate> ModuleTemplates() {
    // Built on the first call and not changed afterwards, so the returned span stays valid while
    // the program runs. Adding to the vector later could move its storage and break spans already
    // handed out.
    static const std::vector<ui::DialogTemplate> all = [] {
        std::vector<ui::DialogTemplate> templates(std::begin(kEditorTemplates), std::end(kEditorTemplates));
        templates.insert(templates.end(), std::begin(kTemplates), std::end(kTemplates));
        return templates;
    }();
    return all;
}

// Registers the editor's own dialogs together with the pages, so they need no separate call, and
// the event grid's menu for the same module.
void RegisterPageTemplates(const plat::ResourceModule& module) {
    ui::RegisterDialogTemplates(module, ModuleTemplates());
    RegisterEventGridMenu(module);
}

}  // namespace editor
