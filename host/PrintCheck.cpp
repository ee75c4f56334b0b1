/*
 * Follows the registry from the value that names the print-report class to the file that class
 * needs, and returns a sentence at the first broken link. Each step uses what an earlier one read,
 * so the order is fixed: class identifier, its registration, then, for the print bridge alone,
 * BinDirectory and the report engine.
 */
#include "host/PrintCheck.h"

#include "hostapi/HostInstallation.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Managed.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "reportengine/IReportGate.h"
#include "xmlmodel/NQXSVXCommon.h"

namespace svxhost {

namespace {

constexpr const wchar_t* kInstrumentsKey = CNQXSVXCommon::kInstrumentsKey;
constexpr wchar_t kPrintBridgeProgId[] = L"PrintReport_InterfaceHS";

std::string Utf8(const std::wstring& text) { return plat::ToUtf8(text); }

}  // namespace

std::string PrintProblem() {
    namespace reg = plat::reg;
    std::wstring text;
    if (reg::QueryString(reg::Root::LocalMachine, kInstrumentsKey, L"HSReportDriverCLSID", text) != reg::Status::Ok ||
        text.empty())
        return "the registry holds no HSReportDriverCLSID under HKEY_LOCAL_MACHINE\\" + Utf8(kInstrumentsKey) +
               " (svxhost setup writes it)";
    plat::CLSID clsid;
    if (!plat::ParseGuid(plat::Trim(text), clsid))
        return "HSReportDriverCLSID \"" + Utf8(text) + "\" is not a class identifier";
    const std::wstring classKey = L"CLSID\\" + plat::GuidToString(clsid) + L"\\InprocServer32";
    if (!reg::KeyExists(reg::Root::ClassesRoot, classKey))
        return "the print-report class " + Utf8(plat::GuidToString(clsid)) +
               " that HSReportDriverCLSID names is not registered";

    // The print bridge finds the report engine in the Instruments folder that
    // the host's BinDirectory gives.
    plat::CLSID bridge;
    // Another class than the bridge, or a bridge ProgID that does not resolve, ends the check here
    // with no problem told, because the BinDirectory steps below hold for the bridge only.
    if (plat::FAILED(plat::CLSIDFromProgID(kPrintBridgeProgId, &bridge)) || !(bridge == clsid)) return "";
    std::wstring bin;
    if (!hostapi::ReadBinDirectory(bin))
        return "the registry holds no BinDirectory under HKEY_LOCAL_MACHINE\\" + Utf8(hostapi::kEmpowerKey) +
               ", through which the print bridge finds the report engine";
    const std::wstring engine = plat::clr::PathCombine(hostapi::ReportEngineFolderOf(bin),
                                                       plat::clr::SimpleNameOf(hsreport::kAssemblyName) + L".dll");
    const std::wstring file = plat::InprocServerFilePath(engine);
    // A relative engine path is refused even if a file is found there, since it would depend on
    // the current folder.
    if (!plat::IsAbsolutePath(engine) || !plat::FileExists(file))
        return "no report engine at " + plat::ToNativePath(file) + " (BinDirectory is \"" + Utf8(bin) + "\")";
    return "";
}

}  // namespace svxhost
