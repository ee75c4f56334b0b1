// Soak: eight host threads poll one driver object as a data system's status
// views do (GetStatus, GetStatusDetail, the SVXStatusDetail and
// controlPanelHTML properties through IDispatch, GetErrorInfo) while a ninth
// runs sample sets on it against the simulated sampler, from Identify to
// Terminate. Each sample set must end, every call must answer, and every
// operator message queued must reach exactly one GetErrorInfo. Run it under
// ThreadSanitizer (label "soak") to find data races and lock-order faults.
#include "driver_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "testsupport/SampleMethod.h"

using namespace plat;
using namespace drivertest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollers = 8;
// Sample sets follow each other for about kBudget: at least kFewestSets, at
// most kMostSets.
constexpr auto kBudget = std::chrono::seconds(15);
constexpr int kFewestSets = 3;
constexpr int kMostSets = 25;
constexpr DISPID kStatusDetailId = 1;
constexpr DISPID kControlPanelId = 3;
constexpr int32_t kReady = 2;
constexpr int32_t kInvalidParameters = 10100;
constexpr int32_t kRunLogFirstId = 600000;
// A sample set that has not ended by then is taken as hung.
constexpr auto kSampleSetLimit = std::chrono::seconds(60);

// A property read through IDispatch, as the control panel's script does it;
// the text, and whether the call succeeded.
bool GetTextProperty(IDispatch* dispatch, DISPID id, std::wstring* text)
{
    DISPPARAMS none;
    VARIANT result;
    const HRESULT hr = dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (SUCCEEDED(hr) && result.vt == VT_BSTR)
        *text = BstrText(result.bstrVal);
    VariantClear(&result);
    return SUCCEEDED(hr);
}

// The messages GetErrorInfo hands over, the host's copies freed; `*hr` its
// result (E_FAIL between Terminate and the next Identify).
std::vector<Message> CollectMessages(hostapi::IInstrument2* object, HRESULT* hr)
{
    int32_t count = 0;
    hostapi::_InstrErrorInfo* errors = nullptr;
    *hr = object->GetErrorInfo(&count, &errors);
    std::vector<Message> out;
    if (!errors)
        return out;
    for (int32_t i = 0; i < count; ++i) {
        out.push_back({errors[i].severity, errors[i].messageId, BstrText(errors[i].text)});
        SysFreeString(errors[i].text);
    }
    CoTaskMemFree(errors);
    return out;
}

class Soak : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // Every query must be answered, also under ThreadSanitizer on a loaded machine.
        LinkTimings timings = FastTimings();
        timings.replyWaitMs = 5000;
        SetDriverTimings(timings);
    }

    // What the pollers and the sample-set thread share.
    struct Shared {
        std::atomic<bool> stop{false};
        // Held shared around each marker call, exclusively to switch markers
        // on and off: once a switch-off returns, no marker call is under way.
        std::shared_mutex markerGate;
        bool markersOn = false;
        std::atomic<int> markersQueued{0};
        std::mutex collectedGuard;
        std::vector<Message> collected;
        std::atomic<long> calls{0};
        std::atomic<long> unexpected{0};
        std::mutex notesGuard;
        std::vector<std::string> notes;

        void Note(const std::string& what)
        {
            ++unexpected;
            std::lock_guard<std::mutex> lock(notesGuard);
            if (notes.size() < 20)
                notes.push_back(what);
        }
        void Add(std::vector<Message> messages)
        {
            std::lock_guard<std::mutex> lock(collectedGuard);
            for (Message& m : messages)
                collected.push_back(std::move(m));
        }
        void SetMarkers(bool on)
        {
            std::unique_lock<std::shared_mutex> lock(markerGate);
            markersOn = on;
        }
    };

    // One host status view: the five calls in turn until told to stop.
    static void Poll(hostapi::IInstrument2* object, IDispatch* dispatch, Shared& shared, int index)
    {
        for (long round = 0; !shared.stop; ++round) {
            hostapi::_InstrStatus status{};
            char pending = 0;
            const HRESULT gs = object->GetStatus(&status, &pending);
            if (gs != S_OK && gs != E_FAIL && gs != E_POINTER)
                shared.Note("GetStatus answered " + std::to_string(gs));

            Bstr detail;
            hostapi::_InstrStatus unused{};
            char unusedPending = 0;
            const HRESULT gsd = object->GetStatusDetail(&unused, &unusedPending, detail.Put());
            if (gsd != S_OK && gsd != E_FAIL)
                shared.Note("GetStatusDetail answered " + std::to_string(gsd));

            std::wstring text;
            GetTextProperty(dispatch, kStatusDetailId, &text);
            if (!text.empty() && text.find(L"</HSStatus>") == std::wstring::npos)
                shared.Note("SVXStatusDetail gave a partial document");

            HRESULT collected = S_OK;
            shared.Add(CollectMessages(object, &collected));
            if (collected != S_OK && collected != E_FAIL)
                shared.Note("GetErrorInfo answered " + std::to_string(collected));

            std::wstring page;
            if (!GetTextProperty(dispatch, kControlPanelId, &page))
                shared.Note("controlPanelHTML failed");

            // Now and then an operator message of the host's own making: a
            // print request without its out-parameter queues exactly one.
            if ((round + index) % 3 == 0) {
                std::shared_lock<std::shared_mutex> lock(shared.markerGate);
                if (shared.markersOn) {
                    if (object->PrintMethod(nullptr, nullptr, hostapi::_InstrPrintType{}, nullptr) == S_OK)
                        ++shared.markersQueued;
                    else
                        shared.Note("PrintMethod without out-parameter failed");
                }
            }
            shared.calls += 6;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    // One sample set of one vial, as the data system runs it; the first
    // failing step, empty when every step succeeded.
    static std::string SampleSet(hostapi::IInstrument2* object, hostapi::IAutoSampler* sampler, Shared& shared)
    {
        if (Identify(object, L"HS Heron@5") != S_OK)
            return "Identify";
        Bstr configuration;
        if (object->GetConfiguration(configuration.Put()) != S_OK || configuration.Text().empty())
            return "GetConfiguration";
        Bstr request(L"<SampleSet>soak</SampleSet>");
        Bstr holder;
        char granted = 0;
        if (object->RequestExclusive(request.Get(), &granted, holder.Put()) != S_OK || granted != 1)
            return "RequestExclusive";
        Bstr method(svxtest::kSampleMethod), none;
        if (object->SetupMethod(method.Get(), 0, 0, none.Get()) != S_OK)
            return "SetupMethod";
        // SetupMethod empties the error queue: messages of the host's own
        // making are counted from here on.
        shared.SetMarkers(true);

        hostapi::_InstrSampleRecord record{1, 1000.0f, L"1"};
        if (object->SampleQueueChanged(1, &record, 0, 0, 0, 0) != S_OK)
            return "SampleQueueChanged";
        const Clock::time_point deadline = Clock::now() + kSampleSetLimit / 2;
        for (char ready = 0; !ready;) {
            if (object->AtMethodConditions(&ready) != S_OK)
                return "AtMethodConditions";
            if (Clock::now() > deadline)
                return "AtMethodConditions never ready";
        }
        if (object->EnableRun(0, 10.0f) != S_OK)
            return "EnableRun";
        Bstr vial(L"1"), next;
        if (sampler->DrawSample(1000.0f, vial.Get(), 0, 0, next.Get()) != S_OK)
            return "DrawSample";
        for (;;) {
            hostapi::_InstrStatus status{};
            char pending = 0;
            const HRESULT hr = object->GetStatus(&status, &pending);
            if (hr == S_OK && status == kReady)
                break;
            if (hr == E_POINTER)
                return "GetStatus without system object";
            if (Clock::now() > deadline)
                return "the sample never ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Bstr report;
        if (object->GetPostRunReport(report.Put()) != S_OK || report.Text().empty())
            return "GetPostRunReport";
        // The next status detail passes the run log on as messages.
        Bstr detail;
        hostapi::_InstrStatus unused{};
        char unusedPending = 0;
        if (object->GetStatusDetail(&unused, &unusedPending, detail.Put()) != S_OK)
            return "GetStatusDetail";
        if (object->ReleaseExclusive() != S_OK)
            return "ReleaseExclusive";
        // Terminate empties the error queue: first stop queueing, then
        // collect what is left.
        shared.SetMarkers(false);
        HRESULT collected = S_OK;
        shared.Add(CollectMessages(object, &collected));
        if (collected != S_OK)
            return "GetErrorInfo";
        if (object->Terminate() != S_OK)
            return "Terminate";
        return "";
    }
};

TEST_F(Soak, EightStatusViewsBesideSampleSets)
{
    hostapi::IInstrument2* object = driver();
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    ComPtr<hostapi::IAutoSampler> sampler;
    ASSERT_EQ(object->QueryInterface(hostapi::IID_IAutoSampler, sampler.PutVoid()), S_OK);

    Shared shared;
    std::vector<std::thread> pollers;
    for (int i = 0; i < kPollers; ++i)
        pollers.emplace_back([&, i] { Poll(object, dispatch.Get(), shared, i); });

    std::vector<std::string> failures;
    int sampleSets = 0;
    const Clock::time_point start = Clock::now();
    auto runner = std::async(std::launch::async, [&] {
        for (int set = 0; set < kMostSets && (set < kFewestSets || Clock::now() - start < kBudget); ++set) {
            ++sampleSets;
            const std::string failed = SampleSet(object, sampler.Get(), shared);
            if (!failed.empty()) {
                failures.push_back("sample set " + std::to_string(set + 1) + ": " + failed);
                shared.SetMarkers(false);
                object->Terminate();
            }
        }
    });
    if (runner.wait_for(kBudget + kSampleSetLimit * kFewestSets) != std::future_status::ready) {
        // A deadlock: the threads cannot be joined; say so and end the process.
        std::fprintf(stderr, "the sample sets did not end: a host call is blocked\n");
        std::fflush(stderr);
        std::abort();
    }
    runner.get();
    shared.stop = true;
    for (std::thread& poller : pollers)
        poller.join();

    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    EXPECT_EQ(shared.unexpected.load(), 0) << ::testing::PrintToString(shared.notes);
    EXPECT_GT(shared.calls.load(), long(kPollers) * 6);

    // Every message of the host's making was collected exactly once; the
    // run-log lines each reached the host once per report; nothing failed.
    int markers = 0;
    std::map<int32_t, int> runLogIds;
    for (const Message& m : shared.collected) {
        if (m.id == kInvalidParameters && m.severity == 2)
            ++markers;
        else if (m.id >= kRunLogFirstId)
            ++runLogIds[m.id];
        else
            EXPECT_EQ(m.severity, 1) << "an operator message of a failure: " << m;
    }
    EXPECT_GT(shared.markersQueued.load(), 0);
    EXPECT_EQ(markers, shared.markersQueued.load()) << "operator messages lost or collected twice";
    // Each report's run log was passed on once: its lines count up from the
    // first id without a gap, none more often than there were reports.
    int32_t nextId = kRunLogFirstId;
    for (const auto& [id, count] : runLogIds) {
        EXPECT_EQ(id, nextId++) << "a run-log line is missing";
        EXPECT_LE(count, sampleSets) << "run-log line " << id << " collected more often than reports were made";
    }

    std::printf("soak: %d sample sets, %ld calls of the status views, %d host messages and %zu run-log lines "
                "collected, %zu messages in all\n",
                sampleSets, shared.calls.load(), markers, runLogIds.size(), shared.collected.size());

    // The object still works after all of it.
    EXPECT_EQ(identify(), S_OK);
    EXPECT_EQ(driver()->Terminate(), S_OK);
}

}  // namespace
