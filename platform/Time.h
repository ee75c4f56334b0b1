// Time: local time stamps, the millisecond tick count and sleeping, with a
// clock that tests can replace.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct LocalTime {
    int year = 1970;     // four digits
    int month = 1;       // 1-12
    int day = 1;         // 1-31
    int hour = 0;        // 0-23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The source of "now" for the whole process. Tests install their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime Now() = 0;
    virtual uint32_t TickCount() = 0;
};

// Installs `clock` (not owned) as the process clock; nullptr restores the system
// clock. Only tests call this.
void SetClockForTest(Clock* clock);

LocalTime Now();

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
// Differences computed in uint32_t stay right across the wrap.
uint32_t TickCount();

// Sleeps the calling thread for `ms` milliseconds (0 yields).
void Sleep(uint32_t ms);

// "%d-%d-%d, %d:%d:%d" (no leading zeros): "2023-3-7, 9:5:3".
std::wstring StampUnpadded(const LocalTime& t);

// "%Y-%m-%d, %H:%M:%S" (zero padded): "2023-03-07, 09:05:03".
std::wstring StampPadded(const LocalTime& t);

}  // namespace plat
