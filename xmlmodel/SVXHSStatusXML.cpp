#include "xmlmodel/SVXHSStatusXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"

namespace {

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
    if (!m_pXMLDoc) return false;
    try {
        CXMLDocument& doc = *m_pXMLDoc;
        if (!svxxml::LoadSource(doc, xml, path)) return false;
        plat::xml::Node root;
        doc.GetNode(L"/HSStatus", root);
        if (root.IsNull()) return false;
        svxxml::ReadItems(doc, root, kNames, m_values, kCount);
        return true;
    } catch (...) {
        return false;
    }
}

// The root holding every item, whatever it holds, in index order.
bool CSVXHSStatusXML::TranslateToXML(std::wstring* out, const std::wstring& path) {
    if (!out || !m_pXMLDoc) return false;
    CXMLDocument& doc = *m_pXMLDoc;
    const bool built = svxxml::WriteGuarded([&] {
        doc.Clear();
        doc.StartElement(kRootName);
        svxxml::WriteItems(doc, kNames, m_values, kCount, true);
        doc.EndElement(kRootName);
    });
    if (!built) return false;
    try {
        return svxxml::HandOutText(doc, out, path);
    } catch (...) {
        return false;
    }
}
