// The registry: a key tree held in memory, backed by a .reg file.
//
// Reading: before every call the file's identity (device, inode, size, change
// times) is compared with the one last loaded, and the file is parsed again when
// it differs. Writers replace the file by rename, so a reader always sees one
// whole version without taking a lock. The last loaded file stays open, so its
// inode cannot be reused by a newer version while it is cached.
//
// Writing: flock(LOCK_EX) on "<file>.lock", load the newest version, apply the
// change, write a temporary file in the same folder, fsync it, rename it over
// the file, unlock. A transaction does this once for a whole body.
//
// A deletion section ("[-HKEY_...\Key]") in the file is honoured while reading:
// it removes that key and its subtree. The file is always written back without
// deletion sections.
#include "platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/RegFile.h"
#include "platform/Text.h"

namespace plat::reg {
namespace {

using file::Key;
using file::Tree;

// Serves registry reads and writes from a single process-wide State that holds the parsed tree,
// the identity of the file it came from and the current configuration. Reads go through ReadCall
// and changes through WriteCall; these two frames take the mutex, bring the tree up to date and
// run a small body on it. Transaction holds the mutex and the file lock around many such calls,
// which then work on the tree alone until one Store at the end. ClassesRoot has no tree of its
// own: it maps to Software\Classes under the user or the machine.
struct FileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;

    static FileId Of(const struct stat& st) {
        FileId id;
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        // Seconds and nanoseconds are folded into one number: 2 s and 5 ns give 2000000005. The
        // cast comes first so that the product is computed in 64 bits.
        id.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        id.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        return id;
    }
    // Compares every field, `exists` included, so a default FileId never equals one made by Of.
    bool operator==(const FileId&) const = default;
};

// One armed test failure: `countdown` is the number of calls up to and including the first that
// fails.
struct Injection {
    bool armed = false;
    int countdown = 0;
    Status status = Status::Ok;
};

struct State {
    // Recursive because a transaction keeps it locked while its body calls back into ReadCall and
    // WriteCall on the same thread.
    std::recursive_mutex mutex;
    bool memory = false;
    bool configured = false;  // `path` holds the file to use
    std::string path;

    Tree tree;
    bool cached = false;      // `tree`/`loadStatus` reflect the file `id`
    FileId id;
    int heldFd = -1;          // the file `id` names, kept open (see above)
    Status loadStatus = Status::Ok;
    // Kept beside the status so that a cached bad file reports the same message on every call,
    // without another parse.
    std::wstring loadError;

    bool txDirty = false;     // a transaction body changed the tree
    uint64_t changes = 0;     // see ChangesWritten()
    bool perUserClasses = false;
    Injection inject[2];

    // Closes the held file and forgets its identity but leaves `tree` as it is. With `cached`
    // false, the next Refresh of a file-backed registry clears the tree and loads it anew.
    void DropCache() {
        cached = false;
        if (heldFd >= 0) close(heldFd);
        heldFd = -1;
        id = {};
    }
};

// Never destroyed: calls made while the process exits still find it.
State& S() {
    static State* state = new State;
    return *state;
}

// Above 0 only while this thread runs a transaction body. Other threads wait on the mutex
// meanwhile.
thread_local int t_txDepth = 0;
// Written on failures that go through Fail or CachedStatus and not cleared on success. Plain
// NotFound, HasSubkeys and MoreData results leave an older message in place.
thread_local std::wstring t_lastError;

Status Fail(Status status, std::wstring why) {
    t_lastError = std::move(why);
    return status;
}

std::wstring Where(const State& s) { return FromUtf8(s.path) + L": "; }

std::wstring Errno(int err) { return FromUtf8(std::strerror(err)); }

// With a countdown of 3, two calls pass and lower it to 1, and the third fails. The count then
// stays at 1, so later calls fail too until ClearFailures.
Status Injected(State& s, Op op) {
    Injection& in = s.inject[static_cast<int>(op)];
    if (!in.armed) return Status::Ok;
    if (in.countdown > 1) {
        --in.countdown;
        return Status::Ok;
    }
    return Fail(in.status, L"failure injected by a test");
}

// ---- the file ----

Status CachedStatus(const State& s) {
    if (s.loadStatus != Status::Ok) t_lastError = s.loadError;
    return s.loadStatus;
}

// Takes the file named by the environment when no other was chosen.
void SettlePath(State& s) {
    // The environment is read once per configuration; a later change of it has no effect until
    // UseDefault clears `configured`.
    if (s.memory || s.configured) return;
    s.path = DefaultFilePath();
    s.configured = true;
    s.DropCache();
}

// Brings `s.tree` up to the file on disk.
Status Refresh(State& s) {
    if (s.memory) return Status::Ok;
    SettlePath(s);
    if (s.path.empty()) return Fail(Status::IoError, L"no registry file: neither SVX_REGISTRY nor a home folder is known");

    struct stat st;
    if (stat(s.path.c_str(), &st) != 0) {
        // A missing file or folder means an empty registry, not an error, so a first run can read
        // before anything was written.
        if (errno != ENOENT && errno != ENOTDIR) return Fail(Status::IoError, Where(s) + Errno(errno));
        // The absence itself is cached: `cached` is set while `id.exists` is false.
        if (s.cached && !s.id.exists) return CachedStatus(s);
        s.DropCache();
        s.tree.Clear();
        s.loadStatus = Status::Ok;
        s.cached = true;
        return Status::Ok;
    }
    if (s.cached && s.id == FileId::Of(st)) return CachedStatus(s);

    s.DropCache();
    s.tree.Clear();
    // O_NONBLOCK keeps open from waiting for a writer if the path names a FIFO; the S_ISREG test
    // then turns it away.
    int fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(Status::IoError, Where(s) + Errno(errno));
    // `st` is filled again from the descriptor, since a rename between stat and open can put
    // another file behind the path. The size and identity used below thus belong to the file being
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(Status::IoError, Where(s) + L"not a regular file");
    }
    std::string bytes;
    // Tested before the buffer is sized, so an oversized file costs no memory. It is then treated
    // like one that does not parse.
    bool tooLarge = static_cast<size_t>(st.st_size) > file::kMaxFileBytes;
    if (!tooLarge) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                int err = errno;
                close(fd);
                return Fail(Status::IoError, Where(s) + Errno(err));
            }
            // The file ended sooner than its size said; the resize below cuts the unread tail off
            // the buffer.
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    std::wstring error;
    if (tooLarge) error = L"the file is larger than 16 MiB";
    if (tooLarge || !file::Parse(bytes, s.tree, error)) {
        // A bad file is cached with its error. ReadCall and WriteCall return that status before
        // their bodies run, so the tree is not used and the file is not overwritten by a later
        // write.
        s.loadStatus = Status::Malformed;
        s.loadError = Where(s) + error;
    } else {
        s.loadStatus = Status::Ok;
        s.loadError.clear();
    }
    s.id = FileId::Of(st);
    // State owns the descriptor from here on, and DropCache closes it.
    s.heldFd = fd;
    s.cached = true;
    return CachedStatus(s);
}

// "<file>.new-XXXXXX": the temporary of a write, renamed over the file.
constexpr char kTemporaryInfix[] = ".new-";
constexpr size_t kTemporarySuffixChars = 6;  // mkostemp's XXXXXX

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Why the file cannot be changed; `err` is the errno of `what`.
std::wstring CannotChange(const State& s, std::wstring_view what, int err) {
    std::wstring why = Where(s) + L"cannot be changed: ";
    if (err == EACCES || err == EPERM || err == EROFS)
        why += L"this user may not create or replace files in its folder " + FromUtf8(FolderOf(s.path)) + L" (" +
               Errno(err) + L")";
    else
        why += std::wstring(what) + L": " + Errno(err);
    return why + L"; the file is left as it is";
}

// A registry file this user may not write, or one made read-only (no write
// bit at all, which holds for root too), is refused and left as it is: a
// rewrite would replace it by rename, which its folder alone allows.
Status RefuseReadOnly(const State& s) {
    struct stat st;
    if (stat(s.path.c_str(), &st) != 0) return Status::Ok;  // not there yet
    if ((st.st_mode & 0222) != 0 && access(s.path.c_str(), W_OK) == 0) return Status::Ok;
    return Fail(Status::AccessDenied,
                Where(s) + L"cannot be changed: the file is read-only for this user; the file is left as it is");
}

// Removes the temporaries of this file that writers killed mid-way left
// behind: the caller holds the file lock, so no other write is in progress.
void RemoveStaleTemporaries(const State& s) {
    const std::string prefix = std::filesystem::path(s.path).filename().string() + kTemporaryInfix;
    DIR* folder = opendir(FolderOf(s.path).c_str());
    if (!folder) return;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        struct stat st;
        if (name.size() == prefix.size() + kTemporarySuffixChars && name.substr(0, prefix.size()) == prefix &&
            fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

// A new temporary of the file, open for writing; -1 with errno set.
int CreateTemporary(const State& s, std::string& temp) {
    temp = s.path + kTemporaryInfix + std::string(kTemporarySuffixChars, 'X');
    return mkostemp(temp.data(), O_CLOEXEC);
}

// Writes `s.tree` to the file (the caller holds the file lock), in the form the
// file had and with its mode.
Status Store(State& s) {
    std::string bytes = file::Write(s.tree);
    if (bytes.size() > file::kMaxFileBytes) {
        s.DropCache();
        return Fail(Status::AccessDenied, Where(s) + L"the registry would grow past 16 MiB; the change is refused");
    }
    if (Status st = RefuseReadOnly(s); st != Status::Ok) {
        s.DropCache();
        return st;
    }
    RemoveStaleTemporaries(s);
    std::string temp;
    int fd = CreateTemporary(s, temp);
    if (fd < 0) {
        int err = errno;
        s.DropCache();
        return Fail(Status::IoError, CannotChange(s, L"cannot create a temporary file", err));
    }
    mode_t mode = 0644;
    struct stat old;
    if (stat(s.path.c_str(), &old) == 0) mode = old.st_mode & 07777;
    bool ok = fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    struct stat st;
    ok = ok && fstat(fd, &st) == 0;
    ok = ok && rename(temp.c_str(), s.path.c_str()) == 0;
    if (!ok) {
        int err = errno;
        close(fd);
        unlink(temp.c_str());
        s.DropCache();
        return Fail(Status::IoError, CannotChange(s, L"cannot write", err));
    }
    s.DropCache();
    s.id = FileId::Of(st);
    s.heldFd = fd;
    s.cached = true;
    s.loadStatus = Status::Ok;
    ++s.changes;
    return Status::Ok;
}

// flock(LOCK_EX) on "<file>.lock" for a scope; creates the folder when needed.
class FileLock {
public:
    Status Acquire(const State& s) {
        if (s.path.empty()) return Fail(Status::IoError, L"no registry file: neither SVX_REGISTRY nor a home folder is known");
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::path(s.path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
        std::string lockPath = s.path + ".lock";
        // Read-only is enough for flock, so a lock file made read-only still locks.
        m_fd = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            const int err = errno;
            return Fail(Status::IoError, CannotChange(s, L"cannot open " + FromUtf8(lockPath), err));
        }
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) return Fail(Status::IoError, Where(s) + L"cannot lock: " + Errno(errno));
        }
        return Status::Ok;
    }
    ~FileLock() {
        if (m_fd >= 0) close(m_fd);  // releases the lock
    }

private:
    int m_fd = -1;
};

// ---- key paths ----

std::vector<std::wstring> Components(std::wstring_view key) {
    std::vector<std::wstring> parts;
    for (auto& part : Split(key, L'\\'))
        if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

// The root key and the path below it where `root`\`key` lives; for ClassesRoot
// `user` picks the user's or the machine's Software\Classes.
Key& Base(Tree& tree, Root root, bool user, std::vector<std::wstring>& path, std::wstring_view key) {
    path = Components(key);
    if (root == Root::LocalMachine) return tree.machine;
    if (root == Root::CurrentUser) return tree.user;
    path.insert(path.begin(), {L"Software", L"Classes"});
    return user ? tree.user : tree.machine;
}

// `count` lets a caller stop early, as RemoveKey does to reach the parent. 0 gives `base` itself,
// and a missing component gives null.
Key* Find(Key& base, const std::vector<std::wstring>& path, size_t count) {
    Key* key = &base;
    for (size_t i = 0; key && i < count; ++i) key = key->Child(path[i]);
    return key;
}

// The keys a read looks at, the one that wins first (ClassesRoot: user, machine).
std::vector<Key*> ReadKeys(Tree& tree, Root root, std::wstring_view key) {
    std::vector<Key*> keys;
    std::vector<std::wstring> path;
    for (bool user : {true, false}) {
        // The other roots have a single place to look, so the first pass is skipped for them;
        // otherwise the same key would be listed twice.
        if (root != Root::ClassesRoot && user) continue;
        Key& base = Base(tree, root, user, path, key);
        if (Key* k = Find(base, path, path.size())) keys.push_back(k);
    }
    return keys;
}

bool UserTarget(Root root, const State& s) {
    return root == Root::CurrentUser || (root == Root::ClassesRoot && s.perUserClasses);
}

// `path` is the whole path below the machine's or the user's root (for
// ClassesRoot it starts with Software\Classes), as the file stores it: a key
// deeper than the file may hold would make the file unreadable.
Status CheckNames(const std::vector<std::wstring>& path) {
    // The two Software\Classes components count as well: a ClassesRoot key of 511 components makes
    // 513 and is refused, while 510 just fits.
    if (path.size() > file::kMaxDepth) return Fail(Status::AccessDenied, L"the key is nested too deeply");
    for (const auto& name : path)
        if (name.size() > file::kMaxKeyNameChars || !file::IsStorableText(name))
            return Fail(Status::AccessDenied, L"a key name is too long or holds a line break or NUL");
    return Status::Ok;
}

// Creates the key (and its parents) that a write to `root`\`key` goes to.
Status CreatePath(State& s, Root root, std::wstring_view key, Key*& out, bool& changed) {
    std::vector<std::wstring> path;
    Key* k = &Base(s.tree, root, UserTarget(root, s), path, key);
    if (Status st = CheckNames(path); st != Status::Ok) return st;
    for (const auto& name : path) {
        bool added = false;
        Key* next = k->Child(name);
        if (!next) {
            if (s.tree.entries >= file::kMaxEntries) return Fail(Status::AccessDenied, L"the registry holds too many keys and values");
            next = &k->AddChild(name, added);
            // The count must follow each addition and removal, since the limit is tested against
            // it.
            ++s.tree.entries;
            changed = true;
        }
        k = next;
    }
    out = k;
    return Status::Ok;
}

// ---- the call frames ----

template <class F>
Status ReadCall(F&& body) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (Status st = Injected(s, Op::Read); st != Status::Ok) return st;
    // Inside a transaction the tree may hold changes not yet in the file, and a reload would lose
    // them.
    if (t_txDepth == 0)
        if (Status st = Refresh(s); st != Status::Ok) return st;
    return body(s);
}

// `body(State&, bool& changed)` applies one change to the tree.
template <class F>
Status WriteCall(F&& body) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    bool changed = false;
    if (t_txDepth > 0) {
        Status st = body(s, changed);
        s.txDirty = s.txDirty || changed;
        return st;
    }
    if (Status st = Injected(s, Op::Write); st != Status::Ok) return st;
    if (s.memory) {
        Status st = body(s, changed);
        if (changed) ++s.changes;
        return st;
    }
    SettlePath(s);
    FileLock fileLock;
    if (Status st = fileLock.Acquire(s); st != Status::Ok) return st;
    if (Status st = Refresh(s); st != Status::Ok) return st;
    Status st = body(s, changed);
    if (changed)
        if (Status ws = Store(s); ws != Status::Ok) return ws;
    return st;
}

Status SetValue(Root root, std::wstring_view key, std::wstring_view name, Value value) {
    // Refused before any lock is taken, because a line break or NUL cannot be stored in the file's
    // text form.
    if (name.size() > file::kMaxValueNameChars || !file::IsStorableText(name) ||
        (value.type == ValueType::String && !file::IsStorableText(value.text)))
        return Fail(Status::AccessDenied, L"a value name or text holds a line break or NUL, or is too long");
    return WriteCall([&](State& s, bool& changed) {
        Key* k = nullptr;
        if (Status st = CreatePath(s, root, key, k, changed); st != Status::Ok) return st;
        const Value* old = k->FindValue(name);
        // Writing an equal value leaves `changed` false, so the file is not rewritten.
        if (old && *old == value) return Status::Ok;
        // Only a new value needs room; replacing one works even when the tree is full.
        if (!old && s.tree.entries >= file::kMaxEntries)
            return Fail(Status::AccessDenied, L"the registry holds too many keys and values");
        if (k->SetValue(name, std::move(value))) ++s.tree.entries;
        changed = true;
        return Status::Ok;
    });
}

// Removes the key `root`\`key`; `tree` allows subkeys, `onlyEmpty` keeps a
// key that holds anything (and gives Ok for a missing one).
Status RemoveKey(Root root, std::wstring_view key, bool tree, bool onlyEmpty = false) {
    return WriteCall([&](State& s, bool& changed) {
        std::vector<std::wstring> path;
        Key& base = Base(s.tree, root, UserTarget(root, s), path, key);
        if (path.empty() || (root == Root::ClassesRoot && path.size() == 2))
            return Fail(Status::AccessDenied, L"a root key cannot be deleted");
        Key* parent = Find(base, path, path.size() - 1);
        Key* k = parent ? parent->Child(path.back()) : nullptr;
        if (!k) return onlyEmpty ? Status::Ok : Status::NotFound;
        if (onlyEmpty && (!k->Children().empty() || !k->Values().empty())) return Status::Ok;
        if (!tree && !k->Children().empty()) return Status::HasSubkeys;
        s.tree.entries -= parent->RemoveChild(path.back());
        changed = true;
        return Status::Ok;
    });
}

}  // namespace

// ---- reading ----

bool KeyExists(Root root, std::wstring_view key) {
    return ReadCall([&](State& s) {
        // The merged root always exists, even when neither side has a Software\Classes key yet.
        if (root == Root::ClassesRoot && Components(key).empty()) return Status::Ok;
        return ReadKeys(s.tree, root, key).empty() ? Status::NotFound : Status::Ok;
    }) == Status::Ok;
}

Status QueryValue(Root root, std::wstring_view key, std::wstring_view name, Value& out) {
    out = Value{};
    return ReadCall([&](State& s) {
        // The choice is made per value, not per key: if the user's key lacks this name, the
        // machine's key is still asked.
        for (Key* k : ReadKeys(s.tree, root, key)) {
            if (const Value* v = k->FindValue(name)) {
                out = *v;
                return Status::Ok;
            }
        }
        return Status::NotFound;
    });
}

// `bufferChars` counts 16-bit units with the terminating NUL. "Both" makes 5 units, so 5 is enough
// and 4 gives MoreData.
Status QueryText(Root root, std::wstring_view key, std::wstring_view name, std::wstring& out, size_t bufferChars) {
    out.clear();
    Value v;
    if (Status st = QueryValue(root, key, name, v); st != Status::Ok) return st;
    // The stored bytes as 16-bit units; a string is stored with its NUL.
    std::vector<uint32_t> units;
    if (v.raw) {
        // Bytes pair up low byte first, and an odd last byte becomes a unit with a zero high half:
        // 42 00 6F gives 0x0042 and 0x006F.
        for (size_t i = 0; i < v.data.size(); i += 2)
            units.push_back(v.data[i] | (i + 1 < v.data.size() ? v.data[i + 1] << 8 : 0u));
    } else if (v.type == ValueType::DWord) {
        // The low half comes first, as the bytes lie in memory: 0x00410042 reads as "BA".
        units = {v.dword & 0xFFFFu, v.dword >> 16};
    } else {
        for (wchar_t c : v.text) {
            const uint32_t u = static_cast<uint32_t>(c);
            // Characters past 0xFFFF take two units. For 0x1F600 the rest is 0xF600, which gives
            // 0xD83D and 0xDE00.
            if (u > 0xFFFF) units.insert(units.end(), {0xD800 + ((u - 0x10000) >> 10), 0xDC00 + ((u - 0x10000) & 0x3FF)});
            else units.push_back(u);
        }
        units.push_back(0);
    }
    const auto nul = std::find(units.begin(), units.end(), 0u);
    // The size test covers all stored units, even those after the first NUL. Data without a NUL
    // needs one more place for the terminator, so an exact fit is refused.
    if (units.size() > bufferChars || (nul == units.end() && units.size() == bufferChars)) return Status::MoreData;
    for (auto it = units.begin(); it != nul; ++it) {
        // Joins a surrogate pair back into one wchar_t: 0xD83D and 0xDE00 give 0x1F600. A half
        // without its partner is kept as it is.
        if (*it >= 0xDC00 && *it <= 0xDFFF && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF)
            out.back() = static_cast<wchar_t>(0x10000 + ((static_cast<uint32_t>(out.back()) - 0xD800) << 10) + (*it - 0xDC00));
        else
            out.push_back(static_cast<wchar_t>(*it));
    }
    return Status::Ok;
}

Status QueryString(Root root, std::wstring_view key, std::wstring_view name, std::wstring& out) {
    out.clear();
    Value v;
    if (Status st = QueryValue(root, key, name, v); st != Status::Ok) return st;
    if (v.type != ValueType::String) return Fail(Status::TypeMismatch, L"the value is not a string");
    out = std::move(v.text);
    return Status::Ok;
}

Status QueryDword(Root root, std::wstring_view key, std::wstring_view name, uint32_t& out) {
    out = 0;
    Value v;
    if (Status st = QueryValue(root, key, name, v); st != Status::Ok) return st;
    // A raw dword is accepted only when it has exactly four bytes.
    if (v.type != ValueType::DWord || (v.raw && v.data.size() != 4))
        return Fail(Status::TypeMismatch, L"the value is not a four-byte dword");
    out = v.dword;
    return Status::Ok;
}

// ---- writing ----

Status CreateKey(Root root, std::wstring_view key) {
    // An existing key is a success that leaves `changed` false, so nothing is stored.
    return WriteCall([&](State& s, bool& changed) {
        Key* k = nullptr;
        return CreatePath(s, root, key, k, changed);
    });
}

Status SetString(Root root, std::wstring_view key, std::wstring_view name, std::wstring_view text) {
    Value v;
    v.type = ValueType::String;
    v.text = std::wstring(text);
    return SetValue(root, key, name, std::move(v));
}

Status SetDword(Root root, std::wstring_view key, std::wstring_view name, uint32_t value) {
    Value v;
    v.type = ValueType::DWord;
    v.dword = value;
    return SetValue(root, key, name, std::move(v));
}

// Like RemoveKey, this touches only the write side, so a ClassesRoot value of the same name on the
// other side can show through afterwards.
Status DeleteValue(Root root, std::wstring_view key, std::wstring_view name) {
    return WriteCall([&](State& s, bool& changed) {
        std::vector<std::wstring> path;
        Key& base = Base(s.tree, root, UserTarget(root, s), path, key);
        Key* k = Find(base, path, path.size());
        if (!k || !k->RemoveValue(name)) return Status::NotFound;
        --s.tree.entries;
        changed = true;
        return Status::Ok;
    });
}

Status DeleteKey(Root root, std::wstring_view key) { return RemoveKey(root, key, false); }
Status DeleteTree(Root root, std::wstring_view key) { return RemoveKey(root, key, true); }
Status DeleteKeyIfEmpty(Root root, std::wstring_view key) { return RemoveKey(root, key, false, true); }

// ---- enumerating ----

namespace {

// Names of the winning key come first, in its own order, followed by those that only the second
// key has.
template <class Names>
Status Enumerate(Root root, std::wstring_view key, std::vector<std::wstring>& names, Names&& namesOf) {
    names.clear();
    return ReadCall([&](State& s) {
        std::vector<Key*> keys = ReadKeys(s.tree, root, key);
        if (keys.empty()) return (root == Root::ClassesRoot && Components(key).empty()) ? Status::Ok : Status::NotFound;
        for (size_t i = 0; i < keys.size(); ++i) {
            namesOf(*keys[i], [&](const std::wstring& name) {
                // A name the winning key already gave is not repeated.
                if (i > 0)
                    for (const auto& seen : names)
                        if (EqualsNoCase(seen, name)) return;
                names.push_back(name);
            });
        }
        return Status::Ok;
    });
}

}  // namespace

Status EnumSubkeys(Root root, std::wstring_view key, std::vector<std::wstring>& names) {
    return Enumerate(root, key, names, [](const Key& k, auto&& add) {
        for (const auto& child : k.Children()) add(child->Name());
    });
}

Status EnumValues(Root root, std::wstring_view key, std::vector<std::wstring>& names) {
    return Enumerate(root, key, names, [](const Key& k, auto&& add) {
        for (const auto& value : k.Values()) add(value.first);
    });
}

// ---- transactions ----

Status Transaction(const std::function<Status()>& body) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (t_txDepth > 0) return body();
    if (Status st = Injected(s, Op::Write); st != Status::Ok) return st;

    struct Depth {
        Depth() { ++t_txDepth; }
        ~Depth() { --t_txDepth; }
    };
    if (s.memory) {
        Depth depth;
        s.txDirty = false;
        Status st = body();
        if (s.txDirty) ++s.changes;
        s.txDirty = false;
        return st;
    }
    SettlePath(s);
    FileLock fileLock;
    if (Status st = fileLock.Acquire(s); st != Status::Ok) return st;
    if (Status st = Refresh(s); st != Status::Ok) return st;
    s.txDirty = false;
    Status st = Status::Ok;
    try {
        Depth depth;
        st = body();
    } catch (...) {
        // Nothing of the body reached the file: forget its changes too.
        s.DropCache();
        s.txDirty = false;
        throw;
    }
    bool dirty = s.txDirty;
    s.txDirty = false;
    if (dirty)
        if (Status ws = Store(s); ws != Status::Ok) return ws;
    return st;
}

// ---- checking ----

Status CheckFile(bool forWriting) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (Status st = Injected(s, Op::Read); st != Status::Ok) return st;
    if (s.memory || t_txDepth > 0) return Status::Ok;
    SettlePath(s);
    if (!forWriting) return Refresh(s);
    FileLock fileLock;
    if (Status st = fileLock.Acquire(s); st != Status::Ok) return st;
    if (Status st = Refresh(s); st != Status::Ok) return st;
    if (Status st = RefuseReadOnly(s); st != Status::Ok) return st;
    std::string temp;
    const int fd = CreateTemporary(s, temp);
    if (fd < 0) {
        const int err = errno;
        return Fail(Status::IoError, CannotChange(s, L"cannot create a temporary file", err));
    }
    close(fd);
    unlink(temp.c_str());
    return Status::Ok;
}

// ---- configuration ----

void SetPerUserClasses(bool perUser) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.perUserClasses = perUser;
}

std::string DefaultFilePath() {
    if (const char* env = std::getenv("SVX_REGISTRY"); env && *env) return env;
    // Only an absolute path counts; a relative one falls through to the home folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/svx/registry.reg";
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else {
        struct passwd pw;
        struct passwd* found = nullptr;
        char buffer[4096];
        // The record's strings lie in `buffer`, so the folder is copied into `home` before the
        // buffer goes out of scope. A failed lookup leaves `home` empty.
        if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    // An empty path is the signal for "none known"; Refresh and FileLock::Acquire turn it into
    // IoError.
    if (home.empty()) return {};
    return home + "/.config/svx/registry.reg";
}

// Does not touch the file; the next read or write loads it.
void UseFile(const std::string& path) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.DropCache();
    s.tree.Clear();
    s.memory = false;
    s.configured = true;
    s.path = path;
}

void UseMemory() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.DropCache();
    s.tree.Clear();
    s.memory = true;
    s.configured = true;
    s.path.clear();
    // Refresh returns early in memory mode, so a status left by an earlier file is reset here.
    s.loadStatus = Status::Ok;
}

void UseDefault() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.DropCache();
    s.tree.Clear();
    s.memory = false;
    // Makes SettlePath work out the path from the environment again on the next call.
    s.configured = false;
    s.path.clear();
}

uint64_t ChangesWritten() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.changes;
}

std::wstring LastError() { return t_lastError; }

// ---- failure injection ----

void InjectFailure(Op op, int nth, Status status) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Injection& in = s.inject[static_cast<int>(op)];
    in.armed = true;
    // Values below 1 count as 1, so the very next call of that kind fails.
    in.countdown = nth < 1 ? 1 : nth;
    in.status = status;
}

void ClearFailures() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (Injection& in : s.inject) in = Injection{};
}

}  // namespace plat::reg
