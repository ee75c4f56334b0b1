// COptionsXML: the method section "Options" (10 items).
#pragma once

#include <string>

class CXMLDocument;

class COptionsXML {
public:
    enum Item : int {
        kInjectionMode = 0,
        kHSMode = 1,
        kInjectionNumber = 2,
        kShakerStatus = 3,
        kInternalStandardStatus = 4,
        kHighPressureInjectStatus = 5,
        kDryPurgeStatus = 6,
        kOutletSplitStatus = 7,
        kVialVentStatus = 8,
        kEconomyModeStatus = 9,
        kCount = 10
    };
    static constexpr const wchar_t* kElementName = L"Options";
    static constexpr const wchar_t* kXPath = L"/HSMethod/Options";

    explicit COptionsXML(CXMLDocument* pXMLDoc);
    virtual ~COptionsXML();
    COptionsXML(const COptionsXML&) = delete;
    COptionsXML& operator=(const COptionsXML&) = delete;

    // The value at `index`; "" outside 0 .. kCount-1.
    std::wstring GetItem(int index) const;
    // Stores `value` and returns 0; -1 (nothing stored) outside the range.
    int SetItem(int index, std::wstring value);
    int GetCount() const { return kCount; }

    // Reads the section from the loaded method text; false when the section
    // element is missing. Items without an element keep their values.
    bool Initialize();
    // Writes the section, leaving out the items that hold the marker; false on a
    // text overflow.
    bool TranslateToXML();

private:
    CXMLDocument* m_pXMLDoc;
    std::wstring m_values[kCount];
};
