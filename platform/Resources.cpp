/*
 * Parses language tables and answers string look-ups for modules. Parsing is all or nothing: the
 * bytes pass a size check, a header check and a check of each entry, and a module takes over only
 * a complete table. That table is shared and never altered afterwards, so a look-up copies the
 * pointer under the mutex and searches without holding it. A per-thread pointer to the current
 * module routes the free LoadString to that module, and scopes put the earlier pointer back when
 * they end.
 */
#include "platform/Resources.h"

#include "platform/Files.h"
#include "platform/Text.h"

namespace plat {
namespace {

constexpr std::string_view kHeader = "SVX-STRINGTABLE 1";
constexpr uint32_t kMaxId = 65535;
constexpr size_t kMaxTextLength = 4096;
constexpr size_t kMaxFileBytes = 1u << 20;

// Not owned: a module must outlive every scope that makes it current.
thread_local ResourceModule* t_current = nullptr;

// The result is false in every case, so a caller can report and refuse in one return statement. A
// null `error` drops the reason.
bool Fail(std::wstring* error, size_t line, const wchar_t* what) {
    if (error) *error = L"line " + std::to_wstring(line) + L": " + what;
    return false;
}

// "\\", "\t", "\n", "\r" -> the character; false on any other escape and on a
// raw control character other than TAB.
bool Unescape(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return false;  // raw control
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the escaped letter, so the loop does not look at it again; a backslash that
        // ends the line is refused.
        if (++i == raw.size()) return false;
        switch (raw[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return true;
}

// One "<id><TAB><text>" line into `table`.
bool ParseEntry(std::string_view line, size_t number, StringTable& table, std::wstring* error) {
    size_t digits = 0;
    uint32_t id = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        id = id * 10 + static_cast<uint32_t>(line[digits] - '0');
        // Stops at the sixth digit, before `id` can overflow. "70000" gets past this and fails the
        // kMaxId check below, while "000001" is refused here although its value is small.
        if (++digits > 5) return Fail(error, number, L"id out of range");
    }
    if (digits == 0) return Fail(error, number, L"expected an id");
    if (id > kMaxId) return Fail(error, number, L"id out of range");
    if (digits == line.size() || line[digits] != '\t') return Fail(error, number, L"expected a TAB after the id");

    std::string bytes;
    // An entry that ends right after its TAB is valid and gives an empty text.
    if (!Unescape(line.substr(digits + 1), bytes)) return Fail(error, number, L"bad escape or control character");
    bool valid = true;
    std::wstring text = FromUtf8(bytes, &valid);
    if (!valid) return Fail(error, number, L"text is not UTF-8");
    if (text.size() > kMaxTextLength) return Fail(error, number, L"text too long");
    if (!table.emplace(id, std::move(text)).second) return Fail(error, number, L"id defined twice");
    return true;
}

}  // namespace

std::optional<StringTable> ParseStringTable(std::string_view bytes, std::wstring* error) {
    if (bytes.size() > kMaxFileBytes) {
        if (error) *error = L"file too large";
        return std::nullopt;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

    StringTable table;
    bool headerSeen = false;
    size_t number = 0;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Each round removes at least one byte, so the loop ends; a last line without LF is taken
        // whole.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        ++number;
        // Only one CR goes; another one left in an entry's text is refused as a control character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (!headerSeen) {
            // The header has to be the very first line: even a comment or an empty line before it
            // refuses the file.
            if (line != kHeader) {
                Fail(error, number, L"missing \"SVX-STRINGTABLE 1\" header");
                return std::nullopt;
            }
            headerSeen = true;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (!ParseEntry(line, number, table, error)) return std::nullopt;
    }
    if (!headerSeen) {
        Fail(error, 1, L"missing \"SVX-STRINGTABLE 1\" header");
        return std::nullopt;
    }
    return table;
}

// ---- ResourceModule ----

ResourceModule::ResourceModule(std::wstring_view name, const StringEntry* entries, size_t count)
    : m_name(name) {
    // For an id listed twice the first entry stays, as emplace does not overwrite. A null text
    // becomes "", since a wstring cannot be built from a null pointer.
    for (size_t i = 0; i < count; ++i)
        m_own.emplace(entries[i].id, entries[i].text ? entries[i].text : L"");
}

std::wstring ResourceModule::LoadString(uint32_t id) const {
    std::shared_ptr<const StringTable> language;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        language = m_language;
    }
    // There is no fallback from one table to the other: an id missing from a loaded language table
    // gives "" even when the module's own table has it.
    const StringTable& table = language ? *language : m_own;
    const auto it = table.find(id);
    return it == table.end() ? std::wstring() : it->second;
}

bool ResourceModule::HasString(uint32_t id) const {
    std::shared_ptr<const StringTable> language;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        language = m_language;
    }
    return (language ? *language : m_own).count(id) != 0;
}

bool ResourceModule::LoadLanguageLibrary(std::wstring_view absolutePath) {
    if (!IsAbsolutePath(absolutePath)) return false;
    // A file past the size limit is refused whole, unread.
    const std::optional<std::string> bytes = ReadWholeFile(absolutePath, kMaxFileBytes);
    if (!bytes) return false;
    std::optional<StringTable> table = ParseStringTable(*bytes);
    if (!table) return false;
    auto shared = std::make_shared<const StringTable>(std::move(*table));
    std::lock_guard<std::mutex> guard(m_mutex);
    m_language = std::move(shared);
    return true;
}

bool ResourceModule::HasLanguageLibrary() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_language != nullptr;
}

void ResourceModule::UnloadLanguageLibrary() {
    // Declared before the guard and so destroyed after it: a table whose last owner this is gets
    // freed with the mutex already released.
    std::shared_ptr<const StringTable> old;
    std::lock_guard<std::mutex> guard(m_mutex);
    old.swap(m_language);
}

// ---- the current module ----

ResourceModule* CurrentResourceModule() { return t_current; }

// Scopes on a thread must end in the reverse order of their creation, or a finished scope's module
// becomes current again.
ScopedResourceModule::ScopedResourceModule(ResourceModule& module) : m_previous(t_current) {
    t_current = &module;
}

ScopedResourceModule::~ScopedResourceModule() { t_current = m_previous; }

std::wstring LoadString(uint32_t id) {
    const ResourceModule* module = t_current;
    return module ? module->LoadString(id) : std::wstring();
}

}  // namespace plat
