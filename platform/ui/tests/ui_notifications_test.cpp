// The notification rules that the editor's field handlers depend on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/UserDriver.h"

namespace ui = plat::ui;
using ui::HWND;

namespace plat::ui {
// gtest shows a logged message by its description.
void PrintTo(const LoggedMessage& m, std::ostream* os) { *os << plat::ToUtf8(Describe(m)); }
}  // namespace plat::ui

namespace {

// The item table, the message map and the expected log entries share these ids, so each must stay
// distinct.
constexpr int kEditA = 209, kEditB = 210, kDigits = 230, kCheck = 269, kPlainCheck = 321, kList = 207;

// The styles carry the tests: kDigits alone has ES_NUMBER, and of the two check boxes kCheck alone
// has BS_NOTIFY.
constexpr ui::DialogItem kItems[] = {
    {kEditA, ui::WindowClass::Edit, ui::WS_VISIBLE | ui::WS_TABSTOP, ui::Place(10, 10, 40, 12)},
    {kEditB, ui::WindowClass::Edit, ui::WS_VISIBLE | ui::WS_TABSTOP, ui::Place(10, 30, 40, 12)},
    {kDigits, ui::WindowClass::Edit, ui::WS_VISIBLE | ui::WS_TABSTOP | ui::ES_NUMBER, ui::Place(10, 50, 40, 12)},
    {kCheck, ui::WindowClass::Button, ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_AUTOCHECKBOX | ui::BS_NOTIFY,
     ui::Place(60, 10, 40, 10), L"Dry Purge"},
    {kPlainCheck, ui::WindowClass::Button, ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_AUTOCHECKBOX,
     ui::Place(60, 30, 40, 10), L"Economy mode"},
    {kList, ui::WindowClass::ComboBox, ui::WS_VISIBLE | ui::WS_TABSTOP | ui::CBS_DROPDOWNLIST,
     ui::Place(60, 50, 40, 60)},
};
// The id 100 comes back in the expected logs as the window that receives WM_COMMAND.
constexpr ui::DialogTemplate kTemplate{100, ui::WS_CHILD | ui::WS_VISIBLE, 200, 100, L"MS Shell Dlg", L"",
                                       kItems};

// A page-like dialog that records what its handlers saw.
class FieldDialog : public ui::Dialog {
public:
    // Handlers append here in the order they run, so a comparison with a whole list checks order
    // and count as well as presence.
    std::vector<std::wstring> seen;
    std::wstring value;  // exchanged with kEditA
    // One-shot: OnKillFocusA empties it as it uses it.
    HWND refocusOnKill = nullptr;
    HWND focusAtKill = nullptr;

    // The tests use m_editA straight after CreateIndirect, so they rely on this exchange running
    // during creation to attach it.
    void DoDataExchange(ui::DataExchange* dx) override {
        ui::DDX_Control(dx, kEditA, m_editA);
        ui::DDX_Text(dx, kEditA, value);
    }
    // Reads the control rather than a stored copy, so the entry proves which text the edit already
    // held when the notification came.
    void OnChangeA() { seen.push_back(L"change A \"" + m_editA.GetWindowText() + L"\""); }
    void OnChangeDigits() { seen.push_back(L"change digits"); }
    void OnSetFocusA() { seen.push_back(L"setfocus A"); }
    // The focus is noted before any refocus, so focusAtKill holds the window that was gaining it.
    // SetFocus runs further handlers from inside this one; emptying refocusOnKill first keeps a
    // later loss of focus from pulling it back again.
    void OnKillFocusA() {
        seen.push_back(L"killfocus A");
        focusAtKill = ui::GetFocus();
        if (refocusOnKill) ui::SetFocus(std::exchange(refocusOnKill, nullptr));
    }
    void OnSetFocusB() { seen.push_back(L"setfocus B"); }
    void OnKillFocusB() { seen.push_back(L"killfocus B"); }
    // Both check boxes map to this handler, so an entry does not tell which one sent it; the test
    // judges by count and position.
    void OnCheckFocus() { seen.push_back(L"check focus"); }
    void OnCheckClicked() { seen.push_back(L"check clicked"); }
    void OnPlainClicked() { seen.push_back(L"plain clicked"); }
    void OnListChange() { seen.push_back(L"list change"); }

    static const ui::MessageEntry kMessages[];
    std::span<const ui::MessageEntry> GetMessageMap() const override;

    ui::Edit m_editA;
};

// kPlainCheck is mapped for BN_SETFOCUS although it lacks BS_NOTIFY. Were it to send the code, an
// extra "check focus" would show up; without the entry the test could not notice.
constexpr ui::MessageEntry FieldDialog::kMessages[] = {
    ui::OnEnChange<&FieldDialog::OnChangeA>(kEditA),
    ui::OnEnChange<&FieldDialog::OnChangeDigits>(kDigits),
    ui::OnEnSetFocus<&FieldDialog::OnSetFocusA>(kEditA),
    ui::OnEnKillFocus<&FieldDialog::OnKillFocusA>(kEditA),
    ui::OnEnSetFocus<&FieldDialog::OnSetFocusB>(kEditB),
    ui::OnEnKillFocus<&FieldDialog::OnKillFocusB>(kEditB),
    ui::OnBnSetFocus<&FieldDialog::OnCheckFocus>(kCheck),
    ui::OnBnSetFocus<&FieldDialog::OnCheckFocus>(kPlainCheck),
    ui::OnBnClicked<&FieldDialog::OnCheckClicked>(kCheck),
    ui::OnBnClicked<&FieldDialog::OnPlainClicked>(kPlainCheck),
    ui::OnCbnSelChange<&FieldDialog::OnListChange>(kList),
};
// Defined after the table because inside the class kMessages has no known length, which the span
// needs.
std::span<const ui::MessageEntry> FieldDialog::GetMessageMap() const { return kMessages; }

using Texts = std::vector<std::wstring>;

class NotificationTest : public ::testing::Test {
protected:
    // Creation may already have recorded entries; clearing them lets each test start from an empty
    // list.
    void SetUp() override {
        ASSERT_TRUE(dialog.CreateIndirect(kTemplate));
        dialog.seen.clear();
    }
    // The focus outlives a single test, so it is given up here, while the dialog still exists.
    void TearDown() override { ui::SetFocus(nullptr); }
    HWND Item(int id) { return ui::GetDlgItem(dialog.m_hWnd, id); }
    // Moves the entries out and leaves the list empty, so each call returns just what happened
    // since the previous one.
    std::vector<std::wstring> Seen() { return std::exchange(dialog.seen, {}); }

    FieldDialog dialog;
    ui::UserDriver user;
};

// One edit goes through four states; in each, two identical SetWindowText calls must give one
// notification apiece.
TEST_F(NotificationTest, ProgramTextSendsChangeAtOnceWhateverTheEditsState) {
    struct Case {
        const char* name;
        void (*prepare)(HWND);
    };
    const Case cases[] = {
        {"shown", [](HWND) {}},
        {"hidden", [](HWND w) { ui::ShowWindow(w, ui::SW_HIDE); }},
        {"disabled", [](HWND w) { ui::EnableWindow(w, false); }},
        {"read-only", [](HWND w) { w->SetStyle(w->Style() | ui::ES_READONLY); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND a = Item(kEditA);
        c.prepare(a);
        dialog.m_editA.SetWindowText(L"105");
        // The handler ran before SetWindowText returned, and saw the new text.
        EXPECT_EQ(Seen(), (Texts{L"change A \"105\""}));
        dialog.m_editA.SetWindowText(L"105");  // the same text again still notifies
        EXPECT_EQ(Seen(), (Texts{L"change A \"105\""}));
        // Undoes all three preparations, whichever was applied, because the next case uses the
        // same edit. Otherwise the "disabled" case would run on an edit that is still hidden.
        ui::ShowWindow(a, ui::SW_SHOW);
        ui::EnableWindow(a, true);
        a->SetStyle(a->Style() & ~ui::ES_READONLY);
    }
}

TEST_F(NotificationTest, DataExchangeLocksOutTheDialogsNotifications) {
    dialog.value = L"35";
    // False copies from the members to the controls: "35" goes from value into kEditA.
    dialog.UpdateData(false);
    EXPECT_EQ(ui::GetWindowText(Item(kEditA)), L"35");
    EXPECT_TRUE(Seen().empty()) << "EN_CHANGE from DDX_Text must not reach the handler";

    // Outside the exchange the same program text is seen.
    ui::SetWindowText(Item(kEditA), L"36");
    EXPECT_EQ(Seen(), (Texts{L"change A \"36\""}));
    // True copies the other way, so the "36" set in the control replaces the "35" still held in
    // value.
    dialog.UpdateData(true);
    EXPECT_EQ(dialog.value, L"36");
}

TEST_F(NotificationTest, TypingSendsAChangePerCharacterAndTabSelectsTheText) {
    user.Focus(Item(kEditA));
    // Drops the set-focus entry, leaving only the changes that typing causes.
    Seen();
    user.Type(L"12");
    EXPECT_EQ(Seen(), (Texts{L"change A \"1\"", L"change A \"12\""}));
    // Tabbing back into the field selects its text: typing replaces it.
    ui::SetFocus(Item(kEditB));
    // The range 0 to -1 selects the whole text, here "12". With it selected, typing "7" leaves "7"
    // and not a longer text, and the replacement counts as one change.
    ui::SendMessage(Item(kEditA), ui::EM_SETSEL, 0, -1);
    ui::SetFocus(Item(kEditA));
    Seen();
    user.Type(L"7");
    EXPECT_EQ(ui::GetWindowText(Item(kEditA)), L"7");
    // Emptying the field is a change too: the handler runs once more and reads an empty text.
    user.Clear();
    EXPECT_EQ(ui::GetWindowText(Item(kEditA)), L"");
    EXPECT_EQ(Seen(), (Texts{L"change A \"7\"", L"change A \"\""}));
}

// Typing replaces the selected text, always: also when the first typed
// character equals the text it replaces. Each replacement collapses the
// selection and notifies the change, as the edit control of the platform does.
TEST_F(NotificationTest, TypingOverTheSelectionReplacesItEvenWithTheSameCharacter) {
    struct Case {
        int edit;
        const wchar_t* old;
        const wchar_t* typed;
        const wchar_t* result;
    };
    const Case cases[] = {
        {kEditA, L"1", L"12", L"12"}, {kEditA, L"1", L"11", L"11"},   {kEditA, L"1", L"10", L"10"},
        {kEditA, L"5", L"57", L"57"}, {kEditA, L"35", L"35", L"35"},  {kEditA, L"35", L"3", L"3"},
        {kEditA, L"12", L"1", L"1"},  {kEditA, L"", L"7", L"7"},      {kDigits, L"1", L"12", L"12"},
        {kDigits, L"1", L"x2", L"2"},  // a refused character leaves the selection as it was
    };
    const auto logged = [](const ui::LoggedMessage& m) {
        return m.message == ui::EM_SETSEL || m.message == ui::WM_CHAR ||
               (m.message == ui::WM_COMMAND && m.code == ui::EN_CHANGE);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edit << " \"" << plat::ToUtf8(c.old) << "\" typed over with \""
                                        << plat::ToUtf8(c.typed) << "\"");
        HWND edit = Item(c.edit);
        ui::SetWindowText(edit, c.old);
        ASSERT_TRUE(user.Focus(edit));
        Seen();
        ui::MessageLog log(logged);
        ui::SendMessage(edit, ui::EM_SETSEL, 0, -1);
        user.Type(c.typed);
        EXPECT_EQ(ui::GetWindowText(edit), c.result);

        std::vector<ui::LoggedMessage> expected = {{ui::EM_SETSEL, c.edit, 0, 0}};
        Texts changes;
        std::wstring text;
        for (const wchar_t* t = c.typed; *t; ++t) {
            expected.push_back({ui::WM_CHAR, c.edit, 0, 0});
            if (c.edit == kDigits && !(*t >= L'0' && *t <= L'9')) continue;
            text.push_back(*t);
            expected.push_back({ui::WM_COMMAND, 100, ui::EN_CHANGE, c.edit});
            changes.push_back(c.edit == kEditA ? L"change A \"" + text + L"\"" : L"change digits");
        }
        EXPECT_EQ(log.Take(), expected);
        // Every handler saw the text as it stood after its character.
        EXPECT_EQ(Seen(), changes);
    }
}

TEST_F(NotificationTest, DigitsOnlyAndTheLimitApplyToTypingNotToTheProgramsText) {
    // The framework's idiom on an item without an object of its own.
    static_cast<ui::Edit*>(dialog.GetDlgItem(kDigits))->LimitText(2);
    // A second wrapper for a window the dialog owns. It is detached at the end of the test so that
    // it lets go of the handle before it goes out of scope.
    ui::Edit digits;
    ASSERT_TRUE(digits.Attach(Item(kDigits)));
    user.Focus(Item(kDigits));
    // Traced: "1" is taken, "." refused, "5" taken, which fills the limit of 2, then "x" and "3"
    // are refused.
    user.Type(L"1.5x3");
    // "." and "x" refused; "3" refused by the limit of 2.
    EXPECT_EQ(digits.GetWindowText(), L"15");
    // Five keystrokes give two entries: a refused character sends no change.
    EXPECT_EQ(Seen(), (Texts{L"change digits", L"change digits"}));

    // Fifteen characters with a sign, a point and letters break both the digits style and the
    // limit, yet the program's text is stored whole and notifies once.
    digits.SetWindowText(L"-12.75 too long");
    EXPECT_EQ(digits.GetWindowText(), L"-12.75 too long");
    EXPECT_EQ(Seen(), (Texts{L"change digits"}));
    digits.Detach();
}

TEST_F(NotificationTest, KillFocusArrivesAfterTheFocusHasMovedAndBeforeTheNewSetFocus) {
    ui::MessageLog log(ui::FocusAndCommands);
    user.Focus(Item(kEditA));
    // Throws away the messages of the first focus change, so the log below starts with the move to
    // kEditB.
    log.Take();
    ui::SetFocus(Item(kEditB));
    // Each entry gives the message, the id of the receiving window, then for WM_COMMAND the
    // notification code and the sending control. The edit gets its own message first and notifies
    // the dialog, id 100, from it.
    const std::vector<ui::LoggedMessage> expected = {
        {ui::WM_KILLFOCUS, kEditA, 0, 0},
        {ui::WM_COMMAND, 100, ui::EN_KILLFOCUS, kEditA},
        {ui::WM_SETFOCUS, kEditB, 0, 0},
        {ui::WM_COMMAND, 100, ui::EN_SETFOCUS, kEditB},
    };
    EXPECT_EQ(log.Take(), expected);
    // While kEditA was still handling its loss, GetFocus already named kEditB.
    EXPECT_EQ(dialog.focusAtKill, Item(kEditB));
}

TEST_F(NotificationTest, AFocusChangeInsideKillFocusWins) {
    user.Focus(Item(kEditA));
    Seen();
    ui::MessageLog log(ui::FocusAndCommands);
    dialog.refocusOnKill = Item(kEditA);  // the rejected field takes the focus back
    // The outer call moves the focus to kEditB and tells kEditA; the handler's inner call then
    // moves it back, which tells kEditB of a loss and kEditA of a gain.
    ui::SetFocus(Item(kEditB));
    EXPECT_EQ(ui::GetFocus(), Item(kEditA));
    // The field first chosen loses a focus it was never told it had.
    EXPECT_EQ(Seen(), (Texts{L"killfocus A", L"killfocus B", L"setfocus A"}));
    // The log ends with kEditA's gain: once the inner call has moved the focus, the outer one
    // sends no WM_SETFOCUS to kEditB.
    const std::vector<ui::LoggedMessage> expected = {
        {ui::WM_KILLFOCUS, kEditA, 0, 0},
        {ui::WM_COMMAND, 100, ui::EN_KILLFOCUS, kEditA},
        {ui::WM_KILLFOCUS, kEditB, 0, 0},
        {ui::WM_COMMAND, 100, ui::EN_KILLFOCUS, kEditB},
        {ui::WM_SETFOCUS, kEditA, 0, 0},
        {ui::WM_COMMAND, 100, ui::EN_SETFOCUS, kEditA},
    };
    EXPECT_EQ(log.Take(), expected);
}

TEST_F(NotificationTest, HidingOrDisablingTheFocusFieldTakesTheFocusAway) {
    user.Focus(Item(kEditA));
    Seen();
    // Hiding passes the focus to the parent dialog, whereas disabling, further down, leaves no
    // window with the focus.
    ui::ShowWindow(Item(kEditA), ui::SW_HIDE);
    EXPECT_EQ(ui::GetFocus(), dialog.m_hWnd);
    EXPECT_EQ(Seen(), (Texts{L"killfocus A"}));

    user.Focus(Item(kEditB));
    Seen();
    ui::EnableWindow(Item(kEditB), false);
    EXPECT_EQ(ui::GetFocus(), nullptr);
    EXPECT_EQ(Seen(), (Texts{L"killfocus B"}));
    // A disabled field cannot take the focus.
    EXPECT_EQ(ui::SetFocus(Item(kEditB)), nullptr);
    EXPECT_EQ(ui::GetFocus(), nullptr);
}

TEST_F(NotificationTest, DestroyingAWindowTakesTheFocusFromItFirst) {
    user.Focus(Item(kEditB));
    Seen();
    // The kill-focus notification still reaches the dialog's handler, the focus goes to the
    // dialog, and afterwards the id finds no window.
    ui::DestroyWindow(Item(kEditB));
    EXPECT_EQ(Seen(), (Texts{L"killfocus B"}));
    EXPECT_EQ(ui::GetFocus(), dialog.m_hWnd);
    EXPECT_EQ(Item(kEditB), nullptr);
}

TEST_F(NotificationTest, CheckBoxesReportFocusOnlyWithNotifyAndSetCheckIsSilent) {
    ui::Button check, plain;
    ASSERT_TRUE(check.Attach(Item(kCheck)));
    ASSERT_TRUE(plain.Attach(Item(kPlainCheck)));
    // A click on kCheck records focus and then click; the one on kPlainCheck records the click
    // alone, which gives three entries for two clicks.
    EXPECT_TRUE(user.Click(Item(kCheck)));
    EXPECT_EQ(check.GetCheck(), ui::BST_CHECKED);
    EXPECT_TRUE(user.Click(Item(kPlainCheck)));
    EXPECT_EQ(Seen(), (Texts{L"check focus", L"check clicked", L"plain clicked"}));
    // Setting the state from the program changes the check mark without a BN_CLICKED.
    check.SetCheck(ui::BST_UNCHECKED);
    EXPECT_TRUE(Seen().empty());
    ui::EnableWindow(Item(kCheck), false);
    // On a disabled box the click reports false and the state stays unchecked.
    EXPECT_FALSE(user.Click(Item(kCheck)));
    EXPECT_EQ(check.GetCheck(), ui::BST_UNCHECKED);
    check.Detach();
    plain.Detach();
}

TEST_F(NotificationTest, ListPositionsDataAndSilentSelection) {
    ui::ComboBox list;
    ASSERT_TRUE(list.Attach(Item(kList)));
    for (const wchar_t* item : {L"Constant", L"Progressive", L"MHE"}) list.AddString(item);
    // Selects "MHE", the last of the positions 0 to 2.
    list.SetCurSel(2);
    EXPECT_TRUE(Seen().empty()) << "SetCurSel notifies nobody";
    // Items go where they are put (no sorting); the selection follows its item.
    EXPECT_EQ(list.InsertString(0, L"Zeta"), 0);
    // "Zeta" at 0 pushes "MHE" from 2 to 3, and the selection moves along with it.
    EXPECT_EQ(list.GetCurSel(), 3);
    list.SetItemData(3, 42);
    // DeleteString returns the number of items left, 4 - 1 = 3. "MHE" drops back to 2 and takes
    // both the selection and its data, 42, with it.
    EXPECT_EQ(list.DeleteString(0), 3);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(list.GetItemData(2), 42u);
    // Removing the selected item leaves two items and no selection, rather than selecting a
    // neighbour.
    EXPECT_EQ(list.DeleteString(2), 2);
    EXPECT_EQ(list.GetCurSel(), ui::CB_ERR);
    EXPECT_TRUE(Seen().empty());

    // The user's choice of another item notifies; of the same item, not.
    EXPECT_TRUE(user.Select(Item(kList), 1));
    // The second choice also returns true, although the selection stays at 1 and nothing is sent.
    EXPECT_TRUE(user.Select(Item(kList), 1));
    EXPECT_EQ(Seen(), (Texts{L"list change"}));
    EXPECT_EQ(list.GetCurSel(), 1);
    std::wstring text;
    list.GetLBText(1, text);
    EXPECT_EQ(text, L"Progressive");
    list.Detach();
}

// Looks for fragments, so the dump may hold other lines; kDigits shows its style as the trailing
// "digits".
TEST_F(NotificationTest, DumpShowsEveryControl) {
    dialog.m_editA.SetWindowText(L"35");
    ui::EnableWindow(Item(kEditB), false);
    const std::wstring dump = ui::DumpWindow(dialog.m_hWnd);
    EXPECT_NE(dump.find(L"  Edit 209 \"35\" shown enabled"), std::wstring::npos) << ui::DumpWindowUtf8(dialog.m_hWnd);
    EXPECT_NE(dump.find(L"  Edit 210 \"\" shown disabled"), std::wstring::npos);
    EXPECT_NE(dump.find(L"Edit 230 \"\" shown enabled digits"), std::wstring::npos);
    EXPECT_NE(dump.find(L"Button 269 \"Dry Purge\" shown enabled unchecked"), std::wstring::npos);
}

}  // namespace
