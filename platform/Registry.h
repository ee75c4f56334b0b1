// Registry: the stand-in of the Windows registry.
//
// Keys live under three roots. HKEY_CLASSES_ROOT is the merged view of
// HKEY_LOCAL_MACHINE\Software\Classes and HKEY_CURRENT_USER\Software\Classes
// (per-user entries win on reading); writes through it go to the machine's key
// unless per-user registration is switched on. Key paths use "\" and compare
// without regard to ASCII case; a value name of "" is the key's default value.
//
// The store is a text file in the .reg format ("Windows Registry Editor Version
// 5.00", [key] sections, "name"="text", @= for the default value, dword:xxxxxxxx,
// and hex:.., hex(N):.. for the bytes of every other type, continued over lines
// with "\").
// Its path is $SVX_REGISTRY, else $XDG_CONFIG_HOME/svx/registry.reg, else
// ~/.config/svx/registry.reg. The file is read again whenever it changed on disk,
// and every change is written back atomically (a temporary "<file>.new-XXXXXX"
// in the same folder, renamed over the file) under an advisory lock of
// "<file>.lock", so several processes can share it; a temporary that a killed
// writer left behind is removed by the next write. A missing file is an empty
// registry. A malformed file makes every call fail with Status::Malformed (and
// LastError() says "<file>: line N: what is wrong"), never a crash, and the
// file is never written.
//
// What a rewrite keeps: every key and value, values of every type byte for
// byte (written back as they were read; only their spelling, such as the case
// of hex digits or where hex data is wrapped, may change), names in their
// spelling, keys and values in their order; the file's encoding (UTF-8 with or
// without BOM, UTF-16LE with BOM), its line ends (the first line's CR LF or LF
// for all), which of the two roots comes first, and the file's mode.
// What it does not keep: comments, blank lines, deletion sections (applied
// while reading), HKEY_CLASSES_ROOT sections (written as
// HKEY_LOCAL_MACHINE\Software\Classes), and sections of one root that stand
// between those of the other (each root's keys are written together, each key
// after its parent). A file that this user may not write, or that has no
// write bit at all (read-only, for root too), is refused with
// Status::AccessDenied and left as it is; one whose folder is not writable,
// with Status::IoError.
//
// Tests use UseMemory() (an empty in-memory registry) or UseFile(path), and can
// make calls fail with InjectFailure().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::reg {

enum class Root { LocalMachine, CurrentUser, ClassesRoot };

enum class Status {
    Ok,
    NotFound,      // key or value missing
    MoreData,      // the value does not fit in the caller's buffer
    Malformed,     // the registry file cannot be parsed
    IoError,       // the registry file cannot be read or written
    AccessDenied,  // a failure injected by a test, or a write refused
    HasSubkeys,    // DeleteKey of a key that still has subkeys
    TypeMismatch,  // a typed read (QueryString, QueryDword) of a value of another type
};

// The platform's value types by their numbers. A file may name any other number
// too ("hex(1f):"); such a value is kept the same way, its type that number.
enum class ValueType : uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    DWordBigEndian = 5,
    Link = 6,
    MultiString = 7,
    ResourceList = 8,
    FullResourceDescriptor = 9,
    ResourceRequirementsList = 10,
    QWord = 11,
};

struct Value {
    ValueType type = ValueType::String;
    std::wstring text;           // String
    uint32_t dword = 0;          // DWord
    // `raw`: the value is the bytes in `data`, as stored. Always so for the
    // types other than String and DWord; a String or DWord is raw when the file
    // gave it in hex ("hex(1):", "hex(4):"), and its `text` (up to the first
    // NUL) or `dword` (the four bytes, little-endian; 0 unless there are four)
    // is then what those bytes read as.
    bool raw = false;
    std::vector<uint8_t> data;

    bool operator==(const Value&) const = default;
};

// ---- reading ----
bool KeyExists(Root root, std::wstring_view key);

// Reads a value as RegQueryValueEx fills a caller's buffer: its stored bytes into a zero-filled
// buffer of `bufferChars` 16-bit characters, taken as text up to the first NUL.
// Bytes that do not fit, or that fill the buffer without leaving a NUL, give
// MoreData. The type plays no part: a string gives its text (stored with its
// NUL); a DWORD gives its four bytes as two characters (little-endian pairs);
// any other value gives its bytes in pairs, so only a string value gives
// meaningful text.
Status QueryText(Root root, std::wstring_view key, std::wstring_view name,
                 std::wstring& out, size_t bufferChars);

// The value with its type, no size limit.
Status QueryValue(Root root, std::wstring_view key, std::wstring_view name, Value& out);

// Typed reads, as the platform's reads restricted to one type: the text of a
// String, the number of a DWord (of four bytes); TypeMismatch for a value of any
// other type (an expand-string is not a string, nor a QWORD a DWORD). `out` is
// left empty or 0 unless Ok.
Status QueryString(Root root, std::wstring_view key, std::wstring_view name, std::wstring& out);
Status QueryDword(Root root, std::wstring_view key, std::wstring_view name, uint32_t& out);

// ---- writing ----
Status CreateKey(Root root, std::wstring_view key);  // creates every missing parent
Status SetString(Root root, std::wstring_view key, std::wstring_view name, std::wstring_view text);
Status SetDword(Root root, std::wstring_view key, std::wstring_view name, uint32_t value);
Status DeleteValue(Root root, std::wstring_view key, std::wstring_view name);
Status DeleteKey(Root root, std::wstring_view key);   // only a key without subkeys
Status DeleteTree(Root root, std::wstring_view key);  // the key and everything below it
// Deletes the key when it holds neither subkeys nor values; Ok also when it is
// missing or not empty.
Status DeleteKeyIfEmpty(Root root, std::wstring_view key);

// ---- enumerating (names in the order stored) ----
Status EnumSubkeys(Root root, std::wstring_view key, std::vector<std::wstring>& names);
Status EnumValues(Root root, std::wstring_view key, std::vector<std::wstring>& names);

// Runs `body` with the store locked and loaded once, writing it back once at the
// end (when `body` changed something). Calls made inside `body` on the same
// thread join the transaction. The registrar uses this for whole scripts.
Status Transaction(const std::function<Status()>& body);

// ---- configuration ----
// Where writes through ClassesRoot go: false (default) the machine's key, true
// the user's (per-user registration).
void SetPerUserClasses(bool perUser);

// The file named by the environment (see above).
std::string DefaultFilePath();

// Backs the registry by `path` (created on the first write).
void UseFile(const std::string& path);
// Backs the registry by an empty in-memory store (tests).
void UseMemory();
// Goes back to DefaultFilePath().
void UseDefault();

// Reads the file (when it changed) and gives Ok when calls can use it, else
// Malformed or IoError with LastError() naming the file and what is wrong.
// `forWriting`: also whether a change could be written (the file's lock is
// taken and a temporary created and removed again).
Status CheckFile(bool forWriting = false);

// How many changes this process has written to the registry (in memory: made)
// so far; a caller compares two counts to learn whether calls changed anything.
uint64_t ChangesWritten();

// The reason of the last Malformed / IoError failure of this thread.
std::wstring LastError();

// ---- failure injection (tests) ----
enum class Op { Read, Write };
// The `nth` next operation of kind `op` (1 = the next one) and every one after it
// fails with `status`, until ClearFailures(). Transactions count as one write.
void InjectFailure(Op op, int nth, Status status = Status::AccessDenied);
void ClearFailures();

}  // namespace plat::reg
