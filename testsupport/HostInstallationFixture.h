// A temporary host installation for the printing tests: <folder>/Empower/Bin
// and <folder>/Empower/Instruments, with the host's BinDirectory naming the Bin
// folder in the current registry. The host program's own folder is not changed
// (ScopedHostFolder does that).
#pragma once

#include <memory>
#include <string>

#include "testsupport/TestSupport.h"

namespace svxtest {

class ScopedHostInstallation {
public:
    // `below` is a path inside the temporary folder where Empower is made
    // ("" for the folder itself).
    explicit ScopedHostInstallation(const std::string& below = "");
    ~ScopedHostInstallation();
    ScopedHostInstallation(const ScopedHostInstallation&) = delete;
    ScopedHostInstallation& operator=(const ScopedHostInstallation&) = delete;

    const std::string& Bin() const { return m_bin; }
    const std::string& Instruments() const { return m_instruments; }

    // Puts `library` into the Instruments folder as HSReportEngine (a link to it).
    void InstallReportEngine(const std::string& library) const;
    void RemoveReportEngine() const;

private:
    std::unique_ptr<TempDir> m_dir;  // its path never holds "Bin", which BinDirectory rewrites
    std::string m_bin;
    std::string m_instruments;
};

}  // namespace svxtest
