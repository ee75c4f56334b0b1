// The registry's .reg file: the parser of the key tree (from bytes) and the
// registry read from and written to such a file. What must hold: a tree that
// parses keeps its limits (entries counted right and at most kMaxEntries, names
// short enough, nesting bounded, no name or text holding a NUL or an LF); its .reg text
// parses again to the same text; the registry on that file answers (Malformed
// exactly when the parser refused it), and a value it writes there is in the
// file it leaves, next to everything that was there; every value of the file
// reads back through the registry, as text only into a buffer large enough;
// values of every type (hex:, hex(N):) are kept byte for byte; and a file
// written and parsed again, or written by the registry, holds every key and
// value it had. The other way round, the same bytes also make keys and values
// (names, every value type, escapes, line ends, encodings, deletions, the
// limits), which this target's own writer puts into a .reg text: it parses to
// exactly those keys and values, in their order, or is refused at the line that
// breaks a rule, for that reason.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"

namespace {

namespace file = plat::reg::file;

// A name or text read from a file may hold anything but a NUL or an LF: those
// would end its line when written back. (A CR stays where it is, inside the
// brackets or quotes.)
bool Writable(std::wstring_view text) {
    return text.find_first_of(std::wstring_view(L"\0\n", 2)) == std::wstring_view::npos;
}

void CheckKey(const file::Key& key, size_t depth, size_t& counted) {
    SVX_FUZZ_CHECK(depth <= file::kMaxDepth + 2);  // HKEY_CLASSES_ROOT adds Software\Classes
    counted += key.Values().size();
    for (const auto& [name, value] : key.Values()) {
        SVX_FUZZ_CHECK(name.size() <= file::kMaxValueNameChars);
        SVX_FUZZ_CHECK(Writable(name));
        // Raw values are written as hex; only a plain string is written as text.
        const bool plain = value.type == plat::reg::ValueType::String || value.type == plat::reg::ValueType::DWord;
        SVX_FUZZ_CHECK(value.raw || plain);
        SVX_FUZZ_CHECK(value.raw || value.type == plat::reg::ValueType::DWord || Writable(value.text));
        SVX_FUZZ_CHECK(value.raw || value.data.empty());
        SVX_FUZZ_CHECK(key.FindValue(name) != nullptr);
    }
    for (const auto& child : key.Children()) {
        SVX_FUZZ_CHECK(!child->Name().empty());
        SVX_FUZZ_CHECK(child->Name().size() <= file::kMaxKeyNameChars);
        SVX_FUZZ_CHECK(Writable(child->Name()));
        SVX_FUZZ_CHECK(key.Child(child->Name()) == child.get());
        ++counted;
        CheckKey(*child, depth + 1, counted);
    }
}

void CheckTree(const file::Tree& tree) {
    size_t counted = 0;
    CheckKey(tree.machine, 0, counted);
    CheckKey(tree.user, 0, counted);
    SVX_FUZZ_CHECK(counted == tree.entries);
    SVX_FUZZ_CHECK(tree.entries <= file::kMaxEntries);
}

// `after` holds every key and value of `before`, with the same type and contents
// (raw bytes included).
void CheckHoldsEverything(const file::Key& before, const file::Key& after) {
    for (const auto& [name, value] : before.Values()) {
        const plat::reg::Value* kept = after.FindValue(name);
        SVX_FUZZ_CHECK(kept != nullptr);
        SVX_FUZZ_CHECK(*kept == value);
    }
    for (const auto& child : before.Children()) {
        const file::Key* kept = after.Child(child->Name());
        SVX_FUZZ_CHECK(kept != nullptr);
        CheckHoldsEverything(*child, *kept);
    }
}

// UTF-16 units of a text (a character above U+FFFF takes two).
size_t Utf16Units(const std::wstring& text) {
    size_t units = 0;
    for (wchar_t c : text) units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

// Every value of the parsed tree (up to `budget` of them) reads back through
// the registry with its type and contents, and as text into a buffer that is
// exactly large enough, or one character too small.
void CheckValuesReadBack(const file::Key& key, plat::reg::Root root, const std::wstring& path, int& budget) {
    namespace reg = plat::reg;
    for (const auto& [name, stored] : key.Values()) {
        if (budget-- <= 0) return;
        reg::Value value;
        SVX_FUZZ_CHECK(reg::QueryValue(root, path, name, value) == reg::Status::Ok);
        SVX_FUZZ_CHECK(value == stored);
        std::wstring text = L"stale";
        if (stored.raw) {
            // The bytes in pairs: they fit into one pair more, never into one pair less.
            const size_t pairs = (stored.data.size() + 1) / 2;
            SVX_FUZZ_CHECK(reg::QueryText(root, path, name, text, pairs + 1) == reg::Status::Ok);
            SVX_FUZZ_CHECK(text.size() <= pairs);
            if (pairs > 0) SVX_FUZZ_CHECK(reg::QueryText(root, path, name, text, pairs - 1) == reg::Status::MoreData);
        } else if (stored.type == reg::ValueType::String) {
            const size_t units = Utf16Units(stored.text);
            SVX_FUZZ_CHECK(reg::QueryText(root, path, name, text, units + 1) == reg::Status::Ok);
            SVX_FUZZ_CHECK(text == stored.text);
            SVX_FUZZ_CHECK(reg::QueryText(root, path, name, text, units) == reg::Status::MoreData);
        } else {
            SVX_FUZZ_CHECK(reg::QueryText(root, path, name, text, 3) == reg::Status::Ok);
            SVX_FUZZ_CHECK(text.size() <= 2);
            uint32_t dword = 0;
            SVX_FUZZ_CHECK(reg::QueryDword(root, path, name, dword) == reg::Status::Ok && dword == stored.dword);
        }
    }
    for (const auto& child : key.Children()) {
        if (budget <= 0) return;
        CheckValuesReadBack(*child, root, path.empty() ? child->Name() : path + L"\\" + child->Name(), budget);
    }
}


// ---- keys and values made from the bytes, and their .reg text ----

// What the writer meant the file to hold.
struct ModelKey {
    std::wstring name;
    std::vector<std::unique_ptr<ModelKey>> children;
    std::vector<std::pair<std::wstring, plat::reg::Value>> values;
};

bool SameNoCase(std::wstring_view a, std::wstring_view b) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) {
               return lower(x) == lower(y);
           });
}

// The child or value called `name` (ASCII case aside), or null.
ModelKey* ChildOf(ModelKey& key, std::wstring_view name) {
    for (auto& child : key.children)
        if (SameNoCase(child->name, name)) return child.get();
    return nullptr;
}
size_t CountBelow(const ModelKey& key) {
    size_t n = key.values.size();
    for (const auto& child : key.children) n += 1 + CountBelow(*child);
    return n;
}

// The text of a hex(1) value: little-endian 16-bit units up to the first NUL
// unit, a surrogate pair as one character.
std::wstring TextOfUnits(const std::vector<uint8_t>& data) {
    std::wstring text;
    for (size_t i = 0; i < data.size(); i += 2) {
        const uint32_t unit = data[i] | (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0u);
        if (unit == 0) break;
        const uint32_t last = text.empty() ? 0 : uint32_t(text.back());
        if (unit >= 0xDC00 && unit <= 0xDFFF && last >= 0xD800 && last <= 0xDBFF)
            text.back() = wchar_t(0x10000 + ((last - 0xD800) << 10) + (unit - 0xDC00));
        else
            text += wchar_t(unit);
    }
    return text;
}

class RegWriter {
public:
    explicit RegWriter(svxfuzz::Reader& in) : m_in(in) {
        m_machine.name = L"HKEY_LOCAL_MACHINE";
        m_user.name = L"HKEY_CURRENT_USER";
    }

    // Writes the file; gives its bytes.
    std::string Make() {
        const uint8_t flags = m_in.Byte();
        m_utf16 = flags & 1;
        m_crlf = flags & 2;
        const bool bom = flags & 4;
        Line(L"Windows Registry Editor Version 5.00");
        for (int op = 0; op < 48 && !m_in.Empty() && !m_refused; ++op) Operation(m_in.Byte());
        std::string bytes;
        if (m_utf16) {
            bytes = "\xFF\xFE";
            for (wchar_t c : m_text) {
                uint32_t u = uint32_t(c);
                if (u > 0xFFFF) {
                    u -= 0x10000;
                    Unit(bytes, 0xD800 + (u >> 10));
                    u = 0xDC00 + (u & 0x3FF);
                }
                Unit(bytes, u);
            }
        } else {
            bytes = (bom ? "\xEF\xBB\xBF" : "") + plat::ToUtf8(m_text);
        }
        return bytes;
    }

    // The refused line and the reason, when the file breaks a rule.
    std::optional<std::pair<size_t, std::wstring>> Refusal() const { return m_refusal; }
    const ModelKey& Machine() const { return m_machine; }
    const ModelKey& User() const { return m_user; }
    size_t Entries() const { return CountBelow(m_machine) + CountBelow(m_user); }

private:
    static void Unit(std::string& out, uint32_t u) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    }

    void Line(const std::wstring& text) {
        m_text += text;
        m_text += m_crlf ? L"\r\n" : L"\n";
        ++m_line;
    }
    // The last line written (or `line`) breaks a rule.
    void Refuse(const wchar_t* why, size_t line = 0) {
        m_refusal = std::make_pair(line ? line : m_line, std::wstring(why));
        m_refused = true;
    }
    // Leading and trailing blanks of a line, which the reader drops.
    std::wstring Blanks(uint8_t b) { return std::wstring(b & 3, (b & 4) ? L'\t' : L' '); }

    // A character of a name or a text; never NUL or LF (a key name has no "\\" and no CR).
    wchar_t Char(bool keyName) {
        static constexpr wchar_t kChars[] = {L'a', L'Z', L'0', L' ', L'\t', L'"', L'\\', L']', L'[', L'@',
                                             L'=', L';', L'-', L',', L'\r', L'\xE9', L'\x20AC', L'\x1F600'};
        wchar_t c = kChars[m_in.Byte() % (sizeof kChars / sizeof kChars[0])];
        if (keyName && (c == L'\\' || c == L'\r')) c = L'_';
        return c;
    }
    // A name or text: up to 15 characters, or (when `limit`) exactly `limit`
    // or one more, repeating one character.
    std::wstring Text(bool keyName, size_t limit) {
        const uint8_t b = m_in.Byte();
        if (limit && (b & 0x80)) return std::wstring(limit + (b & 1), Char(keyName));
        std::wstring text;
        for (int i = b & 15; i > 0; --i) text += Char(keyName);
        return text;
    }
    static std::wstring Quoted(const std::wstring& text) {
        std::wstring out = L"\"";
        for (wchar_t c : text) {
            if (c == L'\\' || c == L'"') out += L'\\';
            out += c;
        }
        return out + L"\"";
    }
    static std::wstring Hex(uint32_t v, int digits, bool upper) {
        std::wstring out;
        for (int i = digits - 1; i >= 0; --i) out += (upper ? L"0123456789ABCDEF" : L"0123456789abcdef")[(v >> (4 * i)) & 15];
        return out;
    }

    void Operation(uint8_t op) {
        switch (op % 8) {
        case 0: Line(Blanks(m_in.Byte()) + L"; " + Text(false, 0)); break;
        case 1: Line(Blanks(m_in.Byte())); break;
        case 2:
        case 3: Section(false); break;
        case 4: Section(true); break;
        default: ValueLine(); break;
        }
    }

    // [ROOT\a\b] (its keys made where missing) or [-ROOT\a\b] (the key and all below it gone).
    void Section(bool remove) {
        const uint8_t b = m_in.Byte();
        static constexpr const wchar_t* kRoots[] = {L"HKEY_LOCAL_MACHINE", L"hkey_current_user", L"HKEY_CLASSES_ROOT",
                                                    L"HKEY_Current_User"};
        const wchar_t* root = kRoots[b & 3];
        ModelKey* key = (b & 1) ? &m_user : &m_machine;
        std::vector<std::wstring> path;
        if ((b & 3) == 2) path = {L"Software", L"Classes"};
        size_t depth = (b >> 2) & 3;
        if (!remove && (b & 0xF0) == 0xF0) depth = plat::reg::file::kMaxDepth - path.size() + (b >> 3 & 1);
        std::wstring text = Blanks(b >> 4) + (remove ? L"[-" : L"[") + root;
        for (size_t i = 0; i < depth; ++i) {
            std::wstring name = depth > 8 ? std::wstring(1, L'k') : Text(true, plat::reg::file::kMaxKeyNameChars);
            if (name.empty()) name = L"k";
            text += L"\\" + name;
            path.push_back(std::move(name));
        }
        Line(text + L"]" + Blanks(b >> 6));
        if (path.size() > plat::reg::file::kMaxDepth) return Refuse(L"a key is nested too deeply");
        for (const std::wstring& name : path)
            if (name.size() > plat::reg::file::kMaxKeyNameChars)
                return Refuse(L"a key name is longer than 255 characters");
        if (remove) {
            m_current = nullptr;
            ModelKey* parent = key;
            for (size_t i = 0; parent && i + 1 < path.size(); ++i) parent = ChildOf(*parent, path[i]);
            if (parent && !path.empty())
                std::erase_if(parent->children, [&](const auto& child) { return SameNoCase(child->name, path.back()); });
            return;
        }
        for (const std::wstring& name : path) {
            ModelKey* child = ChildOf(*key, name);
            if (!child) {
                key->children.push_back(std::make_unique<ModelKey>());
                child = key->children.back().get();
                child->name = name;
            }
            key = child;
        }
        m_current = key;
    }

    // "name"=... or @=...: a text, a dword, hex data of a type, or a deletion.
    void ValueLine() {
        const uint8_t b = m_in.Byte();
        const bool byDefault = (b & 7) == 0;
        const std::wstring name = byDefault ? std::wstring() : Text(false, plat::reg::file::kMaxValueNameChars);
        std::wstring text = Blanks(b >> 6) + (byDefault ? L"@" : Quoted(name)) + Blanks(b >> 3) + L"=" + Blanks(b >> 5);
        plat::reg::Value value;
        bool remove = false;
        const size_t first = m_line + 1;  // hex data may go on over more lines
        switch (m_in.Byte() % 5) {
        case 0:
            value.text = Text(false, 0);
            text += Quoted(value.text);
            break;
        case 1: {
            value.type = plat::reg::ValueType::DWord;
            const uint8_t digits = m_in.Byte();
            for (int i = 0; i < 4; ++i) value.dword = value.dword << 8 | m_in.Byte();
            const int shown = 1 + digits % 8;
            value.dword &= shown == 8 ? ~0u : (1u << (4 * shown)) - 1;
            text += ((digits & 8) ? L"DWORD:" : L"dword:") + Hex(value.dword, shown, digits & 16);
            break;
        }
        case 2:
        case 3: HexData(value, text); break;
        default:
            remove = true;
            text += L"-";
        }
        Line(text + Blanks(b));
        if (!m_current) return Refuse(L"a value line stands outside of a key section", first);
        if (name.size() > plat::reg::file::kMaxValueNameChars) return Refuse(L"a value name is too long", first);
        auto& values = m_current->values;
        const auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return SameNoCase(v.first, name); });
        if (remove) {
            if (it != values.end()) values.erase(it);
        } else if (it != values.end()) {
            it->second = std::move(value);
        } else {
            values.emplace_back(name, std::move(value));
        }
    }

    // hex: or hex(N): and the bytes, one or two digits each, after `text`,
    // wrapped over lines ending in "\" (the lines before the last written here).
    void HexData(plat::reg::Value& value, std::wstring& text) {
        const uint8_t form = m_in.Byte();
        uint32_t type = 3;
        text += L"hex";
        if (form & 1) {
            type = m_in.Byte() % 12;
            if (form & 2) type = type << 8 | m_in.Byte();
            text += L"(" + Hex(type, 1 + (form >> 2 & 1) + (type > 15) + (type > 255), form & 8) + L")";
        }
        text += L":";
        value.type = static_cast<plat::reg::ValueType>(type);
        value.raw = true;
        for (int n = m_in.Byte() % 24; n > 0; --n) {
            const uint8_t byte = m_in.Byte(), style = m_in.Byte();
            value.data.push_back(byte);
            text += (byte < 16 && (style & 1)) ? Hex(byte, 1, false) : Hex(byte, 2, style & 2);
            if (n == 1 && !(style & 4)) break;
            text += L",";
            if (style & 8) text += L" ";
            if (style & 16) {
                m_text += text + L"\\";
                m_text += m_crlf ? L"\r\n" : L"\n";
                ++m_line;
                text = Blanks(style >> 5);
            }
        }
        if (value.type == plat::reg::ValueType::String) value.text = TextOfUnits(value.data);
        if (value.type == plat::reg::ValueType::DWord && value.data.size() == 4)
            value.dword = value.data[0] | value.data[1] << 8 | value.data[2] << 16 | uint32_t(value.data[3]) << 24;
    }

    svxfuzz::Reader& m_in;
    std::wstring m_text;
    size_t m_line = 0;
    bool m_utf16 = false, m_crlf = false, m_refused = false;
    std::optional<std::pair<size_t, std::wstring>> m_refusal;
    ModelKey m_machine, m_user;
    ModelKey* m_current = nullptr;
};

// The parsed key holds exactly the model's keys and values, in their order.
void CheckSame(const ModelKey& meant, const file::Key& parsed) {
    SVX_FUZZ_CHECK(parsed.Values().size() == meant.values.size());
    for (size_t i = 0; i < meant.values.size(); ++i) {
        SVX_FUZZ_CHECK(parsed.Values()[i].first == meant.values[i].first);
        SVX_FUZZ_CHECK(parsed.Values()[i].second == meant.values[i].second);
    }
    SVX_FUZZ_CHECK(parsed.Children().size() == meant.children.size());
    for (size_t i = 0; i < meant.children.size(); ++i) {
        SVX_FUZZ_CHECK(parsed.Children()[i]->Name() == meant.children[i]->name);
        CheckSame(*meant.children[i], *parsed.Children()[i]);
    }
}

void CheckWrittenEntries(std::string_view bytes) {
    svxfuzz::Reader in(bytes);
    RegWriter writer(in);
    const std::string text = writer.Make();
    file::Tree tree;
    std::wstring error;
    const bool parsed = file::Parse(text, tree, error);
    if (const auto refusal = writer.Refusal()) {
        const std::wstring expected = L"line " + std::to_wstring(refusal->first) + L": " + refusal->second;
        if (parsed || error != expected)
            std::fprintf(stderr, "refused with \"%s\", expected \"%s\"\n", plat::ToUtf8(error).c_str(),
                         plat::ToUtf8(expected).c_str());
        SVX_FUZZ_CHECK(!parsed && error == expected);
        return;
    }
    if (!parsed) std::fprintf(stderr, "refused: %s\n", plat::ToUtf8(error).c_str());
    SVX_FUZZ_CHECK(parsed);
    CheckSame(writer.Machine(), tree.machine);
    CheckSame(writer.User(), tree.user);
    SVX_FUZZ_CHECK(tree.entries == writer.Entries());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = svxfuzz::Bytes(data, size);
    CheckWrittenEntries(bytes);
    file::Tree tree;
    std::wstring error;
    const bool parsed = file::Parse(bytes, tree, error);
    if (parsed) {
        CheckTree(tree);
        const std::string text = file::Write(tree);
        file::Tree again;
        std::wstring againError;
        SVX_FUZZ_CHECK(file::Parse(text, again, againError));
        CheckTree(again);
        SVX_FUZZ_CHECK(again.entries == tree.entries);
        CheckHoldsEverything(tree.machine, again.machine);
        CheckHoldsEverything(tree.user, again.user);
        SVX_FUZZ_CHECK(file::Write(again) == text);
    } else {
        SVX_FUZZ_CHECK(!error.empty());
        SVX_FUZZ_CHECK(tree.entries == 0 && tree.machine.Children().empty() && tree.user.Children().empty());
    }

    // The registry itself on that file.
    namespace reg = plat::reg;
    const std::string path = svxfuzz::WriteTempFile("registry.reg", bytes);
    reg::UseFile(path);
    std::vector<std::wstring> names;
    const reg::Status enumerated = reg::EnumSubkeys(reg::Root::LocalMachine, L"Software", names);
    SVX_FUZZ_CHECK((enumerated == reg::Status::Malformed) == !parsed);
    reg::Value value;
    const reg::Status queried = reg::QueryValue(reg::Root::ClassesRoot, L"SvxFuzz", L"", value);
    SVX_FUZZ_CHECK((queried == reg::Status::Malformed) == !parsed);
    SVX_FUZZ_CHECK(parsed || !reg::LastError().empty());
    if (parsed) {
        int budget = 32;
        CheckValuesReadBack(tree.machine, reg::Root::LocalMachine, std::wstring(), budget);
        CheckValuesReadBack(tree.user, reg::Root::CurrentUser, std::wstring(), budget);
        if (reg::SetString(reg::Root::CurrentUser, L"SvxFuzz\\Written", L"v", L"fuzz") == reg::Status::Ok) {
            std::string written;
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                char buffer[65536];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) written.append(buffer, n);
                std::fclose(f);
            }
            file::Tree after;
            std::wstring afterError;
            SVX_FUZZ_CHECK(file::Parse(written, after, afterError));
            CheckTree(after);
            SVX_FUZZ_CHECK(after.entries >= tree.entries);
            CheckHoldsEverything(tree.machine, after.machine);
            CheckHoldsEverything(tree.user, after.user);
            const file::Key* key = after.user.Child(L"SvxFuzz");
            key = key ? key->Child(L"Written") : nullptr;
            SVX_FUZZ_CHECK(key != nullptr);
            const reg::Value* stored = key->FindValue(L"v");
            SVX_FUZZ_CHECK(stored != nullptr && stored->text == L"fuzz");
        }
    }
    reg::UseMemory();
    return 0;
}
