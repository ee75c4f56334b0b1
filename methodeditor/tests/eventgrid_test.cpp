// The relay-event grid of the Times page, driven as the user drives it: cells
// typed, left and right-clicked, the pop-up menu, F1. The grid is the strict
// stand-in, which answers only the dispatch members the page is meant to use
// and writes every call into its transcript.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/ui/ControlContainer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UserDriver.h"
#include "testsupport/TestSupport.h"

#include "EventGridPage.h"

namespace editor {
namespace {

namespace ui = plat::ui;
using Texts = std::vector<std::wstring>;

// The tests compare messages, headings and status numbers with these entries, so a changed text or
// number has to be changed in the expectations too.
constexpr plat::StringEntry kStrings[] = {
    {4, L"Times"},       {157, L"Press F1 for help"},  {227, L"Time value out of range"},
    {228, L"Duplicate time value"},                    {262, L"Set time into run for event relay change"},
    {263, L"Set relay to be switched"},                {264, L"Select new state for relay"},
    {816, L"Time (min)"}, {817, L"Relay"},             {818, L"State"},
    {819, L"ON"},        {820, L"OFF"},
};
plat::ResourceModule g_resources(L"eventgrid-test", kStrings);
ui::ControlModuleApp g_app(g_resources, L"eventgrid-test");

// A module without the grid's menu.
plat::ResourceModule g_bare(L"eventgrid-bare", kStrings);
ui::ControlModuleApp g_bareApp(g_bare, L"eventgrid-bare");

// Besides the grid the page has the help button, which takes the focus after F1, and a plain edit
// field that gives the user somewhere to go when leaving the grid.
constexpr ui::DialogItem kTimesItems[] = {
    {277, ui::WindowClass::Button, ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_PUSHLIKE | ui::BS_CHECKBOX,
     ui::Place(330, 4, 16, 16), L"?"},
    {EventGrid::kGridId, ui::WindowClass::ControlSite, ui::WS_VISIBLE | ui::WS_TABSTOP, ui::Place(10, 120, 200, 110),
     CFpspread1::kClsidText},
    {205, ui::WindowClass::Edit, ui::WS_VISIBLE | ui::WS_TABSTOP, ui::Place(10, 10, 30, 12)},
};
constexpr ui::DialogTemplate kTemplates[] = {
    {202, ui::WS_CHILD, 367, 236, L"MS Shell Dlg", L"", kTimesItems},
};

// What the page asks of the store and of the application.
struct FakeStore {
    // The table holds 16 events of three texts each: time, relay and state. Event r starts at 3 *
    // r, so the time of the sixteenth is at 45.
    std::array<std::wstring, 48> m_strEvents;
    std::vector<uint32_t> status;
    Texts errors;
    void ShowStatusText(uint32_t id) { status.push_back(id); }
    bool WriteErrorLog(const std::wstring& message, const std::wstring& file, const std::wstring& function) {
        // The parts are joined into one string so that a single comparison covers the message, the
        // file and the function.
        errors.push_back(message + L"|" + file + L"|" + function);
        return true;
    }
};
struct FakeApp {
    std::vector<unsigned> help;
    void ShowHelp(unsigned id) { help.push_back(id); }
};

class PageBase : public ui::PropertyPage {
public:
    // The page uses dialog template 202 and takes its title from string 4, "Times".
    PageBase(FakeStore* store, FakeApp* app) : PropertyPage(202, 4), m_pControls(store), m_pApp(app) {}
    FakeStore* m_pControls;
    FakeApp* m_pApp;
    ui::Button m_btnHelp;
};

// A minimal page around the code under test. The exchange attaches the grid, OnInitDialog sets up
// its columns, and each activation fills it from the event list.
class TimesPage : public CEventGridPage<PageBase> {
public:
    TimesPage(FakeStore* store, FakeApp* app) : CEventGridPage(store, app) { ResetEventTable(); }
    void DoDataExchange(ui::DataExchange* dx) override {
        ExchangeGrid(dx);
        ui::DDX_Control(dx, 277, m_btnHelp);
    }
    bool OnInitDialog() override {
        // The base class goes first, because SetUpGrid needs the grid control to be attached to
        // its window already.
        PropertyPage::OnInitDialog();
        SetUpGrid();
        return true;
    }
    bool OnSetActive() override {
        ActivateGrid();
        return PropertyPage::OnSetActive();
    }
};

// An event as the store holds it: the state is "1" or "0" here, while the grid shows and accepts
// ON and OFF.
struct Ev {
    const wchar_t* time;
    const wchar_t* relay;
    const wchar_t* state;
};

class EventGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::RegisterDialogTemplates(g_resources, kTemplates);
        RegisterEventGridMenu(g_resources);
        plat::InprocServer* server = nullptr;
        // The empty wide literal in front makes the joined path a wide string.
        ASSERT_EQ(plat::LoadInprocServer(L"" SVX_SPREADGRID_PATH, &server), plat::S_OK);
        auto reg = reinterpret_cast<plat::DllRegisterServerFn>(server->Export("DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), plat::S_OK);
    }
    void TearDown() override { ui::SetFocus(nullptr); }

    // The page in a sheet in a host window, with `rows` in the store's table.
    void Open(std::initializer_list<Ev> rows = {}) {
        // The old sheet still refers to the old page, so it has to go before the page is replaced.
        sheet.reset();
        page = std::make_unique<TimesPage>(&store, &app);
        sheet = std::make_unique<ui::PropertySheet>(L"SVXHSPropertySheet", &host, 0);
        size_t r = 0;
        for (const Ev& e : rows) {
            store.m_strEvents[3 * r] = e.time;
            store.m_strEvents[3 * r + 1] = e.relay;
            store.m_strEvents[3 * r + 2] = e.state;
            ++r;
        }
        // The list must be loaded before the sheet is created, since creating it activates the
        // page and fills the grid from the list.
        page->LoadEventsFromTable();
        sheet->AddPage(page.get());
        ASSERT_TRUE(sheet->Create(&host)) << ui::DumpWindowUtf8(host.m_hWnd);
        grid = page->m_grid.m_hWnd;
        ASSERT_NE(ui::UserDriver::Grid(grid), nullptr) << ui::DumpWindowUtf8(host.m_hWnd);
    }
    ui::grid::IGridUser& Grid() { return *ui::UserDriver::Grid(grid); }
    // Rows 1 to 16 as the grid shows them, up to the last row with text.
    std::vector<std::wstring> Rows() {
        std::vector<std::wstring> out;
        for (int row = 1; row <= 16; ++row) {
            std::wstring line = Grid().CellText(1, row) + L"|" + Grid().CellText(2, row) + L"|" + Grid().CellText(3, row);
            // A row with three empty cells becomes an empty string. Such rows are dropped only at
            // the end, so a gap between events still shows up in the result.
            out.push_back(line == L"||" ? L"" : line);
        }
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }
    // The cells are typed in column order, and it is the third one that completes the event and
    // has it stored.
    void Enter(int row, const wchar_t* time, const wchar_t* relay, const wchar_t* state) {
        user.EditCell(grid, 1, row, time);
        user.EditCell(grid, 2, row, relay);
        user.EditCell(grid, 3, row, state);
    }

    // Declared first and so destroyed last, after the sheet and the page whose grid was registered
    // in it.
    svxtest::ScopedMemoryRegistry registry;
    // Makes the module of g_app the current one, so that the page finds its template, strings and
    // menu there.
    ui::ManageState moduleState{g_app};
    ui::ControlHostWindow host;
    FakeStore store;
    FakeApp app;
    std::unique_ptr<TimesPage> page;
    std::unique_ptr<ui::PropertySheet> sheet;  // goes before its page
    ui::HWND grid = nullptr;
    ui::UserDriver user;
    ui::MessageBoxRecorder boxes;
    ui::PopupMenuRecorder menus;
};

TEST_F(EventGridTest, SetUpUsesOnlyTheGridsMembersInOrder) {
    Open({{L"1.5", L"2", L"1"}});
    const Texts transcript = Grid().Transcript();
    // The set-up is compared up to its 35th call. The three calls after that are left out here,
    // and the state list they complete is read back from cell (3, 1) further down.
    const Texts setUp(transcript.begin(), transcript.begin() + 35);
    // The order is part of the check, because a column and a row are selected first and the text
    // that follows goes to that cell. A call moved ahead of its selection would land elsewhere.
    EXPECT_EQ(setUp, (Texts{
        L"put 46 5", L"put 96 true", L"put 49 true",
        L"put 22 1", L"put 102 0", L"put -517 \"Time (min)\"",
        L"put 22 2", L"put 102 0", L"put -517 \"Relay\"",
        L"put 22 3", L"put 102 0", L"put -517 \"State\"",
        L"put 13 1",
        L"put 12 true", L"put 22 1", L"put 23 1", L"put 102 1", L"put 103 16", L"put 18 13",
        L"put 361 999.9", L"put 360 0", L"put 12 false",
        L"put 12 true", L"put 22 2", L"put 23 2", L"put 102 1", L"put 103 16", L"put 18 8",
        L"put 148 \"1\t2\t3\t4\t5\t6\"", L"put 12 false",
        L"put 12 true", L"put 22 3", L"put 23 3", L"put 102 1", L"put 103 16"}));
    // Activation: fill, then the grid is cut to its 16 rows.
    const Texts fill(transcript.begin() + 38, transcript.end());
    // The stored texts "1.5" and "1" must appear as "1.50" and "ON". The grid reports 500 rows, so
    // those from 17 on are removed before the count is set to 16.
    EXPECT_EQ(fill, (Texts{L"call 464(1, 1, 3, 16, true)", L"put 102 1", L"put 22 1", L"put -517 \"1.50\"",
                           L"put 22 2", L"put -517 \"2\"", L"put 22 3", L"put -517 \"ON\"", L"call -550()",
                           L"get 68 -> 500", L"call 471(17, 1)", L"put 68 16", L"put 102 16"}));
    EXPECT_EQ(Grid().MaxRows(), 16);
    EXPECT_EQ(Grid().Cell(1, 16).type, 13);
    EXPECT_EQ(Grid().Cell(3, 1).list, L"ON\tOFF");
    EXPECT_TRUE(Grid().Failures().empty());
}

TEST_F(EventGridTest, ANewRowIsStoredWhenCompleteAndShownInTimeOrder) {
    Open({{L"5", L"1", L"1"}});
    user.EditCell(grid, 1, 2, L"2.5");
    user.EditCell(grid, 2, 2, L"3");
    EXPECT_EQ(page->GetEventCount(), 1) << "nothing stored before all three cells hold a value";
    EXPECT_EQ(page->IsGridChanged(1), 0);
    // The state completes the event. The list is then shown again in time order, so the event
    // typed in row 2 moves to row 1 and the one at 5.00 moves down.
    user.EditCell(grid, 3, 2, L"OFF");
    EXPECT_EQ(Rows(), (Texts{L"2.50|3|OFF", L"5.00|1|ON"}));
    EXPECT_EQ(page->IsGridChanged(1), 1);
    EXPECT_TRUE(boxes.Take().empty());
    EXPECT_TRUE(Grid().Failures().empty());
}

TEST_F(EventGridTest, EditsOfAnEvent) {
    struct Case {
        const char* name;
        int col;
        const wchar_t* text;
        Texts rows;
        Texts messages;
    };
    // Every case edits row 2 of the same three events. An accepted time is rounded and sorted in,
    // so 2.499 becomes 2.50 and 4 moves the event to the end. A refused time puts the event's old
    // time back in the cell as "2.000000", not with the two decimals of a filled row.
    const Case cases[] = {
        {"relay replaced in place", 2, L"6", {L"1.00|1|ON", L"2.00|6|OFF", L"3.00|3|ON"}, {}},
        {"state replaced in place", 3, L"ON", {L"1.00|1|ON", L"2.00|2|ON", L"3.00|3|ON"}, {}},
        {"a new time moves the event", 1, L"4", {L"1.00|1|ON", L"3.00|3|ON", L"4.00|2|OFF"}, {}},
        {"its own time typed again", 1, L"2.00", {L"1.00|1|ON", L"2.00|2|OFF", L"3.00|3|ON"}, {}},
        {"rounded to two decimals", 1, L"2.499", {L"1.00|1|ON", L"2.50|2|OFF", L"3.00|3|ON"}, {}},
        {"another event's time", 1, L"3", {L"1.00|1|ON", L"2.000000|2|OFF", L"3.00|3|ON"}, {L"Duplicate time value"}},
        {"out of range", 1, L"1000", {L"1.00|1|ON", L"2.000000|2|OFF", L"3.00|3|ON"}, {L"Time value out of range"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid is opened anew for each case, so an edit does not carry over into the next one.
        Open({{L"1", L"1", L"1"}, {L"2", L"2", L"0"}, {L"3", L"3", L"1"}});
        user.EditCell(grid, c.col, 2, c.text);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(boxes.TakeTexts(), c.messages);
    }
}

TEST_F(EventGridTest, ADuplicateTimeInANewRowIsRefusedAndTheRowCleared) {
    Open({{L"1", L"1", L"1"}});
    // Typing the time succeeds because it is checked only on leaving the cell. The next edit has
    // to leave it and is cancelled. "1.00" clashes with the stored "1", so the times are compared
    // as numbers and not as texts.
    EXPECT_TRUE(user.EditCell(grid, 1, 2, L"1.00"));
    EXPECT_FALSE(user.EditCell(grid, 2, 2, L"2")) << "leaving the time cell is cancelled";
    EXPECT_EQ(boxes.TakeTexts(), Texts{L"Duplicate time value"});
    EXPECT_EQ(Rows(), Texts{L"1.00|1|ON"});
    // After the refusal the user is still in the time cell of row 2, which has been cleared for
    // another try.
    EXPECT_EQ(Grid().ActiveCol(), 1);
    EXPECT_EQ(Grid().ActiveRow(), 2);
    EXPECT_EQ(page->GetEventCount(), 1);
    EXPECT_EQ(page->IsGridChanged(1), 0);
}

TEST_F(EventGridTest, AnEmptyTimeCellIsNoDuplicate) {
    // The stored event is at time 0 on purpose: an empty cell read as a number would also give 0
    // and be taken for a duplicate.
    Open({{L"0", L"1", L"1"}});
    user.ClickCell(grid, 1, 3);
    EXPECT_TRUE(user.LeaveCell(grid, 2, 3)) << "an empty time is not 0.00";
    EXPECT_TRUE(boxes.Take().empty());
}

TEST_F(EventGridTest, LeavingTheGridWithADuplicateTimeIsCancelledAndKeepsTheFocus) {
    Open({{L"1", L"1", L"1"}});
    ui::HWND field = ui::GetDlgItem(page->m_hWnd, 205);
    user.EditCell(grid, 1, 2, L"1");
    // Here the focus goes from the grid to another control and not from cell to cell, so the time
    // must be checked on this way out as well.
    EXPECT_FALSE(user.LeaveGrid(grid, field));
    EXPECT_EQ(boxes.TakeTexts(), Texts{L"Duplicate time value"});
    EXPECT_EQ(ui::GetFocus(), grid);
    EXPECT_EQ(Rows(), Texts{L"1.00|1|ON"});
}

TEST_F(EventGridTest, TheSixteenthEventFillsTheGridAndASeventeenthIsRefused) {
    std::vector<std::wstring> times;
    Open();
    // The times rise with the row, so sorting leaves each event where it was typed and the next
    // row is free for the next event.
    for (int i = 1; i <= 16; ++i) {
        times.push_back(plat::FormatInt(i));
        Enter(i, times.back().c_str(), L"1", L"ON");
    }
    EXPECT_EQ(page->GetEventCount(), 16);
    EXPECT_TRUE(boxes.Take().empty());
    // A 17th row the grid lets the user reach.
    Grid().ClearTranscript();
    // Activation has cut the grid to 16 rows, so the count is raised to make a 17th row reachable.
    // The limit of the event list must then hold without help from the grid.
    page->m_grid.SetLong(CFpspread1::kMaxRows, 17);
    Enter(17, L"20", L"2", L"OFF");
    EXPECT_EQ(boxes.TakeTexts(), Texts{EventGrid::kListFullText});
    EXPECT_EQ(page->GetEventCount(), 16);
    // The refused row is cleared, so the grid does not show an event that the list does not hold.
    EXPECT_EQ(Grid().CellText(1, 17), L"");
    page->StoreEventsToTable();
    EXPECT_EQ(store.m_strEvents[45], L"16.00");
    std::array<CEventItem, 16> copy;
    page->CopyEvents(copy);
    EXPECT_EQ(copy[15].m_dTime, 16.0);
}

TEST_F(EventGridTest, TheMenuDeletesAnEventOrClearsTheList) {
    Open({{L"1", L"1", L"1"}, {L"2", L"2", L"0"}, {L"3", L"3", L"1"}});
    // The choice has to be set before the right click, because the recorder answers the menu while
    // it is open.
    menus.Choose(EventGrid::kDeleteEventCommand);
    user.RightClickCell(grid, 1, 2, {40, 50});
    const auto calls = menus.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, page->m_hWnd);
    EXPECT_EQ(calls[0].at.x, 40);
    EXPECT_TRUE(calls[0].items[0].Enabled());
    EXPECT_EQ(Rows(), (Texts{L"1.00|1|ON", L"3.00|3|ON"}));
    EXPECT_EQ(page->IsGridChanged(0), 1);

    // A row without an event: nothing removed, the grid refilled all the same.
    menus.Choose(EventGrid::kDeleteEventCommand);
    // Row 9 lies beyond the two remaining events, so the command finds nothing to remove and the
    // count stays at 2.
    user.RightClickCell(grid, 1, 9);
    EXPECT_EQ(page->GetEventCount(), 2);
    EXPECT_EQ(page->IsGridChanged(1), 1);

    menus.Choose(EventGrid::kClearListCommand);
    // The row clicked does not matter for this command: it empties the whole list and not only row
    // 1.
    user.RightClickCell(grid, 1, 1);
    EXPECT_EQ(page->GetEventCount(), 0);
    EXPECT_TRUE(Rows().empty());
    // Discards the menus recorded so far, so that the next Take returns just the one opened on the
    // empty list.
    menus.Take();

    // With no event both commands are disabled.
    menus.Choose(EventGrid::kClearListCommand);
    user.RightClickCell(grid, 1, 1);
    const auto empty = menus.Take();
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_FALSE(empty[0].items[0].Enabled());
    EXPECT_FALSE(empty[0].items[1].Enabled());
    EXPECT_EQ(empty[0].chosen, 0u) << "a disabled command cannot be picked";
    EXPECT_TRUE(page->IsGridChanged(1));
    EXPECT_TRUE(Grid().Failures().empty());
}

TEST_F(EventGridTest, WithoutItsMenuARightClickIsWrittenToTheErrorLog) {
    // This module gets the dialog templates, so the page can be created, but not the event menu.
    ui::RegisterDialogTemplates(g_bare, kTemplates);
    // Takes the place of the fixture's module until the end of the test. It must come before Open,
    // so that the page is created with this module current.
    ui::ManageState bare(g_bareApp);
    Open({{L"1", L"1", L"1"}});
    user.RightClickCell(grid, 1, 1);
    EXPECT_TRUE(menus.Take().empty());
    EXPECT_EQ(store.errors,
              Texts{L"Null Pointer exception from Menu item|TimesPage|CTimesPage::RightClickFpspread1()"});
    // Without a menu the click has no other effect, and the event under it is kept.
    EXPECT_EQ(page->GetEventCount(), 1);
}

TEST_F(EventGridTest, ClicksShowTheColumnsHelpAndF1OpensTheTimesPagesHelp) {
    Open();
    user.ClickCell(grid, 1, 1);
    user.ClickCell(grid, 2, 1);
    user.ClickCell(grid, 3, 1);
    // Each column has its own status text, and the three clicks must report them in the order in
    // which they were made.
    EXPECT_EQ(store.status, (std::vector<uint32_t>{262, 263, 264}));
    store.status.clear();
    user.PressKeyInGrid(grid, ui::VK_F1);
    EXPECT_EQ(store.status, std::vector<uint32_t>{157});
    EXPECT_EQ(app.help, std::vector<unsigned>{202});
    // F1 moves the focus out of the grid to the help button. The flag checked next must be 0 once
    // that is done, or it would still be set when the user returns to the grid.
    EXPECT_EQ(ui::GetFocus(), page->m_btnHelp.m_hWnd);
    EXPECT_EQ(page->m_bSuppressValidation, 0);
}

TEST_F(EventGridTest, StoredEventsCarryTwoDecimalsAndOnlyAChangedListIsStored) {
    Open({{L"1", L"1", L"1"}});
    page->StoreEventsToTable();
    // The text "1" tells the two cases apart: had the list been written, the time would read
    // "1.00".
    EXPECT_EQ(store.m_strEvents[0], L"1") << "an unchanged list leaves the table alone";
    Enter(2, L"7.125", L"4", L"OFF");
    page->StoreEventsToTable();
    EXPECT_EQ(page->IsGridChanged(1), 0);
    // Once the list has changed, all of it is rewritten, so the first time becomes "1.00" too.
    // 7.125 lies exactly between two values and is stored as "7.12". The seventh text is where a
    // third event would begin and must be empty.
    EXPECT_EQ((Texts{store.m_strEvents.begin(), store.m_strEvents.begin() + 7}),
              (Texts{L"1.00", L"1", L"1", L"7.12", L"4", L"0", L""}));
}

}  // namespace
}  // namespace editor
