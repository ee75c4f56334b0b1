// The print-report object against a fake report engine: created by class
// identifier through the registry, its interfaces, the 26 IInstrument slots,
// the trace lines in order, the engine's failures, dispose on release and
// aggregation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Managed.h"
#include "platform/Registry.h"
#include "printbridge/tests/BridgeFixture.h"

using namespace plat;
using namespace hostapi;
using namespace bridgetest;

namespace {

class Bridge : public BridgeFixture {};

TEST_F(Bridge, ItIsCreatedByItsClassIdentifierAndServesItsThreeInterfaces) {
    ComPtr<IInstrument> object = Create();
    ASSERT_TRUE(object);
    // SetUp cleared the journal and the gate's constructor records nothing, so this trace line is
    // the only entry.
    EXPECT_EQ(Journal(), "trace: Leaving FinalConstruct\n");
    EXPECT_EQ(LiveGates(), 1);

    ComPtr<IUnknown> identity, viaOwn, viaErrorInfo;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    void* p = nullptr;
    for (const IID& iid : {kIidPrintReport, IID_IInstrument, IID_ISupportErrorInfo}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(object->QueryInterface(iid, itf.PutVoid()), S_OK);
        ComPtr<IUnknown> back;
        ASSERT_EQ(itf->QueryInterface(IID_IUnknown, back.PutVoid()), S_OK);
        EXPECT_EQ(back.Get(), identity.Get()) << "one identity";
    }
    // Stricter than the identity rule checked above: the pointer for the object's own interface
    // must equal the IUnknown pointer itself. As p is a raw pointer, the Release below gives back
    // the reference that this query took.
    ASSERT_EQ(object->QueryInterface(kIidPrintReport, &p), S_OK);
    EXPECT_EQ(p, static_cast<void*>(identity.Get())) << "the first entry is the object's IUnknown";
    static_cast<IUnknown*>(p)->Release();
    for (const IID& iid : {IID_IDispatch, IID_IInstrument2, IID_IAutoSampler, IID_IDetector}) {
        // Starts from a value that is not null, so the check below shows that a refused query
        // clears the pointer.
        p = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    // The object is still alive here, so the library must refuse to unload; TearDown expects S_OK
    // once it is gone.
    EXPECT_EQ(ExportOf<DllCanUnloadNowFn>(SVX_PRINTBRIDGE_PATH, "DllCanUnloadNow")(), S_FALSE);
}

TEST_F(Bridge, InterfaceSupportsErrorInfoOnlyForItsOwnInterface) {
    ComPtr<IInstrument> object = Create();
    ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(object.As(info), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(kIidPrintReport), S_OK);
    for (const IID& iid : {IID_IInstrument, IID_IUnknown, IID_ISupportErrorInfo, IID_IInstrument2})
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(iid), S_FALSE);
}

TEST_F(Bridge, ThePrintOperationsReturnTheEnginesTextWithTheirTraceLinesInOrder) {
    ComPtr<IInstrument> object = Create();
    // Drops the line that creation left behind, so the journal compared at the end starts with the
    // first print call.
    ResetEngine(fakeengine::kNormal);
    Bstr method(L"<HSMethod/>"), second(L"ignored"), report(L"<SVXReport/>"), config(L"<HSConfiguration/>");
    BSTR out = nullptr;
    // The print type and the second text have no influence on the result: type 3 with a text and
    // type 0 with a null give the same answer.
    ASSERT_EQ(object->PrintMethod(method.value, second.value, _InstrPrintType(3), &out), S_OK);
    EXPECT_EQ(BstrText(out), L"method[<HSMethod/>]");
    SysFreeString(out);
    ASSERT_EQ(object->PrintMethod(method.value, nullptr, _InstrPrintType(0), &out), S_OK);
    EXPECT_EQ(BstrText(out), L"method[<HSMethod/>]") << "a null second text changes nothing";
    SysFreeString(out);
    ASSERT_EQ(object->PrintPostRunReport(report.value, _InstrPrintType(1), &out), S_OK);
    EXPECT_EQ(BstrText(out), L"report[<SVXReport/>]");
    SysFreeString(out);
    ASSERT_EQ(object->PrintConfiguration(config.value, &out), S_OK);
    EXPECT_EQ(BstrText(out), L"configuration[<HSConfiguration/>]");
    SysFreeString(out);
    // Cleared because the old pointer has just been freed; left as it was, it would satisfy the
    // null check below even if nothing were written.
    out = nullptr;
    ASSERT_EQ(object->PrintConfiguration(nullptr, &out), S_OK);
    ASSERT_NE(out, nullptr) << "the printable form of the empty text is a text";
    EXPECT_EQ(BstrText(out), L"configuration[]");
    SysFreeString(out);

    // Each call leaves three lines: the entering trace, the engine's own record, the leaving
    // trace. The engine puts "trace: " before the text, so the two blanks in the PrintMethod lines
    // mean that the bridge's text itself starts with a blank.
    EXPECT_EQ(Journal(),
              "trace:  BLABLABLA Entering PrintMethod\nmethod[<HSMethod/>]\ntrace: Leaving PrintMethod\n"
              "trace:  BLABLABLA Entering PrintMethod\nmethod[<HSMethod/>]\ntrace: Leaving PrintMethod\n"
              "trace: Entering PrintPostRunReport\nreport[<SVXReport/>]\ntrace: Leaving PrintPostRunReport\n"
              "trace: Entering PrintConfiguration\nconfiguration[<HSConfiguration/>]\ntrace: Leaving PrintConfiguration\n"
              "trace: Entering PrintConfiguration\nconfiguration[]\ntrace: Leaving PrintConfiguration\n");
}

TEST_F(Bridge, TextsWithEmbeddedNulsReachTheEngineWhole) {
    ComPtr<IInstrument> object = Create();
    // The length 3 is given because a plain literal would end at the embedded nul and leave just
    // "a". The view below carries that length on into the BSTR.
    const std::wstring text(L"a\0b", 3);
    BSTR in = SysAllocString(std::wstring_view(text));
    BSTR out = nullptr;
    ASSERT_EQ(object->PrintConfiguration(in, &out), S_OK);
    EXPECT_EQ(BstrText(out), L"configuration[" + text + L"]");
    SysFreeString(in);
    SysFreeString(out);
}

TEST_F(Bridge, PrintMethodParametersAndPrintFunctionOnlyTrace) {
    ComPtr<IInstrument> object = Create();
    ResetEngine(fakeengine::kNormal);
    Bstr sentinel(L"untouched");
    // The out pointer starts at a string the test owns, so comparing addresses shows whether it
    // was replaced; the Bstr still frees it.
    BSTR out = sentinel.value;
    EXPECT_EQ(object->PrintMethodParameters(nullptr, _InstrPrintType(0), &out), S_OK);
    EXPECT_EQ(out, sentinel.value);
    EXPECT_EQ(object->PrintFunction(nullptr, nullptr, _InstrPrintType(0), &out), S_OK);
    EXPECT_EQ(out, sentinel.value);
    EXPECT_EQ(Journal(),
              "trace: Entering PrintMethodParameters\ntrace: Leaving PrintMethodParameters\n"
              "trace: Entering PrintFunction\ntrace: Leaving PrintFunction\n");
}

// Together with the three printers and the two operations that only trace, these 21 make up the 26
// slots of the interface.
TEST_F(Bridge, TheOtherTwentyOneOperationsAreNotImplementedAndTouchNothing) {
    ComPtr<IInstrument> object = Create();
    ResetEngine(fakeengine::kNormal);
    IInstrument* o = object.Get();
    // Sentinels that a write would change.
    Bstr text(L"sentinel");
    BSTR bstr = text.value;
    char c = 'x';
    int32_t i32 = 77;
    int16_t i16 = 7;
    // This pointer, like errors, functions and image below, is aimed at an unrelated local just to
    // have a known address that is not null. It is compared and never followed, so its type does
    // not matter.
    GUID* guids = reinterpret_cast<GUID*>(&i32);
    _InstrStatus status = _InstrStatus(42);
    _InstrErrorInfo* errors = reinterpret_cast<_InstrErrorInfo*>(&i16);
    _InstrFunction* functions = reinterpret_cast<_InstrFunction*>(&i16);
    BYTE* image = reinterpret_cast<BYTE*>(&c);
    _InstrDescription description{};
    // The braces above zero the structure, so text0 starts null; value0 gets 5 so that clearing
    // the structure would show as well as filling it.
    description.value0 = 5;

    // The lambdas capture by reference, so every call works on the same variables that are checked
    // after it. The name in the trace therefore points at the first operation that changed one.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"Identify", [&] { return o->Identify(bstr, 3); }},
        {"RetrieveMethod", [&] { return o->RetrieveMethod(&bstr); }},
        {"SetupMethod", [&] { return o->SetupMethod(bstr, 'a', 'b', bstr); }},
        {"SupplyMethodParameters", [&] { return o->SupplyMethodParameters(bstr); }},
        {"AtMethodConditions", [&] { return o->AtMethodConditions(&c); }},
        {"RunFunctions", [&] { return o->RunFunctions(bstr); }},
        {"EnableRun", [&] { return o->EnableRun('a', 1.5f); }},
        {"TriggerMethod", [&] { return o->TriggerMethod(); }},
        {"Stop", [&] { return o->Stop(_InstrStopType(0)); }},
        {"Describe", [&] { return o->Describe(&description, &i16, &guids); }},
        {"GetStatusDetail", [&] { return o->GetStatusDetail(&status, &c, &bstr); }},
        {"GetStatus", [&] { return o->GetStatus(&status, &c); }},
        {"GetErrorInfo", [&] { return o->GetErrorInfo(&i32, &errors); }},
        {"ShowControlPanel", [&] { return o->ShowControlPanel(1); }},
        {"GetPostRunReport", [&] { return o->GetPostRunReport(&bstr); }},
        {"GetConfiguration", [&] { return o->GetConfiguration(&bstr); }},
        {"GetFunctions", [&] { return o->GetFunctions(&i32, &functions); }},
        {"GetInstrumentImages", [&] { return o->GetInstrumentImages(_InstrImageType(0), &i32, &image); }},
        {"Terminate", [&] { return o->Terminate(); }},
        {"RequestExclusive", [&] { return o->RequestExclusive(bstr, &c, &bstr); }},
        {"ReleaseExclusive", [&] { return o->ReleaseExclusive(); }},
    };
    EXPECT_EQ(calls.size(), 21u);
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), E_NOTIMPL);
        EXPECT_EQ(bstr, text.value);
        EXPECT_EQ(c, 'x');
        EXPECT_EQ(i32, 77);
        EXPECT_EQ(i16, 7);
        EXPECT_EQ(status, 42);
        EXPECT_EQ(guids, reinterpret_cast<GUID*>(&i32));
        EXPECT_EQ(errors, reinterpret_cast<_InstrErrorInfo*>(&i16));
        EXPECT_EQ(functions, reinterpret_cast<_InstrFunction*>(&i16));
        EXPECT_EQ(image, reinterpret_cast<BYTE*>(&c));
        EXPECT_EQ(description.value0, 5);
        EXPECT_EQ(description.text0, nullptr);
    }
    EXPECT_EQ(Journal(), "") << "the engine is not called";
}

TEST_F(Bridge, ReleaseTracesAndDisposesTheReportObject) {
    ComPtr<IInstrument> object = Create();
    ResetEngine(fakeengine::kNormal);
    // Gives up the last reference, which runs the whole release inside this call. The order
    // matters: the trace needs a gate that still works, and Dispose has to come before
    // destruction.
    object.Reset();
    EXPECT_EQ(Journal(), "trace: Entering FinalRelease\ndispose\ndestroyed\n");

    ResetEngine(fakeengine::kNotDisposable);
    object = Create();
    // Repeats the mode only to clear the creation line from the journal. The mode had to be set
    // before creation too, so that the gate denies the disposable interface during its whole life.
    ResetEngine(fakeengine::kNotDisposable);
    object.Reset();
    EXPECT_EQ(Journal(), "trace: Entering FinalRelease\ndestroyed\n") << "nothing to dispose";
}

TEST_F(Bridge, CreationFailsWith8027025BWhenTheReportEngineCannotBeHad) {
    struct Case {
        const char* name;
        std::function<void(BridgeFixture&)> arrange;
    };
    const auto removeEngine = [this] { m_installation.RemoveReportEngine(); };
    const auto noBinDirectory = [] {
        reg::DeleteValue(reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Empower", L"BinDirectory");
    };
    // The bridge's own library is a real file that can be found, so this case gets past the file
    // check and fails later, when the file is loaded as an assembly.
    const auto notAnAssembly = [this] { m_installation.InstallReportEngine(SVX_PRINTBRIDGE_PATH); };
    const auto constructorFails = [] { ResetEngine(fakeengine::kThrowInConstructor); };
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"engine missing", removeEngine},
        {"BinDirectory missing", noBinDirectory},
        {"not an assembly", notAnAssembly},
        {"constructor fails", constructorFails},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        // Each case starts from a complete installation, because the one before may have removed
        // the engine, deleted BinDirectory or changed the mode. Without this, a later case could
        // fail for the reason of an earlier one.
        m_installation.InstallReportEngine(SVX_FAKE_ENGINE_PATH);
        reg::SetString(reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Empower", L"BinDirectory",
                       FromUtf8(m_installation.Bin()));
        ResetEngine(fakeengine::kNormal);
        arrange();
        ComPtr<IInstrument> object;
        EXPECT_EQ(Create(object), kEngineUnavailable);
        EXPECT_FALSE(object);
        // Holds for the throwing constructor too, since the fake counts a gate only after the
        // point where it throws.
        EXPECT_EQ(LiveGates(), 0);
    }
    ResetEngine(fakeengine::kNormal);
}

TEST_F(Bridge, AFailingTraceInFinalConstructFailsTheCreationAndStillDisposes) {
    ResetEngine(fakeengine::kThrowInTrace);
    ComPtr<IInstrument> object;
    EXPECT_EQ(Create(object), kEngineUnavailable);
    // The gate already exists when its first trace throws, so the failed creation has to dispose
    // and destroy it. No trace line appears, because the fake throws before it records the text.
    EXPECT_EQ(Journal(), "dispose\ndestroyed\n");
    ResetEngine(fakeengine::kNormal);
}

TEST_F(Bridge, AnEngineExceptionGivesEFailAndLeavesTheOutTextAlone) {
    ComPtr<IInstrument> object = Create();
    Bstr xml(L"<HSMethod/>"), sentinel(L"untouched");
    // The two modes fail at different places and with different exception types. kThrowInPrint
    // lets the entering trace through and then throws a managed exception from the printer;
    // kThrowInTrace throws a std::runtime_error at the first trace. Both must end as E_FAIL.
    for (int mode : {fakeengine::kThrowInPrint, fakeengine::kThrowInTrace}) {
        SCOPED_TRACE(mode);
        ResetEngine(mode);
        BSTR out = sentinel.value;
        EXPECT_EQ(object->PrintMethod(xml.value, nullptr, _InstrPrintType(0), &out), E_FAIL);
        EXPECT_EQ(object->PrintPostRunReport(xml.value, _InstrPrintType(0), &out), E_FAIL);
        EXPECT_EQ(object->PrintConfiguration(xml.value, &out), E_FAIL);
        EXPECT_EQ(out, sentinel.value);
    }
    ResetEngine(fakeengine::kThrowInTrace);
    BSTR out = sentinel.value;
    // Tried in the trace mode alone, because this operation calls no printer and so has nothing
    // else that can throw.
    EXPECT_EQ(object->PrintFunction(nullptr, nullptr, _InstrPrintType(0), &out), E_FAIL);
    EXPECT_EQ(out, sentinel.value);
    ResetEngine(fakeengine::kNormal);
}

TEST_F(Bridge, ANullOutTextIsRefusedBeforeTheEngineIsAsked) {
    ComPtr<IInstrument> object = Create();
    ResetEngine(fakeengine::kNormal);
    EXPECT_EQ(object->PrintMethod(nullptr, nullptr, _InstrPrintType(0), nullptr), E_POINTER);
    EXPECT_EQ(object->PrintPostRunReport(nullptr, _InstrPrintType(0), nullptr), E_POINTER);
    EXPECT_EQ(object->PrintConfiguration(nullptr, nullptr), E_POINTER);
    // An empty journal shows that the null check comes even before the entering trace.
    EXPECT_EQ(Journal(), "");
}

TEST_F(Bridge, ATextThatCannotBeAllocatedIsReportedAndNothingIsHandedOut) {
    ComPtr<IInstrument> object = Create();
    Bstr xml(L"<HSConfiguration/>");
    BSTR out = nullptr;
    // Set after the object and the input text exist, so that the failure meets the allocation of
    // the result and not one of the test's own. It is cleared again before the checks.
    InjectAllocationFailure(Allocator::Bstr, 1);
    EXPECT_EQ(object->PrintConfiguration(xml.value, &out), E_OUTOFMEMORY);
    ClearAllocationFailures();
    EXPECT_EQ(out, nullptr);
}

TEST_F(Bridge, TheResolverIsAddedOncePerProcessAndReportsEachSearch) {
    Create().Reset();
    clr::AppDomain& domain = clr::AppDomain::CurrentDomain();
    const size_t handlers = domain.AssemblyResolveHandlerCount();
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) Create().Reset();
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(domain.AssemblyResolveHandlerCount(), handlers) << "no handler piles up";
    const std::string line = "TRYING TO RESOLVE HSReportEngine, Version=3.3.1.420, Culture=neutral, "
                             "PublicKeyToken=null WITH " + m_installation.Instruments() + "/HSReportEngine.so\n";
    EXPECT_EQ(console, line + line + line);
}

TEST_F(Bridge, WithoutBinDirectoryNothingIsProbed) {
    // Without the value getPath returns an empty folder, and the handler leaves before its console
    // line; hence the empty output expected below.
    reg::DeleteValue(reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Empower", L"BinDirectory");
    ::testing::internal::CaptureStdout();
    ComPtr<IInstrument> object;
    EXPECT_EQ(Create(object), kEngineUnavailable);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// An outer object that aggregates the print-report object.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** result) override {
        if (iid == IID_IUnknown) {
            *result = this;
            AddRef();
            return S_OK;
        }
        // Everything but IUnknown is passed to the inner object, which is how a client reaches the
        // print interfaces through the outer one.
        return inner ? inner->QueryInterface(iid, result) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts and never deletes, because the test keeps this object on the stack.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
    IUnknown* inner = nullptr;
};

TEST_F(Bridge, ItCanBeAggregated) {
    Outer outer;
    // An aggregated object must be asked for IUnknown: the pointer returned is the inner object's
    // own, which the outer object keeps to control its lifetime.
    ASSERT_EQ(CoCreateInstance(kClsid, &outer, kDriverContext, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    {
        // The block ends the life of these pointers before the inner object is released; their own
        // Release calls would otherwise reach an object already gone.
        ComPtr<IInstrument> instrument;
        ASSERT_EQ(outer.QueryInterface(IID_IInstrument, instrument.PutVoid()), S_OK);
        // One reference from the start and one for instrument make 2. The inner pointer does not
        // count here, as it has a count of its own.
        EXPECT_EQ(outer.refs, 2u) << "the inner interfaces count on the outer object";
        ComPtr<IUnknown> identity;
        ASSERT_EQ(instrument->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        EXPECT_EQ(identity.Get(), &outer);
        Bstr xml(L"x");
        BSTR out = nullptr;
        ASSERT_EQ(instrument->PrintConfiguration(xml.value, &out), S_OK);
        EXPECT_EQ(BstrText(out), L"configuration[x]");
        SysFreeString(out);
    }
    // Ends the inner object through its own count, so the outer count is still 1 afterwards.
    outer.inner->Release();
    EXPECT_EQ(outer.refs, 1u);
    void* p = nullptr;
    // With an outer object, a first request for anything but IUnknown is refused.
    EXPECT_EQ(CoCreateInstance(kClsid, &outer, kDriverContext, IID_IInstrument, &p), CLASS_E_NOAGGREGATION);
}

}  // namespace

namespace {

// Where the resolver looks for each BinDirectory, as its console line shows it.
TEST_F(Bridge, TheInstrumentsFolderIsBinDirectoryWithEveryBinReplaced) {
    struct Case {
        const char* name;
        std::function<void()> set;
        const char* probed;  // nullptr: no line, nothing probed
    };
    const std::wstring key = L"SOFTWARE\\Waters\\Empower";
    const auto text = [key](const wchar_t* value) {
        return [key, value] { reg::SetString(reg::Root::LocalMachine, key, L"BinDirectory", value); };
    };
    const std::vector<Case> cases = {
        // The file named is the one the loader opens: the drive is the root.
        {"host binaries in Bin", text(L"C:\\Empower\\Bin"), "/Empower/Instruments/HSReportEngine.so"},
        {"Bin inside another name too", text(L"C:\\Binaries\\Empower\\Bin"),
         "/Instruments/aries/Empower/Instruments/HSReportEngine.so"},
        {"lower-case bin is kept", text(L"C:\\Empower\\bin"), "/Empower/bin/HSReportEngine.so"},
        {"a relative folder is not probed", text(L"Bin"), "Instruments/HSReportEngine.so"},
        {"empty value", text(L""), nullptr},
        {"not a text", [key] { reg::SetDword(reg::Root::LocalMachine, key, L"BinDirectory", 7); }, nullptr},
    };
    const std::string prefix = "TRYING TO RESOLVE HSReportEngine, Version=3.3.1.420, Culture=neutral, "
                               "PublicKeyToken=null WITH ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        ::testing::internal::CaptureStdout();
        ComPtr<IInstrument> object;
        EXPECT_EQ(Create(object), kEngineUnavailable);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.probed ? prefix + c.probed + "\n" : "");
    }
}

// The installation itself below a folder named "Binaries": its Instruments
// folder is not where the rewritten BinDirectory points, so the engine is missed.
TEST(BridgeInstallation, AnInstallationBelowAFolderHoldingBinIsMissed) {
    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostInstallation installation("Binaries");
    installation.InstallReportEngine(SVX_FAKE_ENGINE_PATH);
    ASSERT_EQ(ExportOf<DllRegisterServerFn>(SVX_PRINTBRIDGE_PATH, "DllRegisterServer")(), S_OK);
    ComPtr<IInstrument> object;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, kDriverContext, IID_IInstrument, object.PutVoid()), kEngineUnavailable);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("/Instruments/aries/Empower/Instruments/HSReportEngine.so"), std::string::npos) << console;
}

}  // namespace
