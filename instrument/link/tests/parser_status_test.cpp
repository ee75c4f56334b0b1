// Status replies of the status poll: instrument state and its names, injection
// detection per headspace mode, the status items, the status detail, and the
// re-entrant field mutex the status handlers hold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CommadParser.h"
#include "ControllerResources.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "testsupport/TestSupport.h"
#include "xmlmodel/SVXHSStatusXML.h"

namespace {

using St = CSVXHSStatusXML;

// Narrows character by character, which keeps ASCII text readable in failure messages; a character
// that does not fit in a char loses its value, so the checks themselves compare the wide strings.
std::string N(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// StReply(3) gives "ST 0,5,2,3,150,120,110,7,250,9,10,90,12". All thirteen fields must be there,
// because the handler rejects a reply with another field count. The temperatures differ from one
// another, so a value taken from the wrong field shows up in the item checks.
std::wstring StReply(int state, const wchar_t* vial = L"5", const wchar_t* seconds = L"90") {
    // fields: 0 ?, 1 vial, 2 ?, 3 state, 4 oven, 5 transfer line, 6 needle, 7 ?, 8 trap, 9 ?, 10 ?, 11 seconds, 12 error
    return L"ST 0," + std::wstring(vial) + L",2," + std::to_wstring(state) + L",150,120,110,7,250,9,10," + seconds + L",12";
}

// Replies go in through the dispatcher, as text plus reply id, and the results are read back from
// the status document and the parser's getters. gtest builds a new fixture for each test, so the
// previous state, the injection flag and the document start fresh every time.
class ParserStatus : public ::testing::Test {
protected:
    // Set before any reply. In this mode the pressure and time replies fill the status items and
    // leave the method's pneumatics alone, which PressureAndTimeReplies checks.
    void SetUp() override { parser.SetParseMode(kParseStatusPoll); }
    bool Status(int state) { return parser.ProcessResponseCommand(StReply(state), kReplyST); }
    std::wstring Item(int item) { return parser.GetStatusXML()->GetItemValue(item); }
    CNQXSVXCommadParser parser;
};

// One run of a new parser: the states are sent in order, and detected is the flag after the last
// of them. The flag is not cleared in between, so a hit early in the list still counts at its end.
struct DetectionCase {
    const wchar_t* mode;
    std::vector<int> states;  // after the initial state 30
    bool detected;
};

// In modes 3 and 5 the flag is set by entering 21 from another state, or by 22 after anything but
// 21. In modes 0, 1 and 2 it is set by leaving 6 or 7 for a state other than 6, 7 and 16: 6 then 8
// counts, while 6 then 7 and 6 then 16 do not. The mode is matched as text, so "03" is not mode 3.
TEST(ParserInjectionDetection, PerHeadspaceMode) {
    const DetectionCase cases[] = {
        // trap modes: trap load reached, or trap hold not coming from trap load
        {L"3", {20, 21}, true},
        {L"3", {21}, true},  // the first reply compares with state 30
        {L"3", {20}, false},
        {L"3", {21, 22}, true},  // set by the 21
        {L"3", {20, 22}, true},
        {L"5", {20, 22}, true},
        {L"3", {1, 21, 21}, true},
        // what the later replies do, with the flag cleared after the first ones
        {L"0", {6, 8}, true},
        {L"0", {6, 7}, false},
        {L"0", {7, 6}, false},
        {L"0", {6, 16}, false},
        {L"0", {7, 16}, false},
        {L"0", {7, 8}, true},
        {L"0", {5, 8}, false},
        {L"0", {6, 6}, false},
        {L"1", {6, 1}, true},
        {L"2", {7, 11}, true},
        {L"4", {6, 8}, false},
        {L"4", {20, 21}, false},
        {L"6", {20, 21}, false},
        {L"", {6, 8}, false},
        {L"03", {20, 21}, false},
    };
    for (const DetectionCase& c : cases) {
        // A new parser per case, because both the flag and the last state outlive a reply. With a
        // shared one, the case {21} would compare with the last state of the case before it
        // instead of 30.
        CNQXSVXCommadParser parser;
        parser.SetParseMode(kParseStatusPoll);
        // The mode has to be in the method before the first reply, since the decision is taken as
        // each reply is handled and a single 21 may already set the flag.
        parser.GetMethodXML()->SetOptionsItem(COptionsXML::kHSMode, c.mode);
        for (int state : c.states) ASSERT_TRUE(parser.ProcessResponseCommand(StReply(state), kReplyST));
        std::string sequence;
        for (int state : c.states) sequence += std::to_string(state) + " ";
        EXPECT_EQ(parser.IsInjectionDetected() != 0, c.detected) << "HSMode '" << N(c.mode) << "' states " << sequence;
    }
}

// Isolates single transitions. The table above cannot show that 21 then 22 leaves the flag alone,
// because there the 21 has already set it by coming after 30.
TEST_F(ParserStatus, TrapTransitionsAfterTheFlagWasCleared) {
    parser.GetMethodXML()->SetOptionsItem(COptionsXML::kHSMode, L"3");
    const struct {
        int from, to;
        bool detected;
    } steps[] = {{20, 21, true}, {21, 22, false}, {20, 22, true}, {21, 21, false}, {22, 22, true}, {22, 23, false}};
    for (const auto& s : steps) {
        ASSERT_TRUE(Status(s.from));
        // Clears the flag but not the remembered state, so the next reply is still compared with
        // s.from. Without this call a hit made on the way to s.from would hide the result of the
        // step.
        parser.ResetInjectionDetected();
        ASSERT_TRUE(Status(s.to));
        EXPECT_EQ(parser.IsInjectionDetected() != 0, s.detected) << s.from << " then " << s.to;
        EXPECT_EQ(parser.GetPreviousState(), s.from);
        EXPECT_EQ(parser.GetInstrumentState(), s.to);
    }
}

// 6 then 8 sets the flag in mode 0. The two replies with state 1 would not set it themselves, and
// they must not clear it either: a poll that looks late still finds the injection.
TEST_F(ParserStatus, FlagStaysSetUntilReset) {
    parser.GetMethodXML()->SetOptionsItem(COptionsXML::kHSMode, L"0");
    ASSERT_TRUE(Status(6));
    ASSERT_TRUE(Status(8));
    ASSERT_TRUE(Status(1));
    ASSERT_TRUE(Status(1));
    EXPECT_TRUE(parser.IsInjectionDetected());
    parser.ResetInjectionDetected();
    EXPECT_FALSE(parser.IsInjectionDetected());
}

// Names are not unique: 15 and 27 share one, as do 28 and 29, so a name cannot be turned back into
// its code. 30, the state a parser starts with, is "Unknown" like any code outside the table.
TEST(ParserStateNames, CodesAndTheirNames) {
    const struct {
        int code;
        const wchar_t* name;
    } cases[] = {
        {0, L"Initializing"},    {1, L"Standby"},         {2, L"Preparation..."},  {4, L"GC Not Ready"},
        {6, L"Pressurize Time"}, {13, L"Finishing..."},   {15, L"Gas Leak Test"},  {16, L"Error Condition"},
        {21, L"Trap Desorb"},    {26, L"Remove Needle"},  {27, L"Gas Leak Test"},  {28, L"Valve Leak Test"},
        {29, L"Valve Leak Test"}, {30, L"Unknown"},       {-1, L"Unknown"},        {1000, L"Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(CNQXSVXCommadParser::GetStateName(c.code), c.name) << c.code;
}

TEST(ParserStateNames, FollowTheLanguageLibrary) {
    // a translated table replaces the English names; "Unknown" is not translated
    plat::ResourceModule& module = ControllerResources();
    const svxtest::TempDir dir;
    const std::string path = dir.File("parser_state_names.txt");
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Id 5002 belongs to state 1. The table holds nothing else, so state 0 comes back empty: a
    // loaded table replaces the English one as a whole, with no fallback for single entries.
    fputs("SVX-STRINGTABLE 1\n5002\tBereit\n", file);
    fclose(file);
    ASSERT_TRUE(module.LoadLanguageLibrary(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(CNQXSVXCommadParser::GetStateName(1), L"Bereit");
    EXPECT_EQ(CNQXSVXCommadParser::GetStateName(0), L"") << "missing in the language table";
    EXPECT_EQ(CNQXSVXCommadParser::GetStateName(31), L"Unknown");
    // The module is shared by the whole process, so a table left loaded would change the names
    // that other tests expect. The checks before this line are EXPECTs, which let the test reach
    // it even when one fails.
    module.UnloadLanguageLibrary();
    EXPECT_EQ(CNQXSVXCommadParser::GetStateName(1), L"Standby");
}

// Texts come back raw, with placeholders such as %.1f unfilled. An id without an entry, such as
// 10034, gives an empty string rather than an error.
TEST(ParserResources, OperatorMessagesAndLabelsAsTheControllerHoldsThem) {
    const struct {
        uint32_t id;
        const wchar_t* text;
    } cases[] = {
        {5032, L"RunTime  %.1f"},
        {5033, L"Injection Volume mismatch \u2013 "},
        {10000, L"SVX HS system not initialized."},
        {10018, L"PPC mismatch  \u2014 PPC is configured in the method but not the instrument.  Correct the "
                L"configuration at the instrument or use an appropriate method."},
        {10035, L"Sample Run Time should be less than GC Cycle Time.\n Please change parameter and restart the Run."},
        {10034, L""},
        {10100, L"System encounters invalid parameters. System may not work properly."},
        {10315, L"CHECKSUM ERROR, TO CONTINUE, PRESS ANY KEY."},
        {20000, L"Strevora Headspace Sampler"},
        {20014, L"\u00B0C"},
    };
    for (const auto& c : cases) EXPECT_EQ(ControllerString(c.id), c.text) << c.id;
    EXPECT_NE(ControllerString(10036).find(L"is %s\u00B5L in the sample set"), std::wstring::npos);
    int messages = 0;
    // Counts the ids that exist in the whole range, 59 in all, so a message added to or removed
    // from it is noticed even if its text is not listed above. The sum has to change along with
    // the table.
    for (uint32_t id = 10000; id <= 10315; ++id) messages += ControllerResources().HasString(id) ? 1 : 0;
    EXPECT_EQ(messages, 33 + 2 + 2 + 6 + 16);  // 10000..10032, 10035..10036, 10100..10101, 10200..10205, 10300..10315
}

TEST_F(ParserStatus, STReplyFillsTheStatusItems) {
    // Needed before the reply: the trap temperature of 250 is stored only if the method says that
    // the trap is installed at the time the reply is handled.
    parser.GetMethodXML()->SetAccessoriesItem(CAccessoriesXML::kTrapStatus, L"1");
    ASSERT_TRUE(Status(3));
    EXPECT_EQ(Item(St::kHSState), L"Equilibration...");
    EXPECT_EQ(Item(St::kCurrentVial), L"5");
    EXPECT_EQ(Item(St::kTempOven), L"150");
    EXPECT_EQ(Item(St::kTempTransferLine), L"120");
    EXPECT_EQ(Item(St::kTempNeedle), L"110");
    EXPECT_EQ(Item(St::kTempTrapHi), L"250");
    // The reply gives seconds and the item holds minutes with two decimals: 90 / 60 = 1.50.
    EXPECT_EQ(Item(St::kStateTime), L"1.50");
    EXPECT_EQ(Item(St::kHSErrno), L"12");
    EXPECT_EQ(parser.GetCurrentVial(), 5);
}

// Only the exact text "1" means installed; "1 " with a trailing blank does not. The reply carries
// 250 in every round, so the text stored instead comes from the accessory item and not from an
// empty field.
TEST_F(ParserStatus, TrapTemperatureOnlyWithTheTrapInstalled) {
    for (const wchar_t* trap : {L"0", L"", L"[ NOT INITIALIZED ]", L"1 "}) {
        parser.GetMethodXML()->SetAccessoriesItem(CAccessoriesXML::kTrapStatus, trap);
        ASSERT_TRUE(Status(1));
        EXPECT_EQ(Item(St::kTempTrapHi), L"NOT INSTALLED") << N(trap);
    }
}

TEST_F(ParserStatus, StateTimeAndOddStateCodes) {
    // Text that is no number counts as zero: vial "x" gives 0 and empty seconds give 0.00. Below,
    // the state "busy" likewise becomes 0, which is the valid state Initializing, and 45 seconds
    // become 0.75.
    ASSERT_TRUE(parser.ProcessResponseCommand(StReply(1, L"x", L""), kReplyST));
    EXPECT_EQ(Item(St::kStateTime), L"0.00");
    EXPECT_EQ(parser.GetCurrentVial(), 0);
    ASSERT_TRUE(parser.ProcessResponseCommand(L"ST 0,1,2,busy,0,0,0,0,0,0,0,45,0", kReplyST));
    EXPECT_EQ(parser.GetInstrumentState(), 0);
    EXPECT_EQ(Item(St::kHSState), L"Initializing");
    EXPECT_EQ(Item(St::kStateTime), L"0.75");
    // a wrong field count is no answer: no change
    ASSERT_TRUE(Status(16));
    const int previous = parser.GetPreviousState();
    // The field count is checked before anything is stored. If the states were shifted first, the
    // previous state would become 16 and the next injection decision would compare with the wrong
    // one.
    EXPECT_FALSE(parser.ProcessResponseCommand(L"ST 1,2,3", kReplyST));
    EXPECT_EQ(parser.GetPreviousState(), previous);
    EXPECT_EQ(parser.GetInstrumentState(), 16);
}

TEST_F(ParserStatus, PressureAndTimeReplies) {
    ASSERT_TRUE(parser.ProcessResponseCommand(L"SPPC 10,1,2,3", kReplySPPC));
    ASSERT_TRUE(parser.ProcessResponseCommand(L"XTIM 2,0", kReplyXTIM));
    // Fields 2, 3 and 4 are the injection, vial and desorb pressures. The column pressure comes
    // from field 0 of SPPC, and the time from field 0 of XTIM.
    ASSERT_TRUE(parser.ProcessResponseCommand(L"PPCM 0,1,20,21,22,0,0", kReplyPPCM));
    EXPECT_EQ(Item(St::kPPCColumn), L"10");
    EXPECT_EQ(Item(St::kTimePII), L"2");
    EXPECT_EQ(Item(St::kPPCInjection), L"20");
    EXPECT_EQ(Item(St::kPPCVial), L"21");
    EXPECT_EQ(Item(St::kPPCDesorb), L"22");
    EXPECT_EQ(parser.GetMethodXML()->GetPneumaticsItem(CPneumaticsXML::kColumn), L"[ NOT INITIALIZED ]")
        << "status replies leave the method alone";
}

// Returns the text up to the next closing tag, so it suits elements without children. "<missing>"
// keeps an absent element apart from an empty one.
std::wstring Element(const std::wstring& xml, const wchar_t* name) {
    const std::wstring open = L"<" + std::wstring(name) + L">";
    const size_t start = xml.find(open);
    if (start == std::wstring::npos) return L"<missing>";
    const size_t end = xml.find(L"</", start);
    return xml.substr(start + open.size(), end - start - open.size());
}

TEST_F(ParserStatus, StatusDetailInPsiAndKPaTwiceInARow) {
    ASSERT_TRUE(parser.ProcessResponseCommand(L"SPPC 10,1,2,3", kReplySPPC));
    ASSERT_TRUE(parser.ProcessResponseCommand(L"XTIM 2,0", kReplyXTIM));
    // The "x" and the empty field are stored as they came and become 0.0 only in the detail text.
    ASSERT_TRUE(parser.ProcessResponseCommand(L"PPCM 0,1,20.5,x,,0,0", kReplyPPCM));

    const struct {
        const wchar_t* unit;
        const wchar_t* column;
        const wchar_t* injection;
    } cases[] = {{L"0", L"10.0", L"20.5"}, {L"1", L"68.9", L"141.3"}, {L"kPa", L"10.0", L"20.5"}};
    // Only the unit "1" converts, at about 6.895 kPa per psi: 10 gives 68.9 and 20.5 gives 141.3.
    // The unit text "kPa" is passed on but converts nothing.
    for (const auto& c : cases) {
        parser.SetPressureUnit(c.unit);
        // The second round shows that the conversion works on a copy. Had 68.9 been written back
        // to the document, the next call would convert it again and give about 475.
        for (int round = 0; round < 2; ++round) {
            const std::wstring xml = parser.BuildStatusDetailXML();
            EXPECT_EQ(Element(xml, L"PPCColumn"), c.column) << N(c.unit) << " round " << round;
            EXPECT_EQ(Element(xml, L"PPCInjection"), c.injection) << N(c.unit);
            EXPECT_EQ(Element(xml, L"PPCVial"), L"0.0");
            EXPECT_EQ(Element(xml, L"PPCDesorb"), L"0.0");
            EXPECT_EQ(Element(xml, L"TimePII"), L"2.0");
            EXPECT_EQ(Element(xml, L"PressureUnit"), c.unit);
            EXPECT_EQ(Element(xml, L"HSState"), L".") << "items never read stay as they are";
        }
        // the document keeps what the replies stored
        EXPECT_EQ(Item(St::kPPCColumn), L"10");
        EXPECT_EQ(Item(St::kPPCVial), L"x");
        EXPECT_EQ(Item(St::kTimePII), L"2");
    }
}

// With no reply read so far, the pressures are still formatted as 0.0, and the unit is the default
// "0".
TEST_F(ParserStatus, FreshStatusDetail) {
    const std::wstring xml = parser.BuildStatusDetailXML();
    EXPECT_EQ(Element(xml, L"PPCColumn"), L"0.0");
    EXPECT_EQ(Element(xml, L"PressureUnit"), L"0");
}

// The status handlers hold the field mutex and split under it again on the same
// thread; a caller that already holds it (as another holder of the mutex would)
// must still get through, and a second thread must wait for them.
TEST_F(ParserStatus, FieldMutexIsReentrantAndOrdersOtherThreads) {
    parser.GetMethodXML()->SetOptionsItem(COptionsXML::kHSMode, L"0");
    {
        // Each handler locks this mutex again on the same thread, so a mutex that is not
        // re-entrant would hang here. The block ends the hold before the second half takes the
        // mutex by hand.
        plat::ScopedLock held(parser.FieldMutex());
        ASSERT_TRUE(Status(6));
        ASSERT_TRUE(parser.ProcessResponseCommand(L"SPPC 10,1,2,3", kReplySPPC));
        ASSERT_TRUE(parser.ProcessResponseCommand(L"LOG Vial 1", kReplyLOG));
    }

    // Atomic because this thread reads it while the other may be about to write it.
    std::atomic<bool> done{false};
    parser.FieldMutex().Lock();
    std::thread other([&] {
        parser.ProcessResponseCommand(StReply(8), kReplyST);
        done = true;
    });
    // Gives the other thread time to reach the mutex. If it starts later than that, the two checks
    // below still hold, so a slow machine cannot make them fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done) << "the other thread waits for the holder";
    EXPECT_EQ(parser.GetInstrumentState(), 6);
    parser.FieldMutex().Unlock();
    // After the join the reply is fully handled. The state went from 6 to 8, which in mode 0 also
    // sets the injection flag.
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(parser.GetInstrumentState(), 8);
    EXPECT_TRUE(parser.IsInjectionDetected());
}

TEST_F(ParserStatus, PressureUnitItem) {
    EXPECT_EQ(Item(St::kPressureUnit), L"0");
    parser.SetPressureUnit(L"1");
    EXPECT_EQ(Item(St::kPressureUnit), L"1");
    // A null pointer is accepted and stores an empty text; it does not bring back the default "0".
    parser.SetPressureUnit(nullptr);
    EXPECT_EQ(Item(St::kPressureUnit), L"");
}

}  // namespace
