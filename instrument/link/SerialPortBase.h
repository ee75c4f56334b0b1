// The serial port as the system object sees it: an abstract port, opened by
// number and read and written one line at a time. CNQXSerialPort implements it
// on a COM port; tests may put their own in its place.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CNQXSVXSerialPortBase {
public:
    CNQXSVXSerialPortBase() = default;
    virtual ~CNQXSVXSerialPortBase() = default;
    CNQXSVXSerialPortBase(const CNQXSVXSerialPortBase&) = delete;
    CNQXSVXSerialPortBase& operator=(const CNQXSVXSerialPortBase&) = delete;

    // Run-time class name ("CNQXSVXSerialPortBase", "CNQXSerialPort", ...).
    virtual const char* GetRuntimeClassName() const { return "CNQXSVXSerialPortBase"; }

    // 0 on success, else a system error code.
    virtual uint32_t OpenPort(int32_t port, int32_t baudRate, int32_t dataBits, int32_t parity,
                              int32_t stopBits) = 0;
    // "\\.\COMn": opens port n; true on success.
    virtual bool OpenPortByName(const std::wstring& name) = 0;
    // Always 0.
    virtual int32_t ClosePort() = 0;
    // Reads up to and including `terminator`, at most `length` bytes; `count`
    // gets the bytes stored (not written when the port is closed). `timeValue` is
    // not used. False only when the port is closed.
    virtual bool ReadPort(char* buffer, int32_t length, uint32_t& count, uint32_t timeValue,
                          char terminator) = 0;
    // Reads up to and including an LF; false when the port is closed or the last
    // one-byte read failed.
    virtual bool ReadPort(char* buffer, int32_t length, uint32_t& count, uint32_t timeValue) = 0;
    // Writes length + 1 bytes (the command and the LF after it); `count` gets the
    // bytes written. 1 on success, 0 when the port is closed, else a system error
    // code.
    virtual uint32_t WritePort(const char* buffer, int32_t length, uint32_t& count) = 0;
    // Cancels the calling thread's outstanding I/O; nonzero on success.
    virtual int32_t CancelPortIo() = 0;

    // The reader's read of one reply line: as ReadPort, but up to the terminator
    // that `terminator` holds after each byte, so that a read begun for a request
    // that was withdrawn meanwhile reads the next request's reply to that
    // request's line end. With `firstByteWaitMs` not 0 the first byte is awaited
    // at most that long: a look whether another line follows the one just read
    // (no bytes: none did).
    virtual bool ReadReplyLine(char* buffer, int32_t length, uint32_t& count, const std::atomic<char>& terminator,
                               uint32_t firstByteWaitMs) = 0;

    // Whether the port is open; safe to call from any thread.
    virtual bool IsPortOpen() const = 0;
    // The per-instrument log prefix of the port's log lines.
    virtual void SetLogPrefix(const std::wstring& prefix) = 0;

    // Drops the input waiting on the open port; what a read took before is stale
    // from then on. Returns the input epoch that starts with it.
    virtual uint64_t DiscardInput() { return 0; }
    // The input epoch of the line the last read returned: bytes of an earlier
    // epoch are dropped by the read itself, so the whole line is of this one.
    virtual uint64_t LastReadEpoch() const { return 0; }
    // Whether the other end hung up on the open port (device gone, cable pulled).
    virtual bool HasHungUp() const { return false; }
};
