// The system object's link and transaction engine against the simulated sampler.
#include <dirent.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "instrument/link/SerialPortBase.h"
#include "system_fixture.h"

using namespace systest;
using Clock = std::chrono::steady_clock;

namespace {

// Linux lists one entry per thread of the process in this directory; "." and ".." are skipped. The
// result is 0 if the directory cannot be opened.
int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

}  // namespace

// The name is what stands before the first '@', and the port is the number right after it, with
// leading blanks skipped and reading stopped at the first character that is no digit. So "HS@3@4"
// gives 3, "HS@7x" gives 7 and "HS@@3" gives 0. Without an '@' the whole text is read as the
// number and the name stays empty: "9" gives port 9, "HS Heron" gives 0.
TEST(SystemCreate, AddressGivesNameAndPort)
{
    struct Case {
        const wchar_t* address;
        const wchar_t* name;
        int port;
    };
    const Case cases[] = {
        {L"HS Heron@3", L"HS Heron", 3},  {L"HS Lark@12", L"HS Lark", 12}, {L"HS Lark@", L"HS Lark", 0},
        {L"@5", L"", 5},                  {L"HS Heron@  4", L"HS Heron", 4}, {L"9", L"", 9},
        {L"HS Heron", L"", 0},            {L"HS@@3", L"HS", 0},             {L"HS@3@4", L"HS", 3},
        {L"HS@7x", L"HS", 7},
    };
    for (const Case& c : cases) {
        auto system = CreateSystem(c.address);
        ASSERT_TRUE(system) << plat::ToUtf8(c.address);
        EXPECT_EQ(system->GetSystemName(), c.name) << plat::ToUtf8(c.address);
        EXPECT_EQ(system->GetPortNumber(), c.port) << plat::ToUtf8(c.address);
        EXPECT_EQ(system->GetRunState(), 0);
        EXPECT_EQ(system->GetCommandParser(), nullptr) << "no link before Initialize";
        EXPECT_FALSE(system->IsReaderRunning());
    }
    // An empty address is the one input here that yields no object at all; a malformed one still
    // yields a system, with port 0.
    EXPECT_FALSE(CreateSystem(L""));
}

// Without port and parser each call must return its failure value instead of reaching for them, so
// a caller that skips Initialize gets an answer and not a crash.
TEST(SystemCreate, NothingWorksBeforeInitialize)
{
    auto system = CreateSystem(L"HS Heron@7");
    system->SetLogPrefix(L"HSHeron_At_7");
    EXPECT_EQ(system->GetLogPrefix(), L"") << "the prefix needs the port and the parser";
    EXPECT_FALSE(system->ConnectToInstrument());
    EXPECT_FALSE(system->WriteCommand(L"SR", kReadLine, L"ST"));
    EXPECT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendUnanswered);
    // With no parser to ask, the system reports 30, the same code a new parser starts with and
    // whose name is "Unknown".
    EXPECT_EQ(system->GetInstrumentState(), 30);
    std::wstring text = L"untouched";
    EXPECT_EQ(system->ReadInstrumentConfiguration(&text), 0);
    EXPECT_EQ(system->GetInstrumentStatusDetails(&text, 0), 0);
    EXPECT_EQ(system->GetPostRunReport(&text, L""), 0);
    // The same string went through all three report calls, so this one check shows that none of
    // them writes to its output when it fails.
    EXPECT_EQ(text, L"untouched");
    EXPECT_EQ(system->CheckConfiguration(kMethod), 7);
    EXPECT_EQ(system->UploadMethod(), 0);
    EXPECT_EQ(system->StartRun(), 0);
    EXPECT_EQ(system->StopRun(0), 0);
    EXPECT_EQ(system->SeizeInstrument(), 0);
    EXPECT_EQ(system->ReleaseInstrument(), 0);
    EXPECT_EQ(system->SendVial(L"1"), 0);
    EXPECT_EQ(system->GetSystemProcessStatus(), 0);
    EXPECT_EQ(system->QueryVialCapacity(), 0);
    EXPECT_FALSE(system->IsVialRangeValid());
    EXPECT_TRUE(system->DisconnectAll()) << "no reader: nothing to do";
}

// When a test body starts, the reader is already running but the port is still closed. Tests that
// need the wire therefore call ConnectToInstrument first, and they set up faults on the simulated
// sampler before the command concerned goes out.
class SystemEngine : public SystemTest {};

TEST_F(SystemEngine, InitializeTwiceStartsOneReader)
{
    ASSERT_TRUE(system->IsReaderRunning());
    // Callers may hold on to this pointer, so a repeated Initialize has to keep the same parser
    // and not build another.
    CNQXSVXCommadParser* first = system->GetCommandParser();
    const int threads = ThreadCount();
    ASSERT_TRUE(system->Initialize());
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(system->GetCommandParser(), first) << "what exists stays";
    ASSERT_TRUE(system->ConnectToInstrument());
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendAnswered);
    EXPECT_EQ(LinesAfter(1), (std::vector<std::string>{"VIAL"})) << "one reader, one read per request";
}

// With kReadNone there is no reply to wait for, so SendCommand reports kSendUnanswered even though
// the command went out. That result alone does not mean failure here; the line on the wire and the
// sampler's seized state do the proving. WriteCommand, by contrast, returns true once the line is
// written.
TEST_F(SystemEngine, ReadModeZeroGivesFiveWithTheLineOnTheWire)
{
    ASSERT_TRUE(system->ConnectToInstrument());
    EXPECT_EQ(system->SendCommand(L"SEIZE", kReadNone, L""), kSendUnanswered);
    EXPECT_EQ(LinesAfter(1), (std::vector<std::string>{"SEIZE"}));
    EXPECT_TRUE(sim.WithSampler([](svxsim::Sampler& s) { return s.IsSeized(); }));
    EXPECT_TRUE(system->WriteCommand(L"RELEASE", kReadNone, L""));
    EXPECT_EQ(LinesAfter(2).back(), "RELEASE");
}

TEST_F(SystemEngine, AnsweredQueryGivesFourAndTheHandlerHasRun)
{
    ASSERT_TRUE(system->ConnectToInstrument());
    // The third argument is the keyword that the reply starts with, which may differ from the
    // command: CR is answered by CN.
    EXPECT_EQ(system->SendCommand(L"CR", kReadLine, L"CN"), kSendAnswered);
    EXPECT_EQ(system->GetLastReply(), L"CN HS Heron,110,HSH10042,2.10,281");
    EXPECT_EQ(parser().GetTrayCapacityText(), L"110");
    // Dispatching a reply clears the expected id. A query that times out keeps it, as the tests
    // with a silent sampler show.
    EXPECT_EQ(system->GetExpectedReplyId(), kReplyNone);
    // A reply that its handler rejects is 5.
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"TIME"), kSendUnanswered);
    EXPECT_EQ(system->GetLastReply(), L"VIAL 1,110");
}

TEST_F(SystemEngine, CommandOnAClosedPortIsNotWritten)
{
    EXPECT_FALSE(system->IsPortOpen());
    EXPECT_FALSE(system->WriteCommand(L"SR", kReadLine, L"ST"));
    EXPECT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendUnanswered);
    // Waits up to 100 ms for a line and expects none, so a command sent with a delay would be
    // caught as well.
    EXPECT_FALSE(sim.WaitForLines(1, 100));
}

TEST_F(SystemEngine, FailedWriteLeavesThePendingRequestAsItWas)
{
    LinkTimings t = FastTimings();
    t.replyWaitMs = 200;
    ScopedLinkTimings quick(t);
    sim.SetFault("SR", svxsim::Fault::Silence);
    ASSERT_TRUE(system->ConnectToInstrument());
    // Leaves kReplyST behind as the expected id. The failed writes below ask for CN and for
    // nothing, so either of them would show if it changed the request before finding out that it
    // cannot write.
    ASSERT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendUnanswered);
    ASSERT_TRUE(system->Disconnect());
    EXPECT_FALSE(system->WriteCommand(L"CR", kReadLine, L"CN")) << "closed port";
    EXPECT_FALSE(system->WriteCommand(L"", kReadNone, L""));
    EXPECT_EQ(system->GetExpectedReplyId(), kReplyST) << "the read mode and the id stay";

    // The silent query's request was withdrawn at the end of its wait: a status
    // line that comes once the port is open again is read for nobody.
    ASSERT_TRUE(system->ConnectToInstrument());
    sim.SendRaw("ST 0,1,1,1,80,110,100,40,280,0,0,0,0\rLF?");
    ASSERT_TRUE(sim.WaitForOutputDone(5000));
    // Time in which a reader that still had a request would take the line and store it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(system->GetLastReply(), L"");
    sim.ClearFaults();
    EXPECT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendAnswered) << "the next query gets its own";
}

TEST_F(SystemEngine, LateReplyNeverAnswersTheNextQuery)
{
    // The status reply comes 600 ms late: well after the first query's wait
    // has ended, and while the next query waits.
    LinkTimings t = FastTimings();
    t.replyWaitMs = 250;
    // Kept in an optional so that the short wait can end in the middle of the test, before the
    // long one is set.
    std::optional<ScopedLinkTimings> shorter(std::in_place, t);
    sim.SetReplyDelay(600);
    // The last argument is how many commands the fault applies to, so only the first SR is late.
    // The first query gives up after 250 ms; its reply comes at about 600 ms, inside the second
    // query's wait of 5 s.
    sim.SetFault("SR", svxsim::Fault::Delay, 1);
    ASSERT_TRUE(system->ConnectToInstrument());

    const auto start = Clock::now();
    EXPECT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendUnanswered);
    EXPECT_GE(ElapsedMs(start), 240) << "5 only after the whole wait";
    EXPECT_EQ(system->GetExpectedReplyId(), kReplyST) << "an unanswered query keeps its id";

    // The late status reply arrives while the next query waits: it is dropped,
    // and that query gets its own reply, queued behind it.
    shorter.reset();
    t.replyWaitMs = 5000;
    ScopedLinkTimings longer(t);
    EXPECT_EQ(system->SendCommand(L"CR", kReadLine, L"CN"), kSendAnswered);
    EXPECT_EQ(system->GetLastReply().substr(0, 3), L"CN ");
    // The log entry proves that the late line was really read and thrown away during the second
    // wait. Without it the test would also pass if the line had never arrived.
    EXPECT_NE(DiagnosisLog().find("A late reply was dropped: ST "), std::string::npos) << DiagnosisLog();
    // Nothing is left over for the one after it.
    EXPECT_EQ(system->SendCommand(L"SYS", kReadLine, L"SYS"), kSendAnswered);
    EXPECT_EQ(system->GetLastReply(), L"SYS 0,1");
}

TEST_F(SystemEngine, SilentQueryGivesFiveAfterTheWait)
{
    sim.SetFault("SR", svxsim::Fault::Silence);
    ASSERT_TRUE(system->ConnectToInstrument());
    const auto start = Clock::now();
    EXPECT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendUnanswered);
    EXPECT_GE(ElapsedMs(start), 790);
    // The request is withdrawn: once a read in progress has ended, the reader
    // reads nothing more, and a line that comes later is stored for nobody.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Taken only after the pause, so that the read still running when the wait ended is not
    // mistaken for a new one. An unchanged count later means that the sent line was left in the
    // input.
    const uint64_t rounds = system->GetReaderRounds();
    sim.SendRaw("ST 0,1,1,1,80,110,100,40,280,0,0,0,0\r");
    ASSERT_TRUE(sim.WaitForOutputDone(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(system->GetReaderRounds(), rounds);
    EXPECT_EQ(system->GetLastReply(), L"");
}

TEST_F(SystemEngine, UnansweredRunLogQueryEndsAfterOneByteTimeOut)
{
    LinkTimings t = FastTimings();
    t.replyWaitMs = 20000;
    // One byte may take multiplier plus constant, so 100 + 100 = 200 ms, against a reply wait of
    // 20 s. A run-log query ends as soon as that read comes back empty, whereas a query with
    // kReadLine goes on to the end of its wait.
    t.readMultiplierMs = 100;
    t.readConstantMs = 100;
    ScopedLinkTimings longWait(t);
    sim.SetFault("LR", svxsim::Fault::Silence);
    ASSERT_TRUE(system->ConnectToInstrument());
    const auto start = Clock::now();
    EXPECT_EQ(system->SendCommand(L"LR 0", kReadRunLog, L"LOG"), kSendUnanswered);
    EXPECT_LT(ElapsedMs(start), 10000) << "the empty reply ends the wait";
    EXPECT_EQ(system->GetLastReply(), L"");
}

TEST_F(SystemEngine, EmptyReadOfASetCommandDoesNotAnswerALaterQuery)
{
    // The set command's read to LF ends empty while the query's reply is still
    // on its way: the query must go on waiting for its own reply.
    LinkTimings t = FastTimings();
    // The reader has 60 ms to begin that read; it ends empty 150 ms later, after
    // the query went out and well before the query's reply comes (400 ms).
    t.replyWaitMs = 2000;
    // The read to LF lasts 75 + 75 = 150 ms. It starts within the first 60 ms and so ends by about
    // 210 ms, while VIAL goes out at 60 ms and is answered at about 460 ms. The empty end of the
    // first read thus falls inside the wait of the second command.
    t.readMultiplierMs = 75;
    t.readConstantMs = 75;
    ScopedLinkTimings longer(t);
    sim.SetReplyDelay(400);
    sim.SetFault("VIAL", svxsim::Fault::Delay, 1);
    ASSERT_TRUE(system->ConnectToInstrument());
    EXPECT_EQ(system->SendCommand(L"SEIZE", kReadNone, L""), kSendUnanswered);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the reader is inside the read to LF
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendAnswered);
    EXPECT_EQ(system->GetLastReply(), L"VIAL 1,110");
}

TEST_F(SystemEngine, QueryAfterASetCommandGetsItsReply)
{
    ASSERT_TRUE(system->ConnectToInstrument());
    // With a name the command sets it, without one it asks for it. Both calls return
    // kSendUnanswered, so the stored line is what shows that the query got its own reply.
    EXPECT_EQ(system->SendCommand(L"MNAME HSMETHOD7", kReadNone, L""), kSendUnanswered);
    EXPECT_EQ(system->SendCommand(L"MNAME", kReadLine, L"MNAME"), kSendUnanswered)
        << "MNAME is never an expected keyword: id 23 has no handler";
    EXPECT_EQ(system->GetLastReply(), L"MNAME HSMETHOD7");
}

TEST_F(SystemEngine, BlankReplyIsStoredEmptyAndRejected)
{
    sim.SetFault("CR", svxsim::Fault::Silence);
    ASSERT_TRUE(system->ConnectToInstrument());
    // The blank line comes after the query went out (input waiting before it is
    // discarded).
    std::thread answer([this] {
        if (sim.WaitForLines(1, 3000))
            sim.SendRaw("   \t \r");
    });
    EXPECT_EQ(system->SendCommand(L"CR", kReadLine, L"CN"), kSendUnanswered);
    // Joined before the checks, so the thread is finished with the simulator before the test can
    // end.
    answer.join();
    EXPECT_EQ(system->GetLastReply(), L"");
    // This sets a blank line apart from silence: something was read and dispatched, so the id is
    // cleared, while a query that gets nothing keeps its id.
    EXPECT_EQ(system->GetExpectedReplyId(), kReplyNone) << "the empty reply was dispatched";
}

TEST_F(SystemEngine, ReplyWithANulIsNoAnswer)
{
    sim.SetFault("VIAL", svxsim::Fault::NulByte, 1);
    ASSERT_TRUE(system->ConnectToInstrument());
    // A marker in the field table. If the handler ran on the reply with the NUL, the value would
    // change; that it stays shows the reply was refused before any field was taken.
    ASSERT_TRUE(parser().SetFieldValue(FieldTable::VIAL, 1, L"kept"));
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendUnanswered);
    EXPECT_EQ(parser().GetFieldValue(FieldTable::VIAL, 1), L"kept");
    EXPECT_NE(DiagnosisLog().find("The reply to VIAL holds a NUL byte; it is not an answer"), std::string::npos);
    // the next query is answered by its own reply
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendAnswered);
    EXPECT_EQ(system->GetLastReply(), L"VIAL 1,110");
}

TEST_F(SystemEngine, OverlongLineIsDiscardedToItsEndAndIsNoAnswer)
{
    // More than the pseudo-terminal holds: the sampler writes while the reader
    // takes the bytes, so a loaded machine may pause the line for a while. A
    // per-byte time-out and a reply wait that no pause reaches; the line's end
    // ends the reads.
    LinkTimings t = FastTimings();
    t.replyWaitMs = 10000;
    // 1000 + 1000 allows 2 s for each byte, so a pause in the middle of the long line is not taken
    // for its end.
    t.readMultiplierMs = 1000;
    t.readConstantMs = 1000;
    ScopedLinkTimings patient(t);
    sim.SetFault("SR", svxsim::Fault::Oversize, 1);
    ASSERT_TRUE(system->ConnectToInstrument());
    const auto sent = Clock::now();
    EXPECT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendUnanswered);
    EXPECT_LT(ElapsedMs(sent), 9000) << "reported at the line's end, not after the wait";
    EXPECT_NE(DiagnosisLog().find("The reply to SR is longer than the reply buffer"), std::string::npos);
    // nothing of the long line is left to answer the next query
    EXPECT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendAnswered);
    EXPECT_EQ(system->GetLastReply().substr(0, 5), L"ST 0,");
}

// Here the late reply comes between two queries, not during the second one's wait. No reader takes
// it, so it lies in the input until the next command clears the input before it is written.
TEST_F(SystemEngine, LateReplyWaitingInTheInputIsDiscardedBeforeTheNextQuery)
{
    LinkTimings t = FastTimings();
    t.replyWaitMs = 150;
    ScopedLinkTimings quick(t);
    sim.SetReplyDelay(400);
    sim.SetFault("VIAL", svxsim::Fault::Delay, 1);
    ASSERT_TRUE(system->ConnectToInstrument());
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendUnanswered);
    // The late reply arrives while the port stays open, before the next query.
    ASSERT_TRUE(sim.WaitForLines(1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(system->SendCommand(L"SYS", kReadLine, L"SYS"), kSendAnswered);
    EXPECT_EQ(system->GetLastReply(), L"SYS 0,1");
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendAnswered);
    EXPECT_EQ(system->GetLastReply(), L"VIAL 1,110");
}

TEST_F(SystemEngine, MultiLineReplyWithCrLfIsNoAnswer)
{
    sim.WithSampler([](svxsim::Sampler& s) { s.SetPpcChannels(2); });
    ASSERT_TRUE(system->ConnectToInstrument());
    sim.SetFault("PPC", svxsim::Fault::CrLf, 1);
    // A multi-line reply is judged as a whole: line ends of the wrong kind make all of it no
    // answer, and no channel is stored from the part that could be read.
    EXPECT_EQ(system->SendCommand(L"PPC", kReadPressure, L"PPC"), kSendUnanswered);
    EXPECT_EQ(parser().GetFieldValue(FieldTable::PPC, 0), L"") << "not even the first channel is taken";
    EXPECT_EQ(system->SendCommand(L"PPC", kReadPressure, L"PPC"), kSendAnswered);
    EXPECT_EQ(parser().GetFieldValue(FieldTable::PPC, 4), L"2") << "both channels, read whole";
}

TEST_F(SystemEngine, WriteCommandRefusesWhatIsNoCommandLine)
{
    ASSERT_TRUE(system->ConnectToInstrument());
    // The string with the NUL needs its length of 3 given; built from the literal alone it would
    // end at the NUL and be the harmless command "S". The 512 letters are one more than the
    // longest command allowed.
    const std::wstring refused[] = {
        L"", L"SR\r", L"S\nR", std::wstring(L"S\0R", 3), std::wstring(512, L'A'),
    };
    for (const std::wstring& command : refused) {
        EXPECT_FALSE(system->WriteCommand(command, kReadLine, L"ST")) << command.size();
        EXPECT_EQ(system->SendCommand(command, kReadLine, L"ST"), kSendUnanswered);
        EXPECT_EQ(system->SendCommand(command, kReadNone, L""), kSendUnanswered);
    }
    // 511 bytes is the limit itself and must go through. It is also the first line the sampler
    // sees, which shows that none of the refused commands was sent even in part.
    const std::string longest(511, 'A');
    EXPECT_TRUE(system->WriteCommand(plat::Widen(longest), kReadNone, L""));
    EXPECT_EQ(LinesAfter(1), (std::vector<std::string>{longest})) << "nothing refused reached the wire";
    const std::string log = DiagnosisLog();
    // The searched text includes the tab between function name and message, so this check depends
    // on the layout of a log line as well as on its wording.
    EXPECT_NE(log.find("CNQXSVXSystemBase::WriteCommand\tCommand refused, it holds a line break or a NUL"),
              std::string::npos);
    EXPECT_NE(log.find("512 bytes are more than 511"), std::string::npos);
}

TEST_F(SystemEngine, CommandIsWrittenInTheAnsiCodePage)
{
    ASSERT_TRUE(system->ConnectToInstrument());
    EXPECT_TRUE(system->WriteCommand(L"MNAME M\u00e9thode\u20ac", kReadNone, L""));
    // In Windows code page 1252 the é is the single byte E9 and the euro sign 80. UTF-8 would send
    // two and three bytes, and the sampler would keep a different name.
    EXPECT_EQ(LinesAfter(1), (std::vector<std::string>{"MNAME M\xe9thode\x80"}));
}

TEST_F(SystemEngine, DisconnectAllTwiceThenInitializeAgain)
{
    EXPECT_TRUE(system->DisconnectAll());
    EXPECT_FALSE(system->IsReaderRunning());
    EXPECT_TRUE(system->DisconnectAll());
    size_t lines = 0;
    // Counts the entries by searching on from one past the last hit. Both calls have to log,
    // although the second finds no reader to end.
    for (size_t at = 0; (at = DiagnosisLog().find("Disconnecting all", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 2u);
    // Has to return at once with a result and not wait for a reader that no longer exists.
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendUnanswered) << "no events, no reader";
    // After DisconnectAll, Initialize has to build the link anew; the full query below shows that
    // the new reader serves requests and does not merely run.
    ASSERT_TRUE(system->Initialize());
    EXPECT_TRUE(system->IsReaderRunning());
    ASSERT_TRUE(system->ConnectToInstrument());
    EXPECT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendAnswered);
}

// DisconnectAll and the destructor end the reader at once, whatever it does.
class SystemStop : public SystemTest {
protected:
    // LongReads is static because it is called before the base class, and with it this object, has
    // been built.
    SystemStop() : SystemTest(svxsim::Model::Heron, LongReads()) {}
    static LinkTimings LongReads()
    {
        LinkTimings t = FastTimings();
        // Short, so that SendCommand returns after 200 ms while the read it started still has
        // almost 20 s to go.
        t.replyWaitMs = 200;
        t.readMultiplierMs = 10000;
        t.readConstantMs = 10000;  // one read lasts 20 s
        return t;
    }
    // A query without answer: the reader stays inside a read.
    void LeaveReaderInARead()
    {
        sim.SetFault("SR", svxsim::Fault::Silence);
        // A failed ASSERT leaves only this helper; the test body that called it goes on with its
        // own checks.
        ASSERT_TRUE(system->ConnectToInstrument());
        ASSERT_EQ(system->SendCommand(L"SR", kReadLine, L"ST"), kSendUnanswered);
    }
};

// No command was sent, so the reader is idle and has to be woken from its wait for a request, not
// from a read.
TEST_F(SystemStop, WhileTheReaderWaits)
{
    const auto start = Clock::now();
    EXPECT_TRUE(system->DisconnectAll());
    EXPECT_LT(ElapsedMs(start), 5000);
    EXPECT_FALSE(system->IsReaderRunning());
}

TEST_F(SystemStop, WhileTheReaderIsInsideARead)
{
    LeaveReaderInARead();
    const auto start = Clock::now();
    EXPECT_TRUE(system->DisconnectAll());
    // The read would last about 20 s if left alone, so ending within 5 s shows that it was cut
    // short. The same bound serves the other tests of this group.
    EXPECT_LT(ElapsedMs(start), 5000);
    EXPECT_FALSE(system->IsReaderRunning());
    EXPECT_FALSE(system->IsPortOpen());
}

TEST_F(SystemStop, WhileTheReaderPollsAClosedPort)
{
    LeaveReaderInARead();
    // Closes only the port and leaves the reader running, which then meets a closed port; the 50
    // ms that follow give it time to get there.
    ASSERT_TRUE(system->Disconnect());
    EXPECT_FALSE(system->IsPortOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    EXPECT_TRUE(system->DisconnectAll());
    EXPECT_LT(ElapsedMs(start), 5000);
    EXPECT_FALSE(system->IsReaderRunning());
}

TEST_F(SystemStop, DestructorInsideARead)
{
    LeaveReaderInARead();
    const auto start = Clock::now();
    // No DisconnectAll comes first: the destructor itself has to end the read and wait for the
    // thread, or the reader would go on using an object that is gone.
    system.reset();
    EXPECT_LT(ElapsedMs(start), 5000);
}
