/*
 * Reads, builds and copies the configuration document, whose content is five sections kept in one
 * shared-sections object. Initialize loads the source and then lets the sections pick their items
 * out of it. TranslateToXML opens the root, has the sections write themselves, closes the root and
 * only then hands out the text. Both report failure by returning false.
 */
#include "xmlmodel/SVXHSConfigXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/NQXSVXCommon.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace {

void Trace(const wchar_t* line) { CNQXSVXCommon::WriteSVXHSExecutionTraceLog(line); }

}  // namespace

// The sections keep the raw document pointer, so m_pXMLDoc must stay declared before m_sections in
// the class.
CSVXHSConfigXML::CSVXHSConfigXML()
    : m_pXMLDoc(std::make_unique<CXMLDocument>()), m_sections(m_pXMLDoc.get()) {}

CSVXHSConfigXML::~CSVXHSConfigXML() { m_pXMLDoc->ReleaseDOM(); }

bool CSVXHSConfigXML::Initialize(const wchar_t* xml, const std::wstring& path) {
    Trace(L"Start Of: CSVXHSConfigXML::Initialize()");
    try {
        if (!svxxml::LoadSource(*m_pXMLDoc, xml, path)) return false;
        if (!m_sections.Initialize(L"/HSConfiguration")) return false;
    } catch (...) {
        return false;
    }
    // Written on success only: a start line without this end line in the trace means that the call
    // returned false.
    Trace(L"End Of: CSVXHSConfigXML::Initialize()");
    return true;
}

bool CSVXHSConfigXML::TranslateToXML(std::wstring* out, const std::wstring& path) {
    Trace(L"Start Of: CSVXHSConfigXML::TranslateToXML()");
    if (!out) return false;
    CXMLDocument& doc = *m_pXMLDoc;
    const wchar_t* const failureLine = L"CSVXHSConfigXML::TranslateToXML()::";
    // Clearing comes before the root is opened, so that each build starts without the text of the
    // previous one.
    if (!svxxml::WriteGuarded([&] { doc.Clear(), doc.StartElement(kRootName); }, failureLine)) return false;
    try {
        if (!m_sections.TranslateToXML()) return false;
    } catch (...) {
        return false;  // the element name as a text could not be made
    }
    if (!svxxml::WriteGuarded([&] { doc.EndElement(kRootName); }, failureLine)) return false;
    try {
        if (!svxxml::HandOutText(doc, out, path)) return false;
    } catch (...) {
        return false;
    }
    Trace(L"End Of: CSVXHSConfigXML::TranslateToXML()");
    return true;
}

// Only item values are copied; each side keeps its own document.
CSVXHSConfigXML& CSVXHSConfigXML::operator=(const CSVXHSMethodXML& method) {
    m_sections.CopyFrom(method.m_sections);
    return *this;
}

// Section items: forwarded to the section.
#define SVX_CONFIG_SECTION_ITEMS(Section, member)                            \
    std::wstring CSVXHSConfigXML::Get##Section##Item(int index) const {      \
        return m_sections.member.GetItem(index);                             \
    }                                                                        \
    int CSVXHSConfigXML::Set##Section##Item(int index, std::wstring value) { \
        return m_sections.member.SetItem(index, std::move(value));           \
    }

// Each use defines one getter and setter pair, which the header must declare under the same
// section name.
SVX_CONFIG_SECTION_ITEMS(InstrInfo, m_instrInfo)
SVX_CONFIG_SECTION_ITEMS(Accessories, m_accessories)
SVX_CONFIG_SECTION_ITEMS(Config, m_config)
SVX_CONFIG_SECTION_ITEMS(Setup, m_setup)
SVX_CONFIG_SECTION_ITEMS(DateTime, m_dateTime)

#undef SVX_CONFIG_SECTION_ITEMS
