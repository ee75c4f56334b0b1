// PseudoTerminal: a pseudo-terminal pair that stands in for a serial line.
//
// The master side is the instrument's end of the cable, the slave path
// (/dev/pts/N) is what the driver opens as its serial device. The object keeps
// the slave open itself for its whole life, so the master never sees a hang-up
// when the driver closes its port, and bytes written to the master while the
// driver's port is closed wait on the slave until the next opening purges them,
// as on a real line.
//
// Because the slave stays open here, the terminal is never released between the
// driver's openings: settings made on the slave persist, and so does an
// exclusive-use flag (TIOCEXCL) until the one who set it clears it (TIOCNXCL).
#pragma once

#include <string>

namespace svxsim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair: posix_openpt, grantpt, unlockpt, opens the slave
    // (O_NOCTTY) and puts it in raw mode, 9600 baud, 8N1, no flow control. The
    // master is non-blocking and close-on-exec. False with `*error` set (when
    // given) on failure; nothing stays open then. A second Open is a no-op.
    bool Open(std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_master >= 0; }

    // Switches the master to packet mode (TIOCPKT): every read of the master then
    // starts with a status byte, 0 (TIOCPKT_DATA) before data, or the TIOCPKT_*
    // flags of a status change alone, such as TIOCPKT_FLUSHREAD when the slave's
    // input is flushed.
    bool EnablePacketMode(std::string* error = nullptr);

    int MasterFd() const { return m_master; }
    // The descriptor of the slave that this object holds open (-1 when closed).
    int HeldSlaveFd() const { return m_slave; }
    // "/dev/pts/N"; empty when closed.
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// Puts a terminal descriptor into raw mode: cfmakeraw, 9600 baud, CS8, CLOCAL,
// CREAD, no parity, one stop bit, no software or hardware flow control,
// VMIN 1 / VTIME 0.
bool MakeRaw(int fd);

}  // namespace svxsim
