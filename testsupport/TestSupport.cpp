/*
 * Sets up and tears down process-wide test state through scope objects, and offers helpers to read
 * files and run shell commands. The registry and host-path fixtures change global settings of the
 * platform layer, so two of the same kind should not overlap: the inner one's end also undoes the
 * outer one's setting.
 */
#include "testsupport/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace svxtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "svxtest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer; the pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::wstring TempDir::WPath() const { return plat::FromUtf8(m_path); }
std::wstring TempDir::WFile(const std::string& name) const { return plat::FromUtf8(File(name)); }

// Failures cleared and HKEY_CLASSES_ROOT writing to the machine's key again, so
// that nothing an earlier test switched on reaches the next.
namespace {
void ResetRegistrySettings() {
    plat::reg::ClearFailures();
    plat::reg::SetPerUserClasses(false);
}
}  // namespace

ScopedMemoryRegistry::ScopedMemoryRegistry() {
    ResetRegistrySettings();
    plat::reg::UseMemory();
}

ScopedMemoryRegistry::~ScopedMemoryRegistry() {
    ResetRegistrySettings();
    plat::reg::UseMemory();
}

// m_dir is declared before m_file, so the folder exists when the file path is built from it.
ScopedFileRegistry::ScopedFileRegistry() : m_file(m_dir.File("registry.reg")) {
    ResetRegistrySettings();
    plat::reg::UseFile(m_file);
}

ScopedFileRegistry::~ScopedFileRegistry() {
    ResetRegistrySettings();
    // The registry leaves the file here, before the members are destroyed and m_dir deletes the
    // folder.
    plat::reg::UseMemory();
}

ScopedHostFolder::ScopedHostFolder() {
    plat::SetHostProgramPathForTest(plat::FromUtf8(m_dir.File("svxhost")));
}

ScopedHostFolder::~ScopedHostFolder() { plat::SetHostProgramPathForTest(L""); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A missing or empty file inserts nothing and only sets a stream state, so the result is "".
    s << in.rdbuf();
    return s.str();
}

ProcessResult RunCommand(const std::string& command) {
    ProcessResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // Output is read to its end first; closing earlier could break the pipe under a command still
    // writing.
    const int status = pclose(pipe);
    // A command ending with exit(3) gives 3; one killed by a signal gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace svxtest
