/*
 * Keeps the four Pneumatics values of a method as text, read from and written to the document
 * whose pointer the constructor receives.
 */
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
    // The marker means "not set": an item still holding it is left out when the section is
    // written.
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

// The document is borrowed, not owned, so nothing is released here.
CPneumaticsXML::~CPneumaticsXML() = default;

std::wstring CPneumaticsXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CPneumaticsXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

bool CPneumaticsXML::Initialize() { return svxxml::ReadSection(m_pXMLDoc, kXPath, kNames, m_values, kCount); }

bool CPneumaticsXML::TranslateToXML() {
    return svxxml::WriteSection(m_pXMLDoc, kElementName, kNames, m_values, kCount);
}
