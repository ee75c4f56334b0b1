// CConfigXMLBase: the base of the five sections that the configuration and the
// method document share (InstrInfo, Accessories, Config, Setup, DateTime).
#pragma once

#include <string>
#include <utility>

#include "xmlmodel/ItemIO.h"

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
    // The GetCount() values, in index order.
    virtual const std::wstring* Values() const = 0;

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

// The value and element-name arrays of one shared section with `N` items: every
// value starts as the marker; the names are the section's fixed table.
template <int N>
class CConfigSectionXML : public CConfigXMLBase {
public:
    std::wstring GetItem(int index) const override { return svxxml::GetItemAt(m_values, N, index); }
    int SetItem(int index, std::wstring value) override {
        return svxxml::SetItemAt(m_values, N, index, std::move(value));
    }
    int GetCount() const override { return N; }
    const wchar_t* const* GetNames() const override { return m_names; }
    const std::wstring* Values() const override { return m_values; }

protected:
    CConfigSectionXML(CXMLDocument* pXMLDoc, const wchar_t* const (&names)[N])
        : CConfigXMLBase(pXMLDoc), m_names(names) {
        for (std::wstring& value : m_values) value = kSvxNotInitialized;
    }

private:
    std::wstring m_values[N];
    const wchar_t* const* m_names;
};
