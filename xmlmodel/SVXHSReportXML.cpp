/*
 * Carries the post-run report as five text values under a single root, with no sections in
 * between. The shared flat helpers do the reading and writing; this class supplies the root name,
 * the item names and the storage.
 */
#include "xmlmodel/SVXHSReportXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"

namespace {

// Listed in Item order, since index 3 must mean Log in both the table and the enum.
constexpr const wchar_t* kNames[CSVXHSReportXML::kCount] = {
    L"FirmwareVersion",
    L"SerialNumber",
    L"ICSVersion",
    L"Log",
    L"Error",
};

}  // namespace

CSVXHSReportXML::CSVXHSReportXML() {
    m_pXMLDoc = std::make_unique<CXMLDocument>();
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

CSVXHSReportXML::~CSVXHSReportXML() {
    if (m_pXMLDoc) m_pXMLDoc->ReleaseDOM();
}

// The array has kCount entries and no terminator, so callers must stop at kCount.
const wchar_t* const* CSVXHSReportXML::GetNames() { return kNames; }

std::wstring CSVXHSReportXML::GetItemValue(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CSVXHSReportXML::SetItemValue(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

bool CSVXHSReportXML::Initialize(const wchar_t* xml, const std::wstring& path) {
    return m_pXMLDoc && svxxml::InitializeFlat(*m_pXMLDoc, xml, path, kRootName, kNames, m_values, kCount);
}

// The root holding the items that hold a value, in index order.
bool CSVXHSReportXML::TranslateToXML(std::wstring* out, const std::wstring& path) {
    // The final false leaves out items without a value; the status document passes true at this
    // place.
    return m_pXMLDoc && svxxml::TranslateFlat(*m_pXMLDoc, out, path, kRootName, kNames, m_values, kCount, false);
}
