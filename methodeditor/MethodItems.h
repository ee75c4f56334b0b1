// A method document's items addressed by section and index, as the control
// store's binding rows name them.
#pragma once

#include <string>

#include "HSControlTables.h"

class CSVXHSMethodXML;

namespace editor {

// The number of items of a section (RunVial 2, Temperatures 6, ...; None 0).
int SectionItemCount(Section section);
// The section's element name ("" for None).
const wchar_t* SectionName(Section section);

// Getters give "" and setters -1 outside the section (and for None).
std::wstring GetMethodItem(const CSVXHSMethodXML& method, Section section, int item);
int SetMethodItem(CSVXHSMethodXML& method, Section section, int item, std::wstring value);

}  // namespace editor
