/*
 * Appends stamped lines to a trace file while a process-wide switch is on, builds range messages,
 * and reads two text values from one registry key. The switch starts at 0, so the gated writers
 * stay silent until CheckSVXHSExecutionTraceLogRegKey has found a 1. Both of those writers end in
 * AppendSVXHSExecutionTraceLine, which takes the mutex and does the file work.
 */
#include "xmlmodel/NQXSVXCommon.h"

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/Time.h"

std::atomic<int> CNQXSVXCommon::m_bSVXHSExecutionTraceLog{0};
plat::Mutex CNQXSVXCommon::m_mutexSVXHSExecutionLogFile;

namespace {

// A value of the instruments key, read into the 255-character buffer; "" when
// missing, too long or unreadable.
bool QueryInstrumentsValue(const wchar_t* name, std::wstring& out) {
    std::wstring text;
    const plat::reg::Status status = plat::reg::QueryText(
        plat::reg::Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey, name, text,
        CNQXSVXCommon::kRegistryBufferChars);
    if (status != plat::reg::Status::Ok) return false;
    // Assigned only after an Ok status, so a failed read leaves the caller's string as it was.
    out = text;
    return true;
}

}  // namespace

CNQXSVXCommon::CNQXSVXCommon() { m_bSVXHSExecutionTraceLog.store(0); }

bool CNQXSVXCommon::ReadSVXHSExecutionTraceLogRegKey() {
    try {
        std::wstring text;
        return QueryInstrumentsValue(kTraceSwitchValue, text) && plat::Wtoi(text) == 1;
    } catch (...) {
        return false;
    }
}

void CNQXSVXCommon::CheckSVXHSExecutionTraceLogRegKey() {
    // A failed read counts as 0, so calling this again can also turn a running trace off.
    m_bSVXHSExecutionTraceLog.store(ReadSVXHSExecutionTraceLogRegKey() ? 1 : 0);
}

std::wstring CNQXSVXCommon::TraceFilePath() { return plat::HostProgramFolder() + kTraceFileName; }

void CNQXSVXCommon::WriteSVXHSExecutionTraceLog(const std::wstring& message) {
    if (m_bSVXHSExecutionTraceLog.load() == 0) return;
    AppendSVXHSExecutionTraceLine(message);
}

void CNQXSVXCommon::AppendSVXHSExecutionTraceLine(const std::wstring& message) {
    try {
        // Held from the stamp to the append, so the lines of this process are stamped in the order
        // they are written.
        plat::ScopedLock lock(m_mutexSVXHSExecutionLogFile);
        const std::wstring path = TraceFilePath();
        const std::wstring stamp = plat::StampUnpadded(plat::Now());
        // Trimming comes before the line end is added; the other way round it could strip that
        // line end.
        const std::wstring line = plat::Trim(stamp + L"::" + message) + L"\n";
        // One append write per line: lines of concurrent writers never mix.
        plat::AppendToFile(path, plat::ToUtf8(line));
    } catch (...) {
    }
}

void CNQXSVXCommon::WriteSVXHSExecutionTraceLog(const wchar_t* message) {
    if (m_bSVXHSExecutionTraceLog.load() == 0) return;
    try {
        // A null message becomes an empty one, because a std::wstring must not be built from a
        // null pointer.
        WriteSVXHSExecutionTraceLog(std::wstring(message ? message : L""));
    } catch (...) {
    }
}

std::wstring CNQXSVXCommon::GenerateNumberFormat(int decimals) {
    // The doubled percent sign yields a single one: 2 decimals give "%0.2f".
    return plat::FormatText(L"%%0.%df", {decimals});
}

std::wstring CNQXSVXCommon::GenerateRangeMessage(unsigned int stringId, double low, double high,
                                                 int decimals) {
    const std::wstring format = GenerateNumberFormat(decimals);
    const std::wstring message = plat::LoadString(stringId);
    // The numbers are already text here: 1 and 2.5 with 1 decimal go in as "1.0" and "2.5", so the
    // message needs text placeholders.
    return plat::FormatText(message, {plat::FormatText(format, {low}), plat::FormatText(format, {high})});
}

std::wstring CNQXSVXCommon::GenerateRangeMessage(const std::wstring& format, const std::wstring& name,
                                                 double low, double high, int decimals) {
    const std::wstring number = GenerateNumberFormat(decimals);
    return plat::FormatText(format,
                            {name, plat::FormatText(number, {low}), plat::FormatText(number, {high})});
}

std::wstring CNQXSVXCommon::GenerateRangeMessage(const std::wstring& format, double low, double high,
                                                 int decimals) {
    const std::wstring number = GenerateNumberFormat(decimals);
    return plat::FormatText(format, {plat::FormatText(number, {low}), plat::FormatText(number, {high})});
}

std::wstring CNQXSVXCommon::GetHTMLPath() {
    std::wstring text;
    try {
        // A missing value and a thrown failure both end as "", so a caller cannot tell them apart.
        if (!QueryInstrumentsValue(kHTMLDirectoryValue, text)) return std::wstring();
    } catch (...) {
        return std::wstring();
    }
    return text;
}
