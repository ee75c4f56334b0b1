// One sample set as the data system drives it, from Identify to Terminate,
// against the simulated sampler: the run state after each call and every line
// the sampler received.
#include "session_fixture.h"

using namespace plat;
using namespace drivertest;

namespace {

// Adds one probe to the session fixture. It reads the reservation from the simulated sampler
// itself, so a test can hold it against the driver's own view in impl().Exclusive().
class SampleSet : public SessionTest {
protected:
    bool Seized()
    {
        return sim.WithSampler([](svxsim::Sampler& s) { return s.IsSeized(); });
    }
};

// The calls form one chain on a single driver object, and each step needs the state the one before
// it left. Result codes are therefore checked with ASSERT, which ends the test at the first
// failure, while EXPECT lets the remaining details still be reported.
TEST_F(SampleSet, FromIdentifyToTerminate)
{
    const std::wstring request = L"<Request><SampleSet>Set A</SampleSet><User>lab</User></Request>";

    ASSERT_EQ(identify(), S_OK);
    EXPECT_EQ(runState(), svxrun::kReady);
    ExpectReceived({}, "Identify does not talk to the sampler");

    std::wstring configuration;
    ASSERT_EQ(getConfiguration(&configuration), S_OK);
    // rfind with position 0 can match only at the very start, so this is a prefix test; a result
    // of 0 means the document opens with that element.
    EXPECT_EQ(configuration.rfind(L"<HSConfiguration>", 0), 0u);
    EXPECT_NE(configuration.find(L"<SerialNo>HSH10042</SerialNo>"), std::wstring::npos);
    EXPECT_EQ(runState(), svxrun::kReady);
    ExpectReceived(kConfigurationRead);

    char granted = 0;
    Bstr holder;
    ASSERT_EQ(requestExclusive(request, &granted, holder), S_OK);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(holder.Text(), request);
    EXPECT_EQ(impl().SampleSet(), L"Set A");
    EXPECT_EQ(runState(), svxrun::kReady);
    ExpectReceived(Lines{"SEIZE"});
    EXPECT_TRUE(Seized());

    std::wstring stored;
    ASSERT_EQ(getConfiguration(&stored), S_OK);
    EXPECT_EQ(stored, configuration);
    ExpectReceived(Lines{}, "while reserved the configuration comes from the stored document");

    ASSERT_EQ(setupMethod(), S_OK);
    EXPECT_EQ(runState(), svxrun::kReady);
    ExpectReceived(kSampleMethodUpload);

    ASSERT_EQ(queueChanged(1, 1, 1000.0f, L"2"), S_OK);
    ExpectReceived(Lines{});

    ASSERT_EQ(atMethodConditions(), S_OK);
    EXPECT_EQ(runState(), svxrun::kReady);
    ExpectReceived(Lines{"SR"});

    // No transcript check follows EnableRun, so the lines expected after DrawSample cover both
    // calls.
    ASSERT_EQ(enableRun(10.0f), S_OK);
    EXPECT_EQ(runState(), svxrun::kRunEnabled);

    ASSERT_EQ(drawSample(L"2"), S_OK);
    EXPECT_EQ(runState(), svxrun::kSampleDrawn);
    ExpectReceived(Lines{"CR", "VIAL 2,3", "START", "START", "START"});

    // Every fifth poll asks the sampler; the injection shows at the fifth
    // check (its state 6 -> 8), the end of the run at the seventh (11).
    std::vector<int> statuses;
    for (int call = 1; call <= 40; ++call) {
        const StatusPoll poll = getStatus();
        ASSERT_EQ(poll.hr, S_OK) << call;
        EXPECT_EQ(poll.pending, 0) << call;
        statuses.push_back(poll.status);
    }
    std::vector<int> expected(40, svxrun::kReady);
    // Check n falls on poll 5n. The fifth check is poll 25, so polls 1 to 24 (indexes 0 to 23)
    // still report the sample as drawn. The seventh is poll 35, so polls 25 to 34 report running
    // and polls 35 to 40 ready. Poll 40 sends no eighth SR because the sample has ended by then.
    std::fill(expected.begin(), expected.begin() + 24, svxrun::kSampleDrawn);
    std::fill(expected.begin() + 24, expected.begin() + 34, svxrun::kRunning);
    EXPECT_EQ(statuses, expected);
    ExpectReceived(Repeat("SR", 7), "seven checks, then nothing while no sample is pending");
    EXPECT_FALSE(impl().SampleDrawn());

    Bstr report;
    ASSERT_EQ(driver()->GetPostRunReport(report.Put()), S_OK);
    EXPECT_NE(report.Text().find(L"<Log>Vial 2 Run 1\rRun in progress</Log><Error></Error>"), std::wstring::npos)
        << ToUtf8(report.Text());
    ExpectReceived(Lines{"LR 0"});

    Bstr detail;
    ASSERT_EQ(driver()->GetStatusDetail(nullptr, nullptr, detail.Put()), S_OK);
    EXPECT_EQ(detail.Text().rfind(L"<HSStatus><HSState>Finishing...</HSState><CurrentVial>2</CurrentVial>", 0), 0u)
        << ToUtf8(detail.Text());
    ExpectReceived(Lines{"SR", "PR", "XTIM"});
    // The status detail has queued the run log as messages, so the pending flag that stayed 0
    // through the forty polls is now 1. This poll sends no line of its own; one would show up in
    // the check after ReleaseExclusive.
    EXPECT_EQ(getStatus().pending, 1);
    const std::vector<Message> runLog = {
        {1, 600000, L"LOG Vial 2 Run 1"},
        {1, 600001, L"LOG Method EMPOWER"},
        {1, 600002, L"LOG Oven 80 C Needle 150 C Transfer 160 C"},
        {1, 600003, L"LOG Run in progress"},
    };
    EXPECT_EQ(collect(), runLog);

    ASSERT_EQ(driver()->ReleaseExclusive(), S_OK);
    EXPECT_FALSE(impl().Exclusive());
    // The sampler still showed "Finishing...": STOP, then one poll finds it in standby.
    ExpectReceived(Lines{"RELEASE", "RELEASE", "RELEASE", "STOP", "SR"});
    EXPECT_FALSE(Seized());
    EXPECT_EQ(runState(), svxrun::kReady);

    ASSERT_EQ(driver()->Terminate(), S_OK);
    EXPECT_EQ(runState(), -1);
    ExpectReceived(Lines{});
    // After Terminate, GetErrorInfo answers E_FAIL, so that is the result collect is told to
    // expect.
    EXPECT_TRUE(collect(E_FAIL).empty());

    // Each host method's frame, in the order called.
    const std::vector<std::string> trace = Trace();
    size_t at = 0;
    for (const char* op : {"Identify", "GetConfiguration", "RequestExclusive", "SetupMethod", "AtMethodConditions",
                           "EnableRun", "DrawSample", "GetStatus", "GetStatusDetail", "ReleaseExclusive",
                           "Terminate"}) {
        // Each search starts where the last one matched, which is what enforces the order. The
        // closing "()" keeps GetStatus from matching GetStatusDetail.
        at = Find(trace, std::string("End Of: CNQSVXInstr::") + op + "()", at);
        EXPECT_LT(at, trace.size()) << op;
    }
}

}  // namespace
