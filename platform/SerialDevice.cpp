#include "platform/SerialDevice.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <vector>

#include "platform/Registry.h"
#include "platform/SerialPortOwner.h"
#include "platform/Text.h"

namespace plat {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::wstring_view kPortPrefix = L"\\\\.\\COM";
constexpr uint32_t kHighestPort = 256;
// How long a close waits for the output: this plus 2 ms per byte still queued.
constexpr int64_t kDrainBaseMs = 2000;
// The internal result of a wait that reached its time-out (ERROR_TIMEOUT).
constexpr uint32_t kErrorTimeoutInternal = 1460;
// The internal result of a wait that found the other end gone.
constexpr uint32_t kErrorHangUpInternal = 0xFFFF0001u;

struct BaudEntry {
    uint32_t baud;
    speed_t speed;
};

// The rates that can be set: SetState refuses any other, and GetState reports 0 for a speed not
// listed here.
constexpr BaudEntry kBaudRates[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

// Takes errno as an argument, so the caller must read it right after the failing call. Anything
// not listed becomes the general failure.
uint32_t ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
    case EWOULDBLOCK:
        return kErrorAccessDenied;
    case EBADF:
        return kErrorInvalidHandle;
    case EINVAL:
        return kErrorInvalidParameter;
    default:
        return kErrorGenFailure;
    }
}

// The port number of "\\.\COMn" (n >= 1 without leading zeros), or 0.
uint32_t PortNumberOf(std::wstring_view name)
{
    // The length check comes first so that at least one character follows the prefix and digits[0]
    // exists.
    if (name.size() <= kPortPrefix.size() || !EqualsNoCase(name.substr(0, kPortPrefix.size()), kPortPrefix))
        return 0;
    const std::wstring_view digits = name.substr(kPortPrefix.size());
    // At most three digits keep the sum small. "\\.\COM256" gives 256, while "\\.\COM300",
    // "\\.\COM01" and a bare "COM3" all give 0.
    if (digits.size() > 3 || digits[0] == L'0')
        return 0;
    uint32_t number = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return 0;
        number = number * 10 + static_cast<uint32_t>(c - L'0');
    }
    return number <= kHighestPort ? number : 0;
}

// Milliseconds of a COMMTIMEOUTS total: multiplier * bytes + constant; nullopt
// when both are 0 (no limit).
std::optional<uint64_t> TotalLimit(uint32_t multiplier, uint32_t constant, uint32_t bytes)
{
    if (multiplier == 0 && constant == 0)
        return std::nullopt;
    // Widened before multiplying, so the largest 32-bit inputs still fit. With multiplier 2,
    // constant 500 and 10 bytes the limit is 520 ms.
    return static_cast<uint64_t>(multiplier) * bytes + constant;
}

// The remaining time in the form poll() takes: -1 without a deadline, 0 once it has passed,
// otherwise capped at the largest int. Rounding up matters: rounding down would turn the last
// fraction of a millisecond into 0 and report a time-out too early.
int RemainingMs(const std::optional<SteadyClock::time_point>& deadline)
{
    if (!deadline)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
    if (left <= 0)
        return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Makes bytes pass unchanged in both directions, with no echo, line editing, signals or XON/XOFF
// handling. CLOCAL ignores the modem lines, and clearing HUPCL keeps the last close from dropping
// them. Speed, character size, parity and stop bits stay as they were, so Open keeps the line's
// current settings and SetState changes them afterwards.
void ApplyRaw(termios& tio)
{
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                          IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | HUPCL);
    tio.c_cflag |= CREAD | CLOCAL;
    // With VMIN at 0 an idle line would make read() return 0, which Transfer takes for a hang-up;
    // with 1 a non-blocking read of an empty queue fails with EAGAIN instead.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
}

struct ObserverEntry {
    uint64_t id;
    OpeningObserver observer;
};

// The observers, called under their own lock so that removing one waits for a
// call in progress.
std::mutex& ObserversMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A function-local static exists from its first use, so observers can be registered even while
// other globals are still being initialized.
std::vector<ObserverEntry>& Observers()
{
    static std::vector<ObserverEntry> observers;
    return observers;
}

uint64_t g_nextObserverId = 0;  // under ObserversMutex()

void TellOpening(const std::string& path)
{
    std::lock_guard<std::mutex> lock(ObserversMutex());
    for (const ObserverEntry& entry : Observers())
        entry.observer(path);
}

// The write observers have a lock of their own: an opening observer may wait.
struct WriteObserverEntry {
    uint64_t id;
    WriteObserver observer;
};

std::mutex& WriteObserversMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<WriteObserverEntry>& WriteObservers()
{
    static std::vector<WriteObserverEntry> observers;
    return observers;
}

std::atomic<size_t> g_writeObserverCount{0};  // written under WriteObserversMutex()
uint64_t g_nextWriteObserverId = 0;            // under WriteObserversMutex()

// `bytes` is positive for bytes about to be offered to the device and negative to take back those
// it did not accept, so a port's figures add up to what was really written.
void TellWrite(const std::string& path, int64_t bytes, SteadyClock::time_point at)
{
    // Spares writes the lock while nobody listens. A write running alongside a registration may
    // therefore go unreported to the new observer.
    if (g_writeObserverCount.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard<std::mutex> lock(WriteObserversMutex());
    for (const WriteObserverEntry& entry : WriteObservers())
        entry.observer(path, bytes, at);
}

}  // namespace

// Ids start at 1, and the returned one is what RemoveOpeningObserver needs. An unknown id is
// ignored there.
uint64_t AddOpeningObserver(OpeningObserver observer)
{
    std::lock_guard<std::mutex> lock(ObserversMutex());
    const uint64_t id = ++g_nextObserverId;
    Observers().push_back(ObserverEntry{id, std::move(observer)});
    return id;
}

void RemoveOpeningObserver(uint64_t id)
{
    std::lock_guard<std::mutex> lock(ObserversMutex());
    std::vector<ObserverEntry>& observers = Observers();
    for (auto it = observers.begin(); it != observers.end(); ++it) {
        if (it->id == id) {
            observers.erase(it);
            return;
        }
    }
}

uint64_t AddWriteObserver(WriteObserver observer)
{
    std::lock_guard<std::mutex> lock(WriteObserversMutex());
    const uint64_t id = ++g_nextWriteObserverId;
    WriteObservers().push_back(WriteObserverEntry{id, std::move(observer)});
    g_writeObserverCount.store(WriteObservers().size());
    return id;
}

void RemoveWriteObserver(uint64_t id)
{
    std::lock_guard<std::mutex> lock(WriteObserversMutex());
    std::vector<WriteObserverEntry>& observers = WriteObservers();
    for (auto it = observers.begin(); it != observers.end(); ++it) {
        if (it->id == id) {
            observers.erase(it);
            break;
        }
    }
    g_writeObserverCount.store(observers.size());
}

std::string ResolvePortPath(std::wstring_view portName)
{
    const uint32_t number = PortNumberOf(portName);
    if (number == 0)
        return std::string();
    const std::wstring wanted = L"COM" + std::to_wstring(number);
    std::vector<std::wstring> devices;
    bool refused = false;
    if (reg::EnumValues(reg::Root::LocalMachine, kSerialCommKey, devices) == reg::Status::Ok) {
        for (const std::wstring& device : devices) {
            std::wstring port;
            if (device.empty() ||
                reg::QueryString(reg::Root::LocalMachine, kSerialCommKey, device, port) != reg::Status::Ok ||
                !EqualsNoCase(Trim(port), wanted))
                continue;
            // A pseudo-terminal that no live simulator owns is someone else's terminal now.
            if (!MayOpenAsPort(device)) {
                refused = true;
                continue;
            }
            return ToUtf8(device);
        }
    }
    return refused ? std::string() : "/dev/ttyS" + std::to_string(number - 1);
}

// One eventfd serves all openings of the object. If it cannot be created here, Open tries again.
SerialDevice::SerialDevice()
{
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SerialDevice::~SerialDevice()
{
    // The wake-up descriptor goes last because Close still writes to it and reads from it.
    if (IsOpen())
        Close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// Works on a local descriptor and fills in the members only at the end, so a failed opening leaves
// the object closed. The mutex is held throughout, also while the opening observers run, so these
// must not call back into this device.
uint32_t SerialDevice::Open(std::wstring_view portName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0 || m_closing)
        return kErrorAccessDenied;
    if (m_wakeFd < 0) {
        m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeFd < 0)
            return kErrorGenFailure;
    }
    const std::string path = ResolvePortPath(portName);
    if (path.empty())
        return kErrorFileNotFound;

    // O_NONBLOCK keeps the open from waiting for a carrier and later lets Transfer try without
    // blocking; O_NOCTTY keeps the port from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ErrorFromErrno(errno);
    uint32_t result = 0;
    termios tio{};
    // The lock is taken before any setting is changed, so an opening that loses to another holder
    // does not disturb that holder's line. Since flock belongs to the open file, it also keeps out
    // a second SerialDevice in the same process, and closing the descriptor releases it.
    if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
        result = kErrorFileNotFound;  // not a serial device: as if there were none
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result = errno == EWOULDBLOCK ? kErrorAccessDenied : ErrorFromErrno(errno);
    } else {
        ioctl(fd, TIOCEXCL);  // keeps other programs out as well (not root)
        ApplyRaw(tio);
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            result = ErrorFromErrno(errno);
        } else {
            // Observers hear of the opening before the flush, so input that arrives while they run
            // is discarded too.
            TellOpening(path);
            // Bytes that arrived while the port was closed belong to no opening:
            // they go before any read can see them.
            if (tcflush(fd, TCIFLUSH) != 0)
                result = ErrorFromErrno(errno);
        }
        if (result != 0)
            ioctl(fd, TIOCNXCL);  // as Close does: the terminal may stay open elsewhere
    }
    if (result != 0) {
        ::close(fd);
        return result;
    }
    m_fd = fd;
    ++m_generation;
    m_path = path;
    m_timeouts = Timeouts{};
    // Moves on so that bytes read during an earlier opening count as stale.
    ++m_inputEpoch;
    m_hungUp = false;
    return 0;
}

bool SerialDevice::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Already false while Close drains and waits, although the descriptor still exists then;
    // DevicePath keeps giving the path until the close is done.
    return m_fd >= 0 && !m_closing;
}

std::string SerialDevice::DevicePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fd >= 0 ? m_path : std::string();
}

uint32_t SerialDevice::GetState(LineSettings& settings) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_closing)
        return kErrorInvalidHandle;
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        return ErrorFromErrno(errno);
    const speed_t speed = cfgetospeed(&tio);
    settings.baudRate = 0;
    for (const BaudEntry& entry : kBaudRates) {
        if (entry.speed == speed)
            settings.baudRate = entry.baud;
    }
    switch (tio.c_cflag & CSIZE) {
    case CS5: settings.dataBits = 5; break;
    case CS6: settings.dataBits = 6; break;
    case CS7: settings.dataBits = 7; break;
    default: settings.dataBits = 8; break;
    }
    // Parity is 0 for none, 1 for odd and 2 for even; stop bits are 0 for one and 2 for two.
    // SetState takes the same numbers.
    settings.parity = (tio.c_cflag & PARENB) == 0 ? 0 : ((tio.c_cflag & PARODD) != 0 ? 1 : 2);
    settings.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 0;
    return 0;
}

uint32_t SerialDevice::SetState(const LineSettings& settings)
{
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    std::optional<speed_t> speed;
    for (const BaudEntry& entry : kBaudRates) {
        if (entry.baud == settings.baudRate)
            speed = entry.speed;
    }
    // Checked before the port's state, so bad settings are reported as such even on a closed port.
    // The range of dataBits also guards the index below: 5 picks CS5 at index 0, 8 picks CS8 at
    // index 3.
    if (!speed || settings.dataBits < 5 || settings.dataBits > 8 || settings.parity > 2 ||
        (settings.stopBits != 0 && settings.stopBits != 2))
        return kErrorInvalidParameter;

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_closing)
        return kErrorInvalidHandle;
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        return ErrorFromErrno(errno);
    ApplyRaw(tio);
    // The old bits have to go first, as or-ing a new size onto the old one could give a different
    // size.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= kSizes[settings.dataBits - 5];
    if (settings.parity != 0)
        tio.c_cflag |= PARENB | (settings.parity == 1 ? PARODD : 0);
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (cfsetispeed(&tio, *speed) != 0 || cfsetospeed(&tio, *speed) != 0)
        return kErrorInvalidParameter;
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return ErrorFromErrno(errno);
    return 0;
}

uint32_t SerialDevice::GetTimeouts(Timeouts& timeouts) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_closing)
        return kErrorInvalidHandle;
    timeouts = m_timeouts;
    return 0;
}

uint32_t SerialDevice::SetTimeouts(const Timeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_closing)
        return kErrorInvalidHandle;
    // A transfer copies the time-outs when it starts, so one already running keeps the old values.
    m_timeouts = timeouts;
    return 0;
}

uint32_t SerialDevice::SetupQueues(uint32_t inputBytes, uint32_t outputBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_closing)
        return kErrorInvalidHandle;
    return 0;
}

uint32_t SerialDevice::Purge(uint32_t flags)
{
    if ((flags & ~(kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear)) != 0)
        return kErrorInvalidParameter;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_closing)
        return kErrorInvalidHandle;
    // An input queue that is empty already is left alone, so the opening's own
    // flush stays the only one the other end of the line sees.
    if ((flags & kPurgeRxClear) != 0)
        ++m_inputEpoch;  // whatever was read before is stale now, even from an empty queue
    int waiting = 0;
    // If the queue length cannot be read, the queue counts as filled and is flushed. Clearing both
    // directions with no input waiting thus flushes the output alone.
    const bool input = (flags & kPurgeRxClear) != 0 && (ioctl(m_fd, FIONREAD, &waiting) != 0 || waiting > 0);
    const bool output = (flags & kPurgeTxClear) != 0;
    if (!input && !output)
        return 0;
    const int queue = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return tcflush(m_fd, queue) == 0 ? 0 : ErrorFromErrno(errno);
}

uint32_t SerialDevice::Read(char* buffer, uint32_t length, uint32_t& bytesRead, uint64_t* inputEpoch)
{
    return Transfer(false, buffer, length, bytesRead, inputEpoch);
}

uint32_t SerialDevice::Write(const char* buffer, uint32_t length, uint32_t& bytesWritten)
{
    // The const_cast holds because Transfer only reads from the buffer when writing.
    return Transfer(true, const_cast<char*>(buffer), length, bytesWritten, nullptr);
}

// Comparing this with the epoch Read handed out tells whether those bytes were purged since or
// come from an earlier opening. A closed port gives 0.
uint64_t SerialDevice::InputEpoch() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fd >= 0 ? m_inputEpoch : 0;
}

bool SerialDevice::HasHungUp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_closing)
        return false;
    // Once seen, a hang-up is remembered until the next Open. The poll has a zero time-out, so
    // asking never waits for the line.
    if (!m_hungUp) {
        // An idle line tells its hang-up only when asked.
        pollfd fds{m_fd, POLLIN, 0};
        if (::poll(&fds, 1, 0) > 0 && (fds.revents & POLLHUP) != 0)
            m_hungUp = true;
    }
    return m_hungUp;
}

uint32_t SerialDevice::CancelIo()
{
    return 0;
}

// One ReadFile or WriteFile. The descriptor is used only under the lock and only
// while the generation of the opening it was taken from is still current; the
// waits in between hold no lock and end when Close() signals the wake-up.
uint32_t SerialDevice::Transfer(bool write, char* buffer, uint32_t length, uint32_t& moved, uint64_t* inputEpoch)
{
    moved = 0;
    int fd;
    uint64_t generation;
    Timeouts timeouts;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd < 0 || m_closing)
            return kErrorInvalidHandle;
        fd = m_fd;
        generation = m_generation;
        timeouts = m_timeouts;
        // Counted under the same lock as the check above, so Close either sees this call or has
        // already turned it away. From here on every way out must reach the decrement at the end,
        // or Close would wait forever.
        ++m_activeCalls;
    }

    std::optional<uint64_t> totalMs;
    bool immediate = false;
    if (write) {
        totalMs = TotalLimit(timeouts.writeMultiplier, timeouts.writeConstant, length);
    } else {
        totalMs = TotalLimit(timeouts.readMultiplier, timeouts.readConstant, length);
        // Reading with the maximum interval and no total limit means taking what is there and
        // returning at once, even with nothing.
        immediate = timeouts.readInterval == kMaxTimeout && !totalMs;
    }
    std::optional<SteadyClock::time_point> deadline;
    if (totalMs)
        deadline = SteadyClock::now() + std::chrono::milliseconds(*totalMs);
    const bool useInterval = !write && timeouts.readInterval != 0 && timeouts.readInterval != kMaxTimeout;

    uint32_t result = 0;
    // The transfer is tried first; only when it would block does the call wait.
    bool wait = false;
    // A length of 0 skips the loop and succeeds with nothing moved.
    while (moved < length) {
        if (wait) {
            if (immediate)
                break;
            int waitMs = RemainingMs(deadline);
            // The interval limits the gap between bytes, so it counts only after the first one and
            // starts anew with each wait. With an interval of 50 and 300 ms left, the wait is 300
            // ms before the first byte and 50 ms after it.
            if (useInterval && moved > 0 && (waitMs < 0 || static_cast<uint32_t>(waitMs) > timeouts.readInterval))
                waitMs = static_cast<int>(timeouts.readInterval);
            const uint32_t ready = WaitReady(fd, write, waitMs, generation);
            // A time-out is no error: the result stays 0 and `moved` tells how much was
            // transferred.
            if (ready == kErrorTimeoutInternal)
                break;
            if (ready == kErrorHangUpInternal) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_generation == generation)
                    m_hungUp = true;
                result = kErrorGenFailure;
                break;
            }
            if (ready != 0) {
                result = ready;
                break;
            }
        }
        // Held to the end of this round and released before the next wait. The descriptor is
        // non-blocking, so the system call does not hold up other callers for long.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_generation != generation || m_closing) {
            result = kErrorOperationAborted;
            break;
        }
        const uint32_t wanted = length - moved;
        // Announced before the bytes can reach the line, and corrected afterwards: of 100 offered
        // bytes with 60 accepted, 100 is told first and then -40; a failed attempt takes back all
        // 100.
        if (write)
            TellWrite(m_path, wanted, SteadyClock::now());
        const ssize_t n = write ? ::write(fd, buffer + moved, wanted) : ::read(fd, buffer + moved, wanted);
        if (write && n < static_cast<ssize_t>(wanted))
            TellWrite(m_path, -static_cast<int64_t>(wanted - static_cast<uint32_t>(n > 0 ? n : 0)), SteadyClock::now());
        if (n > 0) {
            moved += static_cast<uint32_t>(n);
            // After progress the next attempt comes without a wait, so a read empties the queue
            // before it waits again. Bytes already moved stay counted in `moved` even if a later
            // round fails.
            wait = false;
            // Taken under the same lock as the read, so no Purge can come between the bytes and
            // their epoch. After several reads it is the epoch of the last one.
            if (inputEpoch)
                *inputEpoch = m_inputEpoch;
        } else if (n == 0 || (n < 0 && errno == EIO)) {
            m_hungUp = true;  // the other end hung up
            result = kErrorGenFailure;
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait = true;
        } else if (errno != EINTR) {
            result = ErrorFromErrno(errno);
            break;
        }
        if (immediate && n > 0)
            break;
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // Notified with the mutex held, so Close cannot get past its wait before this call has let go
    // of it.
    if (--m_activeCalls == 0)
        m_idle.notify_all();
    return result;
}

// 0 when the descriptor is ready, kErrorTimeoutInternal at the time-out,
// kErrorOperationAborted when Close() woke the wait, else a device error.
uint32_t SerialDevice::WaitReady(int fd, bool write, int timeoutMs, uint64_t generation)
{
    // A fixed deadline keeps repeated signals from stretching the wait, since each round polls
    // only for what is left.
    std::optional<SteadyClock::time_point> deadline;
    if (timeoutMs >= 0)
        deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd fds[2] = {{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0}, {m_wakeFd, POLLIN, 0}};
        const int rc = ::poll(fds, 2, RemainingMs(deadline));
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return kErrorGenFailure;
        }
        // Looked at first, so a close wins over a ready device. The counter is left unread on
        // purpose of the other waits: it stays readable and ends all of them, until Close resets
        // it.
        if ((fds[1].revents & POLLIN) != 0)
            return kErrorOperationAborted;
        if (rc == 0)
            return kErrorTimeoutInternal;
        const short wanted = write ? POLLOUT : POLLIN;
        // Readiness comes before the hang-up, so bytes that arrived before the other end went away
        // are still read.
        if ((fds[0].revents & wanted) != 0)
            return 0;
        if ((fds[0].revents & POLLHUP) != 0)
            return kErrorHangUpInternal;
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0)
            return kErrorGenFailure;
    }
}

// Needs the mutex held and returns with it held, but lets it go during each short sleep so that
// other calls can get in, see m_closing and return.
void SerialDevice::DrainOutputLocked(std::unique_lock<std::mutex>& lock)
{
    int queued = 0;
    if (ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
        return;
    // At 9600 baud without flow control a byte leaves in about 1 ms; a line that
    // takes longer than this is stuck, and the close goes on without it.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kDrainBaseMs + 2 * static_cast<int64_t>(queued));
    // The limit is set once from the first queue length: 500 queued bytes give 2000 + 1000 = 3000
    // ms. Bytes still queued after that do not hold up the close.
    while (SteadyClock::now() < deadline) {
        lock.unlock();
        ::poll(nullptr, 0, 2);  // about two bytes' time at 9600 baud
        lock.lock();
        if (ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return;
    }
}

uint32_t SerialDevice::Close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_closing)
        return kErrorInvalidHandle;
    // Set before the mutex is first let go: from here new transfers and a second Close get an
    // invalid handle and Open is denied, while m_fd stays valid for the drain.
    m_closing = true;
    DrainOutputLocked(lock);
    const uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0) {
        // The counter cannot overflow here; a failure leaves the waits to their time-outs.
    }
    // Waiting releases the mutex, which the transfers need to count themselves out. Closing the
    // descriptor earlier would let the system reuse its number, and a transfer still waiting could
    // then poll some other file.
    m_idle.wait(lock, [this] { return m_activeCalls == 0; });
    // A terminal that someone else holds open keeps its exclusive-use flag after
    // our close; clear it so the next opening is not refused.
    ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    ++m_generation;
    m_path.clear();
    // Resets the wake-up. Left signalled, it would end the first wait of the next opening at once
    // as aborted.
    uint64_t drained = 0;
    if (::read(m_wakeFd, &drained, sizeof drained) < 0) {
        // Nothing was pending.
    }
    m_closing = false;
    return 0;
}

}  // namespace plat
