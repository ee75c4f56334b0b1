// CDateTimeXML: the shared section "DateTime" (2 items).
#pragma once

#include <string>

#include "xmlmodel/ConfigXMLBase.h"

// Fixes the shared section code to two items, date first, both kept as plain text.
class CDateTimeXML : public CConfigSectionXML<2> {
public:
    enum Item : int {
        kDate = 0,
        kInstrTime = 1,
        // Sizes the name table as well as the section.
        kCount = 2
    };
    static constexpr const wchar_t* kElementName = L"DateTime";

    explicit CDateTimeXML(CXMLDocument* pXMLDoc);
};
