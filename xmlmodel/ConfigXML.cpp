/*
 * Ties the configuration section's five element names to the generic section code that stores and
 * transfers the values.
 */
#include "xmlmodel/ConfigXML.h"

namespace {

constexpr const wchar_t* kNames[CConfigXML::kCount] = {
    L"CarrierGas",
    L"PressureUnit",
    L"ColumnFlowRate",
    L"HeatRate",
    L"MaxTrapTemp",
};

}  // namespace

CConfigXML::CConfigXML(CXMLDocument* pXMLDoc) : CConfigSectionXML(pXMLDoc, kNames) {}
