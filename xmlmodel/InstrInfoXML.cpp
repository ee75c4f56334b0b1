#include "xmlmodel/InstrInfoXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

constexpr const wchar_t* kNames[CInstrInfoXML::kCount] = {
    L"Name",
    L"SerialNo",
    L"FirmwareVersion",
};

}  // namespace

CInstrInfoXML::CInstrInfoXML(CXMLDocument* pXMLDoc) : CConfigXMLBase(pXMLDoc) {
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

std::wstring CInstrInfoXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CInstrInfoXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

const wchar_t* const* CInstrInfoXML::GetNames() const { return kNames; }
