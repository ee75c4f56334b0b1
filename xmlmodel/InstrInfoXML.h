// CInstrInfoXML: the shared section "InstrInfo" (3 items).
#pragma once

#include <string>

#include "xmlmodel/ConfigXMLBase.h"

// Makes a three-item section of the instrument's identity, with values held as unparsed text.
class CInstrInfoXML : public CConfigSectionXML<3> {
public:
    // The order is that of the name table, and also the writing order.
    enum Item : int {
        kName = 0,
        kSerialNo = 1,
        kFirmwareVersion = 2,
        kCount = 3
    };
    static constexpr const wchar_t* kElementName = L"InstrInfo";

    explicit CInstrInfoXML(CXMLDocument* pXMLDoc);
};
