/*
 * Keeps the relay events in a vector and converts them to and from the store's text table. New and
 * replaced events go through AddOrReplace, which rounds the time, tests it for a duplicate and
 * sorts again. LoadFromTable feeds the table's rows through that same path, and StoreToTable
 * writes the sorted list back. Rows count from 1, indexes from 0.
 */
#include "HSEvents.h"

#include <cmath>
#include <utility>

#include "platform/Numbers.h"
#include "xmlmodel/XMLDocument.h"

namespace editor {

double CHSEvents::RoundTime(double time) {
    if (!std::isfinite(time)) return time;
    // Going through the text gives equal doubles for times that are saved alike: 1.234 and 1.23
    // both become 1.23.
    return plat::Wtof(plat::FormatFixed(time, 2));
}

bool CHSEvents::AddOrReplace(double time, int relay, int state, int row) {
    if (row < 1) return false;
    time = RoundTime(time);
    // Any row past the end appends: with 2 items, row 7 becomes the third.
    if (row > GetCount()) {
        if (IsFull() || !IsTimeFree(time)) return false;
        m_items.push_back({time, relay, state});
    } else {
        if (!IsTimeFree(time, row - 1)) return false;
        m_items[static_cast<size_t>(row - 1)] = {time, relay, state};
    }
    // The sort may move the event, so the caller's row need not point at it afterwards.
    SortByTime();
    return true;
}

bool CHSEvents::IsTimeFree(double time, int except) const {
    time = RoundTime(time);
    for (int i = 0; i < GetCount(); ++i) {
        // Exact comparison works because both sides have been through RoundTime.
        if (i != except && m_items[static_cast<size_t>(i)].m_dTime == time) return false;
    }
    return true;
}

void CHSEvents::SortByTime() {
    for (size_t i = 0; i + 1 < m_items.size(); ++i) {
        for (size_t j = i + 1; j < m_items.size(); ++j) {
            if (m_items[i].m_dTime > m_items[j].m_dTime) std::swap(m_items[i], m_items[j]);
        }
    }
}

void CHSEvents::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    m_items.erase(m_items.begin() + index);
}

void CHSEvents::RemoveAll() { m_items.clear(); }

int CHSEvents::GetEventAt(int index, std::unique_ptr<CEventItem>& out) const {
    if (index < 0 || index >= GetCount()) return -1;
    out = std::make_unique<CEventItem>(m_items[static_cast<size_t>(index)]);
    return index;
}

void CHSEvents::CopyTo(std::span<CEventItem, kMaxEvents> out) const {
    for (int i = 0; i < GetCount() && i < kMaxEvents; ++i) out[static_cast<size_t>(i)] = m_items[static_cast<size_t>(i)];
}

void CHSEvents::LoadFromTable(ConstTable table) {
    RemoveAll();
    for (int row = 0; row < kMaxEvents; ++row) {
        const std::wstring& time = table[static_cast<size_t>(3 * row)];
        if (time.empty() || time == kSvxNotInitialized || time == L"-1") break;
        // The row number is above the count even after a skipped duplicate, so this never replaces
        // an item: with times 5.00, 5.00, 7.00 the third row still appends as item 2.
        AddOrReplace(plat::Wtof(time), plat::Wtoi(table[static_cast<size_t>(3 * row + 1)]),
                     table[static_cast<size_t>(3 * row + 2)] == L"1" ? 1 : 0, row + 1);
    }
}

void CHSEvents::StoreToTable(Table table) const {
    for (std::wstring& text : table) text.clear();
    for (int i = 0; i < GetCount() && i < kMaxEvents; ++i) {
        const CEventItem& item = m_items[static_cast<size_t>(i)];
        table[static_cast<size_t>(3 * i)] = plat::FormatFixed(item.m_dTime, 2);
        table[static_cast<size_t>(3 * i + 1)] = plat::FormatInt(item.m_nRelay);
        table[static_cast<size_t>(3 * i + 2)] = item.m_nState ? L"1" : L"0";
    }
}

}  // namespace editor
