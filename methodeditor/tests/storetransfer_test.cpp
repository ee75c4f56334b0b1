// The editor dialog's way between the documents and the control store: every
// item into its widget and back, the rules of a new method, the date, the
// decimal point, the relay events and the control-status words.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "platform/Time.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"

#include "EditorTestSupport.h"
#include "HSControls.h"
#include "HSEvents.h"
#include "StoreTransfer.h"

namespace editor {
namespace {

// Checks how a method's items travel into the control store and back, using document objects and a
// store without any windows. The usual path is FillMethod, Load, a look at the widgets or a change
// to them, a save, and a look at the method's items. An edit carries its current value, the loaded
// value it is compared with to detect a change, and the last accepted text; the tests pin how
// loading and saving set these. The last part turns shown and enabled flags into the eight
// control-status words.
class FixedClock : public plat::Clock {
public:
    // Month, day, hour, minute and second are single digits, so zero padding would show: a new
    // method is expected to read 2/5/2024 and 8:4:9.
    plat::LocalTime Now() override { return {2024, 2, 5, 8, 4, 9, 0}; }
    uint32_t TickCount() override { return 0; }
};

// A method with every item set to a text of its own.
void FillMethod(CSVXHSMethodXML& m) {
    m.SetItemValue(0, L"3");
    m.SetItemValue(1, L"30");
    // Items 0 to 4 become 100 to 104, all different, so a crossed mapping is caught. Item and
    // widget numbers do not match: item 1, text 101, belongs in Edit[2].
    for (int i = 0; i < 6; ++i) m.SetTemperaturesItem(i, i == 5 ? L"1" : plat::FormatInt(100 + i));
    // Gives 0.5 to 11.5; item 0 is expected in Edit[13] and item 3, text 3.5, in Edit[33].
    for (int i = 0; i < 12; ++i) m.SetTimesItem(i, plat::FormatInt(i) + L".5");
    for (int i = 0; i < 10; ++i) m.SetOptionsItem(i, i == 2 ? L"4" : L"1");
    for (int i = 0; i < 4; ++i) m.SetPneumaticsItem(i, plat::FormatInt(10 + i) + L".25");
    m.SetInstrInfoItem(0, L"HS-1");
    m.SetInstrInfoItem(1, L"SN 7");
    m.SetInstrInfoItem(2, L"2.10");
    for (int i = 0; i < 6; ++i) m.SetAccessoriesItem(i, L"1");
    m.SetConfigItem(0, L"2");
    m.SetConfigItem(1, L"1");
    m.SetConfigItem(2, L"1.5");
    m.SetConfigItem(3, L"2");
    m.SetConfigItem(4, L"350.5");
    for (int i = 0; i < 9; ++i) m.SetSetupItem(i, i == 8 ? L"7:30" : plat::FormatInt(i % 3));
    // Already zero-padded, because saving pads the date: 2023/3/7 would come back as 2023/03/07
    // and break the unchanged round trip.
    m.SetDateTimeItem(0, L"2023/03/07");
    m.SetDateTimeItem(1, L"9:05:03");
}

class StoreTransfer : public testing::Test {
protected:
    void SetUp() override { plat::SetClockForTest(&clock); }
    // The clock is a member of the fixture, so the global pointer to it has to be cleared before
    // the fixture is destroyed.
    void TearDown() override { plat::SetClockForTest(nullptr); }
    void Load(int newMethod, int pressureUnitChanged = 0, wchar_t dp = L'.') {
        LoadDocumentsIntoStore(store, method, config, {newMethod, pressureUnitChanged, dp});
    }
    // The method as XML, for comparing two states of it.
    std::wstring Xml() {
        std::wstring text;
        EXPECT_TRUE(method.TranslateToXML(&text, L""));
        return text;
    }
    FixedClock clock;
    editortest::ModelScope scope{kHeron};
    CHSControls store{kHeron};
    CSVXHSMethodXML method;
    CSVXHSConfigXML config;
};

TEST_F(StoreTransfer, EveryItemReachesItsWidgetAndComesBackUnchanged) {
    FillMethod(method);
    // Taken before loading, so the final comparison covers the whole document, including items
    // that have no check of their own below.
    const std::wstring before = Xml();
    Load(0);
    EXPECT_EQ(store.m_Edit[0].m_strValue, L"100");   // Needle
    EXPECT_EQ(store.m_Edit[2].m_strValue, L"101");   // VialOven
    EXPECT_EQ(store.m_Edit[13].m_strValue, L"0.5");  // GCCycle
    EXPECT_EQ(store.m_Edit[33].m_strValue, L"3.5");  // InjectVolume
    EXPECT_EQ(store.m_Edit[26].m_strValue, L"10.25");  // Column
    EXPECT_EQ(store.m_Combo[2].m_nSel, 2);           // CarrierGas
    EXPECT_EQ(store.m_Check[0].m_bChecked, 1);       // TrackOvenStatus
    EXPECT_EQ(store.m_Static[8].m_strText, L"2.10");
    EXPECT_EQ(store.m_DTPicker[2].m_strValue, L"7:30");
    // Right after a load each value equals its loaded text, so nothing may count as changed.
    EXPECT_FALSE(AnyWidgetChanged(store));

    SaveStoreIntoMethod(store, method, L'.');
    EXPECT_EQ(Xml(), before);
}

// The method holds vials 3 to 30. As a new method it shows 1 and 10, and because the loaded texts
// are 1 and 10 too, these defaults do not count as a change. As an existing method it shows 3 and
// 30, and only the last accepted texts are 1 and 10.
TEST_F(StoreTransfer, ANewMethodStartsAtVialsOneToTenAndAnExistingOneFallsBackToThem) {
    FillMethod(method);
    Load(1);
    for (const auto& [edit, text] : {std::pair{5, L"1"}, std::pair{6, L"10"}}) {
        EXPECT_EQ(store.m_Edit[edit].m_strValue, text);
        EXPECT_EQ(store.m_Edit[edit].m_strLoaded, text);
        EXPECT_EQ(store.m_Edit[edit].m_strLastValid, text);
    }
    // A separate store, so that nothing left by the first load can satisfy the checks.
    CHSControls existing{kHeron};
    LoadDocumentsIntoStore(existing, method, config, {0, 0, L'.'});
    EXPECT_EQ(existing.m_Edit[5].m_strValue, L"3");
    EXPECT_EQ(existing.m_Edit[6].m_strLoaded, L"30");
    EXPECT_EQ(existing.m_Edit[5].m_strLastValid, L"1");
    EXPECT_EQ(existing.m_Edit[6].m_strLastValid, L"10");
}

TEST_F(StoreTransfer, OneInjectionIsShownButTwoIsTheTextARejectionRestores) {
    FillMethod(method);
    method.SetOptionsItem(2, L"1");
    Load(0);
    EXPECT_EQ(store.m_Edit[20].m_strValue, L"1");
    // The value shown and the text to restore differ here: 1 stays visible, but a rejected entry
    // would bring back 2. With 3 injections both are 3.
    EXPECT_EQ(store.m_Edit[20].m_strLastValid, L"2");
    method.SetOptionsItem(2, L"3");
    Load(0);
    EXPECT_EQ(store.m_Edit[20].m_strLastValid, L"3");
}

TEST_F(StoreTransfer, TheDateIsShownMonthFirstAndSavedYearFirst) {
    FillMethod(method);
    method.SetDateTimeItem(0, L"2023/3/7");
    Load(0);
    // The date is converted both ways, 2023/3/7 to 03/07/2023 and back to 2023/03/07, while the
    // time is passed on as it stands.
    EXPECT_EQ(store.m_DTPicker[0].m_strValue, L"03/07/2023");
    EXPECT_EQ(store.m_DTPicker[1].m_strValue, L"9:05:03");
    SaveStoreIntoMethod(store, method, L'.');
    EXPECT_EQ(method.GetDateTimeItem(0), L"2023/03/07");

    // A text that is no date goes through as it is.
    method.SetDateTimeItem(0, L"[ NOT INITIALIZED ]");
    Load(0);
    SaveStoreIntoMethod(store, method, L'.');
    EXPECT_EQ(method.GetDateTimeItem(0), L"[ NOT INITIALIZED ]");
}

TEST_F(StoreTransfer, ANewMethodTakesTodaysDateAndTimeAndTheConfigurationsEconomyMode) {
    FillMethod(method);
    // Method and configuration disagree on purpose, 0 against 1, so the box tells which of them
    // was used. The later Load(0) reading 0 also shows that loading as new left the method's own
    // item alone.
    method.SetOptionsItem(9, L"0");
    config.SetSetupItem(4, L"1");
    Load(1);
    EXPECT_EQ(store.m_DTPicker[0].m_strValue, L"2/5/2024");
    EXPECT_EQ(store.m_DTPicker[1].m_strValue, L"8:4:9");
    EXPECT_EQ(store.m_Check[7].m_bChecked, 1);
    Load(0);
    EXPECT_EQ(store.m_Check[7].m_bChecked, 0) << "an existing method keeps its own";
}

TEST_F(StoreTransfer, ANewMethodOnTheOtherPressureUnitGetsThatUnitsDefaults) {
    FillMethod(method);
    Load(1, 1);
    // The method's four pneumatics texts, 10.25 to 13.25, all differ, yet two fields end at 69.00:
    // the values are replaced by defaults, not converted.
    EXPECT_EQ(store.m_Edit[26].m_strValue, L"69.00");
    EXPECT_EQ(store.m_Edit[23].m_strValue, L"69.00");
    EXPECT_EQ(store.m_Edit[24].m_strValue, L"279.79");
    EXPECT_EQ(store.m_Edit[25].m_strValue, L"34.47");
    CSVXHSMethodXML other;
    FillMethod(other);
    CHSControls existing{kHeron};
    LoadDocumentsIntoStore(existing, other, config, {0, 1, L'.'});
    EXPECT_EQ(existing.m_Edit[26].m_strValue, L"10.25") << "only a new method";
}

TEST_F(StoreTransfer, NumbersAreShownWithTheLocalesDecimalPointAndStoredWithAPoint) {
    FillMethod(method);
    Load(0, 0, L',');
    EXPECT_EQ(store.m_Edit[13].m_strValue, L"0,5");
    EXPECT_EQ(store.m_Edit[26].m_strLastValid, L"10,25");
    EXPECT_EQ(store.m_Edit[29].m_strValue, L"1,5");   // ColumnFlowRate
    EXPECT_EQ(store.m_Edit[30].m_strValue, L"350.5");  // MaxTrapTemp: as it is ...
    EXPECT_EQ(store.m_Edit[30].m_strLastValid, L"350,5");  // ... its last accepted text converted
    // This text has its point replaced on loading as well, so saving must turn 2,10 back into
    // 2.10.
    EXPECT_EQ(store.m_Static[8].m_strText, L"2,10");
    EXPECT_EQ(store.m_Edit[0].m_strValue, L"100");
    // Typed with the locale's comma; the save below has to store it as 12.5.
    store.m_Edit[13].m_strValue = L"12,5";
    EXPECT_TRUE(AnyWidgetChanged(store));
    SaveStoreIntoMethod(store, method, L',');
    // Saving copies the current values into the loaded ones, so a second comparison finds no
    // difference.
    EXPECT_FALSE(AnyWidgetChanged(store)) << "the saved values are the loaded ones now";
    EXPECT_EQ(method.GetTimesItem(0), L"12.5");
    EXPECT_EQ(method.GetPneumaticsItem(0), L"10.25");
    EXPECT_EQ(method.GetConfigItem(4), L"350.5");
    EXPECT_EQ(method.GetInstrInfoItem(2), L"2.10");
}

TEST_F(StoreTransfer, TheInjectFieldsCountAsChangedOnlyWhileEnabled) {
    FillMethod(method);
    Load(0);
    for (int edit : {7, 33}) {
        SCOPED_TRACE(edit);
        // The same differing text is tried in both states, so only m_bEnabled decides whether it
        // counts.
        store.m_Edit[edit].m_strValue = L"9.99";
        store.m_Edit[edit].m_bEnabled = 0;
        EXPECT_FALSE(AnyWidgetChanged(store));
        store.m_Edit[edit].m_bEnabled = 1;
        EXPECT_TRUE(AnyWidgetChanged(store));
        // Puts the field back to its loaded text; otherwise the next field, and the check box
        // after the loop, would find a change already there.
        store.m_Edit[edit].m_strValue = store.m_Edit[edit].m_strLoaded;
    }
    // Flipping the loaded state makes a difference whichever state that was.
    store.m_Check[15].m_bChecked = 1 - store.m_Check[15].m_bChecked;
    EXPECT_TRUE(AnyWidgetChanged(store));
}

TEST_F(StoreTransfer, EventsAreLoadedIntoBothTablesAndSavedUpToTheFirstEmptyRow) {
    method.SetTimesEventItem(0, L"1.00", L"2", L"1");
    method.SetTimesEventItem(1, L"3.50", L"4", L"0");
    // Entry 2 is left unset, which makes a gap. The tables hold three texts per entry, so entry n
    // starts at index 3n: entry 1 at 3, the gap at 6, this one at 9.
    method.SetTimesEventItem(3, L"9.00", L"6", L"1");  // behind an entry without a time
    Load(0);
    EXPECT_EQ(store.m_nEventCount, 3) << "the rows with a time";
    EXPECT_EQ(store.m_strEvents[3], L"3.50");
    EXPECT_EQ(store.m_strLoadedEvents[9], L"9.00");
    EXPECT_EQ(store.m_strEvents[6], L"[ NOT INITIALIZED ]");

    CHSEvents list;
    list.LoadFromTable(store.m_strEvents);
    // The two counts differ by design: m_nEventCount also takes the entry behind the gap, while
    // the list stops at the gap.
    EXPECT_EQ(list.GetCount(), 2) << "the list ends at the first row without a time";
    SaveEventsIntoMethod(store, method, list);
    std::array<std::wstring, 3> entry;
    method.GetTimesEventItem(3, entry);
    EXPECT_EQ(entry, (std::array<std::wstring, 3>{L"", L"", L""})) << "rows after the first empty one are not saved";
    method.GetTimesEventItem(1, entry);
    EXPECT_EQ(entry, (std::array<std::wstring, 3>{L"3.50", L"4", L"0"}));
    // Saving refreshes the loaded table with the time written to six decimals, while the method
    // keeps the text as entered, such as 3.50.
    EXPECT_EQ(store.m_strLoadedEvents[0], L"1.000000");
    EXPECT_EQ(store.m_strLoadedEvents[6], L"");

    // The empty-row marker ends the saved list too.
    store.m_strEvents[3] = L"-1";
    // The list still holds two events, so it is the marker in the store's table that ends the save
    // and leaves entry 1 empty.
    SaveEventsIntoMethod(store, method, list);
    method.GetTimesEventItem(1, entry);
    EXPECT_EQ(entry[0], L"");
}

// Control-status words: a bit for each widget shown and enabled.
struct Layout {
    const char* name;
    void (*arrange)(CHSControls&);
    // All eight words are compared, so a bit set in a wrong word fails too.
    ControlStatusWords words;
};

// Takes ints rather than bools so that a layout can pass a flag such as 2, which must not count as
// set.
void Show(CHSEdit& e, int shown, int enabled) {
    e.m_bShown = shown;
    e.m_bEnabled = enabled;
}

const Layout kLayouts[] = {
    {"nothing shown", [](CHSControls&) {}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"temperatures with the track oven",
     [](CHSControls& s) {
         // Five edits and the track oven box fill six bits, 0x3F.
         for (int e : {0, 1, 2, 3, 4}) Show(s.m_Edit[e], 1, 1);
         s.m_Check[0].m_bShown = s.m_Check[0].m_bEnabled = 1;
     },
     {0, 0x3F, 0, 0, 0, 0, 0, 0}},
    {"a field shown but disabled sets no bit",
     [](CHSControls& s) {
         // Edit 0 is shown but disabled and edit 2 enabled but hidden; only edit 3 has both flags,
         // which leaves 0x08.
         Show(s.m_Edit[0], 1, 0);
         Show(s.m_Edit[2], 0, 1);
         Show(s.m_Edit[3], 1, 1);
     },
     {0, 0x08, 0, 0, 0, 0, 0, 0}},
    {"standard times, time mode",
     [](CHSControls& s) {
         // Five fields give five bits, together 0x147. Edit 7 supplies 0x4 here, the bit that edit
         // 33 supplies in the volume layout.
         for (int e : {13, 10, 7, 9, 8}) Show(s.m_Edit[e], 1, 1);
         Show(s.m_Edit[33], 0, 0);
     },
     {0, 0, 0x1 | 0x2 | 0x4 | 0x40 | 0x100, 0, 0, 0, 0, 0}},
    {"volume mode: the inject bit from the volume field shown",
     [](CHSControls& s) {
         Show(s.m_Edit[7], 1, 0);
         Show(s.m_Edit[33], 1, 1);
     },
     {0, 0, 0x4, 0, 0, 0, 0, 0}},
    {"trap times",
     [](CHSControls& s) {
         // These six bits make 0xEB0 and share none with the 0x147 of the standard times.
         for (int e : {11, 12, 14, 15, 16, 17}) Show(s.m_Edit[e], 1, 1);
     },
     {0, 0, 0x10 | 0x20 | 0x80 | 0x200 | 0x400 | 0x800, 0, 0, 0, 0, 0}},
    {"options, vials and pneumatics",
     [](CHSControls& s) {
         // Edits 21 and 22 give the two bits of word 0. Edit 20, two combos and six boxes give the
         // nine bits of word 3, 0x1FF, and the four pneumatics edits give 0xF in word 4.
         Show(s.m_Edit[21], 1, 1);
         Show(s.m_Edit[22], 1, 1);
         Show(s.m_Edit[20], 1, 1);
         for (int c : {0, 1}) s.m_Combo[c].m_bShown = s.m_Combo[c].m_bEnabled = 1;
         for (int k : {1, 2, 3, 4, 5, 6}) s.m_Check[k].m_bShown = s.m_Check[k].m_bEnabled = 1;
         for (int e : {23, 24, 25, 26}) Show(s.m_Edit[e], 1, 1);
     },
     {0x3, 0, 0, 0x1FF, 0xF, 0, 0, 0}},
    {"economy only when also checked",
     [](CHSControls& s) { s.m_Check[7].m_bShown = s.m_Check[7].m_bEnabled = 1; },
     {0, 0, 0, 0, 0, 0, 0, 0}},
    {"economy checked",
     [](CHSControls& s) {
         // Here the checked state counts as well: shown and enabled alone leave word 7 at 0, and
         // checking the box adds 0x10.
         s.m_Check[7].m_bShown = s.m_Check[7].m_bEnabled = s.m_Check[7].m_bChecked = 1;
     },
     {0, 0, 0, 0, 0, 0, 0, 0x10}},
    {"flags other than 1 do not count",
     [](CHSControls& s) { Show(s.m_Edit[0], 2, 1); },
     {0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST_F(StoreTransfer, ControlStatusWordsForLayouts) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        // A fresh store for each layout, so flags from the one before cannot add bits.
        CHSControls s{kHeron};
        layout.arrange(s);
        EXPECT_EQ(ComputeControlStatus(s), layout.words);
    }
}

TEST_F(StoreTransfer, ControlStatusWordsAreWrittenAsSignedNumbers) {
    // The words are written in decimal, 0x3F as 63 and 0xFFF as 4095; -1 must keep its sign and
    // not turn into a large unsigned number.
    SaveControlStatus(method, {1, 0x3F, 0xFFF, 0, 0, 0, 0, -1});
    EXPECT_EQ(method.GetControlStatusItem(0), L"1");
    EXPECT_EQ(method.GetControlStatusItem(1), L"63");
    EXPECT_EQ(method.GetControlStatusItem(2), L"4095");
    EXPECT_EQ(method.GetControlStatusItem(7), L"-1");
}

}  // namespace
}  // namespace editor
