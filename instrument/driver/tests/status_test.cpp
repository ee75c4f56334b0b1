// GetStatus, GetStatusDetail and the control panel's SVXStatusDetail against
// the simulated sampler: the status check every fifth call while a sample is
// pending, the missing vial, an instrument error, a sampler that falls silent,
// the failure that reaches the host once, and the run log's lines.
#include "session_fixture.h"

#include "instrument/driver/SVXInstrumentLib.h"

using namespace plat;
using namespace drivertest;

namespace {

using Ids = std::vector<std::pair<int, int>>;  // severity, id

// The lines the sampler receives when vial 2 is drawn. Tests that draw take them off the
// transcript first, so that their later expectations name only what the status calls send.
const Lines kInjection{"CR", "VIAL 2,3", "START", "START", "START"};
// Marks a status the call left alone. It is expected in two places: the call that reports a
// failure (still S_OK), and the call that returns E_FAIL once that failure was collected.
constexpr int kUnwritten = -1;

// Adds the draw and the two routes to the detail text, the host's GetStatusDetail and the panel's
// property, to the session fixture. Most tests start from Draw(), because the check on every fifth
// call happens only while a sample is pending.
class Status : public SessionTest {
protected:
    // Prepared, the run enabled and vial 2 drawn.
    void Draw()
    {
        // The order matters: the run is enabled on a prepared session, and the draw needs both. A
        // failing ASSERT leaves Draw() only; the calling test goes on.
        Prepare();
        ASSERT_EQ(enableRun(), S_OK);
        ASSERT_EQ(drawSample(L"2"), S_OK);
        ExpectReceived(kInjection);
    }
    // Counts whole-line matches and leaves the transcript as it is, so a test can ask after each
    // call and see a running total. ExpectReceived, in contrast, covers only the lines since the
    // previous expectation.
    size_t Count(const std::string& line)
    {
        const Lines lines = sim.Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // The detail into `detail`, freed first unless `sentinel` keeps its text
    // there (to show it untouched).
    HRESULT statusDetail(Bstr& detail, bool sentinel = false)
    {
        // 77 is no status the tests expect, so a write by GetStatusDetail to either argument shows
        // up. Callers get only the result and the text.
        hostapi::_InstrStatus status = static_cast<hostapi::_InstrStatus>(77);
        char pending = 77;
        const HRESULT hr = driver()->GetStatusDetail(&status, &pending, sentinel ? detail.InOut() : detail.Put());
        EXPECT_EQ(static_cast<int>(status), 77) << "never written";
        EXPECT_EQ(pending, 77) << "never written";
        return hr;
    }
    // Reaches the same driver object through its other interface, INQSVXInstr. The text is
    // replaced even when the call fails, so what it held before is lost either way.
    HRESULT panelDetail(std::wstring* text)
    {
        ComPtr<INQSVXInstr> panel;
        EXPECT_EQ(objects.front().As(panel), S_OK);
        Bstr detail;
        const HRESULT hr = panel->get_SVXStatusDetail(detail.Put());
        *text = detail.Text();
        return hr;
    }
};

TEST_F(Status, BeforeIdentify)
{
    // Before identify the calls differ: GetStatus returns E_POINTER but still fills in ready and
    // not pending, while both detail calls return E_FAIL.
    const StatusPoll poll = getStatus();
    EXPECT_EQ(poll.hr, E_POINTER);
    EXPECT_EQ(poll.status, svxrun::kReady);
    EXPECT_EQ(poll.pending, 0);
    Bstr detail;
    EXPECT_EQ(statusDetail(detail), E_FAIL);
    std::wstring text;
    EXPECT_EQ(panelDetail(&text), E_FAIL);
}

TEST_F(Status, NothingIsAskedWhileNoSampleIsPending)
{
    Prepare();
    // The error is there to be found: if any of the twenty calls asked the sampler, the state
    // would not stay ready. Twenty calls pass the fifth-call mark four times.
    sim.SetErrorState("5");
    for (int call = 1; call <= 20; ++call) {
        const StatusPoll poll = getStatus();
        EXPECT_EQ(poll.hr, S_OK);
        EXPECT_EQ(poll.status, svxrun::kReady) << "the state as last set";
        EXPECT_EQ(poll.pending, 0);
    }
    ExpectReceived({}, "no query");
}

TEST_F(Status, EveryFifthCallChecksThePendingSample)
{
    Draw();
    for (int call = 1; call <= 15; ++call) {
        EXPECT_EQ(getStatus().status, svxrun::kSampleDrawn) << call;
        // Call 7, for example, expects one SR (7 / 5) and a counter at 2 (7 % 5); call 10 expects
        // two SR and a counter back at 0.
        EXPECT_EQ(Count("SR"), static_cast<size_t>(call / 5)) << call;
        EXPECT_EQ(impl().StatusCalls(), call % 5) << call;
    }
    // A new draw starts the count again.
    ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK);
    EXPECT_EQ(impl().StatusCalls(), 0);
}

TEST_F(Status, MissingVial)
{
    Draw();
    sim.SetErrorState("12");
    // Call 5 polls and stores the reply; calls 6 to 9 only count. A check looks at the last reply
    // before it polls, so the missing vial is noticed at call 10, not at call 5.
    for (int call = 1; call <= 9; ++call)
        EXPECT_EQ(getStatus().status, svxrun::kSampleDrawn) << call;
    EXPECT_EQ(Count("SR"), 1u) << "the poll of the fifth call saw the missing vial";
    EXPECT_TRUE(collect().empty());
    // The next check reports it from that reply, without asking again.
    const StatusPoll poll = getStatus();
    EXPECT_EQ(poll.hr, S_OK);
    EXPECT_EQ(poll.status, kUnwritten);
    EXPECT_EQ(poll.pending, 0);
    EXPECT_EQ(Count("SR"), 1u);
    EXPECT_FALSE(impl().SampleDrawn());
    EXPECT_TRUE(impl().FailureRaised());
    // The message waits for the host, so pending turns 1 one call after the failure was raised.
    // The position in the text collected next is the vial passed to the draw.
    EXPECT_EQ(getStatus().pending, 1);
    EXPECT_EQ(collect(), (std::vector<Message>{{3, 0, L"Vial missing at position 2."}}));
    // Ten calls would contain two checks. The failure ended the pending sample, so the SR count
    // stays at 1.
    for (int call = 0; call < 10; ++call)
        getStatus();
    EXPECT_EQ(Count("SR"), 1u) << "no sample pending";
}

TEST_F(Status, InstrumentErrorStopsTheRunUntilTheSamplerIsInStandby)
{
    Draw();
    sim.SetErrorState("5");
    for (int call = 1; call <= 4; ++call)
        getStatus();
    // Unlike the missing vial, an instrument error is acted on in the call that polled it: SR and
    // STOP go out together and the state changes at once.
    EXPECT_EQ(getStatus().status, svxrun::kError);
    ExpectReceived({"SR", "STOP"});
    sim.ClearErrorState();
    // In standby: no stop, back to ready, and the sample is no longer pending.
    for (int call = 1; call <= 4; ++call)
        EXPECT_EQ(getStatus().status, svxrun::kError);
    EXPECT_EQ(getStatus().status, svxrun::kReady);
    ExpectReceived({"SR"});
    EXPECT_FALSE(impl().SampleDrawn());
    EXPECT_TRUE(collect().empty()) << "this sampler gives no error text";
}

TEST_F(Status, AFailureEndsOneStatusCallAfterItWasCollected)
{
    // Follows one failure through the host's view: pending stays 1 until the message is collected,
    // the next call returns E_FAIL once and clears both failure flags, and the call after that is
    // normal again.
    ASSERT_EQ(identify(), S_OK);
    ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK);
    StatusPoll poll = getStatus();
    EXPECT_EQ(poll.hr, S_OK);
    EXPECT_EQ(poll.pending, 1) << "not collected yet";
    EXPECT_EQ(poll.status, svxrun::kReady);
    EXPECT_EQ(collectIds(), (Ids{{2, 10100}}));
    poll = getStatus();
    EXPECT_EQ(poll.hr, E_FAIL);
    EXPECT_EQ(poll.pending, 0);
    EXPECT_EQ(poll.status, kUnwritten);
    EXPECT_FALSE(impl().FailureRaised());
    EXPECT_FALSE(impl().FailureReported());
    poll = getStatus();
    EXPECT_EQ(poll.hr, S_OK);
    EXPECT_EQ(poll.status, svxrun::kReady);
}

TEST_F(Status, SamplerFallingSilentMidRunReachesTheOperatorAtTheTenthCheck)
{
    Draw();
    // Running is reached at call 25, a multiple of five, so the counter stands at 0 and the checks
    // below fall on calls 5, 10, 15 and so on of the new loop.
    ASSERT_EQ(pollUntil(svxrun::kRunning), 25);
    sim.ClearTranscript();
    SetDriverTimings(SilentTimings());
    sim.SetFault("SR", svxsim::Fault::Silence);
    // 49 calls contain nine checks (5 to 45), each one a silent SR. Nothing reaches the host yet;
    // only the link failure count rises to 9.
    for (int call = 1; call <= 49; ++call) {
        const StatusPoll poll = getStatus();
        ASSERT_EQ(poll.hr, S_OK) << call;
        ASSERT_EQ(poll.status, svxrun::kRunning) << call;
        ASSERT_EQ(poll.pending, 0) << call;
    }
    EXPECT_EQ(impl().LinkFailures(), 9);
    // Call 50 is the tenth check in a row without an answer. It sets the state to not found, drops
    // the pending sample and puts the failure count back to 0.
    const StatusPoll tenth = getStatus();
    EXPECT_EQ(tenth.hr, S_OK);
    EXPECT_EQ(tenth.status, kUnwritten);
    EXPECT_EQ(tenth.pending, 0);
    EXPECT_EQ(runState(), svxrun::kNotFound);
    EXPECT_FALSE(impl().SampleDrawn());
    EXPECT_EQ(impl().LinkFailures(), 0);
    ExpectReceived(Repeat("SR", 10));
    EXPECT_EQ(collect(), (std::vector<Message>{{3, 10001, L"Unable to connect the instrument."}}));
    EXPECT_EQ(getStatus().hr, E_FAIL) << "raised as a failure";
    for (int call = 0; call < 10; ++call)
        EXPECT_EQ(getStatus().status, svxrun::kNotFound);
    ExpectReceived({}, "the host no longer waits for the sample");
}

TEST_F(Status, AnAnsweredPollStartsTheCountAgain)
{
    Draw();
    ASSERT_EQ(pollUntil(svxrun::kRunning), 25);
    // Long enough for the one poll that is answered.
    SetDriverTimings(SilentTimings(300));
    // The fault covers nine SR queries only, so the tenth is answered.
    sim.SetFault("SR", svxsim::Fault::Silence, 9);
    for (int call = 1; call <= 45; ++call)
        getStatus();
    EXPECT_EQ(impl().LinkFailures(), 9);
    for (int call = 1; call <= 5; ++call)
        getStatus();
    EXPECT_EQ(impl().LinkFailures(), 0) << "the tenth check was answered";
    sim.SetFault("SR", svxsim::Fault::Silence);
    // Another nine silent checks bring no message. Had the answered poll not cleared the count,
    // the first of them would have been the tenth failure.
    for (int call = 1; call <= 45; ++call)
        EXPECT_EQ(getStatus().status, svxrun::kRunning);
    EXPECT_TRUE(collect().empty());
    for (int call = 1; call <= 5; ++call)
        getStatus();
    EXPECT_EQ(collectIds(), (Ids{{3, 10001}}));
}

TEST_F(Status, ATriggeredRunAloneDoesNotCountLinkFailures)
{
    Prepare(Method({{Mode(L"0"), Mode(L"4")}}));
    ASSERT_EQ(enableRun(8.0f), S_OK);
    ASSERT_EQ(driver()->TriggerMethod(), S_OK);
    SetDriverTimings(SilentTimings());
    sim.SetFault("SR", svxsim::Fault::Silence);
    // 60 calls span twelve fifth-call marks, more than the ten failures that end a run with a
    // drawn sample. This run was triggered without a draw, so it stays running.
    for (int call = 1; call <= 60; ++call)
        EXPECT_EQ(getStatus().status, svxrun::kRunning);
    EXPECT_TRUE(collect().empty());
}

TEST_F(Status, RunLogLinesReachTheHostOnce)
{
    struct Case {
        const wchar_t* log;
        std::vector<Message> messages;
    };
    // Lines are cut at CR, empty ones are dropped and the kept ones are numbered from 600000. In
    // the second case LOG A gets 600000 and the tabbed B 600001, with the tab as three spaces. A
    // log of nothing but CRs goes out whole as one message.
    const Case cases[] = {
        {L"LOG A\rLOG B\rLOG C", {{1, 600000, L"LOG A"}, {1, 600001, L"LOG B"}, {1, 600002, L"LOG C"}}},
        {L"\r\rLOG A\r\r\tB\r", {{1, 600000, L"LOG A"}, {1, 600001, L"   B"}}},
        {L"\r\r\r", {{1, 600000, L"\r\r\r"}}},
    };
    Prepare();
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.log));
        // The log is handed straight to the parser, so the sampler need not send one. The first
        // detail call then passes it on and empties it; the second has nothing left to pass on.
        parser().Process_LOG_Response(c.log);
        Bstr detail;
        EXPECT_EQ(statusDetail(detail), S_OK);
        EXPECT_EQ(collect(), c.messages);
        EXPECT_TRUE(parser().GetRunLog().empty());
        EXPECT_EQ(statusDetail(detail), S_OK);
        EXPECT_TRUE(collect().empty()) << "passed on once";
        ExpectReceived(Concat({{"SR", "PR", "XTIM"}, {"SR", "PR", "XTIM"}}));
    }
}

TEST_F(Status, WhileBusyTheDetailComesFromTheLastValues)
{
    Prepare();
    char granted = 0;
    Bstr holder;
    ASSERT_EQ(requestExclusive(L"<SampleSet>A</SampleSet>", &granted, holder), S_OK);
    ExpectReceived({"SEIZE"});
    ASSERT_TRUE(system()->IsBusy());
    // Put in while the system is busy: the detail must neither query the sampler nor pass this
    // line on until a status call has cleared the flag.
    parser().Process_LOG_Response(L"LOG A");
    Bstr detail;
    EXPECT_EQ(statusDetail(detail), S_OK);
    EXPECT_EQ(detail.Text().rfind(L"<HSStatus><HSState>Standby</HSState>", 0), 0u) << ToUtf8(detail.Text());
    ExpectReceived({}, "no query while busy");
    EXPECT_TRUE(collect().empty()) << "the run log waits";
    // The next status call clears the flag.
    EXPECT_EQ(getStatus().status, svxrun::kReady);
    EXPECT_EQ(statusDetail(detail), S_OK);
    EXPECT_EQ(collect(), (std::vector<Message>{{1, 600000, L"LOG A"}}));
}

TEST_F(Status, UnansweredDetailLeavesItsArgumentsAlone)
{
    Prepare();
    // A state other than ready is forced so that both outcomes show: silence must leave it alone,
    // and an answered detail must change it.
    forceRunState(svxrun::kNotFound);
    SetDriverTimings(SilentTimings());
    sim.SetFault("SR", svxsim::Fault::Silence);
    Bstr detail(L"untouched");
    // With the sentinel set, the existing text is passed in rather than freed. The call still
    // returns S_OK, so the host cannot tell from the result that the text is old.
    EXPECT_EQ(statusDetail(detail, true), S_OK);
    EXPECT_EQ(detail.Text(), L"untouched");
    EXPECT_EQ(runState(), svxrun::kNotFound);
    sim.ClearFaults();
    SetDriverTimings(FastTimings());
    EXPECT_EQ(statusDetail(detail), S_OK);
    EXPECT_NE(detail.Text(), L"untouched");
    EXPECT_EQ(runState(), svxrun::kReady) << "an answered detail brings the run state to ready";
}

TEST_F(Status, PanelAlwaysGetsAWholeDocument)
{
    Prepare();
    char granted = 0;
    Bstr holder;
    ASSERT_EQ(requestExclusive(L"<SampleSet>A</SampleSet>", &granted, holder), S_OK);
    // The SEIZE line may arrive after the call has returned. Clearing the transcript without
    // waiting could let it land later and break the expectation that nothing was sent.
    sim.WaitForLines(1, 2000);
    sim.ClearTranscript();
    std::wstring text = L"x";
    EXPECT_EQ(panelDetail(&text), S_OK);
    EXPECT_EQ(text, L"") << "busy before any whole document";
    ExpectReceived({}, "no query while busy");

    getStatus();  // clears the busy flag
    EXPECT_EQ(panelDetail(&text), S_OK);
    EXPECT_EQ(text.rfind(L"<HSStatus>", 0), 0u);
    EXPECT_NE(text.find(L"</HSStatus>"), std::wstring::npos);
    ExpectReceived({"SR", "PR", "XTIM"});
    const std::wstring whole = text;

    SetDriverTimings(SilentTimings());
    sim.SetFault("SR", svxsim::Fault::Silence);
    EXPECT_EQ(panelDetail(&text), S_OK);
    EXPECT_EQ(text, whole) << "the last whole document in place of none";
    sim.ClearFaults();
    SetDriverTimings(FastTimings());
    ASSERT_EQ(requestExclusive(L"<SampleSet>A</SampleSet>", &granted, holder), S_OK);
    // Two lines this time: the unanswered SR of the panel call above comes before the SEIZE.
    sim.WaitForLines(2, 2000);
    sim.ClearTranscript();
    EXPECT_EQ(panelDetail(&text), S_OK);
    EXPECT_EQ(text, whole);
    ExpectReceived({}, "no query while busy");
}

TEST_F(Status, TraceOfAStatusCheck)
{
    Draw();
    // Both logs are removed after the draw, so they hold these five calls and nothing from the
    // preparation.
    std::filesystem::remove(TracePath());
    std::filesystem::remove(DiagnosisPath("HSHeron_At_5"));
    for (int call = 1; call <= 5; ++call)
        getStatus();
    const std::vector<std::string> trace = Trace();
    // The fifth call: the state, error number and vial of the last reply
    // (the conditions check's), the vial drawn, then the poll.
    const std::vector<std::string> check = {"LOCK GS", "Start Of: CNQSVXInstr::GetStatus()", "HS Status Start=4",
                                            "GS ds 1 sc 5", "GS MV 1 0 1 2"};
    // The position anchors a slice of five lines, three before it and one after. The two
    // assertions below keep the slice inside the trace, also when the line was not found.
    const size_t at = Find(trace, "GS ds 1 sc 5");
    ASSERT_GE(at, 3u);
    ASSERT_LT(at + 1, trace.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin() + static_cast<long>(at) - 3, trace.begin() + static_cast<long>(at) + 2),
              check);
    EXPECT_LT(Find(trace, "GSPS IE 2 0", at), trace.size());
    EXPECT_EQ(trace.end()[-2], "HS Status End=4");
    EXPECT_EQ(trace.back(), "End Of: CNQSVXInstr::GetStatus()");
    // The diagnosis file gets one line per status call, checked or not, so five calls give five
    // equal lines.
    EXPECT_EQ(Diagnosis(), Lines(5, "CNQSVXInstr::GetStatus\t4"));
}

}  // namespace
