// svxhost asked to stop while a sample set runs on its built-in sampler: by
// SIGINT, SIGTERM or SIGHUP, or by a reader of its output that went away, at
// every stage of the run; and what it says while the sampler is silent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "testsupport/TestSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// svxhost run with its standard output in a file and its standard error on a
// pipe that the test reads line by line (and may close).
class HostRun {
public:
    HostRun(const std::string& registry, const std::string& arguments, const std::string& out) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string command = "exec env SVX_REGISTRY='" + registry + "' '" SVX_HOST_PATH "' run " +
                                    arguments + " > '" + out + "'";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        if (posix_spawn(&m_pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_err = fds[0];
    }
    ~HostRun() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        CloseError();
    }
    bool Started() const { return m_pid > 0; }

    // Reads standard error until `text` has come (true) or it ends or `seconds` pass.
    bool WaitFor(const std::string& text, int seconds = 60) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (m_stderr.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
        }
        return true;
    }
    void CloseError() {
        if (m_err >= 0) close(m_err);
        m_err = -1;
    }
    void Signal(int signal) const { kill(m_pid, signal); }
    // Reads standard error to its end (unless closed) and waits for the exit:
    // the exit code, -1 when it did not exit normally.
    int Wait() {
        while (m_err >= 0 && ReadSome(120'000)) {
        }
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Stderr() const { return m_stderr; }

private:
    bool ReadSome(int timeoutMs) {
        pollfd ready{m_err, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(m_err, buffer, sizeof buffer);
        if (got <= 0) return false;
        m_stderr.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_err = -1;
    bool m_exited = false;
    std::string m_stderr;
};

class SvxHostStop : public testing::Test {
protected:
    void SetUp() override {
        const svxtest::ProcessResult setup =
            svxtest::RunCommand("SVX_REGISTRY='" + registry + "' '" SVX_HOST_PATH "' setup --quiet 2>&1");
        ASSERT_EQ(setup.exitCode, 0) << setup.output;
    }
    // The built-in sampler's COM entries left in the registry file.
    std::string PortEntries() const {
        const std::string text = svxtest::ReadFile(registry);
        std::string entries;
        for (size_t at = text.find("\"/dev/"); at != std::string::npos; at = text.find("\"/dev/", at + 1))
            entries += text.substr(at, text.find('\n', at) - at) + "\n";
        return entries;
    }

    svxtest::TempDir dir;
    std::string registry = dir.File("registry.reg");
};

// What the transcript shows from `from` on.
bool Has(const std::string& text, const std::string& what, size_t from = 0) {
    return from != std::string::npos && text.find(what, from) != std::string::npos;
}

TEST_F(SvxHostStop, EveryStopRequestAtEveryStageStopsReleasesAndEnds) {
    struct Stage {
        const char* name;
        const char* arguments;
        const char* marker;  // on standard error, just before the stop request
        bool held;           // the instrument is reserved when the request is acted on
        bool running;        // and runs a vial
    };
    const Stage stages[] = {
        {"configuration read", "--fault CR=delay", "identifying HS Heron@", false, false},
        {"upload", "", "instrument reserved", true, false},
        // right after the injection, before a status poll has seen the run begin
        {"injection", "", "vial 1, injection 1", true, true},
        {"injection wait", "", "instrument Preparation..., vial 1", true, true},
        {"run", "", "run state Running (5)", true, true},
        {"release", "--error 12 --pace", "releasing the instrument", true, false},
    };
    struct Request {
        const char* name;
        int signal;  // 0: the reader of standard error goes away
        int exitCode;
    };
    const Request requests[] = {
        {"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}, {"closed pipe", 0, 141}};
    for (const Stage& stage : stages) {
        for (const Request& request : requests) {
            SCOPED_TRACE(std::string(stage.name) + ", " + request.name);
            const std::string out = dir.File("out.txt");
            HostRun run(registry, std::string("--vials 1-2 --poll 20 --transcript ") + stage.arguments, out);
            ASSERT_TRUE(run.Started());
            ASSERT_TRUE(run.WaitFor(stage.marker)) << run.Stderr();
            if (request.signal) run.Signal(request.signal);
            else run.CloseError();
            const int code = run.Wait();
            const std::string transcript = svxtest::ReadFile(out);
            const std::string all = run.Stderr() + transcript;
            EXPECT_EQ(code, request.exitCode) << all;
            if (request.signal) {
                EXPECT_TRUE(Has(run.Stderr(), " s] stopping")) << all;  // acknowledged
            }
            const size_t seize = transcript.find("\tSEIZE");
            EXPECT_EQ(seize != std::string::npos, stage.held) << all;
            if (stage.held) {
                EXPECT_TRUE(Has(transcript, "\tRELEASE", seize)) << all;
            }
            const size_t start = transcript.rfind("\tSTART");
            if (stage.running) {
                EXPECT_TRUE(Has(transcript, "\tSTOP", start)) << all;
            }
            // Vial 2 never started.
            EXPECT_FALSE(Has(transcript, "VIAL 2")) << all;
            EXPECT_EQ(PortEntries(), "") << all;
        }
    }
}

TEST_F(SvxHostStop, ASilentSamplerIsToldAndASecondCtrlCEndsAtOnce) {
    const std::string out = dir.File("out.txt");
    HostRun run(registry, "--fault CR=silence", out);
    ASSERT_TRUE(run.Started());
    // The configuration read waits for CR, 10 s a try: said within 5 s, and again 5 s later.
    const auto begin = Clock::now();
    ASSERT_TRUE(run.WaitFor("the sampler leaves CR unanswered: GetConfiguration has waited 3 s for it", 10))
        << run.Stderr();
    ASSERT_TRUE(run.WaitFor("still no answer from the sampler: CR unanswered for 8 s (GetConfiguration)", 10))
        << run.Stderr();
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(9)) << run.Stderr();
    run.Signal(SIGINT);
    ASSERT_TRUE(run.WaitFor("stopping: waiting for the instrument call in progress, at most ", 2)) << run.Stderr();
    EXPECT_TRUE(run.WaitFor(" s (GetConfiguration)", 1)) << run.Stderr();
    run.Signal(SIGINT);
    const auto second = Clock::now();
    EXPECT_EQ(run.Wait(), 130) << run.Stderr();
    EXPECT_LT(Clock::now() - second, std::chrono::seconds(2));
    EXPECT_EQ(PortEntries(), "") << run.Stderr();
}

TEST_F(SvxHostStop, AStopDuringASilentSamplersReleaseEndsItsWait) {
    // SR unanswered: the run fails at its first status poll, and the release
    // would wait 10 s for a poll of its own.
    const std::string out = dir.File("out.txt");
    HostRun run(registry, "--vials 1-1 --poll 20 --transcript --fault SR=silence", out);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("releasing the instrument", 30)) << run.Stderr();
    run.Signal(SIGINT);
    const auto stop = Clock::now();
    EXPECT_EQ(run.Wait(), 130) << run.Stderr();
    EXPECT_LT(Clock::now() - stop, std::chrono::seconds(5)) << run.Stderr();
    EXPECT_TRUE(Has(run.Stderr(), "(ReleaseExclusive)")) << run.Stderr();
    EXPECT_TRUE(Has(svxtest::ReadFile(out), "\tRELEASE")) << svxtest::ReadFile(out);
    EXPECT_EQ(PortEntries(), "") << run.Stderr();
}

}  // namespace
