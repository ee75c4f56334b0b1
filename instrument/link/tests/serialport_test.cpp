/*
 * Runs the serial port against a pseudo-terminal that plays the instrument, and checks the bytes
 * on both sides as well as the log files they leave. The fixture puts in its own registry, host
 * folder, clock and short time-outs, so that log text can be compared exactly and a silent line
 * ends a read soon. A typical test opens the port, writes to the terminal, waits until the bytes
 * have reached the port's side and then reads them; without that wait the read could time out
 * first. Further tests open, close and cancel the port, partly while another thread is reading.
 */
#include "instrument/link/SerialPort.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "instrument/link/LinkTimings.h"
#include "instrument/link/TraceLog.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "testsupport/Pty.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr wchar_t kInstrumentsKey[] = L"SOFTWARE\\Waters\\Instruments";
// The same fixed time in the two log formats: the traffic and diagnosis logs pad with zeros and
// end the stamp with a tab, whereas the execution trace below pads nothing and ends it with two
// colons.
constexpr char kStamp[] = "2023-03-07, 09:05:03\t";
constexpr char kTraceStamp[] = "2023-3-7, 9:5:3::";
// A guard against a hang, never a measure of speed.
constexpr auto kHangGuard = std::chrono::seconds(10);

// Time stands still, so each log line gets a stamp known beforehand and whole files can be
// compared.
class FixedClock : public plat::Clock {
public:
    plat::LocalTime Now() override { return {2023, 3, 7, 9, 5, 3, 0}; }
    uint32_t TickCount() override { return 0; }
};

// A one-byte read on a silent line waits for the multiplier once plus the constant, 50 + 50 = 100
// ms. The remaining timings keep their defaults.
LinkTimings ShortReads()
{
    LinkTimings timings;
    timings.readIntervalMs = 50;
    timings.readMultiplierMs = 50;
    timings.readConstantMs = 50;
    return timings;
}

// A COM7 on a pseudo-terminal (master in packet mode), its own registry, host
// folder and clock, both logs on, and reads that give up after 100 ms.
class SerialPortTest : public ::testing::Test {
protected:
    // Packet mode lets the master see when the queues of the slave side are flushed, which is what
    // the flush counters of the terminal rely on.
    SerialPortTest() : timings(ShortReads()), pty(true) {}

    void SetUp() override
    {
        plat::SetClockForTest(&clock);
        pty.RegisterAs(7);
        plat::reg::SetString(plat::reg::Root::LocalMachine, kInstrumentsKey, L"SVXHSTraceLog", L"1");
        plat::reg::SetString(plat::reg::Root::LocalMachine, kInstrumentsKey, L"SVXHSExecutionTraceLog", L"1");
        // The switches are read from the registry here, so the values must have been stored
        // before; otherwise both logs would stay as they were.
        ReadTraceLogSwitch();
        CheckExecutionTraceSwitch();
        // The prefix becomes the start of the traffic and diagnosis file names that the helpers
        // below read.
        port.SetLogPrefix(L"HSLark_At_7");
    }
    void TearDown() override
    {
        port.ClosePort();
        // The clock is a member of the fixture, so the global pointer to it must be taken back
        // before the fixture is destroyed.
        plat::SetClockForTest(nullptr);
    }

    uint32_t Open(CNQXSerialPort& which, int32_t number = 7) { return which.OpenPort(number, 9600, 8, 0, 1); }

    // Reads one line and checks the buffer contract on the way. An LF selects the overload without
    // a terminator argument, other characters the one with it. The return value is compared with
    // the expectation, and the bytes read are handed back.
    std::string ReadTo(char terminator, bool expected = true, int32_t length = 10240)
    {
        // Filled with 'z' so that the zero-fill can be seen, and at least one byte long so that a
        // length of zero or below still has a valid buffer behind it.
        std::vector<char> buffer(static_cast<size_t>(std::max(length, 1)), 'z');
        uint32_t count = 0xDEAD;
        const bool result = terminator == '\n' ? port.ReadPort(buffer.data(), length, count, 500)
                                               : port.ReadPort(buffer.data(), length, count, 50, terminator);
        EXPECT_EQ(result, expected);
        EXPECT_LE(count, static_cast<uint32_t>(std::max(length, 0)));
        for (size_t i = count; i < static_cast<size_t>(std::max(length, 0)); ++i)
            EXPECT_EQ(buffer[i], '\0') << "the buffer is zero-filled past the line";
        return std::string(buffer.data(), count);
    }

    // Writes `command` + LF as WriteCommand does: length without the LF.
    uint32_t WriteLine(const std::string& command, uint32_t* countOut = nullptr)
    {
        const std::string buffer = command + "\n";
        uint32_t count = 0;
        const uint32_t result = port.WritePort(buffer.data(), static_cast<int32_t>(command.size()), count);
        if (countOut)
            *countOut = count;
        return result;
    }

    std::string TrafficLog() const { return svxtest::ReadFile(host.File("HSLark_At_7_MgsLog.txt")); }
    std::string DiagnosisLog() const { return svxtest::ReadFile(host.File("HSLark_At_7_DiagnosisLog.txt")); }
    std::string ExecutionTrace() const { return svxtest::ReadFile(host.File("SVXHSExecutionLog.txt")); }

    // Members are destroyed in reverse order, so the port goes first, while the terminal, timings,
    // clock, folder and registry it works with still exist.
    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostFolder host;
    FixedClock clock;
    ScopedLinkTimings timings;
    svxtest::Pty pty;
    CNQXSerialPort port{nullptr};
};

// A read takes the terminator along and stops right behind it. From "ABC\r\n" the first read gets
// four bytes, and the LF stays queued as a line of its own.
TEST_F(SerialPortTest, ReadToCrLeavesTheLfForTheNextRead)
{
    ASSERT_EQ(Open(port), 0u);
    ASSERT_TRUE(pty.Write("ABC\r\n"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    EXPECT_EQ(ReadTo('\r'), "ABC\r");
    EXPECT_EQ(ReadTo('\n'), "\n");

    EXPECT_EQ(TrafficLog(), std::string(kStamp) + "CNQXSerialPort::ReadPort\tABC\r\n" + kStamp +
                                "CNQXSerialPort::ReadPort\t\n\n\n");  // the LF read, the reader's, the log's
    // Only the read with a terminator goes to the execution trace (trimmed there).
    EXPECT_EQ(ExecutionTrace(), std::string(kTraceStamp) + "CNQXSerialPort::ReadPort: ABC\n");
}

TEST_F(SerialPortTest, ReadsEndOnTheTimeOutWithWhatArrived)
{
    ASSERT_EQ(Open(port), 0u);
    ASSERT_TRUE(pty.Write("ST 1,2"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    EXPECT_EQ(ReadTo('\n'), "ST 1,2");  // a time-out is no failure of the read
    // The partial line was handed out once. With nothing left, both kinds of read end with zero
    // bytes and still report success.
    EXPECT_EQ(ReadTo('\n'), "");
    EXPECT_EQ(ReadTo('\r'), "");
}

TEST_F(SerialPortTest, OnASilentLineEachByteWaitsForMultiplierPlusConstantNotTheInterval)
{
    LinkTimings quiet;  // the interval only counts between bytes, never for the first
    // Ten minutes, far beyond the hang guard: if the interval applied to the first byte, the reads
    // below could not finish in time.
    quiet.readIntervalMs = 600000;
    quiet.readMultiplierMs = 30;
    quiet.readConstantMs = 30;
    ScopedLinkTimings longInterval(quiet);
    ASSERT_EQ(Open(port), 0u);
    for (const char terminator : {'\r', '\n'}) {
        auto reader = std::async(std::launch::async, [&] { return ReadTo(terminator); });
        ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
        EXPECT_EQ(reader.get(), "");
    }
    // After the "S" the port asks for the next byte with a read of its own, which again waits 30 +
    // 30 = 60 ms and not the interval.
    ASSERT_TRUE(pty.Write("S"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    auto reader = std::async(std::launch::async, [&] { return ReadTo('\r'); });
    ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(reader.get(), "S");  // the line stopped after one byte
}

// A length of zero or below succeeds with a count of 0 and leaves the input queued, as the last
// read shows.
TEST_F(SerialPortTest, ALengthZeroReadTakesNothing)
{
    ASSERT_EQ(Open(port), 0u);
    ASSERT_TRUE(pty.Write("X\r"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    EXPECT_EQ(ReadTo('\r', true, 0), "");
    EXPECT_EQ(ReadTo('\n', true, -5), "");
    EXPECT_EQ(ReadTo('\r'), "X\r");
}

// The buffer may be filled to its last byte, with no room kept for a closing NUL. The eight bytes
// come as "ABCD" and "EFG\r", and nothing is lost in between.
TEST_F(SerialPortTest, AFullBufferEndsTheLineAndTheRestComesNext)
{
    ASSERT_EQ(Open(port), 0u);
    ASSERT_TRUE(pty.Write("ABCDEFG\r"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));
    EXPECT_EQ(ReadTo('\r', true, 4), "ABCD");
    EXPECT_EQ(ReadTo('\r', true, 4), "EFG\r");
}

TEST_F(SerialPortTest, WritePortWritesTheCommandAndTheByteAfterIt)
{
    ASSERT_EQ(Open(port), 0u);
    const char buffer[] = "STATE\nXYZ";
    uint32_t count = 0;
    // The length is 5 but six bytes go out, the sixth being the LF behind the command. A caller
    // must therefore pass a buffer with at least one valid byte after the given length.
    EXPECT_EQ(port.WritePort(buffer, 5, count), 1u);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(pty.Read(6, 2000), "STATE\n");
    // Waits a little longer to show that "XYZ" was not sent.
    EXPECT_EQ(pty.ReadAll(30), "");

    EXPECT_EQ(TrafficLog(), std::string(kStamp) + "CNQXSerialPort::WritePort\tSTATE\n\n");
    EXPECT_EQ(ExecutionTrace(), std::string(kTraceStamp) + "CNQXSerialPort::WritePort: STATE\n");
}

TEST_F(SerialPortTest, EveryByteValuePassesUnchanged)
{
    ASSERT_EQ(Open(port, 7), 0u);
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        // LF is left out because it would end the line early when the bytes are read back. That
        // makes 255 bytes, and the one LF added at the end brings the count to 256.
        if (b != '\n')
            bytes.push_back(static_cast<char>(b));
    }
    uint32_t count = 0;
    EXPECT_EQ(WriteLine(bytes, &count), 1u);
    EXPECT_EQ(count, bytes.size() + 1);
    EXPECT_EQ(pty.Read(bytes.size() + 1, 2000), bytes + "\n");

    ASSERT_TRUE(pty.Write(bytes + "\n"));
    EXPECT_EQ(ReadTo('\n'), bytes + "\n");  // CR, XON, XOFF, NUL, ^C, ^D, DEL ... as sent
}

TEST_F(SerialPortTest, TheLineIsNineSixHundredEightNoneOneWithoutFlowControl)
{
    termios tio{};
    // First spoils the settings through the held descriptor: flow control, CR translation, 7 bits,
    // parity, two stop bits and 1200 baud. A setting that the opening failed to change would then
    // show up below.
    ASSERT_EQ(tcgetattr(pty.HeldSlaveFd(), &tio), 0);
    tio.c_iflag |= IXON | IXOFF | ICRNL;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    cfsetospeed(&tio, B1200);
    cfsetispeed(&tio, B1200);
    ASSERT_EQ(tcsetattr(pty.HeldSlaveFd(), TCSANOW, &tio), 0);

    ASSERT_EQ(port.OpenPort(7, 19200, 7, 2, 2), 0u);  // the line arguments are not used
    // Both descriptors belong to the same terminal, so the held one shows what the port has set.
    ASSERT_EQ(tcgetattr(pty.HeldSlaveFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

// Opening an open port reports success but does nothing to the line. A second purge would throw
// away "KEEP\r", which has already arrived.
TEST_F(SerialPortTest, AnOpenPortIsLeftUntouchedByAnotherOpening)
{
    ASSERT_EQ(Open(port), 0u);
    // Reading the master also takes in the packet-mode notices, so this must come before the flush
    // count is checked.
    pty.ReadAll(30);
    EXPECT_EQ(pty.InputFlushes(), 1);
    ASSERT_TRUE(pty.Write("KEEP\r"));
    ASSERT_TRUE(pty.WaitSlaveInput(2000));

    EXPECT_EQ(Open(port), 0u);
    pty.ReadAll(30);
    EXPECT_EQ(pty.InputFlushes(), 1);  // not purged again
    EXPECT_EQ(ReadTo('\r'), "KEEP\r");
    EXPECT_NE(ExecutionTrace().find(std::string(kTraceStamp) + "COM7 opened successfully\n"), std::string::npos);
}

TEST_F(SerialPortTest, EveryOpeningDiscardsPendingInputOnceAndNeverOutput)
{
    for (int opening = 1; opening <= 3; ++opening) {
        // Written while the port is closed; the held slave side keeps the terminal alive, so the
        // bytes wait there and would be read as a stale reply if the opening did not discard them.
        ASSERT_TRUE(pty.Write("OLD\r"));
        ASSERT_TRUE(pty.WaitSlaveInput(2000));
        ASSERT_EQ(Open(port), 0u);
        EXPECT_EQ(pty.ReadAll(30), "");
        EXPECT_EQ(pty.InputFlushes(), opening);
        EXPECT_EQ(ReadTo('\r'), "");
        ASSERT_TRUE(pty.Write("NEW\r"));
        ASSERT_TRUE(pty.WaitSlaveInput(2000));
        EXPECT_EQ(ReadTo('\r'), "NEW\r");
        EXPECT_EQ(port.ClosePort(), 0);
    }
    // Discarding output as well would lose commands that were written shortly before a close and
    // are still on their way.
    EXPECT_EQ(pty.OutputFlushes(), 0);
}

TEST_F(SerialPortTest, LinesWrittenJustBeforeAReopeningAllReachTheInstrument)
{
    // Three RELEASE lines and at once a fresh opening for STOP, again and again.
    std::string expected;
    for (int round = 0; round < 15; ++round) {
        ASSERT_EQ(Open(port), 0u);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(WriteLine("RELEASE"), 1u);
        // Cancels and closes right after the writes, while their bytes may still be queued.
        // Neither step may drop them, and the next opening may purge input only.
        port.CancelPortIo();
        port.ClosePort();
        ASSERT_EQ(Open(port), 0u);
        ASSERT_EQ(WriteLine("STOP"), 1u);
        port.ClosePort();
        expected += "RELEASE\nRELEASE\nRELEASE\nSTOP\n";
    }
    // Nothing is read until all rounds are over: 15 times 29 bytes, 435 in all, which must come
    // out complete and in order.
    EXPECT_EQ(pty.Read(expected.size(), 5000), expected);
    EXPECT_EQ(pty.OutputFlushes(), 0);
}

TEST_F(SerialPortTest, PortsThatCannotBeOpenedGiveTheSystemCodeAndTheDiagnosisLine)
{
    svxtest::TempDir dir;
    // Maps COM8 to a path in the temporary folder where nothing exists: a port that is listed but
    // gone gives the same code as one that was never listed.
    plat::reg::SetString(plat::reg::Root::LocalMachine, L"HARDWARE\\DEVICEMAP\\SERIALCOMM",
                         dir.WFile("gone"), L"COM8");
    // This opening holds COM7, so the second port object is refused with access denied.
    ASSERT_EQ(Open(port), 0u);
    CNQXSerialPort second(nullptr);
    second.SetLogPrefix(L"HSLark_At_7");

    const struct {
        int32_t number;
        uint32_t code;
        const char* reason;
    } cases[] = {
        {0, plat::kErrorFileNotFound, "Failed to open COM0 - Reasons = 2\n"},
        {-1, plat::kErrorFileNotFound, "Failed to open COM-1 - Reasons = 2\n"},
        {8, plat::kErrorFileNotFound, "Failed to open COM8 - Reasons = 2\n"},
        {7, plat::kErrorAccessDenied, "Failed to open COM7 - Reasons = 5\n"},  // in use
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Open(second, c.number), c.code) << c.number;
        EXPECT_FALSE(second.IsPortOpen());
        EXPECT_NE(ExecutionTrace().find(std::string(kTraceStamp) + c.reason), std::string::npos) << c.number;
    }
    // Each of the four failures adds the same line to the diagnosis log. The port number and the
    // system code appear in the execution trace only.
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        expected += std::string(kStamp) + "CNQXSerialPort::OpenPort\tINVALID_HANDLE_VALUE\n";
    EXPECT_EQ(DiagnosisLog(), expected);
    EXPECT_TRUE(port.IsPortOpen());  // the first opening is unharmed
}

// On a closed port, reads and writes return before they touch their outputs: the count stays 77
// and the buffer is not zero-filled, unlike after a read on an open port. Closing again succeeds,
// whereas cancelling reports an error.
TEST_F(SerialPortTest, AClosedPortReadsAndWritesNothing)
{
    char buffer[8] = {'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'};
    uint32_t count = 77;
    EXPECT_FALSE(port.IsPortOpen());
    EXPECT_FALSE(port.ReadPort(buffer, 8, count, 50, '\r'));
    EXPECT_FALSE(port.ReadPort(buffer, 8, count, 500));
    EXPECT_EQ(port.WritePort("X\n", 1, count), 0u);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(buffer[0], 'q');
    EXPECT_EQ(port.ClosePort(), 0);
    EXPECT_NE(port.CancelPortIo(), 0);
    EXPECT_EQ(TrafficLog(), "");
}

TEST_F(SerialPortTest, OpeningByNameTakesTheNumberAfterCom)
{
    EXPECT_TRUE(port.OpenPortByName(L"\\\\.\\COM7"));
    EXPECT_EQ(port.PortNumber(), 7);
    port.ClosePort();
    // A name without the device prefix is refused even though COM7 exists, and the port number
    // then reads 0.
    EXPECT_FALSE(port.OpenPortByName(L"COM7"));
    EXPECT_EQ(port.PortNumber(), 0);
}

TEST_F(SerialPortTest, ClosingDuringAReadEndsItAtOnceWithNoByte)
{
    // With these waits a read that the close did not end would run far past the hang guard, so
    // finishing in time shows that it was interrupted.
    LinkTimings slow;  // a silent line would hold each read for a minute
    slow.readConstantMs = 60000;
    slow.readMultiplierMs = 60000;
    ScopedLinkTimings longReads(slow);

    for (const char terminator : {'\r', '\n'}) {
        ASSERT_EQ(Open(port), 0u);
        // Tells that the reader thread is running, so the short sleep that follows has to cover
        // only the way into the read.
        std::promise<void> started;
        auto reader = std::async(std::launch::async, [&] {
            char buffer[64];
            uint32_t count = 99;
            started.set_value();
            const bool result = terminator == '\n' ? port.ReadPort(buffer, 64, count, 500)
                                                   : port.ReadPort(buffer, 64, count, 50, terminator);
            return std::make_pair(result, count);
        });
        started.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it reach its wait
        port.CancelPortIo();
        EXPECT_EQ(port.ClosePort(), 0);
        ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
        const auto [result, count] = reader.get();
        EXPECT_EQ(count, 0u);
        // The read with a terminator always succeeds; the read to LF reports its
        // last one-byte read, which the close ended.
        EXPECT_EQ(result, terminator == '\r');
    }
}

// Runs a reading and logging thread against changes of the log prefix and repeated openings. What
// the reader gets depends on timing and is not checked; the test asks that it ends and that each
// written line arrives.
TEST_F(SerialPortTest, TheReaderLogsWhileThePrefixAndTheOpeningChange)
{
    std::atomic<bool> stop{false};
    auto reader = std::async(std::launch::async, [&] {
        char buffer[32];
        while (!stop) {
            uint32_t count = 0;
            // A closed port fails at once, so the pause keeps the loop from spinning until the
            // next opening.
            if (!port.IsPortOpen() || !port.ReadPort(buffer, 32, count, 50, '\r'))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 20; ++i) {
        // Cycles through three prefixes, so the log file names change while the reader may be
        // writing a line.
        port.SetLogPrefix(L"HSLark_At_" + std::to_wstring(i % 3));
        ASSERT_EQ(Open(port), 0u);
        ASSERT_EQ(WriteLine("ST"), 1u);
        // Gives the reader something to log; a reply it does not get to before the close is
        // dropped by the next opening.
        ASSERT_TRUE(pty.Write("ST 1\r"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        port.ClosePort();
    }
    stop = true;
    ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
    reader.get();
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += "ST\n";
    // Closing follows shortly after each write, yet all 20 "ST" lines must have reached the
    // terminal.
    EXPECT_EQ(pty.Read(expected.size(), 2000), expected);
}

}  // namespace
