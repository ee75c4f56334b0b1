// A few operations on the link's real timings (10 s reply wait, 2 s per byte,
// the reader's 50 ms sleep, the operations' own sleeps). The suite's name
// carries "RealTiming" so that a run can pick or leave them by name.
#include <chrono>
#include <thread>

#include "system_fixture.h"

using namespace systest;
using Clock = std::chrono::steady_clock;

class SystemRealTiming : public SystemTest {
protected:
    SystemRealTiming() : SystemTest(svxsim::Model::Lark, LinkTimings{}) {}
};

TEST_F(SystemRealTiming, ConfigurationReadAndUpload)
{
    std::wstring xml;
    ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
    EXPECT_EQ(LinesAfter(9), (std::vector<std::string>{"CR", "VIAL", "SYS", "CONF", "COLD", "ECON", "PPC", "PPCM",
                                                       "TIME"}));
    EXPECT_NE(xml.find(L"<ShakerStatus>1</ShakerStatus>"), std::wstring::npos) << "0x9: PPC and shaker";
    LoadMethod();
    sim.ClearTranscript();
    ASSERT_EQ(system->UploadMethod(), 1);
    EXPECT_EQ(Keywords(LinesAfter(15)),
              (std::vector<std::string>{"MTIM", "MTMP", "MOPT", "PPCM", "CONF", "ECON", "MTMP", "MTIM", "MOPT",
                                        "PPC", "SYS", "ECON", "PPCM", "VIAL", "MNAME"}));
}

TEST_F(SystemRealTiming, InjectionAndRunStatePoll)
{
    LoadMethod();
    ASSERT_EQ(system->GetSystemProcessStatus(), 1);
    sim.ClearTranscript();
    int count = 0, remaining = 0;
    const auto start = Clock::now();
    ASSERT_EQ(system->InjectSample(1000.0f, L"3", 0, L"", L"Single Injection", &count, &remaining), 1);
    EXPECT_GE(ElapsedMs(start), 50 + 3 * 20 + 50) << "the sleeps after the vial, after each START and at the end";
    EXPECT_EQ(LinesAfter(5), (std::vector<std::string>{"CR", "VIAL 3,3", "START", "START", "START"}));
    EXPECT_EQ(system->GetVialCapacity(), 40);
    system->SetRunState(svxrun::kSampleDrawn);
    for (int i = 0; i < 10 && system->GetRunState() == svxrun::kSampleDrawn; ++i)
        ASSERT_EQ(system->GetSystemProcessStatus(), 1);
    EXPECT_EQ(system->GetRunState(), svxrun::kRunning);
}

TEST_F(SystemRealTiming, UnansweredRunLogQueryEndsWithoutTheReplyWait)
{
    sim.SetFault("LR", svxsim::Fault::Silence);
    ASSERT_TRUE(system->ConnectToInstrument());
    const auto start = Clock::now();
    EXPECT_EQ(system->SendCommand(L"LR 0", kReadRunLog, L"LOG"), kSendUnanswered);
    const int64_t elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 1900) << "one read of a silent line takes the port's 2 s";
    EXPECT_LT(elapsed, 10000) << "the empty reply ends the wait before its 10 s";
}

TEST_F(SystemRealTiming, DisconnectAllEndsAReadAtOnce)
{
    sim.SetFault("SR", svxsim::Fault::Silence);
    ASSERT_TRUE(system->ConnectToInstrument());
    ASSERT_TRUE(system->WriteCommand(L"SR", kReadLine, L"ST"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reader is inside its 2 s read
    const auto start = Clock::now();
    EXPECT_TRUE(system->DisconnectAll());
    EXPECT_LT(ElapsedMs(start), 1500);
    EXPECT_FALSE(system->IsReaderRunning());
}

TEST_F(SystemRealTiming, ReaderTakesUpTheNextRequestAfterItsSleep)
{
    ASSERT_TRUE(system->ConnectToInstrument());
    ASSERT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendAnswered);
    // The reader sleeps 50 ms after every delivery before it looks for the next
    // request. The sleep began at the delivery, before this thread woke to see
    // the reply, so on a loaded machine less than 50 ms of it may be left: half
    // of it still shows that the reader did not take up the request at once.
    const auto start = Clock::now();
    ASSERT_EQ(system->SendCommand(L"VIAL", kReadLine, L"VIAL"), kSendAnswered);
    EXPECT_GE(ElapsedMs(start), 25);
}

// A few cells of the operation-by-fault table on the real timings: a reply that
// is no answer is refused at once, not after the 10 s wait.
TEST_F(SystemRealTiming, RepliesThatAreNoAnswerFailAtOnce)
{
    std::wstring xml;
    ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
    LoadMethod();
    ASSERT_EQ(system->GetSystemProcessStatus(), 1);

    const auto start = Clock::now();
    sim.SetFault("CR", svxsim::Fault::NulByte);
    std::wstring again = L"untouched";
    EXPECT_EQ(system->ReadInstrumentConfiguration(&again), 0);
    EXPECT_EQ(again, L"untouched");

    sim.SetFault("SR", svxsim::Fault::WrongFieldCount);
    system->SetRunState(svxrun::kRunning);
    EXPECT_EQ(system->GetSystemProcessStatus(), 0);
    EXPECT_EQ(system->GetRunState(), svxrun::kRunning);

    sim.SetFault("LR", svxsim::Fault::CrLf);
    std::wstring report = L"untouched";
    EXPECT_EQ(system->GetPostRunReport(&report, L""), 0);
    EXPECT_EQ(report, L"untouched");

    sim.SetFault("VIAL", svxsim::Fault::CnError);
    sim.ClearTranscript();
    int count = 0, remaining = 0;
    EXPECT_EQ(system->InjectSample(1000.0f, L"2", 0, L"", L"Single Injection", &count, &remaining), 0);
    for (const std::string& line : sim.Lines())
        EXPECT_NE(line, "START");
    EXPECT_LT(ElapsedMs(start), 9000) << "no query waited out its 10 s";
}
