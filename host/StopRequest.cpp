/*
 * Turns stop signals and closed pipes into one shared stop request that the rest of the program
 * polls or sleeps on. A detached thread waits for the signals and hands each to Record, which
 * keeps the first number, wakes sleepers and runs the acknowledgement; RequestStop enters at the
 * same point. A signal that finds a request already recorded goes to ExitAtOnce, which runs the
 * registered exit actions and ends the process. Separate mutexes guard the number, the
 * acknowledgement and the actions.
 */
#include "host/StopRequest.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace svxhost {

namespace {

struct StopState {
    std::mutex mutex;
    std::condition_variable stopped;
    int signal = 0;  // of the first request
    // Held while the acknowledgement is set or runs.
    std::recursive_mutex acknowledgeMutex;
    std::function<void()> acknowledge;
    // Held while an exit action is added, removed or run, and by Exclusive.
    std::recursive_mutex exitMutex;
    std::vector<const std::function<void()>*> actions;
};

// Never destroyed: the signal thread may use it while the process exits.
StopState& State() {
    static StopState* state = new StopState;
    return *state;
}

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Uses the system call rather than stdio, so it can't wait for a stream lock that another thread
// holds.
void Write(const char* text) {
    const ssize_t written = ::write(STDERR_FILENO, text, std::char_traits<char>::length(text));
    (void)written;
}

// True for the first request.
bool Record(int signal) {
    StopState& state = State();
    {
        // Released before the acknowledgement runs, so that the callback can call StopRequested
        // without deadlock.
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.signal != 0) return false;
        state.signal = signal;
    }
    state.stopped.notify_all();
    std::lock_guard<std::recursive_mutex> lock(state.acknowledgeMutex);
    if (state.acknowledge) state.acknowledge();
    else Write("svxhost: stopping\n");
    return true;
}

[[noreturn]] void ExitAtOnce(int signal) {
    StopState& state = State();
    Write("svxhost: stopped at once; the instrument may still be reserved\n");
    std::lock_guard<std::recursive_mutex> lock(state.exitMutex);
    for (const std::function<void()>* action : state.actions) (*action)();
    // Ends the process with exitMutex still held, so no scope can run its action again;
    // destructors, atexit handlers and stdio flushes are skipped.
    _exit(128 + signal);
}

void TakeSignals() {
    const sigset_t set = StopSignals();
    for (;;) {
        const int signal = sigwaitinfo(&set, nullptr);
        if (signal < 0) continue;  // EINTR
        if (!Record(signal)) ExitAtOnce(signal);
    }
}

}  // namespace

void InstallStopHandling() {
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(TakeSignals).detach();
}

void SetStopAcknowledgement(std::function<void()> acknowledge) {
    StopState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.acknowledgeMutex);
    state.acknowledge = std::move(acknowledge);
}

bool StopRequested() { return StopExitCode() != 0; }

int StopExitCode() {
    StopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.signal ? 128 + state.signal : 0;
}

void RequestStop(int signal) { Record(signal); }

void SleepUnlessStopped(uint32_t ms) {
    StopState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    // The predicate is tested before waiting too, so a request made earlier returns at once.
    state.stopped.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state.signal != 0; });
}

bool FlushOrStop(std::FILE* stream) {
    if (std::fflush(stream) == 0 && !std::ferror(stream)) return true;
    if (errno == EPIPE) RequestStop(SIGPIPE);
    return false;
}

CExitAction::CExitAction(std::function<void()> action) : m_action(std::move(action)) {
    StopState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.exitMutex);
    state.actions.push_back(&m_action);
}

CExitAction::~CExitAction() {
    StopState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.exitMutex);
    m_action();
    // The list holds addresses, so the entry is found by identity. Running and erasing under one
    // lock keeps ExitAtOnce from running the action a second time.
    std::erase(state.actions, &m_action);
}

void CExitAction::Exclusive(const std::function<void()>& body) {
    std::lock_guard<std::recursive_mutex> lock(State().exitMutex);
    body();
}

}  // namespace svxhost
