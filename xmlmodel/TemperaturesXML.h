// CTemperaturesXML: the method section "Temperatures" (6 items).
#pragma once

#include <string>

class CXMLDocument;

class CTemperaturesXML {
public:
    enum Item : int {
        kNeedle = 0,
        kVialOven = 1,
        kTransferLine = 2,
        kTrapHi = 3,
        kTrapLo = 4,
        kTrackOvenStatus = 5,
        kCount = 6
    };
    static constexpr const wchar_t* kElementName = L"Temperatures";
    static constexpr const wchar_t* kXPath = L"/HSMethod/Temperatures";

    explicit CTemperaturesXML(CXMLDocument* pXMLDoc);
    virtual ~CTemperaturesXML();
    CTemperaturesXML(const CTemperaturesXML&) = delete;
    CTemperaturesXML& operator=(const CTemperaturesXML&) = delete;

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
