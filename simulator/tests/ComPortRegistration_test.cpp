#include "simulator/ComPortRegistration.h"

#include "platform/Registry.h"
#include "platform/SerialDevice.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace reg = plat::reg;

std::wstring PortOf(const wchar_t* device)
{
    reg::Value v;
    if (reg::QueryValue(reg::Root::LocalMachine, svxsim::kSerialCommKey, device, v) != reg::Status::Ok)
        return L"<none>";
    return v.text;
}

TEST(ComPortRegistration, ValueIsNamedByTheDeviceAndHoldsThePortName)
{
    svxtest::ScopedMemoryRegistry registry;
    ASSERT_TRUE(svxsim::RegisterComPort("/dev/pts/7", 3));
    EXPECT_EQ(PortOf(L"/dev/pts/7"), L"COM3");
    EXPECT_TRUE(reg::KeyExists(reg::Root::LocalMachine, L"HARDWARE\\DEVICEMAP\\SERIALCOMM"));

    // Another device taking COM3 replaces the old entry; other ports stay.
    ASSERT_TRUE(svxsim::RegisterComPort("/dev/ttyUSB0", 4));
    ASSERT_TRUE(svxsim::RegisterComPort("/dev/pts/9", 3));
    EXPECT_EQ(PortOf(L"/dev/pts/7"), L"<none>");
    EXPECT_EQ(PortOf(L"/dev/pts/9"), L"COM3");
    EXPECT_EQ(PortOf(L"/dev/ttyUSB0"), L"COM4");

    // An entry written by hand that the port's resolver reads as COM3 too.
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, svxsim::kSerialCommKey, L"/dev/ttyS9", L" com3 "),
              reg::Status::Ok);
    ASSERT_TRUE(svxsim::RegisterComPort("/dev/pts/9", 3));
    EXPECT_EQ(PortOf(L"/dev/ttyS9"), L"<none>");
    EXPECT_EQ(plat::ResolvePortPath(L"\\\\.\\COM3"), "/dev/pts/9");

    EXPECT_TRUE(svxsim::UnregisterComPort("/dev/pts/9"));
    EXPECT_EQ(PortOf(L"/dev/pts/9"), L"<none>");
    EXPECT_TRUE(svxsim::UnregisterComPort("/dev/pts/9"));
    EXPECT_EQ(PortOf(L"/dev/ttyUSB0"), L"COM4");
}

TEST(ComPortRegistration, RejectsBadPortsAndReportsRefusedWrites)
{
    svxtest::ScopedMemoryRegistry registry;
    EXPECT_FALSE(svxsim::RegisterComPort("/dev/pts/7", 0));
    EXPECT_FALSE(svxsim::RegisterComPort("/dev/pts/7", 256));
    EXPECT_FALSE(svxsim::RegisterComPort("", 1));
    reg::InjectFailure(reg::Op::Write, 1);
    EXPECT_FALSE(svxsim::RegisterComPort("/dev/pts/7", 2));
    reg::ClearFailures();
    EXPECT_EQ(PortOf(L"/dev/pts/7"), L"<none>");
}

}  // namespace
