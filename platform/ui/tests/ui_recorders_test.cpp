// Message boxes, context help, pop-up menus, the help key and the hook chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/App.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageHook.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/UserDriver.h"
#include "testsupport/TestSupport.h"

namespace ui = plat::ui;
using ui::HWND;

namespace {

using Texts = std::vector<std::wstring>;

// AfxMessageBox(228) finds its text here by id.
constexpr plat::StringEntry kStrings[] = {{228, L"Duplicate time value"}};
// Must stay above g_app, which takes a reference to it; globals of one source file are built in
// the order they are written.
plat::ResourceModule g_module(L"uitest-recorders", kStrings);
ui::ControlModuleApp g_app(g_module, L"SVXMethodEditor");

// The item ids are the command ids that the page's message map handles.
constexpr ui::MenuItemTemplate kEventItems[] = {{32772, L"Delete Event"}, {32773, L"Clear List"}};
constexpr ui::MenuPopupTemplate kPopups[] = {{L"PopUpMenu", kEventItems}};
constexpr ui::MenuTemplate kMenus[] = {{218, kPopups}};

constexpr ui::DialogItem kItems[] = {
    {209, ui::WindowClass::Edit, ui::WS_VISIBLE | ui::WS_TABSTOP, ui::Place(10, 10, 30, 12)},
};

// Records commands, timers and help requests in one list, so the tests can check their order
// against each other.
class Page : public ui::Dialog {
public:
    Texts seen;
    bool enableItems = false;
    // The state of both items is set before tracking, and "menu closed" is added only after
    // TrackPopupMenu has returned and the menu is destroyed. A command that were sent during
    // tracking would therefore stand before that entry.
    void ShowMenu() {
        ui::Menu menu;
        if (!menu.LoadMenu(218)) return seen.push_back(L"no menu");
        ui::Menu* popup = menu.GetSubMenu(0);
        const ui::UINT state = enableItems ? ui::MF_ENABLED : (ui::MF_GRAYED | ui::MF_DISABLED);
        // MF_BYCOMMAND makes the first argument an item id, not a position.
        popup->EnableMenuItem(32772, ui::MF_BYCOMMAND | state);
        popup->EnableMenuItem(32773, ui::MF_BYCOMMAND | state);
        const ui::Point at = ui::GetCursorPos();
        popup->TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RIGHTBUTTON, at.x, at.y, this);
        menu.DestroyMenu();
        seen.push_back(L"menu closed");
    }
    void OnDeleteEvent() { seen.push_back(L"delete event"); }
    void OnTimer(uintptr_t id) { seen.push_back(L"timer " + std::to_wstring(id)); }
    void OnClearList() { seen.push_back(L"clear list"); }
    // A null info is recorded as -1. Returning true reports the request as handled.
    bool OnHelpInfo(ui::HELPINFO* info) override {
        seen.push_back(L"help from " + std::to_wstring(info ? info->ctrlId : -1));
        return true;
    }
    static const ui::MessageEntry kMessages[];
    std::span<const ui::MessageEntry> GetMessageMap() const override;
};
constexpr ui::MessageEntry Page::kMessages[] = {
    ui::OnCommand<&Page::OnDeleteEvent>(32772),
    ui::OnCommand<&Page::OnClearList>(32773),
    ui::OnWmTimer<&Page::OnTimer>(),
};
std::span<const ui::MessageEntry> Page::GetMessageMap() const { return kMessages; }

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::RegisterMenuTemplates(g_module, kMenus);
        ASSERT_TRUE(page.CreateIndirect({204, ui::WS_VISIBLE, 200, 100, L"MS Shell Dlg", L"", kItems}));
    }
    void TearDown() override {
        // Focus and active window outlast the fixture, so both are dropped before the page goes
        // away.
        ui::SetFocus(nullptr);
        ui::SetActiveWindow(nullptr);
    }
    // Declared before page, so g_app is current when the page is built and remains so until after
    // it is destroyed.
    ui::ManageState state{g_app};
    Page page;
    ui::UserDriver user;
};

TEST_F(RecorderTest, MessageBoxesAreRecordedAndAnsweredAsScripted) {
    ui::MessageBoxRecorder boxes;
    ui::SetActiveWindow(page.m_hWnd);
    // Scripts one answer, which the first box uses up; the second box then returns IDOK.
    boxes.Answer(ui::IDNO);
    EXPECT_EQ(ui::MessageBox(ui::GetActiveWindow(), L"Valid entry range is 35 to 210", L"HS Heron",
                             ui::MB_ICONEXCLAMATION | ui::MB_TASKMODAL),
              ui::IDNO);
    // The framework's box: the active window owns it, the application's title is its caption.
    EXPECT_EQ(ui::AfxMessageBox(228, ui::MB_ICONEXCLAMATION), ui::IDOK);
    const auto calls = boxes.Take();
    ASSERT_EQ(calls.size(), 2u);
    // 204 is the id in the page's template.
    EXPECT_EQ(calls[0].ownerId, 204);
    EXPECT_EQ(calls[0].caption, L"HS Heron");
    EXPECT_EQ(calls[0].style, ui::MB_ICONEXCLAMATION | ui::MB_TASKMODAL);
    EXPECT_EQ(calls[1].text, L"Duplicate time value");
    EXPECT_EQ(calls[1].caption, L"SVXMethodEditor");
    EXPECT_EQ(calls[1].owner, page.m_hWnd);
}

TEST_F(RecorderTest, APickedCommandArrivesAfterThePopUpHasClosed) {
    ui::PopupMenuRecorder menus;
    page.enableItems = true;
    // The choice is scripted beforehand, because ShowMenu returns only once the menu has closed.
    menus.Choose(32773);
    ui::SetCursorPos({40, 50});
    page.ShowMenu();
    EXPECT_EQ(page.seen, (Texts{L"menu closed"})) << "the command is posted, not sent";
    // Runs the waiting messages, and only now does the posted command reach OnClearList.
    ui::UserDriver::Idle();
    EXPECT_EQ(page.seen, (Texts{L"menu closed", L"clear list"}));
    const auto calls = menus.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ownerId, 204);
    EXPECT_EQ(calls[0].at.x, 40);
    EXPECT_EQ(calls[0].items.size(), 2u);
    EXPECT_EQ(calls[0].items[0].text, L"Delete Event");
    EXPECT_EQ(calls[0].chosen, 32773u);
}

TEST_F(RecorderTest, AGrayedCommandCannotBePicked) {
    ui::PopupMenuRecorder menus;
    page.enableItems = false;
    // The script asks for an item that ShowMenu grays. The call is still recorded, but with 0 as
    // the chosen id, and no command follows even after the queue has run.
    menus.Choose(32772);
    page.ShowMenu();
    ui::UserDriver::Idle();
    EXPECT_EQ(page.seen, (Texts{L"menu closed"}));
    const auto calls = menus.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].items[0].Enabled());
    EXPECT_EQ(calls[0].chosen, 0u);
}

TEST_F(RecorderTest, HelpCallsAreRecordedAndAMissingFileOpensNoWindow) {
    svxtest::TempDir dir;
    const std::wstring file = dir.WFile("SVXHSHelp.chm");
    ui::HelpRecorder help;
    // The file does not exist yet, so no window comes back. The same call succeeds below once an
    // empty file of that name is there.
    EXPECT_EQ(ui::HtmlHelp(nullptr, file, ui::HH_HELP_CONTEXT, 202), nullptr);
    { FILE* f = std::fopen(dir.File("SVXHSHelp.chm").c_str(), "w"); std::fclose(f); }
    EXPECT_NE(ui::HtmlHelp(nullptr, file, ui::HH_HELP_CONTEXT, 202), nullptr);
    const auto calls = help.Take();
    ASSERT_EQ(calls.size(), 2u);
    // Both calls are recorded, the failed one too; the last field tells whether a window opened.
    EXPECT_EQ(calls[1], (ui::HelpCall{nullptr, file, ui::HH_HELP_CONTEXT, 202, true}));
    EXPECT_FALSE(calls[0].opened);
}

TEST_F(RecorderTest, F1InAFieldIsAHelpRequestOfItsPage) {
    ui::UserDriver driver(page.m_hWnd);
    driver.Focus(driver.Find(209));
    // The key goes to the edit, but the page's OnHelpInfo receives the request, with the edit's id
    // in it.
    driver.PressF1();
    EXPECT_EQ(page.seen, (Texts{L"help from 209"}));
}

TEST_F(RecorderTest, HooksRunNewestFirstAndReachOlderOnesOnlyThroughCallNext) {
    // Static, because hook procedures are plain function pointers and their lambdas can capture
    // nothing.
    static Texts order;
    static ui::HHOOK older = nullptr, newer = nullptr;
    static bool swallow = false;
    // The list survives a repeated run of the test in the same process, so it starts by emptying
    // it.
    order.clear();
    older = ui::SetWindowsHookEx(ui::WH_GETMESSAGE, [](int code, ui::WPARAM w, ui::LPARAM l) -> ui::LRESULT {
        order.push_back(L"older");
        return ui::CallNextHookEx(older, code, w, l);
    }, nullptr, 0);
    newer = ui::SetWindowsHookEx(ui::WH_GETMESSAGE, [](int code, ui::WPARAM w, ui::LPARAM l) -> ui::LRESULT {
        order.push_back(L"newer");
        // For this hook type the last parameter points to the message being fetched; clearing it
        // in place changes what the loop goes on to handle.
        if (swallow) *reinterpret_cast<ui::MSG*>(l) = {};
        return ui::CallNextHookEx(newer, code, w, l);
    }, nullptr, ui::GetCurrentThreadId());
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    // A hook for a thread id other than the current one is refused with null.
    EXPECT_EQ(ui::SetWindowsHookEx(ui::WH_GETMESSAGE, [](int, ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 0; },
                                   nullptr, ui::GetCurrentThreadId() + 1000),
              nullptr)
        << "another thread's hook";

    ui::UserDriver driver(page.m_hWnd);
    driver.Focus(driver.Find(209));
    driver.PressKey('5', L'5');
    // Three messages pass through two hooks each, which makes six entries.
    EXPECT_EQ(order, (Texts{L"newer", L"older", L"newer", L"older", L"newer", L"older"}))
        << "key down, character, key up";
    EXPECT_EQ(ui::GetWindowText(driver.Find(209)), L"5");
    // A message the hook turns into message 0 reaches nobody.
    swallow = true;
    driver.PressKey('6', L'6');
    EXPECT_EQ(ui::GetWindowText(driver.Find(209)), L"5");
    // Static as well, so it is reset for a later run.
    swallow = false;
    EXPECT_TRUE(ui::UnhookWindowsHookEx(newer));
    EXPECT_TRUE(ui::UnhookWindowsHookEx(older));
    EXPECT_EQ(ui::HookCount(), 0);
}

}  // namespace

namespace {

TEST_F(RecorderTest, TimersFireOnlyWhenTimePassesAndNotOnceKilled) {
    page.SetTimer(1, 500);
    page.SetTimer(2, 100);
    // 400 ms cover four periods of timer 2, yet the loop delivers a single "timer 2": ticks that
    // are still waiting do not pile up.
    ui::ElapseTimers(400);
    EXPECT_TRUE(page.seen.empty()) << "WM_TIMER comes from the message loop";
    ui::UserDriver::Idle();
    EXPECT_EQ(page.seen, (Texts{L"timer 2"}));
    page.seen.clear();
    // Now 500 ms have passed in all, so both timers are due. Timer 2 is killed before the loop
    // runs, which leaves only "timer 1".
    ui::ElapseTimers(100);
    EXPECT_TRUE(page.KillTimer(2));
    ui::UserDriver::Idle();
    EXPECT_EQ(page.seen, (Texts{L"timer 1"})) << "the killed timer's pending message is withdrawn";
    EXPECT_FALSE(page.KillTimer(2));
    // Timer 1 was not killed; it goes with its window.
    page.DestroyWindow();
    EXPECT_TRUE(ui::ActiveTimers().empty());
}

}  // namespace
