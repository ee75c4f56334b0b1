// The instrument link against the simulated sampler, the simulator playing a
// 9600 baud 8N1 line in both directions (a command's bytes arrive one byte time
// after each other, the answer begins when its LF has arrived), on the link's
// real timings:
//  - one answered query (VIAL), the reader already waiting;
//  - one whole method upload (the queries, the set commands, the awaited VIAL
//    set command and MNAME);
//  - what the pseudo-terminal itself adds: the same query unpaced, and a bare
//    one-byte round trip through a pseudo-terminal;
//  - the CPU time the idle reader takes per minute: waiting for a request, with
//    a request pending on a closed port, and reading a silent open port;
//  - the resident set and the heap across 10,000 transactions.
// Every bound is the bytes on the wire in both directions x 1.0417 ms (10 bits
// a byte at 9600 baud) plus only the waits the link mandates on the path (the
// reader's 50 ms sleep after each reply it delivered). Each benchmark's line of
// the summary gives the median over its repetitions against its goal.
//
//   bench_system                 all of it, then the summary
//   bench_system --benchmark_filter=Query
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "instrument/link/CommadParser.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/SystemBase.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/Simulator.h"
#include "testsupport/SampleMethod.h"
#include "testsupport/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPort = 9;
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
constexpr double kReaderSleepMs = 50.0;

// The goals.
constexpr double kQueryGoal = 1.01;
constexpr double kUploadGoal = 1.01;
constexpr double kIdleCpuGoalMsPerMin = 5.0;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The summary printed after all benchmarks: one line per measure.
struct SummaryLine {
    std::string measure;
    std::string goal;
    std::string value;
    bool meets = true;
};
std::vector<SummaryLine>& Summary()
{
    static std::vector<SummaryLine> lines;
    return lines;
}
std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
void AddRatio(const std::string& measure, double ratio, double goal, const std::string& detail)
{
    Summary().push_back({measure, "<= " + Fixed(goal, 2), Fixed(ratio, 4) + "  " + detail, ratio <= goal});
}
void AddValue(const std::string& measure, const std::string& goal, const std::string& value, bool meets)
{
    Summary().push_back({measure, goal, value, meets});
}

std::set<std::string> Tasks()
{
    std::set<std::string> tasks;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                tasks.insert(entry->d_name);
        closedir(dir);
    }
    return tasks;
}

// Nanoseconds the thread has run on a CPU, and its voluntary context switches
// (each one a wake-up after a wait).
double ThreadCpuNs(const std::string& tid)
{
    std::ifstream in("/proc/self/task/" + tid + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}
long ThreadWakeUps(const std::string& tid)
{
    std::ifstream in("/proc/self/task/" + tid + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return 0;
}

// A sampler on COM9 and an initialised system object on it.
struct Link {
    explicit Link(bool paced = true, LinkTimings linkTimings = LinkTimings{}) : timings(linkTimings), m_paced(paced) {}

    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostFolder host;
    ScopedLinkTimings timings;
    svxsim::Simulator sim{svxsim::Model::Heron};
    std::unique_ptr<CNQXSVXSystemBase> system;
    std::string readerTid;
    bool m_paced;

    bool Open()
    {
        if (!sim.Start() || !svxsim::RegisterComPort(sim.SlavePath(), kPort))
            return false;
        sim.SetPacing(m_paced);
        const std::set<std::string> before = Tasks();
        system = CreateSystem(L"HS Heron@9");
        if (!system->Initialize())
            return false;
        for (const std::string& tid : Tasks())
            if (!before.count(tid))
                readerTid = tid;
        std::wstring xml;
        if (system->ReadInstrumentConfiguration(&xml) != 1)
            return false;
        return system->GetCommandParser()->InitializeMethodXML(svxtest::kSampleMethod);
    }
};

// One VIAL query at a time, the reader rested and waiting for the request as
// after any pause. Gives the median time; `bound` the median line bound.
bool TimeQueries(benchmark::State& state, Link& link, std::vector<double>& ms, std::vector<double>& bounds,
                 std::vector<double>& transitUs)
{
    if (!link.Open() || !link.system->ConnectToInstrument()) {
        state.SkipWithError("no link");
        return false;
    }
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        link.sim.ClearTranscript();
        const auto start = Clock::now();
        const int result = link.system->SendCommand(L"VIAL", kReadLine, L"VIAL");
        const double elapsed = Ms(Clock::now() - start);
        const std::vector<svxsim::TranscriptLine> lines = link.sim.Transcript();
        if (result != kSendAnswered || lines.size() != 1) {
            state.SkipWithError("query not answered");
            return false;
        }
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        bounds.push_back(static_cast<double>(lines[0].text.size() + 1 + lines[0].answerBytes) * kByteMs);
        transitUs.push_back(Ms(lines[0].read - lines[0].sent) * 1000.0);
    }
    return true;
}

void BM_AnsweredQuery(benchmark::State& state)
{
    Link link;
    std::vector<double> ms, bounds, ratios, transitUs;
    if (!TimeQueries(state, link, ms, bounds, transitUs))
        return;
    for (size_t i = 0; i < ms.size(); ++i)
        ratios.push_back(ms[i] / bounds[i]);
    const double ratio = Median(ratios);
    state.counters["bound_ms"] = Median(bounds);
    state.counters["median_ms"] = Median(ms);
    state.counters["median_ratio"] = ratio;
    AddRatio("one answered query / line bound", ratio, kQueryGoal,
             "(median " + Fixed(Median(ms), 3) + " ms, bound " + Fixed(Median(bounds), 3) + " ms)");
    AddValue("  its command's pty transit (write to simulator)", "-",
             Fixed(Median(transitUs), 0) + " us, not line time: the byte times count from the write", true);
}
BENCHMARK(BM_AnsweredQuery)->UseManualTime()->Iterations(41)->Unit(benchmark::kMillisecond);

// The same query without pacing: all that is left is the pseudo-terminal's
// transit both ways, the simulator's and the link's own work.
void BM_AnsweredQueryUnpaced(benchmark::State& state)
{
    Link link(false);
    std::vector<double> ms, bounds, transitUs;
    if (!TimeQueries(state, link, ms, bounds, transitUs))
        return;
    state.counters["median_ms"] = Median(ms);
    AddValue("the same query unpaced (pty + simulator + link)", "-",
             Fixed(Median(ms) * 1000.0, 0) + " us, of it the command's pty transit " + Fixed(Median(transitUs), 0) +
                 " us",
             true);
}
BENCHMARK(BM_AnsweredQueryUnpaced)->UseManualTime()->Iterations(41)->Unit(benchmark::kMicrosecond);

// A bare pseudo-terminal: one byte from the slave to the master and one back,
// each side waiting in poll as the reader and the simulator do.
void BM_PtyRoundTrip(benchmark::State& state)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    std::thread echo([master] {
        char byte = 0;
        pollfd fd{master, POLLIN, 0};
        while (poll(&fd, 1, 2000) > 0 && read(master, &byte, 1) == 1 && byte != 'q')
            if (write(master, &byte, 1) != 1)
                break;
    });
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = Clock::now();
        char byte = 'x';
        pollfd fd{slave, POLLIN, 0};
        if (write(slave, &byte, 1) != 1 || poll(&fd, 1, 2000) != 1 || read(slave, &byte, 1) != 1) {
            state.SkipWithError("no echo");
            break;
        }
        const double elapsed = Ms(Clock::now() - start);
        state.SetIterationTime(elapsed / 1000.0);
        us.push_back(elapsed * 1000.0);
    }
    const char quit = 'q';
    if (write(slave, &quit, 1) != 1) {
        // the echo thread ends at its poll time-out
    }
    echo.join();
    close(slave);
    close(master);
    state.counters["median_us"] = Median(us);
    AddValue("bare pty round trip, one byte each way", "-", Fixed(Median(us), 0) + " us", true);
}
BENCHMARK(BM_PtyRoundTrip)->UseManualTime()->Iterations(201)->Unit(benchmark::kMicrosecond);

void BM_MethodUpload(benchmark::State& state)
{
    Link link;
    if (!link.Open()) {
        state.SkipWithError("no link");
        return;
    }
    // An upload leaves the port open and the reader reading for MNAME, which
    // gets no reply: that read ends empty after the port's read time-out. The
    // next upload begins after it, as the next method does after any pause.
    // (Closing the port instead would leave MNAME's request pending, and the
    // reader could take it up again once the next upload has opened the port
    // and before its first query is written: it would then read that query's
    // CR-ended reply up to an LF that never comes, 2 s late.)
    const LinkTimings timings = LinkTimingsNow();
    const auto readerDone = std::chrono::milliseconds(timings.readMultiplierMs + timings.readConstantMs + 200);
    std::vector<double> ms, bounds, ratios;
    for (auto _ : state) {
        std::this_thread::sleep_for(readerDone);
        link.sim.ClearTranscript();

        const auto start = Clock::now();
        const int result = link.system->UploadMethod();
        const double elapsed = Ms(Clock::now() - start);
        if (result != 1 || !link.sim.WaitForLines(15, 3000)) {
            state.SkipWithError("upload failed");
            return;
        }
        state.SetIterationTime(elapsed / 1000.0);
        // The queries (no blank: nothing to set) each take their line time, or
        // the reader's sleep after the reply before when that is longer. The set
        // commands go out back to back with the VIAL set command, whose CN answer
        // ends the last wait; MNAME goes out after it, when the upload is over.
        const std::vector<svxsim::TranscriptLine> lines = link.sim.Transcript();
        double bound = 0;
        size_t i = 0;
        for (; i < lines.size() && lines[i].text.find(' ') == std::string::npos; ++i) {
            const double line = static_cast<double>(lines[i].text.size() + 1 + lines[i].answerBytes) * kByteMs;
            bound += i == 0 ? line : std::max(line, kReaderSleepMs);
        }
        double tail = 0;
        for (; i < lines.size(); ++i) {
            tail += static_cast<double>(lines[i].text.size() + 1 + lines[i].answerBytes) * kByteMs;
            if (lines[i].text.rfind("VIAL ", 0) == 0)
                break;
        }
        if (i == lines.size()) {
            state.SkipWithError("no VIAL set command");
            return;
        }
        bound += std::max(tail, kReaderSleepMs);
        ms.push_back(elapsed);
        bounds.push_back(bound);
        ratios.push_back(elapsed / bound);
    }
    const double ratio = Median(ratios);
    state.counters["bound_ms"] = Median(bounds);
    state.counters["median_ms"] = Median(ms);
    state.counters["median_ratio"] = ratio;
    AddRatio("whole method upload / line bound", ratio, kUploadGoal,
             "(median " + Fixed(Median(ms), 1) + " ms, bound " + Fixed(Median(bounds), 1) + " ms)");
}
BENCHMARK(BM_MethodUpload)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// Reader CPU per minute (and wake-ups per second) in three idle states, each
// watched for a few seconds.
void BM_IdleReaderCpu(benchmark::State& state)
{
    Link link;
    if (!link.Open() || link.readerTid.empty()) {
        state.SkipWithError("no link");
        return;
    }
    static constexpr auto kWatch = std::chrono::seconds(6);
    struct Watched {
        double cpuMsPerMin;
        double wakeUpsPerSecond;
    };
    auto watch = [&link]() {
        const double seconds = std::chrono::duration<double>(kWatch).count();
        const double cpuBefore = ThreadCpuNs(link.readerTid);
        const long wakeBefore = ThreadWakeUps(link.readerTid);
        std::this_thread::sleep_for(kWatch);
        const double cpu = ThreadCpuNs(link.readerTid) - cpuBefore;
        const long wakes = ThreadWakeUps(link.readerTid) - wakeBefore;
        return Watched{cpu / 1e6 * (60.0 / seconds), static_cast<double>(wakes) / seconds};
    };
    for (auto _ : state) {
        // 1. Waiting for a request (a reply was delivered, the port is closed).
        link.system->Disconnect();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Watched waiting = watch();
        // 2. A request left on a closed port.
        link.sim.SetFault("SR", svxsim::Fault::Silence);
        link.system->ConnectToInstrument();
        link.system->WriteCommand(L"SR", kReadLine, L"ST");
        link.system->Disconnect();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Watched closedPort = watch();
        // 3. The same request on an open, silent port: one 2 s read after another.
        link.system->ConnectToInstrument();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Watched silentPort = watch();
        link.system->Disconnect();
        link.sim.ClearFaults();
        const std::pair<const char*, Watched> states[] = {
            {"waiting for a request", waiting},
            {"request on a closed port", closedPort},
            {"request on a silent open port", silentPort},
        };
        for (const auto& [name, w] : states) {
            state.counters[std::string(name) + " cpu_ms_per_min"] = w.cpuMsPerMin;
            AddValue(std::string("reader CPU, ") + name, "<= " + Fixed(kIdleCpuGoalMsPerMin, 1) + " ms/min",
                     Fixed(w.cpuMsPerMin, 2) + " ms/min, " + Fixed(w.wakeUpsPerSecond, 1) + " wake-ups/s",
                     w.cpuMsPerMin <= kIdleCpuGoalMsPerMin);
        }
    }
}
BENCHMARK(BM_IdleReaderCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

long ResidentKb()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

size_t HeapBytes()
{
    return mallinfo2().uordblks;
}

// 10,000 answered queries of five kinds through the parser into the field
// tables and documents, unpaced and with a 1 ms reader sleep so that they take
// seconds: the resident set and the heap in use after the first 1,000 and after
// all of them.
void BM_TransactionMemory(benchmark::State& state)
{
    LinkTimings quick;
    quick.readerSleepMs = 1;
    Link link(false, quick);
    if (!link.Open() || !link.system->ConnectToInstrument()) {
        state.SkipWithError("no link");
        return;
    }
    struct Query {
        const wchar_t* command;
        const wchar_t* reply;
    };
    const Query queries[] = {
        {L"VIAL", L"VIAL"}, {L"CONF", L"CONF"}, {L"MTIM", L"MTIM"}, {L"MTMP", L"MTMP"}, {L"CR", L"CN"},
    };
    constexpr int kTransactions = 10000;
    constexpr int kWarmUp = 1000;
    for (auto _ : state) {
        long rssWarm = 0;
        size_t heapWarm = 0;
        int failed = 0;
        for (int i = 0; i < kTransactions; ++i) {
            const Query& q = queries[i % 5];
            if (link.system->SendCommand(q.command, kReadLine, q.reply) != kSendAnswered)
                ++failed;
            if (i % 200 == 199)
                link.sim.ClearTranscript();  // the simulator's own record is not the link's memory
            if (i + 1 == kWarmUp) {
                rssWarm = ResidentKb();
                heapWarm = HeapBytes();
            }
        }
        const long rssEnd = ResidentKb();
        const size_t heapEnd = HeapBytes();
        state.counters["failed"] = failed;
        state.counters["rss_kb_after_1000"] = static_cast<double>(rssWarm);
        state.counters["rss_kb_after_10000"] = static_cast<double>(rssEnd);
        state.counters["heap_bytes_after_1000"] = static_cast<double>(heapWarm);
        state.counters["heap_bytes_after_10000"] = static_cast<double>(heapEnd);
        const long heapGrowth = static_cast<long>(heapEnd) - static_cast<long>(heapWarm);
        AddValue("RSS after 1,000 -> 10,000 transactions", "flat",
                 std::to_string(rssWarm) + " -> " + std::to_string(rssEnd) + " kB (" +
                     std::to_string(failed) + " unanswered)",
                 rssEnd - rssWarm <= 64 && failed == 0);
        AddValue("heap in use after 1,000 -> 10,000 transactions", "flat",
                 std::to_string(heapWarm) + " -> " + std::to_string(heapEnd) + " bytes",
                 heapGrowth <= 16 * 1024);
    }
}
BENCHMARK(BM_TransactionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-52s %-16s %s\n", "measure", "goal", "median / value");
    bool all = true;
    for (const SummaryLine& line : Summary()) {
        std::printf("%-52s %-16s %s%s\n", line.measure.c_str(), line.goal.c_str(), line.value.c_str(),
                    line.meets ? "" : "   MISSES ITS GOAL");
        all = all && line.meets;
    }
    benchmark::Shutdown();
    return all ? 0 : 2;
}
