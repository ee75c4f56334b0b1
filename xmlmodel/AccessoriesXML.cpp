/*
 * Supplies the element names of the accessories section and hands them to the shared base, which
 * does all reading and writing.
 */
#include "xmlmodel/AccessoriesXML.h"

namespace {

constexpr const wchar_t* kNames[CAccessoriesXML::kCount] = {
    L"TrapStatus",
    L"PPCStatus",
    L"ShakerStatus",
    L"InternalStdStatus",
    L"EventRelays_BCDStatus",
    L"VialPressSensorStatus",
};

}  // namespace

CAccessoriesXML::CAccessoriesXML(CXMLDocument* pXMLDoc) : CConfigSectionXML(pXMLDoc, kNames) {}
