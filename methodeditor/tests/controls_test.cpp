// CHSControls: its tables, the vial range texts of each model, the status pane,
// the model-captioned message box, the error log; and the string table.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/Text.h"
#include "platform/Time.h"
#include "testsupport/TestSupport.h"

#include "platform/ui/Dialog.h"

#include "HSControlTables.h"
#include "HSControls.h"
#include "MethodItems.h"
#include "tests/EditorTestSupport.h"

namespace {

using editor::CHSControls;
using editor::ModelProfile;
using editor::Section;
using editortest::ModelScope;

// Gives each test a new control store for the model, together with the strings and the message
// recorder it works with.
class ControlStore : public testing::TestWithParam<const ModelProfile*> {
protected:
    const ModelProfile& Profile() const { return *GetParam(); }
    // Compares addresses, so it holds for the profile object itself and not for a copy.
    bool IsHeron() const { return GetParam() == &editor::kHeron; }

    // Declared before the store so that the model's strings can be loaded while the store is
    // built, and outlives it.
    ModelScope m_model{Profile()};
    CHSControls m_store{Profile()};
};

TEST_P(ControlStore, VialRangeTextsOfTheModel) {
    // Indexed by mode: each step up takes one vial off the maximum, so the Lark in mode 2 allows 1
    // to 38.
    const std::wstring maxima[3] = {IsHeron() ? L"110" : L"40", IsHeron() ? L"109" : L"39",
                                    IsHeron() ? L"108" : L"38"};
    for (int mode = 0; mode <= 2; ++mode) {
        SCOPED_TRACE(mode);
        // The blank at the end belongs to the range text; the first and last vial texts are joined
        // straight onto it.
        const std::wstring range = L"Valid entry range is 1 to " + maxima[mode] + L" ";
        EXPECT_EQ(m_store.GetFirstVialRangeText(mode), range + L"and less than, or equal to, last vial value");
        EXPECT_EQ(m_store.GetLastVialRangeText(mode), range + L"and greater than, or equal to, first vial value");
        // The focus help of the vial fields names the same maximum.
        EXPECT_NE(plat::LoadString(Profile().firstVialHelpIds[mode]).find(L" 1 to " + maxima[mode] + L" and less"),
                  std::wstring::npos);
        EXPECT_NE(plat::LoadString(Profile().lastVialHelpIds[mode]).find(L" 1 to " + maxima[mode] + L" and greater"),
                  std::wstring::npos);
    }
    // A mode outside 0 to 2 must give an empty text, not a read past the three entries.
    for (int mode : {-1, 3, 100}) {
        EXPECT_EQ(m_store.GetFirstVialRangeText(mode), L"");
        EXPECT_EQ(m_store.GetLastVialRangeText(mode), L"");
    }
}

TEST_P(ControlStore, MessagesAreTaskModalAndCaptionedWithTheModelName) {
    EXPECT_EQ(m_store.m_strModelName, IsHeron() ? L"HS Heron" : L"HS Lark");
    m_store.ShowMessage(L"Valid entry range is 35 to 210", plat::ui::MB_ICONEXCLAMATION);
    ASSERT_EQ(m_model.messages.Calls().size(), 1u);
    EXPECT_EQ(m_model.messages.Calls()[0].text, L"Valid entry range is 35 to 210");
    EXPECT_EQ(m_model.messages.Calls()[0].caption, m_store.m_strModelName);
    // The caller passes the icon alone; the store adds the task-modal flag.
    EXPECT_EQ(m_model.messages.Calls()[0].style, plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TASKMODAL);
    EXPECT_EQ(m_model.messages.Calls()[0].owner, plat::ui::GetActiveWindow());
}

TEST_P(ControlStore, StatusPaneShowsTheHelpTextOrTheFilledRange) {
    m_store.ShowStatusText(157);  // no status bar yet: nothing to draw in
    plat::ui::Dialog host;
    ASSERT_TRUE(host.CreateIndirect({900, plat::ui::WS_VISIBLE, 200, 100}));
    ASSERT_TRUE(m_store.m_StatusBar.Create(&host));
    // The indicator is a string id, and its text is what the pane shows until a help text replaces
    // it.
    const plat::ui::UINT indicators[] = {205};
    m_store.m_StatusBar.SetIndicators(indicators);
    EXPECT_EQ(m_store.m_StatusBar.GetPaneText(0), L"Relay Events");
    m_store.ShowStatusText(157);
    EXPECT_EQ(m_store.m_StatusBar.GetPaneText(0), L"Press F1 for help");
    // The last argument is the number of decimals, applied to both limits: 0 and 413.8 with 2
    // become 0.00 and 413.80. The string supplies the wording and the unit.
    m_store.ShowStatusRange(453, 0, 413.8, 2);
    EXPECT_EQ(m_store.m_StatusBar.GetPaneText(0), L"Set column head pressure from 0.00 to 413.80 kPa");
    m_store.ShowStatusRange(10, 0.1, 99.9, 1);
    EXPECT_EQ(m_store.m_StatusBar.GetPaneText(0), L"Valid entry range is 0.1 to 99.9");
}

TEST_P(ControlStore, BuiltWithEveryEventRowEmpty) {
    for (int row = 0; row < editor::kEventRows; ++row) {
        for (const auto* table : {&m_store.m_strEvents, &m_store.m_strLoadedEvents}) {
            // A row takes three cells starting at 3 * row, so row 2 is cells 6 to 8. An empty row
            // is -1, -1, 0 and not blank text, and the loaded copy starts equal to the current
            // one.
            EXPECT_EQ((*table)[3 * row], L"-1");
            EXPECT_EQ((*table)[3 * row + 1], L"-1");
            EXPECT_EQ((*table)[3 * row + 2], L"0");
        }
    }
    EXPECT_EQ(m_store.m_bNewMethod, 0);
    EXPECT_EQ(m_store.m_nEventCount, 0);
}

EDITOR_FOR_BOTH_MODELS(ControlStore);

// Counts, over all five binding tables, how often each item of each section is bound. An item
// bound twice would have two widgets competing for one value; an unbound one could not be edited
// or shown.
TEST(ControlStoreTables, EveryMethodItemIsHeldByExactlyOneWidget) {
    std::map<std::pair<Section, int>, int> held;
    const auto count = [&](const auto& table, int size) {
        for (int i = 0; i < static_cast<int>(std::size(table)); ++i) {
            const editor::WidgetBinding& b = table[i];
            EXPECT_LT(b.widget, size);
            // Such a row describes a widget without a method item, so its item number is not
            // checked; its widget number already was.
            if (b.section == Section::None) continue;
            EXPECT_GE(b.item, 0);
            EXPECT_LT(b.item, editor::SectionItemCount(b.section)) << plat::ToUtf8(editor::SectionName(b.section));
            ++held[{b.section, b.item}];
        }
    };
    count(editor::kEditBindings, editor::kEditCount);
    count(editor::kComboBindings, editor::kComboCount);
    count(editor::kCheckBindings, editor::kCheckCount);
    count(editor::kStaticBindings, editor::kStaticCount);
    count(editor::kPickerBindings, editor::kPickerCount);
    // Walks the enumerators by number, so every section from RunVial to DateTime has to lie in one
    // unbroken run. For an item that no table holds, operator[] adds a 0, which fails the
    // comparison with 1.
    for (int s = static_cast<int>(Section::RunVial); s <= static_cast<int>(Section::DateTime); ++s) {
        const auto section = static_cast<Section>(s);
        for (int item = 0; item < editor::SectionItemCount(section); ++item)
            EXPECT_EQ((held[{section, item}]), 1) << plat::ToUtf8(editor::SectionName(section)) << " " << item;
    }
    // Rows sit at their own index, so the index tables read straight.
    for (int i = 0; i < editor::kEditCount; ++i) EXPECT_EQ(editor::kEditBindings[i].widget, i);
    for (int i = 0; i < editor::kComboCount; ++i) EXPECT_EQ(editor::kComboBindings[i].widget, i);
    for (int i = 0; i < editor::kCheckCount; ++i) EXPECT_EQ(editor::kCheckBindings[i].widget, i);
    // The static table is left out: its rows are not required to sit at their own index.
    for (int i = 0; i < editor::kPickerCount; ++i) EXPECT_EQ(editor::kPickerBindings[i].widget, i);
}

// An empty text counts as all digits, so a caller that needs a number must test for emptiness
// first. Digits of other scripts are refused.
TEST(ControlStoreDigits, OnlyDecimalDigits) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"", true}, {L"12", true}, {L"0007", true}, {L"1.5", false}, {L"-3", false},
        {L" 1", false}, {L"1 ", false}, {L"\u0661", false} /* Arabic-Indic one */, {L"x", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CHSControls::IsAllDigits(text), expected) << plat::ToUtf8(text);
}

class FixedClock : public plat::Clock {
public:
    // Public so that a test can move the time between two records.
    plat::LocalTime time{2026, 3, 7, 9, 5, 3, 0};
    plat::LocalTime Now() override { return time; }
    uint32_t TickCount() override { return 0; }
};

// The error log is written in the current folder: each test runs in its own.
class ErrorLog : public testing::Test {
protected:
    ErrorLog() : m_saved(std::filesystem::current_path()) {
        // The old folder is saved in the initializer list, before this change; in the other order
        // there would be nothing to go back to.
        std::filesystem::current_path(m_dir.Path());
        plat::SetClockForTest(&m_clock);
    }
    ~ErrorLog() override {
        // The clock is a member of this fixture, so the global pointer to it must be cleared
        // before the members are destroyed. The working folder is also restored before the
        // temporary one goes.
        plat::SetClockForTest(nullptr);
        std::filesystem::current_path(m_saved);
    }

    svxtest::TempDir m_dir;
    std::filesystem::path m_saved;
    FixedClock m_clock;
    ModelScope m_model{editor::kHeron};
    CHSControls m_store{editor::kHeron};
};

TEST_F(ErrorLog, TwoRecordsInTheRecordFormat) {
    // The file argument is a full path here and a bare name in the second call, yet both records
    // show TimesPage: only the part after the last backslash is logged.
    ASSERT_TRUE(m_store.WriteErrorLog(L"Null Pointer exception from Event item", L"C:\\src\\editor\\TimesPage",
                                      L"CTimesPage::PopulateGrid()"));
    m_clock.time = {2027, 12, 31, 23, 59, 58, 0};
    ASSERT_TRUE(m_store.WriteErrorLog(L"Null Pointer exception from Menu item", L"TimesPage",
                                      L"CTimesPage::RightClickFpspread1()"));
    const std::string stars(36, '*');
    // The second record is appended and the first stays untouched. Each begins and ends with a
    // blank line and 36 stars, and the year is cut to two digits.
    EXPECT_EQ(svxtest::ReadFile(m_dir.File("ErrorLog.txt")),
              "\n" + stars + "\n"
              " Date Time :07-Mar-26 09:05:03\n"
              " Error Message : Null Pointer exception from Event item\n"
              " File Name : TimesPage\n"
              " Function Name : CTimesPage::PopulateGrid()\n"
              "\n" + stars + "\n"
              "\n" + stars + "\n"
              " Date Time :31-Dec-27 23:59:58\n"
              " Error Message : Null Pointer exception from Menu item\n"
              " File Name : TimesPage\n"
              " Function Name : CTimesPage::RightClickFpspread1()\n"
              "\n" + stars + "\n");
}

TEST_F(ErrorLog, AFileThatCannotBeOpenedGivesFalse) {
    std::filesystem::create_directory(m_dir.File("ErrorLog.txt"));  // a folder in its place
    EXPECT_FALSE(m_store.WriteErrorLog(L"message", L"file", L"function"));
    // A failed log is told through the return value alone; no message box appears.
    EXPECT_TRUE(m_model.messages.Calls().empty());
}

TEST(EditorStrings, IdsAreUniqueAndEveryProfileTextExists) {
    std::set<uint32_t> ids;
    for (size_t i = 0; i < editor::kEditorStringCount; ++i)
        EXPECT_TRUE(ids.insert(editor::kEditorStrings[i].id).second) << editor::kEditorStrings[i].id;
    for (const ModelProfile* profile : editor::kProfiles) {
        // Gathers the string ids a profile refers to. A new id field in the profile has to be
        // added here to be covered.
        std::vector<uint32_t> used = {profile->typeNameId, profile->modelNameId};
        for (int mode = 0; mode < 3; ++mode) {
            used.push_back(profile->vialRangeIds[mode]);
            used.push_back(profile->firstVialHelpIds[mode]);
            used.push_back(profile->lastVialHelpIds[mode]);
        }
        for (uint32_t id : used) EXPECT_TRUE(ids.count(id)) << plat::ToUtf8(profile->deliverable) << " " << id;
    }
    ModelScope heron(editor::kHeron);
    EXPECT_EQ(plat::LoadString(9), L"SVXMethodEditorHeron Control");
    // The Lark's text loads under the Heron profile as well, so one string table serves both
    // models and ids must not clash between them.
    EXPECT_EQ(plat::LoadString(1), L"MethodEditorHSLark Control");
    EXPECT_EQ(plat::LoadString(101), L"Needle (\u00B0C)");
    EXPECT_EQ(plat::LoadString(821), L"Inject (\u00B5L)");
}

}  // namespace
