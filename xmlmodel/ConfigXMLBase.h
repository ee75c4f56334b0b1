// CConfigXMLBase: the base of the five sections that the configuration and the
// method document share (InstrInfo, Accessories, Config, Setup, DateTime).
#pragma once

#include <string>

class CXMLDocument;

class CConfigXMLBase {
public:
    explicit CConfigXMLBase(CXMLDocument* pXMLDoc) : m_pXMLDoc(pXMLDoc) {}
    virtual ~CConfigXMLBase() = default;
    CConfigXMLBase(const CConfigXMLBase&) = delete;
    CConfigXMLBase& operator=(const CConfigXMLBase&) = delete;

    // The value at `index`; "" outside 0 .. GetCount()-1.
    virtual std::wstring GetItem(int index) const = 0;
    // Stores `value` and returns 0; -1 (nothing stored) outside the range.
    virtual int SetItem(int index, std::wstring value) = 0;
    virtual int GetCount() const = 0;
    // The element names of the items, GetCount() of them, in index order.
    virtual const wchar_t* const* GetNames() const = 0;

    // Reads the section element that `xpath` selects: every item whose child
    // element exists takes its text, the others keep their values. False when
    // the element is missing.
    bool Initialize(const wchar_t* const* names, const std::wstring& xpath);
    // Writes the section as the element `elementName`, leaving out the items that
    // hold the marker. False on a text overflow.
    bool TranslateToXML(const wchar_t* const* names, const std::wstring& elementName);

protected:
    CXMLDocument* m_pXMLDoc;
};
