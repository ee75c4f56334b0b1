// Dialogs, data exchange, property sheets and keyboard navigation through the
// thread's message hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/App.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageHook.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UserDriver.h"

namespace ui = plat::ui;
using ui::HWND;

namespace {

using Texts = std::vector<std::wstring>;

// Compares what a sheet tells its pages, and where the focus ends up, with exact expectations.
// Page and dialog overrides append lines to one shared log, g_calls, which the tests compare
// whole, so an extra or misplaced call fails as surely as a lost one. The tables supply captions
// and windows: the suite setup registers the templates, after which hosts, sheets and pages are
// created from them by id. A fixture member keeps g_app's module state in force for the length of
// each test, and later tests drive real focus and key messages through a message hook.
constexpr plat::StringEntry kStrings[] = {{3, L"Temperatures"}, {4, L"Times"}, {5, L"Options"}, {205, L"Relay Events"}};
plat::ResourceModule g_module(L"uitest", kStrings);
ui::ControlModuleApp g_app(g_module, L"uitest");

// Tab needs both bits to stop on a field. Item 212 loses the first when the page hides it and 213
// is disabled, so the Tab test meets two different reasons to skip.
constexpr uint32_t kField = ui::WS_VISIBLE | ui::WS_TABSTOP;
// Both pages use the ids 209 and 277, as the editor's pages do.
constexpr ui::DialogItem kTemperatureItems[] = {
    {209, ui::WindowClass::Edit, kField, ui::Place(10, 10, 30, 12)},
    {210, ui::WindowClass::Edit, kField, ui::Place(10, 30, 30, 12)},
    {212, ui::WindowClass::Edit, kField, ui::Place(10, 50, 30, 12)},  // hidden by the page
    {213, ui::WindowClass::Edit, kField | ui::WS_DISABLED, ui::Place(10, 70, 30, 12)},
    {277, ui::WindowClass::Button, kField | ui::BS_AUTOCHECKBOX | ui::BS_PUSHLIKE, ui::Place(90, 5, 19, 10), L"?"},
};
constexpr ui::DialogItem kTimesItems[] = {
    {209, ui::WindowClass::Edit, kField, ui::Place(10, 10, 30, 12)},
    {258, ui::WindowClass::Button, ui::WS_VISIBLE | ui::BS_GROUPBOX, ui::Place(5, 40, 100, 50), L"Relay Events"},
};
constexpr ui::DialogItem kHostItems[] = {
    {1000, ui::WindowClass::Edit, kField, ui::Place(0, 0, 10, 10)},
};
// Rows 201, 202 and 205 lack WS_VISIBLE, so their windows start hidden until the sheet or the test
// shows them. No row has the id 999, which the failing Create below depends on.
constexpr ui::DialogTemplate kTemplates[] = {
    {201, ui::WS_CHILD, 367, 236, L"MS Shell Dlg", L"", kTemperatureItems},
    {202, ui::WS_CHILD, 367, 236, L"MS Shell Dlg", L"", kTimesItems},
    {203, ui::WS_CHILD, 300, 200, L"MS Shell Dlg", L"", {}},
    {205, ui::WS_CHILD | ui::WS_SYSMENU, 458, 302, L"MS Shell Dlg", L"", {}},
    {900, ui::WS_VISIBLE, 100, 100, L"MS Shell Dlg", L"host", kHostItems},
};

// Everything the pages are told, in order.
Texts g_calls;

// Logs each notification before passing it to the base class, so the log keeps the order in which
// the sheet asked.
class TestPage : public ui::PropertyPage {
public:
    TestPage(ui::UINT id, ui::UINT caption, const wchar_t* name) : PropertyPage(id, caption), m_name(name) {}
    bool veto = false;
    std::wstring value = L"35";

    // Item 212 exists only in template 201. On a page built from 202 the lookup gives null and the
    // hiding is skipped, which lets one class serve both templates.
    bool OnInitDialog() override {
        g_calls.push_back(m_name + L" init");
        const bool ok = PropertyPage::OnInitDialog();
        if (HWND trapHigh = ui::GetDlgItem(m_hWnd, 212)) ui::ShowWindow(trapHigh, ui::SW_HIDE);
        return ok;
    }
    bool OnSetActive() override {
        g_calls.push_back(m_name + L" setactive");
        return PropertyPage::OnSetActive();
    }
    // With veto set, the && stops before the base call and the result is false, which makes the
    // sheet keep this page.
    bool OnKillActive() override {
        g_calls.push_back(m_name + L" killactive" + (veto ? L" (veto)" : L""));
        return !veto && PropertyPage::OnKillActive();
    }
    // Runs for both directions of exchange. The first run also attaches m_edit, so m_edit has no
    // window until the page has been created.
    void DoDataExchange(ui::DataExchange* dx) override {
        ui::DDX_Control(dx, 209, m_edit);
        ui::DDX_Text(dx, 209, value);
    }
    void OnKillFocus209() { g_calls.push_back(m_name + L" killfocus 209"); }
    static const ui::MessageEntry kMessages[];
    std::span<const ui::MessageEntry> GetMessageMap() const override;

    ui::Edit m_edit;
    std::wstring m_name;
};
constexpr ui::MessageEntry TestPage::kMessages[] = {
    ui::OnEnKillFocus<&TestPage::OnKillFocus209>(209),
};
// Defined after the table because a span needs the array's size, and the declaration inside the
// class gives none.
std::span<const ui::MessageEntry> TestPage::GetMessageMap() const { return kMessages; }

class DialogTest : public ::testing::Test {
protected:
    // gtest calls this once for each suite, so the same table is registered again for SheetTest,
    // which inherits it. Registration has to accept that repeat.
    static void SetUpTestSuite() { ui::RegisterDialogTemplates(g_module, kTemplates); }
    void SetUp() override { g_calls.clear(); }
    // TearDown runs before the fixture's members are destroyed, so in SheetTest the focus leaves
    // windows that still exist. A line logged by this is cleared by the next SetUp.
    void TearDown() override { ui::SetFocus(nullptr); }
    // As a base class member it is built before the derived fixture's windows and destroyed after
    // them, so their teardown also runs under g_app.
    ui::ManageState state{g_app};
};

// A host dialog with a sheet of two pages: Temperatures, the start page, and Times.
class SheetTest : public DialogTest {
protected:
    // The base call clears the log first; creating the sheet then writes the start page's lines,
    // so a test that doesn't clear again begins with those two.
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(host.Create(900));
        sheet.AddPage(&temps);
        sheet.AddPage(&times);
        ASSERT_TRUE(sheet.Create());
    }
    // Declaration order matters: the sheet holds the addresses of the host and both pages, and
    // reverse destruction ends the sheet before any of them.
    ui::Dialog host;
    TestPage temps{201, 3, L"temps"}, times{202, 4, L"times"};
    ui::PropertySheet sheet{L"SVXHSPropertySheet", &host, 0};
};

class EditorDialog : public ui::Dialog {
public:
    EditorDialog() : Dialog(205) {}
    // Logs the parent's control id from within the call, or -1 without a parent, so the log line
    // shows the parent was already linked at that moment.
    bool OnInitDialog() override {
        g_calls.push_back(L"dialog init, parent " + std::to_wstring(GetParent() ? GetParent()->GetDlgCtrlID() : -1));
        return Dialog::OnInitDialog();
    }
};

TEST_F(DialogTest, OnInitDialogRunsInsideCreateAsAChildOfTheControlsWindow) {
    ui::Dialog host;
    ASSERT_TRUE(host.Create(900));
    ui::Wnd control;  // the control's window inside the host
    control.Attach(ui::CreateWindowObject(ui::WindowClass::Generic, host.m_hWnd, 7, ui::WS_CHILD | ui::WS_VISIBLE, {}));
    EditorDialog dialog;
    ASSERT_TRUE(dialog.Create(205, &control));
    EXPECT_EQ(g_calls, (Texts{L"dialog init, parent 7"}));
    // Its template has no WS_VISIBLE: it stays hidden until shown.
    EXPECT_FALSE(dialog.IsWindowVisible());
    dialog.ShowWindow(ui::SW_SHOW);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_FALSE(ui::Dialog().Create(999, &control)) << "no such template";
}

TEST_F(SheetTest, SheetCreatesOnlyTheStartPageAndTheOthersOnFirstActivation) {
    EXPECT_EQ(g_calls, (Texts{L"temps init", L"temps setactive"}));
    EXPECT_EQ(times.m_hWnd, nullptr) << "a page's window exists only from its first activation";
    EXPECT_EQ(temps.Caption(), L"Temperatures");

    g_calls.clear();
    ASSERT_TRUE(sheet.SetActivePage(1));
    // The old page is asked before the new one gets a window, so a refusal costs nothing that
    // would have to be undone.
    EXPECT_EQ(g_calls, (Texts{L"temps killactive", L"times init", L"times setactive"}));
    EXPECT_TRUE(times.IsWindowVisible());
    EXPECT_FALSE(temps.IsWindowVisible());

    // Back and forth again: no second init; the data exchange of later
    // activations sends the page no notification.
    g_calls.clear();
    ASSERT_TRUE(sheet.SetActivePage(0));
    ASSERT_TRUE(sheet.SetActivePage(0));  // already active: nothing
    EXPECT_EQ(g_calls, (Texts{L"times killactive", L"temps setactive"}));
}

TEST_F(SheetTest, KillActiveVetoKeepsThePage) {
    g_calls.clear();
    temps.veto = true;
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(g_calls, (Texts{L"temps killactive (veto)"}));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_TRUE(temps.IsWindowVisible());
    EXPECT_EQ(times.m_hWnd, nullptr);
}

TEST_F(SheetTest, ClickingATabTakesTheFocusFromTheFieldBeforeThePageIsAsked) {
    ui::UserDriver user;
    // Focus is set before the log is cleared, so the log holds just what the click causes.
    user.Focus(temps.m_edit.m_hWnd);
    g_calls.clear();
    temps.veto = true;
    EXPECT_FALSE(user.SelectPage(sheet, 1));
    EXPECT_EQ(g_calls, (Texts{L"temps killfocus 209", L"temps killactive (veto)"}));
}

TEST_F(SheetTest, GetDlgItemIsScopedToTheDialogsOwnChildren) {
    // The times page has no window, and so no item 209, until this activation.
    ASSERT_TRUE(sheet.SetActivePage(1));
    ASSERT_NE(temps.GetDlgItem(209), nullptr);
    EXPECT_NE(temps.GetDlgItem(209)->m_hWnd, times.GetDlgItem(209)->m_hWnd);
    EXPECT_EQ(temps.GetDlgItem(209), &temps.m_edit) << "the attached object is handed out";
    EXPECT_EQ(host.GetDlgItem(209), nullptr) << "grandchildren are not the host's items";
    // Each page's DDX_Control attached its own edit.
    EXPECT_EQ(ui::GetWindowText(times.m_edit.m_hWnd), L"35");
}

TEST_F(DialogTest, TabMovesBetweenFieldsOnlyThroughTheModulesHook) {
    ui::Dialog host;
    ASSERT_TRUE(host.Create(900));
    TestPage temps(201, 3, L"temps");
    ui::PropertySheet sheet(L"SVXHSPropertySheet", &host, 0);
    sheet.AddPage(&temps);
    ASSERT_TRUE(sheet.Create());
    ui::UserDriver user(temps.m_hWnd);
    HWND needle = user.Find(209), transfer = user.Find(210), help = user.Find(277);
    user.Focus(needle);

    // The host's loop alone dispatches Tab to the edit, which ignores it.
    user.Tab();
    EXPECT_EQ(ui::GetFocus(), needle);

    // The editor's hook: keyboard messages go to the module's pre-translation;
    // a handled message becomes message 0.
    static ui::HHOOK hook = nullptr;
    static int offered = 0;
    offered = 0;
    hook = ui::SetWindowsHookEx(ui::WH_GETMESSAGE, [](int code, ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
        auto* msg = reinterpret_cast<ui::MSG*>(lParam);
        // PM_REMOVE limits this to messages really taken from the queue; one merely peeked at
        // would come by again and be translated twice.
        if (code >= 0 && wParam == ui::PM_REMOVE && msg->message >= ui::WM_KEYDOWN && msg->message <= ui::WM_UNICHAR) {
            ++offered;
            if (ui::AfxGetApp() && ui::AfxGetApp()->PreTranslateMessage(msg)) *msg = {nullptr, 0, 0, 0};
        }
        return ui::CallNextHookEx(hook, code, wParam, lParam);
    }, nullptr, ui::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // Gives the select-on-Tab check something to replace: with \"36\" selected, typing 7 leaves
    // \"7\", while a bare caret would leave \"736\" or \"367\".
    ui::SetWindowText(transfer, L"36");
    user.Tab();
    EXPECT_EQ(ui::GetFocus(), transfer);
    EXPECT_EQ(offered, 2) << "the key down and the key up";
    // Tab selected the text: typing replaces it.
    user.Type(L"7");
    EXPECT_EQ(ui::GetWindowText(transfer), L"7");
    // The hidden and the disabled field are skipped.
    user.Tab();
    EXPECT_EQ(ui::GetFocus(), help);
    // Backwards from 277 the walk passes 213 and 212 again and stops at 210.
    user.Tab(true);
    EXPECT_EQ(ui::GetFocus(), transfer);
    EXPECT_TRUE(ui::UnhookWindowsHookEx(hook));
    EXPECT_FALSE(ui::UnhookWindowsHookEx(hook));
}

TEST_F(DialogTest, AControlObjectAttachesOnceAndAMissingItemIsAFrameworkError) {
    struct Binder : ui::Dialog {
        ui::Edit edit;
        void DoDataExchange(ui::DataExchange* dx) override { ui::DDX_Control(dx, 1000, edit); }
    } binder;
    ASSERT_TRUE(binder.Create(900));
    HWND first = binder.edit.m_hWnd;
    ASSERT_NE(first, nullptr);
    // Runs the exchange a second time on an edit that is already attached; DDX_Control must keep
    // the existing window and not fail.
    EXPECT_TRUE(binder.UpdateData(true));
    EXPECT_EQ(binder.edit.m_hWnd, first);

    ui::Edit other;
    // Built by hand so that DDX_Control can be called outside UpdateData and its exception caught
    // here.
    ui::DataExchange dx{true, &binder};
    try {
        ui::DDX_Control(&dx, 4242, other);
        ADD_FAILURE() << "no exception";
    } catch (const ui::FrameworkException& e) {
        EXPECT_EQ(e.ErrorMessage(11), L"DDX_Control");
    }
    EXPECT_EQ(other.m_hWnd, nullptr);
}

TEST_F(DialogTest, StatusBarPanesStartWithTheirIdsStrings) {
    ui::Dialog host;
    ASSERT_TRUE(host.Create(900));
    ui::StatusBar bar;
    ASSERT_TRUE(bar.Create(&host));
    EXPECT_EQ(bar.GetDlgCtrlID(), 0xE801);
    // The number is looked up as a string id, so pane 0 starts with string 205; template 205 is a
    // separate table.
    const ui::UINT indicators[] = {205};
    ASSERT_TRUE(bar.SetIndicators(indicators));
    EXPECT_EQ(bar.GetPaneText(0), L"Relay Events");
    bar.SetPaneInfo(0, 205, ui::SBPS_STRETCH, 140);
    bar.SetPaneText(0, L"Press F1 for help");
    EXPECT_EQ(bar.GetPaneText(0), L"Press F1 for help");
    // The bar has one pane, so index 1 is past the end and must yield empty text.
    EXPECT_EQ(bar.GetPaneText(1), L"");
}

}  // namespace
