#include "simulator/Simulator.h"

#include "platform/SerialDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace svxsim {

namespace {

// A line this long without LF is cut into pieces (recorded, not answered).
constexpr size_t kMaxLine = 64 * 1024;
// How long a port's opening waits at most for the thread to take the bytes of
// the earlier openings (it is served at once unless the thread is stuck).
constexpr auto kOpeningWait = std::chrono::seconds(2);

timespec ToTimespec(std::chrono::nanoseconds d)
{
    if (d.count() < 0)
        d = std::chrono::nanoseconds(0);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

}  // namespace

Simulator::Simulator(Model model) : m_sampler(model) {}

Simulator::~Simulator()
{
    Stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool Simulator::Start(std::string* error)
{
    if (IsRunning()) {
        if (error)
            *error = "the simulator already runs";
        return false;
    }
    if (!m_pty.IsOpen()) {
        if (!m_pty.Open(error))
            return false;
        if (!m_pty.EnablePacketMode(error)) {
            m_pty.Close();
            return false;
        }
    }
    if (m_wakeFd < 0) {
        m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeFd < 0) {
            if (error)
                *error = std::string("eventfd: ") + std::strerror(errno);
            return false;
        }
    }
    struct stat slave {};
    if (fstat(m_pty.HeldSlaveFd(), &slave) == 0)
        m_slaveDevice = static_cast<uint64_t>(slave.st_rdev);
    m_stop = false;
    m_thread = std::thread(&Simulator::Run, this);
    m_openingObserver = plat::AddOpeningObserver([this](const std::string& path) { OnDeviceOpening(path); });
    m_writeObserver = plat::AddWriteObserver(
        [this](const std::string& path, int64_t bytes, Clock::time_point at) { OnDeviceWrite(path, bytes, at); });
    return true;
}

void Simulator::Stop()
{
    if (!m_thread.joinable())
        return;
    // First, while the thread still serves an opening in progress.
    plat::RemoveOpeningObserver(m_openingObserver);
    m_openingObserver = 0;
    plat::RemoveWriteObserver(m_writeObserver);
    m_writeObserver = 0;
    m_stop = true;
    Wake();
    m_thread.join();
    m_output.clear();
    m_partial.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inbox.clear();
    m_writes.clear();
    m_outputBusy = false;
    m_changed.notify_all();
}

void Simulator::HangUp()
{
    Stop();
    m_pty.Close();
}

void Simulator::Wake()
{
    if (m_wakeFd < 0)
        return;
    uint64_t one = 1;
    ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    (void)n;  // a full counter wakes the thread as well
}

void Simulator::SetFault(std::string_view command, Fault faults, int times)
{
    WithSampler([&](Sampler& s) { s.SetFault(command, faults, times); });
}

void Simulator::ClearFaults()
{
    WithSampler([](Sampler& s) { s.ClearFaults(); });
}

void Simulator::SetReplyDelay(uint32_t ms)
{
    WithSampler([ms](Sampler& s) { s.SetReplyDelay(ms); });
}

void Simulator::SetErrorState(std::string_view errorNumber)
{
    WithSampler([&](Sampler& s) { s.SetErrorState(errorNumber); });
}

void Simulator::ClearErrorState()
{
    WithSampler([](Sampler& s) { s.ClearErrorState(); });
}

int Simulator::State()
{
    return WithSampler([](Sampler& s) { return s.State(); });
}

void Simulator::SetPacing(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paced = on;
}

void Simulator::SendRaw(std::string bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inbox.push_back(std::move(bytes));
        m_outputBusy = true;
    }
    Wake();
}

std::vector<TranscriptLine> Simulator::Transcript() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transcript;
}

std::vector<std::string> Simulator::Lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> lines;
    for (const TranscriptLine& l : m_transcript)
        lines.push_back(l.text);
    return lines;
}

void Simulator::ClearTranscript()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transcript.clear();
}

bool Simulator::WaitForLines(size_t count, uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_transcript.size() >= count; });
}

int Simulator::Openings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openings;
}

bool Simulator::WaitForOpenings(int count, uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_openings >= count; });
}

bool Simulator::WaitForOutputDone(uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_outputBusy; });
}

void Simulator::SetLineObserver(std::function<void(const TranscriptLine&)> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

void Simulator::Run()
{
    // Paced bytes are due at exact times: the timed waits end on time, not up to
    // the default 50 us later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    while (!m_stop) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (std::string& bytes : m_inbox)
                m_output.push_back(Chunk{std::move(bytes), Clock::now(), m_paced});
            m_inbox.clear();
        }
        OutputWait wait = PumpOutput();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            bool busy = !m_output.empty() || !m_inbox.empty();
            if (m_outputBusy && !busy)
                m_changed.notify_all();
            m_outputBusy = busy;
        }

        pollfd fds[2] = {
            {m_pty.MasterFd(), static_cast<short>(POLLIN | POLLPRI | (wait.writable ? POLLOUT : 0)), 0},
            {m_wakeFd, POLLIN, 0},
        };
        timespec ts{};
        if (wait.timed)
            ts = ToTimespec(wait.deadline - Clock::now());
        int ready = ppoll(fds, 2, wait.timed ? &ts : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            (void)n;
        }
        ServeOpenings();
        if (fds[0].revents & (POLLIN | POLLPRI)) {
            ReadInput();
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Cannot happen while the slave is held open; never spin on it.
            pollfd wake{m_wakeFd, POLLIN, 0};
            poll(&wake, 1, 50);
        }
    }
}

void Simulator::ReadInput()
{
    char buf[4096];
    while (true) {
        ssize_t n = ::read(m_pty.MasterFd(), buf, sizeof buf);
        if (n > 0) {
            if (buf[0] == TIOCPKT_DATA)
                OnData(buf + 1, static_cast<size_t>(n - 1), Clock::now());
            else if (buf[0] & TIOCPKT_FLUSHREAD)
                OnFlush();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;  // EAGAIN: everything read
    }
}

// `received`: when the bytes were read. Paced, each byte arrives one byte time
// after the later of its reading and the arrival of the byte before it.
void Simulator::OnData(const char* data, size_t size, Clock::time_point received)
{
    // When each byte went to the line (as told, else when it was read) and, paced,
    // when it arrived: one byte time after that or after the byte before it.
    std::vector<Clock::time_point> sent(size, received);
    std::vector<Clock::time_point> arrivals(size, received);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < size; ++i) {
            if (!m_writes.empty()) {
                sent[i] = std::min(m_writes.front().at, received);
                if (--m_writes.front().bytes == 0)
                    m_writes.pop_front();
            }
            if (m_paced)
                arrivals[i] = m_lineFree = std::max(sent[i], m_lineFree) + kByteTime9600;
        }
    }
    for (size_t i = 0; i < size; ++i) {
        const Clock::time_point arrived = arrivals[i];
        if (data[i] == '\n') {
            m_lineTimes = {sent[i], received};
            Record(std::move(m_partial), true, true, arrived);
            m_partial.clear();
            continue;
        }
        m_partial += data[i];
        if (m_partial.size() >= kMaxLine) {
            Record(std::move(m_partial), false, false, arrived);
            m_partial.clear();
        }
    }
}

void Simulator::OnFlush()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_openingsAreTold)
            return;  // the port told of its openings itself
    }
    OnOpening();
}

// On the opening thread of a port of this process: waits until the thread has
// taken every byte that was written before and counted the opening.
bool Simulator::IsSlave(const std::string& devicePath)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_slavePath.empty() && devicePath == m_slavePath)
            return true;
    }
    struct stat device {};
    if (m_slaveDevice == 0 || stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode) ||
        static_cast<uint64_t>(device.st_rdev) != m_slaveDevice)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slavePath = devicePath;
    return true;
}

// On the writing thread of a port of this process.
void Simulator::OnDeviceWrite(const std::string& devicePath, int64_t bytes, Clock::time_point at)
{
    if (!IsSlave(devicePath))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bytes > 0) {
        m_writes.push_back(Write{bytes, at});
        return;
    }
    // A write took fewer bytes than it told: the last ones never came.
    for (int64_t missing = -bytes; missing > 0 && !m_writes.empty();) {
        const int64_t taken = std::min(missing, m_writes.back().bytes);
        m_writes.back().bytes -= taken;
        missing -= taken;
        if (m_writes.back().bytes == 0)
            m_writes.pop_back();
    }
}

void Simulator::OnDeviceOpening(const std::string& devicePath)
{
    if (!IsSlave(devicePath))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t ticket = ++m_openingsTold;
    lock.unlock();
    Wake();
    lock.lock();
    m_changed.wait_for(lock, kOpeningWait, [&] { return m_openingsServed >= ticket || m_stop; });
}

void Simulator::ServeOpenings()
{
    uint64_t told = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        told = m_openingsTold;
        if (told == m_openingsServed)
            return;
        m_openingsAreTold = true;
    }
    // Everything the earlier openings wrote: a read of the master also takes in
    // what the terminal still holds on its way, so nothing written before the
    // opening can come after it.
    ReadInput();
    uint64_t served = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        served = m_openingsServed;
    }
    for (; served < told; ++served)
        OnOpening();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openingsServed = told;
    m_changed.notify_all();
}

void Simulator::OnOpening()
{
    if (!m_partial.empty()) {
        Record(std::move(m_partial), false, false, Clock::now());
        m_partial.clear();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_openings;
    m_changed.notify_all();
}

// A line that `arrived` (its LF, paced) is answered from then on, delayed as
// the sampler asks.
void Simulator::Record(std::string text, bool terminated, bool answer, Clock::time_point arrived)
{
    TranscriptLine line{std::move(text), 0, terminated};
    line.sent = m_lineTimes.first;
    line.read = m_lineTimes.second;
    m_lineTimes = {arrived, arrived};
    Sampler::Answer reply;
    bool paced = false;
    std::function<void(const TranscriptLine&)> observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        line.opening = m_openings;
        m_transcript.push_back(line);
        if (answer) {
            reply = m_sampler.Handle(line.text);
            line.answerBytes = m_transcript.back().answerBytes = reply.bytes.size();
        }
        paced = m_paced;
        if (!reply.bytes.empty())
            m_outputBusy = true;
        observer = m_observer;
        m_changed.notify_all();
    }
    if (observer)
        observer(line);
    if (!reply.bytes.empty())
        m_output.push_back(Chunk{std::move(reply.bytes), arrived + std::chrono::milliseconds(reply.delayMs), paced});
}

Simulator::OutputWait Simulator::PumpOutput()
{
    OutputWait wait;
    while (!m_output.empty()) {
        Chunk& c = m_output.front();
        Clock::time_point now = Clock::now();
        if (now < c.due) {
            wait.timed = true;
            wait.deadline = c.due;
            return wait;
        }
        if (!c.started) {
            c.started = true;
            // Paced, the answer begins when it falls due or, when the one before
            // it is still on the line, right after that one.
            c.start = c.paced ? std::max(c.due, m_txFree) : now;
        }
        size_t limit = c.bytes.size();
        if (c.paced) {
            // Byte k has crossed the line (k + 1) byte times after the start.
            auto slots = static_cast<size_t>((now - c.start) / kByteTime9600);
            limit = std::min(limit, slots);
        }
        if (c.sent < limit) {
            ssize_t n = ::write(m_pty.MasterFd(), c.bytes.data() + c.sent, limit - c.sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                m_output.pop_front();  // the line is gone; drop the answer
                continue;
            }
            if (n > 0)
                c.sent += static_cast<size_t>(n);
            if (c.sent < limit) {
                wait.writable = true;
                return wait;
            }
        }
        if (c.sent == c.bytes.size()) {
            if (c.paced)
                m_txFree = c.start + kByteTime9600 * static_cast<int64_t>(c.bytes.size());
            m_output.pop_front();
            continue;
        }
        wait.timed = true;
        wait.deadline = c.start + kByteTime9600 * static_cast<int64_t>(c.sent + 1);
        return wait;
    }
    return wait;
}

}  // namespace svxsim
