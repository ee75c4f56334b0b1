#include "platform/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

class FakeClock : public plat::Clock {
public:
    plat::LocalTime now;
    uint32_t tick = 0;
    plat::LocalTime Now() override { return now; }
    uint32_t TickCount() override { return tick; }
};

// Installs a clock for one test and always restores the system clock.
class ScopedClock {
public:
    explicit ScopedClock(plat::Clock& clock) { plat::SetClockForTest(&clock); }
    ~ScopedClock() { plat::SetClockForTest(nullptr); }
};

uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

TEST(TimeStamps, BothLogFormats) {
    struct Case {
        plat::LocalTime t;
        const wchar_t* unpadded;
        const wchar_t* padded;
    };
    const Case cases[] = {
        {{2023, 3, 7, 9, 5, 3, 999}, L"2023-3-7, 9:5:3", L"2023-03-07, 09:05:03"},
        {{1999, 12, 31, 23, 59, 59, 0}, L"1999-12-31, 23:59:59", L"1999-12-31, 23:59:59"},
        {{2024, 1, 1, 0, 0, 0, 0}, L"2024-1-1, 0:0:0", L"2024-01-01, 00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::StampUnpadded(c.t), c.unpadded);
        EXPECT_EQ(plat::StampPadded(c.t), c.padded);
    }
}

TEST(TimeClock, InstalledClockServesNowAndTickCountUntilRestored) {
    FakeClock fake;
    fake.now = {2020, 2, 29, 12, 34, 56, 789};
    fake.tick = 0xFFFFFFF0u;
    {
        ScopedClock scope(fake);
        const plat::LocalTime t = plat::Now();
        EXPECT_EQ(t.year, 2020);
        EXPECT_EQ(t.day, 29);
        EXPECT_EQ(t.millisecond, 789);
        const uint32_t start = plat::TickCount();
        fake.tick += 0x20;  // wraps past 2^32
        EXPECT_EQ(plat::TickCount(), 0x10u);
        EXPECT_EQ(static_cast<uint32_t>(plat::TickCount() - start), 0x20u);
    }
    EXPECT_NE(plat::Now().year, 2020);
}

// The system tick count is CLOCK_MONOTONIC in milliseconds, truncated to 32 bits.
TEST(TimeClock, SystemTickCountFollowsTheMonotonicClock) {
    const uint32_t before = static_cast<uint32_t>(MonotonicMs());
    const uint32_t tick = plat::TickCount();
    const uint32_t after = static_cast<uint32_t>(MonotonicMs());
    EXPECT_LE(static_cast<uint32_t>(tick - before), static_cast<uint32_t>(after - before));
}

// The seconds of CLOCK_REALTIME. Not time(): that reads the coarse clock, which
// may still show the last second for a moment after the precise clock (the one
// Now reads) has entered the next.
time_t RealtimeSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

TEST(TimeClock, SystemNowIsLocalTime) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const time_t first = RealtimeSeconds();
        const plat::LocalTime t = plat::Now();
        if (RealtimeSeconds() != first) continue;  // crossed a second: try again
        tm local{};
        localtime_r(&first, &local);
        EXPECT_EQ(t.year, local.tm_year + 1900);
        EXPECT_EQ(t.month, local.tm_mon + 1);
        EXPECT_EQ(t.day, local.tm_mday);
        EXPECT_EQ(t.hour, local.tm_hour);
        EXPECT_EQ(t.minute, local.tm_min);
        EXPECT_EQ(t.second, local.tm_sec);
        EXPECT_GE(t.millisecond, 0);
        EXPECT_LT(t.millisecond, 1000);
        return;
    }
    FAIL() << "the second never stood still";
}

TEST(TimeSleep, SleepsAtLeastTheTimeAsked) {
    const auto start = std::chrono::steady_clock::now();
    plat::Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    plat::Sleep(0);  // yields and returns
}

// Readers on other threads may use the clock while a test swaps it.
TEST(TimeClock, SwappingTheClockWhileOtherThreadsReadIt) {
    FakeClock fake;
    fake.tick = 7;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            (void)plat::TickCount();
            (void)plat::Now();
        }
    });
    for (int i = 0; i < 200; ++i) {
        plat::SetClockForTest(&fake);
        plat::SetClockForTest(nullptr);
    }
    stop = true;
    reader.join();
}

}  // namespace
