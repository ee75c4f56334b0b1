// A print-report object compiled to the COM standard (StandardLayout.h, not our
// interface headers), with its class factory: what a print-report class of
// another vendor looks like to the driver. It journals every call it receives.
// Calls past the end of a vtable land in trap slots that journal their number,
// so a caller that counts slots differently is seen, not a crash.
#include <atomic>
#include <mutex>
#include <string>

#include "host/tests/StandardLayout.h"

using namespace stdlayout;

namespace {

// The one class this library serves; DllGetClassObject refuses any other identifier.
constexpr GUID kClsid = Iid("{6C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F}");

// Guards g_journal, which is appended to and cleared through separate entry points; g_live is
// atomic and needs no lock.
std::mutex g_mutex;
std::wstring g_journal;
// Counts the StdPrinter objects only, not the factories.
std::atomic<int> g_live{0};

void Record(const std::wstring& line) {
    std::lock_guard lock(g_mutex);
    g_journal += line + L"\n";
}

// The quotes tell an empty string, "", from a null one, <null>. COM treats the two alike, so the
// journal is where the difference shows.
std::wstring Arg(BSTR text) { return text ? L"\"" + plat::BstrText(text) + L"\"" : L"<null>"; }

// The trap macro's calls find this function by ordinary name lookup, as neither class has a member
// of that name.
HRESULT TrappedSlot(int slot) {
    Record(L"slot " + std::to_wstring(slot));
    return kNotImpl;
}

class StdPrinter final : public SingleInterface<StdPrinter, IInstrument, IID_IInstrument> {
public:
    StdPrinter() { ++g_live; }

    // The call is journaled before `printable` is checked, so one with a null pointer is recorded
    // too. With a null `second` and type 1 the line reads PrintMethod("...", <null>, 1).
    HRESULT PrintMethod(BSTR method, BSTR second, int32_t type, BSTR* printable) override {
        Record(L"PrintMethod(" + Arg(method) + L", " + Arg(second) + L", " + std::to_wstring(type) + L")");
        return Hand(L"standard method print", printable);
    }
    HRESULT PrintPostRunReport(BSTR report, int32_t type, BSTR* printable) override {
        Record(L"PrintPostRunReport(" + Arg(report) + L", " + std::to_wstring(type) + L")");
        return Hand(L"standard report print", printable);
    }
    HRESULT PrintConfiguration(BSTR configuration, BSTR* printable) override {
        Record(L"PrintConfiguration(" + Arg(configuration) + L")");
        return Hand(L"standard configuration print", printable);
    }

    // Every other method journals its name only.
    HRESULT Identify(BSTR, int32_t) override { return Other(L"Identify"); }
    HRESULT RetrieveMethod(BSTR*) override { return Other(L"RetrieveMethod"); }
    HRESULT SetupMethod(BSTR, char, char, BSTR) override { return Other(L"SetupMethod"); }
    HRESULT SupplyMethodParameters(BSTR) override { return Other(L"SupplyMethodParameters"); }
    HRESULT PrintMethodParameters(BSTR, int32_t, BSTR*) override { return Other(L"PrintMethodParameters"); }
    HRESULT AtMethodConditions(char*) override { return Other(L"AtMethodConditions"); }
    HRESULT PrintFunction(BSTR, BSTR, int32_t, BSTR*) override { return Other(L"PrintFunction"); }
    HRESULT RunFunctions(BSTR) override { return Other(L"RunFunctions"); }
    HRESULT EnableRun(char, float) override { return Other(L"EnableRun"); }
    HRESULT TriggerMethod() override { return Other(L"TriggerMethod"); }
    HRESULT Stop(int32_t) override { return Other(L"Stop"); }
    HRESULT Describe(void*, int16_t*, GUID**) override { return Other(L"Describe"); }
    HRESULT GetStatusDetail(int32_t*, char*, BSTR*) override { return Other(L"GetStatusDetail"); }
    HRESULT GetStatus(int32_t*, char*) override { return Other(L"GetStatus"); }
    HRESULT GetErrorInfo(int32_t*, void**) override { return Other(L"GetErrorInfo"); }
    HRESULT ShowControlPanel(char) override { return Other(L"ShowControlPanel"); }
    HRESULT GetPostRunReport(BSTR*) override { return Other(L"GetPostRunReport"); }
    HRESULT GetConfiguration(BSTR*) override { return Other(L"GetConfiguration"); }
    HRESULT GetFunctions(int32_t*, void**) override { return Other(L"GetFunctions"); }
    HRESULT GetInstrumentImages(int32_t, int32_t*, uint8_t**) override { return Other(L"GetInstrumentImages"); }
    HRESULT Terminate() override { return Other(L"Terminate"); }
    HRESULT RequestExclusive(BSTR, char*, BSTR*) override { return Other(L"RequestExclusive"); }
    HRESULT ReleaseExclusive() override { return Other(L"ReleaseExclusive"); }
    // IInstrument ends at slot 28, so the first trap is 29. A call to slot 30 lands in Trap1,
    // journals "slot 30" and returns kNotImpl.
    STDLAYOUT_TRAPS(29)

private:
    // Inside the class the bare name means this very base, which needs access to the private
    // destructor to delete the object in Release.
    friend SingleInterface;
    // Runs inside the last Release, so the journal shows when the caller let go of its last
    // reference, and after which calls.
    ~StdPrinter() {
        Record(L"Release: last");
        --g_live;
    }
    // Leaves the caller's result pointers untouched; only the return code tells that nothing was
    // delivered.
    static HRESULT Other(const wchar_t* name) {
        Record(name);
        return kNotImpl;
    }
    // Allocates a new string for each call, which passes to the caller to free.
    static HRESULT Hand(const wchar_t* text, BSTR* printable) {
        if (!printable) return kPointer;
        *printable = plat::SysAllocString(text);
        return kOk;
    }
};

class StdPrinterFactory final : public SingleInterface<StdPrinterFactory, IClassFactory, IID_IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        Record(L"CreateInstance");
        if (!object) return kPointer;
        *object = nullptr;
        // Aggregation is refused because StdPrinter has no way to pass its IUnknown calls on to an
        // outer object.
        if (outer) return kNoAggregation;
        StdPrinter* printer = new StdPrinter;
        // The count starts at 0, so this reference holds the object during the query. On success
        // it goes 1, 2 and back to 1, the caller's. For an identifier that is refused it goes from
        // 1 to 0: the Release deletes the printer, journals "Release: last", and `object` stays
        // null.
        printer->AddRef();
        const HRESULT hr = printer->QueryInterface(iid, object);
        printer->Release();
        return hr;
    }
    HRESULT LockServer(int32_t) override { return kOk; }
    // IClassFactory adds two methods to the three of IUnknown, so its last slot is 4.
    STDLAYOUT_TRAPS(5)

private:
    friend SingleInterface;
    ~StdPrinterFactory() = default;
};

}  // namespace

// extern "C" keeps the name unmangled so that it can be looked up by name, and the visibility
// attribute exports it even when the library is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const GUID& clsid, REFIID iid,
                                                                              void** object) {
    if (!object) return kPointer;
    *object = nullptr;
    if (!(clsid == kClsid)) return kClassNotAvailable;
    // Handled as in CreateInstance: the temporary reference is dropped at the end, which leaves
    // the caller's alone or deletes the factory if `iid` was refused.
    StdPrinterFactory* factory = new StdPrinterFactory;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

// The 1 has the value of kFalse: a success code that means "not yet", given while a printer is
// alive.
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_live == 0 ? kOk : 1; }

// The journal since the last call (the test reads and clears it).
extern "C" __attribute__((visibility("default"))) const wchar_t* SvxStdPrinterJournal() {
    // Static, so the returned pointer stays valid after the call; the next call overwrites the
    // text, and a caller that wants to keep it copies it first.
    static std::wstring copy;
    // Held over both the copy and the clear, so a line recorded meanwhile by another thread is not
    // lost between them.
    std::lock_guard lock(g_mutex);
    copy = g_journal;
    g_journal.clear();
    return copy.c_str();
}

// Lets a test see whether every printer was released: the number is 0 only when each destructor
// has run.
extern "C" __attribute__((visibility("default"))) int SvxStdPrinterLive() { return g_live; }
