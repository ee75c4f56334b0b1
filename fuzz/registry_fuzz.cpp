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
// value it had.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = svxfuzz::Bytes(data, size);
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
