#include "xmlmodel/AccessoriesXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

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

CAccessoriesXML::CAccessoriesXML(CXMLDocument* pXMLDoc) : CConfigXMLBase(pXMLDoc) {
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

std::wstring CAccessoriesXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CAccessoriesXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

const wchar_t* const* CAccessoriesXML::GetNames() const { return kNames; }
