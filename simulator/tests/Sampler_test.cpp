/*
 * Drives the sampler's command handling directly, without a terminal: a command line goes in, and
 * the reply's bytes and delay come out. The first tests cover queries and set commands, the next
 * ones the run, and the last ones the faults that spoil replies on purpose. A status query is more
 * than a read: during a run each answered SR moves the sampler on by one state, so the number and
 * order of polls matter in the run tests. Most tests build their own sampler, so tables, runs and
 * faults do not carry over between them.
 */
#include "simulator/Sampler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using svxsim::Fault;
using svxsim::Model;
using svxsim::Sampler;

// Leaves out the reply's delay; the tests that check it call Handle themselves.
std::string Answer(Sampler& s, const std::string& line)
{
    return s.Handle(line).bytes;
}

// A single-line reply: keyword, blank, values; exactly one CR, at the end.
struct Parsed {
    std::string keyword;
    std::vector<std::string> fields;
};

Parsed ParseSingle(const std::string& reply)
{
    Parsed p;
    EXPECT_FALSE(reply.empty());
    // EXPECT does not leave the function, so this return keeps back() from being called on an
    // empty string.
    if (reply.empty())
        return p;
    EXPECT_EQ(reply.back(), '\r') << reply;
    // The first CR or LF found has to be the last character, which rules out both a second line
    // and a CR LF ending.
    EXPECT_EQ(reply.find_first_of("\r\n"), reply.size() - 1) << reply;
    std::string body = reply.substr(0, reply.size() - 1);
    size_t blank = body.find(' ');
    p.keyword = body.substr(0, blank);
    // Without a blank the whole body is the keyword and the loop below still adds one empty field,
    // so "ST" gives ST and {""}. The query test then fails on the empty field.
    std::string values = blank == std::string::npos ? "" : body.substr(blank + 1);
    size_t start = 0;
    while (true) {
        size_t comma = values.find(',', start);
        // For "1,110" the first pass takes "1" and moves start to 2. The second finds no comma;
        // npos - start is then larger than the rest, and substr cuts it to "110".
        p.fields.push_back(values.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return p;
}

// Collects the state, field 3 of the ST line, from the given number of SR queries. During a run
// this uses up as many states of the script, so some tests call it just to move the run on. A
// reply with too few fields makes at() throw, which fails the test instead of reading past the
// end.
std::vector<int> StatesOf(Sampler& s, int polls)
{
    std::vector<int> states;
    for (int i = 0; i < polls; ++i)
        states.push_back(std::stoi(ParseSingle(Answer(s, "SR")).fields.at(3)));
    return states;
}

// ---- queries ----

struct QueryCase {
    const char* command;
    const char* reply;
    size_t fields;
};

// The reply's keyword can differ from the query's: CR is answered by CN, SR by ST and PR by SPPC.
// CN and ST are accepted as queries as well.
constexpr QueryCase kQueries[] = {
    {"CR", "CN", 5},      {"SR", "ST", 13},    {"PR", "SPPC", 4},   {"XTIM", "XTIM", 2},
    {"VIAL", "VIAL", 2},  {"SYS", "SYS", 2},   {"CONF", "CONF", 10}, {"COLD", "COLD", 6},
    {"ECON", "ECON", 6},  {"PPCM", "PPCM", 7}, {"TIME", "TIME", 6}, {"MTIM", "MTIM", 15},
    {"MTMP", "MTMP", 7},  {"MOPT", "MOPT", 11}, {"OVEN", "OVEN", 15}, {"VST", "VST", 9},
    {"SEQ", "SEQ", 4},    {"MNAME", "MNAME", 1}, {"ST", "ST", 13},    {"CN", "CN", 5},
};

class SamplerModels : public testing::TestWithParam<Model> {};

TEST_P(SamplerModels, EveryQueryGetsOneLineOfItsFieldCountEndingInCR)
{
    // One sampler answers the whole table, so a query that disturbed a later one would show up
    // here.
    Sampler s(GetParam());
    for (const QueryCase& q : kQueries) {
        SCOPED_TRACE(q.command);
        Parsed p = ParseSingle(Answer(s, q.command));
        EXPECT_EQ(p.keyword, q.reply);
        EXPECT_EQ(p.fields.size(), q.fields);
        // The field count is looked up by the keyword of the reply, so the count for CR is found
        // under CN.
        EXPECT_EQ(static_cast<size_t>(Sampler::FieldCount(q.reply)), q.fields);
        for (const std::string& f : p.fields)
            EXPECT_FALSE(f.empty());
    }
}

TEST_P(SamplerModels, IdentificationAndVialRangeFollowTheModel)
{
    Sampler s(GetParam());
    const std::string vials = std::to_string(svxsim::ModelVials(GetParam()));
    Parsed cn = ParseSingle(Answer(s, "CR"));
    EXPECT_EQ(cn.fields[0], svxsim::ModelName(GetParam()));
    EXPECT_EQ(cn.fields[1], vials);
    Parsed vial = ParseSingle(Answer(s, "VIAL"));
    // Before any VIAL command the range covers the whole tray, 1 to 110 on the Heron and 1 to 40
    // on the Lark.
    EXPECT_EQ(vial.fields, (std::vector<std::string>{"1", vials}));
}

INSTANTIATE_TEST_SUITE_P(Both, SamplerModels, testing::Values(Model::Heron, Model::Lark));

TEST(Sampler, ModelProfiles)
{
    EXPECT_STREQ(svxsim::ModelName(Model::Heron), "HS Heron");
    EXPECT_EQ(svxsim::ModelVials(Model::Heron), 110);
    EXPECT_STREQ(svxsim::ModelName(Model::Lark), "HS Lark");
    EXPECT_EQ(svxsim::ModelVials(Model::Lark), 40);
    // Starts as the other model, so the first parse has to change it to pass.
    Model m = Model::Heron;
    EXPECT_TRUE(svxsim::ParseModel("HS Lark", m));
    EXPECT_EQ(m, Model::Lark);
    EXPECT_TRUE(svxsim::ParseModel("HERON", m));
    EXPECT_EQ(m, Model::Heron);
    EXPECT_FALSE(svxsim::ParseModel("HS Wren", m));
}

TEST(Sampler, MultiLineRepliesSeparateLinesByCRAndEndWithLF)
{
    Sampler s;
    s.SetPpcChannels(2);
    EXPECT_EQ(Answer(s, "PPC"), "PPC 1,12.0,0.0,0.0\rPPC 2,0.0,0.0,0.0\n");
    EXPECT_EQ(Answer(s, "LR 0"), "LOG No run\n");
}

TEST(Sampler, CommandsWithoutAReplyAndUnknownOnesAreNotAnswered)
{
    Sampler s;
    // Keywords are case-sensitive, so "st" is unknown. CN is a query without arguments, but with
    // values it is not taken as a set command.
    for (const char* line : {"", "   ", "START", "STOP", "SEIZE", "RELEASE", "FOO", "st", "CN 1,2,3,4,5"})
        EXPECT_EQ(Answer(s, line), "") << line;
    // blanks and a CR around a query are no arguments
    EXPECT_EQ(ParseSingle(Answer(s, " SR \r")).keyword, "ST");
}

// ---- set commands ----

struct SetCase {
    const char* set;
    const char* query;
    const char* expected;
};

// Each row is sent to a new sampler. "MTMP 90,120,,0" sets fields 1, 2 and 4; field 3 keeps 100
// and the last three keep 40,280,0. Values are kept as text, so 00.00 and 05 come back with their
// zeros, and a method name may hold blanks and commas. Channel 9 does not exist, so that PPC
// command changes nothing.
constexpr SetCase kSets[] = {
    // empty fields in the middle and fields left out keep the sampler's values
    {"MTMP 90,120,,0", "MTMP", "MTMP 90,120,100,0,40,280,0\r"},
    {"MTIM 20.0,0.4,0.1,0.3,35.0,0.0,0.0,0.0,0.0,4.0,2,1.5,0.6,2.5,0.7", "MTIM",
     "MTIM 20.0,0.4,0.1,0.3,35.0,0.0,0.0,0.0,0.0,4.0,2,1.5,0.6,2.5,0.7\r"},
    {"MOPT 3,1,0,1,2,1,0,0,1,1,1", "MOPT", "MOPT 3,1,0,1,2,1,0,0,1,1,1\r"},
    {"ECON 1,45,20,3,6,15", "ECON", "ECON 1,45,20,3,6,15\r"},
    {"SYS 0,1", "SYS", "SYS 0,1\r"},
    {"PPCM 0,1,17.97,17.84,20.00,00.00,1.0", "PPCM", "PPCM 0,1,17.97,17.84,20.00,00.00,1.0\r"},
    {"PPC 1,14.50,0.0,0.0", "PPC", "PPC 1,14.50,0.0,0.0\n"},
    {"PPC 1,14.50,0.0,0.0", "PR", "SPPC 14.50,0.0,0.0,0.0\r"},
    {"PPC 9,1,1,1", "PPC", "PPC 1,12.0,0.0,0.0\n"},
    {"MNAME METHOD A,B", "MNAME", "MNAME METHOD A,B\r"},
    {"TIME 26,12,27,14,05,09", "TIME", "TIME 26,12,27,14,05,09\r"},
    {"CONF 0,1,0,0,0,2,1.5,0,40,250", "CONF", "CONF 0,1,0,0,0,2,1.5,0,40,250\r"},
    {"VIAL 7,12", "VIAL", "VIAL 7,12\r"},
    // surplus values are dropped, blanks around values trimmed
    {"SYS  1 , 0 ,9", "SYS", "SYS 1,0\r"},
};

TEST(Sampler, SetCommandsAreTakenSilentlyAndReturnedByTheNextQuery)
{
    for (const SetCase& c : kSets) {
        SCOPED_TRACE(c.set);
        Sampler s;
        std::string answer = Answer(s, c.set);
        // rfind with position 0 tests for a prefix. VIAL is the one set command in the table that
        // gets a reply, the same CN line as for CR.
        if (std::string(c.set).rfind("VIAL", 0) == 0)
            EXPECT_EQ(answer, Answer(s, "CR"));
        else
            EXPECT_EQ(answer, "");
        EXPECT_EQ(Answer(s, c.query), c.expected);
    }
}

TEST(Sampler, VialSetCommandIsAnsweredWithTheCNLine)
{
    Sampler s(Model::Lark);
    Parsed p = ParseSingle(Answer(s, "VIAL 3,40"));
    EXPECT_EQ(p.keyword, "CN");
    EXPECT_EQ(p.fields.size(), 5u);
    EXPECT_EQ(p.fields[1], "40");
}

TEST(Sampler, SetValuesReplacesATableOfTheRightSizeOnly)
{
    Sampler s;
    EXPECT_TRUE(s.SetValues("CN", {"HS Heron", "110", "X1", "3.00", "0"}));
    EXPECT_EQ(Answer(s, "CR"), "CN HS Heron,110,X1,3.00,0\r");
    // A list of the wrong length is refused as a whole; CN needs exactly five values.
    EXPECT_FALSE(s.SetValues("CN", {"too", "few"}));
    EXPECT_FALSE(s.SetValues("ST", {}));
    EXPECT_EQ(s.Values("PPC").size(), 16u);
    // LOG has no table of values behind it, so an empty list comes back.
    EXPECT_TRUE(s.Values("LOG").empty());
}

// ---- runs ----

TEST(Sampler, StandardRunAdvancesOneStatePerStatusQueryAndEndsInStandby)
{
    Sampler s;
    EXPECT_EQ(StatesOf(s, 2), (std::vector<int>{1, 1}));
    Answer(s, "VIAL 7,7");
    for (int i = 0; i < 3; ++i)
        Answer(s, "START");  // the driver sends START three times
    EXPECT_TRUE(s.IsRunning());
    // A START during a run is ignored; otherwise the repeats would count three runs or set the
    // script back.
    EXPECT_EQ(s.RunsStarted(), 1);
    std::vector<int> expected = Sampler::StandardScript();
    // One poll beyond the script reads 1 again, the state seen before the run, and by then the run
    // is over.
    expected.push_back(1);
    EXPECT_EQ(StatesOf(s, static_cast<int>(expected.size())), expected);
    EXPECT_FALSE(s.IsRunning());
    // The last entry is the 1 added above, so the one before it is the script's own final state.
    EXPECT_EQ(expected[expected.size() - 2], svxsim::state::kStandby);
}

TEST(Sampler, StatusReplyCarriesVialTemperaturesTimeAndError)
{
    Sampler s;
    Answer(s, "MTMP 85,115,105,0,35,290,0");
    Answer(s, "VIAL 12,20");
    Answer(s, "START");
    Parsed p = ParseSingle(Answer(s, "SR"));
    // The range was 12 to 20; the run starts at its first vial.
    EXPECT_EQ(p.fields[1], "12");
    EXPECT_EQ(p.fields[3], "2");
    EXPECT_EQ(p.fields[4], "85");   // oven
    EXPECT_EQ(p.fields[5], "115");  // transfer line
    EXPECT_EQ(p.fields[6], "105");  // needle
    EXPECT_EQ(p.fields[8], "290");  // trap high
    EXPECT_EQ(p.fields[11], "30");  // seconds in the state
    EXPECT_EQ(p.fields[12], "0");
}

// The first MOPT field selects the mode; 3, 4 and 5 replace the standard script by the trap
// script.
TEST(Sampler, TrapModesRunTheTrapScript)
{
    for (const char* mode : {"3", "4", "5"}) {
        SCOPED_TRACE(mode);
        Sampler s;
        Answer(s, std::string("MOPT ") + mode);
        Answer(s, "START");
        const std::vector<int>& script = Sampler::TrapScript();
        EXPECT_EQ(StatesOf(s, static_cast<int>(script.size())), script);
        std::string log = Answer(s, "LR 0");
        // The CR in front shows that the entry is a line of its own, after the first line of the
        // log.
        EXPECT_NE(log.find("\rLOG Extended"), std::string::npos) << log;
    }
}

TEST(Sampler, CustomScriptAndStop)
{
    Sampler s;
    s.SetScript({2, 7, 1});
    Answer(s, "START");
    // The script gives 2, 7, 1; the fourth poll comes after the end and reads the idle state,
    // which is 1 too.
    EXPECT_EQ(StatesOf(s, 4), (std::vector<int>{2, 7, 1, 1}));
    Answer(s, "START");
    // A new START begins the script again at its first entry.
    EXPECT_EQ(StatesOf(s, 1), (std::vector<int>{2}));
    Answer(s, "STOP");
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(StatesOf(s, 1), (std::vector<int>{1}));
    EXPECT_NE(Answer(s, "LR 0").find("LOG Run stopped\n"), std::string::npos);
}

TEST(Sampler, RunLogNamesTheVialAndEndsWithTheClosingLine)
{
    Sampler s;
    Answer(s, "VIAL 4,4");
    Answer(s, "MNAME HS-TEST");
    Answer(s, "START");
    // The states are not looked at; the polls bring the run to its end, so that the log gets its
    // closing line.
    StatesOf(s, static_cast<int>(Sampler::StandardScript().size()));
    EXPECT_EQ(Answer(s, "LR 0"),
              "LOG Vial 4 Run 1\rLOG Method HS-TEST\rLOG Oven 80 C Needle 100 C Transfer 110 C\rLOG Run complete\n");
}

TEST(Sampler, ErrorStatePausesTheRunWithItsErrorNumber)
{
    for (const char* error : {"12", "5"}) {
        SCOPED_TRACE(error);
        Sampler s;
        Answer(s, "START");
        // Uses up the first three states, so 6 is next. The two polls in the error state read 16
        // without moving on, and after the error is cleared the run goes on with that 6.
        StatesOf(s, 3);  // 2 3 5
        s.SetErrorState(error);
        for (int i = 0; i < 2; ++i) {
            Parsed p = ParseSingle(Answer(s, "SR"));
            EXPECT_EQ(p.fields[3], "16");
            EXPECT_EQ(p.fields[12], error);
        }
        s.ClearErrorState();
        Parsed p = ParseSingle(Answer(s, "SR"));
        EXPECT_EQ(p.fields[3], "6");
        EXPECT_EQ(p.fields[12], "0");
    }
}

TEST(Sampler, StartInErrorStateStartsNoRun)
{
    Sampler s;
    s.SetErrorState("3");
    // The error is set first, so START meets a sampler that refuses to run; an error during a run
    // pauses it instead.
    Answer(s, "START");
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(s.State(), svxsim::state::kErrorCondition);
}

// ---- faults ----

struct FaultCase {
    Fault fault;
    const char* expected;  // nullptr: checked by hand below
};

// Default CN reply without its line ending, so each test can add the one it expects.
const std::string kCn = "CN HS Heron,110,HSH10042,2.10,281";

TEST(SamplerFaults, EachFaultShapesTheAnswer)
{
    const FaultCase cases[] = {
        {Fault::Silence, ""},
        {Fault::WrongFieldCount, "CN HS Heron,110,HSH10042,2.10\r"},
        {Fault::CnError, "CN ERROR\r"},
        {Fault::CrLf, "CN HS Heron,110,HSH10042,2.10,281\r\n"},
        {Fault::Delay, "CN HS Heron,110,HSH10042,2.10,281\r"},
        {Fault::CnError | Fault::CrLf, "CN ERROR\r\n"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(svxsim::FaultNames(c.fault));
        Sampler s;
        s.SetReplyDelay(250);
        s.SetFault("CR", c.fault);
        Sampler::Answer a = s.Handle("CR");
        EXPECT_EQ(a.bytes, c.expected);
        // Delay leaves the bytes as they are and shows up in delayMs alone; the 250 set above must
        // not reach the other faults.
        EXPECT_EQ(a.delayMs, svxsim::Has(c.fault, Fault::Delay) ? 250u : 0u);
    }
}

TEST(SamplerFaults, GarbageNulAndOversize)
{
    Sampler s;
    // The last argument limits the fault to one answer, so it is used up before the next fault is
    // set.
    s.SetFault("CR", Fault::Garbage, 1);
    std::string garbage = Answer(s, "CR");
    EXPECT_EQ(garbage.find("CN"), std::string::npos);
    // Garbage replaces the keyword and the text but keeps the ending, so a reader still gets a
    // complete line.
    EXPECT_EQ(garbage.back(), '\r');
    EXPECT_NE(garbage.find('\xFF'), std::string::npos);

    s.SetFault("CR", Fault::NulByte, 1);
    std::string nul = Answer(s, "CR");
    // The length has to be given, as a string built from the plain literal would stop at the NUL:
    // 11 characters before it, the NUL, 22 after it and the CR make 35.
    EXPECT_EQ(nul, std::string("CN HS Heron\0,110,HSH10042,2.10,281\r", 35));

    s.SetFault("SR", Fault::Oversize, 1);
    std::string big = Answer(s, "SR");
    EXPECT_GT(big.size(), 10240u);
    EXPECT_EQ(big.rfind("ST ", 0), 0u);
    // The one CR is the last byte, so a reader finds no end of line in more than 10240 bytes.
    EXPECT_EQ(big.find('\r'), big.size() - 1);
}

TEST(SamplerFaults, MultiLineRepliesWithFaults)
{
    Sampler s;
    s.SetPpcChannels(2);
    s.SetFault("PPC", Fault::CrLf, 1);
    // CrLf changes the CR between the lines as well as the LF at the end.
    EXPECT_EQ(Answer(s, "PPC"), "PPC 1,12.0,0.0,0.0\r\nPPC 2,0.0,0.0,0.0\r\n");
    s.SetFault("PPC", Fault::WrongFieldCount, 1);
    // Each line of the reply loses its last field, not just the final line.
    EXPECT_EQ(Answer(s, "PPC"), "PPC 1,12.0,0.0\rPPC 2,0.0,0.0\n");
    s.SetFault("LR", Fault::Garbage, 1);
    std::string garbage = Answer(s, "LR 0");
    EXPECT_EQ(garbage.back(), '\n');
    // Garbage turns the reply into a single line, but keeps the LF that ends a multi-line reply.
    EXPECT_EQ(garbage.find('\r'), std::string::npos);
}

TEST(SamplerFaults, OneFieldLineGainsAFieldWithWrongFieldCount)
{
    Sampler s;
    s.SetFault("MNAME", Fault::WrongFieldCount);
    // Dropping the sole field would leave none, so a "0" is added to make the count wrong.
    EXPECT_EQ(Answer(s, "MNAME"), "MNAME EMPOWER,0\r");
}

TEST(SamplerFaults, CountedFaultsRunOutAndCommandSettingsWinOverAll)
{
    Sampler s;
    s.SetFault("CR", Fault::CnError, 2);
    EXPECT_EQ(Answer(s, "CR"), "CN ERROR\r");
    EXPECT_EQ(Answer(s, "CR"), "CN ERROR\r");
    EXPECT_EQ(Answer(s, "CR"), kCn + "\r");

    s.SetFault("*", Fault::Silence);
    // A fault set for a command replaces the one for "*" and is not added to it, so SR is answered
    // while CR and VIAL stay silent.
    s.SetFault("SR", Fault::CrLf);
    EXPECT_EQ(Answer(s, "CR"), "");
    EXPECT_EQ(Answer(s, "VIAL 1,2"), "");
    EXPECT_EQ(Answer(s, "SR").substr(0, 3), "ST ");
    // None removes SR's own setting and does not exempt it, so the Silence set for "*" applies
    // again.
    s.SetFault("SR", Fault::None);
    EXPECT_EQ(Answer(s, "SR"), "");
    s.ClearFaults();
    EXPECT_EQ(Answer(s, "CR"), kCn + "\r");
}

TEST(SamplerFaults, CommandsWithoutAnAnswerLeaveCountedFaultsToTheNextAnswer)
{
    // The driver's writes (set commands, START, RELEASE ...) come between its
    // queries; a fault counted in answers must reach the queries all the same.
    for (const Fault fault : {Fault::CrLf, Fault::Silence, Fault::Delay}) {
        SCOPED_TRACE(svxsim::FaultNames(fault));
        Sampler s;
        s.SetFault("*", fault, 1);
        // These commands have no answer to shape, so none of them may use up the count of 1; it
        // has to be left for the CR query.
        for (const char* write : {"START", "RELEASE", "MTMP 70,100,90,0", "SEIZE"})
            EXPECT_EQ(Answer(s, write), "") << write;
        const Sampler::Answer shaped = s.Handle("CR");
        EXPECT_EQ(shaped.bytes, fault == Fault::CrLf ? kCn + "\r\n" : fault == Fault::Silence ? "" : kCn + "\r");
        // No delay was set here, so the default of 3000 ms applies.
        EXPECT_EQ(shaped.delayMs, fault == Fault::Delay ? 3000u : 0u);
        // The second query gets a normal reply, which shows that the first one used up the fault,
        // even when it was silenced.
        const Sampler::Answer plain = s.Handle("CR");
        EXPECT_EQ(plain.bytes, kCn + "\r");
        EXPECT_EQ(plain.delayMs, 0u);
    }
}

TEST(SamplerFaults, ReplacingFaultsAnswerEvenSetCommandsWhoseValuesStillCount)
{
    Sampler s;
    s.SetFault("MTMP", Fault::CnError, 1);
    // CnError replaces the reply whatever the command, so even a set command is answered, and that
    // answer uses up the count. The four values are stored all the same, and the last three keep
    // 40,280,0.
    EXPECT_EQ(Answer(s, "MTMP 70,100,90,0"), "CN ERROR\r");
    EXPECT_EQ(Answer(s, "MTMP"), "MTMP 70,100,90,0,40,280,0\r");
    s.SetFault("START", Fault::CrLf);
    // CrLf changes the ending of an existing reply and does not create one, unlike CnError.
    EXPECT_EQ(Answer(s, "START"), "");  // nothing to shape
}

TEST(SamplerFaults, UnansweredStatusQueriesDoNotAdvanceTheRun)
{
    Sampler s;
    Answer(s, "START");
    s.SetFault("SR", Fault::Silence, 2);
    EXPECT_EQ(Answer(s, "SR"), "");
    EXPECT_EQ(Answer(s, "SR"), "");
    s.SetFault("SR", Fault::CnError, 1);
    EXPECT_EQ(Answer(s, "SR"), "CN ERROR\r");
    // Two silenced queries and one answered with an error left the script where it was, so the
    // first real reply still shows its first state, 2.
    EXPECT_EQ(StatesOf(s, 1), (std::vector<int>{2}));
}

TEST(SamplerFaults, FaultNamesRoundTrip)
{
    Fault f = Fault::None;
    ASSERT_TRUE(svxsim::ParseFaults("crlf+delay", f));
    EXPECT_EQ(f, Fault::CrLf | Fault::Delay);
    EXPECT_EQ(svxsim::FaultNames(f), "crlf+delay");
    // "none" is a valid list and overwrites the faults parsed before it.
    ASSERT_TRUE(svxsim::ParseFaults("none", f));
    EXPECT_EQ(f, Fault::None);
    // One unknown name makes the whole list fail, even though crlf is known.
    EXPECT_FALSE(svxsim::ParseFaults("crlf+loud", f));
    EXPECT_FALSE(svxsim::ParseFaults("", f));
}

}  // namespace
