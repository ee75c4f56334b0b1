// The frame of the driver object's host methods.
//
// A framed method holds the re-entrant method lock for its whole run, on every
// path. Its steps, each one a flag of its HostOp so that an operation that
// leaves one out says so in its row:
//   kDiag    one diagnosis-log line "CNQSVXInstr::<name>" with an empty message;
//   kSwitch  the execution-trace switch read again, so a change of
//            "SVXHSExecutionTraceLog" takes effect with this call;
//   kStart   the trace line "Start Of: CNQSVXInstr::<name>()";
//   kEnd     the trace line "End Of: CNQSVXInstr::<name>()", written on the
//            normal return only: a body that returns Leave{hr} leaves without it.
// No exception leaves a framed method: it clears the system object's busy flag,
// queues the operation's failure message (with the failure mark where the row
// says so) and returns E_FAIL.
//
// Idle methods take no lock: Idle(op) writes the diagnosis line and gives S_OK.
//
//   constexpr HostOp kTerminate{L"Terminate", kDiag | kStart | kEnd};
//   HRESULT CNQSVXInstr::Terminate() {
//       return InFrame(kTerminate, [&]() -> FrameResult { ...; return S_OK; });
//   }
#pragma once

#include <cstdint>
#include <string>

#include "NQSVXInstr.h"
#include "instrument/link/TraceLog.h"

enum FrameStep : uint8_t { kDiag = 1, kSwitch = 2, kStart = 4, kEnd = 8, kFull = 15 };

struct HostOp {
    const wchar_t* name;                 // the operation's name after "CNQSVXInstr::"
    uint8_t steps;                       // FrameStep flags
    OperatorMessage failure{0, 0};       // queued when an exception ends the method (id 0: none)
    Mark mark = Mark::No;                // with the failure mark
};

// A return without the "End Of" line.
struct Leave {
    plat::HRESULT hr;
};

// What a framed body returns: an HRESULT (the normal return) or Leave{hr}.
class FrameResult {
public:
    FrameResult(plat::HRESULT hr) : m_hr(hr), m_end(true) {}
    FrameResult(Leave leave) : m_hr(leave.hr), m_end(false) {}
    plat::HRESULT Result() const { return m_hr; }
    bool WritesEnd() const { return m_end; }

private:
    plat::HRESULT m_hr;
    bool m_end;
};

// "CNQSVXInstr::<name>"
inline std::wstring FunctionName(const HostOp& op) { return std::wstring(L"CNQSVXInstr::") + op.name; }

template <class Body>
plat::HRESULT CNQSVXInstr::InFrame(const HostOp& op, Body&& body)
{
    plat::ScopedLock lock(m_methodLock);
    try {
        if (op.steps & kDiag)
            Diagnose(L"", FunctionName(op));
        if (op.steps & kSwitch)
            CheckExecutionTraceSwitch();
        if (op.steps & kStart)
            WriteExecutionTrace(L"Start Of: " + FunctionName(op) + L"()");
        const FrameResult result = body();
        if (result.WritesEnd() && (op.steps & kEnd))
            WriteExecutionTrace(L"End Of: " + FunctionName(op) + L"()");
        return result.Result();
    } catch (...) {
        return FailFrame(op);
    }
}
