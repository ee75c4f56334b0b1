/*
 * Names the two date and time elements for the shared section code.
 */
#include "xmlmodel/DateTimeXML.h"

namespace {

constexpr const wchar_t* kNames[CDateTimeXML::kCount] = {
    L"Date",
    L"InstrTime",
};

}  // namespace

CDateTimeXML::CDateTimeXML(CXMLDocument* pXMLDoc) : CConfigSectionXML(pXMLDoc, kNames) {}
