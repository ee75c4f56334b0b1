// The instrument operations and the run-state poll against the simulated sampler.
#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "system_fixture.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSStatusXML.h"
#include "platform/Registry.h"
#include "platform/Time.h"

using namespace systest;
using Lines = std::vector<std::string>;

namespace {

// The whole transcript of a configuration read, in sending order. PPC and PPCM go out only if the
// options value, the last one in the sampler's CN answer, has its lowest bit set: 281 gives these
// nine lines, 280 gives the seven below.
const Lines kConfigurationRead{"CR", "VIAL", "SYS", "CONF", "COLD", "ECON", "PPC", "PPCM", "TIME"};
const Lines kConfigurationReadWithoutPPC{"CR", "VIAL", "SYS", "CONF", "COLD", "ECON", "TIME"};

// Builds the expected transcript of a retried command. `times` must not be negative, because the
// cast would turn it into a huge size.
Lines Repeat(const std::string& line, int times)
{
    return Lines(static_cast<size_t>(times), line);
}

// Joins the parts in order, so a table row can say "failed tries, then a complete read".
Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

class SystemOperations : public SystemTest {
protected:
    // A shorter reply wait for the tests that wait out silent queries.
    static LinkTimings SilenceTimings()
    {
        LinkTimings t = FastTimings();
        // A query that is tried three times against a silent sampler then waits at most about 0.9
        // s instead of 2.4 s.
        t.replyWaitMs = 300;
        return t;
    }

    // A configuration read, the method loaded and the transcript cleared.
    void Prepare(const std::wstring& methodText = kMethod)
    {
        std::wstring xml;
        // A failed ASSERT here returns from this helper only; the test is marked as failed but its
        // body goes on. The same holds for the other void helpers.
        ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
        LoadMethod(methodText);
        // Every query of the read has been answered by now, so no late line can slip in after the
        // clearing, and the line counts of the test start at zero.
        sim.ClearTranscript();
    }
    // The instrument seen in standby by a status poll, so an injection stores the capacity.
    void SeeStandby()
    {
        ASSERT_EQ(system->GetSystemProcessStatus(), 1);
        ASSERT_EQ(system->GetInstrumentState(), 1);
        sim.ClearTranscript();
    }
    // Gives the distinct port openings on which `line` arrived. One element means that all copies
    // shared an opening; as many elements as copies means that each had its own. The set hides how
    // many copies there were, so callers check the lines separately.
    std::set<int> Openings(const std::string& line)
    {
        std::set<int> openings;
        for (const svxsim::TranscriptLine& l : sim.Transcript())
            if (l.text == line)
                openings.insert(l.opening);
        return openings;
    }
    // The default volume of 1000 equals the method's 1.00 ml, so it passes the volume check.
    // Results seen in these tests are 1 for accepted, 7 for a refused vial or an unknown tray, 9
    // for a bad next vial and 12 for a volume that differs from the method's. `count` and
    // `remaining` carry values in and out, so a series of injections must pass the same two
    // variables again.
    int Inject(const std::wstring& vial, int* count, int* remaining, float volume = 1000.0f,
               char nextGiven = 0, const std::wstring& next = L"", const std::wstring& kind = L"Single Injection")
    {
        return system->InjectSample(volume, vial, nextGiven, next, kind, count, remaining);
    }
};

// ---- configuration read ----

TEST_F(SystemOperations, ConfigurationReadSendsItsQueriesAndFillsBothConfigurations)
{
    std::wstring xml;
    ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
    // LinesAfter waits for the expected number but returns everything received so far, so the
    // comparison also catches surplus lines that have already arrived.
    EXPECT_EQ(LinesAfter(kConfigurationRead.size()), kConfigurationRead);
    EXPECT_FALSE(system->IsPortOpen());
    EXPECT_NE(xml.find(L"<Name>HS Heron 110</Name>"), std::wstring::npos) << plat::ToUtf8(xml);
    EXPECT_NE(xml.find(L"<SerialNo>HSH10042</SerialNo>"), std::wstring::npos);
    const CSVXHSConfigXML& instrument = *parser().GetInstrumentConfigXML();
    EXPECT_EQ(instrument.GetAccessoriesItem(CAccessoriesXML::kPPCStatus), L"1");
    EXPECT_EQ(instrument.GetAccessoriesItem(CAccessoriesXML::kTrapStatus), L"1");
    EXPECT_EQ(instrument.GetAccessoriesItem(CAccessoriesXML::kShakerStatus), L"0");
    EXPECT_EQ(parser().GetConfigXML()->GetConfigItem(CConfigXML::kCarrierGas), L"He");
}

TEST_F(SystemOperations, ConfigurationReadWithoutPPCSkipsThePressureQueries)
{
    // The sampler answers the CR query from its CN values, so changing those changes what the read
    // finds. 280 lacks only the PPC bit of 281; trap and vial pressure sensor stay installed.
    sim.WithSampler([](svxsim::Sampler& s) {
        return s.SetValues("CN", {"HS Heron", "110", "HSH10042", "2.10", "280"});
    });
    std::wstring xml;
    ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
    EXPECT_EQ(LinesAfter(kConfigurationReadWithoutPPC.size()), kConfigurationReadWithoutPPC);
}

TEST_F(SystemOperations, ConfigurationReadRetriesTheIdentification)
{
    ScopedLinkTimings quick(SilenceTimings());
    // The identification is tried three times in all, whether it fails by silence or by CN ERROR.
    // Two silent tries are followed by a full read whose own CR is the third try, which makes 2 +
    // 9 = 11 lines. After three failures the read gives up with just three CR lines. A `times` of
    // -1 keeps the fault on until it is cleared.
    struct Case {
        const char* name;
        svxsim::Fault fault;
        int times;
        int result;
        Lines lines;
    };
    const Case cases[] = {
        {"two silent tries", svxsim::Fault::Silence, 2, 1, Concat({Repeat("CR", 2), kConfigurationRead})},
        {"one CN ERROR", svxsim::Fault::CnError, 1, 1, Concat({Repeat("CR", 1), kConfigurationRead})},
        {"three CN ERROR", svxsim::Fault::CnError, 3, 0, Repeat("CR", 3)},
        {"always silent", svxsim::Fault::Silence, -1, 0, Repeat("CR", 3)},
    };
    for (const Case& c : cases) {
        sim.ClearTranscript();
        sim.SetFault("CR", c.fault, c.times);
        // The marker text shows that a failed read leaves the caller's string as it was.
        std::wstring xml = L"untouched";
        EXPECT_EQ(system->ReadInstrumentConfiguration(&xml), c.result) << c.name;
        EXPECT_EQ(LinesAfter(c.lines.size()), c.lines) << c.name;
        EXPECT_FALSE(system->IsPortOpen()) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(xml, L"untouched");
        }
        // The unlimited fault would otherwise outlast its row.
        sim.ClearFaults();
    }
}

TEST_F(SystemOperations, ConfigurationReadEndsAtTheFirstUnansweredQuery)
{
    ScopedLinkTimings quick(SilenceTimings());
    // Only the identification is retried by the read. COLD is the fifth query, is sent once, and
    // its silence ends the operation, so ECON must not appear as a sixth line.
    sim.SetFault("COLD", svxsim::Fault::Silence);
    std::wstring xml;
    EXPECT_EQ(system->ReadInstrumentConfiguration(&xml), 0);
    EXPECT_EQ(LinesAfter(5), (Lines{"CR", "VIAL", "SYS", "CONF", "COLD"}));
    EXPECT_FALSE(sim.WaitForLines(6, 100));
    EXPECT_FALSE(system->IsPortOpen());
}

// ---- accessory check ----

TEST_F(SystemOperations, CheckConfigurationComparesWithTheInstrument)
{
    // Before any configuration read every accessory is unknown and mismatches.
    EXPECT_EQ(system->CheckConfiguration(MethodWithAccessories({L"1", L"1", L"0", L"0", L"0", L"0"})), 6);
    // Text that cannot be read as a method, here an unclosed element or nothing at all, gives 7,
    // one above the six accessory numbers.
    EXPECT_EQ(system->CheckConfiguration(L"<HSMethod>"), 7);
    EXPECT_EQ(system->CheckConfiguration(L""), 7);

    std::wstring xml;
    ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);  // 0x281: trap, PPC, vial pressure sensor
    // The result is the position of a mismatch in the order Trap, PPC, Shaker, IntStd, BCD,
    // VialPressSensor, or 0 for none. An item mismatches if the method asks for it and the
    // instrument lacks it. With all six asked for on this instrument, items 3, 4 and 5 are missing
    // and the result is 5.
    struct Case {
        std::vector<std::wstring> accessories;
        int result;
    };
    const Case cases[] = {
        {{L"1", L"1", L"0", L"0", L"0", L"1"}, 0},
        {{L"0", L"0", L"0", L"0", L"0", L"0"}, 0},  // an installed accessory never mismatches
        {{L"1", L"1", L"1", L"0", L"0", L"1"}, 3},
        {{L"1", L"1", L"1", L"1", L"1", L"1"}, 5},  // the highest number wins
        {{L"1", L"1", L"0", L"1", L"0", L"0"}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system->CheckConfiguration(MethodWithAccessories(c.accessories)), c.result);

    // An instrument with the trap only: PPC and vial pressure sensor mismatch.
    sim.WithSampler([](svxsim::Sampler& s) { return s.SetValues("CN", {"HS Heron", "110", "S", "2.10", "80"}); });
    // The new read replaces the accessories of the first one. Items 2 and 6 are now missing, and
    // the higher number is reported.
    ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
    EXPECT_EQ(system->CheckConfiguration(MethodWithAccessories({L"1", L"1", L"0", L"0", L"0", L"1"})), 6);
}

TEST(SystemMismatch, MessageIds)
{
    // The id is 10016 plus the mismatch number, so 1 gives 10017 and 7 gives 10023. Numbers
    // outside 1 to 7 give 0, which stands for no message.
    const std::pair<int, uint32_t> cases[] = {{0, 0}, {1, 10017}, {6, 10022}, {7, 10023}, {8, 0}, {-1, 0}};
    for (const auto& [mismatch, id] : cases)
        EXPECT_EQ(CNQXSVXSystemBase::GetMismatchMessageId(mismatch), id) << mismatch;
}

// ---- tray capacity and vials ----

TEST_F(SystemOperations, VialRangeAgainstTheTray)
{
    LoadMethod();
    // The capacity has to be fetched first, since the range is then judged against it. The
    // method's vials 1 to 3 fit on 110 places; a last vial of 111 is one too many, and 0 is
    // rejected at the other end.
    EXPECT_EQ(system->QueryVialCapacity(), 110);
    EXPECT_FALSE(system->IsPortOpen());
    EXPECT_TRUE(system->IsVialRangeValid());
    method().SetItemValue(CSVXHSMethodXML::kLastVial, L"111");
    EXPECT_FALSE(system->IsVialRangeValid());
    method().SetItemValue(CSVXHSMethodXML::kLastVial, L"0");
    EXPECT_FALSE(system->IsVialRangeValid());
}

TEST_F(SystemOperations, ValidateVialNumberTakesTheModelCapacityUntilTheInstrumentReportsOne)
{
    // The return value and `valid` answer different questions. The return is 0 if the text yields
    // no number other than zero, as for "0" and "abc"; otherwise it is 1 and `valid` tells whether
    // the number lies within 1 to 110. So -3 returns 1 with `valid` 0.
    struct Case {
        const wchar_t* vial;
        int result;
        char valid;
    };
    const Case heron[] = {{L"0", 0, 0}, {L"abc", 0, 0}, {L"1", 1, 1}, {L"110", 1, 1}, {L"111", 1, 0}, {L"-3", 1, 0}};
    for (const Case& c : heron) {
        // Starting from 9, a value the function does not give, shows that it writes the output
        // even if it returns 0.
        char valid = 9;
        EXPECT_EQ(system->ValidateVialNumber(c.vial, &valid), c.result) << plat::ToUtf8(c.vial);
        EXPECT_EQ(valid, c.valid) << plat::ToUtf8(c.vial);
    }
    // The sampler on COM7 is still a Heron with 110 places, so the limit of 40 can only come from
    // the model named in the address.
    auto lark = MakeSystem(L"HS Lark@7");
    char valid = 0;
    lark->ValidateVialNumber(L"40", &valid);
    EXPECT_EQ(valid, 1);
    lark->ValidateVialNumber(L"41", &valid);
    EXPECT_EQ(valid, 0);

    // Once an injection has read the tray, its capacity counts.
    sim.WithSampler([](svxsim::Sampler& s) { return s.SetValues("CN", {"HS Heron", "20", "S", "2.10", "281"}); });
    LoadMethod();
    // Without a poll that has seen standby, the injection would not store the tray's capacity.
    // Afterwards 21 is refused although the Heron model alone would allow up to 110.
    SeeStandby();
    int count = 0, remaining = 0;
    ASSERT_EQ(Inject(L"2", &count, &remaining), 1);
    EXPECT_EQ(system->GetVialCapacity(), 20);
    system->ValidateVialNumber(L"21", &valid);
    EXPECT_EQ(valid, 0);
}

// ---- method upload ----

TEST_F(SystemOperations, UploadQueriesThenWritesAndLeavesThePortOpen)
{
    Prepare();
    // A false capacity is planted, and the answer to the VIAL set command is held back for 200 ms,
    // well within the reply wait of 800 ms. If the upload did not wait for that answer and take it
    // in, the text would still be 999 instead of 110.
    parser().SetFieldValue(FieldTable::CN, 1, L"999");
    sim.SetReplyDelay(200);
    sim.SetFault("VIAL", svxsim::Fault::Delay, 1);
    ASSERT_EQ(system->UploadMethod(), 1);
    EXPECT_EQ(parser().GetTrayCapacityText(), L"110") << "the VIAL set command's CN answer was awaited and handled";
    // Six queries come first, then nine set commands. MTMP, MTIM, MOPT, ECON and PPCM appear in
    // both groups and differ only by the values after the keyword, which is why the loop below
    // starts at index 6.
    const Lines expected{"MTIM", "MTMP", "MOPT", "PPCM", "CONF", "ECON", "MTMP", "MTIM",
                         "MOPT", "PPC",  "SYS",  "ECON", "PPCM", "VIAL", "MNAME"};
    const Lines lines = LinesAfter(expected.size());
    EXPECT_EQ(Keywords(lines), expected);
    // An ASSERT, since the fixed indices 13 and 14 below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 6; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(' '), std::string::npos) << "set form with values: " << lines[i];
    EXPECT_EQ(lines[13], "VIAL 1,3");
    EXPECT_EQ(lines[14], "MNAME EMPOWER");
    EXPECT_EQ(Openings("VIAL 1,3").size(), 1u);
    EXPECT_EQ(sim.Transcript().front().opening, sim.Transcript().back().opening) << "all on one opening";
    EXPECT_TRUE(system->IsPortOpen());
    // The sampler took the method's values.
    EXPECT_EQ(sim.WithSampler([](svxsim::Sampler& s) { return s.Values("MTMP"); })[0], "80");
    EXPECT_EQ(sim.WithSampler([](svxsim::Sampler& s) { return s.Values("VIAL"); }), (Lines{"1", "3"}));
}

TEST_F(SystemOperations, UploadWithoutPPCLeavesOutThePressureCommands)
{
    // The options must change before Prepare, whose configuration read tells the system object
    // that there is no PPC. The upload then drops both the PPCM query and the PPCM set command,
    // but still sends PPC, so 15 lines become 13.
    sim.WithSampler([](svxsim::Sampler& s) { return s.SetValues("CN", {"HS Heron", "110", "S", "2.10", "280"}); });
    Prepare();
    ASSERT_EQ(system->UploadMethod(), 1);
    const Lines expected{"MTIM", "MTMP", "MOPT", "CONF", "ECON", "MTMP", "MTIM",
                         "MOPT", "PPC",  "SYS",  "ECON", "VIAL", "MNAME"};
    EXPECT_EQ(Keywords(LinesAfter(expected.size())), expected);
}

TEST_F(SystemOperations, UploadRetriesASilentQueryThreeTimes)
{
    ScopedLinkTimings quick(SilenceTimings());
    Prepare();
    // Two silences leave the third and last try to succeed: 15 lines of a normal upload plus 2
    // repeats make 17.
    sim.SetFault("MTMP", svxsim::Fault::Silence, 2);
    ASSERT_EQ(system->UploadMethod(), 1);
    EXPECT_EQ(Keywords(LinesAfter(17)).size(), 17u) << "two more MTMP queries";

    sim.ClearTranscript();
    // With no limit on the fault, all three MOPT tries fail. MTIM and MTMP were answered before,
    // so 2 + 3 = 5 lines go out. Unlike a failed configuration read, a failed upload leaves the
    // port open.
    sim.SetFault("MOPT", svxsim::Fault::Silence);
    EXPECT_EQ(system->UploadMethod(), 0);
    EXPECT_EQ(LinesAfter(5), (Lines{"MTIM", "MTMP", "MOPT", "MOPT", "MOPT"}));
    EXPECT_FALSE(sim.WaitForLines(6, 100)) << "nothing is written after a failed query";
    EXPECT_TRUE(system->IsPortOpen());
}

TEST_F(SystemOperations, UploadOfAMethodWithAMissingValueSendsNoSetCommand)
{
    Prepare();
    // The six queries still run, but the upload fails before its first set command, so a seventh
    // line must not arrive and the sampler keeps its former values.
    method().SetTemperaturesItem(0, L"[ NOT INITIALIZED ]");
    EXPECT_EQ(system->UploadMethod(), 0);
    EXPECT_EQ(Keywords(LinesAfter(6)), (Lines{"MTIM", "MTMP", "MOPT", "PPCM", "CONF", "ECON"}));
    EXPECT_FALSE(sim.WaitForLines(7, 100));
}

// ---- injection ----

TEST_F(SystemOperations, InjectionSendsTheVialThenThreeStartsEachOnAFreshOpening)
{
    // The operations' own sleeps as they are: the sampler reads each START
    // before the next opening discards the input.
    LinkTimings sleeps = FastTimings();
    // FastTimings cuts these sleeps to a tenth, which is too short for this check of what arrives
    // on each opening.
    sleeps.operationSleepPercent = 100;
    ScopedLinkTimings realSleeps(sleeps);
    Prepare();
    SeeStandby();
    // Taken after Prepare and SeeStandby, so that their own openings do not count.
    const int openingsBefore = sim.Openings();
    int count = 0, remaining = 0;
    ASSERT_EQ(Inject(L"2", &count, &remaining), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(LinesAfter(5), (Lines{"CR", "VIAL 2,3", "START", "START", "START"}));
    const std::vector<svxsim::TranscriptLine> t = sim.Transcript();
    // Starts at index 1 to skip the CR of the capacity query, which is counted with the openings
    // below.
    std::set<int> openings;
    for (size_t i = 1; i < 5; ++i)
        openings.insert(t[i].opening);
    EXPECT_EQ(openings.size(), 4u) << "the vial and each START on its own opening";
    EXPECT_EQ(sim.Openings() - openingsBefore, 5) << "the capacity query, the vial and three STARTs";
    EXPECT_EQ(system->GetVialPosition(), L"2");
    EXPECT_FALSE(system->IsPortOpen());
    // The three STARTs are repeats of one request; the sampler begins a single run from them.
    EXPECT_EQ(sim.WithSampler([](svxsim::Sampler& s) { return s.RunsStarted(); }), 1);
}

TEST_F(SystemOperations, InjectionResults)
{
    // `sends` separates two kinds of bad result. A 7 is decided before anything but the capacity
    // query goes out, whereas 9 and 12 are reported although the vial and the STARTs were sent, so
    // the caller then has a sample under way. Volumes are compared in ml to three decimals: 1000.4
    // is 1.0004 ml and matches 1.00, 2000 does not. Vial 5 lies on the tray but outside the
    // method's vials 1 to 3.
    struct Case {
        const char* name;
        const wchar_t* vial;
        float volume;
        char nextGiven;
        const wchar_t* next;
        int result;
        bool sends;
    };
    const Case cases[] = {
        {"vial 0", L"0", 1000, 0, L"", 7, false},
        {"vial above the tray", L"111", 1000, 0, L"", 7, false},
        {"vial outside the method at the first injection", L"5", 1000, 0, L"", 7, false},
        {"next vial 0", L"2", 1000, 1, L"0", 9, true},
        {"next vial above the tray", L"2", 1000, 1, L"200", 9, true},
        {"next vial on the tray", L"2", 1000, 1, L"3", 1, true},
        {"other volume", L"2", 2000, 0, L"", 12, true},
        {"volume equal to three decimals", L"2", 1000.4f, 0, L"", 1, true},
    };
    Prepare();
    SeeStandby();
    for (const Case& c : cases) {
        sim.ClearTranscript();
        int count = 0, remaining = 0;
        EXPECT_EQ(Inject(c.vial, &count, &remaining, c.volume, c.nextGiven, c.next), c.result) << c.name;
        if (c.sends) {
            EXPECT_EQ(LinesAfter(5).size(), 5u) << c.name;
        } else {
            EXPECT_FALSE(sim.WaitForLines(2, 100)) << c.name;  // only the capacity query
            EXPECT_EQ(count, 0) << c.name;
        }
    }
    // Another injection kind is not checked against the method's volume.
    int count = 0, remaining = 0;
    EXPECT_EQ(Inject(L"2", &count, &remaining, 5000, 0, L"", L"Multiple Injection"), 1);
}

TEST_F(SystemOperations, InjectionBeforeTheTrayIsKnownIsRefused)
{
    // SeeStandby is left out on purpose. Vial 1 is in order, so the 7 comes from the unknown tray,
    // and not even the capacity query is sent.
    Prepare();
    int count = 0, remaining = 0;
    EXPECT_EQ(Inject(L"1", &count, &remaining), 7) << "the instrument was never seen in standby";
    EXPECT_FALSE(sim.WaitForLines(1, 100));
}

TEST_F(SystemOperations, MultipleHeadspaceExtractionSendsOnceForItsInjections)
{
    Prepare();
    method().SetOptionsItem(COptionsXML::kHSMode, L"2");
    method().SetOptionsItem(COptionsXML::kInjectionNumber, L"3");
    SeeStandby();
    // Both variables live outside the loop because each call continues from the last. The three
    // injections come from one vial, so call 0 sends and leaves 2 remaining, calls 1 and 2 only
    // count down to 0, and call 3 sends for a new vial while `remaining` stays at 0. `count` goes
    // on rising to 4.
    int count = 0, remaining = 3;
    const int expectedRemaining[] = {2, 1, 0, 0};
    const bool sends[] = {true, false, false, true};
    for (int call = 0; call < 4; ++call) {
        sim.ClearTranscript();
        EXPECT_EQ(Inject(L"1", &count, &remaining), 1) << call;
        EXPECT_EQ(count, call + 1);
        EXPECT_EQ(remaining, expectedRemaining[call]) << call;
        // A sending call is waited for until its five lines are in, so none of them spills into
        // the next round. A quiet call gets 100 ms and may still show another line, so only START
        // decides.
        const Lines lines = LinesAfter(sends[call] ? 5 : 1, sends[call] ? 3000 : 100);
        const bool sent = std::find(lines.begin(), lines.end(), "START") != lines.end();
        EXPECT_EQ(sent, sends[call]) << call;
    }
}

TEST_F(SystemOperations, ProgressiveModeSendsOnlyTheFirstVial)
{
    Prepare();
    method().SetOptionsItem(COptionsXML::kHSMode, L"1");
    SeeStandby();
    int count = 0, remaining = 0;
    // One sending covers the method's three vials, so the second and third calls are silent and
    // the fourth begins the next series.
    const bool sends[] = {true, false, false, true};  // vials 1 to 3
    for (int call = 0; call < 4; ++call) {
        sim.ClearTranscript();
        EXPECT_EQ(Inject(L"1", &count, &remaining), 1) << call;
        const Lines lines = LinesAfter(sends[call] ? 5 : 1, sends[call] ? 3000 : 100);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "START") != lines.end(), sends[call]) << call;
    }
}

TEST_F(SystemOperations, SendVialTriesThreeTimesOnSilence)
{
    ScopedLinkTimings quick(SilenceTimings());
    Prepare();
    sim.SetFault("VIAL", svxsim::Fault::Silence);
    // The result is 1 and the position is stored even though none of the three tries was answered;
    // success here does not prove that the sampler took the vial. The second number in the command
    // is the method's last vial.
    EXPECT_EQ(system->SendVial(L"3"), 1);
    EXPECT_EQ(LinesAfter(3), Repeat("VIAL 3,3", 3));
    EXPECT_EQ(Openings("VIAL 3,3").size(), 3u);
    EXPECT_EQ(system->GetVialPosition(), L"3");
    EXPECT_FALSE(system->IsPortOpen());

    sim.ClearTranscript();
    EXPECT_EQ(system->SendVial(L"x"), 0) << "no vial number, nothing to send";
    EXPECT_EQ(system->GetVialPosition(), L"3");
    EXPECT_FALSE(sim.WaitForLines(1, 100));
}

// ---- start, stop, seize, release ----

TEST_F(SystemOperations, ReleaseWritesThreeLinesOnOneOpeningSeizeOne)
{
    // Unlike the START of an injection, the three RELEASE lines share one opening.
    ASSERT_EQ(system->ReleaseInstrument(), 1);
    EXPECT_EQ(LinesAfter(3), Repeat("RELEASE", 3));
    EXPECT_EQ(Openings("RELEASE").size(), 1u);
    EXPECT_FALSE(system->IsPortOpen());
    sim.ClearTranscript();
    ASSERT_EQ(system->SeizeInstrument(), 1);
    EXPECT_EQ(LinesAfter(1), (Lines{"SEIZE"}));
    EXPECT_FALSE(sim.WaitForLines(2, 100));
    EXPECT_FALSE(system->IsPortOpen());
}

TEST_F(SystemOperations, StopWritesStopOnlyWhileTheInstrumentIsBusy)
{
    Prepare();
    SeeStandby();
    // Set by hand so that the effect of StopRun on the run state shows even where no line is sent.
    system->SetRunState(svxrun::kRunning);
    ASSERT_EQ(system->StopRun(0), 1);
    EXPECT_FALSE(sim.WaitForLines(1, 100)) << "standby: nothing to stop";
    EXPECT_EQ(system->GetRunState(), svxrun::kReady);

    ASSERT_EQ(system->StartRun(), 1);
    // State 3 counts as busy, which is what lets StopRun write its line. The transcript is cleared
    // only afterwards because each poll adds an SR to it.
    ASSERT_TRUE(PollUntilState(3));
    sim.ClearTranscript();
    system->SetRunState(svxrun::kRunning);
    ASSERT_EQ(system->StopRun(2), 1);
    EXPECT_FALSE(sim.WaitForLines(1, 100)) << "stop type 2 sends nothing";
    EXPECT_EQ(system->GetRunState(), svxrun::kReady);
    system->SetRunState(svxrun::kError);
    ASSERT_EQ(system->StopRun(1), 1);
    EXPECT_EQ(LinesAfter(1), (Lines{"STOP"}));
    EXPECT_EQ(system->GetRunState(), svxrun::kError) << "an error state stays";
    EXPECT_FALSE(system->IsPortOpen());
}

// ---- status detail and post-run report ----

TEST_F(SystemOperations, StatusDetailQueriesStatePressuresAndTimes)
{
    LoadMethod();
    std::wstring xml;
    // 2 means that every query was answered and the XML was filled.
    ASSERT_EQ(system->GetInstrumentStatusDetails(&xml, 0), 2);
    EXPECT_EQ(LinesAfter(3), (Lines{"SR", "PR", "XTIM"}));
    EXPECT_NE(xml.find(L"<HSStatus>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<HSState>Standby</HSState>"), std::wstring::npos) << plat::ToUtf8(xml);
    EXPECT_FALSE(system->IsPortOpen());

    sim.ClearTranscript();
    ASSERT_EQ(system->GetInstrumentStatusDetails(&xml, 1), 2);
    EXPECT_EQ(LinesAfter(2), (Lines{"PR", "XTIM"})) << "a drawn sample skips the state query";

    sim.ClearTranscript();
    system->SetBusy(true);
    // Emptied so that the standby text below must come from this call and not from the earlier
    // ones.
    xml.clear();
    ASSERT_EQ(system->GetInstrumentStatusDetails(&xml, 0), 2);
    EXPECT_FALSE(sim.WaitForLines(1, 100)) << "busy: built from the last values";
    EXPECT_NE(xml.find(L"<HSState>Standby</HSState>"), std::wstring::npos);
}

TEST_F(SystemOperations, StatusDetailWithoutAnswersAlternatesOneAndZero)
{
    ScopedLinkTimings quick(SilenceTimings());
    LoadMethod();
    sim.SetFault("SR", svxsim::Fault::Silence);
    std::wstring xml = L"untouched";
    // Unanswered state queries in a row give 1, 0, 1, 0, so a caller cannot take a single 1 or 0
    // as the state of the link. The XML is not touched in either case.
    const int expected[] = {1, 0, 1, 0};
    for (int result : expected) {
        EXPECT_EQ(system->GetInstrumentStatusDetails(&xml, 0), result);
        EXPECT_TRUE(system->IsPortOpen()) << "left open after an unanswered query";
    }
    EXPECT_EQ(xml, L"untouched");
    sim.ClearFaults();
    EXPECT_EQ(system->GetInstrumentStatusDetails(&xml, 0), 2);
    EXPECT_EQ(system->GetStatusMissed(), 0);
    sim.SetFault("XTIM", svxsim::Fault::Silence);
    EXPECT_EQ(system->GetInstrumentStatusDetails(&xml, 0), 1);
    EXPECT_EQ(system->GetInstrumentStatusDetails(&xml, 0), 1) << "pressure and time misses do not alternate";
}

TEST_F(SystemOperations, PostRunReportFromTheRunLog)
{
    LoadMethod();
    std::wstring report;
    // The report is built from the sampler's answer to LR 0 and the message text passed in. On
    // silence the result is 0 and the caller's string stays, but the port is closed, unlike after
    // an unanswered status detail.
    ASSERT_EQ(system->GetPostRunReport(&report, L"Vial 2 missing\r"), 1);
    EXPECT_EQ(LinesAfter(1), (Lines{"LR 0"}));
    EXPECT_NE(report.find(L"<SVXReport>"), std::wstring::npos);
    EXPECT_NE(parser().GetRunLog().find(L"LOG No run"), std::wstring::npos);
    EXPECT_FALSE(system->IsPortOpen());

    sim.SetFault("LR", svxsim::Fault::Silence);
    report = L"untouched";
    EXPECT_EQ(system->GetPostRunReport(&report, L""), 0);
    EXPECT_EQ(report, L"untouched");
    EXPECT_FALSE(system->IsPortOpen());
}

// ---- run-state poll ----

TEST_F(SystemOperations, PollFollowsTheSampleThroughItsRun)
{
    Prepare();
    SeeStandby();
    EXPECT_EQ(system->GetRunTime(), 0.0f);
    int count = 0, remaining = 0;
    ASSERT_EQ(Inject(L"2", &count, &remaining), 1);
    EXPECT_EQ(system->GetRunningTick(), 0u);
    EXPECT_EQ(system->GetReadyTick(), 0u);
    // The caller reports the drawn sample; from here on the polls alone move the run state, to
    // running once the injection is detected and to ready at the end.
    system->SetRunState(svxrun::kSampleDrawn);

    // Standard script: 2 3 5 6 8 ...; the injection shows as 6 -> 8.
    int polls = 0;
    // The limit turns a run that never advances into a failure at the next ASSERT instead of an
    // endless loop.
    while (system->GetRunState() == svxrun::kSampleDrawn && polls < 20) {
        ASSERT_EQ(system->GetSystemProcessStatus(), 1);
        ++polls;
    }
    ASSERT_EQ(system->GetRunState(), svxrun::kRunning);
    EXPECT_EQ(system->GetInstrumentState(), 8);
    EXPECT_EQ(parser().IsInjectionDetected(), 0) << "the poll clears the flag";
    EXPECT_NE(system->GetRunningTick(), 0u);
    EXPECT_EQ(system->GetReadyTick(), 0u);
    const uint32_t running = system->GetRunningTick();

    while (system->GetRunState() == svxrun::kRunning && polls < 40) {
        ASSERT_EQ(system->GetSystemProcessStatus(), 1);
        ++polls;
    }
    EXPECT_EQ(system->GetRunState(), svxrun::kReady);
    EXPECT_EQ(system->GetInstrumentState(), 11) << "Analysis Time ends the run state";
    // Later polls in the same run must not move the stamp, or the run time would come out too
    // short.
    EXPECT_EQ(system->GetRunningTick(), running) << "stamped once";
    EXPECT_NE(system->GetReadyTick(), 0u);
    EXPECT_FLOAT_EQ(system->GetRunTime(),
                    static_cast<float>(static_cast<int32_t>(system->GetReadyTick() - running) / 60000.0));
}

TEST_F(SystemOperations, PollRules)
{
    // Each row starts from a given run state, shows the poll one sampler state and names the rule
    // (a, b, d or e) expected to decide. Rule a ends a run during a short pressurization: with 0.2
    // in state 3 the run state goes from 5 to 2, with 1.0 or a text that is no number it stays at
    // 5. State 6 ends the run only in MHE mode.
    struct Case {
        const char* name;
        const wchar_t* mode;
        const wchar_t* pressurize;  // MTIM field 1
        int injectionsAtStart;      // count given to the injection
        int state;                  // the state the sampler shows
        int runBefore;
        int runAfter;
    };
    // The run vial (current vial) is 2, the method's last vial 3.
    const Case cases[] = {
        {"a: short pressurize, other vial", L"0", L"0.2", 0, 3, 5, 2},
        {"a: not while finishing", L"0", L"0.2", 0, 13, 5, 2},  // rule d then applies
        {"a: pressurize not a number", L"0", L"x", 0, 3, 5, 5},
        {"a: pressurize long", L"0", L"1.0", 0, 3, 5, 5},
        {"b: MHE, short pressurize", L"2", L"0.2", 0, 3, 5, 2},
        {"d: standby ends the run", L"0", L"1.0", 0, 1, 5, 2},
        {"d: analysis time", L"0", L"1.0", 0, 11, 5, 2},
        {"d: analysis", L"0", L"1.0", 0, 24, 5, 2},
        {"e: pressurize time in MHE", L"2", L"1.0", 0, 6, 5, 2},
        {"e: pressurize time otherwise", L"0", L"1.0", 0, 6, 5, 5},
        {"nothing for run state 3", L"0", L"0.2", 0, 1, 3, 3},
        {"4 without injection", L"0", L"1.0", 0, 3, 4, 4},
    };
    Prepare();
    SeeStandby();
    for (const Case& c : cases) {
        method().SetOptionsItem(COptionsXML::kHSMode, c.mode);
        method().SetOptionsItem(COptionsXML::kInjectionNumber, L"1");
        // The state stands twice in the script, so the poll sees it whether it reads the first or
        // the second entry.
        sim.WithSampler([&c](svxsim::Sampler& s) {
            s.SetScript({c.state, c.state});
            s.SetValues("VIAL", {"2", "3"});
        });
        // The commands are sent directly, which starts the sampler's script without an injection
        // and its vial checks.
        ASSERT_TRUE(system->ConnectToInstrument());
        system->SendCommand(L"STOP", kReadNone, L"");  // end the run of the case before
        system->SendCommand(L"START", kReadNone, L"");
        system->Disconnect();
        // The poll itself sends only SR, so this value stays in place until the rules read it.
        // Clearing the injection flag keeps a detection in an earlier row from deciding this one,
        // above all in the row that expects 4 to stay.
        parser().SetFieldValue(FieldTable::MTIM, 1, c.pressurize);
        parser().ResetInjectionDetected();
        system->SetRunState(c.runBefore);
        ASSERT_EQ(system->GetSystemProcessStatus(), 1) << c.name;
        EXPECT_EQ(system->GetInstrumentState(), c.state) << c.name;
        EXPECT_EQ(system->GetRunState(), c.runAfter) << c.name;
    }
}

TEST_F(SystemOperations, PollOnAnErrorCondition)
{
    Prepare();
    // No injection is needed for a stamp: a poll that leaves the run state at running takes it.
    // Error 5 sets the error state instead and returns before that, while error 12 shows as state
    // 16 and gets its stamp.
    system->SetRunState(svxrun::kRunning);
    sim.SetErrorState("5");
    ASSERT_EQ(system->GetSystemProcessStatus(), 1);
    EXPECT_EQ(system->GetRunState(), svxrun::kError);
    EXPECT_EQ(system->GetRunningTick(), 0u) << "no stamps on the error path";

    // A missing vial (error 12) goes through the ordinary rules.
    system->SetRunState(svxrun::kRunning);
    sim.SetErrorState("12");
    ASSERT_EQ(system->GetSystemProcessStatus(), 1);
    EXPECT_EQ(system->GetInstrumentState(), 16);
    EXPECT_EQ(system->GetRunState(), svxrun::kRunning);
    EXPECT_NE(system->GetRunningTick(), 0u);
}

// The stamps taken from a clock of the test's own.
class TickClock : public plat::Clock {
public:
    plat::LocalTime Now() override { return {2026, 1, 1, 12, 0, 0, 0}; }
    uint32_t TickCount() override { return tick.load(); }
    // Atomic because the system object's reader thread runs while the test changes the value. It
    // starts at 1 since a stamp of 0 means that none was taken.
    std::atomic<uint32_t> tick{1};
};

TEST_F(SystemOperations, RunTimeIsTheSignedTickDifferenceInMinutes)
{
    Prepare();
    sim.SetErrorState("12");  // state 16 with a missing vial: a running sample stays running
    TickClock clock;
    plat::SetClockForTest(&clock);
    // Declared after `clock`, so it is destroyed first and the pointer to the local clock is
    // withdrawn before the clock goes away, also when an ASSERT leaves the test early.
    struct RestoreClock {
        ~RestoreClock() { plat::SetClockForTest(nullptr); }
    } restore;
    struct Case {
        const char* name;
        uint32_t running;
        uint32_t ready;
        float minutes;
    };
    // The difference is taken in unsigned arithmetic and then read as signed. 0x100 - 0xFFFFFF00
    // wraps to 512 ms, and 1000 - 5000000 becomes -4999000 ms. 16777221 is odd and above 2^24, so
    // a float cannot hold it; converting before the division would round twice.
    const Case cases[] = {
        {"ninety seconds", 1000, 91000, 1.5f},
        {"across the wrap of the tick count", 0xFFFFFF00u, 0x100u, static_cast<float>(512 / 60000.0)},
        {"ready before running", 5000000, 1000, static_cast<float>(-4999000 / 60000.0)},
        {"longer than 2^24 ms, rounded once", 1, 16777222, static_cast<float>(16777221 / 60000.0)},
    };
    for (const Case& c : cases) {
        int count = 0, remaining = 0;
        // Stamps are taken once per injection, so each row must clear them. Vial 0 does that
        // although it is refused.
        ASSERT_EQ(Inject(L"0", &count, &remaining), 7) << c.name;  // clears both stamps, sends nothing
        clock.tick = c.running;
        system->SetRunState(svxrun::kRunning);
        ASSERT_EQ(system->GetSystemProcessStatus(), 1) << c.name;
        ASSERT_EQ(system->GetRunState(), svxrun::kRunning) << c.name;
        clock.tick = c.ready;
        // Set by hand because state 16 with a missing vial does not end the run by itself.
        system->SetRunState(svxrun::kReady);
        ASSERT_EQ(system->GetSystemProcessStatus(), 1) << c.name;
        EXPECT_EQ(system->GetRunningTick(), c.running) << c.name;
        EXPECT_EQ(system->GetReadyTick(), c.ready) << c.name;
        // An exact comparison, since a tolerant one would hide the double rounding that the last
        // row looks for.
        EXPECT_EQ(system->GetRunTime(), c.minutes) << c.name;
    }
}

TEST_F(SystemOperations, NoRunTimeWithoutBothStamps)
{
    Prepare();
    sim.SetErrorState("12");  // state 16 with a missing vial: a running sample stays running
    TickClock clock;
    plat::SetClockForTest(&clock);
    struct RestoreClock {
        ~RestoreClock() { plat::SetClockForTest(nullptr); }
    } restore;
    int count = 0, remaining = 0;
    ASSERT_EQ(Inject(L"0", &count, &remaining), 7);  // clears both stamps, sends nothing

    // Ready seen before any run since the injection: a message raised now has no
    // run time, not the clock's reading.
    clock.tick = 5000000;
    // Subtracting the missing running stamp as 0 would give 5000000 / 60000, about 83.3 minutes.
    system->SetRunState(svxrun::kReady);
    ASSERT_EQ(system->GetSystemProcessStatus(), 1);
    ASSERT_EQ(system->GetReadyTick(), 5000000u);
    ASSERT_EQ(system->GetRunningTick(), 0u);
    EXPECT_EQ(system->GetRunTime(), 0.0f);

    // A run under way, not yet ended.
    ASSERT_EQ(Inject(L"0", &count, &remaining), 7);
    clock.tick = 6000000;
    // The opposite gap: with the missing ready stamp taken as 0, the result would be -6000000 /
    // 60000 = -100 minutes.
    system->SetRunState(svxrun::kRunning);
    ASSERT_EQ(system->GetSystemProcessStatus(), 1);
    ASSERT_EQ(system->GetRunningTick(), 6000000u);
    ASSERT_EQ(system->GetReadyTick(), 0u);
    EXPECT_EQ(system->GetRunTime(), 0.0f);
}

TEST_F(SystemOperations, UnansweredPollIsALinkFailureAndKeepsTheState)
{
    ScopedLinkTimings quick(SilenceTimings());
    Prepare();
    SeeStandby();
    // The last answered poll showed standby, which would end a running sample if the rules were
    // applied to it again. An unanswered poll must therefore return before them.
    system->SetRunState(svxrun::kRunning);
    sim.SetFault("SR", svxsim::Fault::Silence);
    EXPECT_EQ(system->GetSystemProcessStatus(), 0);
    EXPECT_EQ(system->GetRunState(), svxrun::kRunning) << "the standby of the last answer does not end the run";
    EXPECT_EQ(system->GetReadyTick(), 0u);
    EXPECT_FALSE(system->IsPortOpen());
    EXPECT_NE(DiagnosisLog().find("The status query was not answered"), std::string::npos);
}

// ---- small operations ----

TEST_F(SystemOperations, SmallOperations)
{
    LoadMethod();
    // Starting from -1 shows that 0 is written for a method that is not in MHE mode; in that mode
    // the method's injection number is given instead.
    int count = -1;
    system->GetMHEInjectionCount(&count);
    EXPECT_EQ(count, 0);
    method().SetOptionsItem(COptionsXML::kHSMode, L"2");
    method().SetOptionsItem(COptionsXML::kInjectionNumber, L"4");
    system->GetMHEInjectionCount(&count);
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(system->IsSingleInjectionMethod()) << "three vials";
    method().SetItemValue(CSVXHSMethodXML::kLastVial, L"1");
    EXPECT_FALSE(system->IsSingleInjectionMethod()) << "MHE";
    method().SetOptionsItem(COptionsXML::kHSMode, L"0");
    EXPECT_TRUE(system->IsSingleInjectionMethod());
    // Vial texts at the ends of the integer range count without overflow.
    struct Extreme {
        const wchar_t* first;
        const wchar_t* last;
        bool single;
    };
    // A range that runs backwards holds no more than one vial and counts as single. The first two
    // rows span more vials than a 32-bit count can hold once the texts are cut to the integer
    // range.
    const Extreme extremes[] = {
        {L"0", L"99999999999", false}, {L"-99999999999", L"5", false}, {L"99999999999", L"-99999999999", true}};
    for (const Extreme& e : extremes) {
        method().SetItemValue(CSVXHSMethodXML::kFirstVial, e.first);
        method().SetItemValue(CSVXHSMethodXML::kLastVial, e.last);
        EXPECT_EQ(system->IsSingleInjectionMethod(), e.single) << plat::ToUtf8(e.first) << " " << plat::ToUtf8(e.last);
    }
    EXPECT_EQ(system->CheckSetPointStatus(), 1);
    // The text is emptied even though the call reports that there is no error text.
    std::wstring text = L"x";
    EXPECT_FALSE(system->GetInstrumentErrorText(text));
    EXPECT_EQ(text, L"");
    system->SetPressureUnit(L"1");
    EXPECT_EQ(parser().GetStatusXML()->GetItemValue(CSVXHSStatusXML::kPressureUnit), L"1");
    std::wstring page;
    system->GetControlPanelHTML(&page);
    EXPECT_NE(page.find(L"HSControlPanel.htm"), std::wstring::npos);
    EXPECT_FALSE(sim.WaitForLines(1, 50)) << "none of them talks to the instrument";
}

// ---- execution trace ----

// The execution trace switched on for the test; its messages read back without
// their time stamps.
class SystemTraces : public SystemOperations {
protected:
    void SetUp() override
    {
        // Switched on before the fixture creates the system object, so that its first steps are
        // traced too. The value goes into the registry and must then be read again by the check
        // call to take effect.
        SwitchTrace(L"1");
        SystemOperations::SetUp();
    }
    // Runs after a failed test body as well, so the trace does not stay on for the tests that
    // follow.
    void TearDown() override { SwitchTrace(L"0"); }
    static void SwitchTrace(const wchar_t* on)
    {
        plat::reg::SetString(plat::reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Instruments",
                             L"SVXHSExecutionTraceLog", on);
        CheckExecutionTraceSwitch();
    }
    // The messages written since the last call.
    Lines NewTraceMessages()
    {
        const std::string text = svxtest::ReadFile(plat::ToUtf8(ExecutionTracePath()));
        Lines messages;
        // `m_read` marks where the previous call stopped, so each message is given out once. A
        // last line without a line break ends at the end of the text, and `at` then passes it and
        // ends the loop.
        for (size_t at = m_read, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            // Only the first "::" is cut away with the time stamp, so a message such as "Start Of:
            // NQXSVX::GetInstrumentStatusDetails()" keeps its own.
            const size_t mark = line.find("::");
            messages.push_back(mark == std::string::npos ? line : line.substr(mark + 2));
        }
        m_read = text.size();
        return messages;
    }
    bool Has(const Lines& messages, const std::string& message)
    {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    size_t m_read = 0;
};

TEST_F(SystemTraces, AccessoryCheckTracesEachItemAndTheLabelsOfTheMismatches)
{
    // An instrument with the trap only, a method that asks for trap, PPC and
    // vial pressure sensor.
    sim.WithSampler([](svxsim::Sampler& s) { return s.SetValues("CN", {"HS Heron", "110", "S", "2.10", "80"}); });
    std::wstring xml;
    ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
    // Throws away the messages of the configuration read, so only those of the check follow.
    NewTraceMessages();
    EXPECT_EQ(system->CheckConfiguration(MethodWithAccessories({L"1", L"1", L"0", L"0", L"0", L"1"})), 6);
    Lines check;
    // "TRAP" is let through although it is not expected, so that a label wrongly written for the
    // matching first item would show up in the comparison.
    for (const std::string& m : NewTraceMessages())
        if (m.rfind("CheckConfiguration", 0) == 0 || m == "PPC" || m == "VIAL PRESS SENS" || m == "TRAP")
            check.push_back(m);
    EXPECT_EQ(check, (Lines{
                         "CheckConfiguration Current 1 Method 1 nItemCount 1",
                         "CheckConfiguration Current 0 Method 1 nItemCount 2",
                         "PPC",
                         "CheckConfiguration Current 0 Method 0 nItemCount 3",
                         "CheckConfiguration Current 0 Method 0 nItemCount 4",
                         "CheckConfiguration Current 0 Method 0 nItemCount 5",
                         "CheckConfiguration Current 0 Method 1 nItemCount 6",
                         "VIAL PRESS SENS",
                     }));
}

TEST_F(SystemTraces, OperationsTraceTheirSteps)
{
    LoadMethod();
    ASSERT_TRUE(system->ConnectToInstrument());
    NewTraceMessages();
    // The sampler answers with a VIAL line while the call waits for TIME, so the line is traced as
    // not processed and the command counts as unanswered.
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"TIME"), kSendUnanswered);
    EXPECT_TRUE(Has(NewTraceMessages(), "Failed to process Response Command:  VIAL 1,110")) << "two blanks";
    system->Disconnect();

    std::wstring xml;
    ASSERT_EQ(system->GetInstrumentStatusDetails(&xml, 0), 2);
    // Kept in a variable because a second call would no longer return these messages, and three
    // checks need them.
    Lines m = NewTraceMessages();
    EXPECT_TRUE(Has(m, "Start Of: NQXSVX::GetInstrumentStatusDetails()"));
    EXPECT_TRUE(Has(m, "GISD 0 0 0"));
    EXPECT_TRUE(Has(m, "End Of: NQXSVX::GetInstrumentStatusDetails()"));

    ASSERT_EQ(system->GetSystemProcessStatus(), 1);
    const std::string errorNumber = plat::ToUtf8(parser().GetStatusXML()->GetItemValue(CSVXHSStatusXML::kHSErrno));
    EXPECT_TRUE(Has(NewTraceMessages(), "GSPS IE 1 " + errorNumber));

    std::wstring report;
    ASSERT_EQ(system->GetPostRunReport(&report, L""), 1);
    EXPECT_TRUE(Has(NewTraceMessages(), "OUTGETPOSTRUNREPORTSYS"));

    EXPECT_EQ(system->CheckSetPointStatus(), 1);
    // The whole list is compared: the previous call has used up all earlier messages, so these two
    // must be the only new ones.
    EXPECT_EQ(NewTraceMessages(), (Lines{"Start Of: NQXSVXSystemBase::CheckSetPointStatus()",
                                         "End Of: NQXSVXSystemBase::CheckSetPointStatus()"}));

    // The poll that sees the injection.
    int count = 0, remaining = 0;
    ASSERT_EQ(system->InjectSample(1000.0f, L"2", 0, L"", L"Single Injection", &count, &remaining), 1);
    system->SetRunState(svxrun::kSampleDrawn);
    bool running = false;
    for (int polls = 0; polls < 20 && !running; ++polls) {
        ASSERT_EQ(system->GetSystemProcessStatus(), 1);
        running = Has(NewTraceMessages(), "Set to running!");
        // Checked on every poll: the message must come in the same poll that changes the run
        // state, neither earlier nor later.
        EXPECT_EQ(running, system->GetRunState() == svxrun::kRunning);
    }
    EXPECT_TRUE(running);
}
