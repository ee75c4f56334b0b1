// CInstrInfoXML: the shared section "InstrInfo" (3 items).
#pragma once

#include <string>

#include "xmlmodel/ConfigXMLBase.h"

class CInstrInfoXML : public CConfigXMLBase {
public:
    enum Item : int {
        kName = 0,
        kSerialNo = 1,
        kFirmwareVersion = 2,
        kCount = 3
    };
    static constexpr const wchar_t* kElementName = L"InstrInfo";

    explicit CInstrInfoXML(CXMLDocument* pXMLDoc);

    std::wstring GetItem(int index) const override;
    int SetItem(int index, std::wstring value) override;
    int GetCount() const override { return kCount; }
    const wchar_t* const* GetNames() const override;

private:
    std::wstring m_values[kCount];
};
