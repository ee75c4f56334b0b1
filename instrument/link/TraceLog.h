// The instrument controller's text traces: the per-instrument logs with their
// switch, the controller's own writer of the execution trace with its switch,
// and the registry reader of the print-report class identifier.
//
// Per-instrument logs live in the host program's folder, named by the log
// prefix and the kind's suffix; each line is
//     "2023-03-07, 09:05:03<TAB>function<TAB>message\n"
// (UTF-8, the message unchanged), appended with one write. They are written
// while the switch is on: on when the library is loaded, then as
// "SVXHSTraceLog" under HKEY_LOCAL_MACHINE\SOFTWARE\Waters\Instruments reads at
// each ReadTraceLogSwitch (on only when the text reads as the number 1).
//
// The execution trace is "SVXHSExecutionLog.txt" in the host program's folder,
// each line "2023-3-7, 9:5:3::message" trimmed of white space, written while the
// controller's own switch is on (off when loaded; "SVXHSExecutionTraceLog" read
// by CheckExecutionTraceSwitch), one append per line under the controller's own
// lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Kinds of per-instrument log.
constexpr int16_t kTraceLogTraffic = 0;    // "_MgsLog.txt": every line written and read
constexpr int16_t kTraceLogExecError = 1;  // "_ExecErrorLog.txt": message-queue failures
constexpr int16_t kTraceLogDiagnosis = 2;  // "_DiagnosisLog.txt": diagnosis lines
// Any other kind goes to "_DefaultMgsLog.txt".

// Appends one line to the log of `kind` for the instrument `prefix`; nothing when
// the switch is off, the prefix is empty or the file cannot be written. Outside
// the port-traffic log (which keeps the bytes of the line as they went) the
// function and the message are written with their control characters escaped,
// so no text of the host or of the instrument can forge a log line.
void WriteTraceLog(int16_t kind, const std::wstring& message, const std::wstring& function,
                   const std::wstring& prefix);

// Sets the per-instrument log switch from the registry value "SVXHSTraceLog".
void ReadTraceLogSwitch();
bool IsTraceLogOn();

// The instrument's log prefix: the address without blanks, every "@" replaced by
// "_At_", trimmed ("HS Lark@3" -> "HSLark_At_3"). It is used as it stands inside
// log lines.
std::wstring MakeLogPrefix(const std::wstring& address);

// The prefix as it becomes part of a file name: every character that a file
// name may not hold or that separates paths ("/", "\", ":", "*", "?", "\"", "<",
// ">", "|" and control characters) replaced by "_", so no address can place a
// log outside the host program's folder. A prefix too long for a file name with
// its suffix is cut and ends in "~" and eight hexadecimal digits of a hash of
// the whole prefix, so the logs are still written and two long addresses do
// not share their files.
std::wstring LogFileNamePrefix(std::wstring_view prefix);

// `text` with every control character written as an escape: CR "\r", LF "\n",
// TAB "\t", any other "\xHH".
std::wstring EscapeControls(std::wstring_view text);

// Full path of the log of `kind` for `prefix` (host folder, safe prefix, suffix).
std::wstring TraceLogPath(int16_t kind, std::wstring_view prefix);

// The class identifier text of the print-report object ("HSReportDriverCLSID"),
// "" when the key or the value is missing or too long.
std::wstring ReadReportDriverClsid();

// The controller's own execution-trace writer; control characters inside the
// line are escaped as in the diagnosis log.
void WriteExecutionTrace(const std::wstring& message);
// Re-reads the controller's execution-trace switch ("SVXHSExecutionTraceLog").
void CheckExecutionTraceSwitch();
bool IsExecutionTraceOn();
// Full path of the execution trace file.
std::wstring ExecutionTracePath();
