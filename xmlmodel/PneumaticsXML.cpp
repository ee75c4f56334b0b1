#include "xmlmodel/PneumaticsXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

constexpr const wchar_t* kNames[CPneumaticsXML::kCount] = {
    L"Column",
    L"Injection",
    L"Vial",
    L"PneuDesorb",
};

}  // namespace

CPneumaticsXML::CPneumaticsXML(CXMLDocument* pXMLDoc) : m_pXMLDoc(pXMLDoc) {
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

CPneumaticsXML::~CPneumaticsXML() = default;

std::wstring CPneumaticsXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CPneumaticsXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

bool CPneumaticsXML::Initialize() {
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

bool CPneumaticsXML::TranslateToXML() {
    if (!m_pXMLDoc) return false;
    return svxxml::WriteGuarded([&] {
        m_pXMLDoc->StartElement(kElementName);
        svxxml::WriteItems(*m_pXMLDoc, kNames, m_values, kCount, false);
        m_pXMLDoc->EndElement(kElementName);
    });
}
