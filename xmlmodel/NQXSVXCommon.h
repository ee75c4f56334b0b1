// CNQXSVXCommon: the execution trace log, range messages, number formats and
// the HTML folder named in the registry. Static members only.
#pragma once

#include <atomic>
#include <string>

#include "platform/Sync.h"

class CNQXSVXCommon {
public:
    CNQXSVXCommon();  // sets the trace switch to 0; nobody needs an instance

    // The trace switch: 1 on, 0 off. Read and written atomically.
    static std::atomic<int> m_bSVXHSExecutionTraceLog;
    // Orders this library's trace writers within the process.
    static plat::Mutex m_mutexSVXHSExecutionLogFile;

    // Registry key and values (HKEY_LOCAL_MACHINE), and the trace file name.
    static constexpr const wchar_t* kInstrumentsKey = L"SOFTWARE\\Waters\\Instruments";
    static constexpr const wchar_t* kTraceSwitchValue = L"SVXHSExecutionTraceLog";
    static constexpr const wchar_t* kHTMLDirectoryValue = L"HTMLDirectory";
    static constexpr const wchar_t* kTraceFileName = L"SVXHSExecutionLog.txt";
    static constexpr size_t kRegistryBufferChars = 255;

    // Sets the switch to 1 when SVXHSExecutionTraceLog reads as the decimal
    // integer 1, else (also when missing or unreadable) to 0.
    static void CheckSVXHSExecutionTraceLogRegKey();
    // What CheckSVXHSExecutionTraceLogRegKey reads, for a writer with a switch
    // of its own; the library's switch is left as it is.
    static bool ReadSVXHSExecutionTraceLogRegKey();
    // While the switch is 1, appends "<stamp>::<message>" (trimmed) and a line
    // end to the trace file in the host program's folder. Never throws.
    static void WriteSVXHSExecutionTraceLog(const std::wstring& message);
    // The same for a fixed message: while the switch is 0 nothing at all is
    // built, and a failure inside stays inside.
    static void WriteSVXHSExecutionTraceLog(const wchar_t* message);
    // Appends the line whatever the switch says, under the same lock: the
    // writer of a component that keeps its own switch. Never throws.
    static void AppendSVXHSExecutionTraceLine(const std::wstring& message);

    // "%0.<decimals>f"
    static std::wstring GenerateNumberFormat(int decimals);
    // The calling module's string resource `stringId` filled with the two
    // numbers, each written with GenerateNumberFormat(decimals).
    static std::wstring GenerateRangeMessage(unsigned int stringId, double low, double high, int decimals);
    // `format` filled with `name`, the low text and the high text.
    static std::wstring GenerateRangeMessage(const std::wstring& format, const std::wstring& name,
                                             double low, double high, int decimals);
    // `format` filled with the low text and the high text.
    static std::wstring GenerateRangeMessage(const std::wstring& format, double low, double high, int decimals);

    // The registry value HTMLDirectory as stored; "" when missing or unreadable.
    static std::wstring GetHTMLPath();

    // The full path of the trace file.
    static std::wstring TraceFilePath();
};
