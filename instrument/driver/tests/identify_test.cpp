// Identify, AtMethodConditions and Terminate against the simulated sampler.
#include "driver_fixture.h"

#include <dirent.h>

using namespace plat;
using namespace drivertest;

namespace {

const std::wstring kInvalidParameters = L"System encounters invalid parameters. System may not work properly.";
const std::wstring kUnableToConnect = L"Unable to connect the instrument.";

// Threads of this process.
int ThreadCount()
{
    // Linux lists one entry per thread in this directory. The names "." and ".." are skipped, and
    // the result is 0 if the directory cannot be opened.
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// Port 9 is registered for the whole suite, so each test can choose between a working sampler and
// a port that fails only when it is opened.
class IdentifyTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // COM9 names a device that does not exist.
        ASSERT_TRUE(svxsim::RegisterComPort("/nonexistent/ttySVX", 9));
    }
};

TEST_F(IdentifyTest, AddressTable)
{
    struct Case {
        const wchar_t* address;
        HRESULT result;
        // The -1 is what RunState gives for an object whose Identify failed.
        int runState;  // -1: no system object
        const char* prefix;
        int port;
    };
    const Case cases[] = {
        {L"HS Lark@5", S_OK, svxrun::kReady, "HSLark_At_5", 5},
        {L"HS Heron@3", S_OK, svxrun::kReady, "HSHeron_At_3", 3},
        {L"", E_FAIL, -1, "", 0},
        // The port is opened by the operations, not by Identify.
        {L"HS Heron@9", S_OK, svxrun::kReady, "HSHeron_At_9", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.address));
        // Each row needs its own object, because a second Identify on the same one keeps the first
        // system object and port.
        hostapi::IInstrument2* object = Create();
        std::filesystem::remove(TracePath());
        EXPECT_EQ(Identify(object, c.address), c.result);
        EXPECT_EQ(RunState(object), c.runState);
        const std::string address = ToUtf8(c.address);
        // A failed Identify leaves only its start line; the inner step and the end line appear on
        // success alone.
        std::vector<std::string> expected = {"Start Of: CNQSVXInstr::Identify(" + address + ")"};
        if (c.result == S_OK)
            expected.insert(expected.end(), {"Start Of: CNQSVXInstr::Identify the instrument",
                                             "End Of: CNQSVXInstr::Identify the instrument",
                                             "End Of: CNQSVXInstr::Identify()"});
        EXPECT_EQ(Trace(), expected);
        // Identify writes no diagnosis line of its own.
        for (const std::string& line : Diagnosis(c.prefix))
            EXPECT_NE(line.rfind("CNQSVXInstr::", 0), 0u) << line;
        if (c.result == S_OK) {
            // The number after the @ becomes the port, so HS Lark@5 gives 5.
            EXPECT_EQ(Impl(object).System()->GetPortNumber(), c.port);
            EXPECT_TRUE(Collect(object).empty()) << "nothing queued";
        } else {
            // Without a system object the queue cannot be read, so E_FAIL is the expected answer
            // of GetErrorInfo here.
            EXPECT_TRUE(Collect(object, E_FAIL).empty());
        }
    }
}

// The name and port are fixed by the first Identify; a later one with another address moves only
// the log files. Changing instruments takes a Terminate in between or a new object.
TEST_F(IdentifyTest, ASecondIdentifyKeepsTheSystemObjectAndChangesOnlyThePrefix)
{
    ASSERT_EQ(identify(L"HS Heron@5"), S_OK);
    const CNQXSVXSystemBase* first = impl().System();
    ASSERT_EQ(identify(L"HS Lark@9"), S_OK);
    EXPECT_EQ(impl().System(), first);
    EXPECT_EQ(impl().System()->GetSystemName(), L"HS Heron");
    EXPECT_EQ(impl().System()->GetPortNumber(), 5);
    EXPECT_EQ(runState(), svxrun::kReady);
    // Still COM5's sampler, now logged under the new prefix.
    char ready = 0;
    // Ready comes back as 1, which the port 9 named in the second address could not give.
    EXPECT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(Diagnosis("HSLark_At_9").front(), "CNQSVXInstr::AtMethodConditions\t");
    EXPECT_TRUE(Diagnosis("HSHeron_At_5").empty());
}

// One status request is enough to find the sampler ready, and the poll changes neither the
// counters nor the busy state.
TEST_F(IdentifyTest, AtMethodConditionsOnAStandbySampler)
{
    ASSERT_EQ(identify(), S_OK);
    // The ready answer below rests on this starting state, so the test stops if it does not hold.
    ASSERT_EQ(sim.State(), 1) << "the sampler starts in standby";
    char ready = 0;
    EXPECT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(runState(), svxrun::kReady);
    EXPECT_EQ(impl().InjectionCount(), 0);
    EXPECT_EQ(impl().StatusCalls(), 0);
    EXPECT_FALSE(impl().System()->IsBusy());
    EXPECT_EQ(sim.Lines(), (std::vector<std::string>{"SR"}));
    EXPECT_TRUE(collect().empty());
}

// A sampler that does not answer and a port that does not open look the same to the host: S_OK,
// ready 0, run state kNotFound and one message. No failure mark is set.
TEST_F(IdentifyTest, AtMethodConditionsOnASilentOrUnreachableSampler)
{
    struct Case { const char* name; const wchar_t* address; const char* prefix; bool silent; };
    const Case cases[] = {
        {"silent sampler", L"HS Heron@5", "HSHeron_At_5", true},
        {"port that cannot open", L"HS Heron@9", "HSHeron_At_9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first row needs the fault; the second fails through its address.
        if (c.silent)
            sim.SetFault("SR", svxsim::Fault::Silence);
        hostapi::IInstrument2* object = Create();
        ASSERT_EQ(Identify(object, c.address), S_OK);
        char ready = 1;  // a host's leftover "ready"
        EXPECT_EQ(object->AtMethodConditions(&ready), S_OK);
        EXPECT_EQ(ready, 0);
        EXPECT_EQ(RunState(object), svxrun::kNotFound);
        EXPECT_FALSE(Impl(object).System()->IsBusy());
        EXPECT_FALSE(Impl(object).FailureRaised());
        EXPECT_EQ(Collect(object), (std::vector<Message>{{3, 10001, kUnableToConnect}}));
        const std::vector<std::string> log = Diagnosis(c.prefix);
        // Find gives the size of the log when the line is missing, so unequal means it was
        // written.
        EXPECT_NE(Find(log, "CNQSVXInstr::AtMethodConditions\tSetting Notfound"), log.size());
        // The trace leaves without the end lines.
        const std::vector<std::string> trace = Trace();
        // Here equality is wanted: the end line must not appear, because the method leaves early.
        EXPECT_EQ(Find(trace, "End Of: CNQSVXInstr::AtMethodConditions()"), trace.size());
        // The simulated sampler outlives the row, so the silence has to be lifted by hand.
        sim.ClearFaults();
    }
}

TEST_F(IdentifyTest, AtMethodConditionsWithoutPointerOrSystemObject)
{
    // Before Identify: the null pointer is still reported, the poll fails.
    char ready = 7;
    // E_FAIL leaves ready at 7, unlike an unreachable sampler, which returns S_OK and sets it to
    // 0. A host can tell the two apart by the result.
    EXPECT_EQ(driver()->AtMethodConditions(&ready), E_FAIL);
    EXPECT_EQ(ready, 7);
    ASSERT_EQ(identify(), S_OK);
    EXPECT_EQ(driver()->AtMethodConditions(nullptr), S_OK);
    EXPECT_TRUE(impl().FailureRaised());
    EXPECT_EQ(runState(), svxrun::kReady) << "the run state is left alone";
    // The null pointer is caught before any command goes out.
    EXPECT_TRUE(sim.Lines().empty()) << "nothing was sent";
    EXPECT_EQ(collect(), (std::vector<Message>{{2, 10100, kInvalidParameters}}));
    // After Terminate: again without a system object.
    ASSERT_EQ(driver()->Terminate(), S_OK);
    EXPECT_EQ(driver()->AtMethodConditions(&ready), E_FAIL);
    EXPECT_EQ(ready, 7);
}

TEST_F(IdentifyTest, TerminateTwice)
{
    ASSERT_EQ(identify(), S_OK);
    char ready = 0;
    // Leaves a message in the queue that Terminate has to discard; the last check of this test
    // would find it otherwise.
    ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK);
    // Both calls must write all five lines, so the second one runs through the same steps even
    // though there is nothing left to disconnect or destroy.
    const std::vector<std::string> steps = {
        "Start Of: CNQSVXInstr::Terminate()",
        "CNQSVXInstr::Terminate() disconnected",
        "CNQSVXInstr::Terminate() errorlisted",
        "CNQSVXInstr::Terminate() destructed system",
        "End Of: CNQSVXInstr::Terminate()",
    };
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        // Each round starts with an empty trace, while the diagnosis log is left to grow and is
        // compared after both.
        std::filesystem::remove(TracePath());
        EXPECT_EQ(driver()->Terminate(), S_OK);
        EXPECT_EQ(Trace(), steps);
        EXPECT_EQ(impl().System(), nullptr);
    }
    // The second call has no instrument left, so only its own line.
    EXPECT_EQ(Diagnosis(), (std::vector<std::string>{"CNQSVXInstr::AtMethodConditions\t", "CNQSVXInstr::Terminate\t",
                                                     "CNQXSVXSystemBase::DisconnectAll\tDisconnecting all",
                                                     "CNQSVXInstr::Terminate\t"}));
    // A new Identify starts afresh, with empty queues.
    ASSERT_EQ(identify(), S_OK);
    EXPECT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(collect().empty());
}

TEST_F(IdentifyTest, ReleasedWithoutTerminateTheLinkStops)
{
    // Counted before Identify, so the reader thread that Identify starts shows up as exactly one
    // more.
    const int before = ThreadCount();
    ASSERT_EQ(identify(), S_OK);
    EXPECT_EQ(ThreadCount(), before + 1) << "the reader runs";
    char ready = 0;
    ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    // Drops the fixture's objects without a Terminate. Destroying the driver must then stop and
    // join the reader itself, or the thread would go on after its owner is gone.
    objects.clear();
    EXPECT_EQ(ThreadCount(), before) << "the reader was joined";
    // The sampler's line is free: a new object talks to it at once.
    sim.ClearTranscript();
    ASSERT_EQ(identify(), S_OK);
    EXPECT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    // A ready answer shows that the old object no longer holds the port or takes the replies meant
    // for the new one.
    EXPECT_EQ(ready, 1);
}

}  // namespace
