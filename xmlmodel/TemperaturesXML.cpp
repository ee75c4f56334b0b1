/*
 * Keeps the six Temperatures values of a method as text and exchanges them with the borrowed
 * document, which must be loaded before Initialize and have its root open before TranslateToXML.
 */
#include "xmlmodel/TemperaturesXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

// Index 3 is TrapHi and 4 is TrapLo, as in Item; swapping names here alone would exchange the two
// values in the text.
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

bool CTemperaturesXML::Initialize() { return svxxml::ReadSection(m_pXMLDoc, kXPath, kNames, m_values, kCount); }

bool CTemperaturesXML::TranslateToXML() {
    return svxxml::WriteSection(m_pXMLDoc, kElementName, kNames, m_values, kCount);
}
