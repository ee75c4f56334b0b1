// CConfigXML: the shared section "Config" (5 items).
#pragma once

#include <string>

#include "xmlmodel/ConfigXMLBase.h"

class CConfigXML : public CConfigXMLBase {
public:
    enum Item : int {
        kCarrierGas = 0,
        kPressureUnit = 1,
        kColumnFlowRate = 2,
        kHeatRate = 3,
        kMaxTrapTemp = 4,
        kCount = 5
    };
    static constexpr const wchar_t* kElementName = L"Config";

    explicit CConfigXML(CXMLDocument* pXMLDoc);

    std::wstring GetItem(int index) const override;
    int SetItem(int index, std::wstring value) override;
    int GetCount() const override { return kCount; }
    const wchar_t* const* GetNames() const override;

private:
    std::wstring m_values[kCount];
};
