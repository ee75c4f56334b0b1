// Sequences of host calls on one driver object, created by ProgID as the data
// system creates it, against the simulated sampler on a pseudo-terminal with
// short link timings; print requests go through the print-report bridge to the
// report engine of a host installation in the temporary folder, both registered
// as the host's setup registers them. The input is a program: its first byte
// chooses the model and a misbehaviour of the sampler, then each call is a byte
// followed by its arguments, bytes for numbers and texts up to the next
// "\n--\n" for the texts the host hands over (address, sample-set request,
// method XML, vial texts, sample records, pressure unit, documents to print).
// What must hold: no crash, no sanitizer finding, no hang; every call answers
// one of the results the host knows; a run state the host can read; operator
// messages with a severity from 1 to 3; and once the object is released, every
// string and task-memory block handed to the host was freed by it, none twice.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hostapi/HostInstallation.h"
#include "hostapi/HostInterfaces.h"
#include "instrument/link/LinkTimings.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/Simulator.h"
#include "testsupport/SampleMethod.h"
#include "xmlmodel/NQXSVXCommon.h"

using namespace plat;

namespace {

constexpr int kPort = 5;
constexpr int kHighestPort = 256;
constexpr size_t kMostCalls = 48;
// No further call starts after this long, so that an input of slow calls (each
// unanswered query waits its time-out) stays well inside libFuzzer's time
// limit, which a single call that hangs still exceeds.
constexpr auto kInputTime = std::chrono::seconds(3);
constexpr DISPID kStatusDetailId = 1;
constexpr DISPID kPressureUnitId = 2;
constexpr DISPID kControlPanelId = 3;
// The print-report bridge's class.
constexpr wchar_t kBridgeClsid[] = L"{84F3BB69-24C3-441E-BE9E-25D530377CDC}";

// A one-byte read waits at most 6 ms, an unanswered query 60 ms.
LinkTimings FuzzTimings()
{
    LinkTimings t;
    t.replyWaitMs = 60;
    t.readIntervalMs = 3;
    t.readMultiplierMs = 3;
    t.readConstantMs = 3;
    t.writeMultiplierMs = 50;
    t.writeConstantMs = 50;
    t.readerSleepMs = 1;
    t.operationSleepPercent = 1;
    return t;
}

using RegisterFn = HRESULT (*)();

// The library at `path`, loaded as the host's COM loads it.
InprocServer* Load(const char* path)
{
    InprocServer* server = nullptr;
    std::wstring error;
    if (LoadInprocServer(FromUtf8(path), &server, &error) != S_OK) {
        std::fprintf(stderr, "%s: %s\n", path, ToUtf8(error).c_str());
        std::abort();
    }
    return server;
}

// A host installation in the process's temporary folder: Empower's Bin folder
// holding the host program, BinDirectory naming it, and the Instruments folder
// with the report engine.
void InstallHost()
{
    namespace fs = std::filesystem;
    const fs::path root = svxfuzz::TempFolder();
    const fs::path bin = root / "Empower" / "Bin", instruments = root / "Empower" / "Instruments";
    fs::create_directories(bin);
    fs::create_directories(instruments);
    SetHostProgramPathForTest(FromUtf8((bin / "svxhost").string()));
    fs::create_symlink(SVX_REPORTENGINE_PATH, instruments / "HSReportEngine.so");
    SVX_FUZZ_CHECK(reg::SetString(reg::Root::LocalMachine, hostapi::kEmpowerKey, L"BinDirectory",
                                  FromUtf8(bin.string())) == reg::Status::Ok);
}

// The process's one sampler, and the driver and the print-report bridge
// registered in a registry of our own, where every other COM port names a
// device that does not exist.
struct Setup {
    svxsim::Simulator sim;
    InprocServer* driver = nullptr;
    CLSID clsid{};

    Setup()
    {
        svxfuzz::UsePrivateRegistry();
        InstallHost();
        driver = Load(SVX_DRIVER_PATH);
        using SetTimingsFn = void (*)(const LinkTimings*);
        SVX_FUZZ_CHECK(reinterpret_cast<RegisterFn>(driver->Export("DllRegisterServer"))() == S_OK);
        SVX_FUZZ_CHECK(reinterpret_cast<RegisterFn>(Load(SVX_PRINTBRIDGE_PATH)->Export("DllRegisterServer"))() == S_OK);
        SVX_FUZZ_CHECK(reg::SetString(reg::Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey, L"HSReportDriverCLSID",
                                      kBridgeClsid) == reg::Status::Ok);
        const LinkTimings timings = FuzzTimings();
        reinterpret_cast<SetTimingsFn>(driver->Export("SvxSetLinkTimingsForTest"))(&timings);
        SVX_FUZZ_CHECK(CLSIDFromProgID(L"SVXInstrument.NQSVXInstr", &clsid) == S_OK);
        std::string message;
        SVX_FUZZ_CHECK(sim.Start(&message));
        sim.SetReplyDelay(80);
        SVX_FUZZ_CHECK(svxsim::RegisterComPort(sim.SlavePath(), kPort));
        for (int port = 1; port <= kHighestPort; ++port)
            if (port != kPort)
                SVX_FUZZ_CHECK(reg::SetString(reg::Root::LocalMachine, svxsim::kSerialCommKey,
                                              FromUtf8(svxfuzz::TempFolder() + "/no-port-" + std::to_string(port)),
                                              L"COM" + std::to_wstring(port)) == reg::Status::Ok);
    }
};

Setup& TheSetup()
{
    static Setup* setup = new Setup;  // lives to the end of the process
    return *setup;
}

// The sampler's misbehaviours: bits 1 to 4 of the first byte, 8 to 15 choose
// one of these, 0 to 7 a well-behaved sampler.
struct Misbehaviour {
    const char* command;
    svxsim::Fault faults;
    int times;
};
const Misbehaviour kMisbehaviours[] = {
    {"SR", svxsim::Fault::Silence, 3},
    {"*", svxsim::Fault::Garbage, 2},
    {"VIAL", svxsim::Fault::CnError, 1},
    {"CR", svxsim::Fault::WrongFieldCount, 2},
    {"SR", svxsim::Fault::NulByte, 2},
    {"LR", svxsim::Fault::CrLf, -1},
    {"*", svxsim::Fault::Delay, 1},
    {"SR", svxsim::Fault::Oversize, 1},
};

// A string handed to the driver, freed at the end of the scope.
class InText {
public:
    explicit InText(std::wstring_view text) : m_p(SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()))) {}
    ~InText() { SysFreeString(m_p); }
    InText(const InText&) = delete;
    InText& operator=(const InText&) = delete;
    BSTR Get() const { return m_p; }

private:
    BSTR m_p;
};

// A string the driver hands out; the host frees it.
class OutText {
public:
    OutText() = default;
    ~OutText() { SysFreeString(m_p); }
    OutText(const OutText&) = delete;
    OutText& operator=(const OutText&) = delete;
    BSTR* Put() { return &m_p; }

private:
    BSTR m_p = nullptr;
};

bool Known(HRESULT hr) { return hr == S_OK || hr == E_FAIL || hr == E_POINTER || hr == E_NOTIMPL; }

bool KnownRunState(int32_t state) { return state >= 0 && state <= 8 && state != 7; }

void Collect(hostapi::IInstrument2* object)
{
    int32_t count = 0;
    hostapi::_InstrErrorInfo* errors = nullptr;
    SVX_FUZZ_CHECK(Known(object->GetErrorInfo(&count, &errors)));
    if (!errors)
        return;
    SVX_FUZZ_CHECK(count > 0);
    for (int32_t i = 0; i < count; ++i) {
        SVX_FUZZ_CHECK(errors[i].severity >= 1 && errors[i].severity <= 3);
        SysFreeString(errors[i].text);
    }
    CoTaskMemFree(errors);
}

// A property of the control panel's through IDispatch; a put passes `value`.
HRESULT Property(IDispatch* dispatch, DISPID id, uint16_t kind, std::wstring_view value = {})
{
    VARIANT argument;
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocStringLen(value.data(), static_cast<uint32_t>(value.size()));
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgvarg = &argument;
        params.cArgs = 1;
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    const HRESULT hr = dispatch->Invoke(id, GUID_NULL, 0, kind, &params, &result, nullptr, nullptr);
    VariantClear(&result);
    VariantClear(&argument);
    return hr;
}

// The host calls of one input.
class Program {
public:
    Program(svxfuzz::Reader& in, svxsim::Model model, hostapi::IInstrument2* object, hostapi::IAutoSampler* sampler,
            IDispatch* dispatch)
        : m_in(in), m_model(model), m_object(object), m_sampler(sampler), m_dispatch(dispatch)
    {
    }

    void Run()
    {
        const auto end = std::chrono::steady_clock::now() + kInputTime;
        for (size_t calls = 0; calls < kMostCalls && !m_in.Empty() && std::chrono::steady_clock::now() < end; ++calls)
            Call(m_in.Byte() % 20);
    }

private:
    std::wstring Text() { return svxfuzz::HostText(m_in.Piece()); }

    void Check(HRESULT hr) { SVX_FUZZ_CHECK(Known(hr)); }

    void Call(int which)
    {
        switch (which) {
        case 0: {  // Identify: the given address, or the sampler's own
            std::wstring address = Text();
            if (address.empty())
                address = Widen(std::string(svxsim::ModelName(m_model))) + L"@" + std::to_wstring(kPort);
            InText text(address);
            Check(m_object->Identify(text.Get(), 0));
            break;
        }
        case 1: {
            OutText configuration;
            Check(m_object->GetConfiguration(configuration.Put()));
            break;
        }
        case 2: {
            InText request(Text());
            const std::wstring holderText = Text();
            BSTR holder = holderText.empty() ? nullptr : SysAllocString(holderText);
            char granted = 0;
            Check(m_object->RequestExclusive(request.Get(), &granted, &holder));
            SVX_FUZZ_CHECK(granted == 0 || granted == 1);
            SysFreeString(holder);
            break;
        }
        case 3: {  // SetupMethod: the given method, or a good one
            std::wstring method = Text();
            if (method.empty())
                method = svxtest::kSampleMethod;
            InText text(method), none(L"");
            Check(m_object->SetupMethod(text.Get(), 0, 0, none.Get()));
            break;
        }
        case 4: {
            const int32_t count = static_cast<int8_t>(m_in.Byte());
            const int32_t injections = static_cast<int8_t>(m_in.Byte());
            const float volume = static_cast<float>(m_in.Byte()) * 10.0f;
            const bool withRecord = m_in.Byte() % 4 != 0;
            const std::wstring vial = Text();
            hostapi::_InstrSampleRecord record{injections, volume, vial.c_str()};
            Check(m_object->SampleQueueChanged(count, withRecord ? &record : nullptr, count - 1, count - 1, 0, 0));
            break;
        }
        case 5: {
            char ready = 0;
            Check(m_object->AtMethodConditions(m_in.Byte() % 8 ? &ready : nullptr));
            break;
        }
        case 6: {
            const uint8_t b = m_in.Byte();
            Check(m_object->EnableRun(0, b == 255 ? 600.0f : static_cast<float>(b) / 4.0f));
            break;
        }
        case 7: {
            const float volume = static_cast<float>(m_in.Byte()) * 10.0f;
            const char nextGiven = static_cast<char>(m_in.Byte() % 2);
            InText vial(Text()), next(Text());
            Check(m_sampler->DrawSample(volume, vial.Get(), nextGiven, 0, next.Get()));
            break;
        }
        case 8: {
            InText vial(Text());
            char valid = 0;
            Check(m_sampler->ValidateSampleParameters(0, 0, vial.Get(), 0, m_in.Byte() % 8 ? &valid : nullptr));
            break;
        }
        case 9: {  // a few status polls
            for (int polls = m_in.Byte() % 8 + 1; polls > 0; --polls) {
                hostapi::_InstrStatus status{};
                char pending = 0;
                const HRESULT hr = m_object->GetStatus(&status, &pending);
                Check(hr);
                if (hr == S_OK)
                    SVX_FUZZ_CHECK(KnownRunState(status));
            }
            break;
        }
        case 10: {
            OutText detail;
            hostapi::_InstrStatus status{};
            char pending = 0;
            Check(m_object->GetStatusDetail(&status, &pending, detail.Put()));
            break;
        }
        case 11:
            Collect(m_object);
            break;
        case 12: {
            OutText report;
            Check(m_object->GetPostRunReport(m_in.Byte() % 8 ? report.Put() : nullptr));
            break;
        }
        case 13:
            Check(m_object->ReleaseExclusive());
            break;
        case 14:
            Check(m_object->Stop(static_cast<hostapi::_InstrStopType>(m_in.Byte() % 3)));
            break;
        case 15:
            Check(m_object->TriggerMethod());
            break;
        case 16: {
            char supported = 0;
            int32_t capacity = 0;
            Check(m_sampler->IsNumeric(&supported, &capacity));
            break;
        }
        case 17:  // the control panel: a pressure unit, the status detail, the page
            Check(Property(m_dispatch, kPressureUnitId, DISPATCH_PROPERTYPUT, Text()));
            Check(Property(m_dispatch, kStatusDetailId, DISPATCH_PROPERTYGET));
            Check(Property(m_dispatch, kControlPanelId, DISPATCH_PROPERTYGET));
            break;
        case 18: {  // print requests with the host's documents
            InText first(Text()), second(Text());
            OutText a, b, c;
            const auto type = static_cast<hostapi::_InstrPrintType>(m_in.Byte() % 3);
            Check(m_object->PrintMethod(first.Get(), second.Get(), type, a.Put()));
            Check(m_object->PrintConfiguration(first.Get(), b.Put()));
            Check(m_object->PrintPostRunReport(second.Get(), type, c.Put()));
            break;
        }
        default:
            Check(m_object->Terminate());
            break;
        }
    }

    svxfuzz::Reader& m_in;
    svxsim::Model m_model;
    hostapi::IInstrument2* m_object;
    hostapi::IAutoSampler* m_sampler;
    IDispatch* m_dispatch;
};

}  // namespace

// The driver and what it loads are there before the fuzzing starts, so that
// their code counts for the coverage from the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TheSetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = TheSetup();
    svxfuzz::Reader in(svxfuzz::Bytes(data, size));
    const uint8_t first = in.Byte();
    const svxsim::Model model = first & 1 ? svxsim::Model::Lark : svxsim::Model::Heron;
    setup.sim.WithSampler([&](svxsim::Sampler& sampler) { sampler = svxsim::Sampler(model); });
    setup.sim.ClearFaults();
    const size_t misbehaviour = (first >> 1) % 16;
    if (misbehaviour >= 8) {
        const Misbehaviour& m = kMisbehaviours[misbehaviour - 8];
        setup.sim.SetFault(m.command, m.faults, m.times);
    }
    setup.sim.ClearTranscript();

    const AllocationCounters bstrBefore = GetAllocationCounters(Allocator::Bstr);
    const AllocationCounters taskBefore = GetAllocationCounters(Allocator::TaskMem);
    {
        ComPtr<hostapi::IInstrument2> object;
        SVX_FUZZ_CHECK(CoCreateInstance(setup.clsid, nullptr, CLSCTX_INPROC_SERVER, hostapi::IID_IInstrument2,
                                        object.PutVoid()) == S_OK);
        ComPtr<hostapi::IAutoSampler> sampler;
        SVX_FUZZ_CHECK(object->QueryInterface(hostapi::IID_IAutoSampler, sampler.PutVoid()) == S_OK);
        ComPtr<IDispatch> dispatch;
        SVX_FUZZ_CHECK(object->QueryInterface(IID_IDispatch, dispatch.PutVoid()) == S_OK);

        Program(in, model, object.Get(), sampler.Get(), dispatch.Get()).Run();
        Collect(object.Get());
        SVX_FUZZ_CHECK(Known(object->Terminate()));
    }
    const AllocationCounters bstrAfter = GetAllocationCounters(Allocator::Bstr);
    const AllocationCounters taskAfter = GetAllocationCounters(Allocator::TaskMem);
    SVX_FUZZ_CHECK(bstrAfter.live == bstrBefore.live);
    SVX_FUZZ_CHECK(taskAfter.live == taskBefore.live);
    SVX_FUZZ_CHECK(bstrAfter.invalidFrees == bstrBefore.invalidFrees);
    SVX_FUZZ_CHECK(taskAfter.invalidFrees == taskBefore.invalidFrees);
    return 0;
}
