// A report engine for the bridge's tests, installed as HSReportEngine: its
// gate answers "<operation>[<xml>]", and a journal records every call in order
// (trace lines as "trace: <text>", "dispose", "destroyed").
#pragma once

namespace fakeengine {

enum Mode : int {
    kNormal = 0,
    kThrowInConstructor = 1,  // the gate cannot be created
    kThrowInPrint = 2,        // the three printers throw
    kThrowInTrace = 4,        // PrintToTrace throws
    kNotDisposable = 8,       // the gate does not implement the disposable interface
};

// Exports: clears the journal and sets the mode; the journal, one entry a line
// (valid until the next call); the number of gates alive.
using ResetFn = void (*)(int mode);
using JournalFn = const wchar_t* (*)();
using CountFn = int (*)();
inline constexpr const char* kReset = "SvxFakeEngineReset";
inline constexpr const char* kJournal = "SvxFakeEngineJournal";
inline constexpr const char* kLiveGates = "SvxFakeEngineLiveGates";

}  // namespace fakeengine
