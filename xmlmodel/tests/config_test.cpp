// CSVXHSConfigXML: golden texts, required sections, trace lines, files and the
// copy from a method document.
#include "xmlmodel/SVXHSConfigXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/tests/MethodTexts.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

using svxxmltest::kFreshConfig;
using svxxmltest::kFullConfig;
using svxxmltest::WithoutElement;
using svxxmltest::WithValue;

// The output starts with a text that no document contains, so a call that reports success without
// filling it shows up in the caller's comparison. A failed translation is recorded here, but the
// test goes on.
std::wstring Translate(CSVXHSConfigXML& config, const std::wstring& path = L"") {
    std::wstring out = L"untouched";
    EXPECT_TRUE(config.TranslateToXML(&out, path));
    return out;
}

// One item from each of the five sections is looked at after parsing; the comparison of the whole
// text then covers the others.
TEST(ConfigGolden, FreshAndRoundTrip) {
    CSVXHSConfigXML config;
    EXPECT_EQ(Translate(config), kFreshConfig);
    ASSERT_TRUE(config.Initialize(kFullConfig.c_str(), L""));
    EXPECT_EQ(config.GetInstrInfoItem(CInstrInfoXML::kSerialNo), L"SN-1042");
    EXPECT_EQ(config.GetAccessoriesItem(CAccessoriesXML::kVialPressSensorStatus), L"1");
    EXPECT_EQ(config.GetConfigItem(CConfigXML::kColumnFlowRate), L"20");
    EXPECT_EQ(config.GetSetupItem(CSetupXML::kWakeUpTime), L"07:30");
    EXPECT_EQ(config.GetDateTimeItem(CDateTimeXML::kInstrTime), L"09:05:03");
    EXPECT_EQ(Translate(config), kFullConfig);
}

// Builds the full document without parsing, through pointers to the setters, so the position of a
// value in its list is the item index. A value moved to another place would end up in another
// element and break the comparison with kFullConfig.
TEST(ConfigGolden, FullySetThroughTheSetters) {
    using Setter = int (CSVXHSConfigXML::*)(int, std::wstring);
    struct Section {
        Setter set;
        std::vector<std::wstring> values;
    };
    const Section sections[] = {
        {&CSVXHSConfigXML::SetInstrInfoItem, {L"HS Heron", L"SN-1042", L"2.10"}},
        {&CSVXHSConfigXML::SetAccessoriesItem, {L"1", L"1", L"0", L"0", L"1", L"1"}},
        {&CSVXHSConfigXML::SetConfigItem, {L"0", L"1", L"20", L"40", L"350"}},
        {&CSVXHSConfigXML::SetSetupItem, {L"1", L"0", L"1", L"0.5", L"0", L"60", L"30", L"1", L"07:30"}},
        {&CSVXHSConfigXML::SetDateTimeItem, {L"2023-03-07", L"09:05:03"}},
    };
    CSVXHSConfigXML config;
    for (const Section& s : sections) {
        const int count = static_cast<int>(s.values.size());
        for (int i = 0; i < count; ++i) EXPECT_EQ((config.*s.set)(i, s.values[static_cast<size_t>(i)]), 0);
        // The first index past the end and -1 are both refused with -1. The golden text compared
        // further down also shows that the refused "x" was not stored anywhere.
        EXPECT_EQ((config.*s.set)(count, L"x"), -1);
        EXPECT_EQ((config.*s.set)(-1, L"x"), -1);
    }
    EXPECT_EQ(Translate(config), kFullConfig);
    EXPECT_EQ(config.GetSetupItem(9), L"");
    EXPECT_EQ(config.GetDateTimeItem(-1), L"");
}

TEST(ConfigInitialize, AllFiveSectionsRequiredItemsMayBeMissing) {
    svxxmltest::TraceCapture trace;
    CSVXHSConfigXML config;
    ASSERT_TRUE(config.Initialize(kFullConfig.c_str(), L""));
    // Two changes in one text: a new name in the first section and no DateTime, the last one. A
    // failed Initialize does not roll back, so the object then holds the new name along with what
    // it had before.
    const std::wstring second = WithoutElement(WithValue(kFullConfig, L"Name", L"HS Lark"), L"DateTime");
    EXPECT_FALSE(config.Initialize(second.c_str(), L""));
    EXPECT_EQ(config.GetInstrInfoItem(CInstrInfoXML::kName), L"HS Lark");  // read before DateTime
    for (const wchar_t* name : {L"InstrInfo", L"Accessories", L"Config", L"Setup", L"DateTime"}) {
        // A new object for each section, so that values from an earlier reading can't stand in for
        // the missing one.
        CSVXHSConfigXML fresh;
        EXPECT_FALSE(fresh.Initialize(WithoutElement(kFullConfig, name).c_str(), L"")) << plat::ToUtf8(name);
    }
    // Unlike a section, a single item may be absent. It then keeps what the object held, here 55,
    // while its neighbors are replaced from the text.
    CSVXHSConfigXML earlier;
    earlier.SetConfigItem(CConfigXML::kHeatRate, L"55");
    ASSERT_TRUE(earlier.Initialize(WithoutElement(kFullConfig, L"HeatRate").c_str(), L""));
    EXPECT_EQ(earlier.GetConfigItem(CConfigXML::kHeatRate), L"55");
    EXPECT_EQ(earlier.GetConfigItem(CConfigXML::kMaxTrapTemp), L"350");
}

TEST(ConfigTrace, StartLinesAlwaysEndLinesOnSuccess) {
    svxxmltest::TraceCapture trace;
    CSVXHSConfigXML config;
    EXPECT_FALSE(config.Initialize(L"<broken", L""));
    ASSERT_TRUE(config.Initialize(kFullConfig.c_str(), L""));
    std::wstring out;
    ASSERT_TRUE(config.TranslateToXML(&out, L""));
    // Two start lines in a row: the broken text fails before a section is read and leaves no end
    // line, then the good text begins. An end line therefore marks success.
    std::vector<std::string> expected = {"Start Of: CSVXHSConfigXML::Initialize()",
                                         "Start Of: CSVXHSConfigXML::Initialize()"};
    // Each of the five sections logs its own pair inside the pair of the document. A section added
    // to the document changes this count and the one for writing below.
    for (int i = 0; i < 5; ++i) {
        expected.push_back("Start Of: CConfigXMLBase::Initialize()");
        expected.push_back("End Of: CConfigXMLBase::Initialize()");
    }
    expected.push_back("End Of: CSVXHSConfigXML::Initialize()");
    expected.push_back("Start Of: CSVXHSConfigXML::TranslateToXML()");
    for (int i = 0; i < 5; ++i) {
        expected.push_back("Start Of: CConfigXMLBase::TranslateToXML()");
        expected.push_back("End Of: CConfigXMLBase::TranslateToXML()");
    }
    expected.push_back("End Of: CSVXHSConfigXML::TranslateToXML()");
    EXPECT_EQ(trace.Messages(), expected);
}

TEST(ConfigTranslate, OverflowInASectionAndAtTheRoot) {
    svxxmltest::TraceCapture trace;
    CSVXHSConfigXML config;
    // Exactly at the limit: the fresh text plus "<Name>...</Name>".
    const size_t room = CXMLDocument::kMaxTextLength - kFreshConfig.size() - 13;
    // An unset name is not written at all, so setting it adds the 13 characters of "<Name></Name>"
    // and the value itself. With room characters the total is exactly kMaxTextLength, which must
    // still succeed.
    config.SetInstrInfoItem(CInstrInfoXML::kName, std::wstring(room, L'n'));
    std::wstring out = L"untouched";
    ASSERT_TRUE(config.TranslateToXML(&out, L""));
    EXPECT_EQ(out.size(), static_cast<size_t>(CXMLDocument::kMaxTextLength));

    out = L"untouched";
    // With one character more all sections still fit, and the failure comes from the document
    // itself, which therefore adds its own line after the overflow message.
    config.SetInstrInfoItem(CInstrInfoXML::kName, std::wstring(room + 1, L'n'));
    EXPECT_FALSE(config.TranslateToXML(&out, L""));  // the closing root tag overflows
    // The text is handed out only when it is complete; on failure the caller's string keeps its
    // old content.
    EXPECT_EQ(out, L"untouched");
    std::vector<std::string> messages = trace.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "XML Doc Size Overflow.");
    EXPECT_EQ(messages.back(), "CSVXHSConfigXML::TranslateToXML()::");

    // A value of this length overflows while InstrInfo is being written. The section then reports
    // the failure, and the document returns false without adding a line of its own.
    config.SetInstrInfoItem(CInstrInfoXML::kName, std::wstring(2 * room, L'n'));
    EXPECT_FALSE(config.TranslateToXML(&out, L""));  // inside InstrInfo
    messages = trace.Messages();
    EXPECT_EQ(messages[messages.size() - 2], "XML Doc Size Overflow.");
    EXPECT_EQ(messages.back(), "CConfigXMLBase::TranslateToXML()::");
    EXPECT_EQ(out, L"untouched");
}

TEST(ConfigFile, SavedTextReloadsWithNonAsciiText) {
    svxtest::TempDir dir;
    CSVXHSConfigXML config;
    ASSERT_TRUE(config.Initialize(kFullConfig.c_str(), L""));
    config.SetInstrInfoItem(CInstrInfoXML::kName, L"HS Heron \u00e9\u20ac\u00df");
    const std::wstring built = Translate(config, dir.WFile("SVXHS-Default-Config.xml"));
    CSVXHSConfigXML reread;
    // A null text makes Initialize read from the path instead. Building the same text again from
    // the reread object shows that the file lost nothing.
    ASSERT_TRUE(reread.Initialize(nullptr, dir.WFile("SVXHS-Default-Config.xml")));
    EXPECT_EQ(reread.GetInstrInfoItem(CInstrInfoXML::kName), L"HS Heron \u00e9\u20ac\u00df");
    EXPECT_EQ(Translate(reread), built);
}

TEST(ConfigFromMethod, CopiesTheFiveSectionsMarkersIncluded) {
    CSVXHSMethodXML method;
    // Without a WakeUpDay element the method keeps the "not initialized" marker for that item,
    // which gives the copy below a marker to carry over.
    ASSERT_TRUE(method.Initialize(WithoutElement(svxxmltest::kFullMethod, L"WakeUpDay").c_str(), L""));
    CSVXHSConfigXML config;
    ASSERT_TRUE(config.Initialize(kFullConfig.c_str(), L""));
    config.SetSetupItem(CSetupXML::kWakeUpDay, L"was set");
    config.SetConfigItem(CConfigXML::kHeatRate, L"99");
    config = method;
    EXPECT_EQ(config.GetConfigItem(CConfigXML::kHeatRate), L"40");
    // The assignment replaces, it does not merge: an unset item of the method erases a value set
    // in the configuration. When written, the marker makes the element disappear, so the result is
    // the full text without WakeUpDay.
    EXPECT_EQ(config.GetSetupItem(CSetupXML::kWakeUpDay), kSvxNotInitialized);
    EXPECT_EQ(Translate(config), WithoutElement(kFullConfig, L"WakeUpDay"));
}

}  // namespace
