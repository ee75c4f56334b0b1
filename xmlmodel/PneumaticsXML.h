// CPneumaticsXML: the method section "Pneumatics" (4 items).
#pragma once

#include <string>

class CXMLDocument;

class CPneumaticsXML {
public:
    enum Item : int {
        kColumn = 0,
        kInjection = 1,
        kVial = 2,
        kPneuDesorb = 3,
        kCount = 4
    };
    static constexpr const wchar_t* kElementName = L"Pneumatics";
    static constexpr const wchar_t* kXPath = L"/HSMethod/Pneumatics";

    explicit CPneumaticsXML(CXMLDocument* pXMLDoc);
    virtual ~CPneumaticsXML();
    CPneumaticsXML(const CPneumaticsXML&) = delete;
    CPneumaticsXML& operator=(const CPneumaticsXML&) = delete;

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
