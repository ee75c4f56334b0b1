// CSetupXML: the shared section "Setup" (9 items).
#pragma once

#include <string>

#include "xmlmodel/ConfigXMLBase.h"

// The 9 here and kCount are separate numbers: a new item needs both raised, and a name added to
// the table in the source file.
class CSetupXML : public CConfigSectionXML<9> {
public:
    enum Item : int {
        kStopOnVialErrorStatus = 0,
        kPriorityVials = 1,
        kAlarm = 2,
        kVentTime = 3,
        kEconomyModeStatus = 4,
        kActiveDuration = 5,
        kIdleTime = 6,
        kWakeUpDay = 7,
        kWakeUpTime = 8,
        kCount = 9
    };
    static constexpr const wchar_t* kElementName = L"Setup";

    explicit CSetupXML(CXMLDocument* pXMLDoc);
};
