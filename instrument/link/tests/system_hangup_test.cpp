// A sampler that hangs up while the port is open, and the reader while no port
// is open: it closes the port, says so once, reads nothing more, and the next
// operation opens the device again.
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "system_fixture.h"

using namespace systest;

namespace {

// Long enough that the hang-up, not the wait, ends the transaction.
LinkTimings HangUpTimings()
{
    LinkTimings t = FastTimings();
    t.replyWaitMs = 5000;
    return t;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

constexpr char kHangUpLine[] = "The instrument hung up the line; the port is closed";

}  // namespace

class SystemHangUp : public SystemTest {
protected:
    SystemHangUp() : SystemTest(svxsim::Model::Heron, HangUpTimings()) {}

    void SetUp() override
    {
        SystemTest::SetUp();
        firstDevice = sim.SlavePath();
    }

    std::string TrafficLog()
    {
        return svxtest::ReadFile(plat::ToUtf8(TraceLogPath(kTraceLogTraffic, system->GetLogPrefix())));
    }

    // Runs `operation` on another thread, pulls the cable once the sampler has
    // received `line` (its answer is held back meanwhile), and gives the result.
    template <class F>
    int HangUpAt(const char* line, F operation)
    {
        sim.SetReplyDelay(4000);
        sim.SetFault(line, svxsim::Fault::Delay);
        auto result = std::async(std::launch::async, operation);
        for (int i = 0; i < 500 && !Received(line); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(Received(line));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader is in its read
        sim.HangUp();
        return result.get();
    }
    bool Received(const std::string& line)
    {
        for (const std::string& l : sim.Lines())
            if (l == line)
                return true;
        return false;
    }

    // The reader reads nothing more and writes no more traffic.
    void ExpectQuietLink()
    {
        EXPECT_FALSE(system->IsPortOpen());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uint64_t rounds = system->GetReaderRounds();
        const std::string traffic = TrafficLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(system->GetReaderRounds(), rounds) << "reads after the hang-up";
        EXPECT_EQ(TrafficLog(), traffic);
        EXPECT_EQ(Count(DiagnosisLog(), kHangUpLine), 1u) << DiagnosisLog();
    }

    // The sampler back under the same COM name on a new terminal; the entry of
    // the device that went away goes with it.
    void Replug()
    {
        ASSERT_TRUE(svxsim::UnregisterComPort(firstDevice));
        replugged = std::make_unique<svxsim::Simulator>(svxsim::Model::Heron);
        std::string error;
        ASSERT_TRUE(replugged->Start(&error)) << error;
        ASSERT_TRUE(svxsim::RegisterComPort(replugged->SlavePath(), kPort));
    }

    std::string firstDevice;
    std::unique_ptr<svxsim::Simulator> replugged;
};

TEST_F(SystemHangUp, DuringAPollTheReaderClosesThePortAndTheNextPollReopens)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(HangUpAt("SR", [this] { return system->GetSystemProcessStatus(); }), 0);
    EXPECT_LT(ElapsedMs(started), 4000) << "the hang-up, not the wait, ended the query";
    ExpectQuietLink();

    Replug();
    EXPECT_EQ(system->GetSystemProcessStatus(), 1);
    EXPECT_EQ(system->GetInstrumentState(), 1);
    EXPECT_EQ(replugged->Lines(), (std::vector<std::string>{"SR"}));
}

TEST_F(SystemHangUp, DuringAnUploadTheUploadFailsAndTheNextOperationReopens)
{
    std::wstring xml;
    ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
    LoadMethod();
    sim.ClearTranscript();
    EXPECT_EQ(HangUpAt("ECON", [this] { return system->UploadMethod(); }), 0);
    ExpectQuietLink();

    Replug();
    EXPECT_EQ(system->UploadMethod(), 1);
    replugged->WaitForLines(15, 3000);
    EXPECT_EQ(replugged->Lines().back().rfind("MNAME ", 0), 0u);
    EXPECT_EQ(Count(DiagnosisLog(), kHangUpLine), 1u);
}

TEST_F(SystemHangUp, AHangUpWhileIdleIsFoundByTheNextOperation)
{
    ASSERT_TRUE(system->ConnectToInstrument());
    sim.HangUp();
    Replug();
    // The port is still open on the dead terminal: the connect step notices it
    // and opens the device anew.
    EXPECT_EQ(system->GetSystemProcessStatus(), 1);
    EXPECT_EQ(replugged->Lines(), (std::vector<std::string>{"SR"}));
    EXPECT_EQ(Count(DiagnosisLog(), kHangUpLine), 1u);
}

// ---- the reader while no port is open ----

TEST_F(SystemHangUp, ReaderSleepsWhileNoPortIsOpenAndReadsOnceOneIs)
{
    // The reader is still in its sleep when the port closes after the write, so
    // the write's read request stays set after the port closed.
    LinkTimings t = FastTimings();
    t.readerSleepMs = 150;
    ScopedLinkTimings quick(t);
    ASSERT_TRUE(system->ConnectToInstrument());  // wakes the reader into its sleep
    ASSERT_TRUE(system->WriteCommand(L"SEIZE", kReadNone, L""));
    ASSERT_TRUE(system->Disconnect());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the sleep ends
    const uint64_t rounds = system->GetReaderRounds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(system->GetReaderRounds(), rounds) << "no reads while no port is open";

    // An opening wakes it: the pending request is read again.
    ASSERT_TRUE(system->ConnectToInstrument());
    for (int i = 0; i < 200 && system->GetReaderRounds() == rounds; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(system->GetReaderRounds(), rounds);
    ASSERT_TRUE(system->Disconnect());

    // A stop still ends the sleeping reader at once.
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_TRUE(system->DisconnectAll());
    EXPECT_FALSE(system->IsReaderRunning());
    EXPECT_LT(ElapsedMs(stopping), 2000);
}

TEST_F(SystemHangUp, ReaderThatNeverSawAPortStopsAtOnce)
{
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(system->GetReaderRounds(), 0u);
    EXPECT_TRUE(system->DisconnectAll());
    EXPECT_LT(ElapsedMs(stopping), 2000);
}
