#include "xmlmodel/DateTimeXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

constexpr const wchar_t* kNames[CDateTimeXML::kCount] = {
    L"Date",
    L"InstrTime",
};

}  // namespace

CDateTimeXML::CDateTimeXML(CXMLDocument* pXMLDoc) : CConfigXMLBase(pXMLDoc) {
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

std::wstring CDateTimeXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CDateTimeXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

const wchar_t* const* CDateTimeXML::GetNames() const { return kNames; }
