#include "xmlmodel/OptionsXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

constexpr const wchar_t* kNames[COptionsXML::kCount] = {
    L"InjectionMode",
    L"HSMode",
    L"InjectionNumber",
    L"ShakerStatus",
    L"InternalStandardStatus",
    L"HighPressureInjectStatus",
    L"DryPurgeStatus",
    L"OutletSplitStatus",
    L"VialVentStatus",
    L"EconomyModeStatus",
};

}  // namespace

COptionsXML::COptionsXML(CXMLDocument* pXMLDoc) : m_pXMLDoc(pXMLDoc) {
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

COptionsXML::~COptionsXML() = default;

std::wstring COptionsXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int COptionsXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

bool COptionsXML::Initialize() {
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

bool COptionsXML::TranslateToXML() {
    if (!m_pXMLDoc) return false;
    return svxxml::WriteGuarded([&] {
        m_pXMLDoc->StartElement(kElementName);
        svxxml::WriteItems(*m_pXMLDoc, kNames, m_values, kCount, false);
        m_pXMLDoc->EndElement(kElementName);
    });
}
