/*
 * Runs SerialDevice against pseudo-terminals, so that opening, line settings, time-outs, purging
 * and closing are checked on a real terminal without hardware. A test registers a Pty under a COM
 * number, opens the device by that name and then plays the other end of the line through the Pty.
 * Device calls return 0 or an error code and report bytes moved through a separate count, so a
 * time-out is a success with a short count. Tests that close or block use a second thread and
 * bound the wait with kHangGuard.
 */
#include "platform/SerialDevice.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "testsupport/Pty.h"
#include "testsupport/TestSupport.h"

namespace {

using plat::SerialDevice;

// Each value's name is the device path and its data is the COM name, so resolving a port means
// searching the data, not the value names.
constexpr wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// A guard against a hang, never a measure of speed: a call that should return at
// once must have returned well within this.
constexpr auto kHangGuard = std::chrono::seconds(10);

TEST(SerialPortPath, ResolvesComNamesThroughTheRegistryOrTheDefaultDevice)
{
    svxtest::ScopedMemoryRegistry registry;
    plat::reg::SetString(plat::reg::Root::LocalMachine, kSerialComm, L"/dev/ttyUSB0", L"COM3");
    plat::reg::SetString(plat::reg::Root::LocalMachine, kSerialComm, L"/dev/ttyACM1", L"COM12");
    plat::reg::SetDword(plat::reg::Root::LocalMachine, kSerialComm, L"/dev/ttyBAD", 5);

    // Without a registry entry COMn falls back to /dev/ttyS(n-1), so COM4 gives /dev/ttyS3; an
    // entry wins over that, as COM3 shows. An empty path means that the name is no port: the
    // prefix is required, and the number must be in range with no sign, leading zero or trailing
    // text.
    const struct {
        const wchar_t* name;
        const char* path;
    } cases[] = {
        {L"\\\\.\\COM3", "/dev/ttyUSB0"},
        {L"\\\\.\\com3", "/dev/ttyUSB0"},  // device names ignore case
        {L"\\\\.\\COM12", "/dev/ttyACM1"},
        {L"\\\\.\\COM1", "/dev/ttyS0"},
        {L"\\\\.\\COM4", "/dev/ttyS3"},
        {L"\\\\.\\COM5", "/dev/ttyS4"},  // a DWORD value names no port
        {L"\\\\.\\COM0", ""},
        {L"\\\\.\\COM", ""},
        {L"\\\\.\\COM-1", ""},
        {L"\\\\.\\COM03", ""},
        {L"\\\\.\\COM3x", ""},
        {L"COM3", ""},
        {L"/dev/ttyUSB0", ""},
        {L"\\\\.\\COM99999", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::ResolvePortPath(c.name), c.path) << plat::ToUtf8(c.name);
}

class SerialDeviceTest : public ::testing::Test {
protected:
    // Makes COM7 the fixture's own line. Tests needing another terminal register it under a
    // different number.
    void SetUp() override { pty.RegisterAs(7); }

    // Opens `device` on the pty with the given total read time-out.
    void OpenWithReadTimeout(SerialDevice& device, uint32_t constantMs)
    {
        ASSERT_EQ(device.Open(L"\\\\.\\COM7"), 0u);
        // SetTimeouts gets a whole new set, in which only the read constant differs from the
        // defaults.
        plat::Timeouts timeouts;
        timeouts.readConstant = constantMs;
        ASSERT_EQ(device.SetTimeouts(timeouts), 0u);
    }

    // Cuts the buffer to the count the device reports, so an empty result with no failed check
    // means a read that succeeded without data.
    std::string ReadSome(SerialDevice& device, uint32_t length)
    {
        std::string buffer(length, '\0');
        uint32_t got = 0;
        EXPECT_EQ(device.Read(buffer.data(), length, got), 0u);
        buffer.resize(got);
        return buffer;
    }

    // Declared before the pty, so it exists first and is destroyed last.
    svxtest::ScopedMemoryRegistry registry;
    svxtest::Pty pty;
};

TEST_F(SerialDeviceTest, OpeningFailsLikeAMissingDeviceWhenThereIsNoTerminal)
{
    svxtest::TempDir dir;
    ASSERT_TRUE(plat::WriteFileAtomic(dir.WFile("plain"), "x"));
    // These three names resolve, so it is the opening of the target that has to fail; COM0 already
    // fails as a name.
    plat::reg::SetString(plat::reg::Root::LocalMachine, kSerialComm, dir.WFile("missing"), L"COM8");
    plat::reg::SetString(plat::reg::Root::LocalMachine, kSerialComm, dir.WFile("plain"), L"COM9");
    plat::reg::SetString(plat::reg::Root::LocalMachine, kSerialComm, dir.WPath(), L"COM10");

    SerialDevice device;
    EXPECT_EQ(device.Open(L"\\\\.\\COM0"), plat::kErrorFileNotFound);
    EXPECT_EQ(device.Open(L"\\\\.\\COM8"), plat::kErrorFileNotFound);
    EXPECT_EQ(device.Open(L"\\\\.\\COM9"), plat::kErrorFileNotFound);  // a plain file is no serial device
    // Only failure is required here, not a particular code.
    EXPECT_NE(device.Open(L"\\\\.\\COM10"), 0u);                      // nor is a folder
    // The same object made four failed attempts, none of which may leave it open or keep a path.
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.DevicePath(), "");
}

TEST_F(SerialDeviceTest, CallsOnAClosedDeviceFailWithAnInvalidHandle)
{
    SerialDevice device;
    char byte = 0;
    // Starts at a value other than 0, so the check below proves that a failing Read clears the
    // count.
    uint32_t moved = 7;
    plat::LineSettings settings;
    plat::Timeouts timeouts;
    EXPECT_EQ(device.Read(&byte, 1, moved), plat::kErrorInvalidHandle);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(device.Write(&byte, 1, moved), plat::kErrorInvalidHandle);
    EXPECT_EQ(device.GetState(settings), plat::kErrorInvalidHandle);
    EXPECT_EQ(device.SetTimeouts(timeouts), plat::kErrorInvalidHandle);
    EXPECT_EQ(device.Purge(plat::kPurgeRxClear), plat::kErrorInvalidHandle);
    EXPECT_EQ(device.Close(), plat::kErrorInvalidHandle);
    // Cancelling is the exception: with nothing open there is nothing to cancel, and that counts
    // as success.
    EXPECT_EQ(device.CancelIo(), 0u);
}

TEST_F(SerialDeviceTest, OpeningIsExclusiveUntilTheFirstUserCloses)
{
    SerialDevice first;
    SerialDevice second;
    ASSERT_EQ(first.Open(L"\\\\.\\COM7"), 0u);
    EXPECT_EQ(first.DevicePath(), pty.SlavePath());
    EXPECT_EQ(second.Open(L"\\\\.\\COM7"), plat::kErrorAccessDenied);
    // A second Open on the same object is refused too, and must not drop the opening it already
    // has.
    EXPECT_EQ(first.Open(L"\\\\.\\COM7"), plat::kErrorAccessDenied);  // already open: untouched
    EXPECT_TRUE(first.IsOpen());
    EXPECT_EQ(first.Close(), 0u);
    // Closing gives up the exclusive claim, so the device refused above can now open the port.
    EXPECT_EQ(second.Open(L"\\\\.\\COM7"), 0u);
}

TEST_F(SerialDeviceTest, LineIsRawEightNoneOneWithoutFlowControlWhateverItWasBefore)
{
    // Terminal settings belong to the terminal, not to a descriptor. The held descriptor can
    // therefore spoil the line before the device opens it and inspect afterwards what the device
    // made of it.
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.HeldSlaveFd(), &tio), 0);
    tio.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ISIG;
    // The character size is a field of several bits, so it is cleared first; on Linux CS8 | CS7 is
    // still CS8.
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    ASSERT_EQ(tcsetattr(pty.HeldSlaveFd(), TCSANOW, &tio), 0);

    SerialDevice device;
    ASSERT_EQ(device.Open(L"\\\\.\\COM7"), 0u);
    plat::LineSettings settings;
    // Only the speed is set; the 8 data bits, no parity and one stop bit checked below come from
    // the LineSettings defaults.
    settings.baudRate = 9600;
    ASSERT_EQ(device.SetState(settings), 0u);

    ASSERT_EQ(tcgetattr(pty.HeldSlaveFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

    plat::LineSettings read;
    ASSERT_EQ(device.GetState(read), 0u);
    EXPECT_EQ(read.baudRate, 9600u);
    EXPECT_EQ(read.dataBits, 8);
    EXPECT_EQ(read.parity, 0);
    // 0 stands for one stop bit, matching the cleared CSTOPB above.
    EXPECT_EQ(read.stopBits, 0);

    plat::LineSettings bad;
    // Not one of the standard terminal speeds, so it is refused.
    bad.baudRate = 12345;
    EXPECT_EQ(device.SetState(bad), plat::kErrorInvalidParameter);
}

TEST_F(SerialDeviceTest, EveryByteValuePassesUnchangedBothWays)
{
    std::string all;
    // The range includes the bytes a terminal may act on or translate, such as 0x03, 0x0D, 0x11
    // and 0x13. Any processing left on would change or swallow them.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));

    SerialDevice device;
    OpenWithReadTimeout(device, 2000);
    ASSERT_EQ(device.SetState(plat::LineSettings{}), 0u);

    uint32_t written = 0;
    ASSERT_EQ(device.Write(all.data(), static_cast<uint32_t>(all.size()), written), 0u);
    EXPECT_EQ(written, all.size());
    EXPECT_EQ(pty.Read(all.size(), 2000), all);

    ASSERT_TRUE(pty.Write(all));
    std::string received;
    // A read may return fewer bytes than asked for, so the loop requests just the remainder. An
    // empty piece ends it, so a lost byte costs one time-out and not an endless loop.
    while (received.size() < all.size()) {
        const std::string piece = ReadSome(device, static_cast<uint32_t>(all.size() - received.size()));
        if (piece.empty())
            break;
        received += piece;
    }
    EXPECT_EQ(received, all);
}

TEST_F(SerialDeviceTest, ReadEndsAtItsTimeOutWithWhatArrived)
{
    SerialDevice device;
    OpenWithReadTimeout(device, 100);
    ASSERT_TRUE(pty.Write("AB"));
    // Waits until the bytes are readable, so the short read time-out does not also have to cover
    // their delivery.
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    EXPECT_EQ(ReadSome(device, 5), "AB");
    EXPECT_EQ(ReadSome(device, 5), "");  // silence: success with no byte

    // MAXDWORD interval with no totals: what is waiting, at once.
    plat::Timeouts immediate;
    // This set replaces the earlier one entirely, so the 100 ms constant no longer applies.
    immediate.readInterval = plat::kMaxTimeout;
    ASSERT_EQ(device.SetTimeouts(immediate), 0u);
    EXPECT_EQ(ReadSome(device, 5), "");
    ASSERT_TRUE(pty.Write("C"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    EXPECT_EQ(ReadSome(device, 5), "C");
    // Asking for no bytes is a success as well.
    EXPECT_EQ(ReadSome(device, 0), "");
}

TEST_F(SerialDeviceTest, PurgeOfTheInputDiscardsWaitingBytesOnly)
{
    SerialDevice device;
    OpenWithReadTimeout(device, 100);
    ASSERT_TRUE(pty.Write("OLD"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    ASSERT_EQ(device.Purge(plat::kPurgeRxAbort | plat::kPurgeTxAbort | plat::kPurgeRxClear), 0u);
    // The purged bytes are gone, so this read runs into its 100 ms time-out.
    EXPECT_EQ(ReadSome(device, 3), "");
    ASSERT_TRUE(pty.Write("NEW"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    EXPECT_EQ(ReadSome(device, 3), "NEW");
    EXPECT_EQ(device.Purge(0x100), plat::kErrorInvalidParameter);
}

TEST_F(SerialDeviceTest, WritesAreBoundedByTheirTimeOutsWhenTheLineDoesNotTakeThem)
{
    SerialDevice device;
    ASSERT_EQ(device.Open(L"\\\\.\\COM7"), 0u);
    plat::Timeouts timeouts;
    // Nothing reads the other end, so the buffers fill and the write can only end through this
    // time-out.
    timeouts.writeConstant = 100;
    ASSERT_EQ(device.SetTimeouts(timeouts), 0u);
    const std::string big(1 << 20, 'x');  // far more than the terminal buffers
    uint32_t written = 0;
    auto result = std::async(std::launch::async, [&] {
        return device.Write(big.data(), static_cast<uint32_t>(big.size()), written);
    });
    ASSERT_EQ(result.wait_for(kHangGuard), std::future_status::ready);
    // Running out of time is not an error for a write. The caller has to compare the count with
    // the length to learn that part of the data was not taken.
    EXPECT_EQ(result.get(), 0u);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
}

TEST_F(SerialDeviceTest, CloseFromAnotherThreadEndsAReadAtOnceWithNoByte)
{
    SerialDevice device;
    // The 60 s time-out is far beyond the 10 s guard, so only the close can end the read in time.
    OpenWithReadTimeout(device, 60000);
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        char byte = 0;
        uint32_t got = 99;
        // Signals just before the call, since nothing can be signalled from inside Read; the pause
        // below makes it likely that the read is already waiting.
        started.set_value();
        const uint32_t code = device.Read(&byte, 1, got);
        return std::make_pair(code, got);
    });
    started.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it reach its wait
    ASSERT_EQ(device.Close(), 0u);
    ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
    const auto [code, got] = reader.get();
    // Either code is right: aborted if the read was waiting when the close came, invalid handle if
    // the close came first.
    EXPECT_TRUE(code == plat::kErrorOperationAborted || code == plat::kErrorInvalidHandle) << code;
    EXPECT_EQ(got, 0u);
}

TEST_F(SerialDeviceTest, AReadInterruptedByACloseNeverReadsFromTheNextOpening)
{
    // The reader thread keeps reading while the device is closed and opened again
    // with a line waiting each time: every byte it ever gets must come from an
    // opening that was current during its read, and the close must always end a
    // long read at once.
    SerialDevice device;
    std::atomic<bool> stop{false};
    std::atomic<int> bytes{0};
    OpenWithReadTimeout(device, 60000);
    auto reader = std::async(std::launch::async, [&] {
        while (!stop) {
            char buffer[16];
            uint32_t got = 0;
            const uint32_t code = device.Read(buffer, sizeof buffer, got);
            bytes += static_cast<int>(got);
            // Between a close and the next opening reads fail at once, so the thread gives way
            // instead of spinning.
            if (code == plat::kErrorInvalidHandle)
                std::this_thread::yield();
        }
    });
    for (int round = 0; round < 20; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(device.Close(), 0u);
        ASSERT_TRUE(pty.Write("Z"));
        // The byte has to be waiting before the opening, or it could arrive after the purge and be
        // counted as a byte read.
        ASSERT_TRUE(pty.WaitSlaveInput(2000));
        ASSERT_EQ(device.Open(L"\\\\.\\COM7"), 0u);
        ASSERT_EQ(device.Purge(plat::kPurgeRxClear), 0u);
        plat::Timeouts timeouts;
        timeouts.readConstant = 60000;
        ASSERT_EQ(device.SetTimeouts(timeouts), 0u);
    }
    stop = true;
    // The flag alone does not wake a reader inside a 60 s read; the close does, and the reader
    // then sees the flag and leaves.
    device.Close();
    ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(bytes.load(), 0);  // every "Z" was purged by the opening after it
}

TEST_F(SerialDeviceTest, OutputWrittenJustBeforeACloseReachesTheLine)
{
    // A terminal of its own, whose flush counts are checked at the end.
    svxtest::Pty packet(true);
    packet.RegisterAs(6);
    std::string expected;
    for (int round = 0; round < 30; ++round) {
        SerialDevice device;
        ASSERT_EQ(device.Open(L"\\\\.\\COM6"), 0u);
        // Aborts output without asking to clear it, so text from the previous round must survive
        // this purge as well as the close.
        ASSERT_EQ(device.Purge(plat::kPurgeRxClear | plat::kPurgeRxAbort | plat::kPurgeTxAbort), 0u);
        const std::string line = "RELEASE " + std::to_string(round) + "\n";
        uint32_t written = 0;
        ASSERT_EQ(device.Write(line.data(), static_cast<uint32_t>(line.size()), written), 0u);
        ASSERT_EQ(device.Close(), 0u);
        expected += line;
    }
    // Nothing is read until now, so all 30 lines, 320 bytes in total, had to outlast their closes
    // and the openings that followed.
    EXPECT_EQ(packet.Read(expected.size(), 5000), expected);
    packet.ReadAll(50);
    EXPECT_GE(packet.InputFlushes(), 1);  // the openings show as input flushes
    EXPECT_EQ(packet.OutputFlushes(), 0);
}

TEST_F(SerialDeviceTest, AHangUpEndsAReadWithAnErrorInsteadOfAWait)
{
    // This test closes the master side, so it uses its own pair and leaves the fixture's whole.
    auto line = std::make_unique<svxtest::Pty>();
    line->RegisterAs(5);
    SerialDevice device;
    ASSERT_EQ(device.Open(L"\\\\.\\COM5"), 0u);
    plat::Timeouts timeouts;
    timeouts.readConstant = 60000;
    ASSERT_EQ(device.SetTimeouts(timeouts), 0u);
    line->CloseMaster();  // the other end goes away
    EXPECT_FALSE(line->WaitSlaveInput(50));  // and no input can come any more
    auto reader = std::async(std::launch::async, [&] {
        char byte = 0;
        uint32_t got = 0;
        return device.Read(&byte, 1, got);
    });
    ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
    // The read starts after the hang-up and must fail. A success with no byte would look like a
    // time-out, and the caller would go on waiting.
    EXPECT_NE(reader.get(), 0u);
    device.Close();
}

}  // namespace
