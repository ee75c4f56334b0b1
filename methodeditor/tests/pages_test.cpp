// What the four method pages share: the picture of the HS mode, the "?" button
// in the top right corner and its context help, and a page without a store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/Drawing.h"

#include "OptionsPage.h"
#include "PneumaticsPage.h"
#include "TemperaturesPage.h"
#include "TimesPage.h"
#include "tests/PageTestSupport.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

namespace ui = plat::ui;

// Bitmap ids of one page: the first is drawn for modes 0 to 2, the second for the trap modes 3 to
// 5.
struct Picture {
    uint32_t standard, trap;
};

// Runs the same checks on any page type, in a sheet of its own that ends with the call. A failed
// ASSERT leaves only this function, so the pages after it are still checked.
template <class Page>
void CheckPage(pagetest::PageEnvironment& env, Picture picture) {
    pagetest::SheetWith<Page> sheet(env);
    ASSERT_TRUE(sheet.Open());
    ui::Rect client;
    sheet.page.GetClientRect(&client);
    // The button is 25 by 25, with 5 left free above it and to its right, whatever the width of
    // the page.
    EXPECT_EQ(sheet.Item(277)->WindowRect(), (ui::Rect{client.Width() - 30, 5, client.Width() - 5, 30}));

    // Starts one below and ends one above the six modes; for -1 and 6 the page must draw nothing
    // at all and not fall back to a picture.
    for (int mode = -1; mode <= 6; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        env.store.m_Combo[1].m_nSel = mode;
        // The mode is written straight to the store, which does not repaint the page, so each
        // round has to force a new paint record.
        sheet.page.Invalidate();
        ui::UpdateWindow(sheet.page.m_hWnd, false);
        ASSERT_TRUE(sheet.page.m_hWnd->lastPaint);
        // The picture is 436 wide, centred across the page with its top at 40: a client area 536
        // wide would put it at 50,40.
        const std::wstring expected =
            mode < 0 || mode > 5 ? L""
                                 : L"bitmap " + std::to_wstring(mode <= 2 ? picture.standard : picture.trap) + L" at " +
                                       std::to_wstring((client.Width() - 436) / 2) + L",40 436x364\n";
        EXPECT_EQ(sheet.page.m_hWnd->lastPaint->Describe(), expected);
    }
    // Leaves a valid mode behind for the click below and for the next page, which shares this
    // store.
    env.store.m_Combo[1].m_nSel = 0;

    ASSERT_TRUE(sheet.user.Click(sheet.Item(277)));
    // The button has a check state, but a click must not leave it pressed; it only takes the focus
    // and shows the help.
    EXPECT_EQ(sheet.Item(277)->check, ui::BST_UNCHECKED);
    EXPECT_EQ(ui::GetFocus(), sheet.Item(277));
    EXPECT_EQ(env.Pane(), L"Press F1 for help");

    // F1 gives the same help.
    env.store.m_StatusBar.SetPaneText(0, L"");
    // The pane was emptied first, so the text found afterwards can only come from F1 and not from
    // the click before it.
    sheet.user.PressF1();
    EXPECT_EQ(ui::GetFocus(), sheet.Item(277));
    EXPECT_EQ(env.Pane(), L"Press F1 for help");
}

class PagesTest : public testing::TestWithParam<const editor::ModelProfile*> {
protected:
    void SetUp() override {
        // Values every field accepts, so that no check takes the focus back.
        pagetest::Load(env.store, {{0, L"100"}, {1, L"100"}, {2, L"80"}, {3, L"250"}, {4, L"30"}, {5, L"1"},
                                   {6, L"10"}, {7, L"0.50"}, {8, L"1.0"}, {9, L"0.5"}, {10, L"15.0"},
                                   {11, L"1.0"}, {12, L"2.0"}, {13, L"30.0"}, {14, L"3.0"}, {15, L"2"},
                                   {16, L"1.0"}, {17, L"1.0"}, {20, L"3"}, {23, L"25.00"}, {24, L"10.00"},
                                   {25, L"5.00"}, {26, L"20.00"}, {29, L"3.0"}, {33, L"1.50"}});
    }
    // There is no sheet here because each test opens different page types on this one store.
    pagetest::PageEnvironment env{*GetParam()};
};

TEST_P(PagesTest, PictureAndHelpButtonOfEachPage) {
    {
        SCOPED_TRACE("Temperatures");
        CheckPage<editor::CTemperaturesPage>(env, {225, 209});
    }
    {
        SCOPED_TRACE("Pneumatics");
        CheckPage<editor::CPneumaticsPage>(env, {229, 212});
    }
    {
        SCOPED_TRACE("Times");
        CheckPage<editor::CTimesPage>(env, {227, 210});
    }
    {
        SCOPED_TRACE("Options");
        CheckPage<editor::COptionsPage>(env, {228, 211});
    }
}

TEST_P(PagesTest, APageWithoutAStoreDoesNothing) {
    // The pages are declared before the sheet that holds one of them, so they outlive it.
    editor::CTemperaturesPage temperatures(nullptr);
    editor::CPneumaticsPage pneumatics(nullptr);
    editor::CTimesPage times(nullptr);
    editor::COptionsPage options(nullptr);
    // Without a store there is nothing to check against, and the validators answer with a
    // rejection instead of accepting.
    EXPECT_FALSE(temperatures.ValidateEditTempsNeedle());
    std::wstring message;
    EXPECT_FALSE(temperatures.ValidateEditTempsVialOven(message));
    EXPECT_FALSE(pneumatics.ValidateEditPneumaticsColumn());
    EXPECT_FALSE(times.ValidateEditTimesDecayTime());
    EXPECT_FALSE(options.ValidateEditOptionsInjection());
    EXPECT_FALSE(options.ValidateEditOptionsFirstVial());
    ui::PropertySheet sheet(L"SVXHSPropertySheet", &env.host, 0);
    // A page without a store must still get a window and survive a paint; the paint is recorded,
    // but with no drawing operations in it.
    sheet.AddPage(&temperatures);
    sheet.Create();
    ASSERT_TRUE(temperatures.m_hWnd);
    temperatures.Invalidate();
    ui::UpdateWindow(temperatures.m_hWnd, false);
    ASSERT_TRUE(temperatures.m_hWnd->lastPaint);
    EXPECT_TRUE(temperatures.m_hWnd->lastPaint->ops.empty()) << "nothing is drawn";
    // This sheet is used without the SheetWith helper, so the test destroys the window itself.
    ui::DestroyWindow(sheet.m_hWnd);
}

// A validator writes its start line, and its end line when it accepts; the
// pressure validators end their lines only in psi.
TEST_P(PagesTest, ValidatorsTraceTheirStartAndTheirAcceptance) {
    // Capturing starts before the pages open, so their opening writes lines too; the comparisons
    // below cut those off.
    svxxmltest::TraceCapture trace;
    editortest::RegisterSpreadGrid();  // in the trace's registry
    pagetest::SheetWith<editor::CPneumaticsPage> pneumatics(env);
    ASSERT_TRUE(pneumatics.Open());
    // With no field holding the focus, the lines measured below come from the direct calls and not
    // from a check set off by a change of focus.
    ui::SetFocus(nullptr);
    pagetest::SheetWith<editor::CTimesPage> times(env);
    ASSERT_TRUE(times.Open());
    ui::SetFocus(nullptr);
    // Notes how many messages there are, runs the check and returns only those added since.
    const auto lines = [&](auto check) {
        const size_t before = trace.Messages().size();
        check();
        const std::vector<std::string> all = trace.Messages();
        return std::vector<std::string>(all.begin() + before, all.end());
    };
    using Lines = std::vector<std::string>;
    // A decay time of 5 is accepted and gives both lines; 500 is rejected and leaves the start
    // line alone.
    ui::SetWindowText(times.Item(252), L"5");
    EXPECT_EQ(lines([&] { times.page.ValidateEditTimesDecayTime(); }),
              (Lines{"Start Of: CTimesPage::ValidateEditTimesDecayTime()",
                     "End Of: CTimesPage::ValidateEditTimesDecayTime()"}));
    ui::SetWindowText(times.Item(252), L"500");
    EXPECT_EQ(lines([&] { times.page.ValidateEditTimesDecayTime(); }),
              (Lines{"Start Of: CTimesPage::ValidateEditTimesDecayTime()"}));
    // The column's 100 is accepted in kPa, yet only the start line appears, so a missing end line
    // does not by itself mean a rejected pressure.
    EXPECT_EQ(lines([&] { pneumatics.page.ValidateEditPneumaticsColumn(); }),
              (Lines{"Start Of: CPneumaticsPage::ValidateEditPneumaticsColumn()"}));
    env.store.m_Combo[3].m_nSel = 1;
    EXPECT_EQ(lines([&] { pneumatics.page.ValidateEditPneumaticsColumn(); }),
              (Lines{"Start Of: CPneumaticsPage::ValidateEditPneumaticsColumn()",
                     "End Of: CPneumaticsPage::ValidateEditPneumaticsColumn()"}));
}

EDITOR_FOR_BOTH_MODELS(PagesTest);

TEST(PageTemplates, TheModuleHoldsTheEditorsAndThePagesTemplatesOnce) {
    std::vector<ui::UINT> ids;
    for (const ui::DialogTemplate& t : editor::ModuleTemplates()) ids.push_back(t.id);
    std::sort(ids.begin(), ids.end());
    // Sorting makes the order of the templates irrelevant, while comparing the whole list still
    // catches a template that is missing, extra or there twice.
    EXPECT_EQ(ids, (std::vector<ui::UINT>{200, 201, 202, 203, 204, 205}));
    // The pages live inside the sheet, so their templates must be child windows with no other
    // style bits.
    for (const ui::DialogTemplate& t : editor::PageTemplates()) EXPECT_EQ(t.style, ui::WS_CHILD) << t.id;
}

}  // namespace
