#include "xmlmodel/SetupXML.h"

#include <utility>

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/XMLDocument.h"

namespace {

constexpr const wchar_t* kNames[CSetupXML::kCount] = {
    L"StopOnVialErrorStatus",
    L"PriorityVials",
    L"Alarm",
    L"VentTime",
    L"EconomyModeStatus",
    L"ActiveDuration",
    L"IdleTime",
    L"WakeUpDay",
    L"WakeUpTime",
};

}  // namespace

CSetupXML::CSetupXML(CXMLDocument* pXMLDoc) : CConfigXMLBase(pXMLDoc) {
    for (std::wstring& value : m_values) value = kSvxNotInitialized;
}

std::wstring CSetupXML::GetItem(int index) const { return svxxml::GetItemAt(m_values, kCount, index); }

int CSetupXML::SetItem(int index, std::wstring value) {
    return svxxml::SetItemAt(m_values, kCount, index, std::move(value));
}

const wchar_t* const* CSetupXML::GetNames() const { return kNames; }
