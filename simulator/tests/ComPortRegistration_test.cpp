/*
 * Checks how a device claims a COM port number in the registry, where each device has one value,
 * named by its path and holding the port's name. Ordinary files in a temporary folder stand for
 * the devices, so a test can show a holder that exists and one that is gone. The tests register
 * through svxsim, then read the result back both as the raw value and through the resolver that
 * turns a port name into a path. Registry and folder belong to the fixture, so each test starts
 * with new ones.
 */
#include "simulator/ComPortRegistration.h"

#include "platform/Registry.h"
#include "platform/SerialDevice.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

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

}  // namespace
