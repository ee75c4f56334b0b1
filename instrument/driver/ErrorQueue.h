// The driver's operator messages: the records of its two queues, the error
// queue that the host collects with GetErrorInfo, and the messages of the
// controller's string table with the severity each is raised with.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "hostapi/HostInterfaces.h"
#include "platform/Format.h"

// One message waiting for the host.
struct _errorInfo {
    int32_t severity;   // 1 advice, 2 invalid parameter, 3 failure
    int32_t messageId;  // string-table id; 0: the text is the caller's
    std::wstring text;
};

// One message waiting for the post-run report.
struct _errorReportInfo {
    int32_t severity;
    int32_t messageId;
    std::wstring text;
    float runTime;  // minutes into the run when it was queued
};

// The messages not yet collected by the host, in the order queued. A plain
// container: the driver object's method lock guards it.
class CErrorQueue {
public:
    void Put(int32_t severity, int32_t messageId, std::wstring text);
    bool Empty() const { return m_messages.empty(); }
    size_t Size() const { return m_messages.size(); }
    const std::vector<_errorInfo>& Messages() const { return m_messages; }
    void Clear() { m_messages.clear(); }

    enum class CopyResult { Empty, Copied, Failed };
    // Hands every message over as one task-memory array of host records with
    // newly allocated texts, then empties the queue. All or nothing: when the
    // array or any text cannot be allocated, everything allocated is freed and
    // the queue, `count` and `errors` stay as they were (Failed). An empty
    // queue writes nothing (Empty).
    CopyResult CopyOut(int32_t* count, hostapi::_InstrErrorInfo** errors);

private:
    std::vector<_errorInfo> m_messages;
};

// A message of the controller's string table and the severity it is raised
// with. Texts are looked up by id when the message is queued (the language
// library's when one is loaded).
struct OperatorMessage {
    int32_t id;
    int32_t severity;
};

namespace svxmsg {
inline constexpr OperatorMessage kUnableToConnect{10001, 3};
inline constexpr OperatorMessage kUploadNoConnection{10002, 3};
inline constexpr OperatorMessage kUploadFailed{10003, 3};
inline constexpr OperatorMessage kStopFailed{10004, 1};          // "%s %s" with the vial, queued as id 0
inline constexpr OperatorMessage kCannotDescribe{10005, 3};
inline constexpr OperatorMessage kCannotCollectErrors{10007, 3};
inline constexpr OperatorMessage kNoCommunication{10008, 3};
inline constexpr OperatorMessage kInvalidSampleParameters{10009, 3};
inline constexpr OperatorMessage kCannotStartRun{10010, 3};
inline constexpr OperatorMessage kCannotSeize{10011, 3};
inline constexpr OperatorMessage kPostRunReportFailed{10013, 3};
inline constexpr OperatorMessage kVialNotValid{10015, 3};
inline constexpr OperatorMessage kVialMissing{10025, 3};        // "%s %s." with the vial, queued as id 0
inline constexpr OperatorMessage kMethodVolumeUsed{10030, 1};
inline constexpr OperatorMessage kMHEInjectionMismatch{10031, 3};
inline constexpr OperatorMessage kRunTimeTooLong{10035, 3};
inline constexpr OperatorMessage kVolumeMismatchText{10036, 1};  // formatted, queued as 5033
inline constexpr OperatorMessage kVolumeMismatch{5033, 1};
inline constexpr OperatorMessage kInvalidParameters{10100, 2};
inline constexpr OperatorMessage kNextVialOutOfRange{10101, 2};
inline constexpr OperatorMessage kSystemInitializing{10200, 1};
inline constexpr OperatorMessage kSystemRunning{10201, 1};
inline constexpr OperatorMessage kNotSingleInjection{10205, 1};
// Accessory mismatches 1 to 7 are 10017 to 10023 (GetMismatchMessageId), severity 3.
inline constexpr int32_t kMismatchSeverity = 3;
// The lines of the instrument's run log: ids from 600000 up, severity 1.
inline constexpr int32_t kRunLogFirstId = 600000;
inline constexpr int32_t kRunLogSeverity = 1;
}  // namespace svxmsg

// Whether a message is raised with the failure mark.
enum class Mark : bool { No = false, Yes = true };

// The text of a message, its placeholders filled by the checked formatter, so
// that a translated text cannot read past the arguments given.
std::wstring OperatorText(int32_t id, std::initializer_list<plat::FormatArg> args = {});
