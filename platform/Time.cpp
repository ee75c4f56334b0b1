/*
 * Supplies local time, a millisecond counter, sleeping and time stamps. Now and TickCount go
 * through one atomic pointer, which starts at the system clock and which SetClockForTest can point
 * elsewhere. Sleep does not consult that pointer: it waits in real time even while a replacement
 * clock is installed.
 */
#include "platform/Time.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <sched.h>

#include <cerrno>

namespace plat {
namespace {

class SystemClock final : public Clock {
public:
    LocalTime Now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        time_t seconds = ts.tv_sec;
        localtime_r(&seconds, &local);
        LocalTime t;
        t.year = local.tm_year + 1900;
        t.month = local.tm_mon + 1;
        t.day = local.tm_mday;
        t.hour = local.tm_hour;
        t.minute = local.tm_min;
        t.second = local.tm_sec;
        t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
        return t;
    }

    uint32_t TickCount() override {
        timespec ts{};
        // The monotonic clock is not moved by setting the wall clock, so the difference between
        // two readings measures elapsed time.
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Truncation to 32 bits gives the GetTickCount wrap.
        const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        return static_cast<uint32_t>(ms);
    }
};

SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};

// The format must take six int values in this order; a text that does not fit the buffer gives an
// empty string.
std::wstring Stamp(const wchar_t* format, const LocalTime& t) {
    wchar_t buffer[96];
    const int n = swprintf(buffer, sizeof buffer / sizeof buffer[0], format, t.year, t.month, t.day,
                           t.hour, t.minute, t.second);
    return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

void SetClockForTest(Clock* clock) {
    g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release);
}

LocalTime Now() { return g_clock.load(std::memory_order_acquire)->Now(); }

uint32_t TickCount() { return g_clock.load(std::memory_order_acquire)->TickCount(); }

void Sleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec rest{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // An interrupted nanosleep stores the time left in rest, so the loop waits only for the
    // remainder.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

std::wstring StampUnpadded(const LocalTime& t) { return Stamp(L"%d-%d-%d, %d:%d:%d", t); }

std::wstring StampPadded(const LocalTime& t) { return Stamp(L"%04d-%02d-%02d, %02d:%02d:%02d", t); }

}  // namespace plat
