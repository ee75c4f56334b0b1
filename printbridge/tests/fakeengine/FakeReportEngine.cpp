/*
 * Gives the bridge's tests a report engine whose failures they can switch on and whose calls they
 * can read back. Two exports serve the run time, naming the assembly and creating a gate for the
 * one type name it knows; three serve the tests. Gates read a shared mode of combinable bits and
 * write to a shared journal, which a mutex guards.
 */
#include "printbridge/tests/fakeengine/FakeReportEngine.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/Com.h"
#include "platform/Managed.h"
#include "reportengine/IReportGate.h"

namespace fakeengine {
namespace {

std::mutex g_mutex;
std::wstring g_journal, g_copy;
std::atomic<int> g_mode{kNormal};
std::atomic<int> g_live{0};

void Record(const std::wstring& entry) {
    std::lock_guard lock(g_mutex);
    g_journal += entry + L"\n";
}

class FakeGate final : public plat::clr::Object, public hsreport::IReportGate, public plat::clr::IDisposable {
public:
    FakeGate() {
        if (g_mode & kThrowInConstructor) throw std::runtime_error("the gate cannot be made");
        // Counted after the throw, because a constructor that throws gets no destructor call to
        // count down again.
        ++g_live;
    }
    ~FakeGate() override {
        Record(L"destroyed");
        --g_live;
    }
    void* Cast(std::string_view name) noexcept override {
        if (name == IReportGate::kTypeName) return static_cast<IReportGate*>(this);
        // The class does inherit the interface; denying it here is what makes the gate appear not
        // disposable.
        if (name == IDisposable::kTypeName && !(g_mode & kNotDisposable)) return static_cast<IDisposable*>(this);
        return nullptr;
    }
    std::wstring GetPrintableMethod(const std::wstring& xml) override { return Print(L"method", xml); }
    std::wstring GetPrintablePostRunReport(const std::wstring& xml) override { return Print(L"report", xml); }
    std::wstring GetPrintableConfiguration(const std::wstring& xml) override { return Print(L"configuration", xml); }
    void PrintToTrace(const std::wstring& text) override {
        if (g_mode & kThrowInTrace) throw std::runtime_error("no trace");
        Record(L"trace: " + text);
    }
    void Dispose() override { Record(L"dispose"); }

private:
    static std::wstring Print(const std::wstring& what, const std::wstring& xml) {
        // Recorded before the throw, so a failing print still shows in the journal.
        Record(what + L"[" + xml + L"]");
        if (g_mode & kThrowInPrint) throw plat::clr::Exception(L"the engine failed");
        return what + L"[" + xml + L"]";
    }
};

}  // namespace
}  // namespace fakeengine

using namespace fakeengine;

SVX_COM_EXPORT const wchar_t* SvxAssemblyName() { return hsreport::kAssemblyName; }

SVX_COM_EXPORT plat::clr::Object* SvxAssemblyCreateInstance(const wchar_t* type) {
    if (type && std::wstring_view(type) == hsreport::kReportGateType) return new FakeGate;
    return nullptr;
}

SVX_COM_EXPORT void SvxFakeEngineReset(int mode) {
    std::lock_guard lock(g_mutex);
    g_journal.clear();
    g_mode = mode;
}

SVX_COM_EXPORT const wchar_t* SvxFakeEngineJournal() {
    std::lock_guard lock(g_mutex);
    // The caller gets a pointer into this copy, which later entries in g_journal cannot move or
    // change.
    g_copy = g_journal;
    return g_copy.c_str();
}

SVX_COM_EXPORT int SvxFakeEngineLiveGates() { return g_live; }
