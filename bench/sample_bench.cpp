// One sample of one vial as the data system runs it, from DrawSample to the
// GetStatus that reports ready, on the driver object created by ProgID, against
// the simulated sampler paced at 9600 baud, on the link's real timings. The
// host polls GetStatus every `poll` ms (the benchmark's argument; 250 ms is
// svxhost's default).
//
// Its lower bound adds:
//  - the waits the instrument operations mandate on the path: the injection's
//    50 ms after the vial and 50 ms at its end, the start's 20 ms after each
//    of its three writes (which cover the bytes of those writes);
//  - every awaited reply: its command and its answer on the wire in both
//    directions at 9600 baud 8N1 (10 bits a byte), or, for a reply after the
//    first within one host call, the reader's 50 ms sleep between two replies
//    when that is longer;
//  - the polls the sampler's scripted states need: it shows one state per
//    status query, and the driver asks on every fifth GetStatus, so k status
//    checks cannot end before 5k - 1 poll periods after the first poll.
// The time to ready is given as a ratio to that bound; the summary gives the
// median ratio over the samples against its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hostapi/HostInterfaces.h"
#include "instrument/link/LinkTimings.h"
#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/Simulator.h"
#include "testsupport/SampleMethod.h"
#include "testsupport/TestSupport.h"

using namespace plat;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPort = 9;
constexpr double kGoal = 1.03;
constexpr int kSamples = 5;
constexpr int32_t kReady = 2;
constexpr int kStatusCheckEvery = 5;
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
constexpr double kReaderSleepMs = 50.0;
// The injection's own waits: 50 ms after the vial, 20 ms after each of the
// three START writes, 50 ms at the end.
constexpr double kInjectionWaitsMs = 50.0 + 3 * 20.0 + 50.0;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The summary printed after all benchmarks: one line per measure.
struct SummaryLine {
    std::string measure;
    std::string value;
    bool meets = true;
};
std::vector<SummaryLine>& Summary()
{
    static std::vector<SummaryLine> lines;
    return lines;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A BSTR owned here.
class Text {
public:
    Text() = default;
    explicit Text(std::wstring_view text) : m_p(SysAllocString(text)) {}
    ~Text() { SysFreeString(m_p); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR Get() const { return m_p; }
    BSTR* Put()
    {
        SysFreeString(m_p);
        m_p = nullptr;
        return &m_p;
    }

private:
    BSTR m_p = nullptr;
};


// The least time the replies of one host call take: the first its bytes, each
// further one its bytes or the reader's sleep, whichever is longer.
double RepliesMs(const std::vector<size_t>& bytes)
{
    double ms = 0;
    bool first = true;
    for (size_t b : bytes) {
        if (b == 0)
            continue;
        const double line = static_cast<double>(b) * kByteMs;
        ms += first ? line : std::max(line, kReaderSleepMs);
        first = false;
    }
    return ms;
}

void CollectMessages(hostapi::IInstrument2* object)
{
    int32_t count = 0;
    hostapi::_InstrErrorInfo* errors = nullptr;
    object->GetErrorInfo(&count, &errors);
    if (!errors)
        return;
    for (int32_t i = 0; i < count; ++i)
        SysFreeString(errors[i].text);
    CoTaskMemFree(errors);
}

// The driver registered in a registry of its own, a paced sampler on COM9, and
// the sample set set up as far as the first sample.
struct Bench {
    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostFolder host;
    svxsim::Simulator sim{svxsim::Model::Heron};
    InprocServer* library = nullptr;
    ComPtr<hostapi::IInstrument2> object;
    ComPtr<hostapi::IAutoSampler> sampler;
    std::string error;

    bool Fail(const std::string& what)
    {
        error = what;
        return false;
    }

    bool Open()
    {
        std::wstring loadError;
        if (LoadInprocServer(FromUtf8(SVX_DRIVER_PATH), &library, &loadError) != S_OK)
            return Fail(ToUtf8(loadError));
        using RegisterFn = HRESULT (*)();
        using SetTimingsFn = void (*)(const LinkTimings*);
        if (reinterpret_cast<RegisterFn>(library->Export("DllRegisterServer"))() != S_OK)
            return Fail("DllRegisterServer");
        const LinkTimings timings;  // the real ones
        reinterpret_cast<SetTimingsFn>(library->Export("SvxSetLinkTimingsForTest"))(&timings);
        if (!sim.Start(&error) || !svxsim::RegisterComPort(sim.SlavePath(), kPort))
            return Fail("simulator: " + error);
        sim.SetPacing(true);
        CLSID clsid;
        if (CLSIDFromProgID(L"SVXInstrument.NQSVXInstr", &clsid) != S_OK ||
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, hostapi::IID_IInstrument2, object.PutVoid()) != S_OK ||
            object->QueryInterface(hostapi::IID_IAutoSampler, sampler.PutVoid()) != S_OK)
            return Fail("no driver object");
        Text address(L"HS Heron@" + std::to_wstring(kPort));
        if (object->Identify(address.Get(), 0) != S_OK)
            return Fail("Identify");
        Text configuration;
        if (object->GetConfiguration(configuration.Put()) != S_OK)
            return Fail("GetConfiguration");
        Text request(L"<SampleSet>bench</SampleSet>"), holder;
        char granted = 0;
        if (object->RequestExclusive(request.Get(), &granted, holder.Put()) != S_OK || !granted)
            return Fail("RequestExclusive");
        Text method(svxtest::kSampleMethod), none;
        if (object->SetupMethod(method.Get(), 0, 0, none.Get()) != S_OK)
            return Fail("SetupMethod");
        CollectMessages(object.Get());
        return true;
    }

    // Until the sampler's run is over and the driver has seen it in standby.
    bool AwaitStandby()
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            const bool running = sim.WithSampler([](svxsim::Sampler& s) { return s.IsRunning(); });
            char ready = 0;
            if (!running && object->AtMethodConditions(&ready) == S_OK && ready)
                return true;
            if (Clock::now() > deadline)
                return Fail("the sampler never returned to standby");
            Text detail;
            hostapi::_InstrStatus status{};
            char pending = 0;
            object->GetStatusDetail(&status, &pending, detail.Put());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    ~Bench()
    {
        if (object) {
            object->ReleaseExclusive();
            object->Terminate();
            CollectMessages(object.Get());
        }
        sampler.Reset();
        object.Reset();
        LinkTimings defaults;
        if (library)
            reinterpret_cast<void (*)(const LinkTimings*)>(library->Export("SvxSetLinkTimingsForTest"))(&defaults);
    }
};

struct Sample {
    double ms = 0;
    double boundMs = 0;
    int statusChecks = 0;
};

void BM_SampleToReady(benchmark::State& state)
{
    const int pollMs = static_cast<int>(state.range(0));
    Bench bench;
    if (!bench.Open()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    std::vector<Sample> samples;
    for (auto _ : state) {
        for (int n = 0; n < kSamples; ++n) {
            if (!bench.AwaitStandby()) {
                state.SkipWithError(bench.error.c_str());
                return;
            }
            hostapi::_InstrSampleRecord record{1, 1000.0f, L"1"};
            bench.object->SampleQueueChanged(1, &record, 0, 0, 0, 0);
            if (bench.object->EnableRun(0, 10.0f) != S_OK) {
                state.SkipWithError("EnableRun");
                return;
            }
            CollectMessages(bench.object.Get());
            bench.sim.WaitForOutputDone(1000);
            bench.sim.ClearTranscript();

            // The sample: DrawSample, then GetStatus every poll period until ready.
            Text vial(L"1"), next;
            const Clock::time_point start = Clock::now();
            if (bench.sampler->DrawSample(1000.0f, vial.Get(), 0, 0, next.Get()) != S_OK) {
                state.SkipWithError("DrawSample");
                return;
            }
            bool ready = false;
            for (int polls = 0; !ready; ++polls) {
                hostapi::_InstrStatus status{};
                char pending = 0;
                const HRESULT hr = bench.object->GetStatus(&status, &pending);
                ready = hr == S_OK && status == kReady;
                if (pending || hr == E_FAIL)
                    CollectMessages(bench.object.Get());
                if (!ready) {
                    if (Ms(Clock::now() - start) > 120000.0) {
                        state.SkipWithError("the sample never ended");
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
                }
            }
            Sample sample;
            sample.ms = Ms(Clock::now() - start);

            // The draw's commands (CR, VIAL, START) and one status query (SR)
            // per status check; the bytes of each awaited reply's exchange.
            std::vector<size_t> drawBytes;
            double repliesMs = 0;
            for (const svxsim::TranscriptLine& line : bench.sim.Transcript()) {
                const size_t bytes = line.answerBytes ? line.text.size() + 1 + line.answerBytes : 0;
                if (line.text == "SR") {
                    ++sample.statusChecks;
                    repliesMs += static_cast<double>(bytes) * kByteMs;
                } else {
                    drawBytes.push_back(bytes);
                }
            }
            repliesMs += RepliesMs(drawBytes);
            sample.boundMs = kInjectionWaitsMs + repliesMs +
                             std::max(0, kStatusCheckEvery * sample.statusChecks - 1) * static_cast<double>(pollMs);
            samples.push_back(sample);
            state.SetIterationTime(sample.ms / 1000.0);
        }
    }
    std::vector<double> ratios, ms, bounds, checks;
    for (const Sample& s : samples) {
        ratios.push_back(s.ms / s.boundMs);
        ms.push_back(s.ms);
        bounds.push_back(s.boundMs);
        checks.push_back(s.statusChecks);
    }
    state.counters["median_ms"] = Median(ms);
    state.counters["bound_ms"] = Median(bounds);
    state.counters["status_checks"] = Median(checks);
    state.counters["median_ratio"] = Median(ratios);
    char measure[64], value[128];
    std::snprintf(measure, sizeof measure, "one sample, DrawSample to ready, poll %d ms / bound", pollMs);
    std::snprintf(value, sizeof value, "%.4f  (median %.1f ms, bound %.1f ms, %.0f status checks)", Median(ratios),
                  Median(ms), Median(bounds), Median(checks));
    Summary().push_back({measure, value, Median(ratios) <= kGoal});
}
BENCHMARK(BM_SampleToReady)->Arg(250)->Arg(50)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    char goal[16];
    std::snprintf(goal, sizeof goal, "<= %.2f", kGoal);
    std::printf("\n%-52s %-16s %s\n", "measure", "goal", "median / value");
    bool all = true;
    for (const SummaryLine& line : Summary()) {
        std::printf("%-52s %-16s %s%s\n", line.measure.c_str(), goal, line.value.c_str(),
                    line.meets ? "" : "   MISSES ITS GOAL");
        all = all && line.meets;
    }
    benchmark::Shutdown();
    return all ? 0 : 2;
}
