/*
 * Nests the grid's two commands in constant tables, items in a pop-up in a menu, and registers
 * them under the id that the right-click handler loads.
 */
#include "EventGridPage.h"

namespace editor {

namespace {

namespace ui = plat::ui;

constexpr ui::MenuItemTemplate kPopupItems[] = {
    {EventGrid::kDeleteEventCommand, L"Delete Event"},
    {EventGrid::kClearListCommand, L"Clear List"},
};
constexpr ui::MenuPopupTemplate kPopups[] = {{L"PopUpMenu", kPopupItems}};
constexpr ui::MenuTemplate kMenus[] = {{EventGrid::kMenuId, kPopups}};

}  // namespace

void RegisterEventGridMenu(const plat::ResourceModule& module) { ui::RegisterMenuTemplates(module, kMenus); }

}  // namespace editor
