/*
 * Drives the `plat::reg` functions against a store that is either a text file in the format
 * regedit writes or plain memory. Which store is in use, whether class registration is per user,
 * and which failures are injected are process-wide settings, so fixtures and scoped helpers set
 * them up and tests that switch them by hand have to put them back. File tests write through the
 * API, select the same file again and read back, or they put raw bytes on disk and compare the
 * file afterwards. Tests about locking, permissions and killed writers fork child processes, which
 * report through their exit code or through the file they leave.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "testsupport/TestSupport.h"

namespace reg = plat::reg;
using reg::Root;
using reg::Status;

namespace {

// Three components deep, so the first write to it in a new store has to create the parent keys as
// well.
constexpr wchar_t kKey[] = L"SOFTWARE\\Waters\\Instruments";

// Binary mode keeps LF, CR LF and byte order marks exactly as given. Truncating rewrites an
// existing file in place, so the inode stays the same, which ChangeOnDiskIsSeenByTheNextRead
// relies on. The stream closes on return, so the bytes are visible to the registry call that
// follows.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Folds each status other than Ok into nullopt, so a missing value and an unreadable file look
// alike here. Tests that must tell them apart call QueryValue themselves.
std::optional<reg::Value> Get(Root root, std::wstring_view key, std::wstring_view name) {
    reg::Value v;
    if (reg::QueryValue(root, key, name, v) != Status::Ok) return std::nullopt;
    return v;
}

// The marker keeps an absent value apart from an empty string. A value of another type gives the
// marker too: a dword 1 reads as "<missing>".
std::wstring Text(Root root, std::wstring_view key, std::wstring_view name) {
    auto v = Get(root, key, name);
    return v && v->type == reg::ValueType::String ? v->text : L"<missing>";
}

// Drops the status, so a key that is not there comes out as an empty list. The order is the one
// the store gives, with no sorting, and tests compare it as it stands.
std::vector<std::wstring> Subkeys(Root root, std::wstring_view key) {
    std::vector<std::wstring> names;
    reg::EnumSubkeys(root, key, names);
    return names;
}

// Same contract as Subkeys: no status, and the names in the order of the store. The default value
// is listed under its empty name.
std::vector<std::wstring> ValueNames(Root root, std::wstring_view key) {
    std::vector<std::wstring> names;
    reg::EnumValues(root, key, names);
    return names;
}

// gtest builds a new fixture object for each test, so each starts with its own m_reg and nothing
// written by one test reaches the next through it.
class RegistryFile : public ::testing::Test {
protected:
    // A fresh start on the same file, as another process would see it.
    void Reopen() { reg::UseFile(m_reg.FilePath()); }
    // The reference points into m_reg, so it is good for as long as the test body runs.
    const std::string& Path() const { return m_reg.FilePath(); }

    svxtest::ScopedFileRegistry m_reg;
};

}  // namespace

// ---- file round trip ----

struct StoredValue {
    const wchar_t* key;
    const wchar_t* name;
    std::optional<std::wstring> text;  // nullopt: the dword
    // Ignored when text is set; those rows carry 0.
    uint32_t dword;
};

// The order of the rows matters. RoundTripThroughTheFile expects the value names of kKey in just
// this order, so a new row for kKey needs an entry in that list too. The rows cover the largest
// dword, the default value, quotes and backslashes in both name and text, an empty string, and
// characters of two, three and four bytes in UTF-8.
const StoredValue kStored[] = {
    {kKey, L"SVXHSTraceLog", std::nullopt, 1},
    {kKey, L"SVXHSExecutionTraceLog", std::nullopt, 0},
    {kKey, L"Big", std::nullopt, 0xFFFFFFFFu},
    {kKey, L"HTMLDirectory", L"C:\\Empower\\Instruments\\HTML\\", 0},
    {kKey, L"", L"default text", 0},
    {kKey, L"quote \"inside\" name", L"say \"hi\" \\ back\\slash", 0},
    {kKey, L"empty", L"", 0},
    {kKey, L"utf", L"Gr\u00fc\u00dfe \u20ac \U0001F600", 0},
    {L"SOFTWARE\\Waters\\Empower", L"SetupVersion", L"5.00 C", 0},
    {L"Software\\Classes\\CLSID\\{84F3BB69-24C3-441E-BE9E-25D530377CDC}", L"", L"Print", 0},
};

TEST_F(RegistryFile, RoundTripThroughTheFile) {
    for (const auto& s : kStored) {
        // The optional picks the setter: rows with a text go through SetString, the others through
        // SetDword.
        Status st = s.text ? reg::SetString(Root::LocalMachine, s.key, s.name, *s.text)
                           : reg::SetDword(Root::LocalMachine, s.key, s.name, s.dword);
        ASSERT_EQ(st, Status::Ok) << s.name;
    }
    // A key without values has nothing but its section line in the file. If the writer left such
    // sections out, the KeyExists check after Reopen would fail.
    ASSERT_EQ(reg::CreateKey(Root::CurrentUser, L"Software\\Empty\\Leaf"), Status::Ok);

    // Without this the reads below could be answered from what the process still holds, and the
    // file would not be tested.
    Reopen();
    for (const auto& s : kStored) {
        auto v = Get(Root::LocalMachine, s.key, s.name);
        // Has to be an ASSERT: the lines below dereference v, which is undefined for an empty
        // optional.
        ASSERT_TRUE(v) << s.name;
        if (s.text) {
            EXPECT_EQ(v->type, reg::ValueType::String) << s.name;
            EXPECT_EQ(v->text, *s.text) << s.name;
        } else {
            EXPECT_EQ(v->type, reg::ValueType::DWord) << s.name;
            EXPECT_EQ(v->dword, s.dword) << s.name;
        }
    }
    EXPECT_TRUE(reg::KeyExists(Root::CurrentUser, L"Software\\Empty\\Leaf"));
    // Values come back in the order they were first set, with the default value in its place among
    // them and not moved to the front.
    EXPECT_EQ(ValueNames(Root::LocalMachine, kKey),
              (std::vector<std::wstring>{L"SVXHSTraceLog", L"SVXHSExecutionTraceLog", L"Big", L"HTMLDirectory", L"",
                                         L"quote \"inside\" name", L"empty", L"utf"}));
    EXPECT_EQ(Subkeys(Root::LocalMachine, L"SOFTWARE\\Waters"), (std::vector<std::wstring>{L"Instruments", L"Empower"}));
}

TEST_F(RegistryFile, WritesTheRegeditFormat) {
    // The text has four characters: a, backslash, quote, b. The file escapes the backslash and the
    // quote, giving a\\\"b between the outer quotes, which the literal below has to escape once
    // more for C++.
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"Software\\B", L"", L"a\\\"b"), Status::Ok);
    ASSERT_EQ(reg::SetDword(Root::LocalMachine, L"Software\\B", L"n", 10), Status::Ok);
    ASSERT_EQ(reg::CreateKey(Root::CurrentUser, L"Software\\Empty"), Status::Ok);
    // Compares the whole file, so blank lines count: one after the header and one after each
    // section. The parent key Software gets a section of its own though it holds no values, the
    // default value is written as @, and 10 becomes eight lower-case hex digits, 0000000a.
    EXPECT_EQ(svxtest::ReadFile(Path()),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\B]\n"
              "@=\"a\\\\\\\"b\"\n"
              "\"n\"=dword:0000000a\n\n"
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Empty]\n\n");
}

TEST_F(RegistryFile, ReadsWhatRegeditWrites) {
    // UTF-16LE with BOM and CRLF, as regedit exports; names in another case.
    std::wstring text =
        L"Windows Registry Editor Version 5.00\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Waters\\Empower]\r\n"
        L"\"SetupVersion\"=\"5.00 J \u00e9\"\r\n"
        L"\"Count\"=dword:0000002A\r\n\r\n"
        L"[HKEY_CLASSES_ROOT\\Waters.X.1]\r\n"
        L"@=\"X\"\r\n";
    std::string bytes = "\xFF\xFE";
    // Low byte first, so é (U+00E9) becomes E9 00. Two bytes a character are enough because this
    // text has nothing above U+FFFF; InForm handles the characters that need a surrogate pair.
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    WriteBytes(Path(), bytes);
    // Key and value name are both asked for in lower case though the file spells them otherwise,
    // so lookup must ignore case.
    EXPECT_EQ(Text(Root::LocalMachine, L"software\\waters\\empower", L"setupversion"), L"5.00 J \u00e9");
    // Upper-case hex digits are accepted on reading: 2A is 42.
    EXPECT_EQ(Get(Root::LocalMachine, L"SOFTWARE\\Waters\\Empower", L"Count")->dword, 42u);
    EXPECT_EQ(Text(Root::ClassesRoot, L"Waters.X.1", L""), L"X");

    // UTF-8 with BOM, a comment, and a deletion section that removes a key read before.
    WriteBytes(Path(),
               "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
               "; comment\n"
               "[HKEY_CURRENT_USER\\Software\\Gone\\Below]\n\"a\"=\"1\"\n"
               "[HKEY_CURRENT_USER\\Software\\Kept]\n\"b\"=\"2\"\n\"c\"=\"3\"\n\"c\"=-\n"
               "[-HKEY_CURRENT_USER\\Software\\Gone]\n");
    // Sections take effect in file order, so the deletion section removes a key that an earlier
    // one created. Gone had no section of its own and existed as the parent of Below; the whole
    // tree goes. No Reopen comes before these reads, so the rewritten file must be noticed without
    // one.
    EXPECT_FALSE(reg::KeyExists(Root::CurrentUser, L"Software\\Gone"));
    EXPECT_EQ(Text(Root::CurrentUser, L"Software\\Kept", L"b"), L"2");
    // The file sets "c" and then deletes it with "c"=- on the next line; "b" beside it is
    // untouched.
    EXPECT_FALSE(Get(Root::CurrentUser, L"Software\\Kept", L"c"));
}

// The forms a file comes in: how a UTF-8 text with LF line ends is stored.
enum class Encoding { Utf8, Utf8Bom, Utf16Bom };

// Builds both the input and the expected bytes of the form tests from one readable text. The text
// must use bare LF: with crlf set, a CR already there would be doubled.
std::string InForm(const std::string& utf8, Encoding encoding, bool crlf) {
    std::string text;
    for (char c : utf8) {
        // The CR goes in before the encoding step, so in UTF-16 it becomes a full unit of its own:
        // a line end is then 0D 00 0A 00.
        if (c == '\n' && crlf) text += '\r';
        text += c;
    }
    if (encoding == Encoding::Utf8) return text;
    if (encoding == Encoding::Utf8Bom) return "\xEF\xBB\xBF" + text;
    std::string bytes = "\xFF\xFE";
    // wchar_t has 32 bits on Linux, so a character above U+FFFF arrives here as one element and
    // has to be split by hand.
    for (wchar_t c : plat::FromUtf8(text)) {
        // Appends one UTF-16 unit, low byte first, to match the FF FE mark at the start.
        const auto unit = [&bytes](uint32_t u) { bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)}; };
        if (static_cast<uint32_t>(c) < 0x10000) {
            unit(static_cast<uint32_t>(c));
        } else {
            // Surrogate pair. For U+1F600 the offset is 0xF600; its upper part is 0x3D, giving
            // D83D, and its low ten bits are 0x200, giving DE00. The bytes are then 3D D8 00 DE.
            unit(0xD800 + ((static_cast<uint32_t>(c) - 0x10000) >> 10));
            unit(0xDC00 + ((static_cast<uint32_t>(c) - 0x10000) & 0x3FF));
        }
    }
    return bytes;
}

struct FormCase {
    // Also becomes the last part of the test name, so it must be unique in its list and hold
    // nothing but letters and digits.
    const char* what;
    Encoding encoding;
    bool crlf;
};

// gtest finds this overload by argument type and uses it to print the parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.what; }

// RegistryFile already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class FileForm : public RegistryFile, public ::testing::WithParamInterface<FormCase> {};

// A file exported elsewhere, its user's keys first, comes back from a rewrite in
// its own encoding and line ends, its sections in their order.
TEST_P(FileForm, ARewriteKeepsEncodingLineEndsAndSectionOrder) {
    const FormCase& c = GetParam();
    // The literal is split before the "e" because a hex escape takes as many hex digits as follow:
    // "\x9Fe" would be read as one escape that does not fit in a char.
    WriteBytes(Path(), InForm("Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software]\n\n"
                              "[HKEY_CURRENT_USER\\Software\\Mine]\n"
                              "\"a\"=\"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\"\n\n"
                              "[HKEY_LOCAL_MACHINE\\Software]\n\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Vendor]\n"
                              "\"b\"=dword:00000002\n\n",
                              c.encoding, c.crlf));
    // Adding one value to the last key makes the library write the whole file again, which is what
    // the test is about.
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"Software\\Vendor", L"c", L"3"), Status::Ok);
    // Differs from the input by the "c" line alone, placed after "b" and before the blank line
    // that ends the section. The user's sections still come before the machine's.
    EXPECT_EQ(svxtest::ReadFile(Path()), InForm("Windows Registry Editor Version 5.00\n\n"
                                                "[HKEY_CURRENT_USER\\Software]\n\n"
                                                "[HKEY_CURRENT_USER\\Software\\Mine]\n"
                                                "\"a\"=\"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\"\n\n"
                                                "[HKEY_LOCAL_MACHINE\\Software]\n\n"
                                                "[HKEY_LOCAL_MACHINE\\Software\\Vendor]\n"
                                                "\"b\"=dword:00000002\n"
                                                "\"c\"=\"3\"\n\n",
                                                c.encoding, c.crlf));
    Reopen();
    // Shows that the text was decoded properly as well as copied: ü, ß and the character above
    // U+FFFF survive in each of the forms.
    EXPECT_EQ(Text(Root::CurrentUser, L"Software\\Mine", L"a"), L"Gr\u00fc\u00dfe \U0001F600");
}

// The two UTF-16 rows differ in their line ends alone, so a writer that tied CR LF to UTF-16 would
// fail on Utf16Lf.
INSTANTIATE_TEST_SUITE_P(Registry, FileForm,
                         ::testing::Values(FormCase{"Utf8", Encoding::Utf8, false},
                                           FormCase{"Utf8WithBom", Encoding::Utf8Bom, false},
                                           FormCase{"Utf8Crlf", Encoding::Utf8, true},
                                           FormCase{"Utf16AsRegeditExports", Encoding::Utf16Bom, true},
                                           FormCase{"Utf16Lf", Encoding::Utf16Bom, false}),
                         [](const auto& param) { return std::string(param.param.what); });

// ---- values of every type ----

std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    // Takes units that are already UTF-16 and writes each low byte first: "%S" becomes 25 00 53
    // 00, which is how the "Path" line in kForeign begins.
    for (char16_t c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)});
    return bytes;
}

// What regedit exports for values of the other types: hex lines wrapped at 77
// columns with "\", the empty default value, and raw strings and dwords.
const std::string kForeign =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n"
    "@=hex:\n"
    "\"Binary\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
    "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27\n"
    "\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\n"
    "  00,25,00,5c,00,73,00,79,00,73,00,74,00,65,00,6d,00,33,00,32,00,3b,00,43,00,\\\n"
    "  3a,00,5c,00,54,00,6f,00,6f,00,6c,00,73,00,00,00\n"
    "\"List\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\n"
    "\"Big\"=hex(b):88,77,66,55,44,33,22,11\n"
    "\"None\"=hex(0):\n"
    "\"BigEndian\"=hex(5):00,00,00,2a\n"
    "\"Link\"=hex(6):5c,00\n"
    "\"Resources\"=hex(8):01,00,00,00\n"
    "\"RawText\"=hex(1):41,00,42,00,00,00\n"
    "\"ShortDword\"=hex(4):2a,00\n"
    "\"Own\"=hex(1f):ff\n"
    "\"Text\"=\"plain\"\n"
    "\"Number\"=dword:0000002a\n\n";

struct TypedValue {
    const wchar_t* name;
    reg::ValueType type;
    // The bytes in the order the hex list in kForeign gives them, with any terminating NUL that is
    // stored there.
    std::vector<uint8_t> data;
};

// What kForeign must parse to. ReadsHexDataHoweverItIsSpelled takes entries 4 ("Big") and 8
// ("Resources") by index, so new rows belong at the end. "Text" and "Number" are absent because
// they are not in hex notation and ExpectForeignValues demands raw values. The length 9 for "List"
// is needed to keep its NULs: one, NUL, two, NUL, NUL. "Own" has a type number without a name,
// which must be kept too.
const TypedValue kForeignValues[] = {
    {L"", reg::ValueType::Binary, {}},
    {L"Binary", reg::ValueType::Binary,
     [] {
         std::vector<uint8_t> d;
         // 40 bytes, 00 to 27 in hex, which kForeign spreads over two lines: 22 on the first and
         // 18 on the continued one.
         for (uint8_t i = 0; i < 40; ++i) d.push_back(i);
         return d;
     }()},
    {L"Path", reg::ValueType::ExpandString, Utf16Bytes(u"%SystemRoot%\\system32;C:\\Tools" + std::u16string(1, 0))},
    {L"List", reg::ValueType::MultiString, Utf16Bytes(std::u16string(u"one\0two\0\0", 9))},
    {L"Big", reg::ValueType::QWord, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
    {L"None", reg::ValueType::None, {}},
    {L"BigEndian", reg::ValueType::DWordBigEndian, {0, 0, 0, 0x2a}},
    {L"Link", reg::ValueType::Link, {0x5c, 0}},
    {L"Resources", reg::ValueType::ResourceList, {1, 0, 0, 0}},
    {L"RawText", reg::ValueType::String, {0x41, 0, 0x42, 0, 0, 0}},
    {L"ShortDword", reg::ValueType::DWord, {0x2a, 0}},
    {L"Own", static_cast<reg::ValueType>(0x1f), {0xff}},
};

// The ASSERT in the loop ends this function alone; a test that calls it goes on with its next
// line.
void ExpectForeignValues(Root root, std::wstring_view key) {
    for (const auto& t : kForeignValues) {
        auto v = Get(root, key, t.name);
        ASSERT_TRUE(v) << plat::ToUtf8(t.name);
        EXPECT_EQ(v->type, t.type) << plat::ToUtf8(t.name);
        // raw marks a value read from hex notation. It matters even for known types: "RawText" is
        // a string, yet it has to be written back as hex(1) and not in quotes.
        EXPECT_TRUE(v->raw) << plat::ToUtf8(t.name);
        EXPECT_EQ(v->data, t.data) << plat::ToUtf8(t.name);
    }
}

TEST_F(RegistryFile, KeepsValuesOfEveryTypeByteForByte) {
    WriteBytes(Path(), kForeign);
    // The file says SOFTWARE, the lookup Software; these values are found whatever the case.
    ExpectForeignValues(Root::LocalMachine, L"Software\\Vendor");
    EXPECT_EQ(Text(Root::LocalMachine, L"Software\\Vendor", L"Text"), L"plain");
    // The stored bytes 41 00 42 00 00 00 read as AB: the NUL that ends them is not part of the
    // text.
    EXPECT_EQ(Text(Root::LocalMachine, L"Software\\Vendor", L"RawText"), L"AB");

    // A change elsewhere writes the file back with those values as they were.
    ASSERT_EQ(reg::SetString(Root::CurrentUser, L"Software\\Mine", L"v", L"x"), Status::Ok);
    // kForeign must come back unchanged to the byte, wrapped hex lines included, with the new
    // sections after it. That is why kForeign is laid out exactly as the writer would lay it out,
    // parent section and blank lines included.
    EXPECT_EQ(svxtest::ReadFile(Path()), kForeign + "[HKEY_CURRENT_USER\\Software]\n\n"
                                                   "[HKEY_CURRENT_USER\\Software\\Mine]\n\"v\"=\"x\"\n\n");
    // Overwriting one with a string makes it a plain string.
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"Software\\Vendor", L"RawText", L"AB"), Status::Ok);
    // The text is the same as before, so the notation is what tells the two apart: quotes now,
    // hex(1) earlier.
    EXPECT_NE(svxtest::ReadFile(Path()).find("\"RawText\"=\"AB\"\n"), std::string::npos);
    Reopen();
    EXPECT_FALSE(Get(Root::LocalMachine, L"Software\\Vendor", L"RawText")->raw);
}

TEST_F(RegistryFile, ReadsHexDataHoweverItIsSpelled) {
    // Upper case, blanks, one-digit bytes, a comma before the end, a continued
    // line in UTF-16 with CR LF, as other tools write them.
    std::wstring text =
        L"Windows Registry Editor Version 5.00\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n"
        L"\"Big\" = HEX(B): 88, 77,66 ,55,\\\r\n"
        L"\t\t44,33,22,11,\r\n"
        L"\"Resources\"=Hex(08):1,0,0,0\r\n"
        L"\"Gone\"=hex:01\r\n"
        L"\"Gone\"=-\r\n";
    std::string bytes = "\xFF\xFE";
    // The text is plain ASCII, so the high byte is 0 throughout.
    for (wchar_t c : text) bytes.insert(bytes.end(), {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
    WriteBytes(Path(), bytes);
    // The eight bytes are spread over two lines with blanks and tabs among them, and the comma
    // after the last one adds no empty byte.
    EXPECT_EQ(Get(Root::LocalMachine, L"Software\\Vendor", L"Big")->data, kForeignValues[4].data);
    // "08" in brackets is the same type as "8"; a leading zero does not matter.
    EXPECT_EQ(Get(Root::LocalMachine, L"Software\\Vendor", L"Resources")->type, reg::ValueType::ResourceList);
    EXPECT_EQ(Get(Root::LocalMachine, L"Software\\Vendor", L"Resources")->data, kForeignValues[8].data);
    // A hex value can be deleted by a later line just like a quoted one.
    EXPECT_FALSE(Get(Root::LocalMachine, L"Software\\Vendor", L"Gone"));
    // Any write makes the library spell out the whole file again. The expected text gains a
    // section for the parent SOFTWARE, which the input lacked, and loses the deleted "Gone", while
    // UTF-16 and CR LF stay.
    ASSERT_EQ(reg::SetDword(Root::LocalMachine, L"Software\\Vendor", L"n", 1), Status::Ok);
    // Written back in the file's own form, each value spelled as regedit spells it.
    EXPECT_EQ(svxtest::ReadFile(Path()),
              InForm("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n"
                     "\"Big\"=hex(b):88,77,66,55,44,33,22,11\n\"Resources\"=hex(8):01,00,00,00\n\"n\"=dword:00000001\n\n",
                     Encoding::Utf16Bom, true));
}

// Each value read as text (the stored bytes as characters), as a string and as a dword.
struct TypedReadCase {
    const char* what;
    const wchar_t* name;
    // In the table each status other than Ok goes with an empty text or a zero dword, because a
    // failed read must clear its output.
    Status textStatus;
    std::wstring text;
    Status stringStatus;
    std::wstring string;
    Status dwordStatus;
    uint32_t dword;
};

void PrintTo(const TypedReadCase& c, std::ostream* os) { *os << c.what; }

// Each case writes kForeign anew and reads one value from it in three ways, so the cases do not
// depend on each other.
class TypedReads : public RegistryFile, public ::testing::WithParamInterface<TypedReadCase> {};

TEST_P(TypedReads, ReadAsTextStringAndDword) {
    const auto& c = GetParam();
    WriteBytes(Path(), kForeign);
    // Values that no case expects, so an output left untouched by a failing call shows up.
    std::wstring text = L"stale", string = L"stale";
    uint32_t dword = 7;
    // 255 characters are ample for each of these values; BufferLimits covers the sizes where room
    // runs out.
    EXPECT_EQ(reg::QueryText(Root::LocalMachine, L"Software\\Vendor", c.name, text, 255), c.textStatus);
    EXPECT_EQ(text, c.text);
    // Stricter than QueryText: a value of another type is a mismatch, even an expandable string.
    EXPECT_EQ(reg::QueryString(Root::LocalMachine, L"Software\\Vendor", c.name, string), c.stringStatus);
    EXPECT_EQ(string, c.string);
    EXPECT_EQ(reg::QueryDword(Root::LocalMachine, L"Software\\Vendor", c.name, dword), c.dwordStatus);
    EXPECT_EQ(dword, c.dword);
}

constexpr Status kOk = Status::Ok;
constexpr Status kMismatch = Status::TypeMismatch;

// As text, bytes pair up low byte first and the first NUL ends the result. "Big" starts 88 77, so
// its first character is 0x7788; "BigEndian" starts 00 00 and is empty; "List" stops after "one".
// A lone last byte counts as a low byte, so ff gives U+00FF. A dword 42 is 2a 00 00 00 and reads
// as the one character 0x2a. "ShortDword" has the dword type but two bytes, so it is no dword.
INSTANTIATE_TEST_SUITE_P(
    Registry, TypedReads,
    ::testing::Values(
        TypedReadCase{"String", L"Text", kOk, L"plain", kOk, L"plain", kMismatch, 0},
        TypedReadCase{"Dword", L"Number", kOk, L"\x2a", kMismatch, L"", kOk, 42},
        TypedReadCase{"ExpandString", L"Path", kOk, L"%SystemRoot%\\system32;C:\\Tools", kMismatch, L"", kMismatch, 0},
        TypedReadCase{"MultiStringGivesItsFirst", L"List", kOk, L"one", kMismatch, L"", kMismatch, 0},
        TypedReadCase{"BinaryInPairs", L"BigEndian", kOk, L"", kMismatch, L"", kMismatch, 0},
        TypedReadCase{"QwordIsNoDword", L"Big", kOk, L"\x7788\x5566\x3344\x1122", kMismatch, L"", kMismatch, 0},
        TypedReadCase{"EmptyBinary", L"", kOk, L"", kMismatch, L"", kMismatch, 0},
        TypedReadCase{"OddByteCount", L"Own", kOk, L"\xff", kMismatch, L"", kMismatch, 0},
        TypedReadCase{"RawString", L"RawText", kOk, L"AB", kOk, L"AB", kMismatch, 0},
        TypedReadCase{"ShortRawDword", L"ShortDword", kOk, L"\x2a", kMismatch, L"", kMismatch, 0},
        TypedReadCase{"Missing", L"NoSuch", Status::NotFound, L"", Status::NotFound, L"", Status::NotFound, 0}),
    [](const auto& param) { return std::string(param.param.what); });

TEST_F(RegistryFile, RawBytesReadAsTextOnlyWithRoomForTheirNul) {
    // "v" holds the three characters ABC with no NUL stored, so a reader has to add one and needs
    // room for four. "w" is a dword type with its full four bytes.
    WriteBytes(Path(), "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\S]\n\"v\"=hex:41,00,42,00,43,00\n\"w\"=hex(4):2a,00,00,00\n");
    std::wstring text;
    EXPECT_EQ(reg::QueryText(Root::LocalMachine, L"S", L"v", text, 2), Status::MoreData);
    EXPECT_EQ(reg::QueryText(Root::LocalMachine, L"S", L"v", text, 3), Status::MoreData);  // no NUL would fit
    EXPECT_EQ(reg::QueryText(Root::LocalMachine, L"S", L"v", text, 4), Status::Ok);
    EXPECT_EQ(text, L"ABC");
    uint32_t dword = 0;
    // Four bytes are what "ShortDword" in the table above lacks: 2a 00 00 00, low byte first, is
    // 42.
    EXPECT_EQ(reg::QueryDword(Root::LocalMachine, L"S", L"w", dword), Status::Ok);  // a DWORD in hex notation
    EXPECT_EQ(dword, 42u);
}

TEST_F(RegistryFile, MissingFileIsEmptyAndFolderIsCreated) {
    svxtest::TempDir dir;
    std::string nested = dir.File("a/b/registry.reg");
    // Neither a nor b exists yet. Naming the file must not fail; the folders are made when
    // something is written.
    reg::UseFile(nested);
    // Reading a store whose file is missing is no error: keys are absent and lists empty.
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"Software"));
    EXPECT_EQ(ValueNames(Root::LocalMachine, L"Software"), std::vector<std::wstring>{});
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"Software", L"v", L"x"), Status::Ok);
    EXPECT_NE(svxtest::ReadFile(nested).find("\"v\"=\"x\""), std::string::npos);
}

TEST(Registry, UnwritablePlaceGivesIoError) {
    svxtest::TempDir dir;
    // A plain file where the path needs a folder: no user can create anything below it, root
    // included, so the test does not depend on who runs it.
    WriteBytes(dir.File("plain"), "not a folder");
    reg::UseFile(dir.File("plain/registry.reg"));
    // The store just looks empty to KeyExists, which has no way to pass on a status; the write
    // below brings the error out.
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"S"));
    EXPECT_EQ(reg::SetString(Root::LocalMachine, L"S", L"a", L"b"), Status::IoError);
    EXPECT_NE(reg::LastError().find(L"plain/registry.reg"), std::wstring::npos) << reg::LastError();
    // Fails even though its body changes nothing and returns Ok.
    EXPECT_EQ(reg::Transaction([] { return Status::Ok; }), Status::IoError);
    // The file choice outlives the test, so it must not be left on a path that cannot be written.
    reg::UseMemory();
}

// Runs `body` in a child process as a user that is not root (root may write
// anywhere); the child's exit code, 77 when no such user can be taken on.
int AsOrdinaryUser(const std::function<int()>& body) {
    // The child works on a copy of memory, so what the body assigns never reaches the caller.
    // Files and the exit code are the ways back.
    const pid_t pid = fork();
    if (pid == 0) {
        // Groups first, then group id, then user id: once setuid has given up root, the process
        // may no longer change the other two.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        // _exit skips the destructors and exit handlers copied from the parent, which would
        // otherwise clean up things the parent still uses.
        _exit(body());
    }
    int status = 0;
    // -1 stands for a failed fork or wait and for a child that died from a signal; none of them
    // leaves an exit code to report.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

mode_t ModeOf(const std::string& path) {
    // Zeroed because the result of stat is not checked: a path that is not there gives mode 0.
    struct stat st {};
    stat(path.c_str(), &st);
    // Drops the file type bits, so the result compares directly with values such as 0444.
    return st.st_mode & 07777;
}

// Read-only files are replaced and keep their mode; a folder the user may not
// write is refused with a clear error, the file left as it is.
TEST(Registry, ReadOnlyFilesAndUnwritableFoldersAreRefused) {
    svxtest::TempDir dir;
    // The child may run as another user than the one who made this folder and has to create a
    // folder in it.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string folder = dir.File("svx");
    const std::string file = folder + "/registry.reg";
    const int code = AsOrdinaryUser([&] {
        int step = 0;
        // gtest failures recorded in the child would not reach the parent, so a failed step ends
        // the child with 10 plus its number: a failure in the third step exits with 13. A full run
        // takes 33 steps, so the highest code is 43, clear of the 77 that means skip. Many more
        // steps would collide with it.
        const auto require = [&step](bool ok) {
            ++step;
            if (!ok) _exit(10 + step);
        };
        // Made by the child so that the child owns it and may change its mode further down.
        require(mkdir(folder.c_str(), 0755) == 0);
        reg::UseFile(file);
        require(reg::SetString(Root::LocalMachine, L"Software", L"a", L"1") == Status::Ok);
        // chmod 444 registry.reg*: the file and its lock read-only.
        require(chmod(file.c_str(), 0444) == 0 && chmod((file + ".lock").c_str(), 0444) == 0);
        const std::string readOnly = svxtest::ReadFile(file);
        // The argument says whether the caller means to write: a read-only file passes for reading
        // and is refused for writing.
        require(reg::CheckFile(false) == Status::Ok);
        require(reg::CheckFile(true) == Status::AccessDenied);
        require(reg::SetString(Root::LocalMachine, L"Software", L"b", L"2") == Status::AccessDenied);
        require(reg::LastError() == plat::FromUtf8(file) +
                                        L": cannot be changed: the file is read-only for this user; the file is left "
                                        L"as it is");
        // Covers content and mode together: replacing the file with an equal one of another mode
        // would fail here.
        require(svxtest::ReadFile(file) == readOnly && ModeOf(file) == 0444);
        require(Text(Root::LocalMachine, L"Software", L"a") == L"1");
        // Made writable again (the lock file still read-only): written, its mode kept.
        require(chmod(file.c_str(), 0640) == 0);
        require(reg::SetString(Root::LocalMachine, L"Software", L"c", L"3") == Status::Ok);
        require(ModeOf(file) == 0640);
        // Selects the file anew so that the next read shows what is on disk: the refused "b" must
        // not have slipped in with the later write of "c".
        reg::UseFile(file);
        require(Text(Root::LocalMachine, L"Software", L"b") == L"<missing>");

        // The folder read-only, with and without the lock file in it.
        const std::string before = svxtest::ReadFile(file);
        for (bool lockThere : {true, false}) {
            // Deleting the lock file needs write permission on the folder, which the first pass
            // took away, so it is given back before the unlink and removed again after it.
            require(chmod(folder.c_str(), 0755) == 0);
            if (!lockThere) require(unlink((file + ".lock").c_str()) == 0);
            require(chmod(folder.c_str(), 0555) == 0);
            reg::UseFile(file);
            require(reg::CheckFile(false) == Status::Ok);
            // IoError and not AccessDenied: the file itself is writable here, mode 0640, and it is
            // the folder that stands in the way.
            require(reg::CheckFile(true) == Status::IoError);
            require(reg::SetString(Root::LocalMachine, L"Software", L"d", L"4") == Status::IoError);
            const std::wstring why = reg::LastError();
            // Comparing with 0 requires the message to start with this text; what comes between it
            // and the closing phrase checked below is left open.
            require(why.find(plat::FromUtf8(file) + L": cannot be changed: this user may not create or replace files "
                                                    L"in its folder " + plat::FromUtf8(folder)) == 0);
            require(why.find(L"the file is left as it is") != std::wstring::npos);
            require(svxtest::ReadFile(file) == before);
            // Refused writes must not stop reads of the same file.
            require(Text(Root::LocalMachine, L"Software", L"c") == L"3");
        }
        require(chmod(folder.c_str(), 0755) == 0);
        return 0;
    });
    chmod(folder.c_str(), 0755);  // so that the folder can go whatever step failed
    // Checked before the comparison with 0, since a run that cannot switch users says nothing
    // about the library.
    if (code == 77) GTEST_SKIP() << "no other user to run as";
    EXPECT_EQ(code, 0) << "the step that failed is " << code - 10;
}

// A file with no write bit is read-only for every user, root too (who could
// otherwise replace it through its folder): nothing is written, mode and bytes
// stay.
TEST_F(RegistryFile, AReadOnlyFileIsLeftAsItIsWhoeverWrites) {
    ASSERT_EQ(reg::SetString(Root::LocalMachine, kKey, L"a", L"1"), Status::Ok);
    // File permissions do not hold root back, so when the tests run as root the refusal has to
    // come from a look at the mode bits.
    ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
    const std::string before = svxtest::ReadFile(Path());
    EXPECT_EQ(reg::CheckFile(true), Status::AccessDenied);
    EXPECT_EQ(reg::SetString(Root::LocalMachine, kKey, L"b", L"2"), Status::AccessDenied);
    EXPECT_EQ(reg::DeleteValue(Root::LocalMachine, kKey, L"a"), Status::AccessDenied);
    // LastError belongs to the latest failing call, here DeleteValue.
    EXPECT_NE(reg::LastError().find(L"read-only"), std::wstring::npos) << reg::LastError();
    EXPECT_EQ(svxtest::ReadFile(Path()), before);
    EXPECT_EQ(ModeOf(Path()), 0444u);
    // Makes sure that neither the refused "b" nor the refused deletion of "a" shows up when the
    // file is read again.
    Reopen();
    EXPECT_EQ(Text(Root::LocalMachine, kKey, L"a"), L"1");
    EXPECT_EQ(Text(Root::LocalMachine, kKey, L"b"), L"<missing>");
    ASSERT_EQ(chmod(Path().c_str(), 0644), 0);
}

// Writers killed mid-way leave temporaries; the next write removes them, and
// only them.
TEST_F(RegistryFile, TemporariesOfKilledWritersAreRemovedByTheNextWrite) {
    // A large file keeps every write long enough to be killed inside.
    ASSERT_EQ(reg::Transaction([] {
                  // One transaction around the loop means the large file is written once; 20000
                  // separate calls would each rewrite it.
                  for (int i = 0; i < 20000; ++i)
                      if (Status st = reg::SetString(Root::LocalMachine, kKey, L"v" + std::to_wstring(i), L"some text");
                          st != Status::Ok)
                          return st;
                  return Status::Ok;
              }),
              Status::Ok);
    const std::string folder = Path().substr(0, Path().rfind('/'));
    // The delay grows from 20 ms to 77 ms over the 20 rounds, so the kills land at different
    // points of a write. The loop variable hides the function of the same name, hence ::kill
    // below.
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            reg::UseFile(Path());
            // Never ends by itself; SIGKILL from the parent is the way out. Results are ignored,
            // as any of these writes may be cut short.
            for (uint32_t i = 0;; ++i) reg::SetDword(Root::LocalMachine, kKey, L"n", i);
        }
        usleep(static_cast<useconds_t>(20000 + 3000 * kill));
        ::kill(pid, SIGKILL);
        // Waiting makes sure the writer is gone before the next one starts and before the folder
        // is listed.
        waitpid(pid, nullptr, 0);
    }
    // What a writer killed before it wrote a byte leaves; a user's own files
    // beside it stay, however they are named.
    WriteBytes(folder + "/registry.reg.new-Ab12Cd", "");
    // Names close to the temporary "registry.reg.new-Ab12Cd" but not of its form: "copy" is four
    // characters, not six, and the other two have no such suffix at all. Cleaning up by the prefix
    // alone would delete a user's files.
    for (const char* own : {"registry.reg.backup", "registry.reg.new-copy", "registry.reg.new"})
        WriteBytes(folder + "/" + own, "mine\n");
    ASSERT_EQ(reg::SetString(Root::LocalMachine, kKey, L"after", L"x"), Status::Ok);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // The directory iterator promises no order.
    std::sort(names.begin(), names.end());
    // The planted temporary and those of the killed writers are gone. The lock file stays, as do
    // the three files of the user's own.
    EXPECT_EQ(names, (std::vector<std::string>{"registry.reg", "registry.reg.backup", "registry.reg.lock",
                                               "registry.reg.new", "registry.reg.new-copy"}));
    // Whole, with what the killed writers finished ("n") or not.
    Reopen();
    // 20000 values and "after" make 20001. "n" is a further one if at least one killed child
    // finished a write, so the count is a lower bound.
    EXPECT_GE(ValueNames(Root::LocalMachine, kKey).size(), 20001u);
    EXPECT_EQ(Text(Root::LocalMachine, kKey, L"v19999"), L"some text");
    EXPECT_EQ(Text(Root::LocalMachine, kKey, L"after"), L"x");
}

// ---- sharing the file ----

TEST_F(RegistryFile, ConcurrentWritersFromTwoProcesses) {
    constexpr int kEach = 200;
    // Both children start from a file that already holds the key.
    ASSERT_EQ(reg::CreateKey(Root::LocalMachine, kKey), Status::Ok);
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            reg::UseFile(Path());
            // Counted by hand because a gtest check in the child would not be reported by the
            // parent.
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                std::wstring name = L"p" + std::to_wstring(p) + L"_" + std::to_wstring(i);
                if (reg::SetString(Root::LocalMachine, kKey, name, name + L"=value") != Status::Ok) ++failures;
            }
            // Leaves without running the fixture's destructors, whose objects the parent still
            // needs.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // Both children must be finished before the values are counted.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 400 names. Each write has to read the file, change it and replace it as one step; if two
    // writers overlapped, one would put back a state without the other's value and the count would
    // fall short.
    EXPECT_EQ(ValueNames(Root::LocalMachine, kKey).size(), 2u * kEach);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kEach; ++i) {
            std::wstring name = L"p" + std::to_wstring(p) + L"_" + std::to_wstring(i);
            ASSERT_EQ(Text(Root::LocalMachine, kKey, name), name + L"=value");
        }
}

TEST_F(RegistryFile, ConcurrentWritersFromTwoThreads) {
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t] {
            // The threads ignore the status; a failed or lost write shows in the final count of
            // 100.
            for (int i = 0; i < kEach; ++i)
                reg::SetDword(Root::CurrentUser, L"Software\\T", L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i),
                              static_cast<uint32_t>(i));
        });
    for (auto& th : threads) th.join();
    // The count must come from the file and not from what the two threads share in memory.
    Reopen();
    EXPECT_EQ(ValueNames(Root::CurrentUser, L"Software\\T").size(), 2u * kEach);
}

TEST_F(RegistryFile, ChangeOnDiskIsSeenByTheNextRead) {
    ASSERT_EQ(reg::SetDword(Root::LocalMachine, kKey, L"SVXHSTraceLog", 0), Status::Ok);
    EXPECT_EQ(Get(Root::LocalMachine, kKey, L"SVXHSTraceLog")->dword, 0u);

    // Rewritten in place by an editor: same inode, other content.
    WriteBytes(Path(),
               "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Waters\\Instruments]\n"
               "\"SVXHSTraceLog\"=dword:00000001\n");
    // No Reopen here or after the rename: the next read has to notice the change by itself.
    EXPECT_EQ(Get(Root::LocalMachine, kKey, L"SVXHSTraceLog")->dword, 1u);

    // Replaced by rename, as another process writes it; same size as before.
    std::string next = Path() + ".new";
    // Differs from the file before it by one digit, so the size alone gives the change away to
    // nobody.
    WriteBytes(next,
               "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Waters\\Instruments]\n"
               "\"SVXHSTraceLog\"=dword:00000002\n");
    ASSERT_EQ(rename(next.c_str(), Path().c_str()), 0);
    EXPECT_EQ(Get(Root::LocalMachine, kKey, L"SVXHSTraceLog")->dword, 2u);

    // A write keeps what the other writer put there.
    ASSERT_EQ(reg::SetDword(Root::LocalMachine, kKey, L"Other", 3), Status::Ok);
    Reopen();
    EXPECT_EQ(Get(Root::LocalMachine, kKey, L"SVXHSTraceLog")->dword, 2u);

    ASSERT_EQ(unlink(Path().c_str()), 0);
    // With the file gone the store reads as empty; nothing from before may linger.
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, kKey));
}

TEST_F(RegistryFile, TransactionWritesOnceAtTheEnd) {
    // Path() is used inside, hence the capture. The body's status is what the transaction returns
    // when writing goes well.
    Status st = reg::Transaction([&] {
        for (int i = 0; i < 20; ++i)
            if (Status s = reg::SetDword(Root::LocalMachine, kKey, L"v" + std::to_wstring(i), i); s != Status::Ok) return s;
        // An inner transaction joins the outer one: its value is readable at once, yet it does not
        // cause a write of its own.
        EXPECT_EQ(reg::Transaction([] { return reg::SetString(Root::LocalMachine, kKey, L"inner", L"x"); }), Status::Ok);
        EXPECT_EQ(Text(Root::LocalMachine, kKey, L"inner"), L"x");  // seen inside
        EXPECT_EQ(svxtest::ReadFile(Path()), "");                   // not yet on disk
        return Status::Ok;
    });
    ASSERT_EQ(st, Status::Ok);
    Reopen();
    // The 20 values of the loop and "inner".
    EXPECT_EQ(ValueNames(Root::LocalMachine, kKey).size(), 21u);
}

// ---- malformed files ----

struct MalformedCase {
    const char* what;
    // A std::string because some cases contain NUL bytes, at which a C string would stop.
    std::string bytes;
    const wchar_t* where;  // part of LastError()
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

class MalformedFile : public RegistryFile, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedFile, GivesMalformedAndKeepsTheFile) {
    const auto& c = GetParam();
    WriteBytes(Path(), c.bytes);
    // KeyExists answers false for a file that cannot be parsed, just as for a missing key; the
    // QueryValue below is what tells the two apart.
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"Software"));
    reg::Value v;
    EXPECT_EQ(reg::QueryValue(Root::LocalMachine, L"Software", L"a", v), Status::Malformed);
    EXPECT_NE(reg::LastError().find(c.where), std::wstring::npos) << reg::LastError();
    std::vector<std::wstring> names;
    EXPECT_EQ(reg::EnumSubkeys(Root::LocalMachine, L"", names), Status::Malformed);
    // Writing would lose what the file holds: refused, file untouched.
    EXPECT_EQ(reg::SetString(Root::LocalMachine, L"Software", L"a", L"b"), Status::Malformed);
    EXPECT_EQ(svxtest::ReadFile(Path()), c.bytes);
    // The check that commands make first names the file, then where and what.
    for (bool forWriting : {false, true}) {
        EXPECT_EQ(reg::CheckFile(forWriting), Status::Malformed);
        // Position 0: the message has to begin with the file name.
        EXPECT_EQ(reg::LastError().find(plat::FromUtf8(Path()) + L": "), 0u) << reg::LastError();
        EXPECT_NE(reg::LastError().find(c.where), std::wstring::npos) << reg::LastError();
    }
    EXPECT_EQ(svxtest::ReadFile(Path()), c.bytes);

    // Mended, it reads again.
    WriteBytes(Path(), "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software]\n\"a\"=\"ok\"\n");
    // A malformed file must not leave the store stuck: after the repair the next read succeeds
    // without selecting the file again.
    EXPECT_EQ(Text(Root::LocalMachine, L"Software", L"a"), L"ok");
}

const std::string kHead = "Windows Registry Editor Version 5.00\n\n";

INSTANTIATE_TEST_SUITE_P(
    Registry, MalformedFile,
    ::testing::Values(
        MalformedCase{"NoHeader", "[HKEY_LOCAL_MACHINE\\Software]\n", L"line 1:"},
        MalformedCase{"Regedit4", "REGEDIT4\n", L"line 1:"},
        MalformedCase{"ValueOutsideSection", kHead + "\"a\"=\"b\"\n", L"line 3:"},
        MalformedCase{"ValueAfterDeletion", kHead + "[-HKEY_LOCAL_MACHINE\\X]\n\"a\"=\"b\"\n", L"line 4:"},
        MalformedCase{"UnclosedSection", kHead + "[HKEY_LOCAL_MACHINE\\Software\n", L"line 3:"},
        MalformedCase{"UnknownRoot", kHead + "[HKEY_USERS\\S-1-5]\n", L"line 3:"},
        MalformedCase{"EmptyKeyName", kHead + "[HKEY_LOCAL_MACHINE\\A\\\\B]\n", L"line 3:"},
        MalformedCase{"UnclosedQuote", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=\"b\n", L"line 4:"},
        MalformedCase{"BadEscape", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=\"b\\n\"\n", L"line 4:"},
        MalformedCase{"NoEquals", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\" \"b\"\n", L"line 4:"},
        MalformedCase{"TextAfterValue", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=\"b\"x\n", L"line 4:"},
        MalformedCase{"HexBadByte", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex:01,0g\n", L"line 4:"},
        MalformedCase{"HexLongByte", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex:001\n", L"line 4:"},
        MalformedCase{"HexEmptyByte", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex:01,,02\n", L"line 4:"},
        MalformedCase{"HexNoColon", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex(2)00\n", L"line 4:"},
        MalformedCase{"HexBadType", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex(zz):00\n", L"line 4:"},
        MalformedCase{"HexLongType", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex(123456789):00\n", L"line 4:"},
        MalformedCase{"HexBadContinuation", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex:01,\\\n  [x]\n", L"line 5:"},
        MalformedCase{"HexPastTheEnd", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=hex:01,\\\n", L"line 4:"},
        MalformedCase{"OtherKind", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=qword:01\n", L"line 4:"},
        MalformedCase{"LongDword", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=dword:123456789\n", L"line 4:"},
        MalformedCase{"DwordNotHex", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=dword:0000000g\n", L"line 4:"},
        MalformedCase{"BadUtf8", kHead + "[HKEY_LOCAL_MACHINE\\S]\n\"a\"=\"\xC3(\"\n", L"line 4:"},
        MalformedCase{"NulByte", kHead + std::string("[HKEY_LOCAL_MACHINE\\S]\0\n", 24), L"line 3:"},
        MalformedCase{"OddUtf16", std::string("\xFF\xFEW\0i\0n", 7), L"odd number"},
        MalformedCase{"Utf16BigEndian", std::string("\xFE\xFF\0W", 4), L"big-endian"},
        MalformedCase{"TooDeep", [] {
                          std::string s = kHead + "[HKEY_LOCAL_MACHINE";
                          // 600 levels, above the limit of 512 that
                          // KeysNoDeeperThanTheFileHoldsAreWritten tests from the writing side.
                          for (int i = 0; i < 600; ++i) s += "\\k";
                          return s + "]\n";
                      }(),
                      L"too deeply"},
        MalformedCase{"LongKeyName", kHead + "[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\n", L"255"}),
    [](const auto& param) { return std::string(param.param.what); });

TEST_F(RegistryFile, HugeFileIsRefusedWithoutReadingIt) {
    int fd = open(Path().c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // One byte over 16 MiB. The content would be all NULs and malformed in any case, so the
    // message is checked too, to show that the size was the reason.
    ASSERT_EQ(ftruncate(fd, (16 << 20) + 1), 0);  // sparse: costs no disk
    close(fd);
    reg::Value v;
    EXPECT_EQ(reg::QueryValue(Root::LocalMachine, L"S", L"a", v), Status::Malformed);
    EXPECT_NE(reg::LastError().find(L"16 MiB"), std::wstring::npos);
}

TEST_F(RegistryFile, TooManyEntriesIsMalformed) {
    std::string s = kHead + "[HKEY_LOCAL_MACHINE\\S]\n";
    // 262145 values, one more than 2 to the power 18. At no more than 12 bytes a line the file is
    // about 3 MB, well below the size limit, so the count is what trips.
    for (int i = 0; i < (1 << 18) + 1; ++i) s += "\"" + std::to_string(i) + "\"=\"\"\n";
    WriteBytes(Path(), s);
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"S"));
    EXPECT_NE(reg::LastError().find(L"too many"), std::wstring::npos);
}

// The file holds keys at most 512 components below HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER (a deeper section makes it malformed); a write must never
// create a key that the next read of the file refuses.
TEST_F(RegistryFile, KeysNoDeeperThanTheFileHoldsAreWritten) {
    constexpr int kDeepest = 512;
    // depth counts the first component: path(L"Deep", 3) is Deep\k\k.
    const auto path = [](const wchar_t* first, int depth) {
        std::wstring key = first;
        for (int i = 1; i < depth; ++i) key += L"\\k";
        return key;
    };
    ASSERT_EQ(reg::CreateKey(Root::LocalMachine, path(L"Deep", kDeepest)), Status::Ok);
    // 513 components are refused outright, with AccessDenied and not Malformed, since the fault
    // lies in the request and not in the file.
    EXPECT_EQ(reg::CreateKey(Root::LocalMachine, path(L"Deeper", kDeepest + 1)), Status::AccessDenied);
    EXPECT_EQ(reg::SetString(Root::CurrentUser, path(L"Deeper", kDeepest + 1), L"v", L"x"), Status::AccessDenied);
    // HKEY_CLASSES_ROOT lives two keys down, in Software\Classes.
    ASSERT_EQ(reg::SetString(Root::ClassesRoot, path(L"Class", kDeepest - 2), L"", L"c"), Status::Ok);
    // 511 components and the two of Software\Classes make 513, one too many; the 510 above come to
    // exactly 512.
    EXPECT_EQ(reg::CreateKey(Root::ClassesRoot, path(L"Class", kDeepest - 1)), Status::AccessDenied);

    Reopen();
    EXPECT_TRUE(reg::KeyExists(Root::LocalMachine, path(L"Deep", kDeepest)));
    EXPECT_EQ(Text(Root::ClassesRoot, path(L"Class", kDeepest - 2), L""), L"c");
    // A refused key leaves none of its parents behind, not even the first.
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"Deeper"));
    reg::Value v;
    // NotFound and not Malformed: the file that now holds the deepest allowed keys can still be
    // read.
    EXPECT_EQ(reg::QueryValue(Root::LocalMachine, L"Software", L"a", v), Status::NotFound) << reg::LastError();
}

// ---- reading into a buffer ----

struct BufferCase {
    const char* what;
    std::optional<std::wstring> text;  // nullopt: the dword
    uint32_t dword;
    // Includes the place for the terminating NUL.
    size_t bufferChars;
    Status status;
    std::wstring out;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.what; }

class BufferLimits : public ::testing::TestWithParam<BufferCase> {
protected:
    svxtest::ScopedMemoryRegistry m_reg;
};

TEST_P(BufferLimits, ReadsAsTheCallerBufferAllows) {
    const auto& c = GetParam();
    // The same choice between text and dword as for kStored, this time in memory, since nothing
    // here depends on a file.
    ASSERT_EQ(c.text ? reg::SetString(Root::LocalMachine, kKey, L"v", *c.text) : reg::SetDword(Root::LocalMachine, kKey, L"v", c.dword),
              Status::Ok);
    std::wstring out = L"stale";
    EXPECT_EQ(reg::QueryText(Root::LocalMachine, kKey, L"v", out, c.bufferChars), c.status);
    EXPECT_EQ(out, c.out);
}

// Room is counted in UTF-16 units plus a NUL: 254 characters fit in 255, 255 do not, and U+1F600
// needs three places though it is one wchar_t here. A dword is read as two units, low half first:
// 0x00420041 gives 41 then 42, "AB", while 0x00410000 starts with a NUL and is empty. Its two
// units are needed even when the text would be shorter, so the value 1 does not fit in one place.
INSTANTIATE_TEST_SUITE_P(
    Registry, BufferLimits,
    ::testing::Values(BufferCase{"Fits254In255", std::wstring(254, L'x'), 0, 255, Status::Ok, std::wstring(254, L'x')},
                      BufferCase{"Misses255In255", std::wstring(255, L'x'), 0, 255, Status::MoreData, L""},
                      BufferCase{"EmptyInOne", L"", 0, 1, Status::Ok, L""},
                      BufferCase{"NothingInZero", L"", 0, 0, Status::MoreData, L""},
                      BufferCase{"SurrogatePairCountsTwo", L"\U0001F600", 0, 2, Status::MoreData, L""},
                      BufferCase{"SurrogatePairFitsInThree", L"\U0001F600", 0, 3, Status::Ok, L"\U0001F600"},
                      BufferCase{"DwordOneIsControlChar", std::nullopt, 1, 255, Status::Ok, L"\x01"},
                      BufferCase{"DwordTwoUnits", std::nullopt, 0x00420041, 255, Status::Ok, L"AB"},
                      BufferCase{"DwordZeroIsEmpty", std::nullopt, 0, 255, Status::Ok, L""},
                      BufferCase{"DwordHighOnlyIsEmpty", std::nullopt, 0x00410000, 255, Status::Ok, L""},
                      BufferCase{"DwordNeedsTwoUnits", std::nullopt, 1, 1, Status::MoreData, L""}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(Registry, MissingValueOrKeyIsNotFound) {
    svxtest::ScopedMemoryRegistry memory;
    std::wstring out = L"stale";
    EXPECT_EQ(reg::QueryText(Root::LocalMachine, kKey, L"v", out, 255), Status::NotFound);
    // The output is cleared on failure, so a caller that ignores the status does not see old text.
    EXPECT_EQ(out, L"");
    ASSERT_EQ(reg::CreateKey(Root::LocalMachine, kKey), Status::Ok);
    // A missing value in a key that exists gives the same status as a missing key.
    EXPECT_EQ(reg::QueryText(Root::LocalMachine, kKey, L"v", out, 255), Status::NotFound);
    std::vector<std::wstring> names{L"stale"};
    EXPECT_EQ(reg::EnumSubkeys(Root::LocalMachine, L"No\\Such", names), Status::NotFound);
    EXPECT_TRUE(names.empty());
}

// ---- classes root ----

class ClassesRoot : public ::testing::Test {
protected:
    // The switch is process-wide, so it is turned off here, where it happens even when a failed
    // ASSERT ends the test early.
    ~ClassesRoot() override { reg::SetPerUserClasses(false); }
    svxtest::ScopedMemoryRegistry m_reg;
};

TEST_F(ClassesRoot, MergesUserOverMachine) {
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"Software\\Classes\\CLSID\\{A}", L"", L"machine"), Status::Ok);
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"Software\\Classes\\CLSID\\{A}", L"m", L"1"), Status::Ok);
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"Software\\Classes\\CLSID\\{B}", L"", L"b"), Status::Ok);
    // Spelled in another case than the machine's key, yet the two must merge as one.
    ASSERT_EQ(reg::SetString(Root::CurrentUser, L"Software\\Classes\\clsid\\{a}", L"", L"user"), Status::Ok);
    ASSERT_EQ(reg::SetString(Root::CurrentUser, L"Software\\Classes\\CLSID\\{C}", L"", L"c"), Status::Ok);

    EXPECT_EQ(Text(Root::ClassesRoot, L"CLSID\\{A}", L""), L"user");
    // Merging goes value by value: "m" is set for the machine alone and still shows beside the
    // user's default value.
    EXPECT_EQ(Text(Root::ClassesRoot, L"CLSID\\{A}", L"m"), L"1");
    EXPECT_TRUE(reg::KeyExists(Root::ClassesRoot, L"CLSID\\{B}"));
    EXPECT_TRUE(reg::KeyExists(Root::ClassesRoot, L"CLSID\\{C}"));
    // The user's keys come first and keep the user's spelling, so {a} stands for both {a} and {A};
    // then follows {B}, which the machine alone has.
    EXPECT_EQ(Subkeys(Root::ClassesRoot, L"CLSID"), (std::vector<std::wstring>{L"{a}", L"{C}", L"{B}"}));
    EXPECT_EQ(ValueNames(Root::ClassesRoot, L"CLSID\\{A}"), (std::vector<std::wstring>{L"", L"m"}));
}

TEST_F(ClassesRoot, WritesGoToMachineUnlessPerUser) {
    ASSERT_EQ(reg::SetString(Root::ClassesRoot, L"Waters.X.1", L"", L"m"), Status::Ok);
    EXPECT_EQ(Text(Root::LocalMachine, L"Software\\Classes\\Waters.X.1", L""), L"m");
    EXPECT_FALSE(reg::KeyExists(Root::CurrentUser, L"Software\\Classes\\Waters.X.1"));

    // From here on writes and deletions under the classes root go to the user's branch, while
    // reads still merge both.
    reg::SetPerUserClasses(true);
    ASSERT_EQ(reg::SetString(Root::ClassesRoot, L"Waters.X.1", L"", L"u"), Status::Ok);
    EXPECT_EQ(Text(Root::CurrentUser, L"Software\\Classes\\Waters.X.1", L""), L"u");
    EXPECT_EQ(Text(Root::LocalMachine, L"Software\\Classes\\Waters.X.1", L""), L"m");
    EXPECT_EQ(Text(Root::ClassesRoot, L"Waters.X.1", L""), L"u");
    // Deleting per user leaves the machine's entry showing through.
    ASSERT_EQ(reg::DeleteTree(Root::ClassesRoot, L"Waters.X.1"), Status::Ok);
    EXPECT_EQ(Text(Root::ClassesRoot, L"Waters.X.1", L""), L"m");
}

// Per-user registration left on by an earlier test in the same process does not
// reach the next test's registry.
TEST(Registry, ScopedRegistriesStartWithMachineWideClasses) {
    // Stands for an earlier test that forgot to turn the switch off; the scoped registry has to
    // reset it when it is set up.
    reg::SetPerUserClasses(true);
    {
        svxtest::ScopedMemoryRegistry memory;
        ASSERT_EQ(reg::SetString(Root::ClassesRoot, L"Waters.X.1", L"", L"m"), Status::Ok);
        EXPECT_TRUE(reg::KeyExists(Root::LocalMachine, L"Software\\Classes\\Waters.X.1"));
        // Turned on again so that the file-backed helper below is put to the same test as the
        // memory one.
        reg::SetPerUserClasses(true);
    }
    svxtest::ScopedFileRegistry file;
    ASSERT_EQ(reg::SetString(Root::ClassesRoot, L"Waters.X.1", L"", L"m"), Status::Ok);
    EXPECT_TRUE(reg::KeyExists(Root::LocalMachine, L"Software\\Classes\\Waters.X.1"));
    EXPECT_FALSE(reg::KeyExists(Root::CurrentUser, L"Software\\Classes\\Waters.X.1"));
}

// ---- deleting ----

TEST(Registry, DeleteKeyRefusesSubkeysDeleteTreeDoesNot) {
    svxtest::ScopedMemoryRegistry memory;
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"A\\B\\C", L"v", L"1"), Status::Ok);
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"A\\D", L"v", L"2"), Status::Ok);
    EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, L"A\\B"), Status::HasSubkeys);
    EXPECT_TRUE(reg::KeyExists(Root::LocalMachine, L"A\\B\\C"));
    // Deletion ignores case as lookup does. With C gone, B has no subkeys and the next line can
    // delete it.
    EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, L"a\\b\\c"), Status::Ok);
    EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, L"A\\B"), Status::Ok);
    EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, L"A\\B"), Status::NotFound);

    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"A\\B\\C", L"v", L"1"), Status::Ok);
    EXPECT_EQ(reg::DeleteTree(Root::LocalMachine, L"A\\B"), Status::Ok);
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"A\\B"));
    EXPECT_EQ(Subkeys(Root::LocalMachine, L"A"), std::vector<std::wstring>{L"D"});
    EXPECT_EQ(reg::DeleteTree(Root::LocalMachine, L"A\\B"), Status::NotFound);

    // Value names ignore case too: "V" removes "v".
    EXPECT_EQ(reg::DeleteValue(Root::LocalMachine, L"A\\D", L"V"), Status::Ok);
    EXPECT_EQ(reg::DeleteValue(Root::LocalMachine, L"A\\D", L"v"), Status::NotFound);
    // Removing the last value leaves the key in place.
    EXPECT_TRUE(reg::KeyExists(Root::LocalMachine, L"A\\D"));

    // An empty path means the root itself, which cannot be deleted.
    EXPECT_EQ(reg::DeleteTree(Root::LocalMachine, L""), Status::AccessDenied);
    EXPECT_EQ(reg::DeleteTree(Root::ClassesRoot, L""), Status::AccessDenied);

    // Only an empty key goes; a missing one is no failure.
    ASSERT_EQ(reg::SetString(Root::LocalMachine, L"A\\D", L"v", L"2"), Status::Ok);
    // "A" is kept for its subkey and "A\D" for its value. Ok is returned although nothing was
    // deleted, so the status does not tell whether the key is gone.
    for (const wchar_t* kept : {L"A", L"A\\D"}) {
        EXPECT_EQ(reg::DeleteKeyIfEmpty(Root::LocalMachine, kept), Status::Ok);
        EXPECT_TRUE(reg::KeyExists(Root::LocalMachine, kept));
    }
    ASSERT_EQ(reg::DeleteValue(Root::LocalMachine, L"A\\D", L"v"), Status::Ok);
    EXPECT_EQ(reg::DeleteKeyIfEmpty(Root::LocalMachine, L"A\\D"), Status::Ok);
    // A became empty when D went, so the order of these two calls matters.
    EXPECT_EQ(reg::DeleteKeyIfEmpty(Root::LocalMachine, L"A"), Status::Ok);
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"A"));
    EXPECT_EQ(reg::DeleteKeyIfEmpty(Root::LocalMachine, L"A"), Status::Ok);
}

TEST(Registry, TextsTheFileCannotHoldAreRefused) {
    svxtest::ScopedMemoryRegistry memory;
    // Values are stored one to a line, so a line break in a text or a name would split the entry.
    // The memory store keeps to the same rule, and to the limit of 255 characters for a key name.
    EXPECT_EQ(reg::SetString(Root::LocalMachine, L"S", L"v", L"two\nlines"), Status::AccessDenied);
    EXPECT_EQ(reg::SetString(Root::LocalMachine, L"S", L"a\rb", L"x"), Status::AccessDenied);
    EXPECT_EQ(reg::CreateKey(Root::LocalMachine, std::wstring(256, L'k')), Status::AccessDenied);
    // The checks come before any change: the refused values have not created their key.
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"S"));
}

// ---- failure injection ----

TEST(Registry, InjectedFailuresHitTheNthOperationAndAfter) {
    svxtest::ScopedMemoryRegistry memory;
    // Counts from this call on: the first write passes, the second and each one after it fail,
    // with AccessDenied when no status is given.
    reg::InjectFailure(reg::Op::Write, 2);
    EXPECT_EQ(reg::SetDword(Root::LocalMachine, L"S", L"a", 1), Status::Ok);
    EXPECT_EQ(reg::SetDword(Root::LocalMachine, L"S", L"b", 1), Status::AccessDenied);
    EXPECT_EQ(reg::CreateKey(Root::LocalMachine, L"T"), Status::AccessDenied);
    EXPECT_TRUE(reg::KeyExists(Root::LocalMachine, L"S"));  // reads unaffected

    reg::InjectFailure(reg::Op::Read, 1, Status::IoError);
    // Shows the injected read failure as a missing key; QueryValue below returns the status
    // itself.
    EXPECT_FALSE(reg::KeyExists(Root::LocalMachine, L"S"));
    reg::Value v;
    EXPECT_EQ(reg::QueryValue(Root::LocalMachine, L"S", L"a", v), Status::IoError);

    reg::ClearFailures();
    EXPECT_EQ(reg::SetDword(Root::LocalMachine, L"S", L"b", 1), Status::Ok);
    EXPECT_EQ(reg::QueryValue(Root::LocalMachine, L"S", L"b", v), Status::Ok);

    // A transaction is one write: the calls inside do not count again.
    reg::InjectFailure(reg::Op::Write, 2);
    EXPECT_EQ(reg::Transaction([] {
                  EXPECT_EQ(reg::SetDword(Root::LocalMachine, L"S", L"c", 1), Status::Ok);
                  EXPECT_EQ(reg::SetDword(Root::LocalMachine, L"S", L"d", 1), Status::Ok);
                  return Status::Ok;
              }),
              Status::Ok);
    bool ran = false;
    EXPECT_EQ(reg::Transaction([&] {
                  ran = true;
                  return Status::Ok;
              }),
              Status::AccessDenied);
    // The failure strikes before the body is called, so a failed transaction of this kind has no
    // side effects.
    EXPECT_FALSE(ran);
}

// ---- configuration ----

TEST(Registry, DefaultFilePathFollowsTheEnvironment) {
    // The optional keeps a variable that was not set apart from one that was set to nothing, so
    // that both can be restored as they were.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{"SVX_REGISTRY", {}}, {"XDG_CONFIG_HOME", {}}, {"HOME", {}}};
    // Copied before any setenv, because a pointer from getenv may stop being valid once the
    // environment changes.
    for (auto& s : saved)
        if (const char* v = std::getenv(s.name)) s.value = v;

    // An empty SVX_REGISTRY counts as not set, and an XDG_CONFIG_HOME that is not an absolute path
    // is passed over in favour of HOME.
    struct Case {
        const char* svx;
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/r/x.reg", "/xdg", "/home/u", "/r/x.reg"},
        {"", "/xdg", "/home/u", "/xdg/svx/registry.reg"},
        {nullptr, "relative", "/home/u", "/home/u/.config/svx/registry.reg"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/svx/registry.reg"},
    };
    for (const auto& c : cases) {
        // Must be in the order of saved, since the loop below pairs the two by index.
        const char* values[] = {c.svx, c.xdg, c.home};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(saved[i].name, values[i], 1);
            else unsetenv(saved[i].name);
        }
        // Not an ASSERT: leaving here would skip the loop that restores the environment for the
        // tests that follow.
        EXPECT_EQ(reg::DefaultFilePath(), c.expected);
    }
    for (auto& s : saved) {
        if (s.value) setenv(s.name, s.value->c_str(), 1);
        else unsetenv(s.name);
    }
}
