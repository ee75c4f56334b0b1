#include "ResolveDriverAssemblies.h"

#include "hostapi/HostInstallation.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"

using namespace plat;

std::wstring ResolveDriverAssemblies::getPath() {
    std::wstring bin;
    return hostapi::ReadBinDirectory(bin) ? hostapi::ReportEngineFolderOf(bin) : std::wstring();
}

const clr::Assembly* ResolveDriverAssemblies::ResolveHSAssemblies(const clr::AppDomain*,
                                                                  const clr::ResolveEventArgs& args) {
    const std::wstring folder = getPath();
    if (folder.empty()) return nullptr;
    const std::wstring path = clr::PathCombine(folder, clr::SimpleNameOf(args.Name) + L".dll");
    // The line names the file the loader opens for that path: ".so" for ".dll",
    // mapped to the native file system.
    const std::wstring file = InprocServerFilePath(path);
    clr::ConsoleWriteLine(FormatText(L"TRYING TO RESOLVE %s WITH %s", {args.Name, FromUtf8(ToNativePath(file))}));
    // A library is only ever loaded from a full path, never from the current folder.
    if (!IsAbsolutePath(path) || !FileExists(file)) return nullptr;
    return &clr::Assembly::LoadFrom(path);
}
