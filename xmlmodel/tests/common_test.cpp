// CNQXSVXCommon: trace switch, trace lines, range messages, HTML folder; and
// the trace lines of CCustomException.
#include "xmlmodel/NQXSVXCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "xmlmodel/CustomException.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

using plat::reg::Root;
using svxxmltest::TraceCapture;

// As the table shows, the value is read like a leading decimal integer: a blank, a plus sign or a
// zero before the 1 is accepted and text after the number is ignored, so "1x" counts as 1. The
// number must then equal 1, which is why "2", "11" and "-1" leave tracing off just as "0" does.
TEST(TraceSwitch, OnlyADecimalOneTurnsTracingOn) {
    struct Case {
        const wchar_t* text;
        int expected;
    };
    const Case cases[] = {
        {L"1", 1}, {L" 1", 1}, {L"01", 1}, {L"1x", 1}, {L"+1", 1},
        {L"0", 0}, {L"2", 0},  {L"11", 0}, {L"yes", 0}, {L"", 0}, {L"-1", 0},
    };
    TraceCapture trace(false);
    for (const Case& c : cases) {
        // Presets the opposite of the expected result, 0 for "1" and 1 for "yes", so a check that
        // left the switch alone would fail in every row.
        CNQXSVXCommon::m_bSVXHSExecutionTraceLog.store(1 - c.expected);
        svxxmltest::SetTraceSwitchValue(c.text);
        CNQXSVXCommon::CheckSVXHSExecutionTraceLogRegKey();
        EXPECT_EQ(CNQXSVXCommon::m_bSVXHSExecutionTraceLog.load(), c.expected) << plat::ToUtf8(c.text);
    }
}

TEST(TraceSwitch, NumericMissingOrOverlongValuesTurnItOff) {
    TraceCapture trace(false);
    const auto expectOff = [](const char* what) {
        // Starts from "on" at each call: only a check that really stores 0 passes, and no step can
        // profit from the result of the one before.
        CNQXSVXCommon::m_bSVXHSExecutionTraceLog.store(1);
        CNQXSVXCommon::CheckSVXHSExecutionTraceLogRegKey();
        EXPECT_EQ(CNQXSVXCommon::m_bSVXHSExecutionTraceLog.load(), 0) << what;
    };
    expectOff("no key");
    // A DWORD 1 is not the text "1": the value counts only when it is stored as a string.
    plat::reg::SetDword(Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey, CNQXSVXCommon::kTraceSwitchValue, 1);
    expectOff("DWORD 1");
    // One digit and 254 blanks make 255 characters. By its content this would read as 1, just as
    // "1x" does, so it is the length alone that turns tracing off.
    svxxmltest::SetTraceSwitchValue(L"1" + std::wstring(254, L' '));
    expectOff("255 characters");
    plat::reg::DeleteValue(Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey, CNQXSVXCommon::kTraceSwitchValue);
    expectOff("value deleted");
}

TEST(TraceLog, LineFormatWithTheLocalTime) {
    TraceCapture trace;
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Start Of: CConfigXMLBase::Initialize()");
    // The first line was stamped with the time the capture starts with; changing the clock here
    // shows that the time is taken anew for each line.
    trace.Clock().time = {2026, 12, 31, 23, 59, 58, 999};
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"  padded message \t\r\n");
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"");
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Gr\u00fc\u00dfe \u20ac");
    // Date and time parts are written without leading zeros, and the 999 milliseconds are dropped,
    // not rounded up. White space is cut at the end of a message but kept at its start, and an
    // empty message still gives a line. The text is stored as UTF-8. The last literal is split
    // before the "e" because a hexadecimal escape would take that letter as a further digit.
    EXPECT_EQ(trace.Content(),
              "2023-3-7, 9:5:3::Start Of: CConfigXMLBase::Initialize()\n"
              "2026-12-31, 23:59:58::  padded message\n"
              "2026-12-31, 23:59:58::\n"
              "2026-12-31, 23:59:58::Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\n");
}

// The writer obeys the flag in memory; CheckSVXHSExecutionTraceLogRegKey is the step that carries
// a registry change over to it. Hence a message is lost after the registry says 1 and another
// still written after it says 0, until the next check.
TEST(TraceLog, SwitchOffTouchesNoFile) {
    TraceCapture trace(false);
    svxxmltest::SetTraceSwitchValue(L"1");  // the registry alone changes nothing
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"never written");
    // Has to be tested before the first message that is written, since that one creates the file.
    // A dropped message leaves no empty file either.
    EXPECT_FALSE(plat::FileExists(plat::FromUtf8(trace.FilePath())));
    CNQXSVXCommon::CheckSVXHSExecutionTraceLogRegKey();
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"written");
    svxxmltest::SetTraceSwitchValue(L"0");
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"still written: the switch follows the registry only when read");
    CNQXSVXCommon::CheckSVXHSExecutionTraceLogRegKey();
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"dropped");
    EXPECT_EQ(trace.Messages(), (std::vector<std::string>{
                                    "written", "still written: the switch follows the registry only when read"}));
}

TEST(TraceLog, ConcurrentWritersNeverMixLines) {
    TraceCapture trace;
    constexpr int kThreads = 8;
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread writes its own digit and 200 times its own letter, "a" for thread 0 up
            // to "h" for thread 7, so a line made of pieces from two threads can't match the
            // expected text.
            const std::wstring message = L"writer " + std::to_wstring(t) + L" " + std::wstring(200, L'a' + t);
            for (int i = 0; i < kLines; ++i) CNQXSVXCommon::WriteSVXHSExecutionTraceLog(message);
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> messages = trace.Messages();
    // 8 threads with 150 lines each make 1200; a lost or split line changes this number.
    ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kLines));
    std::vector<int> perWriter(kThreads, 0);
    for (const std::string& m : messages) {
        // "writer " has 7 characters, so index 7 holds the thread number. This works for a single
        // digit, which limits kThreads to 10.
        const int t = m[7] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << m;
        ASSERT_EQ(m, "writer " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t)));
        ++perWriter[t];
    }
    for (int count : perWriter) EXPECT_EQ(count, kLines);
}

// Code -1 reports the bare name, 0 a fixed text that ignores the name, and 1 to 5 a fixed text
// with the name joined on without a blank, as in "ForLoad". Codes outside that range, above or
// below, end as "Unknown Error".
TEST(CustomException, OneTraceLinePerCode) {
    struct Case {
        int code;
        const wchar_t* name;
        const char* line;
    };
    const Case cases[] = {
        {-1, L"Only the name", "Only the name"},
        {0, L"", "XML Doc Size Overflow."},
        {0, L"ignored", "XML Doc Size Overflow."},
        {1, L"Load", "HRESULT Failed ForLoad"},
        {2, L"Load", "HRESULT False ForLoad"},
        {3, L"Load", "HRESULT Invalid Arg ForLoad"},
        {4, L"GetNode", "Node Address NULL ForGetNode"},
        {5, L"LoadFile", "File Exception ForLoadFile"},
        {6, L"x", "Unknown Error"},
        {-2, L"x", "Unknown Error"},
    };
    TraceCapture trace;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const CCustomException e(c.code, c.name);
        // The message is not available through what(), which stays empty; ReportToTrace is the way
        // to it.
        EXPECT_STREQ(e.what(), "");
        e.ReportToTrace();
        expected.push_back(c.line);
    }
    CCustomException(0).ReportToTrace();
    expected.push_back("XML Doc Size Overflow.");
    EXPECT_EQ(trace.Messages(), expected);
}

const plat::StringEntry kEditorStrings[] = {
    {10, L"Valid entry range is %s to %s"},
    {11, L"%s %s %s %d %f %q%"},  // asks for more than it is given
};

TEST(RangeMessage, FromTheCallingModulesStringTable) {
    // The table is found through the current module, so the scoped object must live as long as the
    // calls that look up an identifier.
    plat::ResourceModule editor(L"editor", kEditorStrings);
    plat::ScopedResourceModule current(editor);
    struct Case {
        unsigned id;
        double low, high;
        int decimals;
        const wchar_t* expected;
    };
    // Both limits are turned into text with the given number of decimals before they replace the
    // %s places. 2.675 gives 2.67 because the nearest double lies slightly below it. In text 11
    // the two numbers use up the first two places, the next %s, %d and %f become empty, and "%q%"
    // is copied as it stands.
    const Case cases[] = {
        {10, 30, 250, 1, L"Valid entry range is 30.0 to 250.0"},
        {10, 0.05, 9.99, 2, L"Valid entry range is 0.05 to 9.99"},
        {10, 30, 250, 0, L"Valid entry range is 30 to 250"},
        {10, -1.25, 2.675, 2, L"Valid entry range is -1.25 to 2.67"},
        {11, 1, 2, 1, L"1.0 2.0    %q%"},
        {99, 1, 2, 1, L""},  // not in the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(CNQXSVXCommon::GenerateRangeMessage(c.id, c.low, c.high, c.decimals), c.expected) << c.id;
}

TEST(RangeMessage, WithoutACurrentModuleItIsEmpty) {
    EXPECT_EQ(CNQXSVXCommon::GenerateRangeMessage(10u, 1.0, 2.0, 1), L"");
}

// The format can also be handed over as a text, with or without a label that fills the first %s. A
// place left over at the end becomes empty, but the blank before it stays: "1 2 ".
TEST(RangeMessage, FormatTextForms) {
    EXPECT_EQ(CNQXSVXCommon::GenerateNumberFormat(2), L"%0.2f");
    EXPECT_EQ(CNQXSVXCommon::GenerateNumberFormat(0), L"%0.0f");
    EXPECT_EQ(CNQXSVXCommon::GenerateRangeMessage(std::wstring(L"%s: %s .. %s"), L"Needle", 30, 250, 1),
              L"Needle: 30.0 .. 250.0");
    EXPECT_EQ(CNQXSVXCommon::GenerateRangeMessage(std::wstring(L"[%s, %s]"), 0.5, 1.5, 2), L"[0.50, 1.50]");
    EXPECT_EQ(CNQXSVXCommon::GenerateRangeMessage(std::wstring(L"%s %s %s"), 1, 2, 0), L"1 2 ");
}

TEST(HTMLPath, AsStoredUpTo254Characters) {
    svxtest::ScopedMemoryRegistry registry;
    const auto set = [](const std::wstring& text) {
        plat::reg::SetString(Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey,
                             CNQXSVXCommon::kHTMLDirectoryValue, text);
    };
    EXPECT_EQ(CNQXSVXCommon::GetHTMLPath(), L"");
    set(L"C:\\Empower\\Instruments\\HTML");
    EXPECT_EQ(CNQXSVXCommon::GetHTMLPath(), L"C:\\Empower\\Instruments\\HTML");
    // 254 characters are the longest path returned. One more gives an empty text, not a path cut
    // short, so a caller never gets the name of a wrong folder.
    const std::wstring longest(254, L'h');
    set(longest);
    EXPECT_EQ(CNQXSVXCommon::GetHTMLPath(), longest);
    set(longest + L"h");
    EXPECT_EQ(CNQXSVXCommon::GetHTMLPath(), L"");
}

}  // namespace
