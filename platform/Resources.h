// Resources: the string tables of the modules.
//
// Each deliverable defines one ResourceModule holding its English string table.
// A scoped "current module" (per thread) stands in for making a module's state
// current: LoadString(id) reads the current module's table. A language library
// replaces a module's table for every later look-up; it is a data file holding a
// string table in our own text format (never code), loaded only from an absolute
// path:
//
//     SVX-STRINGTABLE 1
//     10000<TAB>text
//     ...
//
// UTF-8 (a leading byte-order mark is ignored), one entry a line, LF or CR LF;
// in the text "\\", "\t", "\n" and "\r" stand for a backslash, TAB, LF and CR.
// Ids are 0..65535; a text is at most 4096 characters; the file at most 1 MiB.
// Empty lines and lines starting with "#" are skipped. Anything else malformed
// (an id given twice, an unknown escape, a control character other than TAB, text
// that is not UTF-8) refuses the whole file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

struct StringEntry {
    uint32_t id;
    const wchar_t* text;
};

using StringTable = std::map<uint32_t, std::wstring>;

// Parses the language table format above; nullopt (and `error` set) when malformed.
std::optional<StringTable> ParseStringTable(std::string_view bytes, std::wstring* error = nullptr);

class ResourceModule {
public:
    // `entries` of `count` items: the module's own (English) table.
    ResourceModule(std::wstring_view name, const StringEntry* entries, size_t count);
    template <size_t N>
    ResourceModule(std::wstring_view name, const StringEntry (&entries)[N])
        : ResourceModule(name, entries, N) {}
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    const std::wstring& Name() const { return m_name; }

    // The text of `id`, from the language table when one is loaded; "" when
    // missing.
    std::wstring LoadString(uint32_t id) const;
    bool HasString(uint32_t id) const;

    // Loads the language library at `absolutePath` (a Windows-style or POSIX path)
    // as data. Refuses a relative path, a missing or malformed file. On success the
    // table replaces the module's own for every later look-up and true is returned;
    // on failure nothing changes.
    bool LoadLanguageLibrary(std::wstring_view absolutePath);
    bool HasLanguageLibrary() const;
    // Back to the module's own table (tests).
    void UnloadLanguageLibrary();

private:
    std::wstring m_name;
    StringTable m_own;
    mutable std::mutex m_mutex;
    std::shared_ptr<const StringTable> m_language;
};

// The current module of the calling thread (nullptr when none is current).
ResourceModule* CurrentResourceModule();

// Makes `module` current for the calling thread for the life of the object.
class ScopedResourceModule {
public:
    explicit ScopedResourceModule(ResourceModule& module);
    ~ScopedResourceModule();
    ScopedResourceModule(const ScopedResourceModule&) = delete;
    ScopedResourceModule& operator=(const ScopedResourceModule&) = delete;

private:
    ResourceModule* m_previous;
};

// The text of `id` in the current module; "" when no module is current or the id
// is missing.
std::wstring LoadString(uint32_t id);

}  // namespace plat
