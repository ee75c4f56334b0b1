// The Times page's fields: the rows' bounds and stored forms, the inject time,
// volume and microlitres that follow each other, the cycle time that follows
// the thermostat time in MHE mode, the layout by HS mode, trap accessory,
// inject mode and dry purge, and the check of every field when the page is left.
#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <string>
#include <vector>

#include "platform/Text.h"

#include "PageLayouts.h"
#include "TimesPage.h"
#include "tests/PageTestSupport.h"

namespace {

namespace ui = plat::ui;
using editor::CTimesPage;
using Texts = std::vector<std::wstring>;

// These are window control ids, a different numbering from the store's edit indexes that Edit(i)
// takes. The decay field, for example, is control 252 on the sheet and Edit(17) in the store, and
// the cycle time is control 205 and Edit(13).
constexpr int kInjectEdit = 220, kVolumeEdit = 304, kPressurizeEdit = 221, kWithdrawEdit = 222,
              kThermostatEdit = 204, kDryPurgeEdit = 208, kTrapHoldEdit = 209, kCycleEdit = 205, kDesorbEdit = 248,
              kCyclesEdit = 250, kPresTimeEdit = 251, kDecayEdit = 252, kMicroLitres = 306;

// The parameter is the model profile that the environment is built from, so each test body runs
// once per profile the suite is instantiated with.
class TimesTest : public testing::TestWithParam<const editor::ModelProfile*> {
protected:
    // Fills the store before any page exists; a test overrides single entries and then calls
    // sheet.Open(). The texts all lie within their fields' ranges, so leaving the page succeeds
    // unless a test puts in a bad value. Combo selections are not set here.
    void SetUp() override {
        pagetest::Load(env.store, {{7, L"0.50"}, {33, L"1.50"}, {8, L"1.0"}, {9, L"0.5"}, {10, L"15.0"},
                                   {11, L"1.0"}, {12, L"2.0"}, {13, L"30.0"}, {14, L"3.0"}, {15, L"2"},
                                   {16, L"1.0"}, {17, L"1.0"}, {29, L"3.0"}});
        // With the accessory off, even a trap mode gets the plain layout (see the last layout
        // case), so the tests of the trap fields need this set.
        env.store.m_Check[8].m_bChecked = 1;  // trap accessory
    }
    // Types into a field and then moves the focus away, because the check, the reformatting and
    // any message come with the focus loss. `next` must be another control than `id`, or the focus
    // never leaves.
    void Enter(int id, const std::wstring& text, int next) {
        sheet.user.Replace(sheet.Item(id), text);
        sheet.user.Focus(sheet.Item(next));
    }
    // Takes the page through a leave and a return so that it picks up modes changed directly in
    // the store. Leaving runs the field checks, so the fields shown at that moment must hold valid
    // texts.
    void Reactivate() {
        ASSERT_TRUE(sheet.Leave());
        ASSERT_TRUE(sheet.Return());
    }
    editor::CHSEdit& Edit(int i) { return env.store.m_Edit[i]; }

    // Declared before the sheet, which is constructed from it: members are built in this order and
    // destroyed in reverse, so the environment outlives the page.
    pagetest::PageEnvironment env{*GetParam()};
    pagetest::SheetWith<CTimesPage> sheet{env};
};

// Pairs a field with its check as a member function pointer, so that one loop can run every check
// on the same page object.
struct Validator {
    const char* name;
    int id;
    bool (CTimesPage::*check)();
};
// The names are the keys that the accepted lists of the next test refer to. A name there that
// matches no entry here is simply never found, and the validator it was meant for is expected to
// refuse the text.
const Validator kValidators[] = {
    {"Inject", kInjectEdit, &CTimesPage::ValidateEditTimesInject},
    {"Pressurize", kPressurizeEdit, &CTimesPage::ValidateEditTimesPressurize},
    {"Withdraw", kWithdrawEdit, &CTimesPage::ValidateEditTimesWithdraw},
    {"Thermostat", kThermostatEdit, &CTimesPage::ValidateEditTimesThermostat},
    {"DryPurge", kDryPurgeEdit, &CTimesPage::ValidateEditTimesDryPurge},
    {"TrapHold", kTrapHoldEdit, &CTimesPage::ValidateEditTimesTrapHold},
    {"GCCycle", kCycleEdit, &CTimesPage::ValidateEditTimesGccycle},
    {"Desorb", kDesorbEdit, &CTimesPage::ValidateEditTimesDesorb},
    {"NoOfCycles", kCyclesEdit, &CTimesPage::ValidateEditTimesNoOfCycles},
    {"PresTime", kPresTimeEdit, &CTimesPage::ValidateEditTimesPresTime},
    {"DecayTime", kDecayEdit, &CTimesPage::ValidateEditTimesDecayTime},
    {"InjectVolume", kVolumeEdit, &CTimesPage::ValidateEditTimesInjectVolume},
};

// Calls the validators directly, without focus changes, so fields that the current layout hides
// are checked too. The table assumes inject time mode; in volume mode the inject check lets a
// number beyond its range through.
TEST_P(TimesTest, EveryFieldChecksItsText) {
    ASSERT_TRUE(sheet.Open());
    struct Case {
        std::wstring text;
        std::vector<const char*> accepted;  // the validators that accept it
    };
    // The texts sit on and around the limits. 9.99 is the top of the inject range, while 99.95
    // passes only where the limit is above 99.9. 0.05 separates fields starting at 0 from those
    // starting at 0.1, and 4 and 5 straddle the upper limit of the cycle count. Malformed and
    // empty texts are refused by all.
    const std::vector<Case> cases = {
        {L"0", {"Inject", "Withdraw", "TrapHold", "InjectVolume"}},
        {L"9.99", {"Inject", "Pressurize", "Withdraw", "Thermostat", "DryPurge", "TrapHold", "GCCycle", "Desorb",
                   "PresTime", "DecayTime", "InjectVolume"}},
        {L"99.9", {"Pressurize", "Withdraw", "Thermostat", "TrapHold", "GCCycle", "Desorb", "PresTime", "DecayTime"}},
        {L"99.95", {"Pressurize", "Thermostat", "TrapHold", "GCCycle", "Desorb"}},
        {L"0.05", {"Inject", "Withdraw", "TrapHold", "InjectVolume"}},
        {L"1", {"Inject", "Pressurize", "Withdraw", "Thermostat", "DryPurge", "TrapHold", "GCCycle", "Desorb",
                "NoOfCycles", "PresTime", "DecayTime", "InjectVolume"}},
        {L"4", {"Inject", "Pressurize", "Withdraw", "Thermostat", "DryPurge", "TrapHold", "GCCycle", "Desorb",
                "NoOfCycles", "PresTime", "DecayTime", "InjectVolume"}},
        {L"5", {"Inject", "Pressurize", "Withdraw", "Thermostat", "DryPurge", "TrapHold", "GCCycle", "Desorb",
                "PresTime", "DecayTime", "InjectVolume"}},
        {L"1.2.3", {}},
        {L"1a", {}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        for (const Validator& v : kValidators) {
            SCOPED_TRACE(testing::Message() << v.name << " \"" << plat::ToUtf8(c.text) << "\"");
            ui::SetWindowText(sheet.Item(v.id), c.text);
            bool expected = false;
            // Wrapping one side in std::string compares the characters; two const char pointers
            // would compare addresses.
            for (const char* name : c.accepted) expected = expected || std::string(name) == v.name;
            EXPECT_EQ((sheet.page.*v.check)(), expected);
        }
    }
}

TEST_P(TimesTest, AcceptedEntriesAreStoredInTheirFormAndRejectedOnesReported) {
    // The decay, cycle count, pressurize time and desorb fields are shown only in a trap layout,
    // so the mode is set before the page opens.
    env.store.m_Combo[1].m_nSel = editor::kTrap;
    ASSERT_TRUE(sheet.Open());
    Enter(kDecayEdit, L"5", kPresTimeEdit);
    EXPECT_EQ(Edit(17).m_strValue, L"5.0");
    EXPECT_EQ(sheet.Text(kDecayEdit), L"5.0");
    EXPECT_EQ(Edit(17).m_strLastValid, L"5.0");
    // 0.05 is below the minimum of 0.1, so the field goes back to the last accepted text, which is
    // the reformatted "5.0" and not the typed "5".
    Enter(kDecayEdit, L"0.05", kPresTimeEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0.1 to 99.9"});
    EXPECT_EQ(sheet.Text(kDecayEdit), L"5.0");
    Enter(kCyclesEdit, L"5", kPresTimeEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 1 to 4"});
    // The cycle count is a whole number and keeps its form "3", where the decay time gained a
    // decimal.
    Enter(kCyclesEdit, L"3", kPresTimeEdit);
    EXPECT_EQ(Edit(15).m_strLastValid, L"3");
    Enter(kDesorbEdit, L"1000", kPresTimeEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0.1 to 999.0"});
}

// The volume is time times flow: 0.40 min at 2.5 mL/min gives 1.00 mL, shown as 1000 microlitres.
TEST_P(TimesTest, InjectTimeVolumeAndMicroLitresFollowEachOther) {
    pagetest::Load(env.store, {{29, L"2.5"}});
    ASSERT_TRUE(sheet.Open());
    // The focus stays in the field, so this covers the update while typing. Both entries are then
    // marked not valid, the computed volume as well as the typed time.
    sheet.user.Replace(sheet.Item(kInjectEdit), L"0.40");
    EXPECT_EQ(Edit(33).m_strValue, L"1.00");
    EXPECT_EQ(sheet.Text(kVolumeEdit), L"1.00");
    EXPECT_EQ(sheet.Text(kMicroLitres), L"1000");
    EXPECT_EQ(Edit(7).m_bValid, 0);
    EXPECT_EQ(Edit(33).m_bValid, 0);
}

// The time is volume divided by flow, 1.5 / 2.0 = 0.75. A flow that is zero, negative or not a
// number gives 0.00, while the microlitres depend on the volume alone and stay 1500.
TEST_P(TimesTest, VolumeModeComputesTheInjectTimeAndAZeroFlowGivesNoTime) {
    env.store.m_Combo[0].m_nSel = 1;  // volume
    struct Case {
        const char* name;
        std::wstring flow, volume, time, microLitres;
    } cases[] = {
        {"flow 2", L"2.0", L"1.5", L"0.75", L"1500"},
        {"no flow", L"0", L"1.5", L"0.00", L"1500"},
        {"flow not a number", L"", L"1.5", L"0.00", L"1500"},
        {"negative flow", L"-2", L"1.5", L"0.00", L"1500"},
    };
    ASSERT_TRUE(sheet.Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flow changes in the store while the page is open, so the page has to read it anew at
        // each edit and may not keep the value from activation.
        pagetest::Load(env.store, {{29, c.flow}});
        sheet.user.Replace(sheet.Item(kVolumeEdit), c.volume);
        EXPECT_EQ(Edit(7).m_strValue, c.time);
        EXPECT_EQ(sheet.Text(kMicroLitres), c.microLitres);
    }
    // Plain floating-point division would give infinity here and NaN on the next line, and NaN
    // compares unequal to everything.
    EXPECT_EQ(CTimesPage::InjectTimeOf(1.5f, 0.0f), 0.0f);
    EXPECT_EQ(CTimesPage::InjectTimeOf(0.0f, 0.0f), 0.0f);
}

// Changes only the decimal point; the rest of the number formatting is inherited from the standard
// facet.
struct CommaPoint : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
};

TEST_P(TimesTest, TheLocalesDecimalPointCarriesThroughTheInjectFields) {
    // The locale owns the facet and deletes it with its last copy, so the bare `new` needs no
    // matching delete. It is set before the page opens, and the flow below is written with a comma
    // to match.
    env.scope.app.SetLocale(std::locale(std::locale::classic(), new CommaPoint));
    pagetest::Load(env.store, {{29, L"2,5"}});
    ASSERT_TRUE(sheet.Open());
    Enter(kInjectEdit, L"0,4", kWithdrawEdit);
    EXPECT_EQ(sheet.Text(kInjectEdit), L"0,40");
    EXPECT_EQ(sheet.Text(kVolumeEdit), L"1,00");
    EXPECT_EQ(Edit(33).m_strValue, L"1,00");
    EXPECT_EQ(sheet.Text(kMicroLitres), L"1000");
    env.scope.app.SetLocale(std::locale::classic());
}

// In volume mode the volume is what the user edits: the widget records it as
// shown, so the inject bit of the times control word (inject shown and
// enabled, or the volume shown) is set and the time computed from the volume
// reaches the instrument.
TEST_P(TimesTest, VolumeModeCountsTheInjectionAsShown) {
    env.store.m_Combo[0].m_nSel = 1;
    ASSERT_TRUE(sheet.Open());
    // Recomputes the bit from the store's flags, as the control word does. A shown volume is
    // enough on its own, whatever the state of the inject time.
    const auto injectBit = [&] {
        return (Edit(7).m_bShown == 1 && Edit(7).m_bEnabled == 1) || Edit(33).m_bShown == 1;
    };
    EXPECT_TRUE(injectBit());
    EXPECT_EQ(Edit(33).m_bShown, 1);
    EXPECT_EQ(Edit(33).m_bEnabled, 1);
    EXPECT_TRUE(sheet.Item(kVolumeEdit)->Visible());
    EXPECT_TRUE(sheet.Item(kVolumeEdit)->Enabled());
    EXPECT_FALSE(sheet.Item(305)->Visible()) << "the volume's label is hidden";
    EXPECT_EQ(sheet.Item(kVolumeEdit)->WindowRect(), sheet.Item(kInjectEdit)->WindowRect())
        << "in the inject field's place";
    EXPECT_EQ(sheet.Text(223), L"Inject (mL)");
    sheet.user.Replace(sheet.Item(kVolumeEdit), L"2");
    EXPECT_TRUE(injectBit());

    // Back in time mode the volume stays shown but disabled, so it can no longer be edited and
    // only follows the time.
    env.store.m_Combo[0].m_nSel = 0;
    Reactivate();
    EXPECT_TRUE(injectBit());
    EXPECT_EQ(Edit(33).m_bEnabled, 0);
    EXPECT_EQ(sheet.Text(223), L"Inject (min)");
}

TEST_P(TimesTest, VolumeModeLeavesTheInjectTimeUncheckedAtFocusLossButNotInTheFinalCheck) {
    env.store.m_Combo[0].m_nSel = 1;
    ASSERT_TRUE(sheet.Open());
    // 50 is far above the limit of 9.99, yet the check passes in volume mode and leaves the last
    // valid text at "0.50". Only texts that are not numbers, the empty one included, still fail.
    ui::SetWindowText(sheet.Item(kInjectEdit), L"50");
    EXPECT_TRUE(sheet.page.ValidateEditTimesInject());
    EXPECT_EQ(Edit(7).m_strLastValid, L"0.50") << "the store is not touched";
    ui::SetWindowText(sheet.Item(kInjectEdit), L"x");
    EXPECT_FALSE(sheet.page.ValidateEditTimesInject());
    ui::SetWindowText(sheet.Item(kInjectEdit), L"");
    EXPECT_FALSE(sheet.page.ValidateEditTimesInject());
}

TEST_P(TimesTest, InMHEModeTheCycleTimeFollowsTheThermostatTime) {
    env.store.m_Combo[1].m_nSel = editor::kMHE;
    ASSERT_TRUE(sheet.Open());
    // The thermostat row was loaded with "15.0" and the cycle row with "30.0", so the 15.0 seen
    // here can only be the copy.
    EXPECT_EQ(sheet.Text(kCycleEdit), L"15.0") << "activation takes the thermostat time";
    EXPECT_FALSE(sheet.Item(kCycleEdit)->Enabled());
    EXPECT_EQ(Edit(13).m_bShown, 1);
    EXPECT_EQ(Edit(13).m_bEnabled, 0);
    sheet.user.Replace(sheet.Item(kThermostatEdit), L"20");
    // The copy is made while typing, before any focus loss, so it carries the raw "20" and not
    // "20.0".
    EXPECT_EQ(sheet.Text(kCycleEdit), L"20");
    EXPECT_EQ(Edit(13).m_strValue, L"20");
    EXPECT_EQ(Edit(13).m_bValid, 1);
    EXPECT_EQ(Edit(13).m_strLoaded, L"30.0") << "the loaded cycle time stays the documents'";
    EXPECT_EQ(Edit(13).m_strLastValid, L"30.0");
}

// Activation puts the last accepted cycle time back into the field; its loaded
// text stays what the documents held, so the change is still saved.
TEST_P(TimesTest, ActivationKeepsAChangedCycleTimeChanged) {
    env.store.m_Combo[1].m_nSel = editor::kConstant;
    ASSERT_TRUE(sheet.Open());
    Enter(kCycleEdit, L"45", kThermostatEdit);
    EXPECT_EQ(Edit(13).m_strLastValid, L"45.0");
    Reactivate();
    EXPECT_EQ(Edit(13).m_strValue, L"45.0");
    EXPECT_EQ(sheet.Text(kCycleEdit), L"45.0");
    EXPECT_EQ(Edit(13).m_strLoaded, L"30.0");
    EXPECT_NE(Edit(13).m_strValue, Edit(13).m_strLoaded);
}

// Leaving the page checks the fields the layout shows, in order; hidden ones
// keep their texts unchecked.
TEST_P(TimesTest, LeavingThePageChecksTheShownFieldsInOrderAndLeavesHiddenOnesAlone) {
    env.store.m_Combo[1].m_nSel = editor::kConstant;
    // Each of these is outside its field's range, for example 500 against a maximum of 99.9, or 0
    // cycles against a minimum of 1. If leaving checked hidden fields, it would be refused.
    pagetest::Load(env.store, {{16, L"0"}, {17, L"500"}, {14, L"0.0"}, {15, L"0"}, {11, L"0.0"}});  // hidden here
    ASSERT_TRUE(sheet.Open());
    EXPECT_FALSE(sheet.Item(kPresTimeEdit)->Visible());
    // The bad entry is reported at the focus loss and put back to the last valid text, so the
    // leave that follows finds nothing wrong and adds no message.
    Enter(kWithdrawEdit, L"500", kThermostatEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0.0 to 99.9"});
    EXPECT_TRUE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{});
    // The texts must be exactly as loaded, neither replaced nor reformatted.
    for (const auto& [edit, text] : {std::pair{16, L"0"}, {17, L"500"}, {14, L"0.0"}, {15, L"0"}, {11, L"0.0"}})
        EXPECT_EQ(Edit(edit).m_strValue, text) << edit;

    // Shown, the out-of-range value keeps the user on the page with its message.
    pagetest::Load(env.store, {{9, L"500"}});
    // The value came in through the store, not by typing, so no focus check has seen it and the
    // leave is the first to refuse it.
    ASSERT_TRUE(sheet.Return());
    EXPECT_FALSE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0.0 to 99.9"});
    EXPECT_EQ(sheet.page.ReportArmed(), 1);
    EXPECT_EQ(sheet.page.LastValid(), 0);
}

// The layout: per (trap accessory, HS mode, inject mode, dry purge) the
// windows and flags of every field, one letter pair per field in the order of
// the Times rows and GC Cycle.
TEST_P(TimesTest, LayoutByModeAccessoryInjectModeAndDryPurge) {
    ASSERT_TRUE(sheet.Open());
    // Store indexes in the column order of the expected strings below; changing one order means
    // changing the other.
    const int edits[] = {8, 7, 33, 9, 14, 11, 12, 15, 16, 17, 10, 13};
    // Writes four characters per field: S if the window is visible, E if it is enabled, then the
    // store's shown and enabled flags. "S-10" is a field on view but disabled, in both the window
    // and the store. The last word tells whether control 253 is visible.
    const auto dump = [&] {
        std::wstring line;
        for (const int edit : edits) {
            ui::HWND w = sheet.Item(editor::kEditBindings[edit].control);
            line += std::wstring(w->Visible() ? L"S" : L"-") + (w->Enabled() ? L"E" : L"-") +
                    std::to_wstring(Edit(edit).m_bShown) + std::to_wstring(Edit(edit).m_bEnabled) + L" ";
        }
        line += sheet.Item(253)->Visible() ? L"box" : L"µL";
        return line;
    };
    // With the accessory on, modes 0 to 2 show the inject rows and modes 3 to 5 the trap rows.
    // Volume mode swaps which of inject time and volume is enabled, dry purge enables its own
    // field in the trap layouts, and mode 2 disables the cycle time.
    struct Case {
        int trap, mode, volume, dryPurge;
        std::wstring expected;
    } cases[] = {
        // Pressurize Inject Volume Withdraw Desorb DryPurge TrapHold Cycles PresTime Decay Thermostat GCCycle
        {1, 0, 0, 0, L"SE11 SE11 S-10 SE11 --00 --00 --00 --00 --00 --00 SE11 SE11 µL"},
        {1, 1, 1, 0, L"SE11 S-10 SE11 SE11 --00 --00 --00 --00 --00 --00 SE11 SE11 µL"},
        {1, 2, 0, 0, L"SE11 SE11 S-10 SE11 --00 --00 --00 --00 --00 --00 SE11 S-10 µL"},
        {1, 3, 0, 1, L"--00 --00 --00 --00 SE11 SE11 SE11 SE11 SE11 SE11 SE11 SE11 box"},
        {1, 4, 0, 0, L"--00 --00 --00 --00 SE11 S-10 SE11 SE11 SE11 SE11 SE11 SE11 box"},
        {1, 5, 1, 1, L"--00 --00 --00 --00 SE11 SE11 SE11 SE11 SE11 SE11 SE11 SE11 box"},
        {0, 3, 0, 1, L"SE11 SE11 S-10 SE11 --00 --00 --00 --00 --00 --00 SE11 SE11 µL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "trap " << c.trap << " mode " << c.mode << " volume " << c.volume
                                        << " dry purge " << c.dryPurge);
        env.store.m_Check[8].m_bChecked = c.trap;
        env.store.m_Combo[1].m_nSel = c.mode;
        env.store.m_Combo[0].m_nSel = c.volume;
        env.store.m_Check[1].m_bChecked = c.dryPurge;
        // The leave inside still checks the fields of the previous case's layout; the return then
        // applies the new settings.
        Reactivate();
        EXPECT_EQ(dump(), c.expected);
    }
    EXPECT_EQ(sheet.Text(253), L"Sampling Setup");
    EXPECT_EQ(sheet.Text(258), L"Relay Events");
    EXPECT_EQ(sheet.Text(307), L"Inject (\u00B5L)");
}

TEST_P(TimesTest, FocusShowsTheFieldsRangeHelp) {
    ASSERT_TRUE(sheet.Open());
    sheet.user.Focus(sheet.Item(kWithdrawEdit));
    EXPECT_EQ(env.Pane(),
              L"Set time for needle withdrawal after injection from 0.0 to 99.9 minutes");
    sheet.user.Focus(sheet.Item(kInjectEdit));
    EXPECT_EQ(env.Pane(), L"Set inject time from 0.00 to 9.99 minutes");
}

// F1 opens the help without checking the field the focus leaves for the "?"
// button; the entry is checked when the user leaves it afterwards.
TEST_P(TimesTest, HelpDoesNotCheckTheFieldItTakesTheFocusFrom) {
    ASSERT_TRUE(sheet.Open());
    sheet.user.Replace(sheet.Item(kWithdrawEdit), L"500");
    // The focus moves to the "?" button, which would normally check the 500 and replace it. The
    // flag that holds the check back must be 0 again afterwards, or the later leave would let the
    // value pass.
    sheet.user.PressF1();
    EXPECT_EQ(env.TakeMessages(), Texts{});
    EXPECT_EQ(ui::GetFocus(), sheet.Item(277));
    EXPECT_EQ(env.Pane(), L"Press F1 for help");
    EXPECT_EQ(sheet.page.m_bSuppressValidation, 0);
    EXPECT_EQ(sheet.Text(kWithdrawEdit), L"500");
    EXPECT_FALSE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0.0 to 99.9"});
}

// TEST_P bodies run only through an instantiation, which supplies the profile pointer that
// GetParam() returns.
EDITOR_FOR_BOTH_MODELS(TimesTest);

}  // namespace
