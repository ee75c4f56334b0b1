/*
 * Checks the trace logs from the text given to a writer through to the bytes in the host folder.
 * The two LogPrefix suites test the pure text functions that turn an address into a prefix and a
 * prefix into a file name; the fixture tests write real files and compare their content. Both
 * switches live in state of the logging code, so a test that changes a registry value calls
 * ReadTraceLogSwitch or CheckExecutionTraceSwitch again before it looks at the effect. The fixed
 * clock makes the time stamps exact text.
 */
#include "instrument/link/TraceLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr wchar_t kInstrumentsKey[] = L"SOFTWARE\\Waters\\Instruments";

// The default time has one-digit parts on purpose of the comparison: the trace logs pad them
// (2023-03-07, 09:05:03), the execution trace does not (2023-3-7, 9:5:3). A test moves the clock
// by assigning to time.
class FixedClock : public plat::Clock {
public:
    plat::LocalTime Now() override { return time; }
    uint32_t TickCount() override { return 0; }
    plat::LocalTime time{2023, 3, 7, 9, 5, 3, 0};
};

// Returns void because ASSERT_EQ needs it; a failure leaves only this helper, and the calling test
// goes on.
void SetInstrumentsValue(const wchar_t* name, const std::wstring& text)
{
    ASSERT_EQ(plat::reg::SetString(plat::reg::Root::LocalMachine, kInstrumentsKey, name, text),
              plat::reg::Status::Ok);
}

// Splits at line feeds only, so a carriage return stays in its line. A closing line feed adds no
// empty line: "a\nb\n" gives two.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A host folder, a registry and a clock of the test's own, both switches on.
class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is a member of the fixture and is handed over by pointer, so TearDown takes it
        // back before the member is destroyed.
        plat::SetClockForTest(&clock);
        SetInstrumentsValue(L"SVXHSTraceLog", L"1");
        SetInstrumentsValue(L"SVXHSExecutionTraceLog", L"1");
        // Both values must be in the registry before the switches are read.
        ReadTraceLogSwitch();
        CheckExecutionTraceSwitch();
    }
    void TearDown() override { plat::SetClockForTest(nullptr); }

    // The directory order is unspecified, so callers compare counts or sets, not positions.
    std::vector<std::string> HostFolderFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(host.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostFolder host;
    FixedClock clock;
};

// Blanks go everywhere, other white space only at the ends, and each @ becomes _At_: "  HS Heron @
// 12 " loses its blanks to give "HSHeron@12", then "HSHeron_At_12".
TEST(LogPrefix, IsTheAddressWithoutBlanksWithAtSpelledOut)
{
    const struct {
        const wchar_t* address;
        const wchar_t* prefix;
    } cases[] = {
        {L"HS Lark@3", L"HSLark_At_3"},
        {L"  HS Heron @ 12 ", L"HSHeron_At_12"},
        {L"a@b@c", L"a_At_b_At_c"},
        {L"\tHS Lark@3\r\n", L"HSLark_At_3"},  // other white space only at the ends
        {L"HS\tLark@3", L"HS\tLark_At_3"},
        {L"@", L"_At_"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeLogPrefix(c.address), c.prefix) << plat::ToUtf8(c.address);
}

TEST(LogPrefix, BecomesASafeFileNameWithoutChangingItsOtherCharacters)
{
    // Separators, wildcards, quotes and control characters each become one underscore, while dots
    // and letters beyond ASCII stay. The literal with \x01 is split because a hex escape would
    // swallow the b and c that follow as further digits.
    const struct {
        const wchar_t* prefix;
        const wchar_t* fileName;
    } cases[] = {
        {L"HSLark_At_3", L"HSLark_At_3"},
        {L"../../etc/x_At_1", L".._.._etc_x_At_1"},
        {L"..\\..\\x", L".._.._x"},
        {L"C:\\Temp\\x", L"C__Temp_x"},
        {L"a*b?c\"d<e>f|g", L"a_b_c_d_e_f_g"},
        {L"a\x01" L"b\x7f" L"c\nd", L"a_b_c_d"},
        {L"Gr\u00fcn\u00b0_At_2", L"Gr\u00fcn\u00b0_At_2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFileNamePrefix(c.prefix), c.fileName) << plat::ToUtf8(c.prefix);
}

TEST_F(TraceLogTest, EachKindHasItsFileInTheHostFolder)
{
    const struct {
        int16_t kind;
        const char* suffix;
    } cases[] = {
        {kTraceLogTraffic, "_MgsLog.txt"},
        {kTraceLogExecError, "_ExecErrorLog.txt"},
        {kTraceLogDiagnosis, "_DiagnosisLog.txt"},
        {3, "_DefaultMgsLog.txt"},
        {-1, "_DefaultMgsLog.txt"},
    };
    const std::wstring prefix = MakeLogPrefix(L"HS Lark@3");
    for (const auto& c : cases) {
        const std::string file = host.File(std::string("HSLark_At_3") + c.suffix);
        // Kinds 3 and -1 share the default file and the writer appends, so without the removal the
        // second of them would read back two lines.
        std::filesystem::remove(file);
        WriteTraceLog(c.kind, L"Port open failed", L"CNQXSVXSystemBase::ConnectToInstrument", prefix);
        EXPECT_EQ(svxtest::ReadFile(file),
                  "2023-03-07, 09:05:03\tCNQXSVXSystemBase::ConnectToInstrument\tPort open failed\n")
            << c.kind;
        // The path function must name the very file that the write has just filled.
        EXPECT_EQ(plat::ToUtf8(TraceLogPath(c.kind, prefix)), file);
    }
}

// The traffic log escapes and trims nothing and adds one line feed of its own, so "STATE\n" ends
// in two. The degree sign is stored as its two UTF-8 bytes.
TEST_F(TraceLogTest, LinesAppendWithTheMessageUnchanged)
{
    clock.time = {2024, 11, 23, 17, 45, 59, 0};
    WriteTraceLog(kTraceLogTraffic, L"STATE\n", L"CNQXSerialPort::WritePort", L"P");
    WriteTraceLog(kTraceLogTraffic, L"ST 1,2\r\n\n", L"CNQXSerialPort::ReadPort", L"P");
    WriteTraceLog(kTraceLogTraffic, L"  80\u00b0C  ", L"F", L"P");
    EXPECT_EQ(svxtest::ReadFile(host.File("P_MgsLog.txt")),
              "2024-11-23, 17:45:59\tCNQXSerialPort::WritePort\tSTATE\n\n"
              "2024-11-23, 17:45:59\tCNQXSerialPort::ReadPort\tST 1,2\r\n\n\n"
              "2024-11-23, 17:45:59\tF\t  80\xc2\xb0" "C  \n");
}

TEST_F(TraceLogTest, NothingIsWrittenWithoutAPrefixOrWhenTheSwitchIsOff)
{
    // Both switches are still on here, so the empty prefix alone keeps the file from being
    // created.
    WriteTraceLog(kTraceLogDiagnosis, L"m", L"f", L"");
    EXPECT_TRUE(HostFolderFiles().empty());

    SetInstrumentsValue(L"SVXHSTraceLog", L"0");
    ReadTraceLogSwitch();
    WriteTraceLog(kTraceLogDiagnosis, L"m", L"f", L"P");
    EXPECT_TRUE(HostFolderFiles().empty());
}

TEST_F(TraceLogTest, AnAddressCanNeverPlaceALogOutsideTheHostFolder)
{
    const std::string outside = host.Path() + "/../escaped_DiagnosisLog.txt";
    for (const wchar_t* address : {L"x@/../../escaped", L"../escaped", L"..\\escaped", L"C:escaped"}) {
        WriteTraceLog(kTraceLogDiagnosis, L"m", L"f", MakeLogPrefix(address));
        EXPECT_FALSE(std::filesystem::exists(outside)) << plat::ToUtf8(address);
    }
    // Four addresses give three names, because "../escaped" and "..\escaped" both become
    // ".._escaped". The first one turns into "x_At_/../../escaped" and then "x_At__.._.._escaped".
    std::set<std::string> expected = {"x_At__.._.._escaped_DiagnosisLog.txt", ".._escaped_DiagnosisLog.txt",
                                      "C_escaped_DiagnosisLog.txt"};
    const std::vector<std::string> files = HostFolderFiles();
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), expected);
}

// The text of both switches is read as a decimal integer (leading white space,
// digits up to the first other character) and is on only when that gives 1.
TEST_F(TraceLogTest, SwitchesFollowTheirRegistryValues)
{
    const struct {
        const wchar_t* text;  // nullptr: the value is missing
        bool on;
    } cases[] = {
        {L"1", true},   {L" 1", true}, {L"01", true},  {L"1x", true},
        {L"0", false},  {L"2", false}, {L"", false},   {L"yes", false},
        {L"-1", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        for (const wchar_t* name : {L"SVXHSTraceLog", L"SVXHSExecutionTraceLog"}) {
            // A null text deletes the value, since otherwise the one left by the case before would
            // be read.
            if (c.text)
                SetInstrumentsValue(name, c.text);
            else
                plat::reg::DeleteValue(plat::reg::Root::LocalMachine, kInstrumentsKey, name);
        }
        ReadTraceLogSwitch();
        CheckExecutionTraceSwitch();
        const std::string what = c.text ? plat::ToUtf8(c.text) : "(missing)";
        EXPECT_EQ(IsTraceLogOn(), c.on) << what;
        EXPECT_EQ(IsExecutionTraceOn(), c.on) << what;
    }

    // A DWORD 1, a value too long for its buffer, a missing key: off.
    plat::reg::SetDword(plat::reg::Root::LocalMachine, kInstrumentsKey, L"SVXHSTraceLog", 1);
    // The value now holds the number 1 but is not a string, and only string values count.
    ReadTraceLogSwitch();
    EXPECT_FALSE(IsTraceLogOn());
    // Trailing blanks do not change the number, so the length alone decides: 1 + 254 = 255
    // characters read as off, 1 + 253 = 254 as on.
    SetInstrumentsValue(L"SVXHSTraceLog", L"1" + std::wstring(254, L' '));
    ReadTraceLogSwitch();
    EXPECT_FALSE(IsTraceLogOn());
    SetInstrumentsValue(L"SVXHSTraceLog", L"1" + std::wstring(253, L' '));
    ReadTraceLogSwitch();
    EXPECT_TRUE(IsTraceLogOn());
    // The trace log switch is on at this point, so the next read has to turn it off and not keep
    // its last state when the key is gone.
    plat::reg::DeleteTree(plat::reg::Root::LocalMachine, kInstrumentsKey);
    ReadTraceLogSwitch();
    CheckExecutionTraceSwitch();
    EXPECT_FALSE(IsTraceLogOn());
    EXPECT_FALSE(IsExecutionTraceOn());
}

// The text is not checked for the form of a class id: 254 letters come back as they are. One more
// gives an empty string, not a shortened one. Each call sees the current value without a switch
// being read again.
TEST_F(TraceLogTest, ReportDriverClassIdIsReadAsStoredOrEmpty)
{
    EXPECT_EQ(ReadReportDriverClsid(), L"");
    SetInstrumentsValue(L"HSReportDriverCLSID", L"{84F3BB69-24C3-441E-BE9E-25D530377CDC}");
    EXPECT_EQ(ReadReportDriverClsid(), L"{84F3BB69-24C3-441E-BE9E-25D530377CDC}");
    const std::wstring longest(254, L'x');
    SetInstrumentsValue(L"HSReportDriverCLSID", longest);
    EXPECT_EQ(ReadReportDriverClsid(), longest);
    SetInstrumentsValue(L"HSReportDriverCLSID", longest + L"x");
    EXPECT_EQ(ReadReportDriverClsid(), L"");
}

TEST_F(TraceLogTest, NoTextCanForgeALineOfTheDiagnosisLogOrTheTrace)
{
    // A vial or address text of the host with a line break and a TAB in it.
    const std::wstring forged = L"3\n2023-03-07, 09:05:03\tCNQSVXInstr::Identify\tIdentified\r\x01";
    // Unlike the traffic log, these two kinds write control characters as visible escapes, in the
    // function name too, so one call gives exactly one line.
    WriteTraceLog(kTraceLogDiagnosis, L"Vial command refused for the vial " + forged, L"F\tG", L"P");
    WriteTraceLog(kTraceLogExecError, forged, L"F", L"P");
    EXPECT_EQ(svxtest::ReadFile(host.File("P_DiagnosisLog.txt")),
              "2023-03-07, 09:05:03\tF\\tG\tVial command refused for the vial "
              "3\\n2023-03-07, 09:05:03\\tCNQSVXInstr::Identify\\tIdentified\\r\\x01\n");
    EXPECT_EQ(Lines(svxtest::ReadFile(host.File("P_ExecErrorLog.txt"))).size(), 1u);
    WriteExecutionTrace(L"Response Command: LOG A\rLOG B\n\tC");
    EXPECT_EQ(svxtest::ReadFile(host.File("SVXHSExecutionLog.txt")),
              "2023-3-7, 9:5:3::Response Command: LOG A\\rLOG B\\n\\tC\n");
}

TEST_F(TraceLogTest, APrefixTooLongForAFileNameIsShortenedWithAHash)
{
    const std::wstring longPrefix(300, L'A');
    // Differs from the other prefix only in the 300th character, which a plain cut would lose; the
    // hash has to keep the names apart.
    const std::wstring otherPrefix = std::wstring(299, L'A') + L"B";
    const std::wstring name = LogFileNamePrefix(longPrefix);
    // The limit is counted in UTF-8 bytes with the longest suffix, whose 18 bytes leave 237 for
    // the name.
    EXPECT_LE(plat::ToUtf8(name + L"_DefaultMgsLog.txt").size(), 255u);
    EXPECT_NE(name, LogFileNamePrefix(otherPrefix)) << "two long prefixes keep their own files";
    EXPECT_EQ(name.substr(0, 10), L"AAAAAAAAAA");
    // The name ends in a tilde and eight more characters.
    EXPECT_EQ(name[name.size() - 9], L'~');
    // Multi-byte characters are cut whole.
    const std::wstring wide = LogFileNamePrefix(std::wstring(200, L'\u00e9'));
    // Each of the 200 letters takes two bytes, 400 in all, so the name is cut; a cut inside a
    // letter would make the bytes invalid and clear this flag.
    bool valid = false;
    plat::FromUtf8(plat::ToUtf8(wide), &valid);
    EXPECT_TRUE(valid);
    EXPECT_LE(plat::ToUtf8(wide + L"_DefaultMgsLog.txt").size(), 255u);
    EXPECT_EQ(LogFileNamePrefix(L"HSLark_At_3"), L"HSLark_At_3") << "a short prefix stays as it is";

    WriteTraceLog(kTraceLogDiagnosis, L"kept", L"F", longPrefix);
    WriteTraceLog(kTraceLogTraffic, L"kept", L"F", longPrefix);
    EXPECT_EQ(HostFolderFiles().size(), 2u) << "the logs are written, not dropped";
    // TraceLogPath is given the full prefix and has to shorten it just as the writer does.
    EXPECT_NE(svxtest::ReadFile(plat::ToUtf8(TraceLogPath(kTraceLogDiagnosis, longPrefix))).find("kept"),
              std::string::npos);
}

// White space is trimmed at the end only, so the leading blanks of the third message stay. An
// empty message still writes its time stamp.
TEST_F(TraceLogTest, ExecutionTraceLinesAreUnpaddedAndTrimmed)
{
    WriteExecutionTrace(L"Start Of: CNQSVXInstr::Identify()");
    WriteExecutionTrace(L"Failed to open COM0 - Reasons = 2\n");
    WriteExecutionTrace(L"  CNQXSerialPort::ReadPort: ST 1\r\n  ");
    WriteExecutionTrace(L"");
    EXPECT_EQ(svxtest::ReadFile(host.File("SVXHSExecutionLog.txt")),
              "2023-3-7, 9:5:3::Start Of: CNQSVXInstr::Identify()\n"
              "2023-3-7, 9:5:3::Failed to open COM0 - Reasons = 2\n"
              "2023-3-7, 9:5:3::  CNQXSerialPort::ReadPort: ST 1\n"
              "2023-3-7, 9:5:3::\n");

    SetInstrumentsValue(L"SVXHSExecutionTraceLog", L"0");
    CheckExecutionTraceSwitch();
    // With the earlier file gone, an empty folder proves that the last call wrote nothing.
    std::filesystem::remove(host.File("SVXHSExecutionLog.txt"));
    WriteExecutionTrace(L"dropped");
    EXPECT_TRUE(HostFolderFiles().empty());
}

TEST_F(TraceLogTest, ConcurrentWritersAppendWholeLines)
{
    constexpr int kThreads = 6;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            // Each thread repeats a letter of its own, a to f, a hundred times, so that a line
            // mixed from two writers shows up in the comparison.
            const std::wstring message = L"writer " + std::to_wstring(t) + L" " + std::wstring(100, L'a' + t);
            for (int i = 0; i < kLines; ++i) {
                WriteTraceLog(kTraceLogTraffic, message, L"f", L"P");
                WriteExecutionTrace(message);
            }
        });
    }
    // The files are read only after all writers have ended.
    for (std::thread& writer : writers)
        writer.join();

    for (const std::string& name : {std::string("P_MgsLog.txt"), std::string("SVXHSExecutionLog.txt")}) {
        const std::vector<std::string> lines = Lines(svxtest::ReadFile(host.File(name)));
        ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines)) << name;
        for (const std::string& line : lines) {
            const size_t at = line.find("writer ");
            ASSERT_NE(at, std::string::npos) << line;
            // "writer " is seven characters long, so the thread number follows at offset 7. One
            // digit is read, which limits kThreads to 10.
            const int t = line[at + 7] - '0';
            EXPECT_EQ(line.substr(at), "writer " + std::to_string(t) + " " + std::string(100, static_cast<char>('a' + t)));
        }
    }
}

}  // namespace
