#include "simulator/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

// Reads what the master has within `ms`, one packet-mode read at a time.
std::string ReadMaster(int fd, int ms)
{
    pollfd p{fd, POLLIN | POLLPRI, 0};
    if (poll(&p, 1, ms) <= 0)
        return {};
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST(PseudoTerminal, SlaveIsRawAndStaysHeldOpen)
{
    svxsim::PseudoTerminal pty;
    std::string error;
    ASSERT_TRUE(pty.Open(&error)) << error;
    ASSERT_FALSE(pty.SlavePath().empty());
    EXPECT_GE(pty.HeldSlaveFd(), 0);

    int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));

    // CR, LF, XON and XOFF pass unchanged in both directions.
    const std::string bytes("A\r\n\x11\x13Z", 6);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), 6);
    EXPECT_EQ(ReadMaster(pty.MasterFd(), 1000), bytes);
    ASSERT_EQ(write(pty.MasterFd(), bytes.data(), bytes.size()), 6);
    char in[16] = {};
    ASSERT_EQ(read(fd, in, sizeof in), 6);
    EXPECT_EQ(std::string(in, 6), bytes);

    // The driver closing its side is no hang-up for the master.
    close(fd);
    pollfd p{pty.MasterFd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);
}

TEST(PseudoTerminal, PacketModeReportsAnInputFlushOfTheSlave)
{
    svxsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    ASSERT_TRUE(pty.EnablePacketMode());
    int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcflush(fd, TCIFLUSH), 0);
    std::string status = ReadMaster(pty.MasterFd(), 1000);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0] & TIOCPKT_FLUSHREAD);

    ASSERT_EQ(write(fd, "SR\n", 3), 3);
    EXPECT_EQ(ReadMaster(pty.MasterFd(), 1000), std::string("\0SR\n", 4));
    close(fd);
}

TEST(PseudoTerminal, CloseReleasesBothSides)
{
    svxsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    std::string path = pty.SlavePath();
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    pty.Close();
    EXPECT_FALSE(pty.IsOpen());
    EXPECT_TRUE(pty.SlavePath().empty());
    EXPECT_FALSE(pty.EnablePacketMode());
    // The device is gone; a test running beside this one may already have been
    // given the same number, but then it is a new device.
    struct stat after {};
    if (stat(path.c_str(), &after) == 0) {
        EXPECT_TRUE(after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            << path << " still names the closed terminal";
    }
}

}  // namespace
