/*
 * Reads and builds the instrument method document and holds its values between the two. Loading
 * takes RunVial, the four method sections, the shared configuration sections and the optional
 * ControlStatus from one parsed document, and fills in a missing injection volume on the way.
 * Writing emits the same parts in the same order into that document object, so the calls depend on
 * the order of its open and close steps. Configuration sections can also be taken over from a
 * configuration object without any XML.
 */
#include "xmlmodel/SVXHSMethodXML.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "platform/Numbers.h"
#include "xmlmodel/ItemIO.h"
#include "xmlmodel/SVXHSConfigXML.h"

namespace {

// Names stand in the order of RunVialItem, because the helpers pair name i with value i.
constexpr const wchar_t* kRunVialNames[CSVXHSMethodXML::kRunVialCount] = {L"FirstVial", L"LastVial"};

// Same pairing with ControlStatusItem: index 2 is TimesCtrl. A name too many does not compile, but
// one too few leaves a null pointer at the end.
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
    // FLT_MAX is 0x1.fffffep127 and its last place is worth 2^104, so adding half of that, 2^103,
    // gives this value. The midpoint itself counts as infinite, hence >= below: a tie rounds to
    // the even neighbour, and the last mantissa bit of FLT_MAX is odd.
    constexpr double kFirstInfinite = 0x1.ffffffp127;
    static_assert(kFirstInfinite > FLT_MAX);
    if (std::isnan(value)) return NAN;
    if (value >= kFirstInfinite) return INFINITY;
    if (value <= -kFirstInfinite) return -INFINITY;
    return static_cast<float>(value);
}

}  // namespace

// The document is created first and its raw pointer goes to every section, so m_pXMLDoc must stay
// the first of these members in the class. RunVial and ControlStatus values are not filled with
// the marker here; they start as empty strings.
CSVXHSMethodXML::CSVXHSMethodXML()
    : m_pXMLDoc(std::make_unique<CXMLDocument>()),
      m_pTemperatures(std::make_unique<CTemperaturesXML>(m_pXMLDoc.get())),
      m_pTimes(std::make_unique<CTimesXML>(m_pXMLDoc.get())),
      m_pOptions(std::make_unique<COptionsXML>(m_pXMLDoc.get())),
      m_pPneumatics(std::make_unique<CPneumaticsXML>(m_pXMLDoc.get())),
      m_sections(m_pXMLDoc.get()) {}

CSVXHSMethodXML::~CSVXHSMethodXML() { m_pXMLDoc->ReleaseDOM(); }

// m_sections needs no test because it is a direct member, not a pointer.
bool CSVXHSMethodXML::HasAllParts() const {
    return m_pXMLDoc && m_pTemperatures && m_pTimes && m_pOptions && m_pPneumatics;
}

// Parts are read straight into the members, so a false return can leave the parts before the
// failing one already updated.
bool CSVXHSMethodXML::Initialize(const wchar_t* xml, const std::wstring& path) {
    if (!HasAllParts()) return false;
    try {
        CXMLDocument& doc = *m_pXMLDoc;
        if (!svxxml::LoadSource(doc, xml, path)) return false;

        plat::xml::Node runVial;
        doc.GetNode(L"/HSMethod/RunVial", runVial);
        // RunVial is required, unlike ControlStatus further down.
        if (runVial.IsNull()) return false;
        svxxml::ReadItems(doc, runVial, kRunVialNames, m_runVial, kRunVialCount);

        // Evaluation stops at the first section that fails, and the sections after it are not
        // read.
        if (!m_pTemperatures->Initialize() || !m_pTimes->Initialize() || !m_pOptions->Initialize() ||
            !m_pPneumatics->Initialize())
            return false;
        if (!m_sections.Initialize(L"/HSMethod")) return false;

        // A method without an injection volume gets it from the injection time
        // and the column flow, computed in single precision.
        if (svxxml::IsMarker(m_pTimes->GetItem(CTimesXML::kInjectVolume))) {
            const float injectTime = ToSingle(m_pTimes->GetItem(CTimesXML::kInject));
            const float columnFlow = ToSingle(m_sections.m_config.GetItem(CConfigXML::kColumnFlowRate));
            // An injection time of 0.5 and a column flow of 20 give 10, which is stored as text
            // with two decimals. The product stays in float; computing it in double could change
            // the rounded digits.
            const float volume = injectTime * columnFlow;
            m_pTimes->SetItem(CTimesXML::kInjectVolume, plat::FormatFixed(volume, 2));
        }

        plat::xml::Node controlStatus;
        doc.GetNode(L"/HSMethod/ControlStatus", controlStatus);
        // A method without ControlStatus still loads, and the values held before the call remain.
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
    // Starts a fresh text and leaves the root open, so that the sections written next become its
    // children.
    const bool opened = svxxml::WriteGuarded([&] {
        doc.Clear();
        doc.StartElement(kRootName);
        doc.StartElement(L"RunVial");
        svxxml::WriteItems(doc, kRunVialNames, m_runVial, kRunVialCount, false);
        doc.EndElement(L"RunVial");
    });
    if (!opened) return false;
    try {
        // The call order fixes the element order in the text: Temperatures, Times, Options,
        // Pneumatics, then the shared sections.
        if (!m_pTemperatures->TranslateToXML() || !m_pTimes->TranslateToXML() || !m_pOptions->TranslateToXML() ||
            !m_pPneumatics->TranslateToXML())
            return false;
        if (!m_sections.TranslateToXML()) return false;
    } catch (...) {
        return false;  // the element name as a text could not be made
    }
    // The ControlStatus element is written even if none of its items is, and closing the root must
    // come last.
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

// Section items: forwarded to the section (every section exists from the
// constructor on).
#define SVX_METHOD_SECTION_ITEMS(Section, section)                                  \
    std::wstring CSVXHSMethodXML::Get##Section##Item(int index) const {             \
        return (section).GetItem(index);                                            \
    }                                                                               \
    int CSVXHSMethodXML::Set##Section##Item(int index, std::wstring value) {        \
        return (section).SetItem(index, std::move(value));                          \
    }

// Pointer members are passed dereferenced. The parentheses in the macro make
// (*m_pTimes).GetItem(index) out of that; without them the dot would bind before the star.
SVX_METHOD_SECTION_ITEMS(Temperatures, *m_pTemperatures)
SVX_METHOD_SECTION_ITEMS(Times, *m_pTimes)
SVX_METHOD_SECTION_ITEMS(Options, *m_pOptions)
SVX_METHOD_SECTION_ITEMS(Pneumatics, *m_pPneumatics)
SVX_METHOD_SECTION_ITEMS(InstrInfo, m_sections.m_instrInfo)
SVX_METHOD_SECTION_ITEMS(Accessories, m_sections.m_accessories)
SVX_METHOD_SECTION_ITEMS(Config, m_sections.m_config)
SVX_METHOD_SECTION_ITEMS(Setup, m_sections.m_setup)
SVX_METHOD_SECTION_ITEMS(DateTime, m_sections.m_dateTime)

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

// The injection volume is not recomputed here, even though the copied Config section may bring
// another column flow.
CSVXHSMethodXML& CSVXHSMethodXML::operator=(const CSVXHSConfigXML& config) {
    m_sections.CopyFrom(config.m_sections);
    return *this;
}
