/*
 * Opens a pseudo-terminal pair, sets up both ends and keeps both descriptors until Close or the
 * destructor. Open works on local descriptors and stores them only when every step has succeeded,
 * so an object is either fully open or closed. Packet mode is a separate step that needs an open
 * pair.
 */
#include "simulator/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace svxsim {

namespace {

// Reads errno, so it must run before any close, which could change it. Returns false so that
// callers can return its result directly.
bool Fail(std::string* error, const char* what)
{
    if (error)
        *error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool MakeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    // cfmakeraw does not touch the stop bits, hardware flow control, IXOFF or IXANY, so they are
    // cleared by hand.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

PseudoTerminal::~PseudoTerminal()
{
    Close();
}

bool PseudoTerminal::Open(std::string* error)
{
    if (IsOpen())
        return true;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return Fail(error, "posix_openpt");
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        Fail(error, "grantpt/unlockpt/ptsname");
        ::close(master);
        return false;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        Fail(error, "open slave");
        ::close(master);
        return false;
    }
    int flags = fcntl(master, F_GETFL);
    // O_NONBLOCK is added to the flags read above, so the others are kept.
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0 || !MakeRaw(slave)) {
        Fail(error, "configure");
        ::close(slave);
        ::close(master);
        return false;
    }
    m_master = master;
    m_slave = slave;
    m_slavePath = name;
    return true;
}

bool PseudoTerminal::EnablePacketMode(std::string* error)
{
    if (!IsOpen()) {
        // No system call has failed here, so errno is set for Fail to have a reason to print.
        errno = EBADF;
        return Fail(error, "packet mode");
    }
    int on = 1;
    if (ioctl(m_master, TIOCPKT, &on) != 0)
        return Fail(error, "TIOCPKT");
    return true;
}

void PseudoTerminal::Close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // Resetting to -1 makes a second Close do nothing and lets Open create a new pair.
    m_slave = -1;
    m_master = -1;
    m_slavePath.clear();
}

}  // namespace svxsim
