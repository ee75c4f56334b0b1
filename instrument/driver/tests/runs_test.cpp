// The run and sample methods against the simulated sampler: EnableRun's run
// time, TriggerMethod in the trap-clean mode, Stop, the tray (IsNumeric,
// ValidateSampleParameters) and DrawSample with its injection results and the
// MHE and progressive bookkeeping.
#include <cmath>

#include "session_fixture.h"

using namespace plat;
using namespace drivertest;

namespace {

using Ids = std::vector<std::pair<int, int>>;  // severity, id

// The lines of an accepted draw of vial 2: the tray query, the vial together with the method's
// last vial (3 in the sample method), then START three times. The three STARTs belong to one
// injection, not to three.
const Lines kInjection{"CR", "VIAL 2,3", "START", "START", "START"};
// A run that injects three times from one vial (or one vial after the other).
const std::vector<int> kThreeInjections{2, 3, 5, 6, 8, 9, 11, 6, 8, 9, 11, 6, 8, 9, 11, 13, 1};

// Mode 2 with three injections per vial, so `MHEInjections()` is 3 once this method has been
// uploaded. The edits are plain text replacements, and `Method` reports a failure if a searched
// text is missing.
const std::wstring kMHEMethod =
    Method({{Mode(L"0"), Mode(L"2")}, {L"<InjectionNumber>1<", L"<InjectionNumber>3<"}});

class Runs : public SessionTest {
protected:
    HRESULT stop() { return driver()->Stop(static_cast<hostapi::_InstrStopType>(0)); }
    // Replaces the states the simulated sampler runs through. In the script the group 6, 8, 9, 11
    // occurs three times, once per injection, so a single START carries the sampler through all
    // three.
    void UseThreeInjections()
    {
        sim.WithSampler([](svxsim::Sampler& s) {
            s.SetScript(kThreeInjections);
            return 0;
        });
    }
    // One injection as the host makes it: the queue's state, the run enabled,
    // the draw, then status polls until the run is over.
    void Inject(int32_t count, int32_t injections, const std::wstring& vial, const Lines& sent)
    {
        // The order matters: the draw is checked against the sample count and injections announced
        // here, and it needs the run enabled first. An empty `sent` stands for a draw that sends
        // nothing because the sampler is already injecting by itself.
        ASSERT_EQ(queueChanged(count, injections, 1000.0f, vial.c_str()), S_OK);
        ASSERT_EQ(enableRun(), S_OK);
        ASSERT_EQ(drawSample(vial), S_OK);
        ExpectReceived(sent, "the draw");
        EXPECT_EQ(runState(), svxrun::kSampleDrawn);
        // `pollUntil` gives the number of calls, or -1 if the state never came, so any positive
        // value means the run ended.
        EXPECT_GT(pollUntil(svxrun::kReady), 0) << "the run ends";
        // Drops the status queries sent while polling. Otherwise the next injection's check would
        // find them ahead of its own lines.
        sim.ClearTranscript();
    }
};

TEST_F(Runs, BeforeIdentify)
{
    // The out-parameters are all valid, so each E_FAIL below comes from the missing Identify and
    // not from a bad argument.
    char flag = 0;
    int32_t capacity = 0;
    Bstr vial(L"1");
    EXPECT_EQ(enableRun(), E_FAIL);
    EXPECT_EQ(driver()->TriggerMethod(), E_FAIL);
    EXPECT_EQ(stop(), E_FAIL);
    EXPECT_EQ(sampler()->IsNumeric(&flag, &capacity), E_FAIL);
    EXPECT_EQ(sampler()->ValidateSampleParameters(0, 0, vial.Get(), 0, &flag), E_FAIL);
    EXPECT_EQ(drawSample(L"1"), E_FAIL);
    EXPECT_EQ(queueChanged(1), S_OK) << "noted without a method: not MHE";
    // Before Identify even GetErrorInfo answers E_FAIL, and the refused calls have left no message
    // behind.
    EXPECT_TRUE(collect(E_FAIL).empty());
}

TEST_F(Runs, EnableRunAgainstTheGCCycle)
{
    struct Case {
        const wchar_t* gcCycle;
        float runTime;
        HRESULT result;
        bool message;
    };
    // A run time equal to or above the cycle is refused: against a cycle of 5, 10.0 and 5.0 fail
    // while 4.0 passes. A run time of 600 is accepted with either cycle. The text "abc" acts as a
    // cycle of 0, so even 0.0 is refused. NAN passes, since every ordered comparison with it is
    // false.
    const Case cases[] = {
        {L"5", 600.0f, S_OK, false},  {L"5", 10.0f, E_FAIL, true}, {L"5", 5.0f, E_FAIL, true},
        {L"5", 4.0f, S_OK, false},    {L"abc", 0.0f, E_FAIL, true}, {L"abc", 600.0f, S_OK, false},
        {L"5", NAN, S_OK, false},
    };
    const std::wstring tooLong =
        L"Sample Run Time should be less than GC Cycle Time.\n Please change parameter and restart the Run.";
    Prepare();
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.gcCycle) + " " + std::to_string(c.runTime));
        // An accepted case leaves the run enabled. Without this reset a refused case that follows
        // could not show that the state stayed at ready.
        forceRunState(svxrun::kReady);
        // The cycle is written straight into the document that EnableRun reads, which avoids an
        // upload and keeps the line silent for the check at the end.
        methodDocument().SetTimesItem(CTimesXML::kGCCycle, c.gcCycle);
        EXPECT_EQ(enableRun(c.runTime), c.result);
        EXPECT_EQ(runState(), c.message ? svxrun::kReady : svxrun::kRunEnabled);
        const std::vector<Message> expected =
            c.message ? std::vector<Message>{{3, 10035, tooLong}} : std::vector<Message>{};
        EXPECT_EQ(collect(), expected);
        // The refusal is told by result and message only; the failure mark stays unset even for a
        // message of severity 3.
        EXPECT_FALSE(impl().FailureRaised());
    }
    // Waits 50 ms for a single line and expects none: enabling a run is settled inside the driver,
    // whether accepted or refused.
    EXPECT_FALSE(sim.WaitForLines(1, 50));
}

TEST_F(Runs, TriggerMethodStartsOnlyATrapCleanRun)
{
    struct Case {
        const wchar_t* mode;
        float runTime;
        bool starts;
    };
    // Both conditions are needed. Mode 2 with 8.0 does not start, nor does mode 4 with 600; only
    // mode 4 with 8.0 does. TriggerMethod returns S_OK in all three cases, so the state and the
    // lines sent tell them apart.
    const Case cases[] = {{L"2", 8.0f, false}, {L"4", 600.0f, false}, {L"4", 8.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.mode) + " " + std::to_string(c.runTime));
        Renew();
        Prepare(Method({{Mode(L"0"), Mode(c.mode)}}));
        ASSERT_EQ(enableRun(c.runTime), S_OK);
        ASSERT_EQ(driver()->TriggerMethod(), S_OK);
        EXPECT_EQ(impl().RunTriggered(), c.starts);
        if (!c.starts) {
            EXPECT_EQ(runState(), svxrun::kRunEnabled);
            ExpectReceived({}, "nothing sent");
            continue;
        }
        EXPECT_EQ(runState(), svxrun::kRunning);
        ExpectReceived({"START", "START", "START"});
        // Its status checks follow the trap script to the end of the run.
        EXPECT_EQ(pollUntil(svxrun::kReady), 15);
        EXPECT_FALSE(impl().RunTriggered());
        // Fifteen status calls produced only three queries, one to every five calls. The others
        // were answered from the state already known.
        ExpectReceived(Repeat("SR", 3));
        // At one query to five calls, ten calls would show two more SR lines if the driver still
        // took the run as pending.
        for (int call = 0; call < 10; ++call)
            EXPECT_EQ(getStatus().status, svxrun::kReady);
        ExpectReceived({}, "no run pending");
        EXPECT_TRUE(collect().empty());
    }
}

TEST_F(Runs, StopReportsTheVialWhetherOrNotItStopped)
{
    const Message stopped{1, 0, L"Fatal error while stopping the instrument at position  2"};
    Prepare();
    ASSERT_EQ(queueChanged(2), S_OK);
    ASSERT_EQ(enableRun(), S_OK);
    ASSERT_EQ(drawSample(L"2"), S_OK);
    ExpectReceived(kInjection);
    // The poll count is fixed by the simulated script. These polls also give the driver a state
    // received after START, which is why the stop below needs no query of its own.
    ASSERT_EQ(pollUntil(svxrun::kRunning), 25);
    sim.ClearTranscript();

    ASSERT_EQ(stop(), S_OK);
    // STOP alone, without an SR before it; compare the next test, where no poll has come in
    // between.
    ExpectReceived({"STOP"});
    EXPECT_EQ(runState(), svxrun::kReady);
    EXPECT_FALSE(impl().VolumeCheckArmed());
    EXPECT_EQ(collect(), std::vector<Message>{stopped});
    EXPECT_FALSE(impl().FailureRaised());

    // A port that cannot be opened (COM9 names a device that does not exist):
    // the same message, now with the failure mark; no vial was sent there.
    Renew();
    ASSERT_TRUE(svxsim::RegisterComPort("/nonexistent/ttySVX", 9));
    // Identify succeeds although the port cannot be opened, so the failure first shows at Stop.
    // Stop still returns S_OK and reports through the message and the mark.
    ASSERT_EQ(identify(L"HS Heron@9"), S_OK);
    ASSERT_EQ(stop(), S_OK);
    EXPECT_EQ(collect(), (std::vector<Message>{{1, 0, L"Fatal error while stopping the instrument at position  "}}));
    EXPECT_TRUE(impl().FailureRaised());
}

TEST_F(Runs, StoppedRightAfterTheInjectionTheSamplerGetsSTOP)
{
    // No state has been received since START: the state known is the standby of
    // before the run. One poll tells, and an unanswered one stops it all the same.
    struct Case {
        const char* name;
        bool release;      // ReleaseExclusive in place of Stop
        bool stateSilent;  // the state query goes unanswered
        Lines sent;
    };
    // ReleaseExclusive sends RELEASE three times before it looks at the state. After STOP it asks
    // for the state once more, but not if the first query went unanswered. Stop sends the same two
    // lines either way.
    const Case cases[] = {
        {"Stop", false, false, {"SR", "STOP"}},
        {"Stop, the state query unanswered", false, true, {"SR", "STOP"}},
        {"ReleaseExclusive", true, false, {"RELEASE", "RELEASE", "RELEASE", "SR", "STOP", "SR"}},
        {"ReleaseExclusive, the state query unanswered", true, true, {"RELEASE", "RELEASE", "RELEASE", "SR", "STOP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        Prepare();
        ASSERT_EQ(enableRun(), S_OK);
        ASSERT_EQ(drawSample(L"2"), S_OK);
        ExpectReceived(kInjection);
        if (c.stateSilent) {
            // Must follow `Prepare`, which sets the normal timings itself and needs its replies
            // answered. The shorter wait keeps the silent cases quick.
            SetDriverTimings(SilentTimings());
            sim.SetFault("SR", svxsim::Fault::Silence);
        }
        ASSERT_EQ(c.release ? driver()->ReleaseExclusive() : stop(), S_OK);
        ExpectReceived(c.sent);
        EXPECT_EQ(runState(), svxrun::kReady);
        EXPECT_FALSE(impl().FailureRaised());
        // Empties the queue without a check, as the messages of Stop are covered by the test
        // before this one.
        collect();
    }
    // After an answered poll the state it gave decides, as before: in standby
    // no STOP and no poll.
    Renew();
    Prepare();
    ASSERT_EQ(stop(), S_OK);
    ExpectReceived({});
}

TEST_F(Runs, IsNumericByModel)
{
    // Only the plain "HS Lark" has 40 positions. "HS Lark 2" does not count as a Lark although its
    // name begins the same way, and an unknown model gets 110.
    const std::pair<const wchar_t*, int32_t> cases[] = {
        {L"HS Lark@2", 40}, {L"HS Heron@2", 110}, {L"HS Lark 2@2", 110}, {L"Other@2", 110}};
    for (const auto& [address, capacity] : cases) {
        SCOPED_TRACE(ToUtf8(address));
        Renew();
        ASSERT_EQ(identify(address), S_OK);
        char supported = 0;
        int32_t count = 0;
        EXPECT_EQ(sampler()->IsNumeric(&supported, &count), S_OK);
        EXPECT_EQ(supported, 1);
        EXPECT_EQ(count, capacity);
        EXPECT_TRUE(collect().empty());
    }
    int32_t count = 0;
    // A missing out-parameter does not fail the call. It returns S_OK, queues message 10100 and
    // sets the failure mark, so a caller that looks only at the result would miss it.
    EXPECT_EQ(sampler()->IsNumeric(nullptr, &count), S_OK);
    EXPECT_EQ(collectIds(), (Ids{{2, 10100}}));
    EXPECT_TRUE(impl().FailureRaised());
}

TEST_F(Runs, ValidateSampleParameters)
{
    struct Case {
        const wchar_t* vial;
        char valid;
        Ids messages;
    };
    // Two kinds of refusal: "0" and "A1" are invalid and queue a message, while 111 is a proper
    // number beyond the 110 positions and is refused silently. 110 itself is still valid.
    const Case cases[] = {
        {L"0", 0, {{3, 10009}}}, {L"A1", 0, {{3, 10009}}}, {L"2", 1, {}}, {L"110", 1, {}}, {L"111", 0, {}},
    };
    ASSERT_EQ(identify(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.vial));
        Bstr vial(c.vial);
        // Starts at 7, which is neither answer, so a call that leaves the flag unwritten fails the
        // comparison.
        char valid = 7;
        EXPECT_EQ(sampler()->ValidateSampleParameters(0, 0, vial.Get(), 0, &valid), S_OK);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(collectIds(), c.messages);
    }
    Bstr vial(L"2");
    EXPECT_EQ(sampler()->ValidateSampleParameters(0, 0, vial.Get(), 0, nullptr), S_OK);
    EXPECT_EQ(collectIds(), (Ids{{2, 10100}}));
    // The check works from the model's capacity alone; nothing has been sent to the sampler since
    // the test began.
    EXPECT_FALSE(sim.WaitForLines(1, 50));
}

TEST_F(Runs, InjectionResults)
{
    struct Case {
        const char* name;
        const wchar_t* sampleSet;  // the request's sample set; nullptr: no request
        std::wstring method;
        const wchar_t* vial;
        float volume;
        const wchar_t* next;
        Ids messages;
        // The expected `FailureRaised()`. In the table below it is set exactly for the cases with
        // a message of severity 3, and those are also the ones that never reach START.
        bool mark;
        Lines sent;
        int runState;
        // Kept apart from the run state because the two can differ: a vial outside the method
        // counts as drawn while the run stays merely enabled.
        bool drawn;
        const char* silent = nullptr;  // a command the sampler leaves unanswered
    };
    // A method for vial 2 alone, so the draw sends "VIAL 2,2" where the unedited method gives
    // "VIAL 2,3".
    const std::wstring singleVial = Method({{L"<FirstVial>1<", L"<FirstVial>2<"}, {L"<LastVial>3<", L"<LastVial>2<"}});
    // DrawSample returns S_OK in every row, so the outcome shows only in messages, mark, state and
    // lines. Messages of severity 1 or 2 accompany an injection that still takes place. The text
    // "2x" is rejected before any VIAL is sent, whereas an unanswered VIAL is sent three times
    // before the draw gives up.
    const Case cases[] = {
        {"done", nullptr, Method(), L"2", 1000.0f, nullptr, {}, false, kInjection, svxrun::kSampleDrawn, true},
        {"vial outside the method", nullptr, Method(), L"5", 1000.0f, nullptr, {{3, 10015}}, true, {"CR"},
         svxrun::kRunEnabled, true},
        {"next vial beyond the tray", nullptr, Method(), L"2", 1000.0f, L"200", {{2, 10101}}, false, kInjection,
         svxrun::kSampleDrawn, true},
        {"single injection of another volume", L"Single Injection", singleVial, L"2", 2000.0f, nullptr,
         {{1, 10030}}, false, {"CR", "VIAL 2,2", "START", "START", "START"}, svxrun::kSampleDrawn, true},
        {"single injection with a method for three vials", L"Single Injection", Method(), L"2", 1000.0f, nullptr,
         {{1, 10205}}, false, kInjection, svxrun::kSampleDrawn, true},
        {"vial the instrument cannot take", nullptr, Method(), L"2x", 1000.0f, nullptr, {{3, 10010}}, true, {"CR"},
         svxrun::kRunEnabled, false},
        {"vial not acknowledged", nullptr, Method(), L"2", 1000.0f, nullptr, {{3, 10010}}, true,
         {"CR", "VIAL 2,3", "VIAL 2,3", "VIAL 2,3"}, svxrun::kRunEnabled, false, "VIAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        Prepare(c.method);
        if (c.sampleSet) {
            char granted = 0;
            Bstr holder;
            ASSERT_EQ(requestExclusive(std::wstring(L"<SampleSet>") + c.sampleSet + L"</SampleSet>", &granted, holder),
                      S_OK);
            ASSERT_EQ(impl().SampleSet(), c.sampleSet);
            // Consumes the SEIZE line, so that the later comparison sees the draw's lines alone.
            ExpectReceived({"SEIZE"});
        }
        ASSERT_EQ(enableRun(), S_OK);
        if (c.silent) {
            SetDriverTimings(SilentTimings());
            sim.SetFault(c.silent, svxsim::Fault::Silence);
        }
        EXPECT_EQ(drawSample(c.vial, c.volume, c.next), S_OK);
        EXPECT_EQ(collectIds(), c.messages);
        EXPECT_EQ(impl().FailureRaised(), c.mark);
        ExpectReceived(c.sent);
        EXPECT_EQ(runState(), c.runState);
        EXPECT_EQ(impl().SampleDrawn(), c.drawn);
        // The vial number is noted even when the draw is refused. `wcstol` stops at the first
        // character that is not a digit, so 2 is expected for "2x".
        EXPECT_EQ(impl().DrawnVial(), std::wcstol(c.vial, nullptr, 10));
    }
}

TEST_F(Runs, NoSecondDrawWhileTheSampleIsDrawn)
{
    Prepare();
    ASSERT_EQ(enableRun(), S_OK);
    ASSERT_EQ(drawSample(L"2"), S_OK);
    ExpectReceived(kInjection);
    // The second draw is turned away with S_OK and a message. The noted vial must remain 2, or
    // later reports would name a vial that was never injected.
    EXPECT_EQ(drawSample(L"3"), S_OK);
    EXPECT_EQ(collect(), (std::vector<Message>{{1, 10201, L"System is running. Do not press inject button."}}));
    ExpectReceived({}, "nothing sent");
    EXPECT_TRUE(impl().SampleDrawn());
    EXPECT_EQ(impl().DrawnVial(), 2);
}

TEST_F(Runs, MHEInjectionsAsTheMethodCounts)
{
    struct Case {
        const char* name;
        int32_t injections;  // asked for by the sample
    };
    for (const Case& c : {Case{"as many", 3}, Case{"one more", 4}}) {
        SCOPED_TRACE(c.name);
        Renew();
        UseThreeInjections();
        Prepare(kMHEMethod);
        // The upload loads the count from the method. Three injections use it up, and it must be 0
        // after them.
        EXPECT_EQ(impl().MHEInjections(), 3);
        // The first injection sends the vial; the sampler makes the others.
        Inject(1, c.injections, L"1", {"CR", "VIAL 1,3", "START", "START", "START"});
        // The same sample again, now without any line: the VIAL and START of the first draw
        // already cover all three injections.
        Inject(1, c.injections, L"1", {});
        Inject(1, c.injections, L"1", {});
        EXPECT_EQ(impl().MHEInjections(), 0);
        EXPECT_TRUE(collect().empty());
        if (c.injections == 3)
            continue;
        // A fourth injection that the method does not cover.
        ASSERT_EQ(queueChanged(1, c.injections), S_OK);
        ASSERT_EQ(enableRun(), S_OK);
        // The count is at 0, so a further draw is a mismatch. It is refused before anything
        // reaches the sampler, and the run stays enabled.
        EXPECT_EQ(drawSample(L"1"), S_OK);
        EXPECT_EQ(collect(), (std::vector<Message>{{3, 10031, L"Number of injections should be same in MHE mode."}}));
        EXPECT_TRUE(impl().FailureRaised());
        EXPECT_TRUE(impl().MHEMismatch());
        EXPECT_EQ(runState(), svxrun::kRunEnabled);
        ExpectReceived({}, "nothing injected");
    }
}

TEST_F(Runs, MHESampleLeavingAnInjectionOfTheMethod)
{
    UseThreeInjections();
    Prepare(kMHEMethod);
    // The sample asks for two injections while the method makes three, yet the first two draws
    // pass. The mismatch shows only when another sample arrives with one injection still open.
    Inject(1, 2, L"1", {"CR", "VIAL 1,3", "START", "START", "START"});
    Inject(1, 2, L"1", {});
    // The next sample comes while one injection of the method is left.
    ASSERT_EQ(queueChanged(2, 2, 1000.0f, L"2"), S_OK);
    ASSERT_EQ(enableRun(), S_OK);
    EXPECT_EQ(drawSample(L"2"), S_OK);
    EXPECT_EQ(collectIds(), (Ids{{3, 10031}}));
    EXPECT_TRUE(impl().MHEMismatch());
    ExpectReceived({}, "nothing injected");
}

TEST_F(Runs, MHESampleOfOneInjectionIsReportedAtTheEndOfItsRun)
{
    Prepare(kMHEMethod);
    ASSERT_EQ(queueChanged(1, 1, 1000.0f, L"1"), S_OK);
    ASSERT_EQ(enableRun(), S_OK);
    // The draw is accepted although the method counts three injections and the sample asks for
    // one.
    ASSERT_EQ(drawSample(L"1"), S_OK);
    // The check that finds the run over reports the mismatch and leaves the
    // status unwritten; the next call reports the ready state.
    StatusPoll poll{};
    // `getStatus` presets the status to -1, so that value means the driver did not write it. The
    // limit of 100 calls keeps the loop from running on if this never happens.
    int calls = 0;
    do {
        poll = getStatus();
        ++calls;
    } while (poll.status != -1 && calls < 100);
    EXPECT_EQ(calls, 35);
    EXPECT_EQ(poll.hr, S_OK);
    EXPECT_EQ(poll.pending, 0);
    EXPECT_EQ(getStatus().status, svxrun::kReady);
    EXPECT_EQ(collectIds(), (Ids{{3, 10031}}));
    // Reporting at the end of the run also clears the count and the mismatch. In the two tests
    // above, where a draw was refused, the mismatch stays set.
    EXPECT_EQ(impl().MHEInjections(), 0);
    EXPECT_FALSE(impl().MHEMismatch());
}

TEST_F(Runs, ProgressiveRunSendsTheFirstVialOnly)
{
    UseThreeInjections();
    Prepare(Method({{Mode(L"0"), Mode(L"1")}}));
    // Here the samples differ but the sampler's run is one: "VIAL 1,3" covers vials 1 to 3, so the
    // draws of vials 2 and 3 only follow it and send nothing.
    Inject(1, 1, L"1", {"CR", "VIAL 1,3", "START", "START", "START"});
    Inject(2, 1, L"2", {});
    Inject(3, 1, L"3", {});
    EXPECT_TRUE(collect().empty());
}

}  // namespace
