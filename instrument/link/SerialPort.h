// The COM port of the instrument link: always 9600 baud, 8 data bits, no
// parity, one stop bit, raw, no flow control; written from the caller's thread,
// read byte by byte from the reader thread. Every write and read goes to the
// port-traffic log; writes and reads with a terminator also to the execution
// trace.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "instrument/link/SerialPortBase.h"
#include "platform/SerialDevice.h"

class CNQXSVXSystemBase;

class CNQXSerialPort : public CNQXSVXSerialPortBase {
public:
    explicit CNQXSerialPort(CNQXSVXSystemBase* owner);
    // Does not close the port: its owner closes it first. (The device closes
    // itself all the same when it is still open.)
    ~CNQXSerialPort() override;

    const char* GetRuntimeClassName() const override { return "CNQXSerialPort"; }

    uint32_t OpenPort(int32_t port, int32_t baudRate, int32_t dataBits, int32_t parity,
                      int32_t stopBits) override;
    bool OpenPortByName(const std::wstring& name) override;
    int32_t ClosePort() override;
    bool ReadPort(char* buffer, int32_t length, uint32_t& count, uint32_t timeValue,
                  char terminator) override;
    bool ReadPort(char* buffer, int32_t length, uint32_t& count, uint32_t timeValue) override;
    uint32_t WritePort(const char* buffer, int32_t length, uint32_t& count) override;
    int32_t CancelPortIo() override;
    bool ReadReplyLine(char* buffer, int32_t length, uint32_t& count, const std::atomic<char>& terminator,
                       uint32_t firstByteWaitMs) override;

    bool IsPortOpen() const override;
    void SetLogPrefix(const std::wstring& prefix) override;
    uint64_t DiscardInput() override;
    uint64_t LastReadEpoch() const override { return m_lastReadEpoch; }
    bool HasHungUp() const override;

    // Sets every time-out before a read (nothing when the port is closed); with
    // `firstByteWaitMs` not 0 a one-byte read waits at most that long.
    void SetReadTimeouts(uint32_t firstByteWaitMs = 0);
    // Puts the freshly opened port into its line settings, time-outs and queue
    // sizes and discards the input waiting on it; on a failure the port is closed
    // and the system error code returned. The arguments are not used.
    uint32_t ConfigurePort(int32_t baudRate, int32_t dataBits, int32_t parity, int32_t stopBits);

    int32_t PortNumber() const { return m_nPort; }
    CNQXSVXSystemBase* Owner() const { return m_pOwner; }
    std::wstring LogPrefix() const;
    bool IsTracing() const;

private:
    // The bytes read, one at a time, up to the terminator that `terminator`
    // holds after each byte; the common part of the reads. `firstByteWaitMs`:
    // see ReadReplyLine. `lastReadOk` is the success of the last one-byte read.
    uint32_t ReadBytes(char* buffer, int32_t length, const std::atomic<char>& terminator, bool& lastReadOk,
                       uint32_t firstByteWaitMs = 0);
    // The traffic-log and trace lines of a read that ended at `terminator`.
    void LogRead(const char* buffer, uint32_t stored, char terminator) const;

    int32_t m_nPort = 0;
    plat::SerialDevice m_hPort;         // the open port; closed after construction
    CNQXSVXSystemBase* m_pOwner;        // stored, never used
    mutable std::mutex m_prefixMutex;   // the reader thread logs while the prefix may change
    std::wstring m_strLogPrefix;
    uint64_t m_lastReadEpoch = 0;       // the reader's own
};
