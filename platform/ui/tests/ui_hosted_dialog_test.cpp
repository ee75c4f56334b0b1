// The shape of the method editor end to end: a control hosted in a host's
// window opens a modeless dialog with a property sheet; a page checks its field
// when the focus leaves it, reports a rejection once in a message box, puts the
// last accepted text back and takes the focus back; the user works through the
// keyboard, which reaches the dialog through the control module's hook.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/ControlContainer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageHook.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UserDriver.h"

namespace ui = plat::ui;
using ui::HWND;

namespace {

// Runs a control the way a host would: the fixture creates it, places it in a site and calls
// dispatch member 1, which opens the dialog and returns with it still open. Typed text then
// reaches NeedlePage as change and focus notifications, where armed decides whether a bad entry is
// reported and lastCheck whether the page may be left. The dialog installs the hook when it
// initializes and removes it in its destructor; the handle is a single global, so the code serves
// one open dialog at a time. Tests read the outcome from window text, focus, sheet index and
// recorded message boxes.
constexpr plat::StringEntry kStrings[] = {
    {3, L"Temperatures"}, {4, L"Times"}, {109, L"Valid entry range is 35 to 210"}, {811, L"HS Heron"}};
plat::ResourceModule g_resources(L"uitest-editor", kStrings);
ui::ControlModuleApp g_app(g_resources, L"uitest-editor");

constexpr uint32_t kField = ui::WS_VISIBLE | ui::WS_TABSTOP;
constexpr ui::DialogItem kTemperatureItems[] = {
    {209, ui::WindowClass::Edit, kField, ui::Place(10, 10, 30, 12)},
    {210, ui::WindowClass::Edit, kField, ui::Place(10, 30, 30, 12)},
};
constexpr ui::DialogItem kTimesItems[] = {
    {205, ui::WindowClass::Edit, kField, ui::Place(10, 10, 30, 12)},
};
constexpr ui::DialogTemplate kTemplates[] = {
    {201, ui::WS_CHILD, 367, 236, L"MS Shell Dlg", L"", kTemperatureItems},
    {202, ui::WS_CHILD, 367, 236, L"MS Shell Dlg", L"", kTimesItems},
    {205, ui::WS_CHILD | ui::WS_SYSMENU, 458, 302, L"MS Shell Dlg", L"", {}},
};

// One field with the editor's pattern: checked on focus loss, reported while armed.
class NeedlePage : public ui::PropertyPage {
public:
    NeedlePage() : PropertyPage(201, 3) {}
    // Both start at the same accepted text, so a rejection before any accepted entry still has
    // \"35\" to go back to.
    std::wstring value = L"35", lastValid = L"35";
    // armed is 1 while the next rejection may still be reported; lastCheck keeps the verdict of
    // the latest Validate for OnKillActive.
    int armed = 1, lastCheck = 1;

    // Empty text counts as -1 and fails. 0 passes although it lies outside the range, as do 35 and
    // 210 at its ends; 20 and 300 fail. Only an accepted text becomes lastValid and arms the field
    // here.
    bool Validate() {
        const std::wstring text = m_needle.GetWindowText();
        const int v = text.empty() ? -1 : std::stoi(text);
        lastCheck = v == 0 || (v >= 35 && v <= 210);
        if (lastCheck) {
            UpdateData(true);
            lastValid = value;
            armed = 1;
        }
        return lastCheck;
    }
    // Validate comes first in the condition so that lastCheck is fresh even when the field isn't
    // armed and nothing will be reported.
    void OnKillFocusNeedle() {
        if (Validate() || armed != 1) return;
        // Cleared before the box opens: if the field loses the focus again meanwhile, the check
        // above returns early and no second box appears.
        armed = 0;
        ui::MessageBox(ui::GetActiveWindow(), plat::LoadString(109), plat::LoadString(811),
                       ui::MB_ICONEXCLAMATION | ui::MB_TASKMODAL);
        m_needle.SetWindowText(lastValid);
        m_needle.SetFocus();
    }
    // Any edit arms the field again, so a new wrong entry after a reported one gets its own
    // message.
    void OnChangeNeedle() {
        UpdateData(true);
        armed = 1;
    }
    // Repeats the focus check for a field that may not have lost the focus yet. If the report
    // happens in this call, lastCheck still holds the verdict on the rejected text and the switch
    // is refused; if it came earlier, the restored text is checked and passes.
    bool OnKillActive() override {
        UpdateData(true);
        OnKillFocusNeedle();
        if (!lastCheck) {
            armed = 1;
            return false;
        }
        return true;
    }
    // The handlers work through m_needle, so they depend on the first exchange having attached it.
    void DoDataExchange(ui::DataExchange* dx) override {
        ui::DDX_Control(dx, 209, m_needle);
        ui::DDX_Text(dx, 209, value);
    }
    static const ui::MessageEntry kMessages[];
    std::span<const ui::MessageEntry> GetMessageMap() const override;
    ui::Edit m_needle;
};
constexpr ui::MessageEntry NeedlePage::kMessages[] = {
    ui::OnEnKillFocus<&NeedlePage::OnKillFocusNeedle>(209),
    ui::OnEnChange<&NeedlePage::OnChangeNeedle>(209),
};
std::span<const ui::MessageEntry> NeedlePage::GetMessageMap() const { return kMessages; }

// Global because the hook procedure receives no pointer to the dialog, yet must pass the handle on
// to CallNextHookEx.
ui::HHOOK g_hook = nullptr;
ui::LRESULT GetMessageHook(int code, ui::WPARAM wParam, ui::LPARAM lParam) {
    auto* msg = reinterpret_cast<ui::MSG*>(lParam);
    if (code >= 0 && wParam == ui::PM_REMOVE &&
        ((msg->message >= ui::WM_KEYDOWN && msg->message <= ui::WM_UNICHAR) || msg->wParam == ui::VK_DELETE)) {
        // Makes g_app the current module just for the translation; the scope closes before the
        // next hook runs.
        ui::ManageState state(g_app);
        if (g_app.PreTranslateMessage(msg)) *msg = {nullptr, 0, 0, 0};
    }
    return ui::CallNextHookEx(g_hook, code, wParam, lParam);
}

class EditorDialog : public ui::Dialog {
public:
    // The order of the AddPage calls sets the indices: temperatures is 0, times is 1. The pages
    // are declared before the sheet, so they are built first and outlive it.
    explicit EditorDialog(ui::Wnd* parent) : Dialog(205, parent), sheet(L"SVXHSPropertySheet", this, 0) {
        sheet.AddPage(&temperatures);
        sheet.AddPage(&times);
    }
    // The hook goes first, so no key message is translated while the sheet is being emptied. If a
    // test has removed it already, the second removal just returns false.
    ~EditorDialog() override {
        ui::UnhookWindowsHookEx(g_hook);
        sheet.RemovePage(&temperatures);
        sheet.RemovePage(&times);
    }
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        // Created here because the sheet needs this dialog's window as its parent. It also gives
        // the start page its window, which the fixture uses right after EditMethod.
        sheet.Create(this, ui::WS_CHILD | ui::WS_VISIBLE);
        g_hook = ui::SetWindowsHookEx(ui::WH_GETMESSAGE, &GetMessageHook, nullptr, ui::GetCurrentThreadId());
        return true;
    }
    NeedlePage temperatures;
    ui::PropertyPage times{202, 4};
    ui::PropertySheet sheet;
};

class CEditorCtrl : public ui::OleControlImpl<CEditorCtrl> {
public:
    static constexpr plat::CLSID kClsid = plat::MakeGuid("{0B7C1E52-3D4A-4F6B-8C9D-1E2F3A4B5C7E}");
    static constexpr plat::InterfaceEntry kInterfaces[] = {
        plat::InterfaceEntryOf<CEditorCtrl, plat::IDispatch>(),
        plat::InterfaceEntryOf<CEditorCtrl, ui::IHostedControl>(),
    };
    static plat::ComModule& Module();
    static ui::ControlModuleApp& App() { return g_app; }
    static std::span<const plat::DispatchMember> DispatchMembers();
    // The explicit reset matters: left to member destruction, the dialog would go after the local
    // state had ended, outside g_app's module state.
    ~CEditorCtrl() override {
        ui::ManageState state(g_app);
        dialog.reset();
    }
    plat::HRESULT EditMethod() {
        // On a repeated call the assignment destroys the old dialog, which removes its hook,
        // before Create installs the new one in g_hook.
        dialog = std::make_unique<EditorDialog>(this);
        if (!dialog->Create()) return plat::E_FAIL;
        // Template 205 has no WS_VISIBLE, so without this the dialog would stay hidden.
        dialog->ShowWindow(ui::SW_SHOW);
        return plat::S_OK;
    }
    std::unique_ptr<EditorDialog> dialog;
};
constexpr plat::DispatchMember kMembers[] = {
    {1, L"EditMethod", plat::DISPATCH_METHOD, 0, {}, plat::VT_EMPTY,
     [](void* o, plat::VARIANT*, plat::VARIANT*) { return static_cast<CEditorCtrl*>(o)->EditMethod(); }},
};
std::span<const plat::DispatchMember> CEditorCtrl::DispatchMembers() { return kMembers; }
const plat::ClassEntry kClasses[] = {plat::ClassEntryOf<CEditorCtrl>()};
// Must follow kClasses: objects in one source file are initialized in order of definition, and the
// module is built from that table.
plat::ComModule g_module(kClasses);
plat::ComModule& CEditorCtrl::Module() { return g_module; }

class HostedDialogTest : public ::testing::Test {
protected:
    // Each step needs the one before: templates for the dialog, the control for the site, and the
    // hosted control as the dialog's parent.
    void SetUp() override {
        ui::RegisterDialogTemplates(g_resources, kTemplates);
        ASSERT_EQ(plat::CreateComInstance<CEditorCtrl>(nullptr, plat::IID_IUnknown, control.PutVoid()), plat::S_OK);
        ASSERT_TRUE(site.Attach(ui::CreateControlSite(host.m_hWnd, 1, ui::WS_VISIBLE, {0, 0, 640, 480}, control.Get())));
        ASSERT_EQ(site.CallMethod(1), plat::S_OK);
        // Casting down through IDispatch is valid only if the IUnknown handed out is the one
        // within the control's IDispatch base.
        ctrl = static_cast<CEditorCtrl*>(static_cast<plat::IDispatch*>(control.Get()));
        page = &ctrl->dialog->temperatures;
        user = ui::UserDriver(page->m_hWnd);
    }
    void TearDown() override { ui::SetFocus(nullptr); }

    ui::ControlHostWindow host;
    ui::ControlWnd site;
    plat::ComPtr<plat::IUnknown> control;
    // Borrowed, like page below: both point into the object that control keeps alive and dangle
    // once it is released.
    CEditorCtrl* ctrl = nullptr;
    NeedlePage* page = nullptr;
    ui::UserDriver user;
    ui::MessageBoxRecorder boxes;
};

TEST_F(HostedDialogTest, ARejectedEntryIsReportedOnceRestoredAndRefocused) {
    HWND needle = user.Find(209), transfer = user.Find(210);
    ASSERT_EQ(ui::GetWindowText(needle), L"35") << ui::DumpWindowUtf8(host.m_hWnd);
    // 300 is above 210, so the Tab that follows triggers the box, the return to \"35\" and the
    // return of the focus from 210 to 209.
    ASSERT_TRUE(user.Replace(needle, L"300"));
    user.Tab();
    const auto calls = boxes.Take();
    ASSERT_EQ(calls.size(), 1u) << ui::DumpWindowUtf8(ctrl->dialog->m_hWnd);
    EXPECT_EQ(calls[0].text, L"Valid entry range is 35 to 210");
    EXPECT_EQ(calls[0].caption, L"HS Heron");
    EXPECT_EQ(calls[0].owner, host.m_hWnd) << "owned by the active window, the host's";
    EXPECT_EQ(ui::GetWindowText(needle), L"35");
    EXPECT_EQ(ui::GetFocus(), needle);
    // Now a good entry leaves the field for the next one.
    user.Replace(needle, L"150");
    user.Tab();
    EXPECT_TRUE(boxes.Take().empty());
    EXPECT_EQ(ui::GetFocus(), transfer);
    EXPECT_EQ(page->lastValid, L"150");
}

TEST_F(HostedDialogTest, ClickingATabAfterARejectedEntryReportsItOnceAndGoesOnWithTheRestoredText) {
    HWND needle = user.Find(209);
    ASSERT_TRUE(user.Replace(needle, L"20"));
    // The tab takes the focus: the field's check reports and restores; the
    // page's own check then passes on the restored text.
    EXPECT_TRUE(user.SelectPage(ctrl->dialog->sheet, 1));
    EXPECT_EQ(boxes.Take().size(), 1u);
    EXPECT_EQ(ctrl->dialog->sheet.GetActiveIndex(), 1);
    EXPECT_EQ(page->value, L"35");
    EXPECT_NE(ctrl->dialog->times.m_hWnd, nullptr);
}

TEST_F(HostedDialogTest, TheSheetStaysWhenThePageRefuses) {
    HWND needle = user.Find(209);
    ASSERT_TRUE(user.Replace(needle, L"20"));
    // Has to come after Replace, whose change notification sets armed back to 1.
    page->armed = 0;  // already reported: no message, nothing restored
    EXPECT_FALSE(user.SelectPage(ctrl->dialog->sheet, 1));
    EXPECT_EQ(ctrl->dialog->sheet.GetActiveIndex(), 0);
    EXPECT_EQ(ctrl->dialog->times.m_hWnd, nullptr);
    EXPECT_EQ(page->armed, 1) << "a refused page switch arms the field again";
}

TEST_F(HostedDialogTest, WithoutTheHookTabDoesNotReachTheDialog) {
    HWND needle = user.Find(209);
    ui::UnhookWindowsHookEx(g_hook);
    user.Focus(needle);
    user.Tab();
    EXPECT_EQ(ui::GetFocus(), needle);
}

TEST_F(HostedDialogTest, ClosingTheControlDestroysTheDialogAndItsHook) {
    EXPECT_EQ(ui::HookCount(), 1);
    // Saved now because ctrl can't be used after the release below.
    HWND dialog = ctrl->dialog->m_hWnd;
    site.DestroyWindow();
    // The control's destructor, and with it the dialog's, runs when the last reference goes, so
    // the site is destroyed before this one is dropped.
    control.Reset();
    EXPECT_FALSE(ui::IsWindow(dialog));
    EXPECT_EQ(ui::HookCount(), 0);
}

}  // namespace
