/*
 * Supplies the nine Setup item names to the common section base, which does the reading, writing
 * and storing.
 */
#include "xmlmodel/SetupXML.h"

namespace {

constexpr const wchar_t* kNames[CSetupXML::kCount] = {
    L"StopOnVialErrorStatus",
    L"PriorityVials",
    L"Alarm",
    L"VentTime",
    L"EconomyModeStatus",
    L"ActiveDuration",
    L"IdleTime",
    L"WakeUpDay",
    L"WakeUpTime",
};

}  // namespace

CSetupXML::CSetupXML(CXMLDocument* pXMLDoc) : CConfigSectionXML(pXMLDoc, kNames) {}
