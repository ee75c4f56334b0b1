// CNQXSVXSystemBase: creation, the link (port, events, reader thread) and the
// transaction engine. The instrument operations are in SystemOperations.cpp.
#include "instrument/link/SystemBase.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "instrument/link/CommadParser.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/ReplyLineAssembler.h"
#include "instrument/link/SerialPort.h"
#include "instrument/link/TraceLog.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace {

constexpr int32_t kBaudRate = 9600;
constexpr int32_t kDataBits = 8;
constexpr int32_t kNoParity = 0;
constexpr int32_t kOneStopBit = 1;
constexpr int kMaxCloseTries = 256;
// Out of step, a reply line is the answer only when no further line follows it
// within this time.
constexpr uint32_t kFollowingLineMs = 50;

bool HoldsLineBreakOrNul(std::wstring_view command)
{
    return command.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring_view::npos;
}

char TerminatorOf(int16_t readMode)
{
    return readMode == kReadLine ? '\r' : '\n';
}

constexpr wchar_t kHangUpMessage[] = L"The instrument hung up the line; the port is closed";

}  // namespace

std::unique_ptr<CNQXSVXSystemBase> CreateSystem(const std::wstring& address)
{
    if (address.empty())
        return nullptr;
    const size_t at = address.find(L'@');
    auto system = std::make_unique<CNQXSVXSystemBase>();
    std::wstring portText;
    if (at == std::wstring::npos) {
        portText = address;
    } else {
        system->m_strSystemName = address.substr(0, at);
        portText = address.substr(at + 1);
    }
    system->m_nPortNumber = portText.empty() ? 0 : plat::Wtoi(portText);
    return system;
}

CNQXSVXSystemBase::CNQXSVXSystemBase() = default;

CNQXSVXSystemBase::~CNQXSVXSystemBase()
{
    if (m_pReaderThread) {
        StopReader();
        m_pReaderThread.reset();
    }
    if (m_pSerialPort && m_pSerialPort->IsPortOpen())
        ClosePortNow();
    m_pSerialPort.reset();
    m_pCommandParser.reset();
    for (auto* event : {&m_hResponseEvent, &m_hReadRequestEvent}) {
        if (*event)
            (*event)->Close();
        event->reset();
    }
}

void CNQXSVXSystemBase::Diagnose(const std::wstring& message, const wchar_t* function) const
{
    WriteTraceLog(kTraceLogDiagnosis, message, function, m_strLogPrefix);
}

// ---- link ----

bool CNQXSVXSystemBase::Initialize()
{
    try {
        if (!m_pSerialPort)
            m_pSerialPort = std::make_unique<CNQXSerialPort>(this);
        if (!m_pCommandParser)
            m_pCommandParser = std::make_unique<CNQXSVXCommadParser>();
        if (!m_hResponseEvent)
            m_hResponseEvent = std::make_unique<plat::ManualResetEvent>(false);
        if (!m_hReadRequestEvent)
            m_hReadRequestEvent = std::make_unique<plat::ManualResetEvent>(false);
    } catch (const std::exception&) {
        Diagnose(L"The link could not be created", L"CNQXSVXSystemBase::Initialize");
        return false;
    }
    return StartReaderThread();
}

bool CNQXSVXSystemBase::StartReaderThread()
{
    if (m_pReaderThread)
        return true;
    // The reader needs the port and both events; Initialize creates them first.
    if (!m_pSerialPort || !m_hResponseEvent || !m_hReadRequestEvent)
        return false;
    try {
        m_bStopReader.store(false);
        m_stopWake.Reset();
        if (IsPortOpen())
            m_portOpened.Set();
        else
            m_portOpened.Reset();
        auto thread = std::make_unique<plat::WorkerThread>();
        if (!thread->Start([this] { ReaderThreadProc(); })) {
            Diagnose(L"The reader thread could not be started", L"CNQXSVXSystemBase::StartReaderThread");
            return false;
        }
        m_pReaderThread = std::move(thread);
    } catch (const std::exception&) {
        Diagnose(L"The reader thread could not be started", L"CNQXSVXSystemBase::StartReaderThread");
        return false;
    }
    return true;
}

bool CNQXSVXSystemBase::IsReaderRunning() const
{
    return m_pReaderThread && m_pReaderThread->IsRunning();
}

void CNQXSVXSystemBase::SetLogPrefix(const std::wstring& prefix)
{
    if (!m_pSerialPort || !m_pCommandParser)
        return;
    m_strLogPrefix = prefix;
    m_pSerialPort->SetLogPrefix(prefix);
    m_pCommandParser->SetLogPrefix(prefix);
    std::lock_guard<std::mutex> lock(m_linkLock);
    m_strReaderLogPrefix = prefix;
}

std::wstring CNQXSVXSystemBase::GetLogPrefix() const
{
    return m_strLogPrefix;
}

bool CNQXSVXSystemBase::IsPortOpen() const
{
    return m_pSerialPort && m_pSerialPort->IsPortOpen();
}

bool CNQXSVXSystemBase::ConnectToInstrument()
{
    if (!m_pSerialPort)
        return false;
    uint32_t code = 0;
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        code = m_pSerialPort->OpenPort(m_nPortNumber, kBaudRate, kDataBits, kNoParity, kOneStopBit);
        if (code == 0)
            m_portOpened.Set();
    }
    if (code == 0)
        return true;
    Diagnose(L"Port open failed", L"CNQXSVXSystemBase::ConnectToInstrument");
    return false;
}

bool CNQXSVXSystemBase::Connect()
{
    if (m_pSerialPort) {
        // A port whose other end hung up is opened anew, not used as it is.
        std::lock_guard<std::mutex> lock(m_linkLock);
        CloseHungUpPortLocked(L"CNQXSVXSystemBase::ConnectToInstrument");
    }
    return IsPortOpen() || ConnectToInstrument();
}

void CNQXSVXSystemBase::ClosePortLocked()
{
    m_pSerialPort->CancelPortIo();
    if (m_pSerialPort->IsPortOpen())
        m_pSerialPort->ClosePort();
    m_portOpened.Reset();
}

void CNQXSVXSystemBase::ClosePortNow()
{
    if (!m_pSerialPort)
        return;
    std::lock_guard<std::mutex> lock(m_linkLock);
    ClosePortLocked();
}

bool CNQXSVXSystemBase::CloseHungUpPortLocked(const wchar_t* function)
{
    if (!m_pSerialPort->IsPortOpen() || !m_pSerialPort->HasHungUp())
        return false;
    ClosePortLocked();
    WriteTraceLog(kTraceLogDiagnosis, kHangUpMessage, function, m_strReaderLogPrefix);
    return true;
}

bool CNQXSVXSystemBase::Disconnect()
{
    if (!m_pSerialPort)
        return false;
    ClosePortNow();
    return true;
}

void CNQXSVXSystemBase::StopReader()
{
    m_bStopReader.store(true);
    m_stopWake.Set();
    m_portOpened.Set();  // wakes a reader that waits for an opening
    {
        // Wakes a reader that waits for a request, and ends a read in progress:
        // closing the port returns it at once.
        std::lock_guard<std::mutex> lock(m_linkLock);
        if (m_hReadRequestEvent)
            m_hReadRequestEvent->Set();
        if (m_pSerialPort && m_pSerialPort->IsPortOpen())
            m_pSerialPort->ClosePort();
    }
    m_pReaderThread->Join();
}

bool CNQXSVXSystemBase::DisconnectAll()
{
    Diagnose(L"Disconnecting all", L"CNQXSVXSystemBase::DisconnectAll");
    if (!m_pReaderThread)
        return true;
    StopReader();
    m_pReaderThread.reset();
    for (auto* event : {&m_hResponseEvent, &m_hReadRequestEvent}) {
        if (*event)
            (*event)->Close();
        event->reset();
    }
    if (!m_pSerialPort)
        return false;
    std::lock_guard<std::mutex> lock(m_linkLock);
    m_pSerialPort->CancelPortIo();
    for (int i = 0; i < kMaxCloseTries && m_pSerialPort->IsPortOpen(); ++i)
        m_pSerialPort->ClosePort();
    m_portOpened.Reset();
    return true;
}

// ---- transaction engine ----

bool CNQXSVXSystemBase::WriteLine(const std::wstring& command, int16_t readMode,
                                  const std::wstring& expectedKeyword, bool awaited)
{
    if (!m_pSerialPort || !m_pCommandParser)
        return false;
    if (command.empty())
        return false;
    if (HoldsLineBreakOrNul(command)) {
        Diagnose(L"Command refused, it holds a line break or a NUL", L"CNQXSVXSystemBase::WriteCommand");
        return false;
    }
    std::string bytes = plat::ToAnsi(command);
    if (bytes.size() >= kCommandBufferBytes) {
        Diagnose(plat::FormatText(L"Command refused, %d bytes are more than %d",
                                  {static_cast<int>(bytes.size()), static_cast<int>(kCommandBufferBytes - 1)}),
                 L"CNQXSVXSystemBase::WriteCommand");
        return false;
    }
    bytes.push_back('\n');
    const int replyId = CNQXSVXCommadParser::GetCommandId(expectedKeyword);

    {
        // The write and its read request are one step for the reader.
        std::lock_guard<std::mutex> lock(m_linkLock);
        if (!m_hReadRequestEvent || (awaited && !m_hResponseEvent))
            return false;
        // Nobody waits for the reply of an earlier command any more.
        WithdrawRequestLocked();
        // A read in progress reads this command's reply to its line end. Set
        // before the input is discarded: every byte of the new input epoch is
        // read under it.
        m_cReadTerminator.store(TerminatorOf(readMode));
        if (awaited) {
            m_hResponseEvent->Reset();
            // Whatever waits on the line now came too late for its own query: it
            // must never answer this one.
            if (m_pSerialPort->IsPortOpen())
                m_nRequestEpoch = m_pSerialPort->DiscardInput();
        }
        uint32_t written = 0;
        m_pSerialPort->WritePort(bytes.data(), static_cast<int32_t>(bytes.size() - 1), written);
        if (written == 0) {
            CloseHungUpPortLocked(L"CNQXSVXSystemBase::WriteCommand");
            return false;
        }
        m_nReadMode = readMode;
        m_nExpectedReplyId = replyId;
        ++m_nRequestGeneration;
        m_bRequestOpen = true;
    }
    // Signalled once the lock is free, so the reader it wakes takes the request
    // at once instead of blocking on the lock. (A reader still reading for an
    // earlier request may deliver this command's reply in between; it then
    // finds no open request behind the event and reads nothing.) Only this
    // thread closes the events.
    m_hReadRequestEvent->Set();
    return true;
}

bool CNQXSVXSystemBase::WriteCommand(const std::wstring& command, int16_t readMode,
                                     const std::wstring& expectedKeyword)
{
    return WriteLine(command, readMode, expectedKeyword, false);
}

int CNQXSVXSystemBase::SendCommand(const std::wstring& command, int16_t readMode,
                                   const std::wstring& expectedKeyword)
{
    if (readMode == kReadNone) {
        WriteLine(command, readMode, expectedKeyword, false);
        return kSendUnanswered;
    }
    if (!WriteLine(command, readMode, expectedKeyword, true))
        return kSendUnanswered;
    // The keyword this query's reply holds; a line without it (but not an empty
    // one, which the dispatcher rejects at once) is a late reply to an earlier
    // query: it is dropped, and the wait goes on for this query's own reply.
    const std::wstring wanted = expectedKeyword.empty() ? std::wstring(L"CN") : expectedKeyword;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LinkTimingsNow().replyWaitMs);
    ReplyFault fault = ReplyFault::None;
    for (;;) {
        const int64_t left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // The caller's thread alone creates and closes the events.
        if (left <= 0 || m_hResponseEvent->Wait(static_cast<uint32_t>(left)) != plat::WaitResult::Signalled) {
            // Its reply may still come, after the next command: out of step.
            std::lock_guard<std::mutex> lock(m_linkLock);
            WithdrawRequestLocked();
            m_bOutOfStep = true;
            return kSendUnanswered;
        }
        std::wstring stray;
        {
            std::lock_guard<std::mutex> lock(m_linkLock);
            fault = static_cast<ReplyFault>(m_nReplyFault);
            if (fault == ReplyFault::None && !m_strLastReply.empty() &&
                m_strLastReply.find(wanted) == std::wstring::npos) {
                stray = m_strLastReply;
                m_hResponseEvent->Reset();
                m_bRequestOpen = true;
                m_hReadRequestEvent->Set();
            } else if (fault != ReplyFault::None) {
                m_nExpectedReplyId = kReplyNone;
            }
        }
        if (stray.empty())
            break;
        WriteExecutionTrace(plat::FormatText(L"Failed to process Response Command:  %s", {stray}));
        Diagnose(L"A line that is no reply to " + command + L" was dropped: " + stray.substr(0, 80),
                 L"CNQXSVXSystemBase::SendCommand");
    }
    if (fault != ReplyFault::None) {
        Diagnose(L"The reply to " + command + L" " + ReplyFaultText(fault) + L"; it is not an answer",
                 L"CNQXSVXSystemBase::SendCommand");
        return kSendUnanswered;
    }
    const bool processed = ProcessResponse();
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        m_nExpectedReplyId = kReplyNone;
        if (processed)
            m_bOutOfStep = false;
    }
    return processed ? kSendAnswered : kSendUnanswered;
}

void CNQXSVXSystemBase::WithdrawRequestLocked()
{
    if (!m_bRequestOpen)
        return;
    m_bRequestOpen = false;
    if (m_hReadRequestEvent)
        m_hReadRequestEvent->Reset();
}

bool CNQXSVXSystemBase::ProcessResponse()
{
    if (!m_pCommandParser)
        return false;
    std::wstring reply;
    int replyId = kReplyNone;
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        reply = m_strLastReply;
        replyId = m_nExpectedReplyId;
    }
    bool processed = false;
    try {
        processed = m_pCommandParser->ProcessResponseCommand(reply, replyId);
    } catch (const std::exception&) {
        Diagnose(L"Exception", L"CNQXSVXSystemBase::ProcessResponse");
    }
    if (!processed)
        WriteExecutionTrace(plat::FormatText(L"Failed to process Response Command:  %s", {reply}));
    return processed;
}

std::wstring CNQXSVXSystemBase::GetLastReply() const
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    return m_strLastReply;
}

int CNQXSVXSystemBase::GetExpectedReplyId() const
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    return m_nExpectedReplyId;
}

// ---- the reader ----

void CNQXSVXSystemBase::ReaderThreadProc()
{
    std::vector<char> buffer(kReplyBufferBytes);
    ReplyLineAssembler assembler(kReplyBufferBytes);
    uint64_t assembling = 0;  // the request the assembler works for
    // Out of step: a whole reply line held back until no further line follows.
    std::optional<std::string> held;
    while (!m_bStopReader.load()) {
        try {
            // No port, nothing to read: sleep until one is opened or the stop comes.
            if (!IsPortOpen()) {
                held.reset();
                m_portOpened.Wait(plat::kInfinite);
                continue;
            }
            // The reader's sleep before every wait; a stop request cuts it short.
            // A held line's look follows it at once.
            if (!held) {
                m_stopWake.Wait(LinkTimingsNow().readerSleepMs);
                if (m_bStopReader.load())
                    break;
                if (m_hReadRequestEvent->Wait(plat::kInfinite) != plat::WaitResult::Signalled)
                    break;
                if (m_bStopReader.load())
                    break;
            }

            uint64_t generation = 0;
            std::vector<std::string> late;  // lines that are no answer: another followed, or nobody waits
            std::wstring prefix;            // of their diagnosis lines
            const auto tellLate = [&] {
                for (const std::string& text : late)
                    WriteTraceLog(kTraceLogDiagnosis,
                                  L"A late reply was dropped: " + plat::Trim(plat::FromAnsi(text)).substr(0, 80),
                                  L"CNQXSVXSystemBase::ReaderThreadProc", prefix);
            };
            bool withdrawn = false;
            {
                std::lock_guard<std::mutex> lock(m_linkLock);
                // A closed port: the request stays until the port is opened again.
                if (!m_pSerialPort->IsPortOpen())
                    continue;
                withdrawn = !m_bRequestOpen;
                if (withdrawn && held) {
                    late.push_back(std::move(*held));  // its wait ended while it was held
                    held.reset();
                    prefix = m_strReaderLogPrefix;
                }
                generation = m_nRequestGeneration;
            }
            if (withdrawn) {
                tellLate();
                continue;
            }
            m_nReaderRounds.fetch_add(1);

            uint32_t count = 0;
            const uint32_t look = held && !assembler.IsDiscarding() ? kFollowingLineMs : 0;
            m_pSerialPort->ReadReplyLine(buffer.data(), static_cast<int32_t>(buffer.size()), count,
                                         m_cReadTerminator, look);
            if (m_bStopReader.load())
                break;

            {
                std::lock_guard<std::mutex> lock(m_linkLock);
                const std::string_view bytes(buffer.data(), count);
                const bool sameRequest = generation == m_nRequestGeneration;
                bool deliver = false;
                std::string line;
                ReplyFault fault = ReplyFault::None;
                if (assembling != m_nRequestGeneration) {
                    assembler.Reset();
                    assembling = m_nRequestGeneration;
                }
                if (held && !sameRequest) {
                    late.push_back(std::move(*held));  // its request gave up before it was delivered
                    held.reset();
                }
                if (CloseHungUpPortLocked(L"CNQXSVXSystemBase::ReaderThreadProc")) {
                    // Nothing more is read until an operation opens the port again;
                    // an awaited reply is given up at once.
                    assembler.Reset();
                    held.reset();
                    fault = ReplyFault::HungUp;
                    deliver = m_bRequestOpen;
                } else if (!m_bRequestOpen) {
                    // Withdrawn while the read waited: nobody asks for these bytes.
                    if (count > 0)
                        late.emplace_back(bytes);
                } else if (m_nReadMode == kReadNone) {
                    // A line that is read and dropped: whatever came, or nothing within
                    // the time-out, ends the request. A read that began for an earlier
                    // request and brought nothing never ends a later one.
                    if (count > 0 || sameRequest) {
                        line.assign(bytes.substr(0, bytes.find('\0')));
                        deliver = true;
                    }
                } else if (count > 0 && m_pSerialPort->LastReadEpoch() != m_nRequestEpoch) {
                    // Taken before the input was discarded for this request: stale.
                } else if (count > 0 || sameRequest) {
                    ReplyLineAssembler::Result result;
                    if (assembler.Take(bytes, TerminatorOf(m_nReadMode), &result)) {
                        if (result.silence) {
                            if (held) {
                                line = std::move(*held);  // nothing followed it
                                held.reset();
                                deliver = true;
                            } else if (m_nExpectedReplyId == kReplyLOG) {
                                deliver = true;  // the run log ends with an empty reply
                            }
                        } else {
                            if (held) {
                                late.push_back(std::move(*held));
                                held.reset();
                            }
                            if (result.fault == ReplyFault::None && m_bOutOfStep)
                                held = std::move(result.bytes);  // does another line follow?
                            else {
                                line = std::move(result.bytes);
                                fault = result.fault;
                                deliver = true;
                            }
                        }
                    }
                }
                if (deliver) {
                    m_strLastReply = plat::Trim(plat::FromAnsi(line));
                    m_nReplyFault = static_cast<int>(fault);
                    m_bRequestOpen = false;
                    m_hReadRequestEvent->Reset();
                    m_hResponseEvent->Set();
                }
                if (!late.empty())
                    prefix = m_strReaderLogPrefix;
            }
            tellLate();
        } catch (const std::exception&) {
            // Nothing here may end the thread but a stop request; the next
            // round reads again.
        }
    }
}
