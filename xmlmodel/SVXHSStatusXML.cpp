/*
 * Carries the status detail as fourteen text values directly under one root. It works like the
 * report document, through the same flat helpers, but every item is always written, so a reader
 * finds a complete set of elements even before any value has been set.
 */
#include "xmlmodel/SVXHSStatusXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"

namespace {

// Order must follow Item: index 12 is PressureUnit.
constexpr const wchar_t* kNames[CSVXHSStatusXML::kCount] = {
    L"HSState",
    L"CurrentVial",
    L"StateTime",
    L"TempNeedle",
    L"TempTransferLine",
    L"TempOven",
    L"TempTrapHi",
    L"TimePII",
    L"PPCColumn",
    L"PPCInjection",
    L"PPCVial",
    L"PPCDesorb",
    L"PressureUnit",
    L"HSErrno",
};

}  // namespace

CSVXHSStatusXML::CSVXHSStatusXML() {
    m_pXMLDoc = std::make_unique<CXMLDocument>();
    // A visible placeholder is used instead of the marker, so an item never set is written as ".".
    for (std::wstring& value : m_values) value = kInitialValue;
}

CSVXHSStatusXML::~CSVXHSStatusXML() {
    if (m_pXMLDoc) m_pXMLDoc->ReleaseDOM();
}

const wchar_t* const* CSVXHSStatusXML::GetNames() { return kNames; }

std::wstring CSVXHSStatusXML::GetItemValue(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CSVXHSStatusXML::SetItemValue(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

bool CSVXHSStatusXML::Initialize(const wchar_t* xml, const std::wstring& path) {
    return m_pXMLDoc && svxxml::InitializeFlat(*m_pXMLDoc, xml, path, kRootName, kNames, m_values, kCount);
}

// The root holding every item, whatever it holds, in index order.
bool CSVXHSStatusXML::TranslateToXML(std::wstring* out, const std::wstring& path) {
    // The final true asks for all items, including those still at their initial value.
    return m_pXMLDoc && svxxml::TranslateFlat(*m_pXMLDoc, out, path, kRootName, kNames, m_values, kCount, true);
}
