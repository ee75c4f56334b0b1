#include "xmlmodel/SVXHSReportXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"

namespace {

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

const wchar_t* const* CSVXHSReportXML::GetNames() { return kNames; }

std::wstring CSVXHSReportXML::GetItemValue(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CSVXHSReportXML::SetItemValue(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

bool CSVXHSReportXML::Initialize(const wchar_t* xml, const std::wstring& path) {
    if (!m_pXMLDoc) return false;
    try {
        CXMLDocument& doc = *m_pXMLDoc;
        if (!svxxml::LoadSource(doc, xml, path)) return false;
        plat::xml::Node root;
        doc.GetNode(L"/SVXReport", root);
        if (root.IsNull()) return false;
        svxxml::ReadItems(doc, root, kNames, m_values, kCount);
        return true;
    } catch (...) {
        return false;
    }
}

// The root holding the items that hold a value, in index order.
bool CSVXHSReportXML::TranslateToXML(std::wstring* out, const std::wstring& path) {
    if (!out || !m_pXMLDoc) return false;
    CXMLDocument& doc = *m_pXMLDoc;
    const bool built = svxxml::WriteGuarded([&] {
        doc.Clear();
        doc.StartElement(kRootName);
        svxxml::WriteItems(doc, kNames, m_values, kCount, false);
        doc.EndElement(kRootName);
    });
    if (!built) return false;
    try {
        return svxxml::HandOutText(doc, out, path);
    } catch (...) {
        return false;
    }
}
