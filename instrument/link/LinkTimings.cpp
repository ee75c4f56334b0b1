/*
 * Keeps one process-wide set of timings behind a mutex, both created on first use, and hands it
 * out by copy.
 */
#include "instrument/link/LinkTimings.h"

#include <mutex>

namespace {

std::mutex& TimingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

LinkTimings& Timings()
{
    static LinkTimings timings;
    return timings;
}

}  // namespace

LinkTimings LinkTimingsNow()
{
    std::lock_guard<std::mutex> lock(TimingsMutex());
    return Timings();
}

void SetLinkTimingsForTest(const LinkTimings& timings)
{
    std::lock_guard<std::mutex> lock(TimingsMutex());
    Timings() = timings;
}

uint32_t OperationSleepMs(uint32_t ms)
{
    // The 64-bit product cannot wrap; division rounds down, so 10 ms at 5 percent gives 0.
    const uint64_t scaled = static_cast<uint64_t>(ms) * LinkTimingsNow().operationSleepPercent / 100;
    return scaled > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled);
}

ScopedLinkTimings::ScopedLinkTimings(const LinkTimings& timings) : m_previous(LinkTimingsNow())
{
    SetLinkTimingsForTest(timings);
}

ScopedLinkTimings::~ScopedLinkTimings()
{
    // Nested scopes must end in reverse order, or an outdated copy is reinstated.
    SetLinkTimingsForTest(m_previous);
}
