// SerialDevice: the stand-in of the Win32 communications calls on a COM port
// (CreateFile on "\\.\COMn", Get/SetCommState, Get/SetCommTimeouts, SetupComm,
// PurgeComm, ReadFile, WriteFile, CancelIo, CloseHandle).
//
// Port names. "\\.\COMn" (n = 1, 2, ...) is resolved the way Windows lists its
// ports: under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM every value is
// named by a device path and holds the name of its port ("/dev/ttyUSB0"="COM3");
// a port that no value names is /dev/ttyS{n-1}. Port 0, a malformed name, a
// device path that is not a terminal, or a pseudo-terminal that no live
// simulator owns (see SerialPortOwner.h) fails like a missing device.
//
// Opening: read and write, only when the device exists, O_NOCTTY, exclusive (a
// second opening of the same device fails with kErrorAccessDenied, as a port in
// use does on Windows). The line is put into raw mode at once, and the input
// waiting on it (bytes that arrived while it was closed) is discarded before any
// read can see it: that input flush is the one trace of an opening that the
// other end of a pseudo-terminal sees in packet mode (TIOCPKT_FLUSHREAD). The
// output is never flushed at an opening.
//
// Line settings. SetState always leaves the line raw with no flow control at
// all (neither XON/XOFF nor RTS/CTS), receiver on and modem lines ignored, so a
// write can never block forever and every byte value (CR, LF, 0x11, 0x13, NUL)
// passes unchanged in both directions.
//
// Time-outs follow COMMTIMEOUTS: a read of n bytes waits at most
// readMultiplier * n + readConstant ms in all (no total limit when both are 0),
// and at most readInterval ms between two bytes once one arrived (0: no interval
// limit); readInterval = kMaxTimeout with both totals 0 returns at once with what
// is waiting. A write of n bytes takes at most writeMultiplier * n + writeConstant
// ms (no limit when both are 0). Waits use poll with a deadline; nothing spins.
//
// Threads. One thread may read while another writes, purges or closes. Close()
// ends a read or a write in progress on another thread at once (it returns
// kErrorOperationAborted with the bytes moved so far), and such a call can never
// touch a descriptor that was closed and reused: descriptor use is checked
// against an opening generation under the device's lock, and Close() waits until
// every call in progress has left the descriptor before it closes it.
//
// Input epochs. Every opening and every purge of the input starts a new input
// epoch; a read can tell the epoch its bytes were taken in, so a reader can
// drop bytes that a purge on another thread made stale.
//
// Hang-up. When the other end goes away (POLLHUP, EIO, end of file: a cable
// pulled, a USB adapter unplugged, the master of a pseudo-terminal closed) the
// call fails with kErrorGenFailure and the device remembers the hang-up until it
// is closed (HasHungUp).
//
// Closing drains the output first (for at most 2 s plus 2 ms per byte still
// queued), so a line written just before a close always reaches the other end.
//
// Opening observers (tests that play the other end of a line in this process):
// every successful opening is told to them first, see AddOpeningObserver.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace plat {

// The Win32 error codes the device reports (0 is success).
constexpr uint32_t kErrorFileNotFound = 2;        // ERROR_FILE_NOT_FOUND
constexpr uint32_t kErrorAccessDenied = 5;        // ERROR_ACCESS_DENIED (port in use)
constexpr uint32_t kErrorInvalidHandle = 6;       // ERROR_INVALID_HANDLE (not open)
constexpr uint32_t kErrorGenFailure = 31;         // ERROR_GEN_FAILURE (device error)
constexpr uint32_t kErrorInvalidParameter = 87;   // ERROR_INVALID_PARAMETER
constexpr uint32_t kErrorOperationAborted = 995;  // ERROR_OPERATION_ABORTED (closed)

constexpr uint32_t kMaxTimeout = 0xFFFFFFFFu;     // MAXDWORD

// PurgeComm flags.
constexpr uint32_t kPurgeTxAbort = 0x0001;
constexpr uint32_t kPurgeRxAbort = 0x0002;
constexpr uint32_t kPurgeTxClear = 0x0004;
constexpr uint32_t kPurgeRxClear = 0x0008;

// The part of the DCB the system uses. Parity: 0 none, 1 odd, 2 even.
// Stop bits: 0 one, 2 two (ONESTOPBIT, TWOSTOPBITS).
struct LineSettings {
    uint32_t baudRate = 9600;
    uint8_t dataBits = 8;
    uint8_t parity = 0;
    uint8_t stopBits = 0;
};

// COMMTIMEOUTS, in milliseconds.
struct Timeouts {
    uint32_t readInterval = 0;
    uint32_t readMultiplier = 0;
    uint32_t readConstant = 0;
    uint32_t writeMultiplier = 0;
    uint32_t writeConstant = 0;
};

// The native device path of a port name ("\\.\COM3" -> "/dev/ttyUSB0" or
// "/dev/ttyS2"); "" when the name is not "\\.\COMn" with n >= 1, or when every
// entry of the port is a pseudo-terminal that no live simulator owns.
std::string ResolvePortPath(std::wstring_view portName);

// Called with the native device path of every successful opening, on the opening
// thread, after the device was opened and before the input waiting on it is
// discarded or anything is written on this opening. A simulated instrument at the
// other end can so take what earlier openings wrote before it counts the new one:
// on a pseudo-terminal nothing else tells which opening a byte came from. The
// observer must not use a SerialDevice itself.
using OpeningObserver = std::function<void(const std::string& devicePath)>;
// Returns the id for RemoveOpeningObserver.
uint64_t AddOpeningObserver(OpeningObserver observer);
// Returns once no call of the observer is in progress any more.
void RemoveOpeningObserver(uint64_t id);

// Called for every write to a device, on the writing thread, with the native
// device path, the number of bytes and the moment they are handed to the line
// (just before the system call); once more with the negative difference when a
// write took fewer bytes. A simulated instrument that plays the line's speed
// times their arrival from then, as a wire does: a pseudo-terminal's own
// transit is no part of a real line. The observer must not use a SerialDevice.
using WriteObserver =
    std::function<void(const std::string& devicePath, int64_t bytes, std::chrono::steady_clock::time_point at)>;
uint64_t AddWriteObserver(WriteObserver observer);
void RemoveWriteObserver(uint64_t id);

class SerialDevice {
public:
    SerialDevice();
    ~SerialDevice();  // closes an open device
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Every call below returns 0 on success or one of the error codes above.

    // Opens the port by name ("\\.\COMn"). An open device stays open and
    // untouched: kErrorAccessDenied, as a second CreateFile would give.
    uint32_t Open(std::wstring_view portName);
    bool IsOpen() const;
    // Native path of the open device ("" when closed).
    std::string DevicePath() const;

    uint32_t GetState(LineSettings& settings) const;
    uint32_t SetState(const LineSettings& settings);
    uint32_t GetTimeouts(Timeouts& timeouts) const;
    uint32_t SetTimeouts(const Timeouts& timeouts);
    // The driver's queue sizes: accepted (the kernel keeps its own).
    uint32_t SetupQueues(uint32_t inputBytes, uint32_t outputBytes);
    // Clears the input and/or the output waiting in the driver; the abort flags
    // have nothing to abort (all I/O is synchronous). Clearing an input queue that
    // is already empty does nothing (no second flush reaches the other end).
    uint32_t Purge(uint32_t flags);

    // Reads at most `length` bytes within the time-outs. A time-out is success
    // with fewer bytes (possibly none), as ReadFile gives it.
    // `inputEpoch`, when given, receives the input epoch the bytes were read in.
    uint32_t Read(char* buffer, uint32_t length, uint32_t& bytesRead, uint64_t* inputEpoch = nullptr);
    // The current input epoch (0 when closed).
    uint64_t InputEpoch() const;
    // Whether the other end hung up on this opening (a call saw it, or the line
    // reports it now).
    bool HasHungUp() const;
    // Writes `length` bytes within the write time-outs; a time-out gives success
    // with fewer bytes written, as WriteFile does.
    uint32_t Write(const char* buffer, uint32_t length, uint32_t& bytesWritten);

    // The calling thread's outstanding I/O: there never is any (synchronous
    // I/O), so this cancels nothing and succeeds.
    uint32_t CancelIo();
    // Drains the output, ends every read or write in progress and closes.
    // Closing a closed device gives kErrorInvalidHandle.
    uint32_t Close();

private:
    uint32_t Transfer(bool write, char* buffer, uint32_t length, uint32_t& moved, uint64_t* inputEpoch);
    uint32_t WaitReady(int fd, bool write, int timeoutMs, uint64_t generation);
    void DrainOutputLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;  // signalled when m_activeCalls drops to 0
    int m_fd = -1;
    int m_wakeFd = -1;               // eventfd: made readable by Close()
    uint64_t m_generation = 0;       // incremented at every opening and closing
    bool m_closing = false;
    int m_activeCalls = 0;
    std::string m_path;
    Timeouts m_timeouts;
    uint64_t m_inputEpoch = 0;       // incremented at every opening and input purge
    mutable bool m_hungUp = false;
};

}  // namespace plat
