// The Options page: the HS list by trap accessory, the layout of boxes, lists
// and the injections field by HS mode and accessory, the injections check in
// MHE mode, the vial fields against the model's maxima, and the inject-mode
// change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Drawing.h"

#include "OptionsPage.h"
#include "PageLayouts.h"
#include "tests/PageTestSupport.h"

namespace {

namespace ui = plat::ui;
using editor::COptionsPage;
using Texts = std::vector<std::wstring>;

// These are window ids. The store numbers its entries differently: the injections field is edit
// 20, the first vial edit 5 and the last vial edit 6.
constexpr int kInjectionsEdit = 230, kFirstVialEdit = 287, kLastVialEdit = 289;

// Each test runs once per model. SetUp fills the store but leaves the sheet closed, so a test can
// still change the starting method before it calls Open().
class OptionsTest : public testing::TestWithParam<const editor::ModelProfile*> {
protected:
    void SetUp() override {
        // The keys are edit indexes of the store. The tests lean on these values: vials 1 to 10
        // are the texts that come back after a rejection, 3 is the loaded injection count, and
        // 15.0 in entry 10 is what MHE copies over the 30.0 in entry 13.
        pagetest::Load(env.store, {{5, L"1"}, {6, L"10"}, {20, L"3"}, {7, L"0.50"}, {33, L"1.50"}, {29, L"3.0"},
                                   {10, L"15.0"}, {13, L"30.0"}});
        // With these four ticked the list holds all six HS modes and every optional box can
        // appear. Entry 8 is the trap accessory; a test unticks some of them to see modes or boxes
        // disappear.
        for (int accessory : {8, 9, 10, 12}) env.store.m_Check[accessory].m_bChecked = 1;
        env.store.m_Check[3].m_bChecked = 1;  // shaker on
        env.store.m_Check[4].m_bChecked = 1;  // vial vent on
        env.store.m_Check[1].m_bChecked = 1;  // dry purge on
        env.store.m_Check[2].m_bChecked = 1;  // outlet split on
    }
    // Types the text as a user would, then moves the focus to another window. Losing the focus is
    // what makes the page check the field, so next must differ from id.
    void Enter(int id, const std::wstring& text, int next) {
        sheet.user.Replace(sheet.Item(id), text);
        sheet.user.Focus(sheet.Item(next));
    }
    // Leaving and coming back makes the page read the store again, which a test needs after it
    // writes accessory flags directly. Leave() succeeds only while the fields pass their checks. A
    // failed ASSERT here ends this helper, not the calling test.
    void Reactivate() {
        ASSERT_TRUE(sheet.Leave());
        ASSERT_TRUE(sheet.Return());
    }
    ui::HWND HSList() { return sheet.Item(COptionsPage::kHSModeList); }
    // The index is the vial mode, the same number as the selection of combo 5 in the store.
    int Max(int vialMode) const { return GetParam()->highestVial[vialMode]; }
    editor::CHSEdit& Edit(int i) { return env.store.m_Edit[i]; }

    // Declared before the sheet because the sheet is built from it; members are initialized in
    // this order and destroyed in reverse, so the sheet goes first.
    pagetest::PageEnvironment env{*GetParam()};
    pagetest::SheetWith<COptionsPage> sheet{env};
};

TEST_P(OptionsTest, TheTrapModesAreOfferedOnlyWithTheTrapAccessory) {
    // Trap Clean is mode 4, while the list without the accessory ends at index 2. The stored mode
    // is therefore valid for the layout but has no line in the list.
    env.store.m_Combo[1].m_nSel = editor::kTrapClean;
    env.store.m_Check[8].m_bChecked = 0;
    ASSERT_TRUE(sheet.Open());
    EXPECT_EQ(HSList()->items.size(), 3u);
    EXPECT_EQ(HSList()->curSel, ui::CB_ERR) << "a mode the list does not hold shows no selection";
    EXPECT_TRUE(sheet.Item(269)->Visible()) << "laid out for Trap Clean all the same";
    // Window 269 is the dry purge box. Trap Clean keeps it in view but takes away its use, and its
    // tick is cleared in the store as well.
    EXPECT_FALSE(sheet.Item(269)->Enabled());
    EXPECT_EQ(env.store.m_Check[1].m_bChecked, 0) << "Trap Clean clears dry purge";
    // Invalidating and updating forces a paint now, so that its record can be read. The trap
    // picture 211 shows that the drawing follows the stored mode and not the empty selection of
    // the list.
    sheet.page.Invalidate();
    ui::UpdateWindow(sheet.page.m_hWnd, false);
    ASSERT_TRUE(sheet.page.m_hWnd->lastPaint);
    EXPECT_NE(sheet.page.m_hWnd->lastPaint->Describe().find(L"bitmap 211 "), std::wstring::npos);

    env.store.m_Check[8].m_bChecked = 1;
    // The list is refilled on activation. The stored 4 has survived the time without a matching
    // line, so it is selected again without any action by the user.
    Reactivate();
    ASSERT_EQ(HSList()->items.size(), 6u);
    EXPECT_EQ(HSList()->items[5].text, L"Trap Test");
    EXPECT_EQ(HSList()->curSel, 4);
    EXPECT_EQ(env.store.m_Combo[1].m_arrItems.size(), 6u);
    // The opposite direction: the three trap lines go, from the window and from the store's own
    // copy of the items, which must stay equal.
    env.store.m_Check[8].m_bChecked = 0;
    Reactivate();
    EXPECT_EQ(HSList()->items.size(), 3u);
    EXPECT_EQ(env.store.m_Combo[1].m_arrItems, (Texts{L"Constant", L"Progressive", L"MHE"}));
}

// One line per HS mode: the boxes (vial vent, high pressure inject, internal
// standard, shaker, dry purge, outlet split) as window state, flags and check,
// then the inject-mode list and the injections field (a hidden window counts
// as not enabled).
TEST_P(OptionsTest, LayoutByHSModeAndAccessory) {
    ASSERT_TRUE(sheet.Open());
    // Writes the state of the page as text so that one string compares it all. A box reads, for
    // example, "S-10o": window visible, window disabled, shown flag 1, enabled flag 0, not
    // checked. The flags stand beside the window state to catch a store that disagrees with the
    // screen.
    const auto dump = [&] {
        std::wstring line;
        // The order of the rows in this table fixes the order of the columns in the expected
        // strings, and each row ties a window id to its check in the store.
        for (const editor::OptionsRow& row : editor::kOptionsBoxRows) {
            ui::HWND w = sheet.Item(row.control);
            const editor::CHSCheck& c = env.store.m_Check[row.check];
            line += std::wstring(w->Visible() ? L"S" : L"-") + (w->Visible() && w->Enabled() ? L"E" : L"-") +
                    std::to_wstring(c.m_bShown) + std::to_wstring(c.m_bEnabled) + (c.m_bChecked ? L"x " : L"o ");
        }
        const editor::CHSCombo& list = env.store.m_Combo[0];
        // The list has no letter for visibility. "E11" is an enabled window with both flags set;
        // "-10", as in the trap modes, is shown but disabled.
        line += std::wstring(sheet.Item(208)->Enabled() ? L"E" : L"-") + std::to_wstring(list.m_bShown) +
                std::to_wstring(list.m_bEnabled) + L" ";
        // Text, window state, then the shown, enabled and valid flags: "1-101" is a fixed 1 in a
        // disabled field that still counts as valid, "3E111" an editable 3.
        line += sheet.Text(kInjectionsEdit) + (sheet.Item(kInjectionsEdit)->Enabled() ? L"E" : L"-") +
                std::to_wstring(Edit(20).m_bShown) + std::to_wstring(Edit(20).m_bEnabled) +
                std::to_wstring(Edit(20).m_bValid);
        return line;
    };
    // Each case starts from every box ticked.
    struct Case {
        // Serves both as the index in the list and as the value expected in the store, which agree
        // while the list holds all six modes.
        int mode;
        std::wstring expected;
    } cases[] = {
        //        vent     hpi      is       shaker   dry      split    list injections
        {0, L"SE11x SE11x --00x SE11x --00x --00x E11 1-101"},
        {1, L"SE11x SE11x --00x SE11x --00x --00x E11 1-101"},
        {2, L"S-10o SE11x --00x S-10o --00x --00x E11 3E111"},
        {3, L"--00x --00x SE11x SE11x SE11x SE11x -10 1-101"},
        {4, L"--00x --00x S-10x SE11x S-10o S-10o -10 1-101"},
        {5, L"--00x --00x S-10x SE11x S-10o SE11x -10 1-101"},
    };
    // The cases share one open page and run in order, so they also test the change from one mode
    // to the next. Modes 0 and 1 show "1" for the injections, yet mode 2 brings back the loaded 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        // A mode may clear boxes: MHE leaves vial vent and shaker unticked. Without ticking them
        // again the next case would inherit those and its "x" marks would fail.
        for (int check = 1; check <= 6; ++check) env.store.m_Check[check].m_bChecked = 1;
        // Selecting through the user makes the page handle the change itself; it must lay out the
        // fields and also store the mode.
        ASSERT_TRUE(sheet.user.Select(HSList(), c.mode));
        EXPECT_EQ(dump(), c.expected);
        EXPECT_EQ(env.store.m_Combo[1].m_nSel, c.mode);
    }
    // Without the accessories their boxes are not offered.
    for (int accessory : {9, 10, 12}) env.store.m_Check[accessory].m_bChecked = 0;
    // No reactivation follows, so the mode change itself has to read the accessory flags. The
    // hidden boxes keep their ticks: "--00x" means not offered but still checked.
    for (int check = 1; check <= 6; ++check) env.store.m_Check[check].m_bChecked = 1;
    ASSERT_TRUE(sheet.user.Select(HSList(), 0));
    EXPECT_EQ(dump(), L"SE11x --00x --00x --00x --00x --00x E11 1-101");
    // Vial vent in mode 0, and dry purge and outlet split here, are still offered: they depend on
    // the mode and not on the three accessories just removed.
    ASSERT_TRUE(sheet.user.Select(HSList(), 3));
    EXPECT_EQ(dump(), L"--00x --00x --00x --00x SE11x SE11x -10 1-101");
}

TEST_P(OptionsTest, InjectionsAreCheckedOnlyInMHEMode) {
    env.store.m_Combo[1].m_nSel = editor::kMHE;
    ASSERT_TRUE(sheet.Open());
    // Opening in MHE mode puts the focus straight into the injections field.
    EXPECT_EQ(ui::GetFocus(), sheet.Item(kInjectionsEdit));
    // Both lie below the lower bound of 2. Each rejection gives one message and puts the loaded 3
    // back, so the second round starts from the same state as the first.
    for (const wchar_t* text : {L"1", L"0"}) {
        Enter(kInjectionsEdit, text, kFirstVialEdit);
        EXPECT_EQ(env.TakeMessages(), Texts{L"Valid Entry Range is 2 to 9"});
        EXPECT_EQ(sheet.Text(kInjectionsEdit), L"3");
    }
    // The upper bound itself is accepted, and the page remembers it as the count to show when MHE
    // is chosen again.
    Enter(kInjectionsEdit, L"9", kFirstVialEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{});
    EXPECT_EQ(sheet.page.m_strLastInjections, L"9");

    // Constant: "1", disabled, not checked; back in MHE the last accepted count.
    ASSERT_TRUE(sheet.user.Select(HSList(), editor::kConstant));
    // The page would refuse a 1 in MHE mode. That leaving still succeeds below shows that the
    // range is not applied in Constant mode.
    EXPECT_EQ(sheet.Text(kInjectionsEdit), L"1");
    EXPECT_FALSE(sheet.Item(kInjectionsEdit)->Enabled());
    EXPECT_TRUE(sheet.Leave());
    ASSERT_TRUE(sheet.Return());
    // The 9 must outlive both the fixed "1" and the round trip off the page; had the "1" been
    // remembered as an accepted count, it would appear here.
    ASSERT_TRUE(sheet.user.Select(HSList(), editor::kMHE));
    EXPECT_EQ(sheet.Text(kInjectionsEdit), L"9");
}

TEST_P(OptionsTest, AMethodStoredWithOneInjectionShowsTwoInMHEMode) {
    // The stored count 1 lies outside the MHE range of 2 to 9. Outside MHE it is shown as it is;
    // choosing MHE shows the last valid text, so the user starts from a permitted 2.
    pagetest::Load(env.store, {{20, L"1"}});
    Edit(20).m_strLastValid = L"2";  // as the dialog's load leaves it
    ASSERT_TRUE(sheet.Open());
    EXPECT_EQ(sheet.Text(kInjectionsEdit), L"1");
    ASSERT_TRUE(sheet.user.Select(HSList(), editor::kMHE));
    EXPECT_EQ(sheet.Text(kInjectionsEdit), L"2");
}

TEST_P(OptionsTest, VialsAreBoundedByTheModelsMaximumForTheVialMode) {
    // Set before opening, so the page starts in vial mode 1 and the bounds come from the second
    // entry of the model's table.
    env.store.m_Combo[5].m_nSel = 1;
    ASSERT_TRUE(sheet.Open());
    // Taken from the profile and not written as numbers, so the same cases sit exactly on the
    // limit and one past it for each model.
    const std::wstring max = std::to_wstring(Max(1));
    const std::wstring above = std::to_wstring(Max(1) + 1);
    struct Case {
        const char* name;
        std::wstring first, last;
        bool firstAccepted, lastAccepted;
    } cases[] = {
        {"both at the maximum", max, max, true, true},
        {"last above the maximum", max, above, true, false},
        {"first 0", L"0", max, false, true},
        {"first above the last", L"5", L"4", false, false},
        {"first empty", L"", L"4", false, true},  // the first vial then counts as 0
    };
    // The texts are set without moving the focus, and the validators are called directly. Each of
    // them looks at both fields: with 5 and 4 the first is above the last and the last is below
    // the first, so both fail. The last is still measured against the rejected 5, so a direct call
    // does not put the old text back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::SetWindowText(sheet.Item(kFirstVialEdit), c.first);
        ui::SetWindowText(sheet.Item(kLastVialEdit), c.last);
        EXPECT_EQ(sheet.page.ValidateEditOptionsFirstVial(), c.firstAccepted);
        EXPECT_EQ(sheet.page.ValidateEditOptionsLastVial(), c.lastAccepted);
    }
    // The validators read the vial mode at each call, so this takes effect at once. Mode 3 drops
    // the rule that the first may not exceed the last: 900 followed by 0 passes.
    env.store.m_Combo[5].m_nSel = 3;
    ui::SetWindowText(sheet.Item(kFirstVialEdit), L"900");
    ui::SetWindowText(sheet.Item(kLastVialEdit), L"0");
    EXPECT_TRUE(sheet.page.ValidateEditOptionsFirstVial());
    EXPECT_TRUE(sheet.page.ValidateEditOptionsLastVial());
    // Even in mode 3 the text has to be a number.
    ui::SetWindowText(sheet.Item(kLastVialEdit), L"1a");
    EXPECT_FALSE(sheet.page.ValidateEditOptionsLastVial());
}

TEST_P(OptionsTest, ARejectedVialIsReportedWithTheModelsRangeText) {
    ASSERT_TRUE(sheet.Open());
    // Window 277 is the help button, which gives the focus somewhere to go outside the vial
    // fields. One above the maximum of vial mode 0 is rejected, the loaded 10 returns and the
    // focus goes back to the field.
    Enter(kLastVialEdit, std::to_wstring(Max(0) + 1), 277);
    EXPECT_EQ(env.TakeMessages(), Texts{env.store.GetLastVialRangeText(0)});
    EXPECT_EQ(sheet.Text(kLastVialEdit), L"10");
    EXPECT_EQ(ui::GetFocus(), sheet.Item(kLastVialEdit));
    // Zero lies below the lowest first vial, 1, although it does not exceed the last vial.
    Enter(kFirstVialEdit, L"0", 277);
    EXPECT_EQ(env.TakeMessages(), Texts{env.store.GetFirstVialRangeText(0)});
    EXPECT_EQ(sheet.Text(kFirstVialEdit), L"1");
    // Comparing with the store's own text would not notice a change of wording, so one model's
    // text is pinned literally. Its 110 is the Heron maximum for vial mode 0.
    if (GetParam() == &editor::kHeron) {
        EXPECT_EQ(env.store.GetFirstVialRangeText(0),
                  L"Valid entry range is 1 to 110 and less than, or equal to, last vial value");
    }
}

// A page that refuses to be left names the vial field that refused, whichever
// field had the focus last; the last accepted text comes back.
TEST_P(OptionsTest, AVialRejectedWhenThePageIsLeftIsReportedWhereverTheFocusWas) {
    ASSERT_TRUE(sheet.Open());
    sheet.user.Focus(sheet.Item(277));
    ui::SetWindowText(sheet.Item(kLastVialEdit), std::to_wstring(Max(0) + 1));
    EXPECT_FALSE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{env.store.GetLastVialRangeText(0)});
    EXPECT_EQ(sheet.Text(kLastVialEdit), L"10");
    EXPECT_EQ(ui::GetFocus(), sheet.Item(kLastVialEdit));

    sheet.user.Focus(sheet.Item(277));
    ui::SetWindowText(sheet.Item(kFirstVialEdit), L"20");
    EXPECT_FALSE(sheet.Leave()) << "the last vial had the focus last, not the first";
    EXPECT_EQ(env.TakeMessages(), Texts{env.store.GetFirstVialRangeText(0)});
    EXPECT_EQ(sheet.Text(kFirstVialEdit), L"1");
    sheet.user.Focus(sheet.Item(277));
    EXPECT_TRUE(sheet.Leave());
}

TEST_P(OptionsTest, ChangingTheHSModePutsTheLastAcceptedVialsBack) {
    ASSERT_TRUE(sheet.Open());
    // Moving the focus away gets 25 accepted. The 30 and 7 set next are never checked; although 7
    // to 30 is in order, they are dropped for 25 and 1, because a mode change keeps only accepted
    // texts.
    Enter(kLastVialEdit, L"25", 277);
    ui::SetWindowText(sheet.Item(kLastVialEdit), L"30");
    ui::SetWindowText(sheet.Item(kFirstVialEdit), L"7");
    ASSERT_TRUE(sheet.user.Select(HSList(), editor::kProgressive));
    EXPECT_EQ(sheet.Text(kLastVialEdit), L"25");
    EXPECT_EQ(sheet.Text(kFirstVialEdit), L"1");
    EXPECT_EQ(Edit(6).m_strValue, L"25");
}

TEST_P(OptionsTest, ANewMethodShowsTheLastAcceptedVials) {
    // The stored vials 4 and 8 are made to differ from the last accepted 1 and 10, so the test can
    // tell which pair is shown. The new-method flag decides for the accepted pair.
    pagetest::Load(env.store, {{5, L"4"}, {6, L"8"}});
    Edit(5).m_strLastValid = L"1";
    Edit(6).m_strLastValid = L"10";
    env.store.m_bNewMethod = 1;
    ASSERT_TRUE(sheet.Open());
    EXPECT_EQ(sheet.Text(kFirstVialEdit), L"1");
    EXPECT_EQ(sheet.Text(kLastVialEdit), L"10");
    EXPECT_EQ(Edit(21).m_bShown, 1);
    EXPECT_EQ(Edit(22).m_bEnabled, 1);
}

TEST_P(OptionsTest, ChoosingTimeComputesTheInjectVolume) {
    // Starting from 1 makes the choice of entry 0 a real change of mode.
    env.store.m_Combo[0].m_nSel = 1;
    ASSERT_TRUE(sheet.Open());
    ASSERT_TRUE(sheet.user.Select(sheet.Item(COptionsPage::kInjectModeList), 0));
    EXPECT_EQ(Edit(33).m_strValue, L"1.50");
    EXPECT_EQ(env.store.m_Combo[0].m_nSel, 0);
    ASSERT_TRUE(sheet.user.Select(sheet.Item(COptionsPage::kInjectModeList), 1));
    EXPECT_EQ(env.store.m_Combo[0].m_nSel, 1);
    EXPECT_EQ(env.Pane(), L"Select injection entry mode");
}

// MHE: the cycle time follows the thermostat time; its loaded text stays.
TEST_P(OptionsTest, MHEModeSetsTheCycleTimeButNotItsLoadedText) {
    ASSERT_TRUE(sheet.Open());
    ASSERT_TRUE(sheet.user.Select(HSList(), editor::kMHE));
    // The 15.0 is the text of entry 10, the thermostat time. The copied value counts as valid at
    // once, with no check by way of the user.
    EXPECT_EQ(Edit(13).m_strValue, L"15.0");
    EXPECT_EQ(Edit(13).m_strLoaded, L"30.0");
    EXPECT_EQ(Edit(13).m_bValid, 1);
}

TEST_P(OptionsTest, BoxClicksRecordTheirStateAndHelp) {
    // Dry purge can be clicked only where it is enabled, as it is in Trap mode. It starts ticked
    // from SetUp, so the click clears it; the Economy box starts clear, so its click sets it.
    env.store.m_Combo[1].m_nSel = editor::kTrap;
    ASSERT_TRUE(sheet.Open());
    ASSERT_TRUE(sheet.user.Click(sheet.Item(269)));
    EXPECT_EQ(env.store.m_Check[1].m_bChecked, 0);
    EXPECT_EQ(env.Pane(), L"Enable or disable dry purge to remove water from the trap");
    ASSERT_TRUE(sheet.user.Click(sheet.Item(COptionsPage::kEconomyBox)));
    EXPECT_EQ(env.store.m_Check[7].m_bChecked, 1);
    EXPECT_EQ(env.store.m_Check[7].m_bShown, 1);
    EXPECT_EQ(env.store.m_Check[7].m_bEnabled, 1);
    EXPECT_EQ(env.Pane(), L"Enable or disable Economy mode");
}

TEST_P(OptionsTest, BoxTextsAreSetOnActivation) {
    ASSERT_TRUE(sheet.Open());
    EXPECT_EQ(sheet.Text(269), L"Dry Purge");
    EXPECT_EQ(sheet.Text(242), L"High Pressure Inject");
    EXPECT_EQ(sheet.Text(321), L"Economy mode");
}

// Parameterized tests run only through an instantiation; this one supplies the model profiles that
// GetParam() returns.
EDITOR_FOR_BOTH_MODELS(OptionsTest);

}  // namespace
