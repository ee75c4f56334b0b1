/*
 * Builds the lines and paths of two text traces and appends them to files in the host program's
 * folder, each trace gated by its own atomic switch. WriteTraceLog checks its switch, formats a
 * stamped line and appends it to the path that TraceLogPath joins from the cleaned prefix and the
 * suffix of the kind. WriteExecutionTrace does the same for one fixed file, but under a lock and
 * without letting an exception out. The switches change only when their registry readers are
 * called, and a value that cannot be read turns its trace off.
 */
#include "instrument/link/TraceLog.h"

#include <atomic>
#include <mutex>

#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace {

constexpr wchar_t kInstrumentsKey[] = L"SOFTWARE\\Waters\\Instruments";
constexpr size_t kValueBufferChars = 255;

struct LogKind {
    int16_t kind;
    const wchar_t* suffix;
};

// SuffixOf searches this table. No suffix here may be longer than kDefaultSuffix, because
// LogFileNamePrefix reserves room for that length only.
constexpr LogKind kLogKinds[] = {
    {kTraceLogTraffic, L"_MgsLog.txt"},
    {kTraceLogExecError, L"_ExecErrorLog.txt"},
    {kTraceLogDiagnosis, L"_DiagnosisLog.txt"},
};
constexpr wchar_t kDefaultSuffix[] = L"_DefaultMgsLog.txt";

std::atomic<int> g_traceLogSwitch{1};
std::atomic<int> g_executionTraceSwitch{0};

// The static inside the function is built on first use, so a trace written during static
// initialization still finds a constructed mutex.
std::mutex& ExecutionTraceLock()
{
    static std::mutex lock;
    return lock;
}

// The registry text of `name`, or nullopt-like false when it is missing or too long.
bool ReadInstrumentsValue(const wchar_t* name, std::wstring& text)
{
    text.clear();
    return plat::reg::QueryText(plat::reg::Root::LocalMachine, kInstrumentsKey, name, text,
                                kValueBufferChars) == plat::reg::Status::Ok;
}

int ReadSwitch(const wchar_t* name)
{
    std::wstring text;
    // The && binds tighter than the ?:, so a failed read gives 0 without the text being converted.
    // "1" gives 1, while "2" gives 0.
    return ReadInstrumentsValue(name, text) && plat::Wtoi(text) == 1 ? 1 : 0;
}

const wchar_t* SuffixOf(int16_t kind)
{
    for (const LogKind& entry : kLogKinds) {
        if (entry.kind == kind)
            return entry.suffix;
    }
    return kDefaultSuffix;
}

bool IsUnsafeInFileName(wchar_t c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    for (wchar_t unsafe : std::wstring_view(L"/\\:*?\"<>|")) {
        if (c == unsafe)
            return true;
    }
    return false;
}

// The longest file name the file systems take, in bytes, and the longest suffix.
constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kLongestSuffixBytes = sizeof("_DefaultMgsLog.txt") - 1;
constexpr size_t kHashMarkBytes = 9;  // "~" and eight hexadecimal digits

uint32_t Fnv1a(const std::string& bytes)
{
    // 32-bit FNV-1a: each byte is XORed in before the multiplication, and the unsigned product
    // wraps. Changing either constant would rename the files of long prefixes.
    uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

std::wstring LogFileNamePrefix(std::wstring_view prefix)
{
    std::wstring safe(prefix);
    for (wchar_t& c : safe) {
        if (IsUnsafeInFileName(c))
            c = L'_';
    }
    // The suffix takes up to 18 bytes, so a cleaned prefix of up to 237 UTF-8 bytes is kept whole.
    // The hash below is taken from the uncleaned prefix, so it also reflects characters that
    // became "_".
    if (plat::ToUtf8(safe).size() + kLongestSuffixBytes <= kMaxFileNameBytes)
        return safe;
    // Cut at a character, so the name stays valid UTF-8, and mark it with the hash.
    const uint32_t hash = Fnv1a(plat::ToUtf8(std::wstring(prefix)));
    // 255 - 18 - 9 leaves 228 bytes for the cut text, counted in UTF-8 bytes and not in
    // characters.
    const size_t budget = kMaxFileNameBytes - kLongestSuffixBytes - kHashMarkBytes;
    std::wstring cut;
    size_t bytes = 0;
    for (wchar_t c : safe) {
        const size_t size = plat::ToUtf8(std::wstring(1, c)).size();
        if (bytes + size > budget)
            break;
        cut += c;
        bytes += size;
    }
    static const wchar_t kHex[] = L"0123456789abcdef";
    cut += L'~';
    // Highest four bits first, always eight digits: a hash of 0x1F gives "0000001f".
    for (int shift = 28; shift >= 0; shift -= 4)
        cut += kHex[(hash >> shift) & 0xF];
    return cut;
}

std::wstring EscapeControls(std::wstring_view text)
{
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += c;
        } else if (c == L'\r') {
            out += L"\\r";
        } else if (c == L'\n') {
            out += L"\\n";
        } else if (c == L'\t') {
            out += L"\\t";
        } else {
            // Only values below 0x20 and 0x7F get here, so two digits are enough: 0x01 becomes
            // "\x01".
            out += L"\\x";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::wstring TraceLogPath(int16_t kind, std::wstring_view prefix)
{
    return plat::HostProgramFolder() + LogFileNamePrefix(prefix) + SuffixOf(kind);
}

void WriteTraceLog(int16_t kind, const std::wstring& message, const std::wstring& function,
                   const std::wstring& prefix)
{
    if (g_traceLogSwitch.load() == 0 || prefix.empty())
        return;
    const bool traffic = kind == kTraceLogTraffic;
    const std::wstring line = plat::StampPadded(plat::Now()) + L"\t" + (traffic ? function : EscapeControls(function)) +
                              L"\t" + (traffic ? message : EscapeControls(message)) + L"\n";
    plat::AppendToFile(TraceLogPath(kind, prefix), plat::ToUtf8(line));
}

void ReadTraceLogSwitch()
{
    g_traceLogSwitch.store(ReadSwitch(L"SVXHSTraceLog"));
}

bool IsTraceLogOn()
{
    return g_traceLogSwitch.load() != 0;
}

std::wstring MakeLogPrefix(const std::wstring& address)
{
    return plat::Trim(plat::ReplaceAll(plat::RemoveAll(address, L' '), L"@", L"_At_"));
}

std::wstring ReadReportDriverClsid()
{
    std::wstring text;
    // Returns a fresh empty string on failure, so nothing a failed read may have left in the text
    // reaches the caller.
    return ReadInstrumentsValue(L"HSReportDriverCLSID", text) ? text : std::wstring();
}

std::wstring ExecutionTracePath()
{
    return plat::HostProgramFolder() + L"SVXHSExecutionLog.txt";
}

void WriteExecutionTrace(const std::wstring& message)
{
    if (g_executionTraceSwitch.load() == 0)
        return;
    try {
        std::lock_guard<std::mutex> lock(ExecutionTraceLock());
        // Trimming comes before escaping, so a line break at the end of the message is dropped,
        // while one in the middle is written as an escape. The newline is added last so that it
        // stays a real one.
        const std::wstring line =
            EscapeControls(plat::Trim(plat::StampUnpadded(plat::Now()) + L"::" + message)) + L"\n";
        plat::AppendToFile(ExecutionTracePath(), plat::ToUtf8(line));
    } catch (...) {
        // A trace line is dropped rather than disturb the caller.
    }
}

void CheckExecutionTraceSwitch()
{
    g_executionTraceSwitch.store(ReadSwitch(L"SVXHSExecutionTraceLog"));
}

bool IsExecutionTraceOn()
{
    return g_executionTraceSwitch.load() != 0;
}
