/*
 * Opens the named port once through the platform's serial device and turns a failure into a
 * sentence for the user. A held port is told first; then a second look at the path picks out
 * things that exist but are no terminal, and what is left is a missing port or a bare error
 * number.
 */
#include "host/PortCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SerialDevice.h"
#include "platform/Text.h"

namespace svxhost {

namespace {

// The device the port names, when it is there and is no terminal (a regular
// file, a folder, /dev/null); "" otherwise.
std::string NotASerialDevice(const std::wstring& port) {
    const std::string path = plat::ResolvePortPath(port);
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return "";
    if (S_ISCHR(info.st_mode)) {
        // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the terminal
        // from becoming the process's controlling one.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return "";
        const bool terminal = isatty(fd);
        ::close(fd);
        if (terminal) return "";
    }
    return path;
}

}  // namespace

std::string PortProblem(const std::wstring& port) {
    const std::wstring device = L"\\\\.\\" + port;
    plat::SerialDevice serial;
    const uint32_t error = serial.Open(device);
    const std::string name = plat::ToUtf8(port);
    if (error == 0) {
        serial.Close();
        return "";
    }
    if (error == plat::kErrorAccessDenied) return name + " is held by another program; stop it or choose another port";
    if (const std::string path = NotASerialDevice(device); !path.empty())
        return name + " is " + path + ", which is not a serial device";
    if (error == plat::kErrorFileNotFound)
        return name + " does not exist (no device is registered or present for it)";
    return name + " cannot be opened (error " + std::to_string(error) + ")";
}

}  // namespace svxhost
