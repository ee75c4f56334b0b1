// Fixtures shared by the test suites of every folder.
#pragma once

#include <string>

namespace svxtest {

// A fresh temporary folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }   // no trailing "/"
    std::wstring WPath() const;
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::wstring WFile(const std::string& name) const;

private:
    std::string m_path;
};

// An empty in-memory registry for the scope; failures cleared and per-user
// classes switched off at both ends.
class ScopedMemoryRegistry {
public:
    ScopedMemoryRegistry();
    ~ScopedMemoryRegistry();
};

// A registry file in a temporary folder for the scope (settings reset as above).
class ScopedFileRegistry {
public:
    ScopedFileRegistry();
    ~ScopedFileRegistry();
    const std::string& FilePath() const { return m_file; }

private:
    TempDir m_dir;
    std::string m_file;
};

// A temporary folder that stands in for the host program's folder: the host
// program's path is <folder>/svxhost for the scope.
class ScopedHostFolder {
public:
    ScopedHostFolder();
    ~ScopedHostFolder();
    const std::string& Path() const { return m_dir.Path(); }
    std::string File(const std::string& name) const { return m_dir.File(name); }

private:
    TempDir m_dir;
};

// The whole content of a file ("" when missing).
std::string ReadFile(const std::string& path);

// What a command run through the shell gave: its exit code (-1 when it did not
// exit normally) and its standard output.
struct ProcessResult {
    int exitCode = -1;
    std::string output;
};
ProcessResult RunCommand(const std::string& command);

}  // namespace svxtest
