#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Text.h"

namespace plat {
namespace {

std::mutex g_hostMutex;
std::wstring g_hostOverride;  // guarded by g_hostMutex

std::string ReadLink(const char* link) {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = readlink(link, buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "C:\x" and "C:/x": a drive prefix followed by a separator.
bool HasDrivePrefix(std::wstring_view path) {
    return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool Exists(const std::string& native) {
    struct stat st {};
    return lstat(native.c_str(), &st) == 0;
}

// The entry of `folder` that equals `name` without regard to ASCII case; the first
// in byte order when several do. "" when none.
std::string FindNoCase(const std::string& folder, std::string_view name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::string();
    std::string best;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (!EqualsNoCaseAscii(candidate, name)) continue;
        if (best.empty() || candidate < best) best = candidate;
    }
    closedir(dir);
    return best;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

// ---- the process and its modules ----

std::wstring HostProgramPath() {
    {
        std::lock_guard<std::mutex> guard(g_hostMutex);
        if (!g_hostOverride.empty()) return g_hostOverride;
    }
    if (const char* env = std::getenv("SVX_HOST_PROGRAM"); env && *env) return FromUtf8(env);
    return FromUtf8(ReadLink("/proc/self/exe"));
}

void SetHostProgramPathForTest(std::wstring_view path) {
    std::lock_guard<std::mutex> guard(g_hostMutex);
    g_hostOverride.assign(path);
}

std::wstring HostProgramFolder() { return FolderOf(HostProgramPath()); }

std::wstring ModulePathOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return std::wstring();
    // The main executable has no name of its own in the link map.
    if (!map || !map->l_name || map->l_name[0] == '\0') return FromUtf8(ReadLink("/proc/self/exe"));
    if (map->l_name[0] == '/') return FromUtf8(map->l_name);
    char resolved[PATH_MAX];
    if (realpath(map->l_name, resolved)) return FromUtf8(resolved);
    return FromUtf8(map->l_name);
}

std::wstring CurrentDirectory() {
    std::string buffer(PATH_MAX, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return FromUtf8(buffer);
}

// ---- path mapping ----

// A drive prefix ("C:\") stands for the root: the paths the system builds itself
// start from the host program's folder, which is already a POSIX path, and a
// Windows-style absolute path from elsewhere names the same place under "/".
std::string ToNativePath(std::wstring_view path) {
    // An embedded NUL would cut the path short at the system call: such a path
    // names nothing.
    if (path.find(L'\0') != std::wstring_view::npos) return std::string();
    if (HasDrivePrefix(path)) path.remove_prefix(2);
    std::string bytes = ToUtf8(path);
    std::replace(bytes.begin(), bytes.end(), '\\', '/');
    // A path longer than the system takes names nothing either; returning it as it
    // is lets the system call fail without resolving it component by component.
    if (bytes.empty() || bytes.size() >= PATH_MAX || Exists(bytes)) return bytes;

    // Rebuild component by component, resolving a component whose exact name does
    // not exist by the one entry that matches it without regard to case.
    const bool absolute = bytes[0] == '/';
    const bool trailing = bytes.back() == '/';
    std::vector<std::string_view> parts;
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t end = std::min(bytes.find('/', pos), bytes.size());
        if (end > pos) parts.emplace_back(bytes.data() + pos, end - pos);
        pos = end + 1;
    }
    std::string result = absolute ? "/" : "";
    bool resolving = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        std::string candidate = result + std::string(part);
        if (resolving && part != "." && part != ".." && !Exists(candidate)) {
            const std::string match = FindNoCase(result, part);
            if (match.empty()) {
                resolving = false;  // nothing below a missing folder exists
            } else {
                candidate = result + match;
            }
        }
        result = std::move(candidate);
        if (i + 1 < parts.size() || trailing) result += '/';
    }
    return result;
}

bool IsAbsolutePath(std::wstring_view path) {
    return (!path.empty() && IsSeparator(path[0])) || HasDrivePrefix(path);
}

std::wstring FolderOf(std::wstring_view path) {
    const size_t last = path.find_last_of(L"\\/");
    return last == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, last + 1));
}

std::wstring ReplaceExtension(std::wstring_view name, std::wstring_view extension) {
    const size_t last = name.find_last_of(L"\\/");
    const size_t start = last == std::wstring_view::npos ? 0 : last + 1;
    const size_t dot = name.rfind(L'.');
    std::wstring result(name);
    if (dot != std::wstring_view::npos && dot >= start) result.resize(dot);
    result.append(extension);
    return result;
}

// ---- files ----

bool FileExists(std::wstring_view path) {
    struct stat st {};
    return !path.empty() && stat(ToNativePath(path).c_str(), &st) == 0;
}

std::optional<std::string> ReadWholeFile(std::wstring_view path, size_t maxBytes) {
    if (path.empty()) return std::nullopt;
    // Only regular files: a FIFO or a device given as a path must not block the
    // caller (O_NONBLOCK keeps the open itself from waiting).
    const int fd = open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> result;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes) {
        std::string content;
        char chunk[16384];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (n == 0) {
                result = std::move(content);
                break;
            }
            // The file may grow while it is read: the limit holds for what is read.
            if (content.size() + static_cast<size_t>(n) > maxBytes) break;
            content.append(chunk, static_cast<size_t>(n));
        }
    }
    close(fd);
    return result;
}

bool AppendToFile(std::wstring_view path, std::string_view bytes) {
    if (path.empty()) return false;
    // O_NONBLOCK: a FIFO in the file's place, with nobody reading it, fails the
    // open instead of blocking the caller for good; a regular file is not
    // affected.
    const int fd = open(ToNativePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return false;
    // One write(2) carries the whole record; only a short write (disk full, a
    // signal) continues with the rest rather than losing it.
    const bool ok = WriteAll(fd, bytes);
    return close(fd) == 0 && ok;
}

bool WriteFileAtomic(std::wstring_view path, std::string_view bytes) {
    if (path.empty()) return false;
    std::string target = ToNativePath(path);
    if (target.empty() || target.back() == '/') return false;
    // A symbolic link stays in place: the file it points to is replaced.
    struct stat link {};
    if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(target.c_str(), resolved)) return false;
        target = resolved;
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);

    // The temporary file lives in the target's folder so that rename stays on one
    // file system; it keeps the mode of the file it replaces.
    std::string temp = target + ".tmp-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    if (const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

bool RemoveFile(std::wstring_view path) {
    return !path.empty() && unlink(ToNativePath(path).c_str()) == 0;
}

}  // namespace plat
