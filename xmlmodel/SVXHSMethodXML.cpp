#include "xmlmodel/SVXHSMethodXML.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "platform/Numbers.h"
#include "xmlmodel/ItemIO.h"
#include "xmlmodel/SVXHSConfigXML.h"

namespace {

constexpr const wchar_t* kRunVialNames[CSVXHSMethodXML::kRunVialCount] = {L"FirstVial", L"LastVial"};

constexpr const wchar_t* kControlStatusNames[CSVXHSMethodXML::kControlStatusCount] = {
    L"VialsCtrl",   L"TemperaturesCtrl", L"TimesCtrl",  L"OptionsCtrl",
    L"PneumaticsCtrl", L"AccessoriesCtrl", L"ConfigCtrl", L"SetupCtrl",
};

// A number read from a value and narrowed to single precision as the processor
// narrows it: rounded to the nearest float, so a value just above FLT_MAX (its
// usual spelling "3.4028235e38") stays FLT_MAX; only from FLT_MAX plus half a
// unit in the last place on does it become infinite.
float ToSingle(const std::wstring& text) {
    const double value = plat::Wtof(text);
    constexpr double kFirstInfinite = 0x1.ffffffp127;
    static_assert(kFirstInfinite > FLT_MAX);
    if (std::isnan(value)) return NAN;
    if (value >= kFirstInfinite) return INFINITY;
    if (value <= -kFirstInfinite) return -INFINITY;
    return static_cast<float>(value);
}

}  // namespace

CSVXHSMethodXML::CSVXHSMethodXML() {
    m_pXMLDoc = std::make_unique<CXMLDocument>();
    CXMLDocument* doc = m_pXMLDoc.get();
    m_pTemperatures = std::make_unique<CTemperaturesXML>(doc);
    m_pTimes = std::make_unique<CTimesXML>(doc);
    m_pOptions = std::make_unique<COptionsXML>(doc);
    m_pPneumatics = std::make_unique<CPneumaticsXML>(doc);
    m_pInstrInfo = std::make_unique<CInstrInfoXML>(doc);
    m_pAccessories = std::make_unique<CAccessoriesXML>(doc);
    m_pConfig = std::make_unique<CConfigXML>(doc);
    m_pSetup = std::make_unique<CSetupXML>(doc);
    m_pDateTime = std::make_unique<CDateTimeXML>(doc);
}

CSVXHSMethodXML::~CSVXHSMethodXML() {
    m_pTemperatures.reset();
    m_pTimes.reset();
    m_pOptions.reset();
    m_pPneumatics.reset();
    m_pInstrInfo.reset();
    m_pAccessories.reset();
    m_pConfig.reset();
    m_pSetup.reset();
    m_pDateTime.reset();
    if (m_pXMLDoc) m_pXMLDoc->ReleaseDOM();
    m_pXMLDoc.reset();
}

std::array<CSVXHSMethodXML::SharedSection, 5> CSVXHSMethodXML::SharedSections() const {
    return {{
        {m_pInstrInfo.get(), CInstrInfoXML::kElementName},
        {m_pAccessories.get(), CAccessoriesXML::kElementName},
        {m_pConfig.get(), CConfigXML::kElementName},
        {m_pSetup.get(), CSetupXML::kElementName},
        {m_pDateTime.get(), CDateTimeXML::kElementName},
    }};
}

bool CSVXHSMethodXML::HasAllParts() const {
    return m_pXMLDoc && m_pTemperatures && m_pTimes && m_pOptions && m_pPneumatics && m_pInstrInfo &&
           m_pAccessories && m_pConfig && m_pSetup && m_pDateTime;
}

bool CSVXHSMethodXML::Initialize(const wchar_t* xml, const std::wstring& path) {
    if (!HasAllParts()) return false;
    try {
        CXMLDocument& doc = *m_pXMLDoc;
        if (!svxxml::LoadSource(doc, xml, path)) return false;

        plat::xml::Node runVial;
        doc.GetNode(L"/HSMethod/RunVial", runVial);
        if (runVial.IsNull()) return false;
        svxxml::ReadItems(doc, runVial, kRunVialNames, m_runVial, kRunVialCount);

        if (!m_pTemperatures->Initialize() || !m_pTimes->Initialize() || !m_pOptions->Initialize() ||
            !m_pPneumatics->Initialize())
            return false;
        for (const SharedSection& entry : SharedSections())
            if (!entry.section->Initialize(entry.section->GetNames(),
                                           std::wstring(L"/HSMethod/") + entry.elementName))
                return false;

        // A method without an injection volume gets it from the injection time
        // and the column flow, computed in single precision.
        if (svxxml::IsMarker(m_pTimes->GetItem(CTimesXML::kInjectVolume))) {
            const float injectTime = ToSingle(m_pTimes->GetItem(CTimesXML::kInject));
            const float columnFlow = ToSingle(m_pConfig->GetItem(CConfigXML::kColumnFlowRate));
            const float volume = injectTime * columnFlow;
            m_pTimes->SetItem(CTimesXML::kInjectVolume, plat::FormatFixed(volume, 2));
        }

        plat::xml::Node controlStatus;
        doc.GetNode(L"/HSMethod/ControlStatus", controlStatus);
        if (!controlStatus.IsNull())
            svxxml::ReadItems(doc, controlStatus, kControlStatusNames, m_controlStatus, kControlStatusCount);
        return true;
    } catch (...) {
        return false;
    }
}

bool CSVXHSMethodXML::TranslateToXML(std::wstring* out, const std::wstring& path) {
    if (!out) return false;
    if (!HasAllParts()) return false;
    CXMLDocument& doc = *m_pXMLDoc;
    const bool opened = svxxml::WriteGuarded([&] {
        doc.Clear();
        doc.StartElement(kRootName);
        doc.StartElement(L"RunVial");
        svxxml::WriteItems(doc, kRunVialNames, m_runVial, kRunVialCount, false);
        doc.EndElement(L"RunVial");
    });
    if (!opened) return false;
    try {
        if (!m_pTemperatures->TranslateToXML() || !m_pTimes->TranslateToXML() || !m_pOptions->TranslateToXML() ||
            !m_pPneumatics->TranslateToXML())
            return false;
        for (const SharedSection& entry : SharedSections())
            if (!entry.section->TranslateToXML(entry.section->GetNames(), entry.elementName)) return false;
    } catch (...) {
        return false;  // the element name as a text could not be made
    }
    const bool closed = svxxml::WriteGuarded([&] {
        doc.StartElement(L"ControlStatus");
        svxxml::WriteItems(doc, kControlStatusNames, m_controlStatus, kControlStatusCount, false);
        doc.EndElement(L"ControlStatus");
        doc.EndElement(kRootName);
    });
    if (!closed) return false;
    try {
        return svxxml::HandOutText(doc, out, path);
    } catch (...) {
        return false;
    }
}

std::wstring CSVXHSMethodXML::GetItemValue(int index) const {
    return svxxml::GetItemAt(m_runVial, kRunVialCount, index);
}
int CSVXHSMethodXML::SetItemValue(int index, std::wstring value) {
    return svxxml::SetItemAt(m_runVial, kRunVialCount, index, std::move(value));
}
std::wstring CSVXHSMethodXML::GetControlStatusItem(int index) const {
    return svxxml::GetItemAt(m_controlStatus, kControlStatusCount, index);
}
int CSVXHSMethodXML::SetControlStatusItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_controlStatus, kControlStatusCount, index, std::move(value));
}

// Section items: forwarded to the section; "" / -1 without it.
#define SVX_METHOD_SECTION_ITEMS(Section, member)                                   \
    std::wstring CSVXHSMethodXML::Get##Section##Item(int index) const {             \
        return member ? member->GetItem(index) : std::wstring();                    \
    }                                                                               \
    int CSVXHSMethodXML::Set##Section##Item(int index, std::wstring value) {        \
        return member ? member->SetItem(index, std::move(value)) : -1;              \
    }

SVX_METHOD_SECTION_ITEMS(Temperatures, m_pTemperatures)
SVX_METHOD_SECTION_ITEMS(Times, m_pTimes)
SVX_METHOD_SECTION_ITEMS(Options, m_pOptions)
SVX_METHOD_SECTION_ITEMS(Pneumatics, m_pPneumatics)
SVX_METHOD_SECTION_ITEMS(InstrInfo, m_pInstrInfo)
SVX_METHOD_SECTION_ITEMS(Accessories, m_pAccessories)
SVX_METHOD_SECTION_ITEMS(Config, m_pConfig)
SVX_METHOD_SECTION_ITEMS(Setup, m_pSetup)
SVX_METHOD_SECTION_ITEMS(DateTime, m_pDateTime)

#undef SVX_METHOD_SECTION_ITEMS

void CSVXHSMethodXML::GetTimesEventItem(int index, std::array<std::wstring, 3>& out) const {
    if (m_pTimes) m_pTimes->GetEventItem(index, out);
}

void CSVXHSMethodXML::SetTimesEventItem(int index, std::wstring time, std::wstring relay, std::wstring status) {
    if (m_pTimes) m_pTimes->SetEventItem(index, std::move(time), std::move(relay), std::move(status));
}

void CSVXHSMethodXML::ResetTimesEventItems() {
    if (m_pTimes) m_pTimes->ResetEventItems();
}

CSVXHSMethodXML& CSVXHSMethodXML::operator=(const CSVXHSConfigXML& config) {
    using Getter = std::wstring (CSVXHSConfigXML::*)(int) const;
    struct Copy {
        CConfigXMLBase* target;
        Getter get;
    };
    const Copy copies[] = {
        {m_pInstrInfo.get(), &CSVXHSConfigXML::GetInstrInfoItem},
        {m_pAccessories.get(), &CSVXHSConfigXML::GetAccessoriesItem},
        {m_pConfig.get(), &CSVXHSConfigXML::GetConfigItem},
        {m_pSetup.get(), &CSVXHSConfigXML::GetSetupItem},
        {m_pDateTime.get(), &CSVXHSConfigXML::GetDateTimeItem},
    };
    for (const Copy& copy : copies) {
        if (!copy.target) continue;
        for (int i = 0; i < copy.target->GetCount(); ++i) copy.target->SetItem(i, (config.*copy.get)(i));
    }
    return *this;
}
