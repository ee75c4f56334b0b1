// The instrument link against the simulated sampler paced at 9600 baud, on the
// link's real timings:
//  - one answered query (VIAL), the reader already waiting;
//  - one whole method upload (six queries, seven set commands, the awaited VIAL
//    set command, MNAME);
//  - the CPU time the idle reader takes per minute: waiting for a request, with
//    a request pending on a closed port, and reading a silent open port.
// Each time is given with its lower bound: the bytes on the wire in both
// directions at 9600 baud 8N1 (10 bits a byte) plus the sleeps the link
// mandates on the path (the reader's 50 ms sleep between two replies it takes).
#include <benchmark/benchmark.h>

#include <algorithm>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <fstream>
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

const wchar_t* const kMethod = svxtest::kSampleMethod;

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

// Nanoseconds the thread has run on a CPU.
double ThreadCpuNs(const std::string& tid)
{
    std::ifstream in("/proc/self/task/" + tid + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

std::string Join(const std::vector<std::string>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + values[i];
    return text;
}

// A paced sampler on COM9 and an initialised system object on it.
struct Link {
    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostFolder host;
    ScopedLinkTimings timings{LinkTimings{}};
    svxsim::Simulator sim{svxsim::Model::Heron};
    std::unique_ptr<CNQXSVXSystemBase> system;
    std::string readerTid;

    bool Open()
    {
        if (!sim.Start() || !svxsim::RegisterComPort(sim.SlavePath(), kPort))
            return false;
        sim.SetPacing(true);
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
        return system->GetCommandParser()->InitializeMethodXML(kMethod);
    }
    // The reply line of a query as the sampler would send it now.
    size_t ReplyBytes(const std::string& keyword)
    {
        const std::vector<std::string> values = sim.WithSampler([&](svxsim::Sampler& s) { return s.Values(keyword); });
        return keyword.size() + 1 + Join(values).size() + 1;
    }
    size_t CommandBytes()
    {
        size_t bytes = 0;
        for (const std::string& line : sim.Lines())
            bytes += line.size() + 1;
        return bytes;
    }
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_AnsweredQuery(benchmark::State& state)
{
    Link link;
    if (!link.Open() || !link.system->ConnectToInstrument()) {
        state.SkipWithError("no link");
        return;
    }
    // On a real line "VIAL\n" and its reply; on the pseudo-terminal only the
    // sampler's reply is paced.
    const size_t replyBytes = link.ReplyBytes("VIAL");
    const double lowerMs = static_cast<double>(5 + replyBytes) * kByteMs;
    const double pacedLowerMs = static_cast<double>(replyBytes) * kByteMs;
    double totalMs = 0;
    for (auto _ : state) {
        // The reader has slept and waits for the request, as after any pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        const auto start = Clock::now();
        const int result = link.system->SendCommand(L"VIAL", kReadLine, L"VIAL");
        const double ms = Ms(Clock::now() - start);
        if (result != kSendAnswered) {
            state.SkipWithError("query not answered");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
    }
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["line_bound_ms"] = lowerMs;
    state.counters["paced_bound_ms"] = pacedLowerMs;
    state.counters["mean_ms"] = meanMs;
    state.counters["ratio_line"] = meanMs / lowerMs;
    state.counters["ratio_paced"] = meanMs / pacedLowerMs;
}
BENCHMARK(BM_AnsweredQuery)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_MethodUpload(benchmark::State& state)
{
    Link link;
    if (!link.Open()) {
        state.SkipWithError("no link");
        return;
    }
    // The awaited replies of an upload: six queries and the VIAL set command
    // (answered with the CN line).
    const char* const awaited[] = {"MTIM", "MTMP", "MOPT", "PPCM", "CONF", "ECON", "CN"};
    double totalMs = 0;
    double lineBoundMs = 0;
    double pacedBoundMs = 0;
    for (auto _ : state) {
        // The port of the last upload is closed again (that ends the reader's
        // read after MNAME) and the transcript cleared.
        link.system->Disconnect();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        link.sim.ClearTranscript();
        std::vector<double> replyMs;
        for (const char* keyword : awaited)
            replyMs.push_back(static_cast<double>(link.ReplyBytes(keyword)) * kByteMs);

        const auto start = Clock::now();
        const int result = link.system->UploadMethod();
        const double ms = Ms(Clock::now() - start);
        if (result != 1) {
            state.SkipWithError("upload failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        if (!link.sim.WaitForLines(15, 3000)) {
            state.SkipWithError("upload incomplete");
            return;
        }
        // Lines 0..5 the queries, 6..12 the set commands, 13 VIAL, 14 MNAME. The
        // reader sleeps 50 ms before it takes up each reply after the first; the
        // sleep costs only what the transmission does not already cover.
        const std::vector<std::string> lines = link.sim.Lines();
        std::vector<double> commandMs(7, 0.0);
        for (size_t i = 0; i < lines.size(); ++i)
            commandMs[i < 6 ? i : 6] += static_cast<double>(lines[i].size() + 1) * kByteMs;
        lineBoundMs = 0;
        pacedBoundMs = 0;
        for (size_t k = 0; k < 7; ++k) {
            const double line = commandMs[k] + replyMs[k];
            lineBoundMs += k == 0 ? line : std::max(line, kReaderSleepMs);
            pacedBoundMs += k == 0 ? replyMs[k] : std::max(replyMs[k], kReaderSleepMs);
        }
    }
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["line_bound_ms"] = lineBoundMs;
    state.counters["paced_bound_ms"] = pacedBoundMs;
    state.counters["mean_ms"] = meanMs;
    state.counters["ratio_line"] = meanMs / lineBoundMs;
    state.counters["ratio_paced"] = meanMs / pacedBoundMs;
}
BENCHMARK(BM_MethodUpload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Reader CPU per minute in three idle states, each watched for a few seconds.
void BM_IdleReaderCpu(benchmark::State& state)
{
    Link link;
    if (!link.Open() || link.readerTid.empty()) {
        state.SkipWithError("no link");
        return;
    }
    constexpr auto kWatch = std::chrono::seconds(3);
    auto perMinute = [&link](Clock::duration watched) {
        const double before = ThreadCpuNs(link.readerTid);
        std::this_thread::sleep_for(watched);
        const double used = ThreadCpuNs(link.readerTid) - before;
        return used / 1e6 * (60.0 / std::chrono::duration<double>(watched).count());
    };
    for (auto _ : state) {
        // 1. Waiting for a request.
        const double waiting = perMinute(kWatch);
        // 2. A request left on a closed port: the reader looks every 50 ms.
        link.sim.SetFault("SR", svxsim::Fault::Silence);
        link.system->ConnectToInstrument();
        link.system->WriteCommand(L"SR", kReadLine, L"ST");
        link.system->Disconnect();
        const double closedPort = perMinute(kWatch);
        // 3. The same request on an open, silent port: one 2 s read after another.
        link.system->ConnectToInstrument();
        const double silentPort = perMinute(kWatch);
        link.system->Disconnect();
        state.counters["waiting_cpu_ms_per_min"] = waiting;
        state.counters["closed_port_cpu_ms_per_min"] = closedPort;
        state.counters["silent_port_cpu_ms_per_min"] = silentPort;
    }
}
BENCHMARK(BM_IdleReaderCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
