/*
 * Provides the three instrument identity element names that the base looks up.
 */
#include "xmlmodel/InstrInfoXML.h"

namespace {

constexpr const wchar_t* kNames[CInstrInfoXML::kCount] = {
    L"Name",
    L"SerialNo",
    L"FirmwareVersion",
};

}  // namespace

CInstrInfoXML::CInstrInfoXML(CXMLDocument* pXMLDoc) : CConfigSectionXML(pXMLDoc, kNames) {}
