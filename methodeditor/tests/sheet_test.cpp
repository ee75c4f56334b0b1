// The four method pages in one sheet, in the editor's tab order, driven as a
// user does: the HS mode chosen on the Options page lays out every page. One
// dump per page and mode: the page's edits and boxes that are shown ("-" after
// an id when it is shown disabled).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptionsPage.h"
#include "PneumaticsPage.h"
#include "TemperaturesPage.h"
#include "TimesPage.h"
#include "tests/PageTestSupport.h"

namespace {

namespace ui = plat::ui;

// Runs the four pages in one property sheet over a shared control store and checks which fields
// they show in HS modes 0 to 5. SetUp fills the store before the sheet is created; the test then
// picks a mode on the first page, turns through the other three and compares each page's Dump with
// the expected ids. Nothing is reset between modes, so the store and the windows carry their state
// from one mode into the next.
class EditorSheetTest : public testing::TestWithParam<const editor::ModelProfile*> {
protected:
    void SetUp() override {
        // These values have to pass the pages' checks, because a page can refuse to be left over a
        // bad value even when its field is hidden. Trap high 250 over trap low 30 passes in modes
        // 0 to 2 too, where both fields are hidden.
        pagetest::Load(env.store, {{0, L"100"}, {1, L"100"}, {2, L"80"}, {3, L"250"}, {4, L"30"}, {5, L"1"},
                                   {6, L"10"}, {7, L"0.50"}, {8, L"1.0"}, {9, L"0.5"}, {10, L"15.0"},
                                   {11, L"1.0"}, {12, L"2.0"}, {13, L"30.0"}, {14, L"3.0"}, {15, L"2"},
                                   {16, L"1.0"}, {17, L"1.0"}, {20, L"3"}, {23, L"25.00"}, {24, L"10.00"},
                                   {25, L"5.00"}, {26, L"20.00"}, {29, L"3.0"}, {33, L"1.50"}});
        for (int accessory : {8, 9, 10, 12}) env.store.m_Check[accessory].m_bChecked = 1;
        env.store.m_Check[1].m_bChecked = 1;  // dry purge
        env.store.m_Check[5].m_bChecked = 1;  // high-pressure injection
        for (ui::PropertyPage* page : {static_cast<ui::PropertyPage*>(&options), static_cast<ui::PropertyPage*>(&temperatures),
                                       static_cast<ui::PropertyPage*>(&times), static_cast<ui::PropertyPage*>(&pneumatics)})
            sheet.AddPage(page);
        ASSERT_TRUE(sheet.Create());
    }
    void TearDown() override {
        // Focus is dropped while the windows still exist, since losing it can trigger a field's
        // own check.
        ui::SetFocus(nullptr);
        ui::DestroyWindow(sheet.m_hWnd);
    }

    static std::wstring Dump(ui::PropertyPage& page) {
        std::wstring line;
        for (ui::HWND w : ui::Descendants(page.m_hWnd)) {
            // Button 277 is left out, so no expected line covers its state.
            const bool field = w->Kind() == ui::WindowClass::Edit ||
                               (w->Kind() == ui::WindowClass::Button && w->Id() != 277);
            if (!field || !w->Visible()) continue;
            line += (line.empty() ? L"" : L" ") + std::to_wstring(w->Id()) + (w->Enabled() ? L"" : L"-");
        }
        return line;
    }

    // Declared first because the pages and the sheet keep pointers into it: it is built before
    // them and destroyed after them.
    pagetest::PageEnvironment env{*GetParam()};
    editor::COptionsPage options{&env.store};
    editor::CTemperaturesPage temperatures{&env.store};
    editor::CTimesPage times{&env.store};
    editor::CPneumaticsPage pneumatics{&env.store};
    ui::PropertySheet sheet{L"SVXHSPropertySheet", &env.host, 0};
    ui::UserDriver user;
};

TEST_P(EditorSheetTest, EveryPageFollowsTheHSModeChosenOnTheOptionsPage) {
    struct Case {
        int mode;
        // The ids stand in the order Descendants returns them, so a changed order fails as well as
        // a changed state. Temperatures, for example, gains 212 and 213 from mode 3 on.
        std::wstring options, temperatures, times, pneumatics;
    } cases[] = {
        {0, L"230- 287 289 245 204 242 321", L"209 210 211 214", L"221 204 220 304- 306- 222 205", L"201 202"},
        {1, L"230- 287 289 245 204 242 321", L"209 210 211 214", L"221 204 220 304- 306- 222 205", L"201 202"},
        {2, L"230 287 289 245- 204- 242 321", L"209 210 211 214", L"221 204 220 304- 306- 222 205-", L"201 202"},
        {3, L"230- 287 289 269 270 245 243 321", L"209 210 211 214 212 213",
         L"204 205 208 209 248 250 251 252", L"201 237 206"},
        {4, L"230- 287 289 269- 270- 245 243- 321", L"209 210 211 214 212 213",
         L"204 205 208- 209 248 250 251 252", L"201 237 206"},  // Trap Clean cleared dry purge
        {5, L"230- 287 289 269- 270 245 243- 321", L"209 210 211 214 212 213",
         L"204 205 208- 209 248 250 251 252", L"201 237 206"},
    };
    // Row order matters: mode 5 starts from what mode 4 left, with dry purge already cleared.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        ASSERT_TRUE(user.SelectPage(sheet, 0));
        ASSERT_TRUE(user.Select(ui::GetDlgItem(options.m_hWnd, editor::COptionsPage::kHSModeList), c.mode));
        EXPECT_EQ(Dump(options), c.options);
        ASSERT_TRUE(user.SelectPage(sheet, 1));
        EXPECT_EQ(Dump(temperatures), c.temperatures);
        ASSERT_TRUE(user.SelectPage(sheet, 2));
        EXPECT_EQ(Dump(times), c.times);
        ASSERT_TRUE(user.SelectPage(sheet, 3));
        EXPECT_EQ(Dump(pneumatics), c.pneumatics);
        EXPECT_EQ(sheet.GetActiveIndex(), 3);
        // Taking the messages also empties the list, so a message is charged to the mode that
        // caused it.
        EXPECT_EQ(env.TakeMessages(), std::vector<std::wstring>{});
    }
}

EDITOR_FOR_BOTH_MODELS(EditorSheetTest);

}  // namespace
