// CDateTimeXML: the shared section "DateTime" (2 items).
#pragma once

#include <string>

#include "xmlmodel/ConfigXMLBase.h"

class CDateTimeXML : public CConfigXMLBase {
public:
    enum Item : int {
        kDate = 0,
        kInstrTime = 1,
        kCount = 2
    };
    static constexpr const wchar_t* kElementName = L"DateTime";

    explicit CDateTimeXML(CXMLDocument* pXMLDoc);

    std::wstring GetItem(int index) const override;
    int SetItem(int index, std::wstring value) override;
    int GetCount() const override { return kCount; }
    const wchar_t* const* GetNames() const override;

private:
    std::wstring m_values[kCount];
};
