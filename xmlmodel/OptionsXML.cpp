/*
 * Keeps the ten values of the method's Options element as text and moves them between memory and
 * an XML document that it borrows. Initialize needs that document loaded first; TranslateToXML
 * adds the element to the text being built.
 */
#include "xmlmodel/OptionsXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

// The position is the Item index, so index 1 reads and writes HSMode; reorder this table and the
// enum together.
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

bool COptionsXML::Initialize() { return svxxml::ReadSection(m_pXMLDoc, kXPath, kNames, m_values, kCount); }

bool COptionsXML::TranslateToXML() {
    return svxxml::WriteSection(m_pXMLDoc, kElementName, kNames, m_values, kCount);
}
