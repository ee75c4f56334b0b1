// The relay-event list: order, duplicates, the 16-event limit, rounding, and
// its way to and from the store's event table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "HSEvents.h"
#include "platform/Numbers.h"

namespace editor {
namespace {

using Table = std::array<std::wstring, 3 * CHSEvents::kMaxEvents>;

// The list as "time/relay/state" texts, times as "%.2f".
std::vector<std::wstring> Items(const CHSEvents& events) {
    // GetEventAt answers with the index it was asked for and hands the event over through the
    // unique_ptr, so the loop checks the return value as well as the contents.
    std::vector<std::wstring> out;
    for (int i = 0; i < events.GetCount(); ++i) {
        std::unique_ptr<CEventItem> item;
        EXPECT_EQ(events.GetEventAt(i, item), i);
        out.push_back(plat::FormatFixed(item->m_dTime, 2) + L"/" + plat::FormatInt(item->m_nRelay) + L"/" +
                      plat::FormatInt(item->m_nState));
    }
    return out;
}

// One call of AddOrReplace and the answer it should give. The row counts from 1 and means the
// position in the sorted list at the moment of the call. With two events held, row 2 edits the
// second one, while row 3 or row 9 adds a new one.
struct Add {
    double time;
    int relay, state, row;
    bool accepted;
};

// The steps run one after another on a single list, and the expected texts describe that list
// after the last step, in time order rather than in the order of the calls.
struct AddCase {
    const char* name;
    std::vector<Add> steps;
    std::vector<std::wstring> list;
};

const AddCase kAddCases[] = {
    {"appended in time order", {{5, 1, 1, 1, true}, {2.5, 2, 0, 2, true}, {7, 3, 1, 3, true}},
     {L"2.50/2/0", L"5.00/1/1", L"7.00/3/1"}},
    {"a row far past the end appends", {{5, 1, 1, 1, true}, {1, 2, 1, 9, true}}, {L"1.00/2/1", L"5.00/1/1"}},
    {"duplicate time refused on append", {{5, 1, 1, 1, true}, {5, 2, 0, 2, false}}, {L"5.00/1/1"}},
    {"relay and state of an event replaced in place",
     {{1, 1, 1, 1, true}, {5, 1, 1, 2, true}, {5, 4, 0, 2, true}}, {L"1.00/1/1", L"5.00/4/0"}},
    {"an event's own time is no duplicate of itself", {{1, 1, 1, 1, true}, {1, 6, 0, 1, true}}, {L"1.00/6/0"}},
    {"another event's time refused on replace",
     {{1, 1, 1, 1, true}, {5, 2, 1, 2, true}, {1, 3, 0, 2, false}}, {L"1.00/1/1", L"5.00/2/1"}},
    {"a replaced time moves the event", {{1, 1, 1, 1, true}, {5, 2, 1, 2, true}, {9, 1, 1, 1, true}},
     {L"5.00/2/1", L"9.00/1/1"}},
    {"rows below 1 change nothing", {{1, 1, 1, 1, true}, {2, 1, 1, 0, false}, {3, 1, 1, -4, false}},
     {L"1.00/1/1"}},
    {"times rounded to two decimals as accepted", {{1.004, 1, 1, 1, true}, {2.675, 1, 1, 2, true}},
     {L"1.00/1/1", L"2.67/1/1"}},
    {"times equal after rounding are duplicates", {{1.004, 1, 1, 1, true}, {0.996, 2, 1, 2, false}},
     {L"1.00/1/1"}},
    {"zero is a time like any other", {{0, 1, 1, 1, true}, {0, 2, 1, 2, false}}, {L"0.00/1/1"}},
};

TEST(EventList, AddOrReplace) {
    for (const AddCase& c : kAddCases) {
        SCOPED_TRACE(c.name);
        CHSEvents events;
        for (const Add& step : c.steps) {
            // A refused step has to leave the list as it was. The return value alone would not
            // show that, so the whole list is compared once the steps are done.
            EXPECT_EQ(events.AddOrReplace(step.time, step.relay, step.state, step.row), step.accepted)
                << step.time << " at row " << step.row;
        }
        EXPECT_EQ(Items(events), c.list);
    }
}

TEST(EventList, SeventeenthEventRefusedAndTheSixteenKept) {
    CHSEvents events;
    // Times fall from 16 to 1 while the row is 17 - i, one past the current count, so each call
    // appends and each new event has to be sorted in ahead of all earlier ones.
    for (int i = 16; i >= 1; --i) ASSERT_TRUE(events.AddOrReplace(i, 1 + i % 6, i % 2, 17 - i));
    ASSERT_TRUE(events.IsFull());
    const std::vector<std::wstring> before = Items(events);

    // Both times are unused and both rows lie past the end, so the full list is the one reason
    // left for refusing them.
    EXPECT_FALSE(events.AddOrReplace(0.5, 1, 1, 17));
    EXPECT_FALSE(events.AddOrReplace(20, 1, 1, 40));
    EXPECT_EQ(Items(events), before);
    // A full list still takes edits of its own events.
    EXPECT_TRUE(events.AddOrReplace(16.5, 2, 1, 16));
    // Row 16 held time 16, and 16.5 is still the latest time, so the edited event stays last.
    EXPECT_EQ(Items(events).back(), L"16.50/2/1");

    Table table;
    events.StoreToTable(table);
    // The table is flat with three texts per event: time, relay, state. The sixteenth event has
    // index 15, so its time is at 15 * 3 = 45.
    EXPECT_EQ(table[45], L"16.50");
    std::array<CEventItem, CHSEvents::kMaxEvents> copy;
    events.CopyTo(copy);
    EXPECT_EQ(copy[0].m_dTime, 1.0);
    EXPECT_EQ(copy[15].m_dTime, 16.5);
}

// The optional second argument is an index from 0, unlike the rows of AddOrReplace, which count
// from 1. Item 0 holds time 1, so that time is free for item 0 itself but still taken for a new
// event. 1.001 is refused because it rounds to 1.00.
TEST(EventList, IsTimeFreeLeavesOutTheGivenItem) {
    CHSEvents events;
    events.AddOrReplace(1, 1, 1, 1);
    events.AddOrReplace(2, 1, 1, 2);
    EXPECT_FALSE(events.IsTimeFree(1));
    EXPECT_FALSE(events.IsTimeFree(1.001));
    EXPECT_TRUE(events.IsTimeFree(1, 0));
    EXPECT_FALSE(events.IsTimeFree(2, 0));
    EXPECT_TRUE(events.IsTimeFree(3));
}

TEST(EventList, RemoveAndCopies) {
    CHSEvents events;
    for (int i = 1; i <= 3; ++i) events.AddOrReplace(i, i, 1, i);
    // Valid indexes are 0 to 2 here, so 3, which equals the count, and -1 must both be ignored.
    events.RemoveAt(3);
    events.RemoveAt(-1);
    EXPECT_EQ(events.GetCount(), 3);
    events.RemoveAt(1);
    EXPECT_EQ(Items(events), (std::vector<std::wstring>{L"1.00/1/1", L"3.00/3/1"}));

    std::unique_ptr<CEventItem> item;
    // An index outside the list gives -1 and no event, so a caller must look at the result before
    // using the pointer.
    EXPECT_EQ(events.GetEventAt(2, item), -1);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(events.GetEventAt(1, item), 1);
    item->m_dTime = 99;  // a copy: the list keeps its own
    EXPECT_EQ(Items(events)[1], L"3.00/3/1");

    std::array<CEventItem, CHSEvents::kMaxEvents> copy;
    // This entry lies one past the two events left in the list. Its made-up value shows whether
    // CopyTo writes further than the count.
    copy[2] = {42, 4, 1};
    events.CopyTo(copy);
    EXPECT_EQ(copy[1].m_dTime, 3.0);
    EXPECT_EQ(copy[2].m_dTime, 42.0);  // past the list: untouched

    events.RemoveAll();
    EXPECT_EQ(events.GetCount(), 0);
}

// Lays the rows out from the start of the table and leaves the remaining cells empty. The index is
// not checked, so a caller may pass at most kMaxEvents rows.
Table MakeTable(std::initializer_list<std::array<const wchar_t*, 3>> rows) {
    Table table;
    for (std::wstring& text : table) text = L"";
    size_t at = 0;
    for (const auto& row : rows) {
        for (const wchar_t* text : row) table[at++] = text;
    }
    return table;
}

struct LoadCase {
    const char* name;
    Table table;
    std::vector<std::wstring> list;
};

TEST(EventList, LoadFromTable) {
    // In the cases where something ends the list, a good row with time 4 follows the ending row. A
    // loader that merely skipped the ending row would also produce 4.00/2/1 and fail. The repeated
    // time is the opposite: "2" and "2.00" are the same time, the second is dropped, and loading
    // goes on to 5.
    const LoadCase cases[] = {
        {"rows in any order come out sorted",
         MakeTable({{L"3.5", L"2", L"1"}, {L"1.25", L"6", L"0"}}), {L"1.25/6/0", L"3.50/2/1"}},
        {"an empty time ends the list", MakeTable({{L"1", L"1", L"1"}, {L"", L"", L""}, {L"4", L"2", L"1"}}),
         {L"1.00/1/1"}},
        {"the marker ends the list",
         MakeTable({{L"1", L"1", L"1"}, {L"[ NOT INITIALIZED ]", L"1", L"1"}, {L"4", L"2", L"1"}}),
         {L"1.00/1/1"}},
        {"the empty-row marker ends the list",
         MakeTable({{L"1", L"1", L"1"}, {L"-1", L"-1", L"0"}, {L"4", L"2", L"1"}}), {L"1.00/1/1"}},
        {"a repeated time is skipped", MakeTable({{L"2", L"1", L"1"}, {L"2.00", L"3", L"0"}, {L"5", L"4", L"0"}}),
         {L"2.00/1/1", L"5.00/4/0"}},
        {"only \"1\" is ON", MakeTable({{L"1", L"1", L"ON"}, {L"2", L"2", L"1"}, {L"3", L"3", L"2"}}),
         {L"1.00/1/0", L"2.00/2/1", L"3.00/3/0"}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHSEvents events;
        events.AddOrReplace(50, 1, 1, 1);  // a load replaces what the list held
        events.LoadFromTable(c.table);
        EXPECT_EQ(Items(events), c.list);
    }
}

TEST(EventList, StoreToTableWritesTwoDecimalsAndClearsTheRest) {
    CHSEvents events;
    events.AddOrReplace(12.3456, 5, 1, 1);
    // State 7 checks that the store writes "1" for it. A stored "7" would load back as OFF, since
    // loading takes just "1" as ON.
    events.AddOrReplace(0.5, 2, 7, 2);
    Table table = MakeTable({{L"9", L"9", L"9"}, {L"8", L"8", L"8"}, {L"7", L"7", L"7"}});
    // Cell 47 is the last of the 48, the state of the sixteenth row, so clearing has to run to the
    // very end and not stop after the rows that were filled.
    table[47] = L"x";
    events.StoreToTable(table);
    EXPECT_EQ(table, MakeTable({{L"0.50", L"2", L"1"}, {L"12.35", L"5", L"1"}}));

    // What was stored loads back to the same events (any nonzero state is ON).
    CHSEvents again;
    again.LoadFromTable(table);
    EXPECT_EQ(Items(again), (std::vector<std::wstring>{L"0.50/2/1", L"12.35/5/1"}));
}

}  // namespace
}  // namespace editor
