// CallWatch: the driver call in progress, seen from beside it.
//
// A stop request's acknowledgement names the call in progress and how long it
// may still take, and a call that a stop request may cut short is asked to (a
// release's wait for standby ends with the driver's Stop). While the sampler
// leaves a query unanswered the progress says so: once when a call has waited
// 3 s, then every 5 s while the outage lasts (until 5 s pass without a call
// that waits), which query is left unanswered, for how long, and since when.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/Progress.h"

namespace svxhost {

class CCallWatch {
public:
    explicit CCallWatch(CProgress& progress);
    ~CCallWatch();
    CCallWatch(const CCallWatch&) = delete;
    CCallWatch& operator=(const CCallWatch&) = delete;

    // The last line the sampler received, where svxhost sees it (its built-in
    // sampler); without it the query is not named.
    void SetLastLine(std::function<std::string()> lastLine);

    // One driver call, for its scope. `name` is the host interface's method;
    // `onStop`, when given, is run on the watch's thread when a stop request
    // comes while the call is in progress (the driver's Stop, which ends a
    // release's wait for standby).
    class Call {
    public:
        Call(CCallWatch& watch, const char* name, std::function<void()> onStop = {});
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        CCallWatch& m_watch;
    };

    // `call()` as the driver call `name`, watched; what it returns.
    template <class F>
    decltype(auto) Calling(const char* name, F&& call) {
        const Call watched(*this, name);
        return call();
    }

    // "waiting for the instrument call in progress, at most N s (NAME)", or
    // "" with no call in progress.
    std::string InProgress() const;

private:
    using Clock = std::chrono::steady_clock;
    void Watch();
    void Acknowledge();
    // The text of a note on the outage (`first`: its start).
    std::string Note(Clock::time_point now, bool first);

    CProgress& m_progress;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::function<std::string()> m_lastLine;
    const char* m_call = nullptr;  // in progress, else null
    Clock::time_point m_callStart;
    unsigned m_callId = 0;         // counts the calls
    std::function<void()> m_onStop;  // of the call in progress
    bool m_stopDuringCall = false;   // m_onStop is to run
    // The outage: since the first call that waited, the last time a call
    // waited, the last note; the last call that waited, its query and how long.
    bool m_outage = false;
    Clock::time_point m_outageStart, m_lastWait, m_lastNote;
    unsigned m_waitingId = 0;
    const char* m_waitingCall = "";
    std::string m_waitingQuery;
    Clock::duration m_waited{};
    std::thread m_thread;
};

}  // namespace svxhost
