/*
 * Runs a simulator inside the test process and talks to it through the slave end of its
 * pseudo-terminal, checking both the answer bytes and the transcript of received lines. The
 * fixture starts a simulator and opens a port on it; other tests set up their own to choose a
 * model, to open without a purge or to go through plat::SerialDevice under a COM name. The
 * simulator works alongside the test, so the tests call WaitForOpenings, WaitForLines or
 * WaitForOutputDone before they rely on what it has taken in. A purging open counts as a new
 * opening, and recorded lines carry the number of theirs.
 */
#include "simulator/Simulator.h"
#include "platform/SerialDevice.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/tests/TestPort.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using svxsim::Fault;
using svxsim::Simulator;
using svxsimtest::TestPort;

constexpr int kWait = 3000;  // ms; generous, only reached when something is wrong

class SimulatorOnPty : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests may use port
        // without a null check.
        ASSERT_TRUE(sim.Start(&error)) << error;
        port = std::make_unique<TestPort>(sim.SlavePath());
        ASSERT_TRUE(port->Open());
        // Waiting here settles opening 1 before the first line is written; without it that line
        // could still be recorded under opening 0.
        ASSERT_TRUE(sim.WaitForOpenings(1, kWait));
    }

    // Sends a query and returns its answer up to `terminator`.
    std::string Ask(const std::string& line, char terminator = '\r')
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // string. The answer keeps its terminator; after a time-out it is whatever had arrived, so
        // the caller's comparison shows the partial text.
        EXPECT_TRUE(port->WriteLine(line));
        return port->ReadUntil(terminator, kWait);
    }

    Simulator sim;
    // Declared after sim and therefore destroyed before it: the slave is closed while the
    // simulator still exists.
    std::unique_ptr<TestPort> port;
};

TEST_F(SimulatorOnPty, AnswersQueriesAndSetCommandsOverTheLine)
{
    EXPECT_EQ(Ask("CR"), "CN HS Heron,110,HSH10042,2.10,281\r");
    // This answer ends in LF, so waiting for the default CR would use up the whole time-out.
    EXPECT_EQ(Ask("PPC", '\n'), "PPC 1,12.0,0.0,0.0\n");
    // No answer is read here. If the set command sent one, it would come in front of the VIAL
    // answer below and break that comparison.
    ASSERT_TRUE(port->WriteLine("MTMP 95,120,110,0"));
    EXPECT_EQ(Ask("VIAL 3,9"), "CN HS Heron,110,HSH10042,2.10,281\r");
    EXPECT_EQ(Ask("MTMP"), "MTMP 95,120,110,0,40,280,0\r");
    EXPECT_EQ(Ask("VIAL"), "VIAL 3,9\r");
}

TEST_F(SimulatorOnPty, TranscriptNumbersThePortOpenings)
{
    ASSERT_TRUE(port->WriteLine("SEIZE"));
    ASSERT_TRUE(port->WriteLine("START"));
    // Both lines must be in before the port closes, so that the second opening cannot affect where
    // they are recorded.
    ASSERT_TRUE(sim.WaitForLines(2, kWait));
    port->Close();
    ASSERT_TRUE(port->Open());
    ASSERT_TRUE(sim.WaitForOpenings(2, kWait));
    ASSERT_TRUE(port->WriteLine("START"));
    ASSERT_TRUE(sim.WaitForLines(3, kWait));
    port->Close();
    ASSERT_TRUE(port->Open(false));  // an opening that does not purge is not seen as one
    ASSERT_TRUE(port->WriteLine("STOP"));
    ASSERT_TRUE(sim.WaitForLines(4, kWait));

    std::vector<svxsim::TranscriptLine> t = sim.Transcript();
    ASSERT_EQ(t.size(), 4u);
    const char* texts[] = {"SEIZE", "START", "START", "STOP"};
    // STOP was written after an open without purge, so the count stayed at 2 and STOP shares that
    // number with the second START.
    const int openings[] = {1, 1, 2, 2};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].text, texts[i]);
        EXPECT_EQ(t[i].opening, openings[i]) << i;
        EXPECT_TRUE(t[i].terminated);
    }
    EXPECT_EQ(sim.Openings(), 2);
    EXPECT_EQ(sim.Lines(), (std::vector<std::string>{"SEIZE", "START", "START", "STOP"}));
    sim.ClearTranscript();
    EXPECT_TRUE(sim.Transcript().empty());
    // Clearing also resets what WaitForLines counts. The time-out is the expected result here,
    // hence 20 ms and not kWait.
    EXPECT_FALSE(sim.WaitForLines(1, 20));
}

TEST(Simulator, LinesBeforeTheFirstPurgeBelongToOpeningZero)
{
    Simulator other;
    ASSERT_TRUE(other.Start());
    TestPort raw(other.SlavePath());
    // Without the purge the simulator is told of no opening, so the line below is recorded under
    // number 0.
    ASSERT_TRUE(raw.Open(false));
    ASSERT_TRUE(raw.WriteLine("SR"));
    ASSERT_TRUE(other.WaitForLines(1, kWait));
    EXPECT_EQ(other.Transcript()[0].opening, 0);
    // rfind with position 0 looks at the start of the text and nowhere else, so a result of 0
    // means "begins with". The rest of the status is left open.
    EXPECT_EQ(raw.ReadUntil('\r', kWait).rfind("ST ", 0), 0u);
}

TEST_F(SimulatorOnPty, ALineCutByAReopeningIsKeptAndNotAnswered)
{
    // The start of a START command without its LF.
    ASSERT_TRUE(port->WriteBytes("STA"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the simulator take the bytes
    port->Close();
    ASSERT_TRUE(port->Open());
    ASSERT_TRUE(sim.WaitForOpenings(2, kWait));
    // If the cut bytes were still waiting to be completed, this line would be read as "STACR" and
    // would not get the identification.
    EXPECT_EQ(Ask("CR").rfind("CN ", 0), 0u);
    std::vector<svxsim::TranscriptLine> t = sim.Transcript();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "STA");
    EXPECT_FALSE(t[0].terminated);
    EXPECT_EQ(t[0].opening, 1);
    EXPECT_EQ(t[1].text, "CR");
    EXPECT_EQ(t[1].opening, 2);
    EXPECT_FALSE(sim.WithSampler([](svxsim::Sampler& s) { return s.IsRunning(); }));
}

TEST_F(SimulatorOnPty, BytesSentWhileThePortIsClosedAreGoneAfterTheNextOpening)
{
    port->Close();
    sim.SendRaw("STALE 1,2\r");
    // The bytes must be on the line before the port opens, or the purge would miss them and they
    // would arrive afterwards.
    ASSERT_TRUE(sim.WaitForOutputDone(kWait));
    ASSERT_TRUE(port->Open());
    // The stale text ends in CR as well, so had it survived the purge, Ask would return it in
    // front of the real answer.
    EXPECT_EQ(Ask("XTIM"), "XTIM 2,0\r");
}

TEST_F(SimulatorOnPty, ThreeStartsOnFreshOpeningsRunOneSampleToStandby)
{
    EXPECT_EQ(Ask("VIAL 5,5").rfind("CN ", 0), 0u);
    for (int i = 0; i < 3; ++i) {
        port->Close();
        ASSERT_TRUE(port->Open());
        ASSERT_TRUE(sim.WaitForOpenings(2 + i, kWait));
        ASSERT_TRUE(port->WriteLine("START"));
        ASSERT_TRUE(sim.WaitForLines(2 + static_cast<size_t>(i), kWait));
    }
    std::vector<int> states;
    // One SR for each entry of the script: the states must match it in order, so a poll may
    // neither skip nor repeat an entry.
    for (size_t i = 0; i < svxsim::Sampler::StandardScript().size(); ++i) {
        std::string st = Ask("SR");
        ASSERT_EQ(st.back(), '\r');
        // Steps past three commas to the fourth field; stoi then stops at the first character that
        // is no digit. In "a,b,c,7,d" f3 goes 2, 4, 6 and the result is 7.
        size_t f3 = 0;
        for (int commas = 0; commas < 3; ++commas)
            f3 = st.find(',', f3) + 1;
        states.push_back(std::stoi(st.substr(f3)));
    }
    EXPECT_EQ(states, svxsim::Sampler::StandardScript());
    // The log's entries are separated by CR and the whole answer ends in LF, so it has to be read
    // up to LF. "Run 1" shows that the three STARTs did not count as three runs.
    std::string log = Ask("LR 0", '\n');
    EXPECT_EQ(log.rfind("LOG Vial 5 Run 1\r", 0), 0u);
    // 18 is the length of the expected ending, with its leading CR and final LF.
    EXPECT_EQ(log.substr(log.size() - 18), "\rLOG Run complete\n");

    std::vector<svxsim::TranscriptLine> t = sim.Transcript();
    std::vector<int> startOpenings;
    for (const auto& l : t) {
        if (l.text == "START")
            startOpenings.push_back(l.opening);
    }
    EXPECT_EQ(startOpenings, (std::vector<int>{2, 3, 4}));
}

TEST_F(SimulatorOnPty, DelayedAnswerComesLateWhileLaterLinesAreStillRecorded)
{
    sim.SetReplyDelay(500);
    sim.SetFault("CR", Fault::Delay, 1);
    ASSERT_TRUE(port->WriteLine("CR"));
    ASSERT_TRUE(port->WriteLine("SEIZE"));
    // Both lines are recorded while the answer to the first is still held back, so the delay does
    // not stop the reading.
    ASSERT_TRUE(sim.WaitForLines(2, kWait));
    // 150 ms lies well inside the delay of 500 ms, so nothing may have arrived yet.
    EXPECT_EQ(port->ReadFor(150), "");
    EXPECT_EQ(port->ReadUntil('\r', kWait), "CN HS Heron,110,HSH10042,2.10,281\r");
}

TEST_F(SimulatorOnPty, PacedLineTakesAboutOneMillisecondPerByteBothWays)
{
    // "CONF\n" arrives in five byte times; only then does the answer begin, and
    // its last byte crosses the line one byte time per byte later.
    sim.SetPacing(true);
    auto start = std::chrono::steady_clock::now();
    std::string conf = Ask("CONF");
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(conf, "CONF 1,0,0,0,1,1,1.0,0,5,300\r");
    // 5 bytes of command and 29 of answer make at least 34 byte times. Only the lower bound is
    // checked, since a busy machine can make it longer.
    EXPECT_GE(elapsed, svxsim::kByteTime9600 * static_cast<int64_t>(5 + conf.size()));

    // Two lines written at once: the second is answered only after both have
    // crossed, and its answer only after the first answer.
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(port->WriteLine("SYS"));
    ASSERT_TRUE(port->WriteLine("SYS"));
    const std::string first = port->ReadUntil('\r', kWait);
    const std::string second = port->ReadUntil('\r', kWait);
    elapsed = std::chrono::steady_clock::now() - start;
    // The answers are compared joined, because ReadUntil also returns bytes that arrived behind
    // the terminator, so the split between the two reads is not fixed.
    EXPECT_EQ(first + second, "SYS 0,1\rSYS 0,1\r");
    // Just one command counts: the first answer starts after 4 byte times and ends at 12, the
    // second command has crossed by 8, and the second answer follows from 12 to 20.
    EXPECT_GE(elapsed, svxsim::kByteTime9600 * static_cast<int64_t>(4 + 8 + 8));
}

TEST_F(SimulatorOnPty, OversizeAndNulAnswersReachTheLineWhole)
{
    sim.SetFault("SR", Fault::Oversize, 1);
    std::string big = Ask("SR");
    EXPECT_GT(big.size(), 10240u);
    EXPECT_EQ(big.back(), '\r');
    sim.SetFault("CR", Fault::NulByte | Fault::CrLf, 1);
    // The CrLf fault puts LF after the CR, so the read goes on to LF to get both.
    std::string nul = port->WriteLine("CR") ? port->ReadUntil('\n', kWait) : "";
    // The length is given because a string built from the literal alone would end at the NUL. 11
    // characters, the NUL, 22 more and CR LF make 36.
    EXPECT_EQ(nul, std::string("CN HS Heron\0,110,HSH10042,2.10,281\r\n", 36));
}

TEST_F(SimulatorOnPty, SilenceAnswersNothing)
{
    sim.SetFault("*", Fault::Silence);
    ASSERT_TRUE(port->WriteLine("CR"));
    // A silenced command is still recorded, which also proves that it arrived before the quiet
    // period is measured.
    ASSERT_TRUE(sim.WaitForLines(1, kWait));
    EXPECT_EQ(port->ReadFor(150), "");
    sim.ClearFaults();
    // SYS is the first thing to arrive, so the answer to CR was dropped and not merely held until
    // the faults were cleared.
    EXPECT_EQ(Ask("SYS"), "SYS 0,1\r");
}

TEST_F(SimulatorOnPty, StopDropsAPendingAnswerAndStartGoesOn)
{
    sim.SetReplyDelay(60000);
    sim.SetFault("CR", Fault::Delay);
    ASSERT_TRUE(port->WriteLine("CR"));
    ASSERT_TRUE(sim.WaitForLines(1, kWait));
    // An answer that is still delayed counts as output to come.
    EXPECT_FALSE(sim.WaitForOutputDone(20));
    sim.Stop();  // does not wait for the delayed answer
    EXPECT_FALSE(sim.IsRunning());
    // With a time-out of 0 this can succeed only if nothing is pending any more.
    EXPECT_TRUE(sim.WaitForOutputDone(0));
    sim.ClearFaults();
    ASSERT_TRUE(sim.Start());
    std::string error;
    // Starting a running simulator fails with a message and, as the next query shows, leaves it
    // working.
    EXPECT_FALSE(sim.Start(&error));
    EXPECT_FALSE(error.empty());
    // The port was not reopened: the slave opened before Stop is still connected after Start.
    EXPECT_EQ(Ask("CR"), "CN HS Heron,110,HSH10042,2.10,281\r");
    // The transcript outlives the restart and holds both CR lines.
    EXPECT_EQ(sim.Transcript().size(), 2u);
}

TEST(Simulator, ObserverSeesEveryLineWithItsOpening)
{
    Simulator sim(svxsim::Model::Lark);
    std::mutex mutex;
    std::vector<std::string> seen;
    // The observer may be called from another thread than the test's, so seen is changed and read
    // under the lock.
    sim.SetLineObserver([&](const svxsim::TranscriptLine& l) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::to_string(l.opening) + ":" + l.text);
    });
    ASSERT_TRUE(sim.Start());
    TestPort line(sim.SlavePath());
    ASSERT_TRUE(line.Open());
    ASSERT_TRUE(line.WriteLine("CR"));
    EXPECT_EQ(line.ReadUntil('\r', kWait), "CN HS Lark,40,HSL20017,2.10,9\r");
    // Stopped before the result is read and while mutex and seen still exist; they are declared
    // after sim and so are destroyed first.
    sim.Stop();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"1:CR"}));
}

// The driver's own port device tells the simulator of its openings, so even
// openings that follow each other at once (three RELEASE lines, then at once a
// fresh opening for STOP) keep every line on the opening it was written on.
TEST(SimulatorWithThePortDevice, LinesKeepTheirOpeningHoweverFastTheOpeningsFollow)
{
    svxtest::ScopedMemoryRegistry registry;
    Simulator sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(svxsim::RegisterComPort(sim.SlavePath(), 7));
    svxsim::PseudoTerminal unplayed;  // a second line nobody plays: its openings do not count
    ASSERT_TRUE(unplayed.Open());
    ASSERT_TRUE(svxsim::RegisterComPort(unplayed.SlavePath(), 8));

    // Write returns 0 for success. The count is checked as well, so that a short write does not
    // pass as a whole line.
    auto writeLine = [](plat::SerialDevice& device, const std::string& line) {
        const std::string bytes = line + "\n";
        uint32_t written = 0;
        EXPECT_EQ(device.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), written), 0u);
        EXPECT_EQ(written, bytes.size());
    };
    constexpr int kRounds = 40;
    plat::SerialDevice device;
    plat::SerialDevice elsewhere;
    // Each round opens the played port twice and the other once, with no waiting in between. Over
    // 40 rounds that gives 160 lines and 80 openings; it would be 120 openings if the other line
    // counted.
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(device.Open(L"\\\\.\\COM7"), 0u);
        for (int i = 0; i < 3; ++i)
            writeLine(device, "RELEASE");
        ASSERT_EQ(device.Close(), 0u);
        ASSERT_EQ(elsewhere.Open(L"\\\\.\\COM8"), 0u);
        ASSERT_EQ(elsewhere.Close(), 0u);
        ASSERT_EQ(device.Open(L"\\\\.\\COM7"), 0u);
        writeLine(device, "STOP");
        ASSERT_EQ(device.Close(), 0u);
    }
    ASSERT_TRUE(sim.WaitForLines(4 * kRounds, kWait));
    EXPECT_EQ(sim.Openings(), 2 * kRounds);
    const std::vector<svxsim::TranscriptLine> t = sim.Transcript();
    ASSERT_EQ(t.size(), static_cast<size_t>(4 * kRounds));
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 4; ++i) {
            // Round 5 covers entries 20 to 23: three RELEASE lines on opening 11 and STOP on
            // opening 12.
            const svxsim::TranscriptLine& line = t[static_cast<size_t>(4 * round + i)];
            EXPECT_EQ(line.text, i < 3 ? "RELEASE" : "STOP");
            EXPECT_EQ(line.opening, 2 * round + (i < 3 ? 1 : 2)) << "round " << round << ", line " << i;
            EXPECT_TRUE(line.terminated);
        }
    }
}

}  // namespace

namespace {

// A port of this process tells when it handed its bytes to the line: paced,
// their byte times count from then, so a command and its answer take their wire
// time from the write on, and the transcript shows the terminal's own transit.
TEST(SimulatorWithThePortDevice, PacedByteTimesCountFromTheWrite)
{
    svxtest::ScopedMemoryRegistry registry;
    Simulator sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(svxsim::RegisterComPort(sim.SlavePath(), 7));
    sim.SetPacing(true);
    plat::SerialDevice device;
    ASSERT_EQ(device.Open(L"\\\\.\\COM7"), 0u);
    plat::Timeouts timeouts;
    // Bounds each read, so a missing answer ends in a read of 0 bytes, which the check in the loop
    // turns into a failure instead of an endless loop.
    timeouts.readInterval = 2000;
    timeouts.readConstant = kWait;
    ASSERT_EQ(device.SetTimeouts(timeouts), 0u);

    const std::string command = "SYS\n";
    const auto start = std::chrono::steady_clock::now();
    uint32_t written = 0;
    ASSERT_EQ(device.Write(command.data(), static_cast<uint32_t>(command.size()), written), 0u);
    std::string answer;
    while (answer.empty() || answer.back() != '\r') {
        char byte = 0;
        uint32_t got = 0;
        ASSERT_EQ(device.Read(&byte, 1, got), 0u);
        ASSERT_EQ(got, 1u) << "answer so far: " << answer;
        answer += byte;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer, "SYS 0,1\r");
    // 4 bytes out and 8 back: at least 12 byte times from just before the write.
    EXPECT_GE(elapsed, svxsim::kByteTime9600 * static_cast<int64_t>(command.size() + answer.size()));

    const std::vector<svxsim::TranscriptLine> t = sim.Transcript();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].answerBytes, answer.size());
    EXPECT_GE(t[0].sent, start);  // told, not the time the simulator read it
    EXPECT_LT(t[0].sent, t[0].read);  // before the write; read after the transit
    ASSERT_EQ(device.Close(), 0u);
}

}  // namespace
