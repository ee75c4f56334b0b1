// Facts of the host installation that the driver and the method editor derive
// in the same way: the Instruments folder found from the host program's path,
// the installation's SetupVersion, and the language it selects.
#pragma once

#include <string>
#include <string_view>

namespace plat {
class ResourceModule;
}

namespace hostapi {

// The host's installation key under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kEmpowerKey[] = L"SOFTWARE\\Waters\\Empower";

// The Instruments folder of the installation that holds `hostProgramFolder`:
// the folder cut just before its first "Empower" (case as written) followed by
// "Empower\Instruments\". Without "Empower" in the folder the result is the
// relative "Empower\Instruments\".
std::wstring InstrumentsFolderOf(std::wstring_view hostProgramFolder);
// The same for this process's host program.
std::wstring InstrumentsFolder();

// The installation's `BinDirectory` as text; false (and `out` empty) when the
// key or the value is missing or the value is not a text.
bool ReadBinDirectory(std::wstring& out);
// The Instruments folder that the print bridge looks in for the report engine:
// `binDirectory` with every "Bin" (case as written) replaced by "Instruments\".
std::wstring ReportEngineFolderOf(std::wstring_view binDirectory);

// `SetupVersion` read from the installation key into a zero-filled buffer of
// `bufferBytes` bytes; false (and `out` empty) when the key or value cannot be
// read.
bool ReadSetupVersion(std::wstring& out, size_t bufferBytes);

// The installation's language as SetupVersion's sixth character selects it
// (either case): 'C' Chinese, 'J' Japanese, 'K' Korean. A text of five
// characters or fewer, or any other sixth character, selects English.
enum class HostLanguage { English, Chinese, Japanese, Korean };
HostLanguage HostLanguageOf(std::wstring_view setupVersion);

// The language resource library of a language: "SVXResourceCHT.dll",
// "SVXResourceJPN.dll", "SVXResourceKOR.dll"; "" for English.
std::wstring LanguageLibraryName(HostLanguage language);

// Chooses the language library by SetupVersion and loads it from the
// Instruments folder into `module`. A missing, unloadable or relative
// library leaves the module's own texts in use; true when one was loaded.
bool LoadHostLanguageLibrary(plat::ResourceModule& module);

}  // namespace hostapi
