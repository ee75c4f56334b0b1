// The frame of the host methods: the diagnosis line, the trace lines and the
// re-read of the trace switches, as the logs show them for single calls.
#include "driver_fixture.h"

using namespace plat;
using namespace drivertest;

namespace {

// The part shared by the start and end lines of the inner status check; the tests put the "Start
// Of: " or "End Of: " in front.
const std::string kCheck =
    "CNQSVXInstr::Check if the system is able to communicate with the instrument and get the current status of it";

class Frame : public DriverTest {
protected:
    // The logs are removed after Identify, so each test sees only the lines of its own calls.
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(identify(), S_OK);
        std::filesystem::remove(TracePath());
        std::filesystem::remove(DiagnosisPath("HSHeron_At_5"));
    }
};

// The status check must open and close inside the outer frame, and before the set point check
// begins.
TEST_F(Frame, OneCallWritesItsDiagnosisLineAndItsTraceFrame)
{
    char ready = 0;
    ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_EQ(Diagnosis(), (std::vector<std::string>{"CNQSVXInstr::AtMethodConditions\t"}));
    const std::vector<std::string> trace = Trace();
    // Stops the test here if there is no trace, since taking the front of an empty vector is
    // undefined.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "Start Of: CNQSVXInstr::AtMethodConditions()");
    EXPECT_EQ(trace[1], "Start Of: " + kCheck);
    // Find gives a position, and the vector's size when the line is missing, so a lost start line
    // fails this comparison too.
    EXPECT_LT(Find(trace, "Start Of: " + kCheck), Find(trace, "End Of: " + kCheck));
    EXPECT_LT(Find(trace, "End Of: " + kCheck), Find(trace, "Start Of: NQXSVXSystemBase::CheckSetPointStatus()"));
    EXPECT_EQ(trace.back(), "End Of: CNQSVXInstr::AtMethodConditions()");
}

TEST_F(Frame, GetErrorInfoWritesOnlyItsDiagnosisLineAndTheMessagesHandedOver)
{
    ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK);
    // Marks where the trace stood before the collection, so that only the lines added by it are
    // compared.
    const size_t before = Trace().size();
    EXPECT_EQ(collect().size(), 1u);
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(std::vector<std::string>(trace.begin() + before, trace.end()),
              (std::vector<std::string>{"Sending error message to Empower",
                                        "System encounters invalid parameters. System may not work properly."}));
    EXPECT_EQ(Diagnosis(), (std::vector<std::string>{"CNQSVXInstr::AtMethodConditions\t",
                                                     "CNQSVXInstr::GetErrorInfo\t"}));
}

// Queuing one message writes its text twice, after a single heading line. The null pointer makes
// the method leave early, so its frame stays open.
TEST_F(Frame, AMessageIsTracedWhenQueued)
{
    ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK);
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "Start Of: CNQSVXInstr::AtMethodConditions()",
                           "Logging error message to MsgCenter",
                           "System encounters invalid parameters. System may not work properly.",
                           "System encounters invalid parameters. System may not work properly.",
                       }))
        << "no End Of line on the early return";
    EXPECT_TRUE(collect().size() == 1);
}

TEST_F(Frame, AChangeOfTheExecutionTraceSwitchTakesEffectWithTheNextCall)
{
    char ready = 0;
    // The driver is already identified; the switch takes effect without another Identify because
    // the call reads it afresh.
    SetSwitch(L"SVXHSExecutionTraceLog", L"0");
    ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_TRUE(Trace().empty());
    SetSwitch(L"SVXHSExecutionTraceLog", L"1");
    ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_EQ(Trace().front(), "Start Of: CNQSVXInstr::AtMethodConditions()");

    // Terminate does not read the switch again: it follows the last call's.
    SetSwitch(L"SVXHSExecutionTraceLog", L"0");
    // This call makes the driver remember the switch as off. Terminate then goes by that
    // remembered value, although the switch is back on by the time it runs.
    ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    std::filesystem::remove(TracePath());
    SetSwitch(L"SVXHSExecutionTraceLog", L"1");
    ASSERT_EQ(driver()->Terminate(), S_OK);
    EXPECT_TRUE(Trace().empty());
    // Identify reads it first.
    ASSERT_EQ(identify(), S_OK);
    EXPECT_EQ(Trace().front(), "Start Of: CNQSVXInstr::Identify(HS Heron@5)");
}

// The number of diagnosis lines tells the state of the switch: the first call adds one, the call
// after Identify with the switch off adds none, and the one after it is on again brings the count
// to 2.
TEST_F(Frame, TheInstrumentLogSwitchIsReadByIdentify)
{
    char ready = 0;
    SetSwitch(L"SVXHSTraceLog", L"0");
    ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_EQ(Diagnosis().size(), 1u) << "still on until the next Identify";
    ASSERT_EQ(identify(), S_OK);
    ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_EQ(Diagnosis().size(), 1u) << "off";
    SetSwitch(L"SVXHSTraceLog", L"1");
    ASSERT_EQ(identify(), S_OK);
    ASSERT_EQ(driver()->AtMethodConditions(&ready), S_OK);
    EXPECT_EQ(Diagnosis().size(), 2u);
}

}  // namespace
