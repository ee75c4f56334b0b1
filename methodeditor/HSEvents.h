// CHSEvents: the Times page's list of timed relay events. It is always sorted by
// ascending time and never holds two events with the same time; it holds at
// most as many events as a method carries (16), so that nothing is ever written
// past the store's event table or the method's event entries.
//
// Times are rounded to two decimals as they are accepted, exactly as "%.2f"
// writes them into the table: the list, the grid and the saved method show the
// same time, and two times that would be saved alike count as the same time.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "EventItem.h"

namespace editor {

class CHSEvents {
public:
    static constexpr int kMaxEvents = 16;
    // The store's table: row r is (time, relay, state) at 3r, 3r + 1, 3r + 2.
    using Table = std::span<std::wstring, 3 * kMaxEvents>;
    using ConstTable = std::span<const std::wstring, 3 * kMaxEvents>;

    CHSEvents() = default;
    virtual ~CHSEvents() = default;

    // `row` counts from 1. Past the last item: appends the event when its time
    // is free and the list is not full. On an item: replaces it, unless another
    // item holds the time (an item's own time is no duplicate of itself).
    // The list is sorted afterwards. false (nothing changed) when refused or for
    // a row below 1.
    bool AddOrReplace(double time, int relay, int state, int row);
    // No item holds `time` (rounded as accepted); the item at `except` (an index)
    // is not looked at.
    bool IsTimeFree(double time, int except = -1) const;
    // Exchange sort by ascending time.
    void SortByTime();
    // Removes item `index` and closes the gap; nothing for an index outside.
    void RemoveAt(int index);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsFull() const { return GetCount() >= kMaxEvents; }
    // -1 (out untouched) for an index outside the list; otherwise out = a new
    // copy of the item, and the index.
    int GetEventAt(int index, std::unique_ptr<CEventItem>& out) const;

    // Items 0 to count - 1 into entries 0 to count - 1; the others untouched.
    void CopyTo(std::span<CEventItem, kMaxEvents> out) const;
    // Refills the list from the table's rows 0, 1, ... up to the first row
    // whose time is empty, "[ NOT INITIALIZED ]" or the empty-row marker "-1".
    // A row whose time repeats an earlier one is skipped.
    void LoadFromTable(ConstTable table);
    // Every row empty, then row i = ("%.2f" time, "%d" relay, "1" / "0").
    void StoreToTable(Table table) const;

    // A time as the list keeps it: rounded to two decimals as "%.2f" rounds.
    static double RoundTime(double time);

private:
    std::vector<CEventItem> m_items;
};

}  // namespace editor
