// A driver on the road through a sample set: the host's calls one line each,
// the sample method with edits, the status polls, and the lines the simulated
// sampler received.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "driver_fixture.h"
#include "instrument/link/CommadParser.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "testsupport/SampleMethod.h"

namespace drivertest {

using Lines = std::vector<std::string>;

inline const Lines kConfigurationRead{"CR", "VIAL", "SYS", "CONF", "COLD", "ECON", "PPC", "PPCM", "TIME"};

// The sample method (vials 1 to 3, constant mode, 1.00 ml, GC cycle 30.0) with
// each `from` replaced by its `to`.
inline std::wstring Method(std::initializer_list<std::pair<std::wstring_view, std::wstring_view>> edits = {})
{
    std::wstring text = svxtest::kSampleMethod;
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::wstring::npos) << plat::ToUtf8(std::wstring(from));
        if (at != std::wstring::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

inline std::wstring Mode(std::wstring_view mode)
{
    return L"<HSMode>" + std::wstring(mode) + L"</HSMode>";
}

// The tray query of the vial check, the upload's queries and its set commands.
inline const Lines kSampleMethodUpload{
    "CR",   "MTIM", "MTMP", "MOPT", "PPCM", "CONF", "ECON",
    "MTMP 80,160,150,0,40,280,0",
    "MTIM 15.0,1.0,0.05,0.2,30.0,0.0,0.0,0.0,0.0,5.0,1,1.0,0.5,5.0,0.5",
    "MOPT 0,0,0,1,1,0,0,0,0,0,1",
    "PPC 1,25.0,0.0,0.0",
    "SYS 0,1",
    "ECON 0,60,30,1,7,30",
    "PPCM 0,0,20.0,25.0,25.0,00.00,1.0",
    "VIAL 1,3",
    "MNAME EMPOWER",
};

// The upload's queries and set commands after the tray query and the first MTIM.
inline const Lines kUploadAfterFirstQuery(kSampleMethodUpload.begin() + 2, kSampleMethodUpload.end());

struct StatusPoll {
    HRESULT hr;
    int status;
    int pending;
};

class SessionTest : public DriverTest {
protected:
    explicit SessionTest(svxsim::Model model = svxsim::Model::Heron) : DriverTest(model) {}

    hostapi::IAutoSampler* sampler()
    {
        driver();
        if (!m_sampler) {
            EXPECT_EQ(objects.front().As(m_sampler), plat::S_OK);
        }
        return m_sampler.Get();
    }

    void TearDown() override
    {
        m_sampler.Reset();
        DriverTest::TearDown();
    }

    // Timings with a shorter reply wait, for the steps that wait out silence
    // (a reply that is answered may need longer on a loaded machine).
    static LinkTimings SilentTimings(uint32_t replyWaitMs = 100)
    {
        LinkTimings t = FastTimings();
        t.replyWaitMs = replyWaitMs;
        return t;
    }

    HRESULT getConfiguration(std::wstring* text = nullptr)
    {
        Bstr out;
        const HRESULT hr = driver()->GetConfiguration(out.Put());
        if (text)
            *text = out.Text();
        return hr;
    }
    HRESULT setupMethod(const std::wstring& method = Method())
    {
        Bstr text(method);
        return driver()->SetupMethod(text.Get(), 0, 0, nullptr);
    }
    HRESULT atMethodConditions()
    {
        char ready = 0;
        const HRESULT hr = driver()->AtMethodConditions(&ready);
        EXPECT_EQ(ready, 1);
        return hr;
    }
    HRESULT enableRun(float runTime = 600.0f) { return driver()->EnableRun(0, runTime); }
    HRESULT drawSample(const std::wstring& vial, float volume = 1000.0f, const wchar_t* next = nullptr)
    {
        Bstr vialText(vial);
        Bstr nextText(next ? next : L"");
        return sampler()->DrawSample(volume, vialText.Get(), next ? 1 : 0, 0, nextText.Get());
    }
    HRESULT queueChanged(int32_t count, int32_t injections = 1, float volume = 1000.0f, const wchar_t* vial = L"2")
    {
        hostapi::_InstrSampleRecord record{injections, volume, vial};
        return driver()->SampleQueueChanged(count, &record, 0, 0, 0, 0);
    }
    // A request; `holder` is the host's text of the current holder, in and out.
    HRESULT requestExclusive(const std::wstring& request, char* granted, Bstr& holder)
    {
        Bstr text(request);
        return driver()->RequestExclusive(text.Get(), granted, holder.InOut());
    }
    StatusPoll getStatus()
    {
        hostapi::_InstrStatus status = static_cast<hostapi::_InstrStatus>(-1);
        char pending = -1;
        const HRESULT hr = driver()->GetStatus(&status, &pending);
        return {hr, static_cast<int>(status), pending};
    }
    // GetStatus until it reports `status`; the number of calls made, or -1
    // after `limit` calls without.
    int pollUntil(int status, int limit = 200)
    {
        for (int call = 1; call <= limit; ++call)
            if (getStatus().status == status)
                return call;
        return -1;
    }
    // The run state of the system object, set as no host call on this sampler
    // can set it (the initialising state 1).
    void forceRunState(int state) { system()->SetRunState(state); }

    CNQXSVXSystemBase* system() { return const_cast<CNQXSVXSystemBase*>(impl().System()); }
    CNQXSVXCommadParser& parser() { return *system()->GetCommandParser(); }
    // The method document that the driver's operations read.
    CSVXHSMethodXML& methodDocument() { return *parser().GetMethodXML(); }
    std::wstring methodDocumentText()
    {
        std::wstring text;
        EXPECT_TRUE(methodDocument().TranslateToXML(&text, L""));
        return text;
    }

    // A new driver object in place of the one in use, and the sampler at rest
    // (a run it started is stopped).
    void Renew()
    {
        m_sampler.Reset();
        objects.clear();
        Create();
        sim.WithSampler([](svxsim::Sampler& s) { return s.Handle("STOP"); });
        sim.ClearFaults();
    }
    // Severity and id of each message collected.
    std::vector<std::pair<int, int>> collectIds()
    {
        std::vector<std::pair<int, int>> ids;
        for (const Message& m : collect())
            ids.emplace_back(m.severity, m.id);
        return ids;
    }

    // Identified, its configuration read, the sample method (or `method`)
    // uploaded, the sampler seen in standby; the transcript and the queue empty.
    void Prepare(const std::wstring& method = Method())
    {
        SetDriverTimings(FastTimings());
        ASSERT_EQ(identify(), plat::S_OK);
        ASSERT_EQ(getConfiguration(), plat::S_OK);
        ASSERT_EQ(setupMethod(method), plat::S_OK);
        ASSERT_EQ(atMethodConditions(), plat::S_OK);
        ASSERT_EQ(runState(), svxrun::kReady);
        ASSERT_TRUE(collect().empty());
        ASSERT_TRUE(sim.WaitForOutputDone(2000));
        sim.ClearTranscript();
    }

    // The lines received since the last check are `expected`; lines written
    // without awaiting an answer arrive on their own time, so they are awaited.
    void ExpectReceived(const Lines& expected, const char* step = "")
    {
        sim.WaitForLines(expected.size(), 3000);
        EXPECT_TRUE(sim.WaitForOutputDone(2000));
        EXPECT_EQ(sim.Lines(), expected) << step;
        sim.ClearTranscript();
    }

    // The transcript once it has at least `count` lines (or after the wait).
    Lines linesAfter(size_t count, uint32_t timeoutMs = 3000)
    {
        sim.WaitForLines(count, timeoutMs);
        return sim.Lines();
    }

    plat::ComPtr<hostapi::IAutoSampler> m_sampler;
};

inline Lines Repeat(const std::string& line, int times) { return Lines(static_cast<size_t>(times), line); }

inline Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace drivertest
