// The dialog templates of the four method pages (201 Temperatures, 202 Times,
// 203 Options, 204 Pneumatics) as data. The Times page's grid (control 303) is
// added by the relay-event list; the other controls are all here.
#pragma once

#include <span>

#include "platform/Resources.h"
#include "platform/ui/Dialog.h"

namespace editor {

inline constexpr unsigned kTemperaturesTemplate = 201;
inline constexpr unsigned kTimesTemplate = 202;
inline constexpr unsigned kOptionsTemplate = 203;
inline constexpr unsigned kPneumaticsTemplate = 204;

std::span<const plat::ui::DialogTemplate> PageTemplates();

// Every dialog template of a build: the editor's own and the pages'.
std::span<const plat::ui::DialogTemplate> ModuleTemplates();

// Makes every template of a build known for its resource module.
void RegisterPageTemplates(const plat::ResourceModule& module);

}  // namespace editor
