#include "simulator/ComPortRegistration.h"

#include "platform/Registry.h"
#include "platform/SerialDevice.h"
#include "platform/SerialPortOwner.h"
#include "platform/Text.h"
#include "testsupport/Pty.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

namespace reg = plat::reg;

std::wstring PortOf(const std::string& device)
{
    reg::Value v;
    if (reg::QueryValue(reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::FromUtf8(device), v) != reg::Status::Ok)
        return L"<none>";
    return v.text;
}

// Devices of the test: files in a temporary folder that exist, and a path in it that does not.
class ComPortRegistration : public ::testing::Test {
protected:
    std::string Device(const std::string& name)
    {
        const std::string path = m_dir.File(name);
        // The temporary stream is closed at the end of this statement, so the file exists before
        // its path is handed out.
        std::ofstream(path).put('\n');
        return path;
    }
    std::string Gone(const std::string& name) { return m_dir.File(name); }

    svxtest::ScopedMemoryRegistry m_registry;
    svxtest::TempDir m_dir;
};

TEST_F(ComPortRegistration, ValueIsNamedByTheDeviceAndHoldsThePortName)
{
    const std::string a = Device("ptsA");
    ASSERT_TRUE(svxsim::RegisterComPort(a, 3));
    EXPECT_EQ(PortOf(a), L"COM3");
    EXPECT_TRUE(reg::KeyExists(reg::Root::LocalMachine, L"HARDWARE\\DEVICEMAP\\SERIALCOMM"));
    EXPECT_EQ(plat::ResolvePortPath(L"\\\\.\\COM3"), a);

    // The device moving to another port leaves the first one free.
    ASSERT_TRUE(svxsim::RegisterComPort(a, 5));
    // The value is named by the device, so the second registration replaces COM3 instead of adding
    // an entry, and ptsB can then take port 3.
    EXPECT_EQ(PortOf(a), L"COM5");
    const std::string b = Device("ptsB");
    ASSERT_TRUE(svxsim::RegisterComPort(b, 3));

    EXPECT_TRUE(svxsim::UnregisterComPort(a));
    EXPECT_EQ(PortOf(a), L"<none>");
    // Removing an entry that is already gone counts as success.
    EXPECT_TRUE(svxsim::UnregisterComPort(a));
    EXPECT_EQ(PortOf(b), L"COM3");
}

TEST_F(ComPortRegistration, APortHeldByAnExistingDeviceIsRefused)
{
    const std::string a = Device("ptsA");
    const std::string b = Device("ptsB");
    const std::string serial = Device("ttyS9");
    ASSERT_TRUE(svxsim::RegisterComPort(a, 3));
    // An entry written by hand that the port's resolver reads as COM4 too.
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::FromUtf8(serial), L" com4 "),
              reg::Status::Ok);

    for (int port : {3, 4}) {
        SCOPED_TRACE(port);
        svxsim::ComPortClaim claim;
        // Filled beforehand to show that a refused registration clears what the caller's claim
        // held.
        claim.stale = {"stale"};
        EXPECT_FALSE(svxsim::RegisterComPort(b, port, &claim));
        // Port 4 is held by " com4 ", so a plain comparison with "COM4" would miss the holder.
        EXPECT_EQ(claim.holder, port == 3 ? a : serial);
        EXPECT_TRUE(claim.stale.empty());
        EXPECT_EQ(PortOf(b), L"<none>");
    }
    EXPECT_EQ(PortOf(a), L"COM3");
    EXPECT_EQ(PortOf(serial), L" com4 ");
    EXPECT_EQ(plat::ResolvePortPath(L"\\\\.\\COM3"), a);
}

TEST_F(ComPortRegistration, AnEntryWhoseDeviceIsGoneIsTakenOver)
{
    // What a killed simulator leaves behind: its entry, its pseudo-terminal gone.
    const std::string gone = Gone("ptsGone");
    // Here the parent folder is missing too, which must count as a device that is gone.
    const std::string goneToo = Gone("noSuchFolder/pts");
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::FromUtf8(gone), L"COM7"),
              reg::Status::Ok);
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::FromUtf8(goneToo), L"com7"),
              reg::Status::Ok);
    const std::string b = Device("ptsB");
    svxsim::ComPortClaim claim;
    ASSERT_TRUE(svxsim::RegisterComPort(b, 7, &claim));
    EXPECT_EQ(claim.holder, "");
    // Both old entries hold port 7, one in lower case; both must be reported and removed, or the
    // resolver could still find a dead device.
    EXPECT_EQ(claim.stale, (std::vector<std::string>{gone, goneToo}));
    EXPECT_EQ(PortOf(gone), L"<none>");
    EXPECT_EQ(PortOf(goneToo), L"<none>");
    EXPECT_EQ(plat::ResolvePortPath(L"\\\\.\\COM7"), b);
}

TEST_F(ComPortRegistration, RejectsBadPortsAndReportsRefusedWrites)
{
    const std::string a = Device("ptsA");
    EXPECT_FALSE(svxsim::RegisterComPort(a, 0));
    EXPECT_FALSE(svxsim::RegisterComPort(a, 256));
    EXPECT_FALSE(svxsim::RegisterComPort("", 1));
    // This refusal comes from the registry and not from another device, so the holder stays empty;
    // svxsim picks its error message by that difference.
    reg::InjectFailure(reg::Op::Write, 1);
    svxsim::ComPortClaim claim;
    EXPECT_FALSE(svxsim::RegisterComPort(a, 2, &claim));
    EXPECT_EQ(claim.holder, "");
    reg::ClearFailures();
    EXPECT_EQ(PortOf(a), L"<none>");
}

// The owner mark of a process that has ended: what a killed simulator leaves.
std::wstring MarkOfAnEndedProcess()
{
    int out[2];
    if (pipe(out) != 0)
        return L"";
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string mark = plat::ToUtf8(plat::OwnerMarkOfThisProcess());
        _exit(write(out[1], mark.data(), mark.size()) == static_cast<ssize_t>(mark.size()) ? 0 : 1);
    }
    close(out[1]);
    waitpid(pid, nullptr, 0);
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    close(out[0]);
    return n > 0 ? plat::FromUtf8(std::string(buffer, static_cast<size_t>(n))) : L"";
}

void Plant(const std::string& device, const std::wstring& port, const std::wstring& mark)
{
    reg::SetString(reg::Root::LocalMachine, svxsim::kSerialCommKey, plat::FromUtf8(device), port);
    if (!mark.empty())
        reg::SetString(reg::Root::LocalMachine, plat::kSerialCommOwnersKey, plat::FromUtf8(device), mark);
}

std::vector<std::wstring> Names(const wchar_t* key)
{
    std::vector<std::wstring> names;
    reg::EnumValues(reg::Root::LocalMachine, key, names);
    return names;
}

TEST(SerialPortOwner, AMarkNamesItsProcessOnlyWhileItRuns)
{
    EXPECT_TRUE(plat::OwnerIsAlive(plat::OwnerMarkOfThisProcess()));
    const std::wstring ended = MarkOfAnEndedProcess();
    ASSERT_FALSE(ended.empty());
    EXPECT_FALSE(plat::OwnerIsAlive(ended));
    // This process's id with another start time, and marks that say nothing.
    const std::wstring mine = plat::OwnerMarkOfThisProcess();
    const std::wstring pid = mine.substr(0, mine.find(L' '));
    for (const std::wstring& mark : {pid + L" 1 " + mine.substr(mine.rfind(L' ') + 1), pid, std::wstring(L""),
                                     std::wstring(L"x y z"), mine + L" more", pid + L" 1 other-boot"})
        EXPECT_FALSE(plat::OwnerIsAlive(mark)) << plat::ToUtf8(mark);
}

}  // namespace

namespace {

// After a simulator was killed, its pseudo-terminal's number went to someone
// else's terminal: the port never opens that terminal, and the next
// registration removes the entry. Other devices' entries stay as they are.
TEST_F(ComPortRegistration, AnEntryWhoseOwnerIsGoneIsNeverOpenedAndIsRemovedByTheNextRegistration)
{
    svxtest::Pty someoneElses;
    svxtest::Pty unmarked;
    svxtest::Pty alsoOrphaned;
    // Someone else's terminal is in canonical mode, as a shell's is.
    termios tio{};
    ASSERT_EQ(tcgetattr(someoneElses.HeldSlaveFd(), &tio), 0);
    tio.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(someoneElses.HeldSlaveFd(), TCSANOW, &tio), 0);
    const std::wstring ended = MarkOfAnEndedProcess();
    const std::string usb = Gone("ttyUSB0");  // a user's adapter, unplugged now
    const std::string serial = Device("ttyS4");
    Plant(someoneElses.SlavePath(), L"COM7", ended);
    Plant(alsoOrphaned.SlavePath(), L"COM9", ended);
    Plant(unmarked.SlavePath(), L"COM8", L"");
    Plant(usb, L"COM3", L"");
    Plant(serial, L"COM5", ended);  // marked: a simulator's entry, though no terminal

    const struct {
        int port;
        std::string resolved;
    } cases[] = {{7, ""}, {9, ""}, {8, ""}, {3, usb}, {5, serial}, {6, "/dev/ttyS5"}};  // only terminals refused
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(plat::ResolvePortPath(L"\\\\.\\COM" + std::to_wstring(c.port)), c.resolved);
    }
    plat::SerialDevice port;
    EXPECT_EQ(port.Open(L"\\\\.\\COM7"), plat::kErrorFileNotFound);
    EXPECT_EQ(port.Open(L"\\\\.\\COM8"), plat::kErrorFileNotFound);
    ASSERT_EQ(tcgetattr(someoneElses.HeldSlaveFd(), &tio), 0);
    EXPECT_TRUE(tio.c_lflag & ICANON) << "the terminal was set raw";

    // The next registration removes the entries of gone owners, whatever their port.
    const std::string next = Device("ptsNext");
    svxsim::ComPortClaim claim;
    ASSERT_TRUE(svxsim::RegisterComPort(next, 12, &claim));
    std::vector<std::string> gone = claim.gone;
    std::sort(gone.begin(), gone.end());
    std::vector<std::string> expected = {someoneElses.SlavePath() + " (COM7)", alsoOrphaned.SlavePath() + " (COM9)",
                                         serial + " (COM5)"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(gone, expected);
    EXPECT_TRUE(claim.stale.empty());
    EXPECT_EQ(PortOf(someoneElses.SlavePath()), L"<none>");
    EXPECT_EQ(PortOf(unmarked.SlavePath()), L"COM8");  // no mark: not a simulator's to remove
    EXPECT_EQ(PortOf(usb), L"COM3");
    EXPECT_EQ(Names(plat::kSerialCommOwnersKey), std::vector<std::wstring>{plat::FromUtf8(next)});

    // A registration for the port of an unowned terminal takes it over.
    const std::string other = Device("ptsOther");
    ASSERT_TRUE(svxsim::RegisterComPort(other, 8, &claim));
    EXPECT_EQ(claim.stale, std::vector<std::string>{unmarked.SlavePath()});
    EXPECT_EQ(plat::ResolvePortPath(L"\\\\.\\COM8"), other);

    // Removing the entries removes their marks, and the marks' key once empty.
    EXPECT_TRUE(svxsim::UnregisterComPort(next));
    EXPECT_TRUE(svxsim::UnregisterComPort(other));
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, L"SOFTWARE\\SVX"));
}

// A live simulator's terminal is its own: opened, and held against others.
TEST_F(ComPortRegistration, ALiveOwnersTerminalIsOpenedAndHeld)
{
    svxtest::Pty mine;
    ASSERT_TRUE(svxsim::RegisterComPort(mine.SlavePath(), 7));
    EXPECT_EQ(plat::ResolvePortPath(L"\\\\.\\COM7"), mine.SlavePath());
    plat::SerialDevice port;
    EXPECT_EQ(port.Open(L"\\\\.\\COM7"), 0u);
    svxsim::ComPortClaim claim;
    EXPECT_FALSE(svxsim::RegisterComPort(Device("ptsB"), 7, &claim));
    EXPECT_EQ(claim.holder, mine.SlavePath());
}

// Processes that register at once on one file each get a port of their own.
TEST(ComPortRegistrationFile, RegistrationsStartedAtOnceGetDifferentPorts)
{
    svxtest::ScopedFileRegistry registry;
    svxtest::TempDir dir;
    constexpr int kProcesses = 8;
    int go[2], ports[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ports), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string device = dir.File("pts" + std::to_string(i));
            std::ofstream(device).put('\n');
            close(go[1]);
            char c;
            (void)read(go[0], &c, 1);  // all start together
            reg::UseFile(registry.FilePath());
            const int port = svxsim::RegisterFirstFreeComPort(device, 200, 255);
            _exit(write(ports[1], &port, sizeof port) == sizeof port ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // releases every child at once
    close(ports[1]);
    std::vector<int> got;
    int port = 0;
    while (read(ports[0], &port, sizeof port) == sizeof port)
        got.push_back(port);
    close(ports[0]);
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{200, 201, 202, 203, 204, 205, 206, 207}));
    reg::UseFile(registry.FilePath());
    EXPECT_EQ(Names(svxsim::kSerialCommKey).size(), size_t{kProcesses});
}

}  // namespace
