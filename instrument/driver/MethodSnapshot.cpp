/*
 * Copies the items of a method document into one flat list of strings and writes them back when
 * the object dies without Keep(). The constructor and Restore walk the same table of getter and
 * setter pairs and then the events, so a value's position in the list is all that ties it to its
 * item. A change of order or count on one side must be made on the other too.
 */
#include "MethodSnapshot.h"

#include <array>
#include <utility>

#include "xmlmodel/AccessoriesXML.h"
#include "xmlmodel/ConfigXML.h"
#include "xmlmodel/DateTimeXML.h"
#include "xmlmodel/InstrInfoXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SetupXML.h"

namespace {

using Getter = std::wstring (CSVXHSMethodXML::*)(int) const;
using Setter = int (CSVXHSMethodXML::*)(int, std::wstring);

struct ItemGroup {
    Getter get;
    Setter set;
    int count;
};

// Every item group of a method, in document order.
constexpr ItemGroup kGroups[] = {
    {&CSVXHSMethodXML::GetItemValue, &CSVXHSMethodXML::SetItemValue, CSVXHSMethodXML::kRunVialCount},
    {&CSVXHSMethodXML::GetTemperaturesItem, &CSVXHSMethodXML::SetTemperaturesItem, CTemperaturesXML::kCount},
    {&CSVXHSMethodXML::GetTimesItem, &CSVXHSMethodXML::SetTimesItem, CTimesXML::kCount},
    {&CSVXHSMethodXML::GetOptionsItem, &CSVXHSMethodXML::SetOptionsItem, COptionsXML::kCount},
    {&CSVXHSMethodXML::GetPneumaticsItem, &CSVXHSMethodXML::SetPneumaticsItem, CPneumaticsXML::kCount},
    {&CSVXHSMethodXML::GetInstrInfoItem, &CSVXHSMethodXML::SetInstrInfoItem, CInstrInfoXML::kCount},
    {&CSVXHSMethodXML::GetAccessoriesItem, &CSVXHSMethodXML::SetAccessoriesItem, CAccessoriesXML::kCount},
    {&CSVXHSMethodXML::GetConfigItem, &CSVXHSMethodXML::SetConfigItem, CConfigXML::kCount},
    {&CSVXHSMethodXML::GetSetupItem, &CSVXHSMethodXML::SetSetupItem, CSetupXML::kCount},
    {&CSVXHSMethodXML::GetDateTimeItem, &CSVXHSMethodXML::SetDateTimeItem, CDateTimeXML::kCount},
    {&CSVXHSMethodXML::GetControlStatusItem, &CSVXHSMethodXML::SetControlStatusItem,
     CSVXHSMethodXML::kControlStatusCount},
};

constexpr size_t kEventFields = 3;  // time, relay, status

}  // namespace

CMethodSnapshot::CMethodSnapshot(CSVXHSMethodXML* method) : m_method(method)
{
    // For a null method the list stays empty; Restore tests the same pointer and so never indexes
    // it.
    if (!m_method)
        return;
    for (const ItemGroup& g : kGroups)
        for (int i = 0; i < g.count; ++i)
            m_values.push_back((m_method->*g.get)(i));
    // Events follow the groups, three strings each: with N group values, event 0 sits at N to N +
    // 2 and event 1 starts at N + 3.
    for (int e = 0; e < CTimesXML::kEventCount; ++e) {
        std::array<std::wstring, kEventFields> event;
        m_method->GetTimesEventItem(e, event);
        m_values.insert(m_values.end(), event.begin(), event.end());
    }
}

CMethodSnapshot::~CMethodSnapshot()
{
    Restore();
}

// Gives the stored strings away as it goes, so it can serve one call only, the destructor's. The
// catch keeps a setter's exception from ending the program.
void CMethodSnapshot::Restore() noexcept
{
    if (!m_method)
        return;
    // Moved back, so that nothing is allocated on the way.
    try {
        size_t at = 0;
        for (const ItemGroup& g : kGroups)
            for (int i = 0; i < g.count; ++i)
                (m_method->*g.set)(i, std::move(m_values[at++]));
        for (int e = 0; e < CTimesXML::kEventCount; ++e, at += kEventFields)
            m_method->SetTimesEventItem(e, std::move(m_values[at]), std::move(m_values[at + 1]),
                                        std::move(m_values[at + 2]));
    } catch (...) {
    }
}
