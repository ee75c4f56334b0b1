// svxregsvr: registers and unregisters in-process servers, as the system's
// regsvr32 does, against the registry file the environment names
// ($SVX_REGISTRY, see platform/Registry.h).
//
//   svxregsvr [/u] [/s] [/n] [/i[:cmdline]] library...
//
//   (none)  DllRegisterServer
//   /u      DllUnregisterServer
//   /i      DllRegisterServer, then DllInstall(TRUE, cmdline); with /u:
//           DllInstall(FALSE, cmdline), then DllUnregisterServer
//   /n      with /i: DllInstall only
//   /s      silent: no message on success (failures are still reported)
//   /?      the usage (also -h, --help); exit 0, nothing else done
//   --      every later argument is a library
//
// Flags may also be written "-u", "-s", ... Since POSIX paths start with "/",
// an argument starting with "/" is a flag only when nothing after the "/" is
// another "/" or a "." (a library's name has its extension), or when it is
// "/i:" with a command line; anything else is a path. An unknown flag is a
// usage error, and no library is loaded. A library given by a relative path is
// taken from the current folder; "X.dll" opens "X.so". A registry file that
// cannot be parsed or written is reported (the file, the line, what is wrong)
// before any library is loaded, and left as it is. Exit codes: 0 success,
// 1 bad arguments, 3 the library cannot be loaded, 4 an entry point is missing,
// 5 an entry point failed or the registry file cannot be used.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using namespace plat;

namespace {

enum Exit { kOk = 0, kFailArgs = 1, kFailLoad = 3, kFailEntry = 4, kFailReg = 5 };

struct Options {
    bool unregister = false;
    bool silent = false;
    bool noRegister = false;
    bool install = false;
    std::wstring commandLine;
    bool hasCommandLine = false;
    std::vector<std::wstring> libraries;
};

void Say(const Options& options, const std::wstring& text) {
    if (options.silent) return;
    std::fputs(ToUtf8(text + L"\n").c_str(), stdout);
    std::fflush(stdout);  // keeps the order of messages on both streams
}
void Complain(const std::wstring& text) { std::fputs(ToUtf8(text + L"\n").c_str(), stderr); }

std::wstring Usage() {
    const std::string file = reg::DefaultFilePath();
    return L"Usage: svxregsvr [/u] [/s] [/n] [/i[:cmdline]] library...\n"
           L"  /u  unregister the library (DllUnregisterServer)\n"
           L"  /s  silent: no message on success\n"
           L"  /i  call DllInstall, passing the optional [cmdline]; with /u it uninstalls\n"
           L"  /n  do not call DllRegisterServer; only together with /i\n"
           L"  /?  this text (also -h, --help)\n"
           L"Flags may be written -u, -s, ...; \"--\" ends the flags.\n"
           L"The registry is the file $SVX_REGISTRY, else $XDG_CONFIG_HOME/svx/registry.reg,\n"
           L"else ~/.config/svx/registry.reg; now: " +
           (file.empty() ? std::wstring(L"none (no SVX_REGISTRY and no home folder)") : FromUtf8(file));
}

// "-x" is always a flag. Since POSIX paths start with "/", "/x" is a flag when
// "x" holds no "/" and no "." (every library's name has an extension), and so
// is "/i:cmdline"; anything else is a library path.
bool IsFlag(const std::wstring& arg) {
    if (arg.size() < 2) return false;
    if (arg[0] == L'-') return true;
    if (arg[0] != L'/') return false;
    const std::wstring flag = ToLowerAscii(arg.substr(1));
    return flag.compare(0, 2, L"i:") == 0 || flag.find_first_of(L"/.") == std::wstring::npos;
}

enum class Parsed { Run, Help, Error };

// Error after a message when the arguments are wrong.
Parsed ParseArguments(int argc, char** argv, Options& options) {
    bool endOfFlags = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = FromUtf8(argv[i]);
        if (endOfFlags || !IsFlag(arg)) {
            options.libraries.push_back(arg);
        } else if (arg == L"--") {
            endOfFlags = true;
        } else {
            const std::wstring flag = ToLowerAscii(arg.substr(1));
            if (flag == L"u") {
                options.unregister = true;
            } else if (flag == L"s") {
                options.silent = true;
            } else if (flag == L"n") {
                options.noRegister = true;
            } else if (flag == L"i") {
                options.install = true;
            } else if (flag.compare(0, 2, L"i:") == 0) {  // "/i:" gives an empty command line
                options.install = true;
                options.hasCommandLine = true;
                options.commandLine = arg.substr(3);
            } else if (flag == L"?" || flag == L"h" || flag == L"-help") {
                return Parsed::Help;
            } else {
                Complain(L"Unrecognized flag: " + arg + L"\n" + Usage());
                return Parsed::Error;
            }
        }
    }
    if (options.noRegister && !options.install) {
        Complain(L"To use /n you must also use /i.\n" + Usage());
        return Parsed::Error;
    }
    if (options.libraries.empty()) {
        Complain(L"No library was given.\n" + Usage());
        return Parsed::Error;
    }
    return Parsed::Run;
}

std::wstring AbsolutePath(const std::wstring& path) {
    if (IsAbsolutePath(path)) return path;
    std::wstring folder = CurrentDirectory();
    if (!folder.empty() && folder.back() != L'/') folder += L'/';
    return folder + path;
}

int CallRegistration(const Options& options, const InprocServer& server, const std::wstring& name,
                     bool registering) {
    const char* entry = registering ? "DllRegisterServer" : "DllUnregisterServer";
    const std::wstring entryName = Widen(entry);
    auto fn = reinterpret_cast<DllRegisterServerFn>(server.Export(entry));
    if (!fn) {
        Complain(name + L" was loaded, but the " + entryName + L" entry point was not found.\n\n" +
                 (registering ? L"This file can not be registered." : L"This file can not be unregistered."));
        return kFailEntry;
    }
    const HRESULT hr = fn();
    if (FAILED(hr)) {
        Complain(entryName + L" in " + name + L" failed.\nReturn code was: " + FormatHResult(hr));
        return kFailReg;
    }
    Say(options, entryName + L" in " + name + L" succeeded.");
    return kOk;
}

int CallInstall(const Options& options, const InprocServer& server, const std::wstring& name) {
    auto fn = reinterpret_cast<DllInstallFn>(server.Export("DllInstall"));
    if (!fn) {
        Complain(name + L" was loaded, but the DllInstall entry point was not found.\n\n" +
                 std::wstring(L"DllInstall may not be exported, or a corrupt version of ") + name +
                 L" may be in memory.");
        return kFailEntry;
    }
    const HRESULT hr =
        fn(options.unregister ? 0 : 1, options.hasCommandLine ? options.commandLine.c_str() : nullptr);
    const std::wstring what = options.unregister ? L"DllInstall(uninstall)" : L"DllInstall";
    if (FAILED(hr)) {
        Complain(what + L" in " + name + L" failed.\nReturn code was: " + FormatHResult(hr));
        return kFailReg;
    }
    Say(options, what + L" in " + name + L" succeeded.");
    return kOk;
}

int Process(const Options& options, const std::wstring& library) {
    InprocServer* server = nullptr;
    std::wstring why;
    if (FAILED(LoadInprocServer(AbsolutePath(library), &server, &why))) {
        Complain(L"LoadLibrary(\"" + library + L"\") failed - " + why);
        return kFailLoad;
    }
    const bool callRegistration = !options.noRegister;
    if (!options.unregister) {
        if (callRegistration)
            if (int rc = CallRegistration(options, *server, library, true); rc != kOk) return rc;
        if (options.install) return CallInstall(options, *server, library);
        return kOk;
    }
    if (options.install)
        if (int rc = CallInstall(options, *server, library); rc != kOk) return rc;
    if (callRegistration) return CallRegistration(options, *server, library, false);
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    switch (ParseArguments(argc, argv, options)) {
    case Parsed::Help:
        std::fputs(ToUtf8(Usage() + L"\n").c_str(), stdout);
        return kOk;
    case Parsed::Error: return kFailArgs;
    case Parsed::Run: break;
    }
    if (reg::CheckFile(true) != reg::Status::Ok) {
        Complain(L"The registry file cannot be used: " + reg::LastError() + L"\nNo library was loaded.");
        return kFailReg;
    }
    CoInitialize(nullptr);
    int result = kOk;
    for (const std::wstring& library : options.libraries)
        if (int rc = Process(options, library); rc != kOk && result == kOk) result = rc;
    CoUninitialize();
    return result;
}
