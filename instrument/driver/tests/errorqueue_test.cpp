// The error queue as the host meets it: GetErrorInfo's order, its all-or-nothing
// hand-over, the failure and reported marks, and the texts of the messages.
#include "driver_fixture.h"

#include "instrument/link/ControllerResources.h"

using namespace plat;
using namespace drivertest;

namespace {

const std::wstring kInvalidParameters = L"System encounters invalid parameters. System may not work properly.";
const std::wstring kUnableToConnect = L"Unable to connect the instrument.";
const std::wstring kCannotCollect = L"System unable to collect all the errors.";

// Two kinds of message feed these tests. A null ready pointer queues {2, 10100} and sets the
// failure mark, while a port that cannot be opened queues {3, 10001} and leaves that mark alone.
// Choosing between the helpers therefore also chooses whether the failure mark is set.
class ErrorQueue : public DriverTest {
protected:
    // A driver identified on COM9, whose device does not exist.
    void IdentifyUnreachable()
    {
        // Identify does not open the port, so it succeeds even on a path that does not exist. The
        // failure appears only with the first operation that talks to the instrument.
        ASSERT_TRUE(svxsim::RegisterComPort("/nonexistent/ttySVX", 9));
        ASSERT_EQ(identify(L"HS Heron@9"), S_OK);
    }
    // The call itself still returns S_OK; the host learns of the bad pointer only through the
    // queue.
    void RaiseInvalidParameters() { ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK); }
    void RaiseUnreachable()
    {
        // Starts at 1 so the variable does not already hold the answer of an unreachable
        // instrument, which is 0.
        char ready = 1;
        ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    }
};

// Two equal messages surround a different one, so a queue that merged duplicates or sorted by
// severity or id would fail here.
TEST_F(ErrorQueue, HandsOverEveryMessageInQueueOrderOnce)
{
    IdentifyUnreachable();
    RaiseInvalidParameters();
    RaiseUnreachable();
    RaiseInvalidParameters();
    const std::vector<Message> expected = {
        {2, 10100, kInvalidParameters}, {3, 10001, kUnableToConnect}, {2, 10100, kInvalidParameters}};
    EXPECT_EQ(collect(), expected);

    // An empty queue: S_OK and nothing written.
    int32_t count = 77;
    // A made-up non-null address that is never dereferenced. It shows that an empty queue does not
    // even reset the host's pointer to null.
    hostapi::_InstrErrorInfo* errors = reinterpret_cast<hostapi::_InstrErrorInfo*>(0x1234);
    EXPECT_EQ(driver()->GetErrorInfo(&count, &errors), S_OK);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(errors, reinterpret_cast<hostapi::_InstrErrorInfo*>(0x1234));
}

TEST_F(ErrorQueue, NeedsASystemObjectAndBothPointers)
{
    // This message outlives the failed GetErrorInfo and the Identify that follows, so the queue
    // does not depend on the system object being there.
    RaiseInvalidParameters();  // queued before Identify
    int32_t count = 77;
    hostapi::_InstrErrorInfo* errors = nullptr;
    EXPECT_EQ(driver()->GetErrorInfo(&count, &errors), E_FAIL);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(errors, nullptr);
    EXPECT_TRUE(impl().FailureRaised());
    EXPECT_FALSE(impl().FailureReported()) << "marks unchanged";

    IdentifyUnreachable();
    // Each pointer is left out in turn while the other is checked for stray writes. E_POINTER must
    // also leave the message queued, which the last collect proves.
    EXPECT_EQ(driver()->GetErrorInfo(nullptr, &errors), E_POINTER);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(driver()->GetErrorInfo(&count, nullptr), E_POINTER);
    EXPECT_EQ(count, 77);
    EXPECT_FALSE(impl().FailureReported());
    EXPECT_EQ(collect(), (std::vector<Message>{{2, 10100, kInvalidParameters}})) << "the message waited";
}

TEST_F(ErrorQueue, ReportedMarkOnlyWhenAFailureWasRaised)
{
    IdentifyUnreachable();
    // Collecting alone is not enough for the reported mark: this message is handed over, yet the
    // mark stays clear because no failure was raised.
    RaiseUnreachable();  // no failure mark
    EXPECT_FALSE(impl().FailureRaised());
    EXPECT_EQ(collect().size(), 1u);
    EXPECT_FALSE(impl().FailureReported());

    RaiseInvalidParameters();  // with the failure mark
    EXPECT_TRUE(impl().FailureRaised());
    EXPECT_FALSE(impl().FailureReported()) << "not before the host collected it";
    EXPECT_EQ(collect().size(), 1u);
    EXPECT_TRUE(impl().FailureReported());
    // Handing the message over adds the reported mark but does not take back the failure mark.
    EXPECT_TRUE(impl().FailureRaised());
    // Collecting an empty queue keeps both marks.
    EXPECT_TRUE(collect().empty());
    EXPECT_TRUE(impl().FailureRaised());
    EXPECT_TRUE(impl().FailureReported());
}

TEST_F(ErrorQueue, AllocationFailureLeavesTheQueueAndQueuesTheCollectionFailure)
{
    IdentifyUnreachable();
    RaiseUnreachable();
    RaiseUnreachable();
    RaiseUnreachable();
    // nth picks which allocation of that allocator fails. With three messages queued, failing the
    // third text means the array and two texts were already made, and the host must still receive
    // nothing.
    struct Case { const char* name; Allocator allocator; int nth; };
    const Case cases[] = {
        {"the array", Allocator::TaskMem, 1},
        {"the first text", Allocator::Bstr, 1},
        {"the third text", Allocator::Bstr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t count = 77;
        hostapi::_InstrErrorInfo* errors = nullptr;
        // Armed just before the call and cleared straight after it, so that only GetErrorInfo's
        // own allocations are hit.
        InjectAllocationFailure(c.allocator, c.nth);
        EXPECT_EQ(driver()->GetErrorInfo(&count, &errors), S_OK);
        ClearAllocationFailures();
        EXPECT_EQ(count, 77);
        EXPECT_EQ(errors, nullptr);
        // The unreachable messages set no failure mark, so in the first round the mark comes from
        // the failed collection itself.
        EXPECT_TRUE(impl().FailureRaised());
        EXPECT_FALSE(impl().FailureReported()) << "nothing was handed over";
    }
    const Message lost{3, 10001, kUnableToConnect};
    const Message failed{3, 10007, kCannotCollect};
    // Each of the three failed rounds adds one 10007 behind the untouched messages, so the queue
    // grows from 3 to 4, 5 and 6 entries, the oldest first.
    EXPECT_EQ(collect(), (std::vector<Message>{lost, lost, lost, failed, failed, failed}));
    EXPECT_TRUE(impl().FailureReported());
}

// The second Identify is needed to look into the queue at all, since GetErrorInfo answers E_FAIL
// without a system object.
TEST_F(ErrorQueue, TerminateEmptiesTheQueue)
{
    IdentifyUnreachable();
    RaiseInvalidParameters();
    ASSERT_EQ(driver()->Terminate(), S_OK);
    IdentifyUnreachable();
    EXPECT_TRUE(collect().empty());
}

}  // namespace

namespace {

// The library's own table, and a translation whose placeholders do not match
// the arguments: the text stays defined and reads nothing past them.
TEST(OperatorTextTest, FillsThePlaceholdersFromTheArgumentsGivenOnly)
{
    EXPECT_EQ(OperatorText(10036, {L"3", L"1.0", L"2.0", L"2.0"}),
              L"The Injection Volume for Vial position 3 in the instrument method is 1.0\u00B5L, but is 2.0\u00B5L in "
              L"the sample set method.  The injection volume of 2.0\u00B5L from the sample set method has been used "
              L"for the analysis.");
    // With no arguments the placeholder at the end becomes empty text and the words before it
    // stay, trailing space included.
    EXPECT_EQ(OperatorText(10004), L"Fatal error while stopping the instrument at position ");
    // Ids without a text, here 0 and 600001, give an empty string even when arguments come with
    // them.
    EXPECT_EQ(OperatorText(0), L"");
    EXPECT_EQ(OperatorText(600001, {L"x"}), L"");

    svxtest::TempDir dir;
    // A header line, then one line per text: the id, a tab and the text. The placeholders
    // deliberately outnumber the arguments and include kinds the library's own text does not use.
    std::ofstream(dir.File("lang.txt"), std::ios::binary)
        << "SVX-STRINGTABLE 1\n10036\t%s %d %s %s %s %s %x %n %q\n";
    ASSERT_TRUE(ControllerResources().LoadLanguageLibrary(dir.WFile("lang.txt")));
    // With two arguments, %s gives 3 and %d turns 1.0 into 1. The next four %s and the %x have no
    // argument and become empty, leaving the six spaces between them, while %n and %q stay as
    // written.
    const std::wstring text = OperatorText(10036, {L"3", L"1.0"});
    // Unloaded as soon as the text is built, so that the translation does not reach later lookups.
    ControllerResources().UnloadLanguageLibrary();
    EXPECT_EQ(text, L"3 1      %n %q");
}

}  // namespace
