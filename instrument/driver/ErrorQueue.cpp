// The error queue and the driver object's operations on its messages: queueing
// (PutErrorMessage, Report), the failure and reported marks, and the host's
// GetErrorInfo.
#include "ErrorQueue.h"

#include <new>

#include "HostFrame.h"
#include "NQSVXInstr.h"
#include "instrument/link/ControllerResources.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"

using namespace plat;
using hostapi::_InstrErrorInfo;

// ---- CErrorQueue ----

void CErrorQueue::Put(int32_t severity, int32_t messageId, std::wstring text)
{
    // The text was taken by value, so the move hands its buffer to the new record without a second
    // copy.
    m_messages.push_back({severity, messageId, std::move(text)});
}

CErrorQueue::CopyResult CErrorQueue::CopyOut(int32_t* count, _InstrErrorInfo** errors)
{
    if (m_messages.empty())
        return CopyResult::Empty;
    const size_t n = m_messages.size();
    // Bounding the byte size by INT32_MAX also bounds n, so neither the multiplication below nor
    // the later cast of n to int32_t can overflow.
    if (n > INT32_MAX / sizeof(_InstrErrorInfo))
        return CopyResult::Failed;
    auto* records = static_cast<_InstrErrorInfo*>(CoTaskMemAlloc(n * sizeof(_InstrErrorInfo)));
    if (!records)
        return CopyResult::Failed;
    for (size_t i = 0; i < n; ++i) {
        const _errorInfo& m = m_messages[i];
        records[i] = {m.severity, m.messageId, SysAllocString(std::wstring_view(m.text))};
        if (!records[i].text) {
            // Record i has no text, so only the ones before it are freed: a failure at i = 2 frees
            // texts 0 and 1, then the array.
            for (size_t j = 0; j < i; ++j)
                SysFreeString(records[j].text);
            CoTaskMemFree(records);
            return CopyResult::Failed;
        }
    }
    *count = static_cast<int32_t>(n);
    *errors = records;
    // Clearing comes last: every failure return above leaves the messages queued for the next
    // call.
    m_messages.clear();
    return CopyResult::Copied;
}

// An id of 0 or below has no table entry and gives an empty text. Without arguments the table text
// is returned unformatted, so any placeholder in it stays visible.
std::wstring OperatorText(int32_t id, std::initializer_list<FormatArg> args)
{
    const std::wstring text = id > 0 ? ControllerString(static_cast<uint32_t>(id)) : std::wstring();
    return args.size() == 0 ? text : FormatText(text, args);
}

// ---- the driver object's messages ----

BOOL CNQSVXInstr::PutErrorMessage(int32_t messageId, int32_t severity, std::wstring text)
{
    // Framed methods already hold this lock when they call in here; that works because it is
    // re-entrant.
    ScopedLock lock(m_methodLock);
    try {
        // A caller's own text wins over the table. Report passes an empty one to get the lookup;
        // with id 0 an empty text is queued as it is.
        if (text.empty() && messageId > 0)
            text = ControllerString(static_cast<uint32_t>(messageId));
        const float runTime = m_pSystem ? m_pSystem->GetRunTime() : 0.0f;
        // Both queues or neither: the report record and its room come first.
        _errorReportInfo report{severity, messageId, text, runTime};
        // With room reserved, the push_back below only moves the record and cannot throw. Put is
        // then the last step that can fail, and if it does neither queue has gained a message.
        m_reportQueue.reserve(m_reportQueue.size() + 1);
        m_errorQueue.Put(severity, messageId, text);
        m_reportQueue.push_back(std::move(report));
        WriteExecutionTrace(L"Logging error message to MsgCenter");
        WriteExecutionTrace(text);
        return 1;
    } catch (...) {
        // Logging the failure can itself throw; the inner try keeps that from reaching the caller,
        // who gets 0.
        try {
            WriteTraceLog(kTraceLogExecError, L"Error in PutErrorMessage", L"CNQSVXInstr::PutErrorMessage",
                          LogPrefix());
        } catch (...) {
        }
        return 0;
    }
}

void CNQSVXInstr::Report(const OperatorMessage& message, Mark mark)
{
    PutErrorMessage(message.id, message.severity, {});
    WriteExecutionTrace(ControllerString(static_cast<uint32_t>(message.id)));
    // Mark::No leaves an earlier mark standing; ClearFailureMarks is what resets it.
    if (mark == Mark::Yes)
        m_bErrorRaised = true;
}

void CNQSVXInstr::ClearFailureMarks()
{
    m_bErrorRaised = false;
    m_bErrorReported = false;
}

namespace {
// Writes no Start/End trace.
constexpr HostOp kGetErrorInfo{L"GetErrorInfo", kDiag, svxmsg::kCannotCollectErrors, Mark::Yes};
}  // namespace

HRESULT CNQSVXInstr::GetErrorInfo(int32_t* count, _InstrErrorInfo** errors)
{
    return InFrame(kGetErrorInfo, [&]() -> FrameResult {
        if (!count || !errors)
            return E_POINTER;
        if (!m_pSystem)
            return E_FAIL;
        switch (m_errorQueue.CopyOut(count, errors)) {
        // The queue is still full here, and Report adds one more message to it. The early return
        // skips the reported mark below, since the host has received nothing.
        case CErrorQueue::CopyResult::Failed:
            Report(svxmsg::kCannotCollectErrors, Mark::Yes);
            return S_OK;
        case CErrorQueue::CopyResult::Copied:
            // The host owns the array now: a trace that fails must not turn
            // the hand-over into a failure.
            try {
                for (int32_t i = 0; i < *count; ++i) {
                    WriteExecutionTrace(L"Sending error message to Empower");
                    WriteExecutionTrace(BstrText((*errors)[i].text));
                }
            } catch (...) {
            }
            break;
        // The host's count and pointer are not written, so it sees whatever it preset.
        case CErrorQueue::CopyResult::Empty:
            break;
        }
        // Reached after a hand-over and also on an empty queue. The raised mark stays set beside
        // the reported one.
        if (m_bErrorRaised)
            m_bErrorReported = true;
        return S_OK;
    });
}
