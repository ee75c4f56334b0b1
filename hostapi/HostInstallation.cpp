/*
 * Derives folder paths and a language choice from the running host program's path and from values
 * under one registry key. The functions that take their input as an argument only transform text;
 * the others fetch that input from the process or the registry. LoadHostLanguageLibrary chains
 * them: SetupVersion gives a language, the language a file name, and the Instruments folder in
 * front of it the path to load. Nothing is kept between calls.
 */
#include "hostapi/HostInstallation.h"

#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace hostapi {

std::wstring InstrumentsFolderOf(std::wstring_view hostProgramFolder) {
    // For "C:\Apps\Empower\Bin\" the match is at 8, so "C:\Apps\" is kept and the result is
    // "C:\Apps\Empower\Instruments\".
    const size_t at = hostProgramFolder.find(L"Empower");
    std::wstring folder(at == std::wstring_view::npos ? std::wstring_view{}
                                                      : hostProgramFolder.substr(0, at));
    folder += L"Empower\\Instruments\\";
    return folder;
}

std::wstring InstrumentsFolder() {
    std::wstring folder = plat::HostProgramFolder();
    if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) folder += L'\\';
    return InstrumentsFolderOf(folder);
}

bool ReadBinDirectory(std::wstring& out) {
    out.clear();
    plat::reg::Value value;
    if (plat::reg::QueryValue(plat::reg::Root::LocalMachine, kEmpowerKey, L"BinDirectory", value) !=
            plat::reg::Status::Ok ||
        value.type != plat::reg::ValueType::String)
        return false;
    out = std::move(value.text);
    return true;
}

std::wstring ReportEngineFolderOf(std::wstring_view binDirectory) {
    // The replacement brings its own backslash: "C:\Empower\Bin" becomes
    // "C:\Empower\Instruments\".
    return plat::ReplaceAll(binDirectory, L"Bin", L"Instruments\\");
}

bool ReadSetupVersion(std::wstring& out, size_t bufferBytes) {
    out.clear();
    std::wstring text;
    // QueryText is given a count of characters, not bytes: 512 bytes are 256 characters where
    // wchar_t has two bytes and 128 where it has four.
    const auto status = plat::reg::QueryText(plat::reg::Root::LocalMachine, kEmpowerKey,
                                             L"SetupVersion", text, bufferBytes / sizeof(wchar_t));
    if (status != plat::reg::Status::Ok) return false;
    out = std::move(text);
    return true;
}

HostLanguage HostLanguageOf(std::wstring_view setupVersion) {
    // Index 5 exists only from six characters on, so this test must precede the switch.
    if (setupVersion.size() <= 5) return HostLanguage::English;
    switch (setupVersion[5]) {
        case L'C': case L'c': return HostLanguage::Chinese;
        case L'J': case L'j': return HostLanguage::Japanese;
        case L'K': case L'k': return HostLanguage::Korean;
        default: return HostLanguage::English;
    }
}

std::wstring LanguageLibraryName(HostLanguage language) {
    switch (language) {
        case HostLanguage::Chinese: return L"SVXResourceCHT.dll";
        case HostLanguage::Japanese: return L"SVXResourceJPN.dll";
        case HostLanguage::Korean: return L"SVXResourceKOR.dll";
        case HostLanguage::English: break;
    }
    return L"";
}

bool LoadHostLanguageLibrary(plat::ResourceModule& module) {
    std::wstring version;
    // The result can be ignored: a failed read leaves the text empty, which selects English, whose
    // empty library name ends the function below without a load.
    ReadSetupVersion(version, 512);
    const std::wstring name = LanguageLibraryName(HostLanguageOf(version));
    if (name.empty()) return false;
    // The module refuses a relative folder: no library is searched for.
    return module.LoadLanguageLibrary(InstrumentsFolder() + name);
}

}  // namespace hostapi
