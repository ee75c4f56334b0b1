// Every host method against a sampler that has fallen silent: each returns on
// the link's time-outs with its message, and nothing hangs.
#include "session_fixture.h"

#include <chrono>
#include <functional>

using namespace plat;
using namespace drivertest;

namespace {

using Ids = std::vector<std::pair<int, int>>;  // severity, id

class Silent : public SessionTest {};

// Each case gets a new driver object and a freshly prepared sampler, so the rows don't depend on
// one another or on their order.
TEST_F(Silent, EveryOperationReturnsWithItsMessage)
{
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        Ids messages;
    };
    const auto releaseOut = [](Bstr& b) { return b.Put(); };
    Bstr out;
    char flag = 0;
    int32_t number = 0;
    // Several calls return S_OK although the sampler is silent, and then the queued message is the
    // only sign of it. An empty list is a check too: that call must queue nothing.
    const Case cases[] = {
        {"GetConfiguration", [&] { return driver()->GetConfiguration(releaseOut(out)); }, E_FAIL, {{3, 10008}}},
        {"SetupMethod", [&] { return setupMethod(); }, E_FAIL, {{3, 10003}}},
        {"AtMethodConditions", [&] { return driver()->AtMethodConditions(&flag); }, S_OK, {{3, 10001}}},
        {"GetPostRunReport", [&] { return driver()->GetPostRunReport(releaseOut(out)); }, S_OK, {{3, 10013}}},
        {"GetStatusDetail", [&] { return driver()->GetStatusDetail(nullptr, nullptr, releaseOut(out)); }, S_OK, {}},
        {"Stop", [&] { return driver()->Stop(static_cast<hostapi::_InstrStopType>(0)); }, S_OK, {{1, 0}}},
        {"RequestExclusive",
         [&] {
             Bstr holder;
             return requestExclusive(L"<SampleSet>A</SampleSet>", &flag, holder);
         },
         S_OK, {}},
        {"ReleaseExclusive", [&] { return driver()->ReleaseExclusive(); }, S_OK, {}},
        // A vial the sampler does not acknowledge is not started.
        {"EnableRun and DrawSample",
         [&] {
             // EnableRun is checked here because the row's result is that of DrawSample alone; the
             // message list covers both calls.
             EXPECT_EQ(enableRun(), S_OK);
             return drawSample(L"2");
         },
         S_OK, {{3, 10010}}},
        {"GetStatus", [&] { return getStatus().hr; }, S_OK, {}},
        {"IsNumeric", [&] { return sampler()->IsNumeric(&flag, &number); }, S_OK, {}},
        {"Terminate", [&] { return driver()->Terminate(); }, S_OK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Renew also clears the previous case's fault, without which Prepare would get no answers.
        Renew();
        Prepare();
        // This has to follow Prepare, which sets the fast timings itself and needs an answering
        // sampler for its upload.
        SetDriverTimings(SilentTimings());
        sim.SetFault("*", svxsim::Fault::Silence);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        // Once terminated, the driver answers GetErrorInfo with E_FAIL, so there is no queue left
        // to compare.
        if (std::string(c.name) != "Terminate") {
            EXPECT_EQ(collectIds(), c.messages);
        }
    }
}

}  // namespace
