// CSharedSectionsXML: the five sections that the configuration and the method
// document both hold (InstrInfo, Accessories, Config, Setup, DateTime), read,
// written and copied in that order.
#pragma once

#include <array>
#include <string>

#include "xmlmodel/AccessoriesXML.h"
#include "xmlmodel/ConfigXML.h"
#include "xmlmodel/DateTimeXML.h"
#include "xmlmodel/InstrInfoXML.h"
#include "xmlmodel/SetupXML.h"

class CSharedSectionsXML {
public:
    explicit CSharedSectionsXML(CXMLDocument* pXMLDoc);
    CSharedSectionsXML(const CSharedSectionsXML&) = delete;
    CSharedSectionsXML& operator=(const CSharedSectionsXML&) = delete;

    // Reads each section below the root element `rootXPath` ("/HSMethod"); false
    // at the first section that is missing.
    bool Initialize(const std::wstring& rootXPath);
    // Writes the five sections; false at the first that fails.
    bool TranslateToXML();
    // Takes every item of the sections of `other`.
    void CopyFrom(const CSharedSectionsXML& other);

    CInstrInfoXML m_instrInfo;
    CAccessoriesXML m_accessories;
    CConfigXML m_config;
    CSetupXML m_setup;
    CDateTimeXML m_dateTime;

private:
    struct Entry {
        CConfigXMLBase* section;
        const wchar_t* elementName;
    };
    std::array<Entry, 5> Entries();
};
