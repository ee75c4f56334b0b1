/*
 * An in-process COM server that stands in for a print-report class. Its three working print
 * operations write their arguments to a shared journal and then answer as the current mode says: a
 * fixed text, a failure, or, for PrintMethod, a wait until the test lets it go. The exported
 * functions let a test steer the mode and read the journal from outside COM. To test a call in
 * progress, reset to kBlock, start PrintMethod on another thread, wait until it is blocked, then
 * unblock it. Mode and journal are shared by all objects of the module, so a test should reset
 * them first.
 */
#include "instrument/driver/tests/fakeprinter/FakePrinter.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "hostapi/HostInterfaces.h"
#include "platform/ComObject.h"
#include "platform/Format.h"

using namespace plat;
using namespace hostapi;

namespace fakeprinter {
namespace {

// Guards the journal, its copy and g_blocked. The mode is atomic as well, because the print
// operations read it without holding the lock.
std::mutex g_mutex;
std::wstring g_journal, g_copy;
std::atomic<int> g_mode{kAnswer};
// Serves both directions, a PrintMethod announcing that it waits and the test letting it go. Each
// wait tests its own predicate, so a wake-up meant for the other side does no harm.
std::condition_variable g_changed;
bool g_blocked = false;  // a PrintMethod waits (under g_mutex)
std::atomic<int> g_live{0};

// Text is quoted so that an empty string, written as two quotes, can be told from a null one.
std::wstring Arg(BSTR text) { return text ? L"\"" + BstrText(text) + L"\"" : L"<null>"; }

// Takes the lock itself, and std::mutex is not recursive, so it must not be called with g_mutex
// held.
void Record(const std::wstring& line) {
    std::lock_guard lock(g_mutex);
    g_journal += line + L"\n";
}

// Declared ahead because the class refers to its module, while the module's class table needs the
// complete class.
ComModule& TheModule();

class CFakePrinter : public ComObjectRoot<CFakePrinter>, public IInstrument {
public:
    static constexpr CLSID kClsid = fakeprinter::kClsid;
    static constexpr InterfaceEntry kInterfaces[] = {InterfaceEntryOf<CFakePrinter, IInstrument>()};
    static ComModule& Module() { return TheModule(); }
    static HRESULT UpdateRegistry(bool registering) {
        // The leading numbers give the nesting depth of each key. CLSID is the parent of all
        // registered classes and must survive unregistering; only the key below it belongs to this
        // class.
        static constexpr RegistrarEntry kScript[] = {
            {0, RegNode::NoRemoveKey, L"CLSID"},
            {1, RegNode::ForceRemoveKey, kClsidText, L"Fake print report"},
            {2, RegNode::Key, L"InprocServer32", L"%MODULE%"},
            {3, RegNode::Value, L"ThreadingModel", L"Both"},
        };
        return Module().UpdateRegistryFromScript(kScript, registering);
    }
    // Counts living objects for SvxFakePrinterLive, so a test can find a reference that was not
    // released.
    CFakePrinter() { ++g_live; }
    ~CFakePrinter() override { --g_live; }

    // The call is recorded before any waiting, so the journal already shows it while it is
    // blocked. If the mode changes between the first test and the lock, the predicate is already
    // true and the wait ends at once. The answer reads the mode again after the wait.
    HRESULT PrintMethod(BSTR method, BSTR second, _InstrPrintType type, BSTR* out) override {
        Record(FormatText(L"PrintMethod(%s, %s, %d)", {Arg(method), Arg(second), int(type)}));
        if (g_mode == kBlock) {
            std::unique_lock lock(g_mutex);
            g_blocked = true;
            g_changed.notify_all();
            g_changed.wait(lock, [] { return g_mode != kBlock; });
            g_blocked = false;
        }
        return Answer(L"printed method", out);
    }
    HRESULT PrintPostRunReport(BSTR report, _InstrPrintType type, BSTR* out) override {
        Record(FormatText(L"PrintPostRunReport(%s, %d)", {Arg(report), int(type)}));
        return Answer(L"printed report", out);
    }
    HRESULT PrintConfiguration(BSTR config, BSTR* out) override {
        Record(FormatText(L"PrintConfiguration(%s)", {Arg(config)}));
        return Answer(L"printed configuration", out);
    }

    // The remaining operations exist only to complete the interface and leave their out arguments
    // untouched.
    HRESULT Identify(BSTR, int32_t) override { return E_NOTIMPL; }
    HRESULT RetrieveMethod(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetupMethod(BSTR, char, char, BSTR) override { return E_NOTIMPL; }
    HRESULT SupplyMethodParameters(BSTR) override { return E_NOTIMPL; }
    HRESULT PrintMethodParameters(BSTR, _InstrPrintType, BSTR*) override { return E_NOTIMPL; }
    HRESULT AtMethodConditions(char*) override { return E_NOTIMPL; }
    HRESULT PrintFunction(BSTR, BSTR, _InstrPrintType, BSTR*) override { return E_NOTIMPL; }
    HRESULT RunFunctions(BSTR) override { return E_NOTIMPL; }
    HRESULT EnableRun(char, float) override { return E_NOTIMPL; }
    HRESULT TriggerMethod() override { return E_NOTIMPL; }
    HRESULT Stop(_InstrStopType) override { return E_NOTIMPL; }
    HRESULT Describe(_InstrDescription*, int16_t*, GUID**) override { return E_NOTIMPL; }
    HRESULT GetStatusDetail(_InstrStatus*, char*, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetStatus(_InstrStatus*, char*) override { return E_NOTIMPL; }
    HRESULT GetErrorInfo(int32_t*, _InstrErrorInfo**) override { return E_NOTIMPL; }
    HRESULT ShowControlPanel(char) override { return E_NOTIMPL; }
    HRESULT GetPostRunReport(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetConfiguration(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFunctions(int32_t*, _InstrFunction**) override { return E_NOTIMPL; }
    HRESULT GetInstrumentImages(_InstrImageType, int32_t*, BYTE**) override { return E_NOTIMPL; }
    HRESULT Terminate() override { return E_NOTIMPL; }
    HRESULT RequestExclusive(BSTR, char*, BSTR*) override { return E_NOTIMPL; }
    HRESULT ReleaseExclusive() override { return E_NOTIMPL; }

private:
    // On failure the caller's pointer is not written. On success the caller owns the new string
    // and must free it.
    static HRESULT Answer(const wchar_t* text, BSTR* out) {
        if (g_mode == kFail) return E_FAIL;
        *out = SysAllocString(text);
        return S_OK;
    }
};

constexpr ClassEntry kClasses[] = {ClassEntryOf<CFakePrinter>()};

ComModule& TheModule() {
    // Built on first use, which does not depend on the order in which static objects are
    // initialised.
    static ComModule module(kClasses);
    return module;
}

}  // namespace
}  // namespace fakeprinter

using namespace fakeprinter;

SVX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** result) {
    return TheModule().GetClassObject(clsid, iid, result);
}
SVX_COM_EXPORT HRESULT DllCanUnloadNow() { return TheModule().CanUnloadNow(); }
SVX_COM_EXPORT HRESULT DllRegisterServer() { return TheModule().RegisterServer(false); }
SVX_COM_EXPORT HRESULT DllUnregisterServer() { return TheModule().UnregisterServer(false); }

SVX_COM_EXPORT void SvxFakePrinterReset(int mode) {
    std::lock_guard lock(g_mutex);
    g_journal.clear();
    g_mode = mode;
}
// Returns at once if a PrintMethod is already waiting, so it does not matter which thread gets
// there first.
SVX_COM_EXPORT void SvxFakePrinterWaitUntilBlocked() {
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_blocked; });
}
SVX_COM_EXPORT void SvxFakePrinterUnblock() {
    // The mode changes under the lock so that a PrintMethod cannot test it, miss the notification
    // and then sleep on.
    std::lock_guard lock(g_mutex);
    g_mode = kAnswer;
    g_changed.notify_all();
}
SVX_COM_EXPORT const wchar_t* SvxFakePrinterJournal() {
    std::lock_guard lock(g_mutex);
    // Hands out a copy because later calls may append to the journal and move its buffer. The
    // pointer is good until the next call of this function.
    g_copy = g_journal;
    return g_copy.c_str();
}
SVX_COM_EXPORT int SvxFakePrinterLive() { return g_live; }
