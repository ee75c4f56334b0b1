/*
 * Registers or unregisters the deliverables by loading each library and calling its own export,
 * and writes or deletes the registry values that belong to the host. Install and Remove both start
 * with a check of the registry file and return that one failed step if it is unusable. After that
 * they go on past a failed step, so the returned list shows what became of each part. Remove works
 * through the libraries in the reverse order of Install, then deletes the host's values, and last
 * the keys left empty.
 */
#include "host/HostSetup.h"

#include <algorithm>

#include "hostapi/HostInstallation.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "simulator/ComPortRegistration.h"
#include "xmlmodel/NQXSVXCommon.h"

#ifndef SVX_HOST_DELIVERABLES
#define SVX_HOST_DELIVERABLES ""
#endif

namespace svxhost {

namespace reg = plat::reg;

namespace {

constexpr const wchar_t* kInstrumentsKey = CNQXSVXCommon::kInstrumentsKey;
// The print-report object's class (HSPrintBridge).
constexpr wchar_t kPrintReportClsid[] = L"{84F3BB69-24C3-441E-BE9E-25D530377CDC}";
// An English installation: no language library is chosen.
constexpr wchar_t kSetupVersion[] = L"5.00 E";

struct HostValue {
    const wchar_t* key;
    const wchar_t* name;
};
// The values that Remove deletes, each with the key it stands under.
constexpr HostValue kHostValues[] = {
    {kInstrumentsKey, L"HSReportDriverCLSID"},
    {kInstrumentsKey, L"HTMLDirectory"},
    {hostapi::kEmpowerKey, L"BinDirectory"},
};

// Splits at commas and drops empty parts: "a,,b" gives "a" and "b", and an empty list gives
// nothing. Without a further comma `end` becomes the list's size, so `start` moves one past it and
// the loop ends.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string StatusText(reg::Status status) {
    switch (status) {
        case reg::Status::Ok: return "ok";
        case reg::Status::NotFound: return "not found";
        case reg::Status::MoreData: return "too long";
        case reg::Status::Malformed: return "the registry file is malformed: " + plat::ToUtf8(reg::LastError());
        case reg::Status::IoError: return "the registry file cannot be written: " + plat::ToUtf8(reg::LastError());
        case reg::Status::AccessDenied: return "access denied";
        case reg::Status::HasSubkeys: return "the key has subkeys";
        case reg::Status::TypeMismatch: return "the value is not text";
    }
    return "failed";
}

// The registry file's own problem (it cannot be parsed, or its folder may not
// be written) as the one step of a setup that does nothing else.
bool RegistryProblem(std::vector<SetupStep>& steps) {
    if (reg::CheckFile(true) == reg::Status::Ok) return false;
    steps.push_back(SetupStep{"registry", false, plat::ToUtf8(reg::LastError())});
    return true;
}

// Serial-port entries that simulators killed before they could remove them
// left behind.
void RemoveEntriesOfGoneSimulators(std::vector<SetupStep>& steps) {
    // Adds one successful step for each removed entry and none when there was nothing to remove; a
    // failure becomes a single failed step.
    std::vector<std::string> removed;
    if (const reg::Status status = svxsim::RemoveEntriesOfGoneOwners(removed); status != reg::Status::Ok) {
        steps.push_back(SetupStep{"SERIALCOMM", false, StatusText(status)});
        return;
    }
    for (const std::string& entry : removed)
        steps.push_back(SetupStep{"SERIALCOMM", true, "removed " + entry + ", whose simulator is no longer running"});
}

// The keys that setup and the deliverables' registrations create, deepest
// first: a removal deletes those it leaves empty.
constexpr const wchar_t* kOwnKeys[] = {
    kInstrumentsKey,
    hostapi::kEmpowerKey,
    L"SOFTWARE\\Waters",
    L"SOFTWARE\\Classes\\CLSID",
    L"SOFTWARE\\Classes\\TypeLib",
    L"SOFTWARE\\Classes\\Interface",
    L"SOFTWARE\\Classes\\AppID",
    L"SOFTWARE\\Classes",
    L"SOFTWARE",
};

reg::Status RemoveEmptyOwnKeys() {
    return reg::Transaction([] {
        // Deleting a key can leave its parent empty, and the parent comes later in the list, so
        // one pass is enough. The first status other than Ok ends the pass and is handed back.
        for (const wchar_t* key : kOwnKeys)
            if (reg::Status status = reg::DeleteKeyIfEmpty(reg::Root::LocalMachine, key); status != reg::Status::Ok)
                return status;
        return reg::Status::Ok;
    });
}

SetupStep WriteValue(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
    // The detail starts as the written text and gives way to the reason when the write fails.
    SetupStep step{plat::ToUtf8(name), false, plat::ToUtf8(text)};
    const reg::Status status = reg::SetString(reg::Root::LocalMachine, key, name, text);
    step.ok = status == reg::Status::Ok;
    if (!step.ok) step.detail = StatusText(status);
    return step;
}

}  // namespace

CHostSetup::CHostSetup(std::wstring binFolder) : m_bin(std::move(binFolder)) {
    // The other methods rely on this last separator: CallExport appends the file name directly,
    // and BinDirectoryValue cuts one character off.
    if (!m_bin.empty() && m_bin.back() != L'/' && m_bin.back() != L'\\') m_bin += L'/';
}

const std::vector<std::string>& CHostSetup::Deliverables() {
    static const std::vector<std::string> list = SplitList(SVX_HOST_DELIVERABLES);
    return list;
}

std::wstring CHostSetup::BinDirectoryValue() const {
    // The folder without its last separator: "<host>/Empower/Bin".
    return m_bin.substr(0, m_bin.size() - 1);
}

std::wstring CHostSetup::InstrumentsFolder() const {
    // Cuts the three letters of "Bin" and puts the sibling folder's name there: "/x/Empower/Bin/"
    // becomes "/x/Empower/Bin", then "/x/Empower/", then "/x/Empower/Instruments". The folder's
    // own name therefore has to be three characters long.
    std::wstring bin = BinDirectoryValue();
    return bin.substr(0, bin.size() - 3) + L"Instruments";
}

// Loads the library from the Bin folder, looks the export up and calls it. A failure at any of the
// three points comes back as a step with ok false and its reason, so the caller can carry on with
// the next library.
SetupStep CHostSetup::CallExport(const std::string& file, const char* exportName) {
    SetupStep step{file, false, ""};
    plat::InprocServer* server = nullptr;
    std::wstring error;
    const plat::HRESULT loaded = plat::LoadInprocServer(m_bin + plat::Widen(file), &server, &error);
    if (plat::FAILED(loaded)) {
        step.detail = "cannot be loaded (" + plat::ToUtf8(plat::FormatHResult(loaded)) + "): " +
                      plat::ToUtf8(error);
        return step;
    }
    // DllRegisterServer and DllUnregisterServer have the same signature, so this one function type
    // serves both.
    auto entry = reinterpret_cast<plat::DllRegisterServerFn>(server->Export(exportName));
    if (!entry) {
        step.detail = std::string("has no ") + exportName;
        return step;
    }
    const plat::HRESULT hr = entry();
    step.ok = plat::SUCCEEDED(hr);
    step.detail = std::string(exportName) + (step.ok ? " succeeded" : " failed: " + plat::ToUtf8(plat::FormatHResult(hr)));
    return step;
}

std::vector<SetupStep> CHostSetup::Install() {
    std::vector<SetupStep> steps;
    if (RegistryProblem(steps)) return steps;
    RemoveEntriesOfGoneSimulators(steps);
    // The libraries are registered in list order, which Remove later reverses.
    for (const std::string& file : Deliverables()) steps.push_back(CallExport(file, "DllRegisterServer"));
    steps.push_back(WriteValue(kInstrumentsKey, L"HSReportDriverCLSID", kPrintReportClsid));
    steps.push_back(WriteValue(kInstrumentsKey, L"HTMLDirectory", InstrumentsFolder() + L"/HTML"));
    steps.push_back(WriteValue(hostapi::kEmpowerKey, L"BinDirectory", BinDirectoryValue()));
    // A language chosen by the user stays.
    std::wstring version;
    // The default is written only when no version can be read, so a second setup does not
    // overwrite the first one's value or the user's.
    if (!hostapi::ReadSetupVersion(version, 512))
        steps.push_back(WriteValue(hostapi::kEmpowerKey, L"SetupVersion", kSetupVersion));
    return steps;
}

std::vector<SetupStep> CHostSetup::Remove() {
    std::vector<SetupStep> steps;
    if (RegistryProblem(steps)) return steps;
    // Taken before the first step that may change the registry, so that the comparison at the end
    // also counts the removed serial-port entries.
    const uint64_t changesBefore = reg::ChangesWritten();
    RemoveEntriesOfGoneSimulators(steps);
    const auto& files = Deliverables();
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        SetupStep step = CallExport(*it, "DllUnregisterServer");
        // A library that cannot unregister (most often: it was not registered)
        // does not stop the removal of the others; the host's values below
        // tell whether the registry itself can be written.
        if (!step.ok) {
            // Marking the step as ok also keeps it from counting as a failure in the check at the
            // end, which decides whether the list is cleared.
            step.ok = true;
            step.detail += " (left as it was)";
        }
        steps.push_back(step);
    }
    for (const HostValue& value : kHostValues) {
        SetupStep step{plat::ToUtf8(value.name), false, "removed"};
        const reg::Status status = reg::DeleteValue(reg::Root::LocalMachine, value.key, value.name);
        // A value that is already missing is as good as removed, which lets a second removal
        // succeed.
        step.ok = status == reg::Status::Ok || status == reg::Status::NotFound;
        if (!step.ok) step.detail = StatusText(status);
        steps.push_back(step);
    }
    if (const reg::Status status = RemoveEmptyOwnKeys(); status != reg::Status::Ok)
        steps.push_back(SetupStep{"empty keys", false, StatusText(status)});
    // Nothing of the installation was there: no step to tell of.
    const bool allOk = std::all_of(steps.begin(), steps.end(), [](const SetupStep& step) { return step.ok; });
    // With nothing installed, the libraries' steps are marked ok, the values are not found and the
    // change count stays the same, so the list comes back empty. A failed step keeps the whole
    // list, even when nothing was changed.
    if (allOk && reg::ChangesWritten() == changesBefore) steps.clear();
    return steps;
}

}  // namespace svxhost
