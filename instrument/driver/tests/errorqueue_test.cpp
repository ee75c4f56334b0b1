// The error queue as the host meets it: GetErrorInfo's order, its all-or-nothing
// hand-over, the failure and reported marks, and the texts of the messages.
#include "driver_fixture.h"

using namespace plat;
using namespace drivertest;

namespace {

const std::wstring kInvalidParameters = L"System encounters invalid parameters. System may not work properly.";
const std::wstring kUnableToConnect = L"Unable to connect the instrument.";
const std::wstring kCannotCollect = L"System unable to collect all the errors.";

class ErrorQueue : public DriverTest {
protected:
    // A driver identified on COM9, whose device does not exist.
    void IdentifyUnreachable()
    {
        ASSERT_TRUE(svxsim::RegisterComPort("/nonexistent/ttySVX", 9));
        ASSERT_EQ(identify(L"HS Heron@9"), S_OK);
    }
    void RaiseInvalidParameters() { ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK); }
    void RaiseUnreachable()
    {
        char ready = 1;
        ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    }
};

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
    hostapi::_InstrErrorInfo* errors = reinterpret_cast<hostapi::_InstrErrorInfo*>(0x1234);
    EXPECT_EQ(driver()->GetErrorInfo(&count, &errors), S_OK);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(errors, reinterpret_cast<hostapi::_InstrErrorInfo*>(0x1234));
}

TEST_F(ErrorQueue, NeedsASystemObjectAndBothPointers)
{
    RaiseInvalidParameters();  // queued before Identify
    int32_t count = 77;
    hostapi::_InstrErrorInfo* errors = nullptr;
    EXPECT_EQ(driver()->GetErrorInfo(&count, &errors), E_FAIL);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(errors, nullptr);
    EXPECT_TRUE(impl().FailureRaised());
    EXPECT_FALSE(impl().FailureReported()) << "marks unchanged";

    IdentifyUnreachable();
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
    RaiseUnreachable();  // no failure mark
    EXPECT_FALSE(impl().FailureRaised());
    EXPECT_EQ(collect().size(), 1u);
    EXPECT_FALSE(impl().FailureReported());

    RaiseInvalidParameters();  // with the failure mark
    EXPECT_TRUE(impl().FailureRaised());
    EXPECT_FALSE(impl().FailureReported()) << "not before the host collected it";
    EXPECT_EQ(collect().size(), 1u);
    EXPECT_TRUE(impl().FailureReported());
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
        InjectAllocationFailure(c.allocator, c.nth);
        EXPECT_EQ(driver()->GetErrorInfo(&count, &errors), S_OK);
        ClearAllocationFailures();
        EXPECT_EQ(count, 77);
        EXPECT_EQ(errors, nullptr);
        EXPECT_TRUE(impl().FailureRaised());
        EXPECT_FALSE(impl().FailureReported()) << "nothing was handed over";
    }
    const Message lost{3, 10001, kUnableToConnect};
    const Message failed{3, 10007, kCannotCollect};
    EXPECT_EQ(collect(), (std::vector<Message>{lost, lost, lost, failed, failed, failed}));
    EXPECT_TRUE(impl().FailureReported());
}

TEST_F(ErrorQueue, TerminateEmptiesTheQueue)
{
    IdentifyUnreachable();
    RaiseInvalidParameters();
    ASSERT_EQ(driver()->Terminate(), S_OK);
    IdentifyUnreachable();
    EXPECT_TRUE(collect().empty());
}

}  // namespace
