// CConfigXML: the shared section "Config" (5 items).
#pragma once

#include <string>

#include "xmlmodel/ConfigXMLBase.h"

// Gives named indexes to a five-item section whose storage and XML transfer come from the base.
class CConfigXML : public CConfigSectionXML<5> {
public:
    enum Item : int {
        kCarrierGas = 0,
        kPressureUnit = 1,
        kColumnFlowRate = 2,
        kHeatRate = 3,
        kMaxTrapTemp = 4,
        // Must equal the template argument, or the constructor's array reference will not bind.
        kCount = 5
    };
    static constexpr const wchar_t* kElementName = L"Config";

    explicit CConfigXML(CXMLDocument* pXMLDoc);
};
