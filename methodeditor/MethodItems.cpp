/*
 * Reaches any item of a method document by section and index, through a table of member function
 * pointers. The four public functions look up the section's row with AccessOf and use its count,
 * name, getter or setter. Section::None has no row, and each function answers it with its own
 * neutral value.
 */
#include "MethodItems.h"

#include "xmlmodel/SVXHSMethodXML.h"

namespace editor {

namespace {

struct SectionAccess {
    const wchar_t* name;
    int count;
    std::wstring (CSVXHSMethodXML::*get)(int) const;
    int (CSVXHSMethodXML::*set)(int, std::wstring);
};

// Returns null for Section::None. Any other value must be one of the ten sections listed, as the
// index is not checked against the table's size.
const SectionAccess* AccessOf(Section section) {
    static const SectionAccess kAccess[] = {
        {L"RunVial", 2, &CSVXHSMethodXML::GetItemValue, &CSVXHSMethodXML::SetItemValue},
        {L"Temperatures", 6, &CSVXHSMethodXML::GetTemperaturesItem, &CSVXHSMethodXML::SetTemperaturesItem},
        {L"Times", 12, &CSVXHSMethodXML::GetTimesItem, &CSVXHSMethodXML::SetTimesItem},
        {L"Options", 10, &CSVXHSMethodXML::GetOptionsItem, &CSVXHSMethodXML::SetOptionsItem},
        {L"Pneumatics", 4, &CSVXHSMethodXML::GetPneumaticsItem, &CSVXHSMethodXML::SetPneumaticsItem},
        {L"InstrInfo", 3, &CSVXHSMethodXML::GetInstrInfoItem, &CSVXHSMethodXML::SetInstrInfoItem},
        {L"Accessories", 6, &CSVXHSMethodXML::GetAccessoriesItem, &CSVXHSMethodXML::SetAccessoriesItem},
        {L"Config", 5, &CSVXHSMethodXML::GetConfigItem, &CSVXHSMethodXML::SetConfigItem},
        {L"Setup", 9, &CSVXHSMethodXML::GetSetupItem, &CSVXHSMethodXML::SetSetupItem},
        {L"DateTime", 2, &CSVXHSMethodXML::GetDateTimeItem, &CSVXHSMethodXML::SetDateTimeItem},
    };
    if (section == Section::None) return nullptr;
    // The row is the section's distance from RunVial, so the rows must stand in the order of the
    // enumeration; a section added in one place needs its row at the same position in the other.
    return &kAccess[static_cast<int>(section) - static_cast<int>(Section::RunVial)];
}

}  // namespace

int SectionItemCount(Section section) {
    const SectionAccess* access = AccessOf(section);
    return access ? access->count : 0;
}

const wchar_t* SectionName(Section section) {
    const SectionAccess* access = AccessOf(section);
    return access ? access->name : L"";
}

std::wstring GetMethodItem(const CSVXHSMethodXML& method, Section section, int item) {
    const SectionAccess* access = AccessOf(section);
    // The item index goes to the document's getter as it is; the row's count is not consulted.
    return access ? (method.*access->get)(item) : std::wstring();
}

int SetMethodItem(CSVXHSMethodXML& method, Section section, int item, std::wstring value) {
    const SectionAccess* access = AccessOf(section);
    return access ? (method.*access->set)(item, std::move(value)) : -1;
}

}  // namespace editor
