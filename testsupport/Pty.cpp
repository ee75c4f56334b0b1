#include "testsupport/Pty.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Registry.h"
#include "platform/SerialPortOwner.h"
#include "platform/Text.h"

namespace svxtest {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as "wait for ever".
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Pty::Pty(bool packetMode) : m_packet(packetMode)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0)
        throw std::runtime_error("ptsname failed");
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0)
        throw std::runtime_error("cannot open the pty slave");
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // From here on each read of the master starts with a status byte, which ReadOnce takes off.
    if (m_packet) {
        int on = 1;
        if (ioctl(m_master, TIOCPKT, &on) != 0)
            throw std::runtime_error("no packet mode");
    }
}

Pty::~Pty()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void Pty::RegisterAs(int port) const
{
    plat::reg::SetString(plat::reg::Root::LocalMachine, plat::kSerialCommKey, plat::FromUtf8(m_slavePath),
                         L"COM" + std::to_wstring(port));
    // This process holds the terminal: it owns the entry.
    plat::reg::SetString(plat::reg::Root::LocalMachine, plat::kSerialCommOwnersKey, plat::FromUtf8(m_slavePath),
                         plat::OwnerMarkOfThisProcess());
}

void Pty::CloseMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Keeps the destructor from closing the same descriptor number again.
    m_master = -1;
}

bool Pty::Write(std::string_view bytes)
{
    // One limit for the whole text, however many partial writes it takes.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        // A full buffer or an interrupted call is no failure; the loop waits for room and tries
        // again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd fd{m_master, POLLOUT, 0};
        if (::poll(&fd, 1, MsLeft(deadline)) <= 0)
            return false;
    }
    return true;
}

bool Pty::ReadOnce(std::string& data, int timeoutMs)
{
    pollfd fd{m_master, POLLIN, 0};
    // A hang-up also wakes poll; without POLLIN there is nothing to read.
    if (::poll(&fd, 1, timeoutMs) <= 0 || (fd.revents & POLLIN) == 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    if (!m_packet) {
        data.append(buffer, static_cast<size_t>(n));
        return true;
    }
    const unsigned char status = static_cast<unsigned char>(buffer[0]);
    if (status == TIOCPKT_DATA) {
        data.append(buffer + 1, static_cast<size_t>(n - 1));
    } else {
        // Two separate tests, since one packet can report both flushes. Such a packet adds no data
        // but still returns true, so the callers read on.
        if ((status & TIOCPKT_FLUSHREAD) != 0)
            ++m_inputFlushes;
        if ((status & TIOCPKT_FLUSHWRITE) != 0)
            ++m_outputFlushes;
    }
    return true;
}

std::string Pty::Read(size_t count, int timeoutMs)
{
    std::string data;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The result can be longer than count, because ReadOnce appends all it got in one read.
    while (data.size() < count) {
        if (!ReadOnce(data, MsLeft(deadline)))
            break;
    }
    return data;
}

std::string Pty::ReadAll(int quietMs)
{
    std::string data;
    // The quiet time starts again after every successful read, flush notices included.
    while (ReadOnce(data, quietMs)) {
    }
    return data;
}

bool Pty::WaitSlaveInput(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Asks for the number of waiting bytes without taking them, so the port under test can
        // still read them.
        int waiting = 0;
        if (ioctl(m_slave, FIONREAD, &waiting) == 0 && waiting > 0)
            return true;
        // A hung-up line stays "ready" for ever and never gets input.
        pollfd fd{m_slave, POLLIN, 0};
        if (::poll(&fd, 1, MsLeft(deadline)) <= 0 || (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return false;
    }
}

}  // namespace svxtest
