// The system object's tests: a simulated sampler on a pseudo-terminal, named as
// a COM port in a registry of the test's own, and a system object on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "instrument/link/CommadParser.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/Simulator.h"
#include "testsupport/SampleMethod.h"
#include "testsupport/TestSupport.h"
#include "platform/Text.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace systest {

constexpr int kPort = 7;

// Short timings: a one-byte read waits at most 40 ms, a reply at most 800 ms.
inline LinkTimings FastTimings()
{
    LinkTimings t;
    t.replyWaitMs = 800;
    t.readIntervalMs = 20;
    t.readMultiplierMs = 20;
    t.readConstantMs = 20;
    t.readerSleepMs = 2;
    t.operationSleepPercent = 10;
    return t;
}

// A method with every item set: vials 1 to 3, constant mode, 1.00 ml, every
// ControlStatus bit set.
inline const std::wstring kMethod = svxtest::kSampleMethod;

// kMethod with the six Accessories items replaced ("1,1,0,0,0,1" order:
// Trap, PPC, Shaker, IntStd, BCD, VialPressSensor).
inline std::wstring MethodWithAccessories(const std::vector<std::wstring>& values)
{
    static const wchar_t* const names[] = {L"TrapStatus", L"PPCStatus", L"ShakerStatus",
                                           L"InternalStdStatus", L"EventRelays_BCDStatus",
                                           L"VialPressSensorStatus"};
    std::wstring text = kMethod;
    const size_t section = text.find(L"<Accessories>");
    for (size_t i = 0; i < 6 && i < values.size(); ++i) {
        const std::wstring open = std::wstring(L"<") + names[i] + L">";
        const size_t start = text.find(open, section) + open.size();
        const size_t end = text.find(L"</", start);
        text.replace(start, end - start, values[i]);
    }
    return text;
}

// The first word of a command line.
inline std::string Keyword(const std::string& line)
{
    return line.substr(0, line.find(' '));
}

inline std::vector<std::string> Keywords(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        out.push_back(Keyword(l));
    return out;
}

inline int64_t ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A sampler on COM7 and a system object "HS Heron@7" (or the given address),
// initialised, its reader running.
class SystemTest : public ::testing::Test {
protected:
    explicit SystemTest(svxsim::Model model = svxsim::Model::Heron, LinkTimings timings = FastTimings())
        : m_model(model), m_timings(timings), sim(model)
    {
    }

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(sim.Start(&error)) << error;
        ASSERT_TRUE(svxsim::RegisterComPort(sim.SlavePath(), kPort));
        system = MakeSystem(plat::Widen(svxsim::ModelName(m_model)) + L"@7");
        ASSERT_TRUE(system);
    }

    std::unique_ptr<CNQXSVXSystemBase> MakeSystem(const std::wstring& address)
    {
        auto made = CreateSystem(address);
        if (made && made->Initialize())
            made->SetLogPrefix(MakeLogPrefix(address));
        return made;
    }

    CNQXSVXCommadParser& parser() { return *system->GetCommandParser(); }
    CSVXHSMethodXML& method() { return *parser().GetMethodXML(); }
    void LoadMethod(const std::wstring& text = kMethod) { ASSERT_TRUE(parser().InitializeMethodXML(text.c_str())); }

    // The lines the sampler received, once `count` have arrived.
    std::vector<std::string> LinesAfter(size_t count, uint32_t timeoutMs = 3000)
    {
        sim.WaitForLines(count, timeoutMs);
        return sim.Lines();
    }

    std::string DiagnosisLog() { return svxtest::ReadFile(plat::ToUtf8(TraceLogPath(kTraceLogDiagnosis, system->GetLogPrefix()))); }

    // Polls until the sampler shows `state` (each poll advances a run by one state).
    bool PollUntilState(int state, int maxPolls = 20)
    {
        for (int i = 0; i < maxPolls; ++i) {
            system->GetSystemProcessStatus();
            if (system->GetInstrumentState() == state)
                return true;
        }
        return false;
    }

    svxsim::Model m_model;
    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostFolder host;
    ScopedLinkTimings m_timings;
    svxsim::Simulator sim;
    std::unique_ptr<CNQXSVXSystemBase> system;
};

}  // namespace systest
