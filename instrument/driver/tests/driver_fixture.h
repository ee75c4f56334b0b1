// The driver's tests: SVXInstrument.so registered by its own DllRegisterServer
// in a registry of the test's own, a simulated sampler on a pseudo-terminal
// named as a COM port there, a host program folder for the logs, and the
// object created by ProgID through CoCreateInstance, as the data system does.
// The BSTR and task-memory counters must balance at the end of every test.
//
// The tests link no copy of the instrument link: they reach it only through
// the library. The link's timings are shortened through the library's test
// seam; the object's own state is read through its inline accessors.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostapi/HostInterfaces.h"
#include "instrument/driver/NQSVXInstr.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/SystemBase.h"
#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/tests/ComLeakCheck.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/Simulator.h"
#include "testsupport/TestSupport.h"

namespace drivertest {

using plat::BSTR;
using plat::HRESULT;

inline constexpr wchar_t kProgId[] = L"SVXInstrument.NQSVXInstr";
inline constexpr wchar_t kInstrumentsKey[] = L"SOFTWARE\\Waters\\Instruments";
inline constexpr int kPort = 5;

// Short timings: a one-byte read waits at most 40 ms, a reply at most 800 ms,
// operation sleeps a tenth of theirs.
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

// The deliverable, loaded once per process as COM loads it.
inline plat::InprocServer& DriverLibrary()
{
    static plat::InprocServer* library = [] {
        plat::InprocServer* server = nullptr;
        std::wstring error;
        const HRESULT hr = plat::LoadInprocServer(plat::FromUtf8(SVX_DRIVER_PATH), &server, &error);
        if (hr != plat::S_OK)
            ADD_FAILURE() << "SVXInstrument.so did not load: " << plat::ToUtf8(error);
        return server;
    }();
    return *library;
}

template <class Fn>
Fn DriverExport(const char* name)
{
    return reinterpret_cast<Fn>(DriverLibrary().Export(name));
}

inline void SetDriverTimings(const LinkTimings& timings)
{
    using SetTimingsFn = void (*)(const LinkTimings*);
    DriverExport<SetTimingsFn>("SvxSetLinkTimingsForTest")(&timings);
}

// A BSTR owned by the test.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text) : m_p(plat::SysAllocString(text)) {}
    ~Bstr() { plat::SysFreeString(m_p); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return m_p; }
    BSTR* Put() { plat::SysFreeString(m_p); m_p = nullptr; return &m_p; }
    // For an in/out argument: the callee may free the text and put another.
    BSTR* InOut() { return &m_p; }
    std::wstring Text() const { return plat::BstrText(m_p); }

private:
    BSTR m_p = nullptr;
};

// One operator message as the host receives it.
struct Message {
    int32_t severity;
    int32_t id;
    std::wstring text;
    bool operator==(const Message&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Message& m)
{
    return os << "{" << m.severity << ", " << m.id << ", \"" << plat::ToUtf8(m.text) << "\"}";
}

// The lines of a text file.
inline std::vector<std::string> FileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(svxtest::ReadFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The message part of the execution-trace lines ("<stamp>::<message>").
inline std::vector<std::string> TraceMessages(const std::string& path)
{
    std::vector<std::string> out;
    for (const std::string& line : FileLines(path)) {
        const size_t at = line.find("::");
        out.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return out;
}

// "function<TAB>message" of the per-instrument log lines (the stamp dropped).
inline std::vector<std::string> LogEntries(const std::string& path)
{
    std::vector<std::string> out;
    for (const std::string& line : FileLines(path)) {
        const size_t tab = line.find('\t');
        out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return out;
}

// A registered driver, a sampler on COM5 and both log switches on.
class DriverTest : public svxtest::ComLeakCheck {
protected:
    explicit DriverTest(svxsim::Model model = svxsim::Model::Heron) : sim(model) {}

    void SetUp() override
    {
        ComLeakCheck::SetUp();
        SetSwitch(L"SVXHSTraceLog", L"1");
        SetSwitch(L"SVXHSExecutionTraceLog", L"1");
        using RegisterFn = HRESULT (*)();
        ASSERT_EQ(DriverExport<RegisterFn>("DllRegisterServer")(), plat::S_OK);
        SetDriverTimings(FastTimings());
        std::string error;
        ASSERT_TRUE(sim.Start(&error)) << error;
        ASSERT_TRUE(svxsim::RegisterComPort(sim.SlavePath(), kPort));
    }

    void TearDown() override
    {
        objects.clear();
        SetDriverTimings(LinkTimings{});
        ComLeakCheck::TearDown();
    }

    static void SetSwitch(const wchar_t* name, const wchar_t* value)
    {
        ASSERT_EQ(plat::reg::SetString(plat::reg::Root::LocalMachine, kInstrumentsKey, name, value),
                  plat::reg::Status::Ok);
    }

    // A new driver object by ProgID, kept until the end of the test.
    hostapi::IInstrument2* Create()
    {
        plat::CLSID clsid;
        EXPECT_EQ(plat::CLSIDFromProgID(kProgId, &clsid), plat::S_OK);
        plat::ComPtr<hostapi::IInstrument2> object;
        EXPECT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, hostapi::IID_IInstrument2,
                                         object.PutVoid()),
                  plat::S_OK);
        objects.push_back(object);
        return object.Get();
    }

    // The first object, created on first use.
    hostapi::IInstrument2* driver()
    {
        if (objects.empty())
            Create();
        return objects.front().Get();
    }

    // The C++ object behind an interface of the driver (the test host runs in
    // the same process as the library).
    static CNQSVXInstr& Impl(hostapi::IInstrument2* object) { return *static_cast<CNQSVXInstr*>(object); }
    CNQSVXInstr& impl() { return Impl(driver()); }

    // The run state of the object's system object; -1 without one.
    static int RunState(hostapi::IInstrument2* object)
    {
        const CNQXSVXSystemBase* system = Impl(object).System();
        return system ? system->GetRunState() : -1;
    }
    int runState() { return RunState(driver()); }

    static HRESULT Identify(hostapi::IInstrument2* object, std::wstring_view address)
    {
        Bstr text(address);
        return object->Identify(text.Get(), 0);
    }
    HRESULT identify(std::wstring_view address = L"HS Heron@5") { return Identify(driver(), address); }

    // Collects the queued messages through GetErrorInfo and frees what the
    // host receives.
    static std::vector<Message> Collect(hostapi::IInstrument2* object, HRESULT expected = plat::S_OK)
    {
        int32_t count = -1;
        hostapi::_InstrErrorInfo* errors = nullptr;
        EXPECT_EQ(object->GetErrorInfo(&count, &errors), expected);
        std::vector<Message> out;
        if (!errors)
            return out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back({errors[i].severity, errors[i].messageId, plat::BstrText(errors[i].text)});
            plat::SysFreeString(errors[i].text);
        }
        plat::CoTaskMemFree(errors);
        return out;
    }
    std::vector<Message> collect(HRESULT expected = plat::S_OK) { return Collect(driver(), expected); }

    std::string TracePath() const { return host.File("SVXHSExecutionLog.txt"); }
    std::vector<std::string> Trace() const { return TraceMessages(TracePath()); }
    std::string DiagnosisPath(const std::string& prefix) const { return host.File(prefix + "_DiagnosisLog.txt"); }
    std::vector<std::string> Diagnosis(const std::string& prefix = "HSHeron_At_5") const
    {
        return LogEntries(DiagnosisPath(prefix));
    }

    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostFolder host;
    svxsim::Simulator sim;
    std::vector<plat::ComPtr<hostapi::IInstrument2>> objects;
};

// The position of `wanted` in `lines` at or after `from`; lines.size() when absent.
inline size_t Find(const std::vector<std::string>& lines, const std::string& wanted, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == wanted)
            return i;
    return lines.size();
}

}  // namespace drivertest
