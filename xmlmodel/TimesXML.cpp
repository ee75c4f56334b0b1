/*
 * Keeps the Times section in memory as two tables, twelve item texts and sixteen relay events, and
 * moves them to and from the document engine. The item loops are left to the shared section
 * helpers, which get ReadEvents or WriteEvents as a callback for the nested event list. The engine
 * is held by plain pointer and not owned, so it has to outlive this object.
 */
#include "xmlmodel/TimesXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

// Paired with m_values by index, so the order has to follow the Item enum: kNames[9],
// NumberOfCycle, belongs to kNumberOfCycle.
constexpr const wchar_t* kNames[CTimesXML::kCount] = {
    L"GCCycle",
    L"Thermostat",
    L"Inject",
    L"InjectVolume",
    L"DryPurge",
    L"TrapHold",
    L"Withdraw",
    L"Desorb",
    L"Pressurize",
    L"NumberOfCycle",
    L"TrapPressurize",
    L"Decay",
};

}  // namespace

CTimesXML::CTimesXML(CXMLDocument* pXMLDoc) : m_pXMLDoc(pXMLDoc) {
    // Everything starts as the marker, so a section that was neither read nor set writes no items
    // and an empty EventRelays element.
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
    for (CEventRelayEntry& entry : m_events)
        entry = {kSvxNotInitialized, kSvxNotInitialized, kSvxNotInitialized};
}

CTimesXML::~CTimesXML() = default;

std::wstring CTimesXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CTimesXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

bool CTimesXML::Initialize() {
    return svxxml::ReadSection(m_pXMLDoc, kXPath, kNames, m_values, kCount, [this] { ReadEvents(); });
}

bool CTimesXML::TranslateToXML() {
    return svxxml::WriteSection(m_pXMLDoc, kElementName, kNames, m_values, kCount, [this] { WriteEvents(); });
}

void CTimesXML::GetEventItem(int index, std::array<std::wstring, 3>& out) const {
    if (index < 0 || index >= kEventCount) return;
    const CEventRelayEntry& entry = m_events[index];
    out = {entry.m_strTime, entry.m_strRelay, entry.m_strStatus};
}

void CTimesXML::SetEventItem(int index, std::wstring time, std::wstring relay, std::wstring status) {
    if (index < 0 || index >= kEventCount) return;
    m_events[index] = {std::move(time), std::move(relay), std::move(status)};
}

void CTimesXML::ResetEventItems() {
    for (CEventRelayEntry& entry : m_events) entry = {};
}

// The EventRelay elements fill the entries from 0 on. The table has 16 entries:
// elements past the 16th are not read. Entries past the last element keep what
// they held.
void CTimesXML::ReadEvents() {
    plat::xml::Node relays;
    m_pXMLDoc->GetNode(L"/HSMethod/Times/EventRelays", relays);
    plat::xml::NodeList list;
    int count = 0;
    // The path is absolute, so `relays` only serves as the node to query from. Without an
    // EventRelays element it stays null, the query fails and no entry changes.
    if (!m_pXMLDoc->GetComplexNode(L"/HSMethod/Times/EventRelays/EventRelay", relays, list, count)) count = 0;
    for (int i = 0; i < count && i < kEventCount; ++i) {
        plat::xml::Node relay;
        if (!m_pXMLDoc->GetComplexModeElementByIndex(i, list, relay)) continue;
        CEventRelayEntry& entry = m_events[i];
        // A missing child element leaves its text alone, so an entry can mix new texts with
        // earlier ones.
        m_pXMLDoc->GetElementValue(relay, L"Time", entry.m_strTime);
        m_pXMLDoc->GetElementValue(relay, L"Relay", entry.m_strRelay);
        m_pXMLDoc->GetElementValue(relay, L"Status", entry.m_strStatus);
    }
}

// Entries are written from 0 on up to the first whose Time holds the marker.
void CTimesXML::WriteEvents() {
    m_pXMLDoc->StartElement(L"EventRelays");
    for (const CEventRelayEntry& entry : m_events) {
        // Only Time decides. With entries 0 and 1 set and entry 2 holding the marker, two elements
        // are written, even if entry 3 is set.
        if (svxxml::IsMarker(entry.m_strTime)) break;
        m_pXMLDoc->StartElement(L"EventRelay");
        m_pXMLDoc->AddElement(L"Time", entry.m_strTime);
        m_pXMLDoc->AddElement(L"Relay", entry.m_strRelay);
        m_pXMLDoc->AddElement(L"Status", entry.m_strStatus);
        m_pXMLDoc->EndElement(L"EventRelay");
    }
    m_pXMLDoc->EndElement(L"EventRelays");
}
