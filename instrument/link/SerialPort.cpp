#include "instrument/link/SerialPort.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "instrument/link/LinkTimings.h"
#include "instrument/link/TraceLog.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kQueueBytes = 4096;
constexpr wchar_t kReadFunction[] = L"CNQXSerialPort::ReadPort";
constexpr wchar_t kWriteFunction[] = L"CNQXSerialPort::WritePort";

std::wstring PortName(int32_t port)
{
    return L"\\\\.\\COM" + plat::FormatInt(port);
}

// The buffer's bytes as text, up to the first zero byte, as the logs show them.
std::wstring LogText(const char* bytes, size_t count)
{
    const std::string_view view(bytes, count);
    return plat::FromAnsi(view.substr(0, view.find('\0')));
}

}  // namespace

CNQXSerialPort::CNQXSerialPort(CNQXSVXSystemBase* owner) : m_pOwner(owner) {}

CNQXSerialPort::~CNQXSerialPort() = default;

bool CNQXSerialPort::IsPortOpen() const
{
    return m_hPort.IsOpen();
}

void CNQXSerialPort::SetLogPrefix(const std::wstring& prefix)
{
    std::lock_guard<std::mutex> lock(m_prefixMutex);
    m_strLogPrefix = prefix;
}

std::wstring CNQXSerialPort::LogPrefix() const
{
    std::lock_guard<std::mutex> lock(m_prefixMutex);
    return m_strLogPrefix;
}

// Whether a read or write leaves a line anywhere: the traffic log (switch on and
// a prefix set) or the execution trace. Otherwise no log text is built at all.
bool CNQXSerialPort::IsTracing() const
{
    if (IsExecutionTraceOn())
        return true;
    if (!IsTraceLogOn())
        return false;
    std::lock_guard<std::mutex> lock(m_prefixMutex);
    return !m_strLogPrefix.empty();
}

uint32_t CNQXSerialPort::OpenPort(int32_t port, int32_t baudRate, int32_t dataBits, int32_t parity,
                                  int32_t stopBits)
{
    m_nPort = port;
    if (IsPortOpen()) {
        WriteExecutionTrace(L"COM" + plat::FormatInt(port) + L" opened successfully");
        return 0;
    }
    const uint32_t code = m_hPort.Open(PortName(port));
    if (code != 0) {
        WriteExecutionTrace(L"Failed to open COM" + plat::FormatInt(port) + L" - Reasons = " +
                            plat::ToUpperAscii(plat::FormatHex(code)) + L"\n");
        WriteTraceLog(kTraceLogDiagnosis, L"INVALID_HANDLE_VALUE", L"CNQXSerialPort::OpenPort", LogPrefix());
        return code;
    }
    return ConfigurePort(baudRate, dataBits, parity, stopBits);
}

uint32_t CNQXSerialPort::ConfigurePort(int32_t baudRate, int32_t dataBits, int32_t parity, int32_t stopBits)
{
    // The line is always 9600 8N1, whatever the caller asked for.
    plat::LineSettings settings;
    uint32_t code = m_hPort.GetState(settings);
    if (code == 0) {
        settings.baudRate = 9600;
        settings.dataBits = 8;
        settings.parity = 0;
        settings.stopBits = 0;
        plat::Timeouts timeouts;
        if (m_hPort.GetTimeouts(timeouts) == 0) {
            // Writes are bounded from the opening on, as they are after the first read.
            const LinkTimings timings = LinkTimingsNow();
            timeouts.readInterval = timings.readIntervalMs;
            timeouts.readMultiplier = timings.readMultiplierMs;
            timeouts.readConstant = timings.readConstantMs;
            timeouts.writeMultiplier = timings.writeMultiplierMs;
            timeouts.writeConstant = timings.writeConstantMs;
        }
        code = m_hPort.SetTimeouts(timeouts);
        if (code == 0)
            code = m_hPort.SetupQueues(kQueueBytes, kQueueBytes);
        if (code == 0)
            code = m_hPort.SetState(settings);
        // Only the input is discarded: output an earlier opening wrote has been
        // drained at its close and must reach the instrument.
        if (code == 0)
            code = m_hPort.Purge(plat::kPurgeTxAbort | plat::kPurgeRxAbort | plat::kPurgeRxClear);
    }
    if (code != 0)
        m_hPort.Close();
    return code;
}

void CNQXSerialPort::SetReadTimeouts(uint32_t firstByteWaitMs)
{
    if (!IsPortOpen())
        return;
    plat::Timeouts timeouts;
    if (m_hPort.GetTimeouts(timeouts) != 0)
        return;
    const LinkTimings timings = LinkTimingsNow();
    timeouts.readInterval = timings.readIntervalMs;
    timeouts.readMultiplier = firstByteWaitMs != 0 ? 0 : timings.readMultiplierMs;
    timeouts.readConstant = firstByteWaitMs != 0 ? firstByteWaitMs : timings.readConstantMs;
    timeouts.writeMultiplier = timings.writeMultiplierMs;
    timeouts.writeConstant = timings.writeConstantMs;
    m_hPort.SetTimeouts(timeouts);
}

uint32_t CNQXSerialPort::ReadBytes(char* buffer, int32_t length, const std::atomic<char>& terminator,
                                   bool& lastReadOk, uint32_t firstByteWaitMs)
{
    const uint32_t capacity = length > 0 ? static_cast<uint32_t>(length) : 0;
    if (capacity > 0)
        std::memset(buffer, 0, capacity);
    SetReadTimeouts(firstByteWaitMs);
    uint32_t stored = 0;
    lastReadOk = true;
    uint64_t lineEpoch = m_hPort.InputEpoch();
    // One byte per call, so that the line ends exactly at its terminator and
    // nothing of the next line is taken.
    while (stored < capacity && (stored == 0 || buffer[stored - 1] != terminator.load())) {
        char byte = 0;
        uint32_t got = 0;
        uint64_t epoch = 0;
        lastReadOk = m_hPort.Read(&byte, 1, got, &epoch) == 0;
        if (got == 0)
            break;
        if (stored == 0 && firstByteWaitMs != 0)
            SetReadTimeouts();  // the look found a line: the rest comes on the line's time
        if (epoch != lineEpoch) {
            // The input was discarded meanwhile: what this read took before
            // belongs to no reply any more.
            std::memset(buffer, 0, stored);
            stored = 0;
            lineEpoch = epoch;
        }
        buffer[stored++] = byte;
    }
    m_lastReadEpoch = lineEpoch;
    return stored;
}

void CNQXSerialPort::LogRead(const char* buffer, uint32_t stored, char terminator) const
{
    if (!IsTracing())
        return;
    const std::wstring text = LogText(buffer, stored);
    if (terminator == '\r') {
        WriteTraceLog(kTraceLogTraffic, text, kReadFunction, LogPrefix());
        WriteExecutionTrace(std::wstring(kReadFunction) + L": " + text);
    } else {
        WriteTraceLog(kTraceLogTraffic, text + L"\n", kReadFunction, LogPrefix());
    }
}

bool CNQXSerialPort::ReadPort(char* buffer, int32_t length, uint32_t& count, uint32_t timeValue,
                              char terminator)
{
    if (!IsPortOpen())
        return false;
    bool lastReadOk = true;
    const std::atomic<char> end{terminator};
    const uint32_t stored = ReadBytes(buffer, length, end, lastReadOk);
    LogRead(buffer, stored, '\r');
    count = stored;
    return true;
}

bool CNQXSerialPort::ReadPort(char* buffer, int32_t length, uint32_t& count, uint32_t timeValue)
{
    if (!IsPortOpen())
        return false;
    bool lastReadOk = true;
    const std::atomic<char> end{'\n'};
    const uint32_t stored = ReadBytes(buffer, length, end, lastReadOk);
    LogRead(buffer, stored, '\n');
    count = stored;
    return lastReadOk;
}

bool CNQXSerialPort::ReadReplyLine(char* buffer, int32_t length, uint32_t& count, const std::atomic<char>& terminator,
                                   uint32_t firstByteWaitMs)
{
    if (!IsPortOpen())
        return false;
    bool lastReadOk = true;
    const uint32_t stored = ReadBytes(buffer, length, terminator, lastReadOk, firstByteWaitMs);
    // A look that found nothing read nothing: no log line for it.
    if (stored > 0 || firstByteWaitMs == 0)
        LogRead(buffer, stored, terminator.load());
    count = stored;
    return lastReadOk;
}

uint32_t CNQXSerialPort::WritePort(const char* buffer, int32_t length, uint32_t& count)
{
    if (!IsPortOpen())
        return 0;
    if (length < 0) {
        count = 0;
        return plat::kErrorInvalidParameter;
    }
    const uint32_t bytes = static_cast<uint32_t>(length) + 1;  // the command and its LF
    if (IsTracing()) {
        const std::wstring text = LogText(buffer, bytes);
        WriteTraceLog(kTraceLogTraffic, text, kWriteFunction, LogPrefix());
        WriteExecutionTrace(std::wstring(kWriteFunction) + L": " + text);
    }
    uint32_t written = 0;
    const uint32_t code = m_hPort.Write(buffer, bytes, written);
    count = written;
    return code == 0 ? 1 : code;
}

uint64_t CNQXSerialPort::DiscardInput()
{
    m_hPort.Purge(plat::kPurgeRxClear);
    return m_hPort.InputEpoch();
}

bool CNQXSerialPort::HasHungUp() const
{
    return m_hPort.HasHungUp();
}

int32_t CNQXSerialPort::ClosePort()
{
    if (IsPortOpen())
        m_hPort.Close();
    return 0;
}

int32_t CNQXSerialPort::CancelPortIo()
{
    // All port I/O is synchronous: the calling thread never has any outstanding.
    return m_hPort.CancelIo() == 0 ? 1 : 0;
}

bool CNQXSerialPort::OpenPortByName(const std::wstring& name)
{
    // "\\.\COMn": the number follows the seven characters of "\\.\COM".
    const int32_t port = name.size() > 7 ? plat::Wtoi(std::wstring_view(name).substr(7)) : 0;
    return OpenPort(port, 19200, 8, 0, 0) == 0;
}
