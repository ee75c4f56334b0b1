// CNQXSVXSystemBase: the instrument system object, one per identified
// instrument. It owns the serial port, the command parser with its documents,
// the reader thread and the events through which the reader hands a reply line
// to the caller, and it holds the run state that the driver reports to the host.
//
// The transaction engine: the caller's thread writes one command line and asks
// the reader for its reply (WriteCommand); the reader reads one line from the
// port and signals the reply event; the caller has the parser dispatch the reply
// into the field tables and documents (SendCommand, ProcessResponse).
//
// Guard: the caller and the reader share the read mode, the expected reply id,
// the last reply and the request generation; one lock of the link guards them,
// and the opening and closing of the port. Writing a line and setting its read
// request happen under that lock in one step, so the reader never sees one
// without the other. Every request carries a generation number: a read that was
// begun for an earlier request and ends without bytes never delivers an empty
// reply to, or clears the request of, a later command.
//
// Late replies. Before an awaited command is written, the input still waiting on
// the port is discarded (as an opening does), and every read knows the input
// epoch its line was taken in: a line read before that discard is dropped. A
// late reply that arrives while the next query waits lacks that query's reply
// keyword: it is dropped too (diagnosis line), and the wait goes on for the
// query's own reply. A late reply with the same keyword: once an awaited query
// has gone unanswered the link is out of step, and until a query is answered
// each reply line is held back until no further line follows it within 50 ms;
// when another follows, the last one is the answer and the earlier ones are
// dropped as late (a diagnosis line each). So a reply that came after its wait
// never answers a later query while that query's own reply follows it.
//
// Read requests. A request whose wait ended (an awaited query unanswered) is
// withdrawn at once, and any request still pending when the next command is
// written is withdrawn before it: the reader reads nothing for a request nobody
// waits for, and drops what such a read brought. A read in progress follows the
// request in force: it reads to that request's line end (m_cReadTerminator), so
// the next operation reads its own reply, whole, whatever the read mode of the
// request before it.
//
// Not an answer: a reply line that holds a NUL, that overran the reply buffer
// (discarded up to its line end), that stopped before its line end, or a
// multi-line reply with CR LF line ends (ReplyLineAssembler). The reader hands
// such a line over as a fault; SendCommand writes a diagnosis line naming it and
// reports the query unanswered (5), as for silence.
//
// Hang-up. When the device reports that the other end hung up, the port is
// closed (one diagnosis line) and nothing more is read; the next operation's
// connect step opens the device again, which may be back under the same name.
// While no port is open the reader sleeps on an event that the opening and the
// stop signal, so an idle link costs no wake-ups.
//
// The instrument operations (SystemOperations.cpp) run on the caller's thread,
// one at a time under the driver object's method lock; none of them lets an
// exception out: each writes a diagnosis line and returns its failure value.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Sync.h"

class CNQXSVXSerialPortBase;
class CNQXSVXCommadParser;

// Run states (the host's _InstrStatus); 7 is never used.
namespace svxrun {
constexpr int kNotFound = 0;
constexpr int kNotReady = 1;
constexpr int kReady = 2;
constexpr int kRunEnabled = 3;
constexpr int kSampleDrawn = 4;
constexpr int kRunning = 5;
constexpr int kError = 6;
constexpr int kTerminated = 8;
}  // namespace svxrun

// Results of SendCommand.
constexpr int kSendAnswered = 4;
constexpr int kSendUnanswered = 5;

// Read modes of WriteCommand / SendCommand.
constexpr int16_t kReadNone = 0;       // nothing awaited: one line to LF is read and dropped
constexpr int16_t kReadLine = 1;       // single-line reply up to CR
constexpr int16_t kReadPressure = 4;   // the multi-line PPC reply, up to LF
constexpr int16_t kReadRunLog = 109;   // the run log, up to LF

// Sizes: a command holds at most 511 bytes before its LF; a reply is read into
// a buffer of 10240 bytes.
constexpr size_t kCommandBufferBytes = 512;
constexpr size_t kReplyBufferBytes = 10240;

class CNQXSVXSystemBase {
public:
    CNQXSVXSystemBase();
    // Stops and joins a running reader, closes the port, then destroys the port
    // and the parser and closes the events.
    virtual ~CNQXSVXSystemBase();
    CNQXSVXSystemBase(const CNQXSVXSystemBase&) = delete;
    CNQXSVXSystemBase& operator=(const CNQXSVXSystemBase&) = delete;

    // ---- link ----
    // Creates whatever is missing: port object, parser, the two events, the
    // reader thread. False when one cannot be created; what exists stays.
    bool Initialize();
    // Starts the reader when there is none; true when one runs afterwards.
    bool StartReaderThread();
    // Stores the prefix in this object, the port and the parser, only when the
    // port object and the parser both exist.
    void SetLogPrefix(const std::wstring& prefix);
    // Opens the port (9600 8N1); "Port open failed" in the diagnosis log.
    bool ConnectToInstrument();
    // Cancels the caller's port I/O and closes the port.
    bool Disconnect();
    // Stops and joins the reader, closes the events and the port.
    bool DisconnectAll();

    // ---- transaction engine ----
    // Writes one command line and asks the reader for one reply. False (nothing
    // written, no request) without port or parser, for an empty command, for a
    // command holding CR, LF or NUL or longer than 511 bytes, or when no byte
    // could be written.
    bool WriteCommand(const std::wstring& command, int16_t readMode, const std::wstring& expectedKeyword);
    // One transaction: 4 when a reply arrived in time and its handler processed
    // it, 5 otherwise (always 5 for read mode 0).
    int SendCommand(const std::wstring& command, int16_t readMode, const std::wstring& expectedKeyword);
    // Has the parser process the last reply for the expected reply id.
    bool ProcessResponse();

    // ---- instrument operations (SystemOperations.cpp) ----
    // 1 read and the configuration XML in *configXml; 0 failed.
    int ReadInstrumentConfiguration(std::wstring* configXml);
    // 0 accessories match; 1 to 6 the highest mismatching accessory; 7 no
    // parser, method text not loaded, or an exception.
    int CheckConfiguration(const std::wstring& methodXml);
    // String id 10017..10023 for mismatch 1..7, else 0.
    static uint32_t GetMismatchMessageId(int mismatch);
    bool IsVialRangeValid();
    // The tray capacity as CN field 1 gives it (0 when unknown).
    int QueryVialCapacity();
    // 1 uploaded, 0 failed (a query unanswered, or the line hung up before the
    // set commands were all written); the port is left open.
    int UploadMethod();
    // 1 done; 12 done, volume differs from the method's; 9 done, next vial out
    // of range; 7 vial not valid, nothing sent; 0 failed, also when no try of the
    // vial command got a valid CN reply (then no START is sent).
    int InjectSample(float volume, const std::wstring& vial, char nextVialGiven, const std::wstring& nextVial,
                     const std::wstring& injectionKind, int* injectionCount, int* remainingInjections);
    // 1 (also when unanswered); 0 without parser, when the vial command is
    // refused, or on an exception.
    int SendVial(const std::wstring& vial);
    // START three times; 1, 0 without parser or on an exception.
    int StartRun();
    // STOP once for stop types 0 and 1 when the sampler is past standby; after a
    // START with no state query answered since, one run-state poll comes first,
    // and STOP goes out also when that poll is unanswered. The run state becomes
    // 2 unless it is 6. 1; 0 without port or parser, or when the port cannot be
    // opened.
    int StopRun(int stopType);
    int SeizeInstrument();
    int ReleaseInstrument();
    // 2 status XML built into *statusXml; 1 one query unanswered; 0 two state
    // queries in a row unanswered, no port or parser, or the port cannot be opened.
    int GetInstrumentStatusDetails(std::wstring* statusXml, char sampleDrawn);
    // 1 report built into *reportXml; 0 failed.
    int GetPostRunReport(std::wstring* reportXml, const std::wstring& errorText);
    // The run-state poll: 1 polled; 0 without parser, when the port cannot be
    // opened, when the state query goes unanswered, or on an exception.
    int GetSystemProcessStatus();
    // 0 when the vial text reads as 0, else 1; *valid 1 when the vial lies on
    // the tray.
    int ValidateVialNumber(const std::wstring& vial, char* valid);
    void GetMHEInjectionCount(int* count);
    bool IsSingleInjectionMethod();
    int CheckSetPointStatus();
    void ResetInjectionDetected();
    void SetPressureUnit(const std::wstring& unit);
    // The control-panel page; *page untouched without a parser.
    void GetControlPanelHTML(std::wstring* page);

    // ---- state ----
    CNQXSVXCommadParser* GetCommandParser() { return m_pCommandParser.get(); }
    int GetInstrumentState();
    std::wstring GetVialPosition() const { return m_strVialPosition; }
    bool GetInstrumentErrorText(std::wstring& text);
    std::wstring GetSystemName() const { return m_strSystemName; }
    int GetPortNumber() const { return m_nPortNumber; }
    // Minutes between the running and the ready stamps of the last injection.
    float GetRunTime() const;
    int GetRunState() const { return m_nRunState.load(); }
    void SetRunState(int state) { m_nRunState.store(state); }
    // Set by the driver while it runs its own sequences on the link.
    bool IsBusy() const { return m_bBusy.load() != 0; }
    void SetBusy(bool busy) { m_bBusy.store(busy ? 1 : 0); }

    // ---- for the driver's diagnostics and the tests ----
    CNQXSVXSerialPortBase* GetSerialPort() { return m_pSerialPort.get(); }
    bool IsPortOpen() const;
    bool IsReaderRunning() const;
    std::wstring GetLastReply() const;
    int GetExpectedReplyId() const;
    std::wstring GetLogPrefix() const;
    int GetVialCapacity() const { return m_nVialCapacity; }
    uint32_t GetRunningTick() const { return m_dwRunningTick; }
    uint32_t GetReadyTick() const { return m_dwReadyTick; }
    int GetInjectionsAtStart() const { return m_nInjectionsAtStart; }
    int16_t GetStatusMissed() const { return m_bStatusMissed; }
    // How often the reader has gone to read the port since it started.
    uint64_t GetReaderRounds() const { return m_nReaderRounds.load(); }

private:
    friend std::unique_ptr<CNQXSVXSystemBase> CreateSystem(const std::wstring& address);

    // WriteCommand's step under the link lock; `awaited` also clears the reply
    // event in the same step.
    bool WriteLine(const std::wstring& command, int16_t readMode, const std::wstring& expectedKeyword,
                   bool awaited);
    void ReaderThreadProc();
    // Asks the reader to stop, wakes it, ends a read in progress and joins it.
    void StopReader();
    // Cancels the port I/O and closes the port when it is open.
    void ClosePortNow();
    void ClosePortLocked();
    // Under the link lock: when the open port has hung up, closes it with its
    // diagnosis line; true then.
    bool CloseHungUpPortLocked(const wchar_t* function);
    // SendVial's tries; `acknowledged` tells whether a valid CN reply came.
    int SendVialTries(const std::wstring& vial, bool* acknowledged);
    // Under the link lock: the pending read request is withdrawn.
    void WithdrawRequestLocked();
    // The run-state poll's state query: true when answered.
    bool QueryState();
    // The operations' connect step: opens the port when it is closed.
    bool Connect();
    void Diagnose(const std::wstring& message, const wchar_t* function) const;
    // The stored tray capacity, or the model's before the instrument reported one.
    int TrayCapacity() const;

    int InjectSampleSteps(float volume, const std::wstring& vial, char nextVialGiven, const std::wstring& nextVial,
                          const std::wstring& injectionKind, int* injectionCount, int* remainingInjections);
    int PollRunState();

    std::wstring m_strSystemName;
    int32_t m_nPortNumber = 0;
    std::unique_ptr<plat::ManualResetEvent> m_hResponseEvent;
    std::unique_ptr<plat::ManualResetEvent> m_hReadRequestEvent;
    int32_t m_nVialCapacity = 0;
    std::atomic<int32_t> m_nRunState{0};
    uint32_t m_dwReadyTick = 0;
    std::wstring m_strLogPrefix;
    std::unique_ptr<plat::WorkerThread> m_pReaderThread;
    int16_t m_bStatusMissed = 0;
    std::unique_ptr<CNQXSVXSerialPortBase> m_pSerialPort;
    std::unique_ptr<CNQXSVXCommadParser> m_pCommandParser;
    std::wstring m_strVialPosition;
    std::atomic<uint8_t> m_bBusy{0};
    int32_t m_nInjectionsAtStart = 0;
    uint32_t m_dwRunningTick = 0;
    // A START was written since the last answered state query: the state the
    // parser holds says nothing yet about the run it started.
    bool m_bStartUnconfirmed = false;

    // Shared by the caller and the reader, under m_linkLock.
    mutable std::mutex m_linkLock;
    int16_t m_nReadMode = 0;
    int32_t m_nExpectedReplyId = 0;
    std::wstring m_strLastReply;
    int m_nReplyFault = 0;               // a ReplyFault: why the last reply is not an answer
    uint64_t m_nRequestGeneration = 0;
    uint64_t m_nRequestEpoch = 0;        // the port's input epoch of the awaited request
    bool m_bRequestOpen = false;         // a request waits for the reader (not yet delivered or withdrawn)
    bool m_bOutOfStep = false;           // an awaited query went unanswered; none answered since
    // The line end of the request in force, which a read in progress follows.
    std::atomic<char> m_cReadTerminator{'\n'};
    std::wstring m_strReaderLogPrefix;   // the prefix of the reader's diagnosis lines
    // Set while the port is open (and to wake the reader for a stop).
    plat::ManualResetEvent m_portOpened;
    std::atomic<uint64_t> m_nReaderRounds{0};
    // The reader's stop request and the wake-up of its sleep.
    std::atomic<bool> m_bStopReader{false};
    plat::ManualResetEvent m_stopWake;
};

// Creates a system object from the instrument address "name@port": nothing for
// the empty address; the name is the text before the first "@", the port the
// decimal number after it (0 when there is none).
std::unique_ptr<CNQXSVXSystemBase> CreateSystem(const std::wstring& address);
