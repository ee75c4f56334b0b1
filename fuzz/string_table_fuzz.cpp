// The language string-table parser, from bytes and through a language library
// file. What must hold: a table that parses has ids 0..65535 and texts of at
// most 4096 characters; written again in the same format it parses to the same
// table; loaded as a language library it gives the same texts; a refused text
// says why. The other way round, the same bytes also make entries (ids with
// and without leading zeros, texts with every escape, raw TABs, control and
// non-ASCII characters, ids and lengths at their limits and past them,
// comments, blank lines, CR LF, a byte-order mark) that this target's writer
// puts into a table: it parses to exactly those entries, or is refused at the
// first line that breaks a rule, for that reason.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "fuzz/FuzzSupport.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kMaxId = 65535;
constexpr size_t kMaxText = 4096;

const plat::StringEntry kOwn[] = {{1, L"own"}};

// A text as the table holds it: "\\", "\n" and "\r" escaped, a TAB escaped or
// (`rawTab`) as it is, anything else as it is.
std::string Escaped(const std::wstring& text, bool rawTab = false) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'\t': out += rawTab ? L"\t" : L"\\t"; break;
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        default: out += c;
        }
    }
    return plat::ToUtf8(out);
}

std::string Written(const plat::StringTable& table) {
    std::string out = "SVX-STRINGTABLE 1\n";
    for (const auto& [id, text] : table) out += std::to_string(id) + "\t" + Escaped(text) + "\n";
    return out;
}


// Entries made from the bytes and the table text that holds them.
class TableWriter {
public:
    explicit TableWriter(svxfuzz::Reader& in) : m_in(in) {}

    std::string Make() {
        const uint8_t flags = m_in.Byte();
        m_crlf = flags & 1;
        std::string out = (flags & 2) ? "\xEF\xBB\xBF" : "";
        out += Line("SVX-STRINGTABLE 1");
        for (int n = 0; n < 32 && !m_in.Empty() && !m_refusal; ++n) {
            const uint8_t op = m_in.Byte();
            if (op % 8 == 0) {
                out += Line("# " + Escaped(Text(), true));
                continue;
            }
            if (op % 8 == 1) {
                out += Line("");
                continue;
            }
            uint32_t id = uint32_t(m_in.Byte()) << 8 | m_in.Byte();
            if (op & 0x80) id = kMaxId + (op & 0x40 ? 1 + m_in.Byte() : 0);  // at the limit or past it
            std::string digits = std::to_string(id);
            if (op & 0x20) digits = std::string((op & 0x10) ? 6 - digits.size() % 6 : 5 - std::min<size_t>(digits.size(), 5), '0') + digits;
            const std::wstring text = (op & 8) ? std::wstring(kMaxText + (op & 4 ? 1 : 0), Char()) : Text();
            out += Line(digits + "\t" + Escaped(text, op & 2));
            if (digits.size() > 5 || id > kMaxId) Refuse(L"id out of range");
            else if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r'; }))
                Refuse(L"bad escape or control character");
            else if (text.size() > kMaxText) Refuse(L"text too long");
            else if (!m_table.emplace(id, text).second) Refuse(L"id defined twice");
        }
        return out;
    }
    const plat::StringTable& Table() const { return m_table; }
    // The line refused, with the reason, when the table breaks a rule.
    const std::optional<std::wstring>& Refusal() const { return m_refusal; }

private:
    std::string Line(const std::string& text) {
        ++m_line;
        return text + (m_crlf ? "\r\n" : "\n");
    }
    void Refuse(const wchar_t* why) { m_refusal = L"line " + std::to_wstring(m_line) + L": " + why; }
    wchar_t Char() {
        static constexpr wchar_t kChars[] = {L'a',  L'Z',  L' ',    L'#',     L'\\',     L'\t',     L'\n', L'\r',
                                             L'\x01', L'\x1F', L'\x7F', L'\xE9', L'\x20AC', L'\x1F600', L'0', L'"'};
        return kChars[m_in.Byte() % 16];
    }
    std::wstring Text() {
        std::wstring text;
        for (int n = m_in.Byte() % 24; n > 0; --n) text += Char();
        return text;
    }

    svxfuzz::Reader& m_in;
    bool m_crlf = false;
    size_t m_line = 0;
    plat::StringTable m_table;
    std::optional<std::wstring> m_refusal;
};

void CheckWrittenEntries(std::string_view bytes) {
    svxfuzz::Reader in(bytes);
    TableWriter writer(in);
    const std::string text = writer.Make();
    std::wstring error;
    const std::optional<plat::StringTable> table = plat::ParseStringTable(text, &error);
    if (writer.Refusal()) {
        if (table || error != *writer.Refusal())
            std::fprintf(stderr, "refused with \"%s\", expected \"%s\"\n", plat::ToUtf8(error).c_str(),
                         plat::ToUtf8(*writer.Refusal()).c_str());
        SVX_FUZZ_CHECK(!table && error == *writer.Refusal());
        return;
    }
    if (!table) std::fprintf(stderr, "refused: %s\n", plat::ToUtf8(error).c_str());
    SVX_FUZZ_CHECK(table && *table == writer.Table());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    svxfuzz::UsePrivateRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = svxfuzz::Bytes(data, size);
    CheckWrittenEntries(bytes);
    std::wstring error;
    const std::optional<plat::StringTable> table = plat::ParseStringTable(bytes, &error);

    static plat::ResourceModule module(L"SVXFuzz", kOwn);
    module.UnloadLanguageLibrary();
    const std::string path = svxfuzz::WriteTempFile("language.txt", bytes);
    const bool loaded = module.LoadLanguageLibrary(plat::FromUtf8(path));
    SVX_FUZZ_CHECK(loaded == table.has_value());

    if (!table) {
        SVX_FUZZ_CHECK(!error.empty());
        SVX_FUZZ_CHECK(module.LoadString(1) == L"own");
        return 0;
    }
    for (const auto& [id, text] : *table) {
        SVX_FUZZ_CHECK(id <= kMaxId);
        SVX_FUZZ_CHECK(text.size() <= kMaxText);
        for (wchar_t c : text) SVX_FUZZ_CHECK(c >= 0x20 || c == L'\t' || c == L'\n' || c == L'\r');
        SVX_FUZZ_CHECK(module.LoadString(id) == text);
    }
    const std::optional<plat::StringTable> again = plat::ParseStringTable(Written(*table));
    SVX_FUZZ_CHECK(again.has_value());
    SVX_FUZZ_CHECK(*again == *table);
    return 0;
}
