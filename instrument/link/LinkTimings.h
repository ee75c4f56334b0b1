// The instrument link's timings in one place, so that tests can shorten them.
// Only tests change them (SetLinkTimingsForTest / ScopedLinkTimings); everyone
// else reads the defaults through LinkTimingsNow(). Reads and writes are
// thread-safe.
#pragma once

#include <cstdint>

struct LinkTimings {
    // How long SendCommand waits for the reader to deliver a reply.
    uint32_t replyWaitMs = 10000;
    // The port's time-outs before every read (and for every write): a one-byte
    // read waits at most readMultiplierMs + readConstantMs.
    uint32_t readIntervalMs = 1000;
    uint32_t readMultiplierMs = 1000;
    uint32_t readConstantMs = 1000;
    uint32_t writeMultiplierMs = 1000;
    uint32_t writeConstantMs = 1000;
    // The reader thread's sleep before every wait for a read request.
    uint32_t readerSleepMs = 50;
    // Scale of the instrument operations' plain sleeps (10, 20, 50 ms), percent.
    uint32_t operationSleepPercent = 100;
};

// The timings in force (a consistent copy).
LinkTimings LinkTimingsNow();

// Replaces the timings (tests only).
void SetLinkTimingsForTest(const LinkTimings& timings);

// `ms` scaled by operationSleepPercent (the sleeps of the instrument operations).
uint32_t OperationSleepMs(uint32_t ms);

// Installs `timings` for a scope and restores the previous ones at its end.
class ScopedLinkTimings {
public:
    explicit ScopedLinkTimings(const LinkTimings& timings);
    ~ScopedLinkTimings();
    ScopedLinkTimings(const ScopedLinkTimings&) = delete;
    ScopedLinkTimings& operator=(const ScopedLinkTimings&) = delete;

private:
    LinkTimings m_previous;
};
