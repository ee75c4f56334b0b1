// Files and paths.
//
// The system builds Windows-style paths ("C:\Empower\Instruments\X.dll",
// "<host folder>\SVXHSExecutionLog.txt"), as on Windows. They stay in that form
// and are mapped to POSIX only where a file is touched: ToNativePath turns "\"
// into "/", and when a component does not exist with its exact name, takes the
// one entry of its folder that matches it without regard to ASCII case, as
// Windows would find it (the exact name first; among several case variants the
// first in byte order). A drive prefix ("C:\") stands for the root "/".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// ---- the process and its modules ----
// Full path of the host process's executable (GetModuleFileName(NULL)). Tests
// override it with SetHostProgramPathForTest, or $SVX_HOST_PROGRAM when set.
std::wstring HostProgramPath();
void SetHostProgramPathForTest(std::wstring_view path);  // "" restores the default

// Folder of the host program with a trailing separator: the path up to and
// including its last "\" or "/".
std::wstring HostProgramFolder();

// Full path of the shared object (or executable) holding `address`.
std::wstring ModulePathOf(const void* address);

std::wstring CurrentDirectory();

// ---- path mapping ----
// Windows-style (or POSIX) path -> native path bytes (UTF-8), resolving
// components case-insensitively where the exact name does not exist.
std::string ToNativePath(std::wstring_view path);
bool IsAbsolutePath(std::wstring_view path);  // "/x", "\x" or "C:\x"
// The path without its last component (up to and including the last separator).
std::wstring FolderOf(std::wstring_view path);
// `name` with its last extension replaced: ("X.dll", L".so") -> "X.so".
std::wstring ReplaceExtension(std::wstring_view name, std::wstring_view extension);

// ---- files (paths as above) ----
bool FileExists(std::wstring_view path);
// The whole file; nullopt when it cannot be read or is larger than `maxBytes`.
std::optional<std::string> ReadWholeFile(std::wstring_view path, size_t maxBytes = 64u << 20);
// Appends `bytes` with one write(2) on a file opened O_APPEND (created 0644), so
// concurrent appenders never interleave within a call. False when it fails.
bool AppendToFile(std::wstring_view path, std::string_view bytes);
// Replaces the file's content atomically (temporary file + rename).
bool WriteFileAtomic(std::wstring_view path, std::string_view bytes);
bool RemoveFile(std::wstring_view path);

}  // namespace plat
