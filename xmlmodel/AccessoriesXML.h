// CAccessoriesXML: the shared section "Accessories" (6 items).
#pragma once

#include <string>

#include "xmlmodel/ConfigXMLBase.h"

// Binds the shared section storage to six accessory items; the base reads and writes them by
// index.
class CAccessoriesXML : public CConfigSectionXML<6> {
public:
    // Each value indexes the name table, so both must keep the same order.
    enum Item : int {
        kTrapStatus = 0,
        kPPCStatus = 1,
        kShakerStatus = 2,
        kInternalStdStatus = 3,
        kEventRelays_BCDStatus = 4,
        kVialPressSensorStatus = 5,
        kCount = 6
    };
    static constexpr const wchar_t* kElementName = L"Accessories";

    explicit CAccessoriesXML(CXMLDocument* pXMLDoc);
};
