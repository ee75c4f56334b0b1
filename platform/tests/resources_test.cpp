/*
 * Checks three layers: the parser that turns string-table text into an id-to-text table, the
 * ResourceModule that answers look-ups from its built-in entries or from a loaded language
 * library, and the per-thread current module behind the free LoadString. Library files are written
 * to a temporary folder in the same text format the parser tests use, so what the parser refuses,
 * a module must refuse to load. A refused load leaves the earlier strings in force, and a missing
 * id gives an empty text instead of an error.
 */
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The two spaces in entry 10001 belong to the text, and a test compares them exactly.
const plat::StringEntry kEnglish[] = {
    {10000, L"Vial %d missing"},
    {10001, L"RunTime  %.1f"},
    {20000, L"Standby"},
};

// Supplies a valid header, so that a malformed case fails because of its body alone. Cases about
// the header spell out the whole file instead.
std::string Table(const std::string& body) { return "SVX-STRINGTABLE 1\n" + body; }

// ---- the file format ----

TEST(StringTableFormat, ReadsEntriesEscapesAndLineEnds) {
    // One file mixes a byte order mark, CR LF and bare LF line ends, a comment, a blank line and
    // ids out of order. The doubled backslashes are C++ escapes: entry 7 holds a backslash
    // followed by a letter in the file, and the parser turns the pair into one character. In entry
    // 9 only the first TAB separates id from text; the second stays in the text.
    const std::string file =
        "\xEF\xBB\xBF"
        "SVX-STRINGTABLE 1\r\n"
        "# comment\r\n"
        "\r\n"
        "10000\t\xE6\xA8\xA3\xE5\x93\x81 %d\r\n"
        "0\tzero\n"
        "65535\tlast\n"
        "7\ta\\\\b\\tc\\nd\\re\n"
        "8\t\n"
        "9\traw\ttab";  // no final LF
    std::wstring error;
    const std::optional<plat::StringTable> table = plat::ParseStringTable(file, &error);
    ASSERT_TRUE(table) << plat::ToUtf8(error);
    const plat::StringTable expected = {
        {0, L"zero"}, {7, L"a\\b\tc\nd\re"}, {8, L""}, {9, L"raw\ttab"},
        {10000, L"\u6A23\u54C1 %d"}, {65535, L"last"},
    };
    EXPECT_EQ(*table, expected);
    // A header alone, even without a line end, is a valid table with no entries, whereas a file of
    // no bytes is refused below.
    EXPECT_EQ(plat::ParseStringTable("SVX-STRINGTABLE 1"), std::optional<plat::StringTable>(plat::StringTable{}));
}

TEST(StringTableFormat, MalformedRefusesTheWholeFile) {
    // Six digits are refused even though 000001 would be in range as a number. The NUL case passes
    // its length, 10, because the literal would otherwise end at the NUL. In the unescaping case
    // 4096 letters plus one escaped line feed make 4097 characters. The file past 1 MiB is
    // oversized through a comment, so only the total size can refuse it.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty file", ""},
        {"no header", "10000\tx\n"},
        {"other version", "SVX-STRINGTABLE 2\n10000\tx\n"},
        {"header with trailing blank", "SVX-STRINGTABLE 1 \n"},
        {"id past 65535", Table("65536\tx\n")},
        {"id of six digits", Table("000001\tx\n")},
        {"negative id", Table("-1\tx\n")},
        {"no id", Table("\tx\n")},
        {"no TAB", Table("10000 x\n")},
        {"id alone", Table("10000\n")},
        {"blank before the id", Table(" 10000\tx\n")},
        {"unknown escape", Table("10000\ta\\qb\n")},
        {"backslash at the end", Table("10000\tab\\\n")},
        {"bare CR inside a text", Table("10000\ta\rb\n")},
        {"NUL inside a text", Table(std::string("10000\ta\0b\n", 10))},
        {"other control inside a text", Table("10000\ta\x01b\n")},
        {"invalid UTF-8", Table("10000\t\xC3(\n")},
        {"id twice", Table("10000\tx\n10000\ty\n")},
        {"text too long", Table("1\t" + std::string(4097, 'x') + "\n")},
        {"too long once unescaped", Table("1\t" + std::string(4096, 'x') + "\\n\n")},
        {"one bad line among good ones", Table("1\tgood\n2\tgood\nbad\n3\tgood\n")},
        {"file past 1 MiB", Table("# " + std::string(1u << 20, 'x') + "\n")},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by an earlier refusal cannot satisfy the check.
        std::wstring error;
        EXPECT_FALSE(plat::ParseStringTable(c.file, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(StringTableFormat, LimitsThemselvesAreAccepted) {
    // 4096 characters, counted as characters, not bytes.
    std::string longText;
    // Two bytes per character make 8192 bytes of text, which a limit counted in bytes would
    // refuse.
    for (int i = 0; i < 4096; ++i) longText += "\xC3\xA9";  // U+00E9
    auto table = plat::ParseStringTable(Table("1\t" + longText + "\n"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at(1).size(), 4096u);

    std::string exactlyOneMiB = Table("1\tx\n");
    // Header and entry take 18 + 4 = 22 bytes, so '#' and 1048553 letters bring the file to
    // exactly 1048576.
    exactlyOneMiB += "#" + std::string((1u << 20) - exactlyOneMiB.size() - 1, 'x');
    ASSERT_EQ(exactlyOneMiB.size(), 1u << 20);
    EXPECT_TRUE(plat::ParseStringTable(exactlyOneMiB));
}

// ---- modules and language libraries ----

class LanguageLibrary : public ::testing::Test {
protected:
    std::wstring Write(const std::string& name, const std::string& content) {
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before a caller loads it. Binary mode keeps the bytes as given.
        std::ofstream(dir.File(name), std::ios::binary) << content;
        return dir.WFile(name);
    }
    svxtest::TempDir dir;
    // googletest builds a new fixture object per test, so a library loaded in one test does not
    // reach the next.
    plat::ResourceModule module{L"SVXInstrument", kEnglish};
};

TEST_F(LanguageLibrary, OwnTableUntilALibraryLoadsThenOnlyTheLibrary) {
    EXPECT_EQ(module.Name(), L"SVXInstrument");
    EXPECT_EQ(module.LoadString(10001), L"RunTime  %.1f");
    // A missing id yields an empty text, which an entry may also hold, so HasString is asked as
    // well.
    EXPECT_EQ(module.LoadString(12345), L"");
    EXPECT_FALSE(module.HasString(12345));
    EXPECT_FALSE(module.HasLanguageLibrary());

    ASSERT_TRUE(module.LoadLanguageLibrary(Write("SVXResourceJPN.dll", Table("10000\tbin %d\n30000\textra\n"))));
    EXPECT_TRUE(module.HasLanguageLibrary());
    EXPECT_EQ(module.LoadString(10000), L"bin %d");
    EXPECT_EQ(module.LoadString(30000), L"extra");
    // The library replaces the table: an id it lacks is missing, not English.
    EXPECT_EQ(module.LoadString(20000), L"");
    EXPECT_FALSE(module.HasString(20000));

    module.UnloadLanguageLibrary();
    EXPECT_EQ(module.LoadString(20000), L"Standby");
    EXPECT_EQ(module.LoadString(30000), L"");
}

TEST_F(LanguageLibrary, WindowsStylePathIsMappedCaseInsensitively) {
    fs::create_directories(dir.File("Empower/Instruments"));
    std::ofstream(dir.File("Empower/Instruments/SVXResourceKOR.dll"), std::ios::binary) << Table("20000\tK\n");
    // The load succeeds only if the drive letter is dropped, backslashes count as separators and
    // the names match without regard to case: EMPOWER must find Empower on a file system that
    // tells them apart.
    const std::wstring path =
        L"C:" + plat::ReplaceAll(dir.WPath(), L"/", L"\\") + L"\\EMPOWER\\Instruments\\svxresourcekor.dll";
    ASSERT_TRUE(module.LoadLanguageLibrary(path));
    EXPECT_EQ(module.LoadString(20000), L"K");
}

TEST_F(LanguageLibrary, RefusedLibrariesChangeNothing) {
    // A library is in force first, so that a refusal which unloaded it would show as "Standby"
    // instead of "good".
    ASSERT_TRUE(module.LoadLanguageLibrary(Write("good.dll", Table("20000\tgood\n"))));
    Write("relative.dll", Table("20000\trelative\n"));
    const std::string saved = fs::current_path().string();
    // The working directory now holds relative.dll, so the file would be found if relative names
    // were resolved. The directory belongs to the whole process and is put back before the result
    // is checked.
    fs::current_path(dir.Path());
    const bool relativeLoaded = module.LoadLanguageLibrary(L"relative.dll") ||
                                module.LoadLanguageLibrary(L".\\relative.dll") ||
                                module.LoadLanguageLibrary(L"C:relative.dll");
    fs::current_path(saved);
    EXPECT_FALSE(relativeLoaded);

    // The malformed and oversized files each begin with a valid entry for 20000, so a partly
    // applied load would change the final look-up. The ELF literal is split because the E would
    // otherwise be read as part of the hex escape, and its length is given because it contains NUL
    // bytes.
    const std::wstring refused[] = {
        dir.WFile("missing.dll"),
        Write("malformed.dll", Table("20000\tbad\nnot an entry\n")),
        Write("code.dll", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10)),
        Write("oversized.dll", Table("20000\tbig\n# " + std::string(1u << 20, 'x') + "\n")),
        dir.WPath(),
        L"",
    };
    for (const std::wstring& path : refused) EXPECT_FALSE(module.LoadLanguageLibrary(path)) << plat::ToUtf8(path);
    EXPECT_EQ(module.LoadString(20000), L"good");
}

// Look-ups on other threads while libraries are loaded and unloaded see one whole
// table or the other.
TEST_F(LanguageLibrary, LookUpsWhileALibraryIsLoaded) {
    const std::wstring path = Write("lang.dll", Table("20000\tBereit\n"));
    std::atomic<bool> stop{false};
    std::vector<std::future<bool>> readers;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::async(std::launch::async, [&] {
            bool ok = true;
            while (!stop.load()) {
                const std::wstring text = module.LoadString(20000);
                // An empty text would mean that a look-up fell between the two tables, so it
                // counts as a failure.
                ok = ok && (text == L"Standby" || text == L"Bereit");
            }
            return ok;
        }));
    }
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(module.LoadLanguageLibrary(path));
        module.UnloadLanguageLibrary();
    }
    // The readers loop until they see this, so it must be set before get() waits for them.
    stop = true;
    for (auto& r : readers) EXPECT_TRUE(r.get());
}

// ---- the current module ----

TEST(CurrentModule, ScopedPerThreadAndNested) {
    plat::ResourceModule outer(L"SVXMethodEditor", kEnglish);
    // Lacks id 10000, which shows later that a look-up in the inner module does not fall back to
    // the outer one.
    const plat::StringEntry other[] = {{20000, L"Other"}};
    plat::ResourceModule inner(L"SVXInstrument", other);

    EXPECT_EQ(plat::CurrentResourceModule(), nullptr);
    EXPECT_EQ(plat::LoadString(20000), L"");
    {
        plat::ScopedResourceModule a(outer);
        EXPECT_EQ(plat::LoadString(20000), L"Standby");
        {
            plat::ScopedResourceModule b(inner);
            EXPECT_EQ(plat::CurrentResourceModule(), &inner);
            EXPECT_EQ(plat::LoadString(20000), L"Other");
            EXPECT_EQ(plat::LoadString(10000), L"");
            // Another thread has its own current module.
            EXPECT_EQ(std::async(std::launch::async, [] { return plat::CurrentResourceModule(); }).get(), nullptr);
            // get() waits for the other thread, so its scope has opened and closed before this
            // thread checks that its own module is still inner.
            std::async(std::launch::async, [&] {
                plat::ScopedResourceModule c(outer);
                EXPECT_EQ(plat::LoadString(20000), L"Standby");
            }).get();
            EXPECT_EQ(plat::CurrentResourceModule(), &inner);
        }
        // Leaving a scope restores the module that was current before it, not null.
        EXPECT_EQ(plat::CurrentResourceModule(), &outer);
        EXPECT_EQ(plat::LoadString(10000), L"Vial %d missing");
    }
    EXPECT_EQ(plat::CurrentResourceModule(), nullptr);
}

}  // namespace
