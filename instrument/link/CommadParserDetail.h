// Pieces shared by the command parser's source files: method-document item
// access by section, the trace helpers and the field lock.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "TraceLog.h"
#include "platform/Sync.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace svxparser {

enum class MethodSection {
    RunVial, ControlStatus, Temperatures, Times, Options, Pneumatics,
    InstrInfo, Accessories, Config, Setup, DateTime
};

std::wstring GetMethodItem(const CSVXHSMethodXML& method, MethodSection section, int item);
void SetMethodItem(CSVXHSMethodXML& method, MethodSection section, int item, std::wstring value);

// One line of the controller's execution trace; nothing is built while the
// trace is off.
inline void Trace(const wchar_t* message) {
    if (IsExecutionTraceOn()) WriteExecutionTrace(message);
}
inline void Trace(const std::wstring& message) {
    if (IsExecutionTraceOn()) WriteExecutionTrace(message);
}
// "<name> started" / "<name> ended"
void TraceHandler(const wchar_t* name, bool started);

// Takes the field mutex, which its owner may take again; false when it cannot
// be taken.
inline bool LockFields(plat::Mutex& mutex) {
    try {
        mutex.Lock();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// `text` without white space at both ends, as a view into it.
std::wstring_view TrimView(std::wstring_view text);

}  // namespace svxparser
