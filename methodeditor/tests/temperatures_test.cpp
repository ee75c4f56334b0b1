// The Temperatures page: the field rows through the user's entries, the track
// oven's link and its switch back, the trap pair, the layout by HS mode and
// trap accessory, and the check of hidden fields when the page is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageLayouts.h"
#include "TemperaturesPage.h"
#include "tests/PageTestSupport.h"

namespace {

namespace ui = plat::ui;
using editor::CTemperaturesPage;
using Texts = std::vector<std::wstring>;

constexpr int kNeedleEdit = 209, kTransferEdit = 210, kVialEdit = 211, kTrapHighEdit = 212, kTrapLowEdit = 213;
const std::wstring kRange = L"Valid entry range is 35 to 210";
const std::wstring kTrackRange = L"Valid entry range is either 0 or 35 to 205";

class TemperaturesTest : public testing::TestWithParam<const editor::ModelProfile*> {
protected:
    void SetUp() override {
        pagetest::Load(env.store, {{0, L"100"}, {1, L"110"}, {2, L"80"}, {3, L"250"}, {4, L"30"}});
        env.store.m_Check[8].m_bChecked = 1;  // trap accessory
        env.store.m_Combo[1].m_nSel = editor::kTrap;
    }
    bool Open() { return sheet.Open(); }
    // The user types `text` into a field and clicks into `next`.
    void Enter(int id, const std::wstring& text, int next) {
        sheet.user.Replace(sheet.Item(id), text);
        sheet.user.Focus(sheet.Item(next));
    }
    editor::CHSEdit& Edit(int i) { return env.store.m_Edit[i]; }

    pagetest::PageEnvironment env{*GetParam()};
    pagetest::SheetWith<CTemperaturesPage> sheet{env};
};

struct Entry {
    const char* name;
    int field;
    std::wstring text;
    bool accepted;
};

TEST_P(TemperaturesTest, EntriesAreCheckedWhenTheFieldIsLeft) {
    ASSERT_TRUE(Open());
    const Entry entries[] = {
        {"needle off", kNeedleEdit, L"0", true},       {"needle lowest", kNeedleEdit, L"35", true},
        {"needle highest", kNeedleEdit, L"210", true}, {"needle below", kNeedleEdit, L"34", false},
        {"needle above", kNeedleEdit, L"211", false},  {"needle decimal", kNeedleEdit, L"1.5", false},
        {"needle empty", kNeedleEdit, L"", false},     {"transfer line", kTransferEdit, L"211", false},
        {"vial oven 206 without track oven", kVialEdit, L"206", true},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const int widget = e.field - kNeedleEdit;
        const std::wstring before = Edit(widget).m_strLastValid;
        Enter(e.field, e.text, kTrapLowEdit);
        if (e.accepted) {
            EXPECT_EQ(env.TakeMessages(), Texts{});
            EXPECT_EQ(Edit(widget).m_strValue, e.text);
            EXPECT_EQ(Edit(widget).m_strLastValid, e.text);
            EXPECT_EQ(Edit(widget).m_bValid, 1);
        } else {
            EXPECT_EQ(env.TakeMessages(), Texts{kRange});
            EXPECT_EQ(sheet.Text(e.field), before) << "the last accepted text is back";
            EXPECT_EQ(ui::GetFocus(), sheet.Item(e.field)) << "the focus stays in the field";
        }
    }
}

TEST_P(TemperaturesTest, ARejectedEntryIsReportedOncePerEntry) {
    ASSERT_TRUE(Open());
    sheet.user.Replace(sheet.Item(kNeedleEdit), L"300");
    sheet.user.Focus(sheet.Item(kTransferEdit));
    EXPECT_EQ(env.TakeMessages(), Texts{kRange});
    // The rejected text is replaced by the last accepted one: leaving again passes.
    sheet.user.Focus(sheet.Item(kTransferEdit));
    EXPECT_EQ(env.TakeMessages(), Texts{});
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"100");
}

// The order in which a rejected entry is handled: the focus has moved on when
// the check runs; the message, the last accepted text back (its change
// notification), then the focus back into the field.
TEST_P(TemperaturesTest, ARejectedEntryIsRestoredAndRefocusedInOrder) {
    ASSERT_TRUE(Open());
    sheet.user.Replace(sheet.Item(kNeedleEdit), L"34");
    std::vector<std::wstring> order;
    {
        ui::MessageLog log(ui::FocusAndCommands);
        sheet.user.Focus(sheet.Item(kTransferEdit));
        for (const ui::LoggedMessage& m : log.Take()) order.push_back(ui::Describe(m));
    }
    EXPECT_EQ(order, (Texts{L"WM_KILLFOCUS to 209",
                            L"WM_COMMAND EN_KILLFOCUS from 209 to 201",  // the check: message shown
                            L"WM_COMMAND EN_CHANGE from 209 to 201",     // "100" back
                            L"WM_KILLFOCUS to 210",                      // the focus taken back...
                            L"WM_COMMAND EN_KILLFOCUS from 210 to 201",  // ...checks the transfer line
                            L"WM_SETFOCUS to 209", L"WM_COMMAND EN_SETFOCUS from 209 to 201"}));
    EXPECT_EQ(env.TakeMessages(), Texts{kRange});
    EXPECT_EQ(ui::GetFocus(), sheet.Item(kNeedleEdit));
}

TEST_P(TemperaturesTest, VialOvenAbove205IsRefusedOnlyWithTheTrackOven) {
    ASSERT_TRUE(Open());
    Enter(kVialEdit, L"206", kTrapLowEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{});
    Enter(kVialEdit, L"100", kTrapLowEdit);
    sheet.user.Click(sheet.Item(CTemperaturesPage::kTrackOvenBox));
    Enter(kVialEdit, L"206", kTrapLowEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{kTrackRange});
    EXPECT_EQ(sheet.Text(kVialEdit), L"100");
    // The final check hands back the message for the dialog to show.
    ui::SetWindowText(sheet.Item(kVialEdit), L"abc");
    std::wstring message;
    EXPECT_FALSE(sheet.page.ValidateEditTempsVialOven(message));
    EXPECT_EQ(message, kRange) << "a text that is no number gets the general range";
    ui::SetWindowText(sheet.Item(kVialEdit), L"206");
    EXPECT_FALSE(sheet.page.ValidateEditTempsVialOven(message));
    EXPECT_EQ(message, kTrackRange);
}

TEST_P(TemperaturesTest, TrackOvenLinksNeedleAndTransferLineAndRestoresTheirTexts) {
    ASSERT_TRUE(Open());
    Enter(kVialEdit, L"100", kTrapLowEdit);
    ASSERT_TRUE(sheet.user.Click(sheet.Item(CTemperaturesPage::kTrackOvenBox)));
    EXPECT_EQ(env.store.m_Check[0].m_bChecked, 1);
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"105");
    EXPECT_EQ(sheet.Text(kTransferEdit), L"105");
    EXPECT_EQ(Edit(0).m_strValue, L"105");
    EXPECT_FALSE(sheet.Item(kNeedleEdit)->Enabled());
    EXPECT_EQ(Edit(0).m_bShown, 1);
    EXPECT_EQ(Edit(0).m_bEnabled, 0);
    EXPECT_EQ(Edit(1).m_bEnabled, 0);

    Enter(kVialEdit, L"150", kTrapLowEdit);
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"155");
    EXPECT_EQ(sheet.Text(kTransferEdit), L"155");
    Enter(kVialEdit, L"0", kTrapLowEdit);
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"0");

    ASSERT_TRUE(sheet.user.Click(sheet.Item(CTemperaturesPage::kTrackOvenBox)));
    EXPECT_EQ(env.store.m_Check[0].m_bChecked, 0);
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"100");
    EXPECT_EQ(sheet.Text(kTransferEdit), L"110");
    EXPECT_EQ(Edit(0).m_bEnabled, 1);
    EXPECT_EQ(Edit(1).m_bEnabled, 1);
    EXPECT_EQ(env.TakeMessages(), Texts{});
}

// Switching the track oven on and off again must not make an edited needle
// look as loaded: the loaded texts stay those of the documents.
TEST_P(TemperaturesTest, TrackOvenSwitchKeepsTheLoadedTexts) {
    ASSERT_TRUE(Open());
    Enter(kNeedleEdit, L"120", kTrapLowEdit);
    sheet.user.Click(sheet.Item(CTemperaturesPage::kTrackOvenBox));
    EXPECT_EQ(Edit(0).m_strLoaded, L"100");
    EXPECT_EQ(Edit(1).m_strLoaded, L"110");
    EXPECT_EQ(Edit(2).m_strLoaded, L"80");
    sheet.user.Click(sheet.Item(CTemperaturesPage::kTrackOvenBox));
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"120") << "the text before the link is back";
    EXPECT_EQ(Edit(0).m_strLoaded, L"100");
    EXPECT_NE(Edit(0).m_strValue, Edit(0).m_strLoaded) << "the change still counts";
}

TEST_P(TemperaturesTest, TrackOvenIsRefusedForAVialOvenItCannotFollow) {
    ASSERT_TRUE(Open());
    struct Case {
        const char* name;
        std::wstring vial;
    } cases[] = {{"above 205", L"206"}, {"between off and 35", L"20"}, {"not a number", L"150x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::SetFocus(nullptr);  // a value as loaded, not an entry checked at focus loss
        env.scope.messages.Take();
        ui::SetWindowText(sheet.Item(kVialEdit), c.vial);
        sheet.user.Click(sheet.Item(CTemperaturesPage::kTrackOvenBox));
        EXPECT_EQ(env.store.m_Check[0].m_bChecked, 0);
        EXPECT_EQ(sheet.Item(CTemperaturesPage::kTrackOvenBox)->check, ui::BST_UNCHECKED);
        // The vial oven's own check may report the entry too as the click
        // takes the focus; the track oven adds its refusal.
        std::vector<ui::MessageBoxCall> boxes = env.scope.messages.Take();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, L"Track Oven can not be used with this vial oven value");
        EXPECT_EQ(boxes.back().style, ui::MB_OK);
        EXPECT_EQ(boxes.back().caption, GetParam()->deliverable) << "the framework's box: the application's title";
        EXPECT_EQ(sheet.Text(kNeedleEdit), L"100") << "the needle is not linked";
        EXPECT_EQ(ui::GetFocus(), sheet.Item(kVialEdit));
    }
}

// While linked, a vial oven text that its own check refuses carries nothing.
TEST_P(TemperaturesTest, OnlyAcceptedVialOvenEntriesAreLinked) {
    ASSERT_TRUE(Open());
    Enter(kVialEdit, L"100", kTrapLowEdit);
    sheet.user.Click(sheet.Item(CTemperaturesPage::kTrackOvenBox));
    // Typed: "+", "+1", "+15", "+150" - none of them a vial oven entry.
    sheet.user.Replace(sheet.Item(kVialEdit), L"+150");
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"105");
    EXPECT_EQ(Edit(0).m_strValue, L"105");
    ui::SetWindowText(sheet.Item(kVialEdit), L"150x");
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"105");
    EXPECT_EQ(Edit(1).m_strValue, L"105");
}

TEST_P(TemperaturesTest, TrapHighMustExceedTrapLowAndTrapLowStayBelowBoth) {
    ASSERT_TRUE(Open());
    struct Case {
        const char* name;
        std::wstring high, low;
        bool highAccepted, lowAccepted;
    } cases[] = {
        {"200 over 100", L"200", L"100", true, true},
        {"equal", L"100", L"100", false, false},
        {"low above its bound", L"400", L"101", true, false},
        {"high above its bound", L"401", L"100", false, true},
        {"high over an empty low", L"5", L"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::SetWindowText(sheet.Item(kTrapHighEdit), c.high);
        ui::SetWindowText(sheet.Item(kTrapLowEdit), c.low);
        EXPECT_EQ(sheet.page.ValidateEditTempsTrapHi(), c.highAccepted);
        EXPECT_EQ(sheet.page.ValidateEditTempsTrapLo(), c.lowAccepted);
    }
}

TEST_P(TemperaturesTest, ATrapFieldReportsOnlyWhenItHadTheFocusLast) {
    ASSERT_TRUE(Open());
    Enter(kTrapLowEdit, L"300", kNeedleEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0 to 100 and less than trap high temperature"});
    EXPECT_EQ(sheet.Text(kTrapLowEdit), L"30");
}

// Hidden trap values that break their rule are not checked and keep their
// texts; shown, they keep the user on the page with the message of the trap
// field, whichever field had the focus last.
TEST_P(TemperaturesTest, HiddenTrapFieldsAreNotCheckedAndShownOnesAlwaysReport) {
    env.store.m_Check[8].m_bChecked = 0;
    pagetest::Load(env.store, {{3, L"100"}, {4, L"100"}});
    ASSERT_TRUE(Open());
    EXPECT_FALSE(sheet.Item(kTrapHighEdit)->Visible());
    EXPECT_TRUE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{});
    EXPECT_EQ(Edit(3).m_strValue, L"100");
    EXPECT_EQ(Edit(4).m_strValue, L"100");

    env.store.m_Check[8].m_bChecked = 1;
    env.store.m_Combo[1].m_nSel = editor::kTrap;
    ASSERT_TRUE(sheet.Return());
    ASSERT_TRUE(sheet.Item(kTrapHighEdit)->Visible());
    EXPECT_FALSE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0 to 400 and greater than trap low temperature"});
    EXPECT_EQ(sheet.page.LastValid(), 0);
    EXPECT_EQ(sheet.page.ReportArmed(), 1);
}

TEST_P(TemperaturesTest, LeavingThePageChecksTheFieldsInOrder) {
    ASSERT_TRUE(Open());
    ui::SetWindowText(sheet.Item(kTransferEdit), L"20");
    ui::SetWindowText(sheet.Item(kVialEdit), L"20");
    EXPECT_FALSE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{kRange});
    EXPECT_EQ(sheet.Text(kTransferEdit), L"110") << "the transfer line is checked before the vial oven";
    EXPECT_FALSE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{kRange});
    EXPECT_EQ(sheet.Text(kVialEdit), L"80");
    EXPECT_TRUE(sheet.Leave());
}

// The dialog's final check turns the pages with the focus still in a field:
// the check of the field the focus leaves does not hide a rejection.
TEST_P(TemperaturesTest, TurningThePageFromAFocusedFieldStillRefusesAnInvalidOne) {
    ASSERT_TRUE(Open());
    sheet.user.Focus(sheet.Item(kNeedleEdit));
    ui::SetWindowText(sheet.Item(kTransferEdit), L"20");
    EXPECT_FALSE(sheet.sheet.SetActivePage(1));
    EXPECT_EQ(sheet.sheet.GetActiveIndex(), 0);
    EXPECT_EQ(env.TakeMessages(), Texts{kRange});
    EXPECT_EQ(sheet.page.LastValid(), 0);
}

// The layout by HS mode and trap accessory: one line per mode of the trap
// fields' flags and windows.
TEST_P(TemperaturesTest, TrapFieldsAreShownOnlyWithTheTrapInATrapMode) {
    struct Case {
        int trap;
        int mode;
        bool shown;
    };
    std::vector<Case> cases;
    for (int trap : {0, 1})
        for (int mode = 0; mode <= 5; ++mode) cases.push_back({trap, mode, trap == 1 && mode >= 3});
    ASSERT_TRUE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "trap " << c.trap << " mode " << c.mode);
        env.store.m_Check[8].m_bChecked = c.trap;
        env.store.m_Combo[1].m_nSel = c.mode;
        ASSERT_TRUE(sheet.Leave());
        ASSERT_TRUE(sheet.Return());
        for (int id : {kTrapHighEdit, kTrapLowEdit, 218, 219, 270}) {
            EXPECT_EQ(sheet.Item(id)->Visible(), c.shown) << id;
            EXPECT_EQ(sheet.Item(id)->Enabled(), c.shown) << id;
        }
        EXPECT_EQ(Edit(3).m_bShown, c.shown);
        EXPECT_EQ(Edit(4).m_bEnabled, c.shown);
        EXPECT_EQ(Edit(0).m_bShown, 1);
        EXPECT_EQ(Edit(0).m_bEnabled, 1);
    }
    EXPECT_EQ(sheet.Text(215), L"Needle (\u00B0C)");
    EXPECT_EQ(sheet.Text(259), L"Track Oven");
    // "Temperatures page", then the help of the needle, which takes the focus.
    EXPECT_EQ(env.Pane(), L"Set the needle temperature from 35 to 210\u00B0C (0 = Off)");
}

TEST_P(TemperaturesTest, AnOpenedTrackOvenDisablesTheLinkedFieldsAndItsSwitchBackRestoresTheLoadedTexts) {
    env.store.m_Check[0].m_bChecked = 1;
    pagetest::Load(env.store, {{0, L"85"}, {1, L"85"}});
    ASSERT_TRUE(Open());
    EXPECT_EQ(sheet.Item(CTemperaturesPage::kTrackOvenBox)->check, ui::BST_CHECKED);
    EXPECT_FALSE(sheet.Item(kNeedleEdit)->Enabled());
    EXPECT_EQ(Edit(1).m_bEnabled, 0);
    sheet.user.Click(sheet.Item(CTemperaturesPage::kTrackOvenBox));
    EXPECT_EQ(sheet.Text(kNeedleEdit), L"85");
    EXPECT_TRUE(sheet.Item(kNeedleEdit)->Enabled());
}

EDITOR_FOR_BOTH_MODELS(TemperaturesTest);

}  // namespace
