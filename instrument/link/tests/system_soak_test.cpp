// A long run of alternating set commands and queries against the simulated
// sampler: every query must get its own reply, none may be lost or go to the
// wrong query, nothing may hang. Run under ThreadSanitizer it also shows that
// the caller and the reader share nothing unguarded.
#include <atomic>
#include <string>
#include <thread>

#include "system_fixture.h"

using namespace systest;

namespace {

LinkTimings SoakTimings()
{
    LinkTimings t = FastTimings();
    t.replyWaitMs = 5000;   // no query should ever come near it
    t.readMultiplierMs = 5; // a set command's read to LF ends 10 ms after the last byte
    t.readConstantMs = 5;
    t.readerSleepMs = 1;
    return t;
}

class SystemSoak : public SystemTest {
protected:
    SystemSoak() : SystemTest(svxsim::Model::Heron, SoakTimings()) {}
};

}  // namespace

TEST_F(SystemSoak, ThousandAlternatingSetCommandsAndQueries)
{
    constexpr int kRounds = 1000;
    ASSERT_TRUE(system->ConnectToInstrument());

    // Another thread looks at the shared state all along.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done.load()) {
            (void)system->GetLastReply();
            (void)system->GetExpectedReplyId();
            (void)system->IsPortOpen();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    int lost = 0;
    int misattributed = 0;
    for (int i = 0; i < kRounds && lost + misattributed < 5; ++i) {
        const std::wstring value = std::to_wstring(i);
        EXPECT_EQ(system->SendCommand(L"MTMP " + value + L",110,100,0,40,280,0", kReadNone, L""), kSendUnanswered);
        // Every third round the reader is well inside the set command's read to
        // LF when the query goes out; otherwise the query may overtake it.
        if (i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (i % 7 == 3) {
            // Another keyword in between: a reply of the wrong query would fail it.
            if (system->SendCommand(L"VIAL", kReadLine, L"VIAL") != kSendAnswered)
                ++lost;
            else if (system->GetLastReply() != L"VIAL 1,110")
                ++misattributed;
        }
        if (system->SendCommand(L"MTMP", kReadLine, L"MTMP") != kSendAnswered) {
            ++lost;
            ADD_FAILURE() << "round " << i << ": no reply, last " << plat::ToUtf8(system->GetLastReply());
            continue;
        }
        if (parser().GetFieldValue(FieldTable::MTMP, 0) != value ||
            system->GetLastReply() != L"MTMP " + value + L",110,100,0,40,280,0") {
            ++misattributed;
            ADD_FAILURE() << "round " << i << ": " << plat::ToUtf8(system->GetLastReply());
        }
        if (i % 100 == 99) {
            // A closing and opening between rounds, while the reader may still be
            // inside the set command's read.
            ASSERT_TRUE(system->Disconnect());
            ASSERT_TRUE(system->ConnectToInstrument());
        }
    }
    done.store(true);
    watcher.join();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(misattributed, 0);

    const std::vector<std::string> lines = sim.Lines();
    ASSERT_GE(lines.size(), static_cast<size_t>(2 * kRounds));
    EXPECT_EQ(lines.back(), "MTMP");
    EXPECT_TRUE(system->DisconnectAll());
}
