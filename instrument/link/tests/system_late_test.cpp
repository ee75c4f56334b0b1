// Replies that come late, and read requests whose wait ended: a late reply never
// answers a later query, and an operation reads its own reply only, whatever
// the request before it waited for.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "system_fixture.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSReportXML.h"

using namespace systest;
using svxsim::Fault;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kWaitMs = 300;
constexpr uint32_t kLateMs = 450;  // after the query's wait, within the next one's

LinkTimings LateTimings()
{
    LinkTimings t = FastTimings();
    t.replyWaitMs = kWaitMs;
    return t;
}

class SystemLate : public SystemTest {
public:
    SystemLate() : SystemTest(svxsim::Model::Heron, LateTimings()) {}
    using SystemTest::LoadMethod;
    using SystemTest::DiagnosisLog;
    using SystemTest::parser;
    using SystemTest::sim;
    using SystemTest::system;

    int SamplerState() { return sim.State(); }
    size_t Count(const std::string& text) const
    {
        const std::vector<std::string> lines = sim.Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
    }
};

// What one run of polls saw.
struct RunSeen {
    int unanswered = 0;
    bool running = false;      // the run state reached 5: the injection was detected
    bool ended = false;        // and then 2: the end of the run was seen
    std::vector<int> states;   // the state of each answered poll
    std::vector<int> sampler;  // the state the sampler last showed, at each answered poll
};

// A run started, then status polls until the run state is back at 2 (at most
// 40 polls); from poll `lateFrom` on the sampler answers SR late, `times` times
// (-1: every time).
RunSeen PollARun(SystemLate& f, int lateFrom, int times)
{
    RunSeen seen;
    f.LoadMethod();
    EXPECT_EQ(f.system->GetSystemProcessStatus(), 1);
    EXPECT_EQ(f.system->StartRun(), 1);
    f.system->SetRunState(svxrun::kSampleDrawn);
    for (int poll = 0; poll < 40 && !seen.ended; ++poll) {
        if (poll == lateFrom)
            f.sim.SetFault("SR", Fault::Delay, times);
        if (f.system->GetSystemProcessStatus() == 1) {
            seen.states.push_back(f.system->GetInstrumentState());
            seen.sampler.push_back(f.SamplerState());
        } else {
            ++seen.unanswered;
        }
        seen.running = seen.running || f.system->GetRunState() == svxrun::kRunning;
        seen.ended = seen.running && f.system->GetRunState() == svxrun::kReady;
    }
    return seen;
}

// The states of the sampler's run in order: each answered poll saw one the
// sampler has shown, never one before a state already seen.
void ExpectInRunOrder(const RunSeen& seen)
{
    const std::vector<int>& script = svxsim::Sampler::StandardScript();
    size_t at = 0;
    for (int state : seen.states) {
        const auto found = std::find(script.begin() + static_cast<std::ptrdiff_t>(at), script.end(), state);
        ASSERT_NE(found, script.end()) << "state " << state << " out of the run's order";
        at = static_cast<size_t>(found - script.begin());
    }
}

struct LateCase {
    const char* name;
    std::function<void(SystemLate&)> run;
};

const LateCase kLateCases[] = {
    {"one late SR mid-run",
     [](SystemLate& f) {
         // The reply that shows Thermostat Time comes late, in the next poll's
         // wait and just before that poll's own (Pressurize Time).
         const RunSeen seen = PollARun(f, 2, 1);
         EXPECT_EQ(seen.unanswered, 1);
         EXPECT_EQ(seen.states, seen.sampler) << "every answer is the sampler's state at that poll";
         EXPECT_TRUE(seen.ended) << "the injection and the run's end were seen";
         EXPECT_NE(f.DiagnosisLog().find("A late reply was dropped: ST "), std::string::npos);
     }},
    {"every SR late",
     [](SystemLate& f) {
         const RunSeen seen = PollARun(f, 2, -1);
         ExpectInRunOrder(seen);
         EXPECT_GE(seen.unanswered, 1);
         EXPECT_TRUE(seen.ended) << "the run's end was seen";
     }},
    {"one late CR in the configuration read",
     [](SystemLate& f) {
         f.sim.SetFault("CR", Fault::Delay, 1);
         std::wstring xml;
         ASSERT_EQ(f.system->ReadInstrumentConfiguration(&xml), 1);
         const CSVXHSConfigXML& config = *f.parser().GetConfigXML();
         EXPECT_EQ(config.GetInstrInfoItem(CInstrInfoXML::kName), L"HS Heron 110");
         EXPECT_EQ(config.GetInstrInfoItem(CInstrInfoXML::kSerialNo), L"HSH10042");
         EXPECT_EQ(config.GetConfigItem(CConfigXML::kCarrierGas), L"He");
         EXPECT_EQ(f.parser().GetInstrumentConfigXML()->GetAccessoriesItem(CAccessoriesXML::kPPCStatus), L"1");
         EXPECT_EQ(f.Count("CR"), 2u) << "the first try went unanswered";
         EXPECT_EQ(f.Count("TIME"), 1u) << "every query after it was answered at once";
         EXPECT_NE(f.DiagnosisLog().find("A late reply was dropped: CN "), std::string::npos);
     }},
};

}  // namespace

TEST_F(SystemLate, ALateReplyNeverAnswersTheNextQuery)
{
    sim.SetReplyDelay(kLateMs);
    for (const LateCase& c : kLateCases) {
        SCOPED_TRACE(c.name);
        sim.ClearFaults();
        sim.WaitForOutputDone(5000);
        sim.WithSampler([](svxsim::Sampler& s) { return s.Handle("STOP"); });
        system = MakeSystem(L"HS Heron@7");
        ASSERT_TRUE(system);
        sim.ClearTranscript();
        c.run(*this);
    }
}

namespace {

// A read that gets no byte lasts 1.5 s: the read begun for the earlier request
// is still in progress when the next command goes out.
LinkTimings SlowByteTimings()
{
    LinkTimings t = LateTimings();
    t.readMultiplierMs = 750;
    t.readConstantMs = 750;
    t.replyWaitMs = 5000;
    return t;
}

// An operation that leaves a read request behind (its wait ended, the port
// stays open), then one on the same port with another line end.
struct PendingCase {
    const char* name;
    std::function<void(SystemLate&)> leave;
    std::function<void(SystemLate&)> next;
};

const PendingCase kPendingCases[] = {
    {"status detail with PR silent, then the post-run report",
     [](SystemLate& f) {
         f.sim.SetFault("PR", Fault::Silence);
         LinkTimings t = SlowByteTimings();
         t.replyWaitMs = kWaitMs;
         ScopedLinkTimings slow(t);
         std::wstring xml;
         ASSERT_EQ(f.system->GetInstrumentStatusDetails(&xml, 0), 1);
         ASSERT_TRUE(f.system->IsPortOpen());
         // Withdrawn: once a read in progress has ended, the reader reads nothing.
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         const uint64_t rounds = f.system->GetReaderRounds();
         std::this_thread::sleep_for(std::chrono::milliseconds(150));
         EXPECT_EQ(f.system->GetReaderRounds(), rounds);
         f.sim.ClearFaults();
     },
     [](SystemLate& f) {
         ScopedLinkTimings slow(SlowByteTimings());
         std::wstring report;
         ASSERT_EQ(f.system->GetPostRunReport(&report, L""), 1);
         EXPECT_EQ(f.parser().GetReportXML()->GetItemValue(CSVXHSReportXML::kLog), L"\rNo run");
     }},
    {"the upload's last set command, then a status query",
     [](SystemLate& f) {
         ScopedLinkTimings slow(SlowByteTimings());
         f.LoadMethod();
         ASSERT_EQ(f.system->UploadMethod(), 1);
         ASSERT_TRUE(f.system->IsPortOpen());
         std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its read to LF is under way
     },
     [](SystemLate& f) {
         ScopedLinkTimings slow(SlowByteTimings());
         const auto start = Clock::now();
         ASSERT_EQ(f.system->SendCommand(L"SR", kReadLine, L"ST"), kSendAnswered);
         EXPECT_LT(ElapsedMs(start), 1000) << "read to its own CR, not to the set command's LF";
         EXPECT_EQ(f.system->GetLastReply().substr(0, 3), L"ST ");
     }},
};

}  // namespace

TEST_F(SystemLate, TheNextOperationReadsItsOwnReplyOnly)
{
    for (const PendingCase& c : kPendingCases) {
        SCOPED_TRACE(c.name);
        sim.ClearFaults();
        system = MakeSystem(L"HS Heron@7");
        ASSERT_TRUE(system);
        const size_t logged = DiagnosisLog().size();
        c.leave(*this);
        c.next(*this);
        EXPECT_EQ(DiagnosisLog().find("wrong line end", logged), std::string::npos) << DiagnosisLog();
    }
}
