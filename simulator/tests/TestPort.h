// A bare serial port for the simulator's tests: opens the slave the way the
// driver's port does (raw, input purged at every opening) and reads with
// time-outs.
#pragma once

#include "simulator/PseudoTerminal.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace svxsimtest {

class TestPort {
public:
    explicit TestPort(std::string path) : m_path(std::move(path)) {}
    ~TestPort() { Close(); }
    TestPort(const TestPort&) = delete;
    TestPort& operator=(const TestPort&) = delete;

    // `purge`: discard the input waiting on the device, as the driver's port does.
    bool Open(bool purge = true)
    {
        Close();
        m_fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0 || !svxsim::MakeRaw(m_fd))
            return false;
        return !purge || tcflush(m_fd, TCIFLUSH) == 0;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool WriteBytes(const std::string& bytes) { return ::write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()); }
    bool WriteLine(const std::string& line) { return WriteBytes(line + "\n"); }

    // Everything that arrives until `terminator` came or `ms` passed.
    std::string ReadUntil(char terminator, int ms) { return Read(terminator, true, ms); }
    // Everything that arrives within `ms`.
    std::string ReadFor(int ms) { return Read('\0', false, ms); }

private:
    std::string Read(char terminator, bool stopAtTerminator, int ms)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        std::string got;
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return got;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char buf[4096];
            ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                continue;
            got.append(buf, static_cast<size_t>(n));
            if (stopAtTerminator && got.find(terminator) != std::string::npos)
                return got;
        }
    }

    std::string m_path;
    int m_fd = -1;
};

}  // namespace svxsimtest
