// The language string-table parser, from bytes and through a language library
// file. What must hold: a table that parses has ids 0..65535 and texts of at
// most 4096 characters; written again in the same format it parses to the same
// table; loaded as a language library it gives the same texts; a refused text
// says why.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kMaxId = 65535;
constexpr size_t kMaxText = 4096;

const plat::StringEntry kOwn[] = {{1, L"own"}};

std::string Escaped(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'\t': out += L"\\t"; break;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    svxfuzz::UsePrivateRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = svxfuzz::Bytes(data, size);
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
