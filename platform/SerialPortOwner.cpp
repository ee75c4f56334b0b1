#include "platform/SerialPortOwner.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/Registry.h"
#include "platform/Text.h"

namespace plat {

const wchar_t kSerialCommKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
const wchar_t kSerialCommOwnersKey[] = L"SOFTWARE\\SVX\\SerialCommOwners";

namespace {

// Unix98 pseudo-terminal slaves (/dev/pts/N) have these major numbers.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string BootId() {
    static const std::string id = FirstLine("/proc/sys/kernel/random/boot_id");
    return id;
}

// The start time of process `pid` in clock ticks after boot ("" when there is
// no such process): field 22 of /proc/<pid>/stat, counted after the command
// name's closing parenthesis (the name may hold blanks and parentheses).
std::string StartTime(long pid) {
    const std::string stat = FirstLine("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return field;
    return {};
}

}  // namespace

std::wstring OwnerMarkOfThisProcess() {
    const long pid = static_cast<long>(getpid());
    return FromUtf8(std::to_string(pid) + " " + StartTime(pid) + " " + BootId());
}

bool OwnerIsAlive(std::wstring_view mark) {
    std::istringstream fields(ToUtf8(mark));
    long pid = 0;
    std::string start, boot, more;
    if (!(fields >> pid >> start >> boot) || fields >> more || pid <= 0) return false;
    return boot == BootId() && start == StartTime(pid);
}

bool IsPseudoTerminal(const std::string& device) {
    struct stat st;
    if (stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned major = ::major(st.st_rdev);
    return major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor;
}

bool MayOpenAsPort(const std::wstring& device) {
    if (!IsPseudoTerminal(ToUtf8(device))) return true;
    std::wstring mark;
    return reg::QueryString(reg::Root::LocalMachine, kSerialCommOwnersKey, device, mark) == reg::Status::Ok &&
           OwnerIsAlive(mark);
}

}  // namespace plat
