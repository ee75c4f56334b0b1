/*
 * Builds a throw-away folder tree of the host, points the registry's BinDirectory at it, and links
 * a report engine library into it on request.
 */
#include "testsupport/HostInstallationFixture.h"

#include <filesystem>
#include <stdexcept>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace svxtest {

namespace fs = std::filesystem;

ScopedHostInstallation::ScopedHostInstallation(const std::string& below) {
    // Tries up to ten folders; the eleventh pass throws instead of going on for ever.
    for (int attempt = 0; !m_dir || m_dir->Path().find("Bin") != std::string::npos; ++attempt) {
        if (attempt == 10) throw std::runtime_error("no temporary folder without \"Bin\" in its path");
        m_dir = std::make_unique<TempDir>();
    }
    const fs::path root = below.empty() ? fs::path(m_dir->Path()) : fs::path(m_dir->Path()) / below;
    m_bin = (root / "Empower" / "Bin").string();
    m_instruments = (root / "Empower" / "Instruments").string();
    fs::create_directories(m_bin);
    fs::create_directories(m_instruments);
    if (plat::reg::SetString(plat::reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Empower", L"BinDirectory",
                             plat::FromUtf8(m_bin)) != plat::reg::Status::Ok)
        throw std::runtime_error("BinDirectory cannot be written");
}

ScopedHostInstallation::~ScopedHostInstallation() = default;

void ScopedHostInstallation::InstallReportEngine(const std::string& library) const {
    // create_symlink fails when the name exists, so an earlier link goes first.
    RemoveReportEngine();
    fs::create_symlink(library, fs::path(m_instruments) / "HSReportEngine.so");
}

void ScopedHostInstallation::RemoveReportEngine() const {
    std::error_code ec;
    // Removes the link and not the library behind it. The error code overload keeps a missing link
    // from throwing.
    fs::remove(fs::path(m_instruments) / "HSReportEngine.so", ec);
}

}  // namespace svxtest
