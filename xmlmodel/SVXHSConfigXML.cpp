#include "xmlmodel/SVXHSConfigXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/NQXSVXCommon.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace {

void Trace(const wchar_t* line) { CNQXSVXCommon::WriteSVXHSExecutionTraceLog(line); }

}  // namespace

CSVXHSConfigXML::CSVXHSConfigXML() {
    m_pXMLDoc = std::make_unique<CXMLDocument>();
    CXMLDocument* doc = m_pXMLDoc.get();
    m_pInstrInfo = std::make_unique<CInstrInfoXML>(doc);
    m_pAccessories = std::make_unique<CAccessoriesXML>(doc);
    m_pConfig = std::make_unique<CConfigXML>(doc);
    m_pSetup = std::make_unique<CSetupXML>(doc);
    m_pDateTime = std::make_unique<CDateTimeXML>(doc);
}

CSVXHSConfigXML::~CSVXHSConfigXML() {
    m_pInstrInfo.reset();
    m_pAccessories.reset();
    m_pConfig.reset();
    m_pSetup.reset();
    m_pDateTime.reset();
    if (m_pXMLDoc) m_pXMLDoc->ReleaseDOM();
    m_pXMLDoc.reset();
}

std::array<CSVXHSConfigXML::SharedSection, 5> CSVXHSConfigXML::Sections() const {
    return {{
        {m_pInstrInfo.get(), CInstrInfoXML::kElementName},
        {m_pAccessories.get(), CAccessoriesXML::kElementName},
        {m_pConfig.get(), CConfigXML::kElementName},
        {m_pSetup.get(), CSetupXML::kElementName},
        {m_pDateTime.get(), CDateTimeXML::kElementName},
    }};
}

bool CSVXHSConfigXML::HasAllParts() const {
    return m_pXMLDoc && m_pInstrInfo && m_pAccessories && m_pConfig && m_pSetup && m_pDateTime;
}

bool CSVXHSConfigXML::Initialize(const wchar_t* xml, const std::wstring& path) {
    Trace(L"Start Of: CSVXHSConfigXML::Initialize()");
    if (!HasAllParts()) return false;
    try {
        if (!svxxml::LoadSource(*m_pXMLDoc, xml, path)) return false;
        for (const SharedSection& entry : Sections())
            if (!entry.section->Initialize(entry.section->GetNames(),
                                           std::wstring(L"/HSConfiguration/") + entry.elementName))
                return false;
    } catch (...) {
        return false;
    }
    Trace(L"End Of: CSVXHSConfigXML::Initialize()");
    return true;
}

bool CSVXHSConfigXML::TranslateToXML(std::wstring* out, const std::wstring& path) {
    Trace(L"Start Of: CSVXHSConfigXML::TranslateToXML()");
    if (!out || !HasAllParts()) return false;
    CXMLDocument& doc = *m_pXMLDoc;
    const wchar_t* const failureLine = L"CSVXHSConfigXML::TranslateToXML()::";
    if (!svxxml::WriteGuarded([&] { doc.Clear(), doc.StartElement(kRootName); }, failureLine)) return false;
    try {
        for (const SharedSection& entry : Sections())
            if (!entry.section->TranslateToXML(entry.section->GetNames(), entry.elementName)) return false;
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

CSVXHSConfigXML& CSVXHSConfigXML::operator=(const CSVXHSMethodXML& method) {
    using Getter = std::wstring (CSVXHSMethodXML::*)(int) const;
    struct Copy {
        CConfigXMLBase* target;
        Getter get;
    };
    const Copy copies[] = {
        {m_pInstrInfo.get(), &CSVXHSMethodXML::GetInstrInfoItem},
        {m_pAccessories.get(), &CSVXHSMethodXML::GetAccessoriesItem},
        {m_pConfig.get(), &CSVXHSMethodXML::GetConfigItem},
        {m_pSetup.get(), &CSVXHSMethodXML::GetSetupItem},
        {m_pDateTime.get(), &CSVXHSMethodXML::GetDateTimeItem},
    };
    for (const Copy& copy : copies) {
        if (!copy.target) continue;
        for (int i = 0; i < copy.target->GetCount(); ++i) copy.target->SetItem(i, (method.*copy.get)(i));
    }
    return *this;
}

// Section items: forwarded to the section; "" / -1 without it.
#define SVX_CONFIG_SECTION_ITEMS(Section, member)                            \
    std::wstring CSVXHSConfigXML::Get##Section##Item(int index) const {      \
        return member ? member->GetItem(index) : std::wstring();             \
    }                                                                        \
    int CSVXHSConfigXML::Set##Section##Item(int index, std::wstring value) { \
        return member ? member->SetItem(index, std::move(value)) : -1;       \
    }

SVX_CONFIG_SECTION_ITEMS(InstrInfo, m_pInstrInfo)
SVX_CONFIG_SECTION_ITEMS(Accessories, m_pAccessories)
SVX_CONFIG_SECTION_ITEMS(Config, m_pConfig)
SVX_CONFIG_SECTION_ITEMS(Setup, m_pSetup)
SVX_CONFIG_SECTION_ITEMS(DateTime, m_pDateTime)

#undef SVX_CONFIG_SECTION_ITEMS
