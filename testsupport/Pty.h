// A pseudo-terminal for the serial-port tests: the master is the instrument's
// end of the line, the slave path is what the port under test opens. The slave
// is held open here for the fixture's life (so the port's closes never hang the
// line up) and starts raw. The master can be put into packet mode to see the
// input flush that every opening of the port does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace svxtest {

class Pty {
public:
    explicit Pty(bool packetMode = false);  // throws std::runtime_error when no pty is available
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }
    int HeldSlaveFd() const { return m_slave; }

    // Names the slave as COM `port` in the current registry (the SERIALCOMM key
    // of HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP), owned by this process.
    void RegisterAs(int port) const;

    // Writes all of `bytes` to the master; false on failure.
    bool Write(std::string_view bytes);
    // Reads from the master until `count` bytes arrived or `timeoutMs` passed.
    std::string Read(size_t count, int timeoutMs);
    // Reads from the master until nothing arrives for `quietMs`.
    std::string ReadAll(int quietMs = 100);
    // Waits until the slave has input waiting (bytes written to the master have
    // arrived on the line); false at the time-out.
    bool WaitSlaveInput(int timeoutMs);

    // Closes the master: the line hangs up for whoever holds the slave.
    void CloseMaster();

    // Packet mode: the number of input flushes (TIOCPKT_FLUSHREAD) and output
    // flushes (TIOCPKT_FLUSHWRITE) seen by the reads so far.
    int InputFlushes() const { return m_inputFlushes; }
    int OutputFlushes() const { return m_outputFlushes; }

private:
    // One read of the master within `timeoutMs`; false at the time-out.
    bool ReadOnce(std::string& data, int timeoutMs);

    int m_master = -1;
    int m_slave = -1;
    bool m_packet = false;
    int m_inputFlushes = 0;
    int m_outputFlushes = 0;
    std::string m_slavePath;
};

}  // namespace svxtest
