// The svxsim command, run as a child process.
#include "platform/Registry.h"
#include "platform/SerialDevice.h"
#include "platform/SerialPortOwner.h"
#include "platform/Text.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/tests/TestPort.h"
#include "testsupport/Pty.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// the test's own environment.
extern char** environ;

namespace {

// Milliseconds; the limit for a child to start up or to answer.
constexpr int kWait = 5000;

// Runs the command with its standard output and standard error on two pipes. A test checks
// Started, reads lines while the child runs, then calls Wait; ReadAllErr belongs after Wait
// because it reads to the end of the stream. The object owns the process until Wait has collected
// it.
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        // argv[0] is the program itself. It goes in before the pointers are taken, since a later
        // insertion would leave them dangling.
        args.insert(args.begin(), SVXSIM_PATH);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes to the pipes as descriptors 1 and 2 and gives up its copies of the read
        // ends.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        // On failure the pid is not to be relied on, so -1 marks "not started" for Started and the
        // destructor.
        if (posix_spawn(&m_pid, SVXSIM_PATH, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write ends, or its reads would never see the end of the stream
        // after the child has gone.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Child()
    {
        // Reached with a live pid when a test ended before Wait; the child is killed and collected
        // so that it does not outlive the test.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }
    bool Started() const { return m_pid > 0; }

    // One line of standard output (without LF), "" after `ms` without.
    std::string ReadLine(int ms)
    {
        std::string line;
        char c = 0;
        while (true) {
            pollfd p{m_out, POLLIN, 0};
            // Reads one byte at a time so that nothing of the following line is taken. The
            // time-out applies to each byte and not to the line; at a time-out or the end of the
            // stream the text so far is returned.
            if (poll(&p, 1, ms) <= 0 || read(m_out, &c, 1) != 1 || c == '\n')
                return line;
            line += c;
        }
    }
    std::string ReadAllErr()
    {
        std::string all;
        char buf[512];
        ssize_t n;
        // Runs until the write end is closed, so it would block while the child is still alive.
        while ((n = read(m_err, buf, sizeof buf)) > 0)
            all.append(buf, static_cast<size_t>(n));
        return all;
    }
    // The exit code, or -1 when it did not exit normally.
    int Wait(int signal = 0)
    {
        // 0 means that no signal is sent and the child is expected to end by itself.
        if (signal)
            kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // The collected pid may be given to another process, so the destructor must not kill it.
        m_pid = -1;
        // Death by a signal gives -1, so a test that gets 0 from Wait(SIGTERM) knows that the
        // child caught the signal and exited in order.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

TEST(Svxsim, HelpGoesToStandardOutput)
{
    Child child({"--help"});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadLine(kWait), "Usage: svxsim [options]");
    EXPECT_EQ(child.Wait(), 0);
}

TEST(Svxsim, BadOptionsFailOnStandardError)
{
    svxtest::TempDir dir;
    const std::string missing = dir.File("missing");
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"--model", "HS Wren"}, {"--com", "0"}, {"--com"}, {"--fault", "SR=loud"},
        {"--registry", "/tmp/x.reg"}, {"--delay", "-5"}, {"--error", "twelve"}, {"--error", "100"}, {"--error", ""},
        {"--error", "-1"}, {"--com", "5", "--registry", missing + "/registry.reg"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0] + " " + args.back());
        Child child(args);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(), 2);
        EXPECT_EQ(child.ReadAllErr().rfind("svxsim: ", 0), 0u);
        EXPECT_EQ(child.ReadLine(50), "");
    }
    // No folder is made for a registry file.
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

TEST(Svxsim, PlaysTheSamplerRegisteredAsAComPortUntilTerminated)
{
    // The child is a separate process, so the registry has to be a file that both can open.
    svxtest::ScopedFileRegistry registry;
    Child child({"--model", "lark", "--com", "7", "--registry", registry.FilePath(), "--fault", "SR=crlf"});
    ASSERT_TRUE(child.Started());
    std::string path = child.ReadLine(kWait);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

    plat::reg::Value value;
    // The device path is the name of the value and the COM name is its data.
    ASSERT_EQ(plat::reg::QueryValue(plat::reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::Widen(path), value),
              plat::reg::Status::Ok);
    EXPECT_EQ(value.text, L"COM7");

    svxsimtest::TestPort port(path);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.WriteLine("CR"));
    EXPECT_EQ(port.ReadUntil('\r', kWait), "CN HS Lark,40,HSL20017,2.10,9\r");
    // Each received line is reported as its opening number, a tab and the text.
    EXPECT_EQ(child.ReadLine(kWait), "1\tCR");
    ASSERT_TRUE(port.WriteLine("SR"));
    // The crlf fault was set for SR, so LF follows the CR and has to be read as well.
    std::string st = port.ReadUntil('\n', kWait);
    EXPECT_EQ(st.substr(st.size() - 2), "\r\n");
    EXPECT_EQ(child.ReadLine(kWait), "1\tSR");

    EXPECT_EQ(child.Wait(SIGTERM), 0);
    // Ending on SIGTERM takes the registration back out.
    EXPECT_EQ(plat::reg::QueryValue(plat::reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::Widen(path), value),
              plat::reg::Status::NotFound);
}

TEST(Svxsim, RefusesAComPortThatAnotherSimulatorHolds)
{
    svxtest::ScopedFileRegistry registry;
    Child first({"--com", "7", "--registry", registry.FilePath()});
    ASSERT_TRUE(first.Started());
    const std::string path = first.ReadLine(kWait);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

    Child second({"--com", "7", "--registry", registry.FilePath(), "--quiet"});
    ASSERT_TRUE(second.Started());
    // 1 and not 2, the code for bad options: the options are valid but the port is taken.
    EXPECT_EQ(second.Wait(), 1);
    // No device path is printed when the start is refused.
    EXPECT_EQ(second.ReadLine(50), "");
    EXPECT_EQ(second.ReadAllErr(), "svxsim: COM7 is already held by " + path + " (registry " + registry.FilePath() +
                                       "); choose another --com, or stop what holds it\n");

    // The first keeps its port and still plays on it.
    std::wstring port;
    EXPECT_EQ(plat::reg::QueryString(plat::reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::Widen(path), port),
              plat::reg::Status::Ok);
    EXPECT_EQ(port, L"COM7");
    svxsimtest::TestPort line(path);
    ASSERT_TRUE(line.Open());
    ASSERT_TRUE(line.WriteLine("CR"));
    EXPECT_EQ(line.ReadUntil('\r', kWait).rfind("CN HS Heron,110,", 0), 0u);
    EXPECT_EQ(first.Wait(SIGTERM), 0);
}

TEST(Svxsim, TakesOverTheEntryOfADeviceThatIsGone)
{
    svxtest::ScopedFileRegistry registry;
    svxtest::TempDir dir;
    // Just a path in the temporary folder; no file is made there, so the registered device does
    // not exist.
    const std::string gone = dir.File("pts-of-a-killed-simulator");
    ASSERT_EQ(plat::reg::SetString(plat::reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::Widen(gone), L"COM7"),
              plat::reg::Status::Ok);
    Child child({"--com", "7", "--registry", registry.FilePath(), "--quiet"});
    ASSERT_TRUE(child.Started());
    // The device path is printed even with --quiet.
    const std::string path = child.ReadLine(kWait);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(plat::ResolvePortPath(L"\\\\.\\COM7"), path);
    EXPECT_EQ(child.Wait(SIGTERM), 0);
    EXPECT_EQ(child.ReadAllErr(), "svxsim: COM7 was left registered to " + gone + ", which no longer exists; taken over\n");
    // Filled beforehand, so that an empty list proves that EnumValues replaced it and that neither
    // the old entry nor the child's own is left.
    std::vector<std::wstring> names{L"stale"};
    plat::reg::EnumValues(plat::reg::Root::LocalMachine, svxsim::kSerialCommKey, names);
    EXPECT_TRUE(names.empty());
}

}  // namespace

namespace {

// kill -9 leaves the entry; once its terminal's number belongs to someone
// else's terminal, the port does not open it, and the next svxsim removes it.
TEST(Svxsim, TheEntryOfAKilledSimulatorIsNeverOpenedAndIsRemovedByTheNext)
{
    svxtest::ScopedFileRegistry registry;
    namespace reg = plat::reg;
    std::wstring killed;
    {
        Child child({"--com", "7", "--registry", registry.FilePath(), "--quiet"});
        ASSERT_TRUE(child.Started());
        killed = plat::Widen(child.ReadLine(kWait));
        ASSERT_EQ(killed.rfind(L"/dev/pts/", 0), 0u);
        EXPECT_EQ(child.Wait(SIGKILL), -1);
    }
    // Its terminal's number given to another program: the entry and its mark
    // moved onto a terminal of this test, which the killed simulator never had.
    std::wstring mark;
    ASSERT_EQ(reg::QueryString(reg::Root::LocalMachine, plat::kSerialCommOwnersKey, killed, mark), reg::Status::Ok);
    svxtest::Pty someoneElses;
    const std::wstring reused = plat::FromUtf8(someoneElses.SlavePath());
    ASSERT_EQ(reg::DeleteValue(reg::Root::LocalMachine, svxsim::kSerialCommKey, killed), reg::Status::Ok);
    ASSERT_EQ(reg::DeleteValue(reg::Root::LocalMachine, plat::kSerialCommOwnersKey, killed), reg::Status::Ok);
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, svxsim::kSerialCommKey, reused, L"COM7"), reg::Status::Ok);
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, plat::kSerialCommOwnersKey, reused, mark), reg::Status::Ok);

    plat::SerialDevice port;
    EXPECT_EQ(port.Open(L"\\\\.\\COM7"), plat::kErrorFileNotFound);
    EXPECT_EQ(someoneElses.ReadAll(50), "");

    Child next({"--com", "9", "--registry", registry.FilePath(), "--quiet"});
    ASSERT_TRUE(next.Started());
    const std::string path = next.ReadLine(kWait);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(next.Wait(SIGTERM), 0);
    EXPECT_EQ(next.ReadAllErr(), "svxsim: removed the entry of " + someoneElses.SlavePath() +
                                     " (COM7), whose simulator is no longer running\n");
    std::vector<std::wstring> names{L"left"};
    reg::EnumValues(reg::Root::LocalMachine, svxsim::kSerialCommKey, names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, plat::kSerialCommOwnersKey));
}

}  // namespace
