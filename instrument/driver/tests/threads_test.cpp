// Host calls from several threads at once on one driver object: the method
// lock lets one host method run at a time, each to its end.
#include "driver_fixture.h"

#include <thread>

using namespace plat;
using namespace drivertest;

namespace {

class Threads : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // Every query must be answered: room for a loaded machine.
        LinkTimings timings = FastTimings();
        timings.replyWaitMs = 5000;
        SetDriverTimings(timings);
    }
};

TEST_F(Threads, HostCallsOnOneObjectAreSerialised)
{
    ASSERT_EQ(identify(), S_OK);
    std::filesystem::remove(TracePath());
    sim.ClearTranscript();
    constexpr int kRounds = 15;
    hostapi::IInstrument2* object = driver();
    std::vector<std::thread> threads;
    std::atomic<int> notReady{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                char ready = 0;
                EXPECT_EQ(object->AtMethodConditions(&ready), S_OK);
                notReady += ready != 1;
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            EXPECT_EQ(Identify(object, L"HS Heron@5"), S_OK);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            EXPECT_TRUE(Collect(object).empty());
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(notReady.load(), 0);

    // Every framed call ran from its start to its end before the next began.
    const std::string amcStart = "Start Of: CNQSVXInstr::AtMethodConditions()";
    const std::string amcEnd = "End Of: CNQSVXInstr::AtMethodConditions()";
    const std::string idStart = "Start Of: CNQSVXInstr::Identify(HS Heron@5)";
    const std::string idEnd = "End Of: CNQSVXInstr::Identify()";
    std::string open;
    int calls = 0;
    for (const std::string& line : Trace()) {
        if (line == amcStart || line == idStart) {
            EXPECT_EQ(open, "") << line << " began inside " << open;
            open = line;
            ++calls;
        } else if (line == amcEnd || line == idEnd) {
            EXPECT_EQ(open, line == amcEnd ? amcStart : idStart) << line;
            open.clear();
        }
    }
    EXPECT_EQ(calls, 4 * kRounds);
    EXPECT_EQ(sim.Lines().size(), size_t(3 * kRounds)) << "one status query per conditions check";
    EXPECT_EQ(runState(), svxrun::kReady);
}

}  // namespace
