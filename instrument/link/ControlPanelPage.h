// The control-panel page: an HTML page whose data fields are bound to the
// elements of the status document through the data island "StatusDetail"; the
// page itself carries no values. Labels are the controller's string resources.
#pragma once

#include <string>
#include <string_view>

// The page for the status document's PressureUnit item ("0" psi, "1" kPa, any
// other text: no radio checked and no pressure unit) and its TempTrapHi item
// ("NOT INSTALLED" leaves out the vial-pressure and trap-temperature rows).
std::wstring BuildControlPanelPage(std::wstring_view pressureUnit, std::wstring_view trapTemperature);

// `text` with "&", "<", ">" and '"' written as entity references.
std::wstring HtmlEscape(std::wstring_view text);
