// StopRequest: how svxhost is asked to stop, and how it ends when asked twice.
//
// SIGINT, SIGTERM and SIGHUP are taken by a thread of their own (they are
// blocked in every other thread); SIGPIPE is ignored, and a write that fails
// with EPIPE (a reader such as `| head -3` that went away) is a stop request
// too. The first request is acknowledged at once, on that thread, and acted on
// by the main thread as soon as the driver call in progress returns. A second
// signal runs the exit actions (the built-in sampler's COM entry is removed)
// and ends the process at once.
//
// The exit code of a stopped command is 128 plus the signal's number, as a
// shell reports a process that the signal ended: 130 for SIGINT, 129 for
// SIGHUP, 143 for SIGTERM and 141 for a closed pipe (SIGPIPE).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace svxhost {

// Installs the handling; call before any other thread starts, so that every
// thread inherits the blocked signals.
void InstallStopHandling();
// What acknowledges a first request (called on the signal thread, or on the
// writer's); empty: "stopping" on stderr.
void SetStopAcknowledgement(std::function<void()> acknowledge);

bool StopRequested();
// 128 + the number of the signal of the first request; 0 while there is none.
int StopExitCode();
// A request as if `signal` had come (SIGPIPE for a closed pipe); a second one
// from a writer never ends the process.
void RequestStop(int signal);

// Sleeps `ms`, or less when a stop is requested meanwhile.
void SleepUnlessStopped(uint32_t ms);

// Flushes `stream`; a reader that went away (EPIPE) is a stop request. False
// when the stream failed.
bool FlushOrStop(std::FILE* stream);

// An action run at the end of its scope, or by a second stop request before
// that (on the signal thread, which then ends the process). Exclusive runs its
// body with no such exit in between, for a body that creates what the action
// removes.
class CExitAction {
public:
    explicit CExitAction(std::function<void()> action);
    ~CExitAction();
    CExitAction(const CExitAction&) = delete;
    CExitAction& operator=(const CExitAction&) = delete;

    static void Exclusive(const std::function<void()>& body);

private:
    std::function<void()> m_action;
};

}  // namespace svxhost
