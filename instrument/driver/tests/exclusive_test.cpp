// RequestExclusive and ReleaseExclusive against the simulated sampler: who gets
// the instrument, the sample-set text the runs use, SEIZE, RELEASE and STOP,
// and the return to standby.
#include <algorithm>
#include <thread>

#include "session_fixture.h"

using namespace plat;
using namespace drivertest;

namespace {

using Ids = std::vector<std::pair<int, int>>;  // severity, id

// The expected sample set is the text between the SampleSet tags, while the whole request text is
// what the holder is compared with and receives on a grant.
const std::wstring kRequestA = L"<Request><SampleSet>Set A</SampleSet></Request>";
const std::wstring kRequestB = L"<Request><SampleSet>Set B</SampleSet></Request>";

class Exclusive : public SessionTest {
protected:
    // Reads the simulated sampler's own state, which is separate from the driver's Exclusive()
    // flag, so a test can check both ends of the link.
    bool Seized()
    {
        return sim.WithSampler([](svxsim::Sampler& s) { return s.IsSeized(); });
    }
};

TEST_F(Exclusive, BeforeIdentify)
{
    // The 7 is neither 0 nor 1, so finding it afterwards shows that the failing call did not write
    // the argument.
    char granted = 7;
    Bstr holder;
    EXPECT_EQ(requestExclusive(kRequestA, &granted, holder), E_FAIL);
    EXPECT_EQ(granted, 7);
    EXPECT_EQ(driver()->ReleaseExclusive(), E_FAIL);
    EXPECT_TRUE(collect(E_FAIL).empty());
    EXPECT_FALSE(sim.WaitForLines(1, 50));
}

TEST_F(Exclusive, Requests)
{
    struct Case {
        const char* name;
        std::wstring holder;   // the host's holder text on entry
        std::wstring request;
        char granted;
        std::wstring sampleSet;  // the text the runs use afterwards
        Lines sent;
    };
    // The rows run in order on one object, so a refused row must still show the sample set of the
    // grant before it: "another holder" asks for Set B and leaves Set A. A granted row without a
    // usable tag pair empties the text rather than keeping the old one. The holder comparison is
    // case-sensitive, as <request> against <Request> is refused.
    const Case cases[] = {
        {"empty holder", L"", kRequestA, 1, L"Set A", {"SEIZE"}},
        {"the holder again", kRequestA, kRequestA, 1, L"Set A", {"SEIZE"}},
        {"another holder", kRequestA, kRequestB, 0, L"Set A", {}},
        {"holder differing in case", kRequestB, L"<request><SampleSet>Set B</SampleSet></request>", 0, L"Set A", {}},
        {"no closing tag", L"", L"<SampleSet>Set C", 1, L"", {"SEIZE"}},
        {"single injection", L"", L"<SampleSet>Single Injection</SampleSet>", 1, L"Single Injection", {"SEIZE"}},
        {"tags reversed", L"", L"</SampleSet>x<SampleSet>", 1, L"", {"SEIZE"}},
        {"empty sample set", L"", L"<SampleSet></SampleSet>", 1, L"", {"SEIZE"}},
    };
    Prepare();
    ASSERT_EQ(enableRun(), S_OK);
    // Drawing vial 2 gives the first granted row a nonzero drawn vial to reset to 0.
    ASSERT_EQ(drawSample(L"2"), S_OK);
    ASSERT_EQ(impl().DrawnVial(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives a line still on its way from the step before up to 500 ms to arrive, so that it is
        // cleared here and not counted for this row. The result is ignored because a refused row
        // sends nothing.
        sim.WaitForLines(1, 500);
        sim.ClearTranscript();
        // Starting from kRunEnabled makes both outcomes visible: a grant moves the state to
        // kReady, a refusal leaves it.
        forceRunState(svxrun::kRunEnabled);
        const int16_t drawnBefore = impl().DrawnVial();
        Bstr holder(c.holder);
        const BSTR entered = holder.Get();
        char granted = 7;
        EXPECT_EQ(requestExclusive(c.request, &granted, holder), S_OK);
        EXPECT_EQ(granted, c.granted);
        EXPECT_EQ(impl().SampleSet(), c.sampleSet);
        ExpectReceived(c.sent);
        if (c.granted) {
            EXPECT_EQ(holder.Text(), c.request);
            EXPECT_EQ(runState(), svxrun::kReady);
            EXPECT_TRUE(impl().Exclusive());
            EXPECT_TRUE(system()->IsBusy());
            EXPECT_EQ(impl().DrawnVial(), 0);
        } else {
            // Compares the pointer as well as the text, so freeing the holder and putting back an
            // equal copy would fail here.
            EXPECT_EQ(holder.Get(), entered) << "the holder's text stays";
            EXPECT_EQ(holder.Text(), c.holder);
            EXPECT_EQ(runState(), svxrun::kRunEnabled);
            EXPECT_EQ(impl().DrawnVial(), drawnBefore);
        }
        EXPECT_TRUE(collect().empty());
    }
    EXPECT_TRUE(Seized());
}

TEST_F(Exclusive, ARefusedRequestLeavesTheHoldersInjectionAlone)
{
    Prepare();
    char granted = 0;
    Bstr holder;
    ASSERT_EQ(requestExclusive(kRequestA, &granted, holder), S_OK);
    // The holder's sample: the sampler's state went from 6 to 8, an injection.
    parser().ProcessResponseCommand(L"ST 1,2,1,6,80,160,150,40,280,0,0,30,0", 6);
    parser().ProcessResponseCommand(L"ST 1,2,1,8,80,160,150,40,280,0,0,60,0", 6);
    ASSERT_EQ(parser().IsInjectionDetected(), 1);
    // The holder still contains kRequestA, written by the first grant, which is why kRequestB is
    // refused here and kRequestA is granted again below.
    ASSERT_EQ(requestExclusive(kRequestB, &granted, holder), S_OK);
    EXPECT_EQ(granted, 0);
    EXPECT_EQ(parser().IsInjectionDetected(), 1);
    ASSERT_EQ(requestExclusive(kRequestA, &granted, holder), S_OK);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(parser().IsInjectionDetected(), 0) << "a granted request starts afresh";
}

TEST_F(Exclusive, SeizeFailingStillGrants)
{
    // COM9 names a device that does not exist.
    ASSERT_TRUE(svxsim::RegisterComPort("/nonexistent/ttySVX", 9));
    // Identify succeeds even for the missing device, so the failure first shows when the request
    // tries to seize.
    ASSERT_EQ(identify(L"HS Heron@9"), S_OK);
    forceRunState(svxrun::kRunEnabled);
    char granted = 0;
    Bstr holder;
    // The grant to the host and the seizing of the sampler are separate results: the host gets 1
    // and the holder text, while Exclusive() stays false, the run state is unchanged and the
    // failure arrives as a queued message.
    EXPECT_EQ(requestExclusive(kRequestA, &granted, holder), S_OK);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(holder.Text(), kRequestA);
    EXPECT_FALSE(impl().Exclusive());
    EXPECT_EQ(runState(), svxrun::kRunEnabled);
    EXPECT_TRUE(impl().FailureRaised());
    EXPECT_EQ(collect(), (std::vector<Message>{{3, 10011, L"SVX HS instrument cannot be seized."}}));
}

TEST_F(Exclusive, HolderCopyThatCannotBeMadeLeavesTheHolder)
{
    Prepare();
    Bstr holder;
    char granted = 7;
    Bstr request(kRequestA);
    // The request text is allocated before this line, so the injected failure falls on the
    // driver's copy for the holder and not on the test's own string.
    InjectAllocationFailure(Allocator::Bstr, 1);
    EXPECT_EQ(driver()->RequestExclusive(request.Get(), &granted, holder.InOut()), E_OUTOFMEMORY);
    ClearAllocationFailures();
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(granted, 7);
    EXPECT_FALSE(impl().Exclusive());
    ExpectReceived({}, "nothing seized");
}

TEST_F(Exclusive, MissingOutArguments)
{
    Prepare();
    Bstr holder;
    Bstr request(kRequestA);
    char granted = 0;
    // A missing out argument does not fail the call: it returns S_OK, queues message 10100 once
    // per call and sends nothing to the sampler.
    EXPECT_EQ(driver()->RequestExclusive(request.Get(), nullptr, holder.InOut()), S_OK);
    EXPECT_EQ(driver()->RequestExclusive(request.Get(), &granted, nullptr), S_OK);
    EXPECT_EQ(collectIds(), (Ids{{2, 10100}, {2, 10100}}));
    EXPECT_TRUE(impl().FailureReported());
    ExpectReceived({}, "nothing seized");
}

TEST_F(Exclusive, ReleaseInStandby)
{
    Prepare();
    char granted = 0;
    Bstr holder;
    ASSERT_EQ(requestExclusive(kRequestA, &granted, holder), S_OK);
    ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK);  // a failure mark to clear
    ExpectReceived({"SEIZE"});
    ASSERT_TRUE(Seized());

    // Releasing clears the failure mark raised above but not the message queued with it. In
    // standby the three RELEASE lines go out without a STOP or a status poll.
    EXPECT_EQ(driver()->ReleaseExclusive(), S_OK);
    ExpectReceived({"RELEASE", "RELEASE", "RELEASE"});
    EXPECT_FALSE(Seized());
    EXPECT_FALSE(impl().Exclusive());
    EXPECT_FALSE(impl().FailureRaised());
    EXPECT_FALSE(system()->IsBusy());
    EXPECT_EQ(runState(), svxrun::kReady);
    EXPECT_EQ(collectIds(), (Ids{{2, 10100}})) << "the queue stays for the host";
    EXPECT_EQ(getStatus().hr, S_OK) << "no failure left to report";
}

TEST_F(Exclusive, ReleaseAfterAnMHEMismatch)
{
    sim.WithSampler([](svxsim::Sampler& s) {
        s.SetScript({2, 3, 5, 6, 8, 9, 11, 13, 1});
        return 0;
    });
    Prepare(Method({{Mode(L"0"), Mode(L"2")}, {L"<InjectionNumber>1<", L"<InjectionNumber>1<"}}));
    // One injection in the method, two asked for: the second draw is refused.
    ASSERT_EQ(queueChanged(1, 2, 1000.0f, L"1"), S_OK);
    ASSERT_EQ(enableRun(), S_OK);
    ASSERT_EQ(drawSample(L"1"), S_OK);
    ASSERT_EQ(pollUntil(svxrun::kReady), 35);
    ASSERT_EQ(enableRun(), S_OK);
    ASSERT_EQ(drawSample(L"1"), S_OK);
    ASSERT_TRUE(impl().MHEMismatch());
    EXPECT_EQ(collectIds(), (Ids{{3, 10031}}));
    // Waits for the run's last lines before clearing, so that the transcript checked below holds
    // only what the release sends.
    sim.WaitForLines(5, 2000);
    sim.ClearTranscript();

    // The sampler still shows its Analysis Time: STOP each time, then a poll.
    EXPECT_EQ(driver()->ReleaseExclusive(), S_OK);
    ExpectReceived({"RELEASE", "RELEASE", "RELEASE", "STOP", "STOP", "SR"});
    EXPECT_FALSE(impl().MHEMismatch());
    EXPECT_FALSE(impl().FailureRaised());
    EXPECT_EQ(impl().MHEInjections(), 0);
    EXPECT_EQ(impl().InjectionCount(), 0);
    EXPECT_EQ(collect(), (std::vector<Message>{{3, 10031, L"Number of injections should be same in MHE mode."}}));
}

TEST_F(Exclusive, ReleaseOfASilentSamplerEndsItsWaitAtTheFirstUnansweredPoll)
{
    // Replaces the fixture's fast timings for this test; TearDown puts the defaults back.
    SetDriverTimings(SilentTimings());
    sim.SetFault("*", svxsim::Fault::Silence);
    ASSERT_EQ(identify(), S_OK);
    EXPECT_EQ(driver()->ReleaseExclusive(), S_OK);
    // No state was ever reported, so the stop goes out; a sampler that does not
    // answer cannot be waited for.
    ExpectReceived({"RELEASE", "RELEASE", "RELEASE", "STOP", "SR"});
    EXPECT_FALSE(impl().Exclusive());
    EXPECT_FALSE(system()->IsBusy());
    EXPECT_TRUE(collect().empty());
}

TEST_F(Exclusive, AStopFromAnotherThreadEndsTheWaitForStandby)
{
    Prepare();
    // The sampler shows its error state and never returns to standby; each
    // status reply takes 100 ms, so the twenty polls would take two seconds.
    sim.SetErrorState("5");
    Bstr detail;
    ASSERT_EQ(driver()->GetStatusDetail(nullptr, nullptr, detail.Put()), S_OK);
    ASSERT_EQ(system()->GetInstrumentState(), 16);
    // The delay starts only after GetStatusDetail has shown the driver the error state, so that
    // earlier exchange is not slowed and the transcript begins with the release.
    sim.SetReplyDelay(100);
    sim.SetFault("SR", svxsim::Fault::Delay);
    sim.ClearTranscript();

    // The host's stop comes while the release waits, holding the method lock.
    hostapi::IInstrument2* object = driver();
    std::thread caller([&] {
        // Five lines mean that the first SR has gone out, so Stop arrives while the release is
        // already waiting for standby.
        sim.WaitForLines(5, 5000);  // RELEASE x 3, STOP, the first poll
        EXPECT_EQ(object->Stop(static_cast<hostapi::_InstrStopType>(0)), S_OK);
    });
    EXPECT_EQ(driver()->ReleaseExclusive(), S_OK);
    // Joining before the transcript is read ensures that Stop has returned and that the locals
    // captured by reference outlive the thread.
    caller.join();
    const Lines sent = linesAfter(7);
    // Six is the five opening lines plus the final STOP; the assertion also keeps begin() + 5 and
    // back() within the vector.
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(Lines(sent.begin(), sent.begin() + 5), (Lines{"RELEASE", "RELEASE", "RELEASE", "STOP", "SR"}));
    EXPECT_LE(std::count(sent.begin(), sent.end(), "SR"), 3) << "the wait ended at the stop's poll";
    EXPECT_EQ(sent.back(), "STOP") << "then the stop itself";
    EXPECT_FALSE(impl().Exclusive());
    collect();
}

}  // namespace
