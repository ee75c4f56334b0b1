#include "xmlmodel/ConfigXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

constexpr const wchar_t* kNames[CConfigXML::kCount] = {
    L"CarrierGas",
    L"PressureUnit",
    L"ColumnFlowRate",
    L"HeatRate",
    L"MaxTrapTemp",
};

}  // namespace

CConfigXML::CConfigXML(CXMLDocument* pXMLDoc) : CConfigXMLBase(pXMLDoc) {
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

std::wstring CConfigXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CConfigXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

const wchar_t* const* CConfigXML::GetNames() const { return kNames; }
