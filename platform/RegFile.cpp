#include "platform/RegFile.h"

#include <cstdint>

#include "platform/Text.h"

namespace plat::reg::file {

// ---- Key ----

Key* Key::Child(std::wstring_view name) const {
    // The index holds lower-cased names, so a lookup must fold the name the same way first. The
    // returned pointer is borrowed; the key stays owned by m_children.
    auto it = m_childIndex.find(ToLowerAscii(name));
    return it == m_childIndex.end() ? nullptr : it->second;
}

Key& Key::AddChild(std::wstring_view name, bool& added) {
    std::wstring lower = ToLowerAscii(name);
    auto it = m_childIndex.find(lower);
    if (it != m_childIndex.end()) {
        added = false;
        return *it->second;
    }
    // The child keeps its name as first spelled, and only the index gets the folded form: adding
    // "SOFTWARE" after "Software" returns the existing key unchanged. Because children are held by
    // unique_ptr, pointers to them stay valid when the vector grows.
    m_children.push_back(std::make_unique<Key>(std::wstring(name)));
    Key* child = m_children.back().get();
    m_childIndex.emplace(std::move(lower), child);
    added = true;
    return *child;
}

size_t Key::RemoveChild(std::wstring_view name) {
    auto it = m_childIndex.find(ToLowerAscii(name));
    if (it == m_childIndex.end()) return 0;
    Key* child = it->second;
    // The subtree must be counted before the erase below destroys it. The result includes the
    // child itself, so the parser can subtract it from tree.entries directly.
    size_t removed = 1 + child->CountBelow();
    m_childIndex.erase(it);
    std::erase_if(m_children, [child](const std::unique_ptr<Key>& k) { return k.get() == child; });
    return removed;
}

const Value* Key::FindValue(std::wstring_view name) const {
    auto it = m_valueIndex.find(ToLowerAscii(name));
    // This points into m_values, so adding or removing a value of this key can invalidate it.
    return it == m_valueIndex.end() ? nullptr : &m_values[it->second].second;
}

bool Key::SetValue(std::wstring_view name, Value value) {
    std::wstring lower = ToLowerAscii(name);
    auto it = m_valueIndex.find(lower);
    if (it != m_valueIndex.end()) {
        // A repeated name replaces the data but keeps the first spelling and position. Returning
        // false tells the caller that the number of entries did not change.
        m_values[it->second].second = std::move(value);
        return false;
    }
    // The size before the append is the position the new value will take, so this line has to come
    // before emplace_back.
    m_valueIndex.emplace(std::move(lower), m_values.size());
    m_values.emplace_back(std::wstring(name), std::move(value));
    return true;
}

bool Key::RemoveValue(std::wstring_view name) {
    auto it = m_valueIndex.find(ToLowerAscii(name));
    if (it == m_valueIndex.end()) return false;
    size_t pos = it->second;
    m_valueIndex.erase(it);
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(pos));
    // The index stores positions, and those after the erased value have moved down by one: with
    // position 1 removed, the entry for position 2 must now say 1.
    for (auto& entry : m_valueIndex)
        if (entry.second > pos) --entry.second;
    return true;
}

// Counts the values here plus, for each child, one for the key and everything under it. The key
// itself is left out, which is why RemoveChild adds 1.
size_t Key::CountBelow() const {
    size_t n = m_values.size();
    for (const auto& child : m_children) n += 1 + child->CountBelow();
    return n;
}

void Key::Clear() {
    m_children.clear();
    m_childIndex.clear();
    m_values.clear();
    m_valueIndex.clear();
}

void Tree::Clear() {
    machine.Clear();
    user.Clear();
    entries = 0;
    form = Form{};
}

bool IsStorableText(std::wstring_view text) {
    // The length is given because the literal begins with NUL and would otherwise be taken as
    // empty. The format is read by lines and NextLine refuses NUL, so none of these three could
    // survive being written and read back.
    return text.find_first_of(std::wstring_view(L"\0\r\n", 3)) == std::wstring_view::npos;
}

// ---- reading ----

namespace {

constexpr std::wstring_view kHeader = L"Windows Registry Editor Version 5.00";

std::wstring LineError(size_t line, std::wstring_view what) {
    return L"line " + std::to_wstring(line) + L": " + std::wstring(what);
}

// Bytes -> text, keeping line ends; false with `error` on a bad encoding.
bool Decode(std::string_view bytes, std::wstring& text, Form::Encoding& encoding, std::wstring& error) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        error = L"line 1: UTF-16 big-endian files are not supported";
        return false;
    }
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        if (bytes.size() % 2 != 0) {
            error = L"the UTF-16 file has an odd number of bytes";
            return false;
        }
        encoding = Form::Encoding::Utf16Bom;
        size_t line = 1;
        text.reserve((bytes.size() - 2) / 2);
        for (size_t i = 2; i < bytes.size(); i += 2) {
            char32_t u = b(i) | (b(i + 1) << 8);
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
                char32_t lo = b(i + 2) | (b(i + 3) << 8);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            if (u >= 0xD800 && u <= 0xDFFF) {
                error = LineError(line, L"a lone UTF-16 surrogate");
                return false;
            }
            if (u == L'\n') ++line;
            text.push_back(static_cast<wchar_t>(u));
        }
        return true;
    }
    encoding = Form::Encoding::Utf8;
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        encoding = Form::Encoding::Utf8Bom;
        bytes.remove_prefix(3);
    }
    bool valid = true;
    text = FromUtf8(bytes, &valid);
    if (valid) return true;
    // Line by line, to tell where it goes wrong.
    text.clear();
    size_t line = 1;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        valid = true;
        text += FromUtf8(piece, &valid);
        if (!valid) {
            error = LineError(line, L"the text is not valid UTF-8");
            return false;
        }
        bytes.remove_prefix(piece.size());
        ++line;
    }
    return true;
}

// CR counts as blank because lines are cut at LF alone; trimming then handles files with CRLF line
// ends.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; }

std::wstring_view TrimBlanks(std::wstring_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A quoted text at the start of `s` ("..." with \\ and \" escapes); `s` is left
// after the closing quote. False when it is not one.
bool TakeQuoted(std::wstring_view& s, std::wstring& out, std::wstring& why) {
    if (s.empty() || s.front() != L'"') {
        why = L"a quoted text was expected";
        return false;
    }
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c == L'"') {
            // Only success moves `s`; on failure the caller's view still starts at the opening
            // quote.
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == L'\\') {
            if (i + 1 >= s.size() || (s[i + 1] != L'\\' && s[i + 1] != L'"')) {
                why = L"only \\\\ and \\\" may follow a backslash in a quoted text";
                return false;
            }
            // Stepping onto the escaped character here keeps an escaped quote from being seen as
            // the closing one.
            c = s[++i];
        }
        out.push_back(c);
    }
    why = L"a quoted text has no closing quote";
    return false;
}

bool TakeDword(std::wstring_view s, uint32_t& out) {
    // Eight hexadecimal digits fill 32 bits exactly; a ninth would shift the first one out. Fewer
    // are fine: "0a" gives 10.
    if (s.empty() || s.size() > 8) return false;
    out = 0;
    for (wchar_t c : s) {
        uint32_t digit;
        if (c >= L'0' && c <= L'9') digit = static_cast<uint32_t>(c - L'0');
        else if (c >= L'a' && c <= L'f') digit = static_cast<uint32_t>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F') digit = static_cast<uint32_t>(c - L'A' + 10);
        else return false;
        out = (out << 4) | digit;
    }
    return true;
}

// The text of a raw String: its bytes as little-endian 16-bit units up to the
// first NUL unit, a surrogate pair taken as one character.
std::wstring TextOfBytes(const std::vector<uint8_t>& data) {
    std::wstring text;
    for (size_t i = 0; i < data.size(); i += 2) {
        // With an odd number of bytes, the last one becomes a unit whose high byte is zero.
        const char32_t unit = data[i] | (i + 1 < data.size() ? data[i + 1] << 8 : 0);
        if (unit == 0) break;
        // A low surrogate is merged into the high one already appended. Unpaired halves are kept
        // as they are, whereas Decode refuses them.
        if (!text.empty() && unit >= 0xDC00 && unit <= 0xDFFF && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            text.back() = static_cast<wchar_t>(0x10000 + ((static_cast<char32_t>(text.back()) - 0xD800) << 10) +
                                               (unit - 0xDC00));
            continue;
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

struct Parser {
    Tree& tree;
    std::wstring& error;
    std::wstring_view rest;  // the text after the current line
    size_t line = 0;
    Key* current = nullptr;
    bool sectionSeen = false;

    // Returns false so that callers can record the message and leave in one statement. The number
    // is that of the last line read, which for continued hex data is the continuation line.
    bool Fail(std::wstring_view what) {
        error = LineError(line, what);
        return false;
    }

    bool Count(bool added) {
        // Replacing something that exists is free; only an addition moves the counter. Exactly
        // kMaxEntries entries are accepted, and one more ends the parse.
        if (added && ++tree.entries > kMaxEntries) return Fail(L"the registry holds too many keys and values");
        return true;
    }

    // The next line (without its LF); false at the end of the text.
    bool NextLine(std::wstring_view& raw) {
        if (rest.empty()) return false;
        ++line;
        const size_t end = rest.find(L'\n');
        raw = rest.substr(0, end);
        rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
        // False here looks like the end of the text to the caller. Hex and Run tell the two apart
        // by whether `error` is still empty.
        if (raw.find(L'\0') != std::wstring_view::npos) return Fail(L"the line holds a NUL character");
        return true;
    }

    // "[ROOT\a\b]" or "[-ROOT\a\b]".
    bool Section(std::wstring_view s) {
        if (s.size() < 2 || s.back() != L']') return Fail(L"a key section does not end with ]");
        s = s.substr(1, s.size() - 2);
        bool remove = !s.empty() && s.front() == L'-';
        if (remove) s.remove_prefix(1);
        std::vector<std::wstring> parts = Split(s, L'\\');
        Key* key;
        std::vector<std::wstring> path;
        if (EqualsNoCase(parts[0], L"HKEY_LOCAL_MACHINE")) key = &tree.machine;
        else if (EqualsNoCase(parts[0], L"HKEY_CURRENT_USER")) key = &tree.user;
        else if (EqualsNoCase(parts[0], L"HKEY_CLASSES_ROOT")) {
            key = &tree.machine;
            path = {L"Software", L"Classes"};
        } else {
            return Fail(L"a key section names an unknown root key");
        }
        if (!remove && !sectionSeen) tree.form.userFirst = key == &tree.user;
        sectionSeen = sectionSeen || !remove;
        path.insert(path.end(), parts.begin() + 1, parts.end());
        if (path.size() > kMaxDepth) return Fail(L"a key is nested too deeply");
        for (const auto& name : path) {
            if (name.empty()) return Fail(L"a key name is empty");
            if (name.size() > kMaxKeyNameChars) return Fail(L"a key name is longer than 255 characters");
        }
        if (remove) {
            // A deletion section removes the key and its subtree; no values may follow.
            current = nullptr;
            Key* parent = key;
            for (size_t i = 0; parent && i + 1 < path.size(); ++i) parent = parent->Child(path[i]);
            if (parent && !path.empty()) tree.entries -= parent->RemoveChild(path.back());
            return true;
        }
        for (const auto& name : path) {
            bool added = false;
            key = &key->AddChild(name, added);
            if (!Count(added)) return false;
        }
        current = key;
        return true;
    }

    // After "hex": "(N):" or ":", then bytes of one or two hexadecimal digits
    // joined by commas; a line ending in "\" goes on on the next line.
    bool Hex(std::wstring_view s, Value& value) {
        uint32_t type = static_cast<uint32_t>(ValueType::Binary);
        if (!s.empty() && s.front() == L'(') {
            const size_t close = s.find(L')');
            if (close == std::wstring_view::npos || !TakeDword(s.substr(1, close - 1), type))
                return Fail(L"hex( needs a type of 1 to 8 hexadecimal digits and )");
            s.remove_prefix(close + 1);
        }
        if (s.empty() || s.front() != L':') return Fail(L": is missing after hex");
        s.remove_prefix(1);
        value.type = static_cast<ValueType>(type);
        // Marks the value as given in bytes, so that WriteKey emits hex again even for a String or
        // DWord.
        value.raw = true;
        // The lines of the data joined, without their "\".
        std::wstring joined;
        std::wstring_view piece = TrimBlanks(s);
        while (!piece.empty() && piece.back() == L'\\') {
            joined += piece.substr(0, piece.size() - 1);
            std::wstring_view next;
            // NextLine has already set the message when the next line holds NUL; only a true end
            // of text needs one here.
            if (!NextLine(next)) return error.empty() ? Fail(L"hex data goes on past the end of the file") : false;
            piece = TrimBlanks(next);
        }
        joined += piece;
        std::wstring_view bytes = TrimBlanks(joined);
        // One trailing comma is tolerated. In "01,," the second comma remains after this step, and
        // the check in the loop refuses it.
        if (!bytes.empty() && bytes.back() == L',') bytes = TrimBlanks(bytes.substr(0, bytes.size() - 1));  // after the last byte
        while (!bytes.empty()) {
            const size_t comma = bytes.find(L',');
            const std::wstring_view token = TrimBlanks(bytes.substr(0, comma));
            // A single digit is the low half with a high half of zero, so "a" gives 10 and "1f"
            // gives 31. An empty or longer token sets `low` to -1 and fails.
            const int high = token.size() == 2 ? HexDigit(token[0]) : 0;
            const int low = token.empty() || token.size() > 2 ? -1 : HexDigit(token.back());
            if (high < 0 || low < 0 || (comma != std::wstring_view::npos && comma + 1 == bytes.size()))
                return Fail(L"hex data needs bytes of one or two hexadecimal digits joined by commas");
            value.data.push_back(static_cast<uint8_t>(high << 4 | low));
            bytes.remove_prefix(comma == std::wstring_view::npos ? bytes.size() : comma + 1);
        }
        // The text is derived for readers of the value; the bytes remain in `data` and are what
        // gets written.
        if (value.type == ValueType::String) value.text = TextOfBytes(value.data);
        // The bytes are little-endian: 0a,00,00,00 gives 10. Data of another length stays
        // available as bytes only, and `dword` is not set.
        if (value.type == ValueType::DWord && value.data.size() == 4)
            value.dword = value.data[0] | value.data[1] << 8 | value.data[2] << 16 | uint32_t(value.data[3]) << 24;
        return true;
    }

    // @="text", "name"="text", "name"=dword:0000000a, "name"=hex(N):.., "name"=-
    bool ValueLine(std::wstring_view s) {
        if (!current) return Fail(L"a value line stands outside of a key section");
        std::wstring name, why;
        // "@" leaves the name empty, which is how the default value is stored and how WriteKey
        // recognises it. Run passes no empty line, so front() is valid.
        if (s.front() == L'@') {
            s.remove_prefix(1);
        } else if (!TakeQuoted(s, name, why)) {
            return Fail(why);
        }
        if (name.size() > kMaxValueNameChars) return Fail(L"a value name is too long");
        s = TrimBlanks(s);
        if (s.empty() || s.front() != L'=') return Fail(L"= is missing after the value name");
        s = TrimBlanks(s.substr(1));
        Value value;
        if (!s.empty() && s.front() == L'"') {
            if (!TakeQuoted(s, value.text, why)) return Fail(why);
            if (!TrimBlanks(s).empty()) return Fail(L"text follows the closing quote");
        } else if (s.size() > 6 && EqualsNoCase(s.substr(0, 6), L"dword:")) {
            value.type = ValueType::DWord;
            if (!TakeDword(s.substr(6), value.dword)) return Fail(L"a dword value needs 1 to 8 hexadecimal digits");
        } else if (s.size() >= 4 && EqualsNoCase(s.substr(0, 3), L"hex")) {
            if (!Hex(s.substr(3), value)) return false;
        } else if (s == L"-") {
            // Deleting a value that does not exist is accepted and leaves the counter alone.
            if (current->RemoveValue(name)) --tree.entries;
            return true;
        } else {
            return Fail(L"the value is neither text, dword nor hex data");
        }
        // SetValue returns true only for a new name, so a repeated line overwrites the value
        // without being counted twice.
        return Count(current->SetValue(name, std::move(value)));
    }

    bool Run(std::wstring_view text) {
        rest = text;
        const size_t firstEnd = text.find(L'\n');
        tree.form.crlf = firstEnd != std::wstring_view::npos && firstEnd > 0 && text[firstEnd - 1] == L'\r';
        bool header = false;
        std::wstring_view raw;
        while (NextLine(raw)) {
            std::wstring_view s = TrimBlanks(raw);
            if (s.empty()) continue;
            if (!header) {
                if (s != kHeader) return Fail(L"the file does not start with \"Windows Registry Editor Version 5.00\"");
                header = true;
                continue;
            }
            if (s.front() == L';') continue;
            if (!(s.front() == L'[' ? Section(s) : ValueLine(s))) return false;
        }
        return error.empty();
    }
};

// ---- writing ----

void AppendQuoted(std::string& out, const std::wstring& text) {
    // Mirrors TakeQuoted: C:\a is written as "C:\\a". Line breaks and NUL have no escape, so text
    // must satisfy IsStorableText to be read back.
    std::wstring quoted(1, L'"');
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"') quoted += L'\\';
        quoted += c;
    }
    quoted += L'"';
    out += ToUtf8(quoted);
}

constexpr char kHexDigits[] = "0123456789abcdef";

// "hex:" (REG_BINARY) or "hex(N):", then the bytes as regedit writes them: two
// digits each, joined by commas, a line ending in ",\" once it reaches 77
// columns and going on indented by two spaces. `column` is where "hex" starts.
void AppendHex(std::string& out, size_t column, const Value& value) {
    std::string head = "hex";
    if (value.type != ValueType::Binary) {
        head += '(';
        bool digits = false;
        for (int shift = 28; shift >= 0; shift -= 4) {
            const uint32_t digit = (static_cast<uint32_t>(value.type) >> shift) & 0xF;
            // Leading zeros are skipped, but the last digit is kept, so type 7 gives hex(7) and
            // type 0 gives hex(0).
            if (digit == 0 && !digits && shift > 0) continue;
            digits = true;
            head += kHexDigits[digit];
        }
        head += ')';
    }
    head += ':';
    out += head;
    column += head.size();
    for (size_t i = 0; i < value.data.size(); ++i) {
        out += kHexDigits[value.data[i] >> 4];
        out += kHexDigits[value.data[i] & 0xF];
        column += 2;
        if (i + 1 == value.data.size()) break;
        out += ',';
        // The comma just written is counted too. With "hex:" starting at column 4, data starts at
        // 8 and the line breaks after 23 bytes, since 8 + 23 * 3 = 77; continuation lines start at
        // 2 and hold 25.
        if (++column >= 77) {
            out += "\\\n  ";
            column = 2;
        }
    }
}

void WriteKey(std::string& out, const Key& key, const std::string& path, bool isRoot) {
    // A root appears only when it has values of its own. Other keys get a section even when empty,
    // because otherwise an empty key would be lost on reading back.
    if (!isRoot || !key.Values().empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& [name, value] : key.Values()) {
            const size_t lineStart = out.size();
            if (name.empty()) out += '@';
            else AppendQuoted(out, name);
            out += '=';
            if (value.raw || (value.type != ValueType::String && value.type != ValueType::DWord)) {
                // The column is counted in characters, not UTF-8 bytes, so a name outside ASCII
                // does not make the line break early.
                AppendHex(out, FromUtf8(std::string_view(out).substr(lineStart)).size(), value);
            } else if (value.type == ValueType::DWord) {
                out += "dword:";
                // All eight digits are written, zeros included: 10 becomes dword:0000000a.
                for (int shift = 28; shift >= 0; shift -= 4) out += kHexDigits[(value.dword >> shift) & 0xF];
            } else {
                AppendQuoted(out, value.text);
            }
            out += '\n';
        }
        out += '\n';
    }
    // The parent's section comes before those of its children, which follow depth first in the
    // order they were added.
    for (const auto& child : key.Children()) WriteKey(out, *child, path + "\\" + ToUtf8(child->Name()), false);
}

}  // namespace

bool Parse(std::string_view bytes, Tree& tree, std::wstring& error) {
    tree.Clear();
    if (bytes.size() > kMaxFileBytes) {
        error = L"the file is larger than 16 MiB";
        return false;
    }
    error.clear();
    std::wstring text;
    if (!Decode(bytes, text, tree.form.encoding, error)) return false;
    Parser parser{tree, error, {}};
    if (parser.Run(text)) return true;
    tree.Clear();
    return false;
}

std::string Write(const Tree& tree) {
    std::string text(ToUtf8(kHeader));
    text += "\n\n";
    const Key* roots[] = {&tree.machine, &tree.user};
    if (tree.form.userFirst) std::swap(roots[0], roots[1]);
    for (const Key* root : roots) WriteKey(text, *root, ToUtf8(root->Name()), true);
    // Names and texts hold no line break, so every LF is a line end.
    if (tree.form.crlf) {
        std::string lines;
        lines.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n') lines += '\r';
            lines += c;
        }
        text.swap(lines);
    }
    switch (tree.form.encoding) {
    case Form::Encoding::Utf8: return text;
    case Form::Encoding::Utf8Bom: return "\xEF\xBB\xBF" + text;
    case Form::Encoding::Utf16Bom: break;
    }
    std::string out("\xFF\xFE");
    out.reserve(2 + text.size() * 2);
    const auto unit = [&out](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (wchar_t c : FromUtf8(text)) {
        const uint32_t code = static_cast<uint32_t>(c);
        if (code < 0x10000) {
            unit(code);
        } else {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace plat::reg::file
