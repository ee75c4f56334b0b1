// Simulator: a simulated sampler on its own thread at the master side of a
// pseudo-terminal.
//
//   svxsim::Simulator sim(svxsim::Model::Lark);
//   ASSERT_TRUE(sim.Start());
//   ... open sim.SlavePath() as the serial device, send "SR\n" ...
//   sim.WaitForLines(1, 2000);
//   EXPECT_EQ(sim.Transcript()[0].text, "SR");
//
// The thread sleeps in poll until a byte arrives, an answer falls due or it is
// told to stop; it never spins. Each line received (up to LF) goes into the
// transcript with the number of the port opening it arrived on, then to the
// Sampler, whose answer is written back, late when delayed and byte by byte at
// 9600 baud when paced.
//
// Pacing plays a real 9600 baud 8N1 line in both directions: the bytes written
// to the simulator "arrive" one byte time (10 bits) after each other, so a line
// is answered only once its LF would have arrived, and each byte of the answer
// reaches the line one byte time after the one before it (the first one byte
// time after the answer began). A command and its answer therefore take at
// least (command bytes + answer bytes) x 1.0417 ms, as on the wire. A port of
// this process tells the simulator when it handed its bytes to the line
// (plat::AddWriteObserver), and their byte times count from then, as on a wire;
// bytes nobody told of (another process, a test writing to the terminal
// itself) count from when the simulator read them, so the pseudo-terminal's
// transit is added to them.
//
// Openings: the driver's port discards its input at every opening
// (tcflush(TCIFLUSH) on the slave); in packet mode the master sees each such
// flush as a status byte, and the simulator counts it as an opening. Lines
// before the first flush belong to opening 0. The terminal reports a flush
// ahead of data that is still unread, and two flushes before one read show as
// one, so from the flushes alone a line is told to the right opening only when
// the simulator has read it before the port opens again.
// A port of this process (plat::SerialDevice) tells the simulator of each of
// its openings before it discards any input (plat::AddOpeningObserver); the
// simulator then first takes every byte that earlier openings wrote, so lines
// and openings match exactly however fast the openings follow each other. Once
// such an opening was told, the flushes are no longer counted.
#pragma once

#include "simulator/PseudoTerminal.h"
#include "simulator/Sampler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace svxsim {

struct TranscriptLine {
    std::string text;        // the bytes of the line without its LF
    int opening = 0;         // the port opening it arrived on (1 = the first)
    bool terminated = true;  // false: the port was opened anew before the LF came
    size_t answerBytes = 0;  // the bytes of the answer it got (0: none)
    // When its LF was handed to the line (as the port told, else when it was
    // read) and when the simulator read it: the pseudo-terminal's transit.
    std::chrono::steady_clock::time_point sent{};
    std::chrono::steady_clock::time_point read{};
};

// 10 bits per byte at 9600 baud.
constexpr std::chrono::nanoseconds kByteTime9600{1'041'667};

class Simulator {
public:
    explicit Simulator(Model model = Model::Heron);
    ~Simulator();  // Stop
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pseudo-terminal (first time only) and starts the thread. False
    // with `*error` set when the terminal cannot be opened or it already runs.
    bool Start(std::string* error = nullptr);
    // Stops and joins the thread; answers not yet written are dropped. The
    // terminal stays open, so Start may follow again.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // The cable pulled: stops the thread and closes the terminal, so the driver's
    // open port sees its other end hang up. A later Start opens a new terminal.
    void HangUp();
    const std::string& SlavePath() const { return m_pty.SlavePath(); }

    // ---- the sampler (under the simulator's lock) ----
    template <class F>
    auto WithSampler(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_sampler);
    }
    void SetFault(std::string_view command, Fault faults, int times = -1);
    void ClearFaults();
    void SetReplyDelay(uint32_t ms);
    void SetErrorState(std::string_view errorNumber);
    void ClearErrorState();
    int State();
    // Both directions at 9600 baud, about 1.04 ms per byte (off at start).
    void SetPacing(bool on);
    // Writes `bytes` to the line as they are, after any answer still pending.
    void SendRaw(std::string bytes);

    // ---- transcript (thread-safe) ----
    std::vector<TranscriptLine> Transcript() const;
    // The texts of the transcript's lines, for short assertions.
    std::vector<std::string> Lines() const;
    void ClearTranscript();
    // True once the transcript holds at least `count` lines; false after
    // `timeoutMs` without.
    bool WaitForLines(size_t count, uint32_t timeoutMs) const;
    int Openings() const;
    bool WaitForOpenings(int count, uint32_t timeoutMs) const;
    // True once every answer so far has been written to the line.
    bool WaitForOutputDone(uint32_t timeoutMs) const;
    // Called on the simulator's thread for every line, after it entered the
    // transcript and before it is answered. Set before Start.
    void SetLineObserver(std::function<void(const TranscriptLine&)> observer);

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Chunk(std::string b, Clock::time_point d, bool p) : bytes(std::move(b)), due(d), paced(p) {}
        std::string bytes;
        Clock::time_point due;
        bool paced = false;
        bool started = false;
        Clock::time_point start;
        size_t sent = 0;
    };
    struct OutputWait {
        bool writable = false;  // wait for room on the line
        bool timed = false;
        Clock::time_point deadline;
    };

    void Run();
    void ReadInput();
    void OnData(const char* data, size_t size, Clock::time_point received);
    void OnFlush();
    void OnOpening();
    void OnDeviceOpening(const std::string& devicePath);
    void OnDeviceWrite(const std::string& devicePath, int64_t bytes, Clock::time_point at);
    bool IsSlave(const std::string& devicePath);
    void ServeOpenings();
    void Record(std::string text, bool terminated, bool answer, Clock::time_point arrived);
    OutputWait PumpOutput();
    void Wake();

    PseudoTerminal m_pty;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Sampler m_sampler;
    bool m_paced = false;
    std::vector<TranscriptLine> m_transcript;
    int m_openings = 0;
    std::deque<std::string> m_inbox;  // raw bytes from SendRaw
    bool m_outputBusy = false;
    std::function<void(const TranscriptLine&)> m_observer;
    uint64_t m_openingObserver = 0;  // plat::AddOpeningObserver id while running
    uint64_t m_writeObserver = 0;    // plat::AddWriteObserver id while running
    struct Write {
        int64_t bytes;
        Clock::time_point at;
    };
    std::deque<Write> m_writes;      // told, not yet read: when the bytes went to the line
    std::string m_slavePath;         // a device path found to be the slave
    uint64_t m_slaveDevice = 0;      // device number of the slave (st_rdev)
    uint64_t m_openingsTold = 0;     // openings the port told, counted from the start
    uint64_t m_openingsServed = 0;   // of those, the ones counted by the thread
    bool m_openingsAreTold = false;  // flushes no longer count

    // The thread's own.
    std::string m_partial;
    std::deque<Chunk> m_output;
    Clock::time_point m_lineFree;  // paced: when the last byte received has arrived
    Clock::time_point m_txFree;    // paced: when the last answer's last byte crossed
    std::pair<Clock::time_point, Clock::time_point> m_lineTimes;  // sent and read, for Record
};

}  // namespace svxsim
