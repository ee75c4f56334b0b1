// HostSetup: `svxhost setup [--remove]`: registers the deliverables of this
// installation's Bin folder through their own self-registration exports and
// writes the host's values that they read, or removes both again. Running it
// twice does what running it once does.
#pragma once

#include <string>
#include <vector>

namespace svxhost {

struct SetupStep {
    std::string what;    // "SVXInstrument.so", "HSReportDriverCLSID", ...
    bool ok = false;
    std::string detail;  // the failure's reason, or what was written
};

class CHostSetup {
public:
    // `binFolder`: the folder holding the deliverables (ends in "/").
    explicit CHostSetup(std::wstring binFolder);

    // Both refuse a registry file that cannot be parsed or written as one
    // failed step ("registry") and do nothing else; both remove the
    // serial-port entries of simulators that are no longer running.
    std::vector<SetupStep> Install();
    // No steps when there was nothing to remove. Deletes the keys of its own
    // (the host's and those its deliverables register under) that it leaves empty.
    std::vector<SetupStep> Remove();

    // The deliverables this build installs, in registration order.
    static const std::vector<std::string>& Deliverables();
    // The host's values as Install writes them for `binFolder`.
    std::wstring BinDirectoryValue() const;
    std::wstring InstrumentsFolder() const;

private:
    SetupStep CallExport(const std::string& file, const char* exportName);

    std::wstring m_bin;
};

}  // namespace svxhost
