// The COM binary layout of every interface, in the manner of Wine's vtable
// tests: a host compiled to the COM standard (StandardLayout.h, written from
// the interface tables, never from our headers) calls every slot of the real
// objects, created by ProgID from a registry that svxhost's setup filled, and
// checks that the intended method ran: by its diagnosis-log or trace line, its
// result, or what it did. In the other direction, a print-report object and an
// editor container of the same standard are called by the driver and by the
// editor.
//
// Each slot is its own test, so a layout that puts a destructor in a slot
// fails that slot alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/BuiltInSampler.h"
#include "host/HostSetup.h"
#include "host/tests/StandardLayout.h"
#include "instrument/link/LinkTimings.h"
#include "platform/Files.h"
#include "platform/Managed.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"

// Under the undefined-behaviour sanitizer: the standard objects that the driver
// and the editor call are not of any C++ type of ours (see the file).
extern "C" const char* __ubsan_default_options() { return "suppressions=" SVX_VTABLE_UBSAN_SUPPRESSIONS; }

namespace {

namespace fs = std::filesystem;
namespace sl = stdlayout;
using sl::BSTR;
using sl::HRESULT;

using sl::kBadIndex;
using sl::kFail;
using sl::kFalse;
using sl::kMemberNotFound;
using sl::kNoAggregation;
using sl::kNotImpl;
using sl::kOk;

// Under this key of LocalMachine the tests write the two trace switches and, for the foreign print
// object, the value HSReportDriverCLSID. A trace switch that is missing here leaves the slot tests
// without the lines they judge by.
constexpr wchar_t kInstrumentsKey[] = L"SOFTWARE\\Waters\\Instruments";
constexpr wchar_t kDriverProgId[] = L"SVXInstrument.NQSVXInstr";
constexpr wchar_t kBridgeProgId[] = L"PrintReport_InterfaceHS";
constexpr wchar_t kHeronProgId[] = L"Waters.SVXMethodEditorHeronCtrl.1";
constexpr wchar_t kLarkProgId[] = L"Waters.SVXMethodEditorLarkCtrl.1";
constexpr wchar_t kGridProgId[] = L"SvxStandIn.SpreadGrid.1";  // the Times page's grid, installed beside them
// The property page has no ProgID: it is created by its class identifier.
constexpr wchar_t kPropPageClsid[] = L"{CB222F2B-3CB9-4607-9289-A1FFE1219A49}";
// StdPrintReport writes this identifier in two places, as a class with an InprocServer32 path and
// as the driver's chosen print object. The two must agree, or the driver would be told to create a
// class that is not registered.
constexpr sl::GUID kStdPrinterClsid = sl::Iid("{6C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F}");

// The closing slash is part of the result, because callers append a file name directly:
// BinFolder() + "SVXInstrument.so".
std::string BinFolder() { return fs::path(SVX_HOST_PATH).parent_path().string() + "/"; }

// A BSTR the test owns.
struct Text {
    BSTR p = nullptr;
    Text() = default;
    explicit Text(std::wstring_view text) : p(plat::SysAllocString(text)) {}
    ~Text() { plat::SysFreeString(p); }
    // A copy would hold the same string and both destructors would free it, so copying is ruled
    // out.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // For use as an out-argument. The old string is freed first and the pointer cleared, so a call
    // that fails without writing leaves null here, and the destructor does not free the earlier
    // string a second time.
    BSTR* Put() { plat::SysFreeString(p); p = nullptr; return &p; }
    std::wstring str() const { return plat::BstrText(p); }
};

// An interface pointer of the standard declarations that releases itself.
template <class I>
struct Ptr {
    I* p = nullptr;
    Ptr() = default;
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    ~Ptr() { Reset(); }
    // The member is cleared before Release runs, so a second Reset, or the destructor after an
    // explicit Reset, finds null and does not give the same reference back twice.
    void Reset() { if (p) std::exchange(p, nullptr)->Release(); }
    // The callee's reference is taken over as it stands, with no AddRef here, which matches what
    // CreateInstance and QueryInterface hand out. Anything held before is released first, so one
    // Ptr can be filled repeatedly without leaking.
    void** Put() { Reset(); return reinterpret_cast<void**>(&p); }
    // There is no null test, so a Ptr has to be filled before it is used. The fixtures assert
    // their QueryInterface calls for that reason.
    I* operator->() const { return p; }
};

// The host installation: the deliverables registered by svxhost's setup in a
// registry of the test's own, both trace switches on, the host program in a
// temporary Empower/Bin with the editors' default files beside it.
class Installation : public testing::Test {
protected:
    // An ASSERT that fails here leaves just this function, not a derived SetUp that called it.
    // That is why the derived fixtures ask HasFatalFailure() straight after calling it and stop
    // there.
    void SetUp() override {
        for (const auto& step : svxhost::CHostSetup(plat::FromUtf8(BinFolder())).Install())
            ASSERT_TRUE(step.ok) << step.what << ": " << step.detail;
        // Both switches are set before a test creates its object, so they are already on whether
        // the code reads them at creation or at the time of a call.
        for (const wchar_t* name : {L"SVXHSTraceLog", L"SVXHSExecutionTraceLog"})
            ASSERT_EQ(plat::reg::SetString(plat::reg::Root::LocalMachine, kInstrumentsKey, name, L"1"),
                      plat::reg::Status::Ok);
        // Each model has a folder of its own under Empower/Instruments/HTML, for example "HTML/HS
        // Heron", holding its default configuration and default method. The tests work on these
        // copies in the temporary folder, and the shipped files stay as they were.
        for (const char* model : {"HS Heron", "HS Lark"}) {
            const std::string shipped = std::string(SVX_INSTRUMENTS_DIR) + "/HTML/" + model;
            const std::string folder = m_dir.File("Empower/Instruments/HTML/") + model;
            fs::create_directories(folder);
            for (const char* file : {"/SVXHS-Default-Config.xml", "/SVXHS-Default-Method.xml"})
                fs::copy_file(shipped + file, folder + file);
        }
        fs::create_directories(m_dir.File("Empower/Bin"));
        // Only the folder is created, not a file called svxhost: the path serves to place things
        // relative to the host program. NewTrace and NewDiagnosis read their logs from this same
        // Empower/Bin, so the two places have to be changed together.
        plat::SetHostProgramPathForTest(m_dir.WFile("Empower/Bin/svxhost"));
    }
    // The override is set through a free function and not through a member of the fixture, so it
    // would outlast the test. The empty path clears it before the temporary folder that it points
    // into goes away.
    void TearDown() override { plat::SetHostProgramPathForTest(L""); }

    // A new object of `progId` (or a class identifier) as interface `iid`.
    template <class I>
    void Create(const wchar_t* progId, const sl::GUID& iid, Ptr<I>& out) {
        // The ASSERT macros return without a value, so this has to be a void function, and the
        // object goes out through a parameter. A failure is recorded, but it ends just this helper
        // and not its caller.
        plat::CLSID clsid;
        // This one call takes both forms that the tests pass, a ProgID such as kDriverProgId and
        // the braced identifier in kPropPageClsid.
        ASSERT_EQ(plat::CLSIDFromString(progId, &clsid), kOk) << plat::ToUtf8(progId);
        ASSERT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, iid, out.Put()), kOk);
        ASSERT_NE(out.p, nullptr);
    }

    // What the execution trace gained since the last call.
    std::string NewTrace() { return Grown(m_dir.File("Empower/Bin/SVXHSExecutionLog.txt"), m_traceSeen); }
    // One offset serves whatever prefix is passed, so a test has to stay with a single prefix.
    // With a second one, the length of the first log would be cut from the start of the other.
    std::string NewDiagnosis(const std::string& prefix) {
        return Grown(m_dir.File("Empower/Bin/" + prefix + "_DiagnosisLog.txt"), m_diagnosisSeen);
    }

    svxtest::ScopedMemoryRegistry m_registry;
    svxtest::TempDir m_dir;

private:
    // The whole file is read and the part past `seen` is returned. With 120 bytes seen and 200 in
    // the file, the result is the last 80 and `seen` becomes 200. Reading therefore consumes: a
    // second call with nothing written in between returns an empty string.
    static std::string Grown(const std::string& path, size_t& seen) {
        const std::string all = svxtest::ReadFile(path);
        // The size is compared first because substr throws when its start lies beyond the end,
        // which a file shorter than the last reading would cause. Such a file counts as no growth,
        // and the offset then follows it down.
        const std::string grown = all.size() > seen ? all.substr(seen) : "";
        seen = all.size();
        return grown;
    }
    size_t m_traceSeen = 0, m_diagnosisSeen = 0;
};

// ---- the class factories of the deliverables ----

class ClassFactory : public Installation, public testing::WithParamInterface<const wchar_t*> {
protected:
    void GetFactory(Ptr<sl::IClassFactory>& factory) {
        plat::CLSID clsid;
        ASSERT_EQ(plat::CLSIDFromString(GetParam(), &clsid), kOk);
        ASSERT_EQ(plat::CoGetClassObject(clsid, plat::CLSCTX_INPROC_SERVER, nullptr, sl::IID_IClassFactory,
                                         factory.Put()),
                  kOk);
        ASSERT_NE(factory.p, nullptr);
    }
    // The DllCanUnloadNow of the class's library.
    HRESULT CanUnloadNow() {
        // The path of the library is looked up as COM would find it, from the default value of the
        // class's InprocServer32 key, so the count asked for belongs to the library that serves
        // this class.
        plat::CLSID clsid;
        plat::CLSIDFromString(GetParam(), &clsid);
        std::wstring path;
        plat::reg::QueryString(plat::reg::Root::ClassesRoot, L"CLSID\\" + plat::GuidToString(clsid) + L"\\InprocServer32",
                               L"", path);
        plat::InprocServer* server = nullptr;
        // An ASSERT cannot be used in a function that returns a value. kFail is neither kOk nor
        // kFalse, the two answers the lock test compares with, so a library that does not load
        // fails the comparison.
        if (plat::LoadInprocServer(path, &server) != kOk) return kFail;
        return reinterpret_cast<plat::DllCanUnloadNowFn>(server->Export("DllCanUnloadNow"))();
    }
};

TEST_P(ClassFactory, Slot3CreateInstanceMakesAnObject) {
    Ptr<sl::IClassFactory> factory;
    GetFactory(factory);
    Ptr<sl::IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, sl::IID_IUnknown, object.Put()), kOk);
    ASSERT_NE(object.p, nullptr);
    // COM's identity rule: asking an object for IUnknown has to give the same pointer each time.
    // Besides slot 3 of the factory, this exercises slot 0 of the new object.
    Ptr<sl::IUnknown> again;
    ASSERT_EQ(object->QueryInterface(sl::IID_IUnknown, again.Put()), kOk);
    EXPECT_EQ(again.p, object.p);
    // An outer object with an interface other than IUnknown is refused by every class.
    Ptr<sl::IUnknown> aggregate;
    EXPECT_EQ(factory->CreateInstance(object.p, sl::IID_IDispatch, aggregate.Put()), kNoAggregation);
}

TEST_P(ClassFactory, Slot4LockServerHoldsTheLibrary) {
    // The test relies on a clean start: an object or a lock left behind in this library by an
    // earlier test of the same process would already make this answer kFalse.
    ASSERT_EQ(CanUnloadNow(), kOk);
    {
        // The inner scope releases the factory before the library is asked again. Without it, a
        // kFalse below could come from the living factory and would not show that LockServer did
        // anything.
        Ptr<sl::IClassFactory> factory;
        GetFactory(factory);
        ASSERT_EQ(factory->LockServer(1), kOk);
    }
    EXPECT_EQ(CanUnloadNow(), kFalse);
    {
        // The lock is undone through a second factory. It counts for the library as a whole and
        // not for the factory it was taken on, so the pair of calls may be spread over two of
        // them.
        Ptr<sl::IClassFactory> factory;
        GetFactory(factory);
        ASSERT_EQ(factory->LockServer(0), kOk);
    }
    EXPECT_EQ(CanUnloadNow(), kOk);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ClassFactory,
                         testing::Values(kDriverProgId, kBridgeProgId, kHeronProgId, kLarkProgId, kPropPageClsid,
                                         kGridProgId),
                         [](const auto& param) {
                             // GoogleTest takes letters and digits in a parameter name, so dots,
                             // braces, hyphens and underscores are dropped:
                             // "SvxStandIn.SpreadGrid.1" becomes "SvxStandInSpreadGrid1". The
                             // names left over must stay distinct among the parameters.
                             std::string name;
                             for (char c : plat::ToUtf8(param.param))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// ---- the driver ----

// The records the driver fills, as the host lays them out.
struct Description {
    // Describe takes an untyped pointer, so the compiler cannot notice a field that is out of
    // place. With 8-byte pointers the two values start at offset 40, the flag is at 48, three
    // padding bytes follow, value2 is at 52, texts1 at 56, and the whole takes 80 bytes.
    BSTR texts0[5];
    int32_t values[2];
    char flag;
    int32_t value2;
    BSTR texts1[3];
};
struct ErrorRecord {
    // GetErrorInfo hands out an array of these in task memory. The caller owns the array and also
    // each text in it, and frees the texts first.
    int32_t severity, id;
    BSTR text;
};
struct SampleRecord {
    int32_t injections;
    float volume;
    // This is a plain wide string that the caller keeps, not a BSTR: the test passes a literal, so
    // the receiver must not free it.
    const wchar_t* vial;
};

// The driver's interfaces as a host holds them.
struct Driver {
    std::wstring address;  // the simulated sampler's
    // All six pointers belong to one driver object. `instrument` comes from creation and the rest
    // from QueryInterface on it, so the object lives until the last of them is released.
    Ptr<sl::IInstrument> instrument;
    Ptr<sl::IInstrument2> instrument2;
    Ptr<sl::IAutoSampler> sampler;
    Ptr<sl::IDetector> detector;
    Ptr<sl::IDispatch> dispatch;
    Ptr<sl::INQSVXInstr> automation;

    // TearDown calls this while the installation still stands. Left to the destructors, the driver
    // would go away after the host path had already been cleared.
    void Reset() {
        instrument.Reset();
        instrument2.Reset();
        sampler.Reset();
        detector.Reset();
        dispatch.Reset();
        automation.Reset();
    }
};

// What a slot's call gives back for the check.
struct Outcome {
    HRESULT hr = kOk;
    std::wstring text;  // an out-text, when the method hands one out
};

// One row of the slot table. A row proves its slot by a log line naming the method, by `check`, or
// by both; a row with an empty name depends on `check` alone, so it needs one.
struct DriverSlot {
    const char* itf;    // the interface the slot is called through
    int slot;
    const char* name;   // the method, as its diagnosis or trace line names it ("" for none)
    // The call takes the Driver as an argument and captures none, because the rows are built while
    // the tests are being registered, before any driver object exists.
    std::function<Outcome(Driver&)> call;
    std::function<void(const Outcome&)> check = {};  // beyond the line, when the method writes none
    // GetStatusDetail, for example, also makes GetStatus write its line. Without this entry the
    // test would take that line as proof that the wrong slot had been reached.
    const char* also = "";  // another method the call runs inside (its lines are allowed)
};

// GoogleTest finds this through the parameter's type and prints "IInstrument slot 3 Identify" for
// a failing row in place of the raw bytes of the struct.
void PrintTo(const DriverSlot& slot, std::ostream* os) { *os << slot.itf << " slot " << slot.slot << " " << slot.name; }

// IInstrument's 26 methods, called through `I` (IInstrument or IInstrument2).
template <class I>
std::vector<DriverSlot> InstrumentSlots(const char* itf, Ptr<I> Driver::*member) {
    // Wraps a function on the interface into one on the Driver. It carries the pointer to member
    // and follows it at the time of the call, so the same rows serve both `instrument` and
    // `instrument2`.
    auto on = [member](auto fn) {
        return [member, fn](Driver& d) { return fn(*((d.*member).p)); };
    };
    auto hr = [](HRESULT result) { return Outcome{result, {}}; };
    // A call that hands out a text: the result and the text (freed here).
    auto withText = [](auto call) {
        // The text starts as null, so a method that writes none is not mistaken for one that did.
        // It is copied into the outcome before it is freed, since the check runs later.
        BSTR text = nullptr;
        const HRESULT result = call(&text);
        Outcome o{result, plat::BstrText(text)};
        plat::SysFreeString(text);
        return o;
    };
    // Slots 0 to 2 are those of IUnknown, so the 26 rows run from 3 to 28. Most arguments are null
    // or zero: what counts is which method is reached, and a row without a check accepts whatever
    // result it returns. Identify goes without the `on` wrapper because it needs the address from
    // the Driver as well as the interface.
    return {
        {itf, 3, "Identify", [=](Driver& d) { Text a(d.address); return hr(((d.*member).p)->Identify(a.p, 0)); },
         [](const Outcome& o) { EXPECT_EQ(o.hr, kOk); }},
        {itf, 4, "RetrieveMethod", on([=](I& i) { return withText([&](BSTR* t) { return i.RetrieveMethod(t); }); })},
        {itf, 5, "PrintMethod", on([=](I& i) { Text m(L"<x/>"); return withText([&](BSTR* t) { return i.PrintMethod(m.p, nullptr, 0, t); }); }),
         [](const Outcome& o) { EXPECT_NE(o.text.find(L"HS Instrument Method"), std::wstring::npos) << plat::ToUtf8(o.text); }},
        {itf, 6, "SetupMethod", on([=](I& i) { return hr(i.SetupMethod(nullptr, 0, 0, nullptr)); })},
        {itf, 7, "SupplyMethodParameters", on([=](I& i) { return hr(i.SupplyMethodParameters(nullptr)); })},
        {itf, 8, "PrintMethodParameters", on([=](I& i) { return withText([&](BSTR* t) { return i.PrintMethodParameters(nullptr, 0, t); }); })},
        {itf, 9, "AtMethodConditions", on([=](I& i) { char c = 0; return hr(i.AtMethodConditions(&c)); })},
        {itf, 10, "PrintFunction", on([=](I& i) { return withText([&](BSTR* t) { return i.PrintFunction(nullptr, nullptr, 0, t); }); })},
        {itf, 11, "RunFunctions", on([=](I& i) { return hr(i.RunFunctions(nullptr)); })},
        {itf, 12, "EnableRun", on([=](I& i) { return hr(i.EnableRun(0, 1.0f)); })},
        // It writes no line of its own: with an identified instrument it succeeds.
        {itf, 13, "", on([=](I& i) { return hr(i.TriggerMethod()); }), [](const Outcome& o) { EXPECT_EQ(o.hr, kOk); }},
        {itf, 14, "Stop", on([=](I& i) { return hr(i.Stop(0)); })},
        {itf, 15, "Describe", on([=](I& i) {
             // The record is zeroed so that the two loops below do not free garbage if the driver
             // fills just a part of it. The count starts at -1, which the check for 3 cannot
             // confuse with an answer. The caller frees eight texts and the array of identifiers.
             Description d{};
             int16_t count = -1;
             sl::GUID* ids = nullptr;
             const HRESULT r = i.Describe(&d, &count, &ids);
             for (BSTR t : d.texts0) plat::SysFreeString(t);
             for (BSTR t : d.texts1) plat::SysFreeString(t);
             plat::CoTaskMemFree(ids);
             return Outcome{r, std::to_wstring(count)};
         }),
         [](const Outcome& o) { EXPECT_EQ(o.text, L"3"); }},
        {itf, 16, "GetStatusDetail", on([=](I& i) { int32_t s = 0; char p = 0; return withText([&](BSTR* t) { return i.GetStatusDetail(&s, &p, t); }); }),
         {}, "GetStatus"},
        {itf, 17, "GetStatus", on([=](I& i) { int32_t s = 0; char p = 0; return hr(i.GetStatus(&s, &p)); })},
        {itf, 18, "GetErrorInfo", on([=](I& i) {
             int32_t count = 0;
             ErrorRecord* errors = nullptr;
             const HRESULT r = i.GetErrorInfo(&count, reinterpret_cast<void**>(&errors));
             // The loop also looks at the pointer, so a count without an array does no harm. The
             // texts have to go before the array that holds their pointers.
             for (int32_t k = 0; k < count && errors; ++k) plat::SysFreeString(errors[k].text);
             plat::CoTaskMemFree(errors);
             return hr(r);
         })},
        {itf, 19, "ShowControlPanel", on([=](I& i) { return hr(i.ShowControlPanel(1)); })},
        {itf, 20, "GetPostRunReport", on([=](I& i) { return withText([&](BSTR* t) { return i.GetPostRunReport(t); }); })},
        {itf, 21, "PrintPostRunReport", on([=](I& i) { Text r(L"<x/>"); return withText([&](BSTR* t) { return i.PrintPostRunReport(r.p, 0, t); }); }),
         [](const Outcome& o) { EXPECT_NE(o.text.find(L"HS Post-Run Report"), std::wstring::npos); }},
        {itf, 22, "GetConfiguration", on([=](I& i) { return withText([&](BSTR* t) { return i.GetConfiguration(t); }); })},
        {itf, 23, "PrintConfiguration", on([=](I& i) { Text c(L"<x/>"); return withText([&](BSTR* t) { return i.PrintConfiguration(c.p, t); }); }),
         [](const Outcome& o) { EXPECT_NE(o.text.find(L"HS Instrument Configuration"), std::wstring::npos); }},
        {itf, 24, "GetFunctions", on([=](I& i) { int32_t n = 0; void* f = nullptr; return hr(i.GetFunctions(&n, &f)); })},
        {itf, 25, "GetInstrumentImages", on([=](I& i) { int32_t n = 0; uint8_t* b = nullptr; return hr(i.GetInstrumentImages(0, &n, &b)); })},
        {itf, 26, "Terminate", on([=](I& i) { return hr(i.Terminate()); })},
        {itf, 27, "RequestExclusive", on([=](I& i) { Text s(L"Set 1"); char g = 0; return withText([&](BSTR* t) { return i.RequestExclusive(s.p, &g, t); }); })},
        {itf, 28, "ReleaseExclusive", on([=](I& i) { return hr(i.ReleaseExclusive()); })},
    };
}

// The table has 73 rows: 26 through IInstrument, the same 26 through IInstrument2, and 21 more.
// The shared methods are called through both pointers because each interface may have a vtable of
// its own, and a slot that is right in one proves nothing about the other.
std::vector<DriverSlot> DriverSlots() {
    std::vector<DriverSlot> slots = InstrumentSlots("IInstrument", &Driver::instrument);
    for (DriverSlot& s : InstrumentSlots("IInstrument2", &Driver::instrument2)) slots.push_back(std::move(s));
    auto hr = [](HRESULT result) { return Outcome{result, {}}; };
    // Slot numbers start afresh for each interface. IAutoSampler and IDetector begin at 3, after
    // IUnknown; INQSVXInstr begins at 7, after the four methods of IDispatch as well; IInstrument2
    // continues at 29, where IInstrument ends.
    const std::vector<DriverSlot> more = {
        {"IInstrument2", 29, "GetSolventRequired", [=](Driver& d) { return hr(d.instrument2->GetSolventRequired(0, 0, 0, 0, 0, 0)); }},
        {"IInstrument2", 30, "SetSystemComponents", [=](Driver& d) { return hr(d.instrument2->SetSystemComponents(0, 0, 0, 0)); }},
        {"IInstrument2", 31, "SetContext", [=](Driver& d) { return hr(d.instrument2->SetContext(0)); }},
        {"IInstrument2", 32, "SampleQueueChanged", [=](Driver& d) {
             SampleRecord sample{1, 1.0f, L"1"};
             return hr(d.instrument2->SampleQueueChanged(1, &sample, 1, 1, 1, 1));
         }},
        {"IAutoSampler", 3, "IsNumeric", [=](Driver& d) {
             char supported = 0;
             int32_t capacity = 0;
             const HRESULT r = d.sampler->IsNumeric(&supported, &capacity);
             return Outcome{r, std::to_wstring(capacity)};
         }},
        {"IAutoSampler", 4, "ValidateSampleParameters", [=](Driver& d) { Text v(L"1"); char ok = 0; return hr(d.sampler->ValidateSampleParameters(0, 0, v.p, 0, &ok)); }},
        {"IAutoSampler", 5, "SetBedLayout", [=](Driver& d) { return hr(d.sampler->SetBedLayout(0)); }},
        {"IAutoSampler", 6, "GetBedLayout", [=](Driver& d) { return hr(d.sampler->GetBedLayout(0)); }},
        {"IAutoSampler", 7, "DrawSample", [=](Driver& d) { Text v(L"1"); return hr(d.sampler->DrawSample(1.0f, v.p, 0, 0, nullptr)); }},
        {"IAutoSampler", 8, "GetInjectReport", [=](Driver& d) { return hr(d.sampler->GetInjectReport(0)); }},
        {"IDetector", 3, "GetChannels", [=](Driver& d) {
             int32_t a = 7, b = 7;
             const HRESULT r = d.detector->GetChannels(0, &a, &b);
             return Outcome{r, std::to_wstring(a) + L"," + std::to_wstring(b)};
         }},
        {"IDetector", 4, "SpecifyChannels", [=](Driver& d) { return hr(d.detector->SpecifyChannels(0, 0)); }},
        {"IDetector", 5, "GetData", [=](Driver& d) { int32_t x = 7; return hr(d.detector->GetData(0, &x, 0)); }},
        {"IDetector", 6, "SetDataFormat", [=](Driver& d) { return hr(d.detector->SetDataFormat(0)); }},
        // The automation interface: its IDispatch part and its three properties,
        // which write no line of their own.
        {"IDispatch", 3, "", [=](Driver& d) {
             // The start value 7 is one the method should not return, so the 0 that the check
             // wants has to have been written by the call.
             uint32_t count = 7;
             const HRESULT r = d.dispatch->GetTypeInfoCount(&count);
             return Outcome{r, std::to_wstring(count)};
         },
         [](const Outcome& o) { EXPECT_EQ(o.hr, kOk); EXPECT_EQ(o.text, L"0"); }},
        {"IDispatch", 4, "", [=](Driver& d) { void* info = &d; return Outcome{d.dispatch->GetTypeInfo(0, 0, &info), info ? L"set" : L"null"}; },
         [](const Outcome& o) { EXPECT_EQ(o.hr, kBadIndex); EXPECT_EQ(o.text, L"null"); }},
        {"IDispatch", 5, "", [=](Driver& d) {
             // GetIDsOfNames takes an array of pointers to writable text, hence a local array and
             // not a literal. The id it must find, 3, is the one that the Invoke row below uses to
             // read the same property.
             wchar_t name[] = L"controlPanelHTML";
             wchar_t* names[] = {name};
             sl::DISPID id = -7;
             const HRESULT r = d.dispatch->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id);
             return Outcome{r, std::to_wstring(id)};
         },
         [](const Outcome& o) { EXPECT_EQ(o.hr, kOk); EXPECT_EQ(o.text, L"3"); }},
        {"IDispatch", 6, "", [=](Driver& d) {
             sl::DISPPARAMS none;
             sl::VARIANT result;
             const HRESULT r = d.dispatch->Invoke(3, plat::GUID_NULL, 0, plat::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
             // A result of some other type becomes "<no text>", in which the check will not find
             // "HSState". The text is copied here because VariantClear then frees the string
             // inside the variant.
             Outcome o{r, result.vt == plat::VT_BSTR ? plat::BstrText(result.bstrVal) : L"<no text>"};
             plat::VariantClear(&result);
             return o;
         },
         [](const Outcome& o) { EXPECT_EQ(o.hr, kOk); EXPECT_NE(o.text.find(L"HSState"), std::wstring::npos); }},
        {"INQSVXInstr", 7, "", [=](Driver& d) { BSTR t = nullptr; const HRESULT r = d.automation->get_SVXStatusDetail(&t); Outcome o{r, plat::BstrText(t)}; plat::SysFreeString(t); return o; },
         [](const Outcome& o) { EXPECT_EQ(o.hr, kOk); EXPECT_NE(o.text.find(L"</"), std::wstring::npos); }, "GetStatusDetail"},
        {"INQSVXInstr", 8, "", [=](Driver& d) {
             // The unit shows in the control-panel page: the pages of the two units differ.
             std::wstring pages[2];
             // A setter that wrote nothing would be hard to notice, so its effect is read back
             // through the page. Unit 0 is set and its page kept, then unit 1. A failed put is
             // remembered in `r` while the loop goes on.
             HRESULT r = kOk;
             for (int unit : {0, 1}) {
                 Text text(std::to_wstring(unit));
                 if (const HRESULT put = d.automation->put_pressureUnit(text.p); put != kOk) r = put;
                 BSTR page = nullptr;
                 d.automation->get_controlPanelHTML(&page);
                 pages[unit] = plat::BstrText(page);
                 plat::SysFreeString(page);
             }
             // The test for an empty first page matters: if the first read gave nothing and the
             // second gave a page, the two would differ without proving anything about the unit.
             return Outcome{r, pages[0] != pages[1] && !pages[0].empty() ? L"differ" : L"same"};
         },
         [](const Outcome& o) { EXPECT_EQ(o.hr, kOk); EXPECT_EQ(o.text, L"differ"); }},
        {"INQSVXInstr", 9, "", [=](Driver& d) { BSTR t = nullptr; const HRESULT r = d.automation->get_controlPanelHTML(&t); Outcome o{r, plat::BstrText(t)}; plat::SysFreeString(t); return o; },
         [](const Outcome& o) { EXPECT_EQ(o.hr, kOk); EXPECT_NE(o.text.find(L"HSState"), std::wstring::npos); }},
    };
    slots.insert(slots.end(), more.begin(), more.end());
    return slots;
}

// Every method name of the driver's tables: a line naming one of them that is
// not the slot's own shows that another method ran.
std::vector<std::string> DriverMethodNames() {
    // These two are added by hand because their rows carry an empty name. The names shared by
    // IInstrument and IInstrument2 come in twice, which merely repeats a check.
    std::vector<std::string> names = {"pressureUnit", "controlPanelHTML"};
    for (const DriverSlot& s : DriverSlots())
        if (*s.name) names.push_back(s.name);
    return names;
}

// "CNQSVXInstr::<name>" as a whole name in `text`.
bool Names(const std::string& text, const std::string& name) {
    // One method name can be the start of another. Looking for GetStatus in
    // "CNQSVXInstr::GetStatusDetail", the character after the match is "D", so that match is
    // passed over and the search goes on one position further. A match at the very end of the text
    // counts.
    const std::string needle = "CNQSVXInstr::" + name;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        const size_t end = at + needle.size();
        if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return true;
    }
    return false;
}

class DriverVtable : public Installation, public testing::WithParamInterface<DriverSlot> {
protected:
    void SetUp() override {
        Installation::SetUp();
        // Without a complete installation the steps below would fail for reasons that have nothing
        // to do with the vtable.
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(m_sampler.Start(&error)) << error;
        // The link's waits shortened through the driver's test seam.
        plat::InprocServer* server = nullptr;
        ASSERT_EQ(plat::LoadInprocServer(plat::FromUtf8(BinFolder() + "SVXInstrument.so"), &server), kOk);
        // The timings are handed to the library before the driver is created and before Identify
        // addresses the sampler. Fields not set here keep what LinkTimings gives them by default.
        LinkTimings timings;
        timings.replyWaitMs = 800;
        timings.readIntervalMs = timings.readMultiplierMs = timings.readConstantMs = 20;
        timings.readerSleepMs = 2;
        timings.operationSleepPercent = 10;
        reinterpret_cast<void (*)(const LinkTimings*)>(server->Export("SvxSetLinkTimingsForTest"))(&timings);

        Create(kDriverProgId, sl::IID_IInstrument, m_driver.instrument);
        ASSERT_EQ(m_driver.instrument->QueryInterface(sl::IID_IInstrument2, m_driver.instrument2.Put()), kOk);
        ASSERT_EQ(m_driver.instrument->QueryInterface(sl::IID_IAutoSampler, m_driver.sampler.Put()), kOk);
        ASSERT_EQ(m_driver.instrument->QueryInterface(sl::IID_IDetector, m_driver.detector.Put()), kOk);
        ASSERT_EQ(m_driver.instrument->QueryInterface(sl::IID_IDispatch, m_driver.dispatch.Put()), kOk);
        ASSERT_EQ(m_driver.instrument->QueryInterface(sl::IID_INQSVXInstr, m_driver.automation.Put()), kOk);
        // The log's name and the address are built from the same port and have to agree. With port
        // 5000, the driver is told "HS Heron@5000" and its lines are looked for in
        // HSHeron_At_5000_DiagnosisLog.txt.
        m_prefix = "HSHeron_At_" + std::to_string(m_sampler.Port());
        m_driver.address = L"HS Heron@" + std::to_wstring(m_sampler.Port());
        // Most rows need an instrument that is already identified; TriggerMethod's row, for one,
        // expects success. The Identify rows make that call themselves and have to start from a
        // driver that has not had it.
        if (std::string(GetParam().name) != "Identify") {
            Text address(m_driver.address);
            ASSERT_EQ(m_driver.instrument->Identify(address.p, 0), kOk);
        }
        // Both logs are read and the result dropped, so the lines written by creation and by
        // Identify are not counted against the slot under test.
        NewTrace();
        NewDiagnosis(m_prefix);
    }
    void TearDown() override {
        m_driver.Reset();
        Installation::TearDown();
    }

    // Declared before the driver, so it is destroyed after it: even if TearDown did not reset the
    // pointers, the driver would not outlive the sampler it talks to.
    svxhost::CBuiltInSampler m_sampler{svxsim::Model::Heron};
    Driver m_driver;
    std::string m_prefix;
};

TEST_P(DriverVtable, TheSlotRunsItsMethod) {
    const DriverSlot& slot = GetParam();
    const Outcome outcome = slot.call(m_driver);
    // The logs are read after the call has returned and joined, because a method may name itself
    // in either of them.
    const std::string lines = NewDiagnosis(m_prefix) + NewTrace();
    if (*slot.name) {
        EXPECT_TRUE(Names(lines, slot.name)) << slot.name << " wrote nothing:\n" << lines;
    }
    // Finding the right line is not enough, as a wrong slot might run a method that calls the
    // right one. Each other method name must therefore be absent. For a row with an empty name
    // this means all of them, apart from the one in `also`.
    for (const std::string& other : DriverMethodNames()) {
        if (other != slot.name && other != slot.also) {
            EXPECT_FALSE(Names(lines, other)) << other << " ran:\n" << lines;
        }
    }
    if (slot.check) {
        // Puts the logged lines into the message of a check that fails, where they tell which
        // method ran in its place.
        SCOPED_TRACE(lines);
        slot.check(outcome);
    }
}

// Interface and slot number together form the test's name, such as IInstrument2_29. The pair has
// to be unique in the table, since GoogleTest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Slots, DriverVtable, testing::ValuesIn(DriverSlots()), [](const auto& param) {
    return std::string(param.param.itf) + "_" + std::to_string(param.param.slot);
});

// ---- the print bridge ----

class BridgeVtable : public Installation {};

TEST_F(BridgeVtable, EverySlotOfItsIInstrument) {
    Ptr<sl::IInstrument> bridge;
    Create(kBridgeProgId, sl::IID_IInstrument, bridge);
    // Drops what creating the bridge may have traced, so the first row sees the lines of its own
    // call.
    NewTrace();
    Text xml(L"<x/>");
    struct Print {
        int slot;
        std::function<HRESULT(BSTR*)> call;
        const wchar_t* title;  // of the printable text; nullptr: the text stays as it was
        const char* traced;    // the report engine's line
    };
    // Five slots of the bridge do something. Those with a title return a text containing it. Slots
    // 8 and 10 also return kOk and reach the report engine, but leave the text null, so their
    // trace line is what shows that they ran.
    const Print prints[] = {
        {5, [&](BSTR* t) { return bridge->PrintMethod(xml.p, nullptr, 0, t); }, L"HS Instrument Method", "Entering PrintMethod"},
        {8, [&](BSTR* t) { return bridge->PrintMethodParameters(xml.p, 0, t); }, nullptr, "Entering PrintMethodParameters"},
        {10, [&](BSTR* t) { return bridge->PrintFunction(xml.p, xml.p, 0, t); }, nullptr, "Entering PrintFunction"},
        {21, [&](BSTR* t) { return bridge->PrintPostRunReport(xml.p, 0, t); }, L"HS Post-Run Report", "Entering PrintPostRunReport"},
        {23, [&](BSTR* t) { return bridge->PrintConfiguration(xml.p, t); }, L"HS Instrument Configuration", "Entering PrintConfiguration"},
    };
    for (const Print& p : prints) {
        SCOPED_TRACE("slot " + std::to_string(p.slot));
        BSTR text = nullptr;
        EXPECT_EQ(p.call(&text), kOk);
        if (p.title) {
            EXPECT_NE(plat::BstrText(text).find(p.title), std::wstring::npos) << plat::ToUtf8(plat::BstrText(text));
        } else {
            EXPECT_EQ(text, nullptr);
        }
        plat::SysFreeString(text);
        // The trace is taken once in each round, so a line left by an earlier row cannot satisfy a
        // later one.
        const std::string trace = NewTrace();
        EXPECT_NE(trace.find(p.traced), std::string::npos) << trace;
    }
    // The other 21 slots: not implemented, and their out-values untouched.
    char c = 'x';
    int32_t n = 7;
    // The address of a local number stands in for a string. It is good for comparing and nothing
    // else: `t` must not be read as text or passed to SysFreeString, which is why this part uses
    // no Text object.
    BSTR sentinel = reinterpret_cast<BSTR>(&n);
    BSTR t = sentinel;
    // With the five above, these make up the 26 methods. They share `c`, `n` and `t`, so the
    // comparisons after the loop cover all the calls at once: a changed value tells that some slot
    // wrote to it, but not which one.
    const std::pair<int, std::function<HRESULT()>> others[] = {
        {3, [&] { return bridge->Identify(xml.p, 0); }},
        {4, [&] { return bridge->RetrieveMethod(&t); }},
        {6, [&] { return bridge->SetupMethod(xml.p, 0, 0, xml.p); }},
        {7, [&] { return bridge->SupplyMethodParameters(xml.p); }},
        {9, [&] { return bridge->AtMethodConditions(&c); }},
        {11, [&] { return bridge->RunFunctions(xml.p); }},
        {12, [&] { return bridge->EnableRun(0, 1.0f); }},
        {13, [&] { return bridge->TriggerMethod(); }},
        {14, [&] { return bridge->Stop(0); }},
        {15, [&] { int16_t k = 7; return bridge->Describe(&n, &k, nullptr); }},
        {16, [&] { return bridge->GetStatusDetail(&n, &c, &t); }},
        {17, [&] { return bridge->GetStatus(&n, &c); }},
        {18, [&] { return bridge->GetErrorInfo(&n, nullptr); }},
        {19, [&] { return bridge->ShowControlPanel(1); }},
        {20, [&] { return bridge->GetPostRunReport(&t); }},
        {22, [&] { return bridge->GetConfiguration(&t); }},
        {24, [&] { return bridge->GetFunctions(&n, nullptr); }},
        {25, [&] { return bridge->GetInstrumentImages(0, &n, nullptr); }},
        {26, [&] { return bridge->Terminate(); }},
        {27, [&] { return bridge->RequestExclusive(xml.p, &c, &t); }},
        {28, [&] { return bridge->ReleaseExclusive(); }},
    };
    for (const auto& [slot, call] : others) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(call(), kNotImpl);
    }
    EXPECT_EQ(t, sentinel);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(n, 7);
    // A refused call must not leave a line in the trace either, so the bridge has to answer
    // without going to the report engine.
    EXPECT_EQ(NewTrace(), "");

    Ptr<sl::ISupportErrorInfo> errorInfo;
    ASSERT_EQ(bridge->QueryInterface(sl::IID_ISupportErrorInfo, errorInfo.Put()), kOk);
    // ISupportErrorInfo answers yes with kOk and no with kFalse. The bridge claims error
    // information for its own interface and not for IInstrument, though it offers both.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(sl::IID_IPrintReport_InterfaceHS), kOk);  // slot 3
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(sl::IID_IInstrument), kFalse);
}

TEST_F(BridgeVtable, EverySlotOfTheReportGate) {
    const plat::clr::Assembly& engine =
        plat::clr::Assembly::LoadFrom(plat::FromUtf8(std::string(SVX_INSTRUMENTS_DIR) + "/HSReportEngine.dll"));
    // `gate` is a plain pointer obtained from this object and holds no reference, so `object` has
    // to stay alive to the end of the test.
    std::shared_ptr<plat::clr::Object> object = engine.CreateInstance(L"ReportGate");
    auto* gate = static_cast<sl::IReportGate*>(object->Cast("HSReportEngine.IReportGate"));
    ASSERT_NE(gate, nullptr);
    NewTrace();
    // An empty document is still rendered under its title. The three titles differ, so two
    // exchanged slots would each give the wrong one.
    EXPECT_NE(gate->GetPrintableMethod(L"").find(L"HS Instrument Method"), std::wstring::npos);
    EXPECT_NE(gate->GetPrintablePostRunReport(L"").find(L"HS Post-Run Report"), std::wstring::npos);
    EXPECT_NE(gate->GetPrintableConfiguration(L"").find(L"HS Instrument Configuration"), std::wstring::npos);
    gate->PrintToTrace(L"a line of the gate's own");
    EXPECT_NE(NewTrace().find("a line of the gate's own"), std::string::npos);
}

// ---- the print-report object of another vendor, as the driver calls it ----

class StdPrintReport : public Installation {
protected:
    void SetUp() override {
        Installation::SetUp();
        if (HasFatalFailure()) return;
        // The braced text is used both as the key's name under CLSID and as the value the driver
        // reads, so it is made once.
        const std::wstring clsid = plat::GuidToString(kStdPrinterClsid);
        ASSERT_EQ(plat::reg::SetString(plat::reg::Root::ClassesRoot, L"CLSID\\" + clsid + L"\\InprocServer32", L"",
                                       plat::FromUtf8(SVX_STD_PRINTER_PATH)),
                  plat::reg::Status::Ok);
        ASSERT_EQ(plat::reg::SetString(plat::reg::Root::LocalMachine, kInstrumentsKey, L"HSReportDriverCLSID", clsid),
                  plat::reg::Status::Ok);
        // The test loads the library itself to reach two exports that are not part of COM: the
        // journal of calls and the number of living objects.
        plat::InprocServer* server = nullptr;
        ASSERT_EQ(plat::LoadInprocServer(plat::FromUtf8(SVX_STD_PRINTER_PATH), &server), kOk);
        m_journal = reinterpret_cast<const wchar_t* (*)()>(server->Export("SvxStdPrinterJournal"));
        m_live = reinterpret_cast<int (*)()>(server->Export("SvxStdPrinterLive"));
        // Reading the journal also empties it: each case below expects its own calls and nothing
        // earlier. This first reading drops whatever was left by a previous test.
        m_journal();
    }

    const wchar_t* (*m_journal)() = nullptr;
    int (*m_live)() = nullptr;
};

TEST_F(StdPrintReport, TheDriverCallsItsPrintSlots) {
    // The driver is used without Identify, so printing has to work with no instrument attached.
    Ptr<sl::IInstrument> driver;
    Create(kDriverProgId, sl::IID_IInstrument, driver);
    Text xml(L"<doc/>"), second(L"second");
    struct Case {
        std::function<HRESULT(BSTR*)> call;
        const wchar_t* printed;
        const wchar_t* journal;
    };
    // Each journal shows a full life: the driver creates the print object for one call and
    // releases it before returning. For the method print, the second text goes in as "second" but
    // reaches the object as <null>, while the number 2 is passed on unchanged.
    const Case cases[] = {
        {[&](BSTR* t) { return driver->PrintMethod(xml.p, second.p, 2, t); }, L"standard method print",
         L"CreateInstance\nPrintMethod(\"<doc/>\", <null>, 2)\nRelease: last\n"},
        {[&](BSTR* t) { return driver->PrintPostRunReport(xml.p, 3, t); }, L"standard report print",
         L"CreateInstance\nPrintPostRunReport(\"<doc/>\", 3)\nRelease: last\n"},
        {[&](BSTR* t) { return driver->PrintConfiguration(xml.p, t); }, L"standard configuration print",
         L"CreateInstance\nPrintConfiguration(\"<doc/>\")\nRelease: last\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.printed));
        Text printed;
        EXPECT_EQ(c.call(printed.Put()), kOk);
        EXPECT_EQ(printed.str(), c.printed);
        EXPECT_EQ(plat::ToUtf8(m_journal()), plat::ToUtf8(c.journal));
        // "Release: last" in the journal and a count of zero have to agree. A reference kept by
        // the driver would leave one object alive here.
        EXPECT_EQ(m_live(), 0);
    }
}

// ---- the editor control and its container ----

// A container's site compiled to the standard; it journals what the control asks.
class StdSite final : public sl::IControlSite {
public:
    explicit StdSite(plat::ui::HWND window) : m_window(window) {}
    HRESULT QueryInterface(const sl::GUID& iid, void** object) override {
        *object = nullptr;
        // The out-pointer is already null at this point, as COM asks of a refused request. The
        // site offers two interfaces and no more, so a control that depended on another one would
        // show it here.
        if (!(iid == sl::IID_IUnknown) && !(iid == sl::IID_IControlSite)) return sl::kNoInterface;
        *object = static_cast<sl::IControlSite*>(this);
        AddRef();
        return kOk;
    }
    // The count is kept for the test to inspect and does not rule the site's life. Release at zero
    // deletes nothing, because the fixture's unique_ptr owns the object.
    sl::ULONG AddRef() override { return ++m_refs; }
    sl::ULONG Release() override { return --m_refs; }  // the test owns the site
    HRESULT GetWindow(plat::ui::HWND* hwnd) override {
        journal += "GetWindow\n";
        *hwnd = m_window;
        return kOk;
    }
    HRESULT FireEvent(sl::DISPID dispid, sl::DISPPARAMS*) override {
        journal += "FireEvent " + std::to_string(dispid) + "\n";
        return kOk;
    }
    // IUnknown takes slots 0 to 2, GetWindow is 3 and FireEvent 4, so the traps begin at 5. A
    // method added to the interface above would need this number raised.
    STDLAYOUT_TRAPS(5)

    static HRESULT TrappedSlot(int slot) {
        // ADD_FAILURE lets the function go on, so the control still gets an ordinary refusal and
        // the test can end in order.
        ADD_FAILURE() << "the control called slot " << slot << " of its site";
        return kNotImpl;
    }
    std::string journal;
    // It starts at zero and not at the usual one, as the test holds no counted reference. Zero in
    // TearDown then means that the control gave back every reference it took.
    sl::ULONG m_refs = 0;

private:
    plat::ui::HWND m_window;
};

class EditorVtable : public Installation, public testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override {
        Installation::SetUp();
        if (HasFatalFailure()) return;
        m_window = plat::ui::CreateWindowObject(plat::ui::WindowClass::Generic, nullptr, 1, 0, {0, 0, 640, 480});
        // The site keeps the container's window and hands it out through GetWindow, so the window
        // has to exist first.
        m_site = std::make_unique<StdSite>(m_window);
        Create(GetParam(), sl::IID_IUnknown, m_control);
        ASSERT_EQ(m_control->QueryInterface(sl::IID_IHostedControl, m_hosted.Put()), kOk);
        ASSERT_EQ(m_control->QueryInterface(sl::IID_IEditManager, m_editor.Put()), kOk);
    }
    void TearDown() override {
        // The order matters. Taking the site away makes the control drop its reference; then the
        // control's own pointers are released; after that the site's count is compared with zero,
        // and the window goes last. The tests for null cover a SetUp that stopped half way.
        if (m_hosted.p) m_hosted->SetClientSite(nullptr);
        m_editor.Reset();
        m_hosted.Reset();
        m_control.Reset();
        if (m_site) {
            EXPECT_EQ(m_site->m_refs, 0u);
        }
        if (m_window) plat::ui::DestroyWindow(m_window);
        Installation::TearDown();
    }
    // The control's window, activated in the test's container.
    plat::ui::HWND Activate() {
        // The site has to be set before activation, because activating asks it for the parent
        // window. The checks are EXPECTs, as the function returns a value, so callers must test
        // the window for null.
        EXPECT_EQ(m_hosted->SetClientSite(m_site.get()), kOk);  // slot 3
        EXPECT_EQ(m_hosted->InPlaceActivate(), kOk);            // slot 4
        plat::ui::HWND window = nullptr;
        EXPECT_EQ(m_hosted->GetControlWindow(&window), kOk);    // slot 7
        return window;
    }

    plat::ui::HWND m_window = nullptr;
    std::unique_ptr<StdSite> m_site;
    Ptr<sl::IUnknown> m_control;
    Ptr<sl::IHostedControl> m_hosted;
    Ptr<sl::IEditManager> m_editor;
};

TEST_P(EditorVtable, TheControlSitsInAStandardContainer) {
    const plat::ui::HWND window = Activate();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Parent(), m_window);
    // The comparison is with the whole journal: activation asks for the window exactly once and
    // fires no event.
    EXPECT_EQ(m_site->journal, "GetWindow\n");
    uint32_t status = 0;
    EXPECT_EQ(m_hosted->GetMiscStatus(&status), kOk);  // slot 6
    EXPECT_EQ(status, 0x20191u);
    // The drawing records what is painted into it, so the area can be checked as text: the
    // rectangle {0, 0, 40, 30} has to appear as a fill of 40x30 at 0,0.
    plat::ui::Drawing drawing;
    EXPECT_EQ(m_hosted->Draw(&drawing, {0, 0, 40, 30}), kOk);  // slot 5: the white area
    EXPECT_NE(drawing.Describe().find(L"fill 0,0 40x30"), std::wstring::npos) << plat::ToUtf8(drawing.Describe());
}

// The editor's IDispatch slots before Invoke: no type information, and the
// dispinterface's member `member` by its dispatch id.
void ExpectDispatchSlots3To5(sl::IDispatch& dispatch, const wchar_t* member, sl::DISPID expected) {
    // Count, info and id each start with a value that differs from the expected one, so a method
    // that returns success without writing its result is caught.
    uint32_t count = 7;
    EXPECT_EQ(dispatch.GetTypeInfoCount(&count), kOk);  // slot 3
    EXPECT_EQ(count, 0u);
    void* info = &count;
    EXPECT_EQ(dispatch.GetTypeInfo(0, 0, &info), kBadIndex);  // slot 4
    EXPECT_EQ(info, nullptr);
    // The interface takes pointers to writable text, so the constant name is copied into a string
    // of the function's own.
    std::wstring name(member);
    wchar_t* names[] = {name.data()};
    sl::DISPID id = -7;
    EXPECT_EQ(dispatch.GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id), kOk);  // slot 5
    EXPECT_EQ(id, expected);
}

TEST_P(EditorVtable, EverySlotOfIEditManager) {
    // The calls build on each other: EditMethod opens the dialog, the calls on slots 8, 11 and 10
    // follow while it is open, and CancelEdit comes last because it takes the dialog away.
    const plat::ui::HWND window = Activate();
    ASSERT_NE(window, nullptr);
    ExpectDispatchSlots3To5(*m_editor.p, L"ValidateAndReturn", 2);
    sl::DISPPARAMS none;
    sl::VARIANT result;
    EXPECT_EQ(m_editor->Invoke(4, plat::GUID_NULL, 0, plat::DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              kMemberNotFound);  // slot 6: CancelEdit has no entry
    NewTrace();

    Text methodName(L"Method 1"), empty;
    // -7 is neither the expected 0 nor a plausible answer, so the comparison also proves that the
    // value was written. The same is done for `function` and `modified`.
    int32_t opened = -7;
    EXPECT_EQ(m_editor->EditMethod(methodName.p, empty.p, empty.p, 0, &opened), kOk);  // slot 7
    EXPECT_EQ(opened, 0);
    EXPECT_NE(NewTrace().find("Start Of: CSVXMethodEditorCtrl::EditMethod()"), std::string::npos);
    // Counted while the dialog is open. The control's window may have other children, so the test
    // compares counts and does not expect zero after CancelEdit.
    const size_t withDialog = window->Children().size();
    EXPECT_GT(withDialog, 0u);

    int32_t function = -7;
    EXPECT_EQ(m_editor->EditFunction(1, empty.p, empty.p, 0, &function), kOk);  // slot 8
    EXPECT_EQ(function, 0);

    int32_t modified = -7;
    EXPECT_EQ(m_editor->IsModified(&modified), kOk);  // slot 11
    // Either answer is accepted, as the point is that the slot ran and wrote a proper truth value
    // over the -7.
    EXPECT_TRUE(modified == 0 || modified == 1) << modified;

    Text method;
    EXPECT_EQ(m_editor->ValidateAndReturn(0, method.Put()), kOk);  // slot 10
    EXPECT_NE(method.str().find(L"<"), std::wstring::npos) << plat::ToUtf8(method.str());
    EXPECT_NE(NewTrace().find("Start Of: CSVXMethodEditorCtrl::ValidateAndReturn()"), std::string::npos);

    EXPECT_EQ(m_editor->CancelEdit(0), kOk);  // slot 9: the editor dialog goes
    // Exactly one child fewer than with the dialog open. This also shows that the calls in
    // between, EditFunction among them, left no additional window behind.
    EXPECT_EQ(window->Children().size(), withDialog - 1);
}

// The control's own dispatch interface (the dispinterface of its type library).
TEST_P(EditorVtable, EverySlotOfTheControlsIDispatch) {
    ASSERT_NE(Activate(), nullptr);
    Ptr<sl::IDispatch> dispatch;
    ASSERT_EQ(m_control->QueryInterface(sl::IID_IDispatch, dispatch.Put()), kOk);
    ExpectDispatchSlots3To5(*dispatch.p, L"EditMethod", 1);
    NewTrace();
    // EditMethod(name, method, configuration, bNoContainer), the last argument first.
    Text methodName(L"Method 1"), empty;
    // IDispatch passes arguments in reverse, so args[3] is the name, args[2] the method, args[1]
    // the configuration and args[0] the flag bNoContainer. The strings are lent: both empty
    // arguments share one BSTR, and the Text objects free them at the end.
    sl::VARIANT args[4];
    args[0].vt = plat::VT_I4;
    args[0].lVal = 0;
    for (int i : {1, 2}) {
        args[i].vt = plat::VT_BSTR;
        args[i].bstrVal = empty.p;
    }
    args[3].vt = plat::VT_BSTR;
    args[3].bstrVal = methodName.p;
    sl::DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = 4;
    sl::VARIANT result;
    // The id 1 is the one that GetIDsOfNames was expected to give for EditMethod above. The value
    // that the direct call writes to its last out-argument comes back here as the variant's
    // result.
    EXPECT_EQ(dispatch->Invoke(1, plat::GUID_NULL, 0, plat::DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              kOk);  // slot 6
    EXPECT_EQ(result.vt, plat::VT_I4);
    EXPECT_EQ(result.lVal, 0);
    EXPECT_NE(NewTrace().find("Start Of: CSVXMethodEditorCtrl::EditMethod()"), std::string::npos);
}

// The name compares pointers and not text. That works because the parameters are these very
// arrays; an equal string from elsewhere would be named "Lark".
INSTANTIATE_TEST_SUITE_P(Models, EditorVtable, testing::Values(kHeronProgId, kLarkProgId),
                         [](const auto& param) { return param.param == kHeronProgId ? "Heron" : "Lark"; });

class PropertyPageVtable : public Installation {};

TEST_F(PropertyPageVtable, EverySlotOfThePropertyPage) {
    Ptr<sl::IPropertyPageObject> page;
    Create(kPropPageClsid, sl::IID_IPropertyPageObject, page);
    Text title;
    plat::ui::Rect size;
    EXPECT_EQ(page->GetPageInfo(title.Put(), &size), kOk);  // slot 3
    EXPECT_EQ(title.str(), L"Method Editor");
    // The page gets a parent with no other children, so the counts are exact: one after Activate
    // and none after Deactivate. The parent is destroyed after the page has removed its window
    // from it.
    const plat::ui::HWND parent =
        plat::ui::CreateWindowObject(plat::ui::WindowClass::Generic, nullptr, 1, 0, {0, 0, 400, 300});
    EXPECT_EQ(page->Activate(parent), kOk);  // slot 4
    EXPECT_EQ(parent->Children().size(), 1u);
    EXPECT_EQ(page->Deactivate(), kOk);  // slot 5
    EXPECT_EQ(parent->Children().size(), 0u);
    plat::ui::DestroyWindow(parent);
}

}  // namespace
