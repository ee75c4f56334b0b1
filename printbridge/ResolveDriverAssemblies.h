// ResolveDriverAssemblies: finds the report assembly for the managed run time.
// It lies in the host installation's Instruments folder, the sibling of the
// folder that the host's registry value BinDirectory names.
#pragma once

#include <string>

#include "platform/Managed.h"

class ResolveDriverAssemblies {
public:
    // BinDirectory of HKEY_LOCAL_MACHINE\SOFTWARE\Waters\Empower with every "Bin"
    // (case as written) replaced by "Instruments\"; "" when the value is missing
    // or is not a text.
    static std::wstring getPath();

    // The assembly-resolve handler: the requested simple name with ".dll", in the
    // folder getPath gives. Writes "TRYING TO RESOLVE <name> WITH <file>" on the
    // console, <file> being what the module loader opens for that path (the
    // ".so" beside the ".dll", as the file system names it), and loads the
    // assembly when that file exists; nullptr otherwise.
    // Without a folder, or when the folder is not an absolute path, nothing is
    // probed.
    static const plat::clr::Assembly* ResolveHSAssemblies(const plat::clr::AppDomain* sender,
                                                          const plat::clr::ResolveEventArgs& args);
};
