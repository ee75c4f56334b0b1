/*
 * Follows the host's instrument calls from a thread of its own, telling the user when the sampler
 * leaves a call waiting and when that ends, and running a call's stop callback on a stop request.
 * A Call object publishes the current call under m_mutex and clears it again. Watch looks at that
 * state every 250 ms; Acknowledge, registered as the stop acknowledgement, reports the wait from
 * it and wakes the thread.
 */
#include "host/CallWatch.h"

#include <cmath>
#include <cstring>

#include "host/StopRequest.h"

namespace svxhost {

namespace {

// The longest a host call takes on a sampler that answers nothing (each query
// waits 10 s for its reply, and some are tried three times).
struct CallBound {
    const char* call;
    int seconds;
};
constexpr CallBound kCallBounds[] = {
    {"Identify", 10},          {"GetConfiguration", 30},   {"RequestExclusive", 10},
    {"SetupMethod", 70},       {"SampleQueueChanged", 10}, {"AtMethodConditions", 10},
    {"EnableRun", 10},         {"DrawSample", 30},         {"TriggerMethod", 10},
    {"GetStatus", 10},         {"GetStatusDetail", 10},    {"GetPostRunReport", 20},
    {"PrintPostRunReport", 10}, {"Stop", 10},              {"ReleaseExclusive", 20},
    {"Terminate", 10},
};
constexpr int kUnknownCallBound = 30;

int BoundOf(const char* call) {
    for (const CallBound& bound : kCallBounds)
        if (!std::strcmp(bound.call, call)) return bound.seconds;
    return kUnknownCallBound;
}

// A call that waits this long is waiting for an answer that does not come
// (an answered one takes milliseconds).
constexpr auto kWaiting = std::chrono::seconds(3);
// Notes while an outage lasts, and the quiet time that ends it.
constexpr auto kNoteEvery = std::chrono::seconds(5);
// How often the watch looks at the call in progress.
constexpr auto kTick = std::chrono::milliseconds(250);

long Seconds(std::chrono::steady_clock::duration d) {
    return std::lround(std::chrono::duration<double>(d).count());
}

}  // namespace

CCallWatch::CCallWatch(CProgress& progress) : m_progress(progress), m_thread([this] { Watch(); }) {
    SetStopAcknowledgement([this] { Acknowledge(); });
}

void CCallWatch::Acknowledge() {
    // InProgress locks m_mutex itself, so the message is put together before the lock below is
    // taken.
    const std::string call = InProgress();
    m_progress.Info(call.empty() ? "stopping" : "stopping: " + call);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_call || !m_onStop) return;
        m_stopDuringCall = true;
    }
    m_wake.notify_all();
}

CCallWatch::~CCallWatch() {
    SetStopAcknowledgement(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CCallWatch::SetLastLine(std::function<std::string()> lastLine) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastLine = std::move(lastLine);
}

// There is one slot for the current call, so Calls must not nest. The name is kept as a pointer
// and must outlive the Call.
CCallWatch::Call::Call(CCallWatch& watch, const char* name, std::function<void()> onStop) : m_watch(watch) {
    std::lock_guard<std::mutex> lock(watch.m_mutex);
    watch.m_call = name;
    watch.m_onStop = std::move(onStop);
    watch.m_callStart = Clock::now();
    ++watch.m_callId;
}

CCallWatch::Call::~Call() {
    std::lock_guard<std::mutex> lock(m_watch.m_mutex);
    m_watch.m_call = nullptr;
    m_watch.m_onStop = nullptr;
    // Cleared together with the callback, or Watch could wake after the call's end and invoke an
    // empty function.
    m_watch.m_stopDuringCall = false;
}

std::string CCallWatch::InProgress() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_call) return "";
    // DrawSample after 12 s gives 30 - 12 = 18; a call past its bound stays at 1.
    const long left = BoundOf(m_call) - Seconds(Clock::now() - m_callStart);
    return "waiting for the instrument call in progress, at most " + std::to_string(left < 1 ? 1 : left) +
           " s (" + m_call + ")";
}

void CCallWatch::Watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, kTick, [this] { return m_ending || m_stopDuringCall; });
        if (m_ending) break;
        if (m_stopDuringCall) {
            // Cleared before the callback runs, so one request runs it once and a further request
            // during it is still seen.
            m_stopDuringCall = false;
            const std::function<void()> onStop = m_onStop;
            lock.unlock();
            onStop();
            lock.lock();
            continue;
        }
        const Clock::time_point now = Clock::now();
        std::string note;
        if (m_call && now - m_callStart >= kWaiting) {
            // Compared by id, since the next call may have the same name. Name and query are
            // copied because notes can still be due after m_call is cleared. m_lastLine runs under
            // m_mutex and must not call back into a method that locks it.
            if (m_waitingId != m_callId) {
                m_waitingId = m_callId;
                m_waitingCall = m_call;
                m_waitingQuery = m_lastLine ? m_lastLine() : std::string();
            }
            m_waited = now - m_callStart;
            m_lastWait = now;
            if (!m_outage) {
                m_outage = true;
                m_outageStart = m_callStart;
                note = Note(now, true);
            }
        }
        if (m_outage && note.empty()) {
            // The 5 s of quiet exceed kWaiting, so unanswered calls in a row stay one outage: if
            // one ends at 10 s and the next starts at once, that one counts as waiting at 13 s.
            // Without a next call the outage closes at about 15 s and is reported as 10 s long.
            if (now - m_lastWait >= kNoteEvery) {
                m_outage = false;
                note = "the sampler answers again, after " + std::to_string(Seconds(m_lastWait - m_outageStart)) +
                       " s without an answer";
            } else if (now - m_lastNote >= kNoteEvery) {
                note = Note(now, false);
            }
        }
        if (note.empty()) continue;
        // Told without the lock: a stop request's acknowledgement reads the call.
        lock.unlock();
        m_progress.Info(note);
        lock.lock();
    }
}

// Needs m_mutex held; setting m_lastNote here restarts the interval to the next note.
std::string CCallWatch::Note(Clock::time_point now, bool first) {
    const std::string query = m_waitingQuery.empty() ? "its query" : m_waitingQuery;
    const std::string waited = std::to_string(Seconds(m_waited)) + " s";
    m_lastNote = now;
    if (first) return "the sampler leaves " + query + " unanswered: " + m_waitingCall + " has waited " + waited + " for it";
    return "still no answer from the sampler: " + query + " unanswered for " + waited + " (" + m_waitingCall +
           "), an outage of " + std::to_string(Seconds(now - m_outageStart)) + " s so far";
}

}  // namespace svxhost
