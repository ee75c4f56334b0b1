/*
 * Treats five configuration sections as one unit for reading, writing and copying. Reading and
 * writing walk the list built by Entries, so its order decides the element order in the text.
 */
#include "xmlmodel/SharedSectionsXML.h"

CSharedSectionsXML::CSharedSectionsXML(CXMLDocument* pXMLDoc)
    : m_instrInfo(pXMLDoc), m_accessories(pXMLDoc), m_config(pXMLDoc), m_setup(pXMLDoc), m_dateTime(pXMLDoc) {}

// Builds a new list per call; its pointers refer to members of this object.
std::array<CSharedSectionsXML::Entry, 5> CSharedSectionsXML::Entries() {
    return {{
        {&m_instrInfo, CInstrInfoXML::kElementName},
        {&m_accessories, CAccessoriesXML::kElementName},
        {&m_config, CConfigXML::kElementName},
        {&m_setup, CSetupXML::kElementName},
        {&m_dateTime, CDateTimeXML::kElementName},
    }};
}

bool CSharedSectionsXML::Initialize(const std::wstring& rootXPath) {
    for (const Entry& entry : Entries())
        if (!entry.section->Initialize(entry.section->GetNames(), rootXPath + L"/" + entry.elementName))
            return false;
    return true;
}

bool CSharedSectionsXML::TranslateToXML() {
    for (const Entry& entry : Entries())
        if (!entry.section->TranslateToXML(entry.section->GetNames(), entry.elementName)) return false;
    return true;
}

void CSharedSectionsXML::CopyFrom(const CSharedSectionsXML& other) {
    // Entries is not const and cannot be called on `other`, so this list must repeat its order by
    // hand; otherwise items would land in the wrong section.
    const CConfigXMLBase* const sources[] = {&other.m_instrInfo, &other.m_accessories, &other.m_config,
                                             &other.m_setup, &other.m_dateTime};
    const std::array<Entry, 5> targets = Entries();
    for (size_t s = 0; s < targets.size(); ++s)
        for (int i = 0; i < targets[s].section->GetCount(); ++i) targets[s].section->SetItem(i, sources[s]->GetItem(i));
}
