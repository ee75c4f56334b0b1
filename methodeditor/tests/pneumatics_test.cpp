// The Pneumatics page: the pressure bounds in both units, the stored form, the
// injection pressure that follows the column without high-pressure injection,
// and the layout by HS mode.
#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

#include "PageLayouts.h"
#include "PneumaticsPage.h"
#include "tests/PageTestSupport.h"

namespace {

namespace ui = plat::ui;
using editor::CPneumaticsPage;
using Texts = std::vector<std::wstring>;

// Drives the pressure page as a user would, typing into edits, moving the focus and turning pages,
// then compares the windows with the records behind them. The settings a test varies (unit, HS
// mode, high-pressure injection) are put straight into the shared store. On an open page a changed
// setting is followed by Leave and Return before the effect is checked, so that the page is
// activated again. Entries are judged at two moments, when an edit loses the focus and when the
// page is left. Message boxes are collected and taken out after each step, so a leftover one would
// fail the next comparison.
constexpr int kColumnEdit = 201, kInjectionEdit = 202, kVialEdit = 237, kDesorbEdit = 206;

class PneumaticsTest : public testing::TestWithParam<const editor::ModelProfile*> {
protected:
    // Runs before the sheet is opened, so a test can still change the store and have the first
    // activation see it. The four pressures differ, which shows which field a text came from.
    void SetUp() override {
        pagetest::Load(env.store, {{26, L"20.00"}, {23, L"25.00"}, {24, L"10.00"}, {25, L"5.00"}});
        env.store.m_Check[5].m_bChecked = 1;  // high-pressure injection
        // A trap mode shows the vial and desorb edits. The tests type into the first and move the
        // focus to the second, so both have to be on the page.
        env.store.m_Combo[1].m_nSel = editor::kTrap;
    }
    // The text is checked only when the focus leaves the edit, so `next` has to be a different
    // window that can take the focus.
    void Enter(int id, const std::wstring& text, int next) {
        sheet.user.Replace(sheet.Item(id), text);
        sheet.user.Focus(sheet.Item(next));
    }
    // Takes the index of a store record, not a window id. The pairs are 26 for the column (201),
    // 23 for the injection (202), 24 for the vial (237) and 25 for desorb (206).
    editor::CHSEdit& Edit(int i) { return env.store.m_Edit[i]; }

    // The sheet is built on the environment, so env must be declared first; it is then also
    // destroyed last.
    pagetest::PageEnvironment env{*GetParam()};
    pagetest::SheetWith<CPneumaticsPage> sheet{env};
};

TEST_P(PneumaticsTest, PressuresAreBoundedByTheUnitAndStoredWithTwoDecimals) {
    struct Case {
        const char* name;
        int unit;  // Config PressureUnit: 0 kPa, else psi
        std::wstring text;
        std::wstring stored;  // "" when rejected
    } cases[] = {
        {"kPa highest", 0, L"413.8", L"413.80"},
        {"kPa zero", 0, L"0", L"0.00"},
        {"kPa above", 0, L"413.81", L""},
        {"kPa negative", 0, L"-1", L""},
        {"kPa two points", 0, L"1.2.3", L""},
        {"kPa empty", 0, L"", L""},
        {"psi highest", 1, L"60", L"60.00"},
        {"psi above", 1, L"60.1", L""},
        {"psi two decimals", 1, L"12.3", L"12.30"},
        {"psi with a kPa value", 1, L"100", L""},
    };
    // The cases share one page and build on each other: "kPa zero" leaves 0.00 behind, and that is
    // the text the refused 413.81 has to give way to.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.store.m_Combo[3].m_nSel = c.unit;
        // Opens the sheet in the first pass only; later passes find the window handle set and go
        // on to turn the page.
        ASSERT_TRUE(sheet.sheet.m_hWnd || sheet.Open());
        ASSERT_TRUE(sheet.Leave());
        ASSERT_TRUE(sheet.Return());
        // Read after the page is back and before typing, because this is the text a refusal must
        // restore.
        const std::wstring before = Edit(24).m_strLastValid;
        Enter(kVialEdit, c.text, kDesorbEdit);
        if (!c.stored.empty()) {
            EXPECT_EQ(env.TakeMessages(), Texts{});
            EXPECT_EQ(Edit(24).m_strValue, c.stored);
            EXPECT_EQ(sheet.Text(kVialEdit), c.stored);
            EXPECT_EQ(Edit(24).m_strLastValid, c.stored);
        } else {
            EXPECT_EQ(env.TakeMessages(),
                      Texts{c.unit == 0 ? L"Valid entry range is 0.00 to 413.80" : L"Valid entry range is 0.00 to 60.00"});
            EXPECT_EQ(sheet.Text(kVialEdit), before);
            // A refusal puts the focus back into the vial edit with an acceptable text in it,
            // which lets the Leave of the next case succeed.
            EXPECT_EQ(ui::GetFocus(), sheet.Item(kVialEdit));
        }
    }
}

TEST_P(PneumaticsTest, LabelsHelpAndFinalMessageFollowTheUnit) {
    ASSERT_TRUE(sheet.Open());
    EXPECT_EQ(sheet.Text(234), L"Column (kPa)");
    // The blank at the end belongs to the expected label.
    EXPECT_EQ(sheet.Text(238), L"Desorb (kPa) ");
    EXPECT_EQ(sheet.page.FinalCheckMessage(), L"Valid entry range is 0.00 to 413.80");
    sheet.user.Focus(sheet.Item(kColumnEdit));
    EXPECT_EQ(env.Pane(), L"Set column head pressure from 0.00 to 413.80 kPa");

    env.store.m_Combo[3].m_nSel = 1;
    ASSERT_TRUE(sheet.Leave());
    ASSERT_TRUE(sheet.Return());
    EXPECT_EQ(sheet.Text(234), L"Column (psi)");
    EXPECT_EQ(sheet.Text(236), L"Vial (psi)");
    EXPECT_EQ(sheet.page.FinalCheckMessage(), L"Valid entry range is 0.00 to 60.00");
    sheet.user.Focus(sheet.Item(kDesorbEdit));
    EXPECT_EQ(env.Pane(),
              L"Set the pressure for trap desorption (and dry purge) from 0.00 to 60.00 psi");
}

TEST_P(PneumaticsTest, WithoutHighPressureInjectionTheInjectionFollowsTheColumn) {
    env.store.m_Check[5].m_bChecked = 0;
    env.store.m_Combo[1].m_nSel = editor::kConstant;
    ASSERT_TRUE(sheet.Open());
    // The store was loaded with 25.00 for the injection, so 20.00 can only have come from the
    // column.
    EXPECT_EQ(sheet.Text(kInjectionEdit), L"20.00") << "activation takes the column value";
    EXPECT_FALSE(sheet.Item(kInjectionEdit)->Enabled());
    EXPECT_TRUE(sheet.Item(kInjectionEdit)->Visible());
    // Replace does not move the focus. The injection therefore follows the raw text on each
    // change, before it is checked or given two decimals.
    sheet.user.Replace(sheet.Item(kColumnEdit), L"30.5");
    EXPECT_EQ(sheet.Text(kInjectionEdit), L"30.5");
    EXPECT_EQ(Edit(23).m_strValue, L"30.5");
    EXPECT_EQ(Edit(23).m_bValid, 1);
    // The column is still unchecked at this point, while the injection that copied its text
    // already counts as valid.
    EXPECT_EQ(Edit(26).m_bValid, 0);
    // Leaving the column edit runs its check, which turns 30.5 into 30.50.
    sheet.user.Focus(sheet.Item(277));
    EXPECT_EQ(Edit(26).m_strValue, L"30.50");
    EXPECT_EQ(sheet.Text(kInjectionEdit), L"30.50") << "the stored form reaches the injection too";

    env.store.m_Check[5].m_bChecked = 1;
    ASSERT_TRUE(sheet.Leave());
    ASSERT_TRUE(sheet.Return());
    EXPECT_TRUE(sheet.Item(kInjectionEdit)->Enabled());
    sheet.user.Replace(sheet.Item(kColumnEdit), L"40");
    EXPECT_EQ(sheet.Text(kInjectionEdit), L"30.50") << "with high-pressure injection it keeps its own value";
}

// One line per HS mode and high-pressure injection: shown/enabled windows and
// the flags of Injection, Vial and Desorb.
TEST_P(PneumaticsTest, LayoutByHSMode) {
    // Writes four characters per field: window visible, window enabled, then the two stored flags.
    // "S-11" is a visible but disabled window whose record still says shown and enabled, which is
    // how an injection that follows the column looks.
    auto dump = [&] {
        std::wstring line;
        for (auto [edit, id] : {std::pair{23, kInjectionEdit}, std::pair{24, kVialEdit}, std::pair{25, kDesorbEdit}}) {
            ui::HWND w = sheet.Item(id);
            line += std::wstring(w->Visible() ? L"S" : L"-") + (w->Enabled() ? L"E" : L"-") +
                    std::to_wstring(Edit(edit).m_bShown) + std::to_wstring(Edit(edit).m_bEnabled) + L" ";
        }
        return line;
    };
    struct Case {
        int mode, hpi;
        std::wstring expected;  // Injection Vial Desorb
    } cases[] = {
        {0, 1, L"SE11 --00 --00 "}, {1, 1, L"SE11 --00 --00 "}, {2, 1, L"SE11 --00 --00 "},
        {3, 1, L"--00 SE11 SE11 "}, {4, 1, L"--00 SE11 SE11 "}, {5, 1, L"--00 SE11 SE11 "},
        {0, 0, L"S-11 --00 --00 "}, {2, 0, L"S-11 --00 --00 "}, {3, 0, L"--00 SE11 SE11 "},
    };
    ASSERT_TRUE(sheet.Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " high-pressure injection " << c.hpi);
        env.store.m_Combo[1].m_nSel = c.mode;
        env.store.m_Check[5].m_bChecked = c.hpi;
        // Leaving succeeds only because the pressures loaded in SetUp lie within the kPa range; a
        // refusal would end the test here.
        ASSERT_TRUE(sheet.Leave());
        ASSERT_TRUE(sheet.Return());
        EXPECT_EQ(dump(), c.expected);
    }
}

// A field the layout hides is not checked and keeps its text: the user could
// not correct it, and the instrument never receives it.
TEST_P(PneumaticsTest, LeavingThePageLeavesHiddenFieldsAlone) {
    env.store.m_Combo[1].m_nSel = editor::kConstant;
    // Both values lie above the psi limit of 60, so a check of either hidden field would show up
    // as a message.
    pagetest::Load(env.store, {{25, L"500"}, {24, L"100"}});
    env.store.m_Combo[3].m_nSel = 1;  // psi: a vial pressure of 100 is out of range
    ASSERT_TRUE(sheet.Open());
    EXPECT_FALSE(sheet.Item(kDesorbEdit)->Visible());
    EXPECT_TRUE(sheet.Leave());
    EXPECT_EQ(env.TakeMessages(), Texts{});
    EXPECT_EQ(Edit(25).m_strValue, L"500");
    EXPECT_EQ(Edit(24).m_strValue, L"100");

    // A shown field is still checked.
    env.store.m_Combo[1].m_nSel = editor::kTrap;
    env.store.m_Check[8].m_bChecked = 1;
    ASSERT_TRUE(sheet.Return());
    EXPECT_FALSE(sheet.Leave());
    // Just one message is expected, although the vial (100) and desorb (500) are now both shown
    // and both out of range.
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0.00 to 60.00"});
}

// The user's decimal point is the editor locale's: a comma is accepted and
// shown, a point is not; the number is read with the comma.
struct CommaPoint : std::numpunct<wchar_t> {
    // Only the decimal point is replaced; the rest of the number punctuation is inherited.
    wchar_t do_decimal_point() const override { return L','; }
};

TEST_P(PneumaticsTest, TheLocalesDecimalPointIsShownAndAccepted) {
    // The locale takes ownership of the facet and deletes it with the last locale that holds it,
    // so it must not be deleted here.
    env.scope.app.SetLocale(std::locale(std::locale::classic(), new CommaPoint));
    env.store.m_Combo[3].m_nSel = 1;
    ASSERT_TRUE(sheet.Open());
    Enter(kVialEdit, L"12,3", kDesorbEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{});
    EXPECT_EQ(sheet.Text(kVialEdit), L"12,30");
    EXPECT_EQ(Edit(24).m_strLastValid, L"12,30");
    Enter(kVialEdit, L"60,1", kDesorbEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0.00 to 60.00"});
    // 12.3 would be in range as a number; it is refused for its point alone, and the earlier 12,30
    // comes back.
    Enter(kVialEdit, L"12.3", kDesorbEdit);
    EXPECT_EQ(env.TakeMessages(), Texts{L"Valid entry range is 0.00 to 60.00"});
    EXPECT_EQ(sheet.Text(kVialEdit), L"12,30");
    env.scope.app.SetLocale(std::locale::classic());
}

// Parameterized tests run only once they are instantiated; this line supplies the model that
// GetParam returns.
EDITOR_FOR_BOTH_MODELS(PneumaticsTest);

}  // namespace
