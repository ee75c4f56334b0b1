#include "xmlmodel/TemperaturesXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

constexpr const wchar_t* kNames[CTemperaturesXML::kCount] = {
    L"Needle",
    L"VialOven",
    L"TransferLine",
    L"TrapHi",
    L"TrapLo",
    L"TrackOvenStatus",
};

}  // namespace

CTemperaturesXML::CTemperaturesXML(CXMLDocument* pXMLDoc) : m_pXMLDoc(pXMLDoc) {
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

CTemperaturesXML::~CTemperaturesXML() = default;

std::wstring CTemperaturesXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CTemperaturesXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

bool CTemperaturesXML::Initialize() {
    if (!m_pXMLDoc) return false;
    try {
        plat::xml::Node section;
        m_pXMLDoc->GetNode(kXPath, section);
        if (section.IsNull()) return false;
        svxxml::ReadItems(*m_pXMLDoc, section, kNames, m_values, kCount);
    } catch (...) {
        return false;
    }
    return true;
}

bool CTemperaturesXML::TranslateToXML() {
    if (!m_pXMLDoc) return false;
    return svxxml::WriteGuarded([&] {
        m_pXMLDoc->StartElement(kElementName);
        svxxml::WriteItems(*m_pXMLDoc, kNames, m_values, kCount, false);
        m_pXMLDoc->EndElement(kElementName);
    });
}
