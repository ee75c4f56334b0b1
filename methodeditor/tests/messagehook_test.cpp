// The editor dialog's message hook: keyboard messages offered once to the
// module's pre-translation, handled ones turned into message 0, every message
// passed down the chain, and one hook per dialog that goes with it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/App.h"
#include "platform/ui/MessageHook.h"

#include "EditorMessageHook.h"

namespace editor {
namespace {

namespace ui = plat::ui;

constexpr plat::StringEntry kStrings[] = {{1, L"hook test"}};
// The module and its string table are globals because each test builds a TabApp on them, and they
// have to outlive it.
plat::ResourceModule g_resources(L"messagehook-test", kStrings);

// A module whose pre-translation handles Tab and records what it is offered.
class TabApp : public ui::ControlModuleApp {
public:
    TabApp() : ControlModuleApp(g_resources, L"messagehook-test") {}
    std::vector<ui::UINT> offered;
    // The message is recorded before the decision, so the list also holds offers that were turned
    // down. Returning true means handled.
    bool PreTranslateMessage(ui::MSG* msg) override {
        offered.push_back(msg->message);
        return msg->message == ui::WM_KEYDOWN && msg->wParam == ui::VK_TAB;
    }
};

// An older hook of someone else's, below the editor's: what reaches it.
std::vector<ui::MSG> g_below;
ui::HHOOK g_belowHook = nullptr;
// The lParam points to the MSG being processed. It is copied because the pointer is good only
// during the call, while the tests look at the message afterwards.
ui::LRESULT BelowProc(int code, ui::WPARAM wParam, ui::LPARAM lParam) {
    g_below.push_back(*reinterpret_cast<ui::MSG*>(lParam));
    return ui::CallNextHookEx(g_belowHook, code, wParam, lParam);
}

class MessageHookTest : public ::testing::Test {
protected:
    // A new hook goes to the front of the chain. This one is installed before the test body
    // creates any editor hook, so it sees messages after the editor's hooks have dealt with them.
    // The record is global and would otherwise carry over from the previous test.
    void SetUp() override {
        g_below.clear();
        g_belowHook = ui::SetWindowsHookEx(ui::WH_GETMESSAGE, &BelowProc, nullptr, ui::GetCurrentThreadId());
        ASSERT_NE(g_belowHook, nullptr);
    }
    void TearDown() override { ui::UnhookWindowsHookEx(g_belowHook); }
    // The lParam of 7 is there to be seen disappearing: a handled message must arrive below with
    // lParam 0.
    static void Send(ui::UINT message, ui::WPARAM wParam) { ui::RunMessageLoopStep({nullptr, message, wParam, 7}); }
    TabApp app;
};

TEST_F(MessageHookTest, KeyboardMessagesAreOfferedAndAHandledOneBecomesMessageZero) {
    // The hook works with a pointer to the app. The app is a fixture member and the hook a local,
    // so the hook is gone first.
    CEditorMessageHook hook(&app);
    ASSERT_TRUE(hook.Install());
    struct Case {
        const char* name;
        ui::UINT message;
        ui::WPARAM wParam;
        bool offered;
        ui::UINT passedOn;  // the message the next hook gets
    };
    // The choice goes by message number, from WM_KEYDOWN up to WM_UNICHAR, with Delete in wParam
    // as the exception. The WM_HELP case carries VK_TAB to show that no other key gets this
    // treatment outside the keyboard range.
    const Case cases[] = {
        {"Tab, handled", ui::WM_KEYDOWN, ui::VK_TAB, true, ui::WM_NULL},
        {"a key the module leaves", ui::WM_KEYDOWN, 'A', true, ui::WM_KEYDOWN},
        {"a typed character", ui::WM_CHAR, 'a', true, ui::WM_CHAR},
        {"the last keyboard message", ui::WM_UNICHAR, 'a', true, ui::WM_UNICHAR},
        {"Delete in any message", ui::WM_TIMER, ui::VK_DELETE, true, ui::WM_TIMER},
        {"no keyboard message", ui::WM_TIMER, 1, false, ui::WM_TIMER},
        {"a message before the keyboard's", ui::WM_HELP, ui::VK_TAB, false, ui::WM_HELP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.offered.clear();
        g_below.clear();
        Send(c.message, c.wParam);
        EXPECT_EQ(app.offered, c.offered ? std::vector<ui::UINT>{c.message} : std::vector<ui::UINT>{});
        // Exactly one message must arrive even when it was handled, since the hook passes it on as
        // WM_NULL instead of dropping it. The checks below read element 0, so the test stops here
        // if there is none.
        ASSERT_EQ(g_below.size(), 1u);
        EXPECT_EQ(g_below[0].message, c.passedOn);
        if (c.passedOn == ui::WM_NULL) {
            EXPECT_EQ(g_below[0].wParam, 0u);
            EXPECT_EQ(g_below[0].lParam, 0);
        }
    }
}

TEST_F(MessageHookTest, EachDialogHasItsOwnHookAndClosingOneLeavesTheOther) {
    auto first = std::make_unique<CEditorMessageHook>(&app);
    auto second = std::make_unique<CEditorMessageHook>(&app);
    ASSERT_TRUE(first->Install());
    ASSERT_TRUE(second->Install());
    EXPECT_NE(first->Handle(), second->Handle());
    // Two editor hooks and the one from SetUp.
    EXPECT_EQ(ui::HookCount(), 3);

    Send(ui::WM_KEYDOWN, 'A');
    // The module does not handle 'A', so the older editor hook still receives a WM_KEYDOWN and
    // must know that it has already been offered.
    EXPECT_EQ(app.offered.size(), 1u) << "asked once, by the newest hook";
    EXPECT_EQ(g_below.size(), 1u) << "and passed down through both";

    // The first dialog goes (not the latest): the second's hook stays and works.
    first.reset();
    EXPECT_EQ(ui::HookCount(), 2);
    app.offered.clear();
    g_below.clear();
    Send(ui::WM_KEYDOWN, ui::VK_TAB);
    EXPECT_EQ(app.offered.size(), 1u);
    ASSERT_EQ(g_below.size(), 1u);
    EXPECT_EQ(g_below[0].message, ui::WM_NULL);

    second.reset();
    EXPECT_EQ(ui::HookCount(), 1);
    app.offered.clear();
    // With both editor hooks gone, even Tab is no longer offered, and the one hook still counted
    // is the fixture's.
    Send(ui::WM_KEYDOWN, ui::VK_TAB);
    EXPECT_TRUE(app.offered.empty());
}

TEST_F(MessageHookTest, AHookBetweenTwoOfTheEditorsStillGetsEveryMessage) {
    CEditorMessageHook lower(&app);
    ASSERT_TRUE(lower.Install());
    // A lambda used as a hook procedure cannot capture, so what it needs is static. Statics keep
    // their contents when the test is repeated, hence the clear.
    static std::vector<ui::UINT> between;
    static ui::HHOOK betweenHook = nullptr;
    between.clear();
    betweenHook = ui::SetWindowsHookEx(
        ui::WH_GETMESSAGE,
        [](int code, ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
            between.push_back(reinterpret_cast<ui::MSG*>(lParam)->message);
            return ui::CallNextHookEx(betweenHook, code, wParam, lParam);
        },
        nullptr, ui::GetCurrentThreadId());
    CEditorMessageHook upper(&app);
    // Installed last, so it is called first: upper, between, lower, then the fixture's hook.
    ASSERT_TRUE(upper.Install());

    Send(ui::WM_KEYDOWN, 'B');
    // The lower editor hook must not offer the key again, although a foreign hook ran between the
    // two.
    EXPECT_EQ(app.offered.size(), 1u);
    EXPECT_EQ(between, std::vector<ui::UINT>{ui::WM_KEYDOWN});
    EXPECT_EQ(g_below.size(), 1u) << "the chain goes on below the lower editor hook";
    // No object owns this hook, so the test removes it by hand. It is taken from the middle of the
    // chain while both editor hooks are still installed.
    ui::UnhookWindowsHookEx(betweenHook);
}

}  // namespace
}  // namespace editor
