// CSVXHSMethodXML: golden texts, parse/build round trips, required sections,
// the injection volume, the timed relay events, files, overflow and the copy
// from a configuration document.
#include "xmlmodel/SVXHSMethodXML.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/tests/MethodTexts.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

using svxxmltest::kFreshMethod;
using svxxmltest::kFullMethod;
using svxxmltest::WithoutElement;
using svxxmltest::WithValue;

using Getter = std::wstring (CSVXHSMethodXML::*)(int) const;
using Setter = int (CSVXHSMethodXML::*)(int, std::wstring);

// One row for each group of items, with pointers to the getter and setter that take an item index.
// The position in full is that index, and its size is taken as the number of items in the group.
struct Section {
    const char* name;
    Getter get;
    Setter set;
    std::vector<std::wstring> full;  // the values of kFullMethod
};

// Setting, comparing and the index limits all run over this table. When a group gets another item,
// its row and kFullMethod have to change together, in index order. The timed events are absent
// because they are set and read by three texts at once.
const std::vector<Section>& Sections() {
    static const std::vector<Section> sections = {
        {"RunVial", &CSVXHSMethodXML::GetItemValue, &CSVXHSMethodXML::SetItemValue, {L"1", L"110"}},
        {"Temperatures", &CSVXHSMethodXML::GetTemperaturesItem, &CSVXHSMethodXML::SetTemperaturesItem,
         {L"150", L"80", L"160", L"280", L"40", L"0"}},
        {"Times", &CSVXHSMethodXML::GetTimesItem, &CSVXHSMethodXML::SetTimesItem,
         {L"30.0", L"15.0", L"0.05", L"1.00", L"5.0", L"5.0", L"0.2", L"0.5", L"1.0", L"1", L"1.0", L"0.5"}},
        {"Options", &CSVXHSMethodXML::GetOptionsItem, &CSVXHSMethodXML::SetOptionsItem,
         {L"0", L"1", L"1", L"0", L"0", L"0", L"1", L"0", L"1", L"0"}},
        {"Pneumatics", &CSVXHSMethodXML::GetPneumaticsItem, &CSVXHSMethodXML::SetPneumaticsItem,
         {L"25.0", L"25.0", L"25.0", L"25.0"}},
        {"InstrInfo", &CSVXHSMethodXML::GetInstrInfoItem, &CSVXHSMethodXML::SetInstrInfoItem,
         {L"HS Heron", L"SN-1042", L"2.10"}},
        {"Accessories", &CSVXHSMethodXML::GetAccessoriesItem, &CSVXHSMethodXML::SetAccessoriesItem,
         {L"1", L"1", L"0", L"0", L"1", L"1"}},
        {"Config", &CSVXHSMethodXML::GetConfigItem, &CSVXHSMethodXML::SetConfigItem,
         {L"0", L"1", L"20", L"40", L"350"}},
        {"Setup", &CSVXHSMethodXML::GetSetupItem, &CSVXHSMethodXML::SetSetupItem,
         {L"1", L"0", L"1", L"0.5", L"0", L"60", L"30", L"1", L"07:30"}},
        {"DateTime", &CSVXHSMethodXML::GetDateTimeItem, &CSVXHSMethodXML::SetDateTimeItem,
         {L"2023-03-07", L"09:05:03"}},
        {"ControlStatus", &CSVXHSMethodXML::GetControlStatusItem, &CSVXHSMethodXML::SetControlStatusItem,
         {L"1", L"63", L"4095", L"1023", L"15", L"0", L"0", L"0"}},
    };
    return sections;
}

// Must return void, since ASSERT_EQ leaves the function with a plain return. That ends only this
// helper: the calling test continues with a partly filled document.
void SetFull(CSVXHSMethodXML& method) {
    for (const Section& s : Sections())
        for (size_t i = 0; i < s.full.size(); ++i) ASSERT_EQ((method.*s.set)(static_cast<int>(i), s.full[i]), 0);
    // Two events, for entries 0 and 1; the entries after them stay unset and so end the written
    // list.
    method.SetTimesEventItem(0, L"0.50", L"1", L"1");
    method.SetTimesEventItem(1, L"1.00", L"2", L"0");
}

// Checks the groups of the table only. Callers that care about the events compare them through
// Event. The group name and item index in the message tell which of the many comparisons failed.
void ExpectFull(const CSVXHSMethodXML& method) {
    for (const Section& s : Sections())
        for (size_t i = 0; i < s.full.size(); ++i)
            EXPECT_EQ((method.*s.get)(static_cast<int>(i)), s.full[i]) << s.name << " item " << i;
}

// Returns Time, Relay and Status in this order. The preset text stays visible when the getter
// leaves the array alone, as it does for an index outside the sixteen entries.
std::array<std::wstring, 3> Event(const CSVXHSMethodXML& method, int index) {
    std::array<std::wstring, 3> out{L"untouched", L"untouched", L"untouched"};
    method.GetTimesEventItem(index, out);
    return out;
}

// For translations that must succeed; tests of a failure call TranslateToXML directly. A file is
// saved only when a path is given.
std::wstring Translate(CSVXHSMethodXML& method, const std::wstring& path = L"") {
    std::wstring out = L"untouched";
    EXPECT_TRUE(method.TranslateToXML(&out, path));
    return out;
}

// Makes numbered events that can be told apart: event i has the time i.00 and the relay i % 4 + 1,
// so event 4 is 4.00 on relay 1 and event 15 is 15.00 on relay 4.
std::wstring EventRelays(int count) {
    std::wstring relays;
    for (int i = 0; i < count; ++i)
        relays += L"<EventRelay><Time>" + std::to_wstring(i) + L".00</Time><Relay>" + std::to_wstring(i % 4 + 1) +
                  L"</Relay><Status>1</Status></EventRelay>";
    return relays;
}

TEST(MethodGolden, FreshDocument) {
    CSVXHSMethodXML method;
    EXPECT_EQ(Translate(method), kFreshMethod);
    // Two kinds of "unset" exist. The vials and control states held by the method itself start as
    // empty texts, while the items of the sections and the events start with the marker.
    EXPECT_EQ(method.GetItemValue(CSVXHSMethodXML::kFirstVial), L"");
    EXPECT_EQ(method.GetControlStatusItem(CSVXHSMethodXML::kSetupCtrl), L"");
    EXPECT_EQ(method.GetTemperaturesItem(CTemperaturesXML::kNeedle), kSvxNotInitialized);
    EXPECT_EQ(Event(method, 0), (std::array<std::wstring, 3>{kSvxNotInitialized, kSvxNotInitialized,
                                                             kSvxNotInitialized}));
}

// Uses setters only, without any parsing, so an error in writing can't be hidden by a matching
// error in reading.
TEST(MethodGolden, FullySetDocument) {
    CSVXHSMethodXML method;
    SetFull(method);
    EXPECT_EQ(Translate(method), kFullMethod);
}

TEST(MethodRoundTrip, ParseThenBuildGivesTheSameText) {
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(kFullMethod.c_str(), L""));
    ExpectFull(method);
    EXPECT_EQ(Event(method, 1), (std::array<std::wstring, 3>{L"1.00", L"2", L"0"}));
    const std::wstring built = Translate(method);
    EXPECT_EQ(built, kFullMethod);

    // A second object reads the text that was just built, which shows that the output is valid
    // input and that repeated saving doesn't change the document.
    CSVXHSMethodXML again;
    ASSERT_TRUE(again.Initialize(built.c_str(), L""));
    EXPECT_EQ(Translate(again), kFullMethod);
}

TEST(MethodRoundTrip, WhiteSpaceAndADeclarationInTheHostsText) {
    // Puts a line break and two blanks between adjacent tags and a declaration in front. None of
    // this may reach the item values or the text that is built again.
    std::wstring pretty = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" +
                          plat::ReplaceAll(kFullMethod, L"><", L">\r\n  <");
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(pretty.c_str(), L""));
    EXPECT_EQ(Translate(method), kFullMethod);
}

TEST(MethodInitialize, EveryRequiredSectionButControlStatus) {
    const wchar_t* required[] = {L"RunVial", L"Temperatures", L"Times",       L"Options", L"Pneumatics",
                                 L"InstrInfo", L"Accessories", L"Config", L"Setup",   L"DateTime"};
    // Each of the ten names is removed alone from an otherwise full text, so the failure can only
    // come from that section.
    for (const wchar_t* name : required) {
        CSVXHSMethodXML method;
        EXPECT_FALSE(method.Initialize(WithoutElement(kFullMethod, name).c_str(), L"")) << plat::ToUtf8(name);
    }
    CSVXHSMethodXML method;
    method.SetControlStatusItem(CSVXHSMethodXML::kTimesCtrl, L"earlier");
    // A text without ControlStatus is accepted, and the states are then not cleared: the one set
    // before stays, the others keep their empty start value.
    ASSERT_TRUE(method.Initialize(WithoutElement(kFullMethod, L"ControlStatus").c_str(), L""));
    EXPECT_EQ(method.GetControlStatusItem(CSVXHSMethodXML::kTimesCtrl), L"earlier");
    EXPECT_EQ(method.GetControlStatusItem(CSVXHSMethodXML::kVialsCtrl), L"");
}

TEST(MethodInitialize, AMissingSectionStopsReadingThere) {
    CSVXHSMethodXML method;
    // Options lies between Times and Pneumatics in the reading order, so its absence separates
    // what was read from what was not. InjectVolume is removed as well to show that its
    // calculation waits until the required sections have been read; here it keeps the marker.
    const std::wstring text = WithoutElement(WithoutElement(kFullMethod, L"InjectVolume"), L"Options");
    EXPECT_FALSE(method.Initialize(text.c_str(), L""));
    EXPECT_EQ(method.GetTimesItem(CTimesXML::kGCCycle), L"30.0");         // read before
    EXPECT_EQ(method.GetPneumaticsItem(CPneumaticsXML::kColumn), kSvxNotInitialized);  // not reached
    EXPECT_EQ(method.GetTimesItem(CTimesXML::kInjectVolume), kSvxNotInitialized);      // not computed
    EXPECT_EQ(method.GetControlStatusItem(CSVXHSMethodXML::kVialsCtrl), L"");
}

// Initialize on a used object writes over it and doesn't reset it first. What the second text
// lacks survives from the first, down to the list of events. A caller who wants only the content
// of the new text needs a new object.
TEST(MethodInitialize, MissingItemsKeepTheirValuesItemsAreNotReset) {
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(kFullMethod.c_str(), L""));
    std::wstring second = WithoutElement(kFullMethod, L"HeatRate");
    second = WithoutElement(second, L"LastVial");
    second = WithValue(second, L"Needle", L"175");
    second = WithoutElement(second, L"EventRelays");
    ASSERT_TRUE(method.Initialize(second.c_str(), L""));
    EXPECT_EQ(method.GetConfigItem(CConfigXML::kHeatRate), L"40");
    EXPECT_EQ(method.GetItemValue(CSVXHSMethodXML::kLastVial), L"110");
    EXPECT_EQ(method.GetTemperaturesItem(CTemperaturesXML::kNeedle), L"175");
    EXPECT_EQ(Event(method, 1), (std::array<std::wstring, 3>{L"1.00", L"2", L"0"}));
}

// Four ways to fail: text that ends too early, a wrong root element, a path without a file, and
// neither text nor path.
TEST(MethodInitialize, BadTextOrNoFile) {
    svxtest::TempDir dir;
    CSVXHSMethodXML method;
    EXPECT_FALSE(method.Initialize(L"<HSMethod><RunVial>", L""));
    EXPECT_FALSE(method.Initialize(L"<Other/>", L""));
    EXPECT_FALSE(method.Initialize(nullptr, dir.WFile("missing.xml")));
    EXPECT_FALSE(method.Initialize(L"", L""));
}

// When the volume is missing, it is Inject times ColumnFlowRate, written with two decimals: 0.05 x
// 20 gives 1.00. A factor that is absent or not a number counts as 0.
TEST(MethodInjectVolume, ComputedInSinglePrecisionOnlyWhenMissing) {
    struct Case {
        const wchar_t* inject;
        const wchar_t* flow;      // nullptr: no ColumnFlowRate element
        const wchar_t* volume;    // nullptr: no InjectVolume element
        const wchar_t* earlier;   // the document's value before reading, nullptr: fresh
        const wchar_t* expected;
    };
    // The third row depends on the type: 0.005 as a float is about 0.00499999989 and gives 0.00,
    // where a double would round to 0.01. In the last rows only the marker counts as missing. An
    // empty InjectVolume element is a value and stays empty, and a value already in the object,
    // such as 7.77, also prevents the calculation.
    const Case cases[] = {
        {L"0.05", L"20", nullptr, nullptr, L"1.00"},
        {L"0.1", L"33.3", nullptr, nullptr, L"3.33"},
        {L"0.005", L"1", nullptr, nullptr, L"0.00"},  // 0.005f lies below 0.005
        {L"-0.05", L"20", nullptr, nullptr, L"-1.00"},
        {L"abc", L"20", nullptr, nullptr, L"0.00"},
        {L"1.5", nullptr, nullptr, nullptr, L"0.00"},
        // Narrowing rounds: FLT_MAX as usually spelled stays finite.
        {L"3.4028235e38", L"1", nullptr, nullptr, L"340282346638528859811704183484516925440.00"},
        {L"-3.4028235e38", L"1", nullptr, nullptr, L"-340282346638528859811704183484516925440.00"},
        {L"3.40282357e38", L"1", nullptr, nullptr, L"inf"},
        {L"1e39", L"1", nullptr, nullptr, L"inf"},
        // The product is a float as well: 4e38 does not fit.
        {L"2e38", L"2", nullptr, nullptr, L"inf"},
        {L"0.05", L"20", L"[ NOT INITIALIZED ]", nullptr, L"1.00"},
        {L"0.05", L"20", L"2.50", nullptr, L"2.50"},
        {L"0.05", L"20", L"", nullptr, L""},
        {L"0.05", L"20", nullptr, L"7.77", L"7.77"},
        {L"0.05", L"20", nullptr, L"[ NOT INITIALIZED ]", L"1.00"},
    };
    for (const Case& c : cases) {
        std::wstring text = WithValue(kFullMethod, L"Inject", c.inject);
        text = c.flow ? WithValue(text, L"ColumnFlowRate", c.flow) : WithoutElement(text, L"ColumnFlowRate");
        text = c.volume ? WithValue(text, L"InjectVolume", c.volume) : WithoutElement(text, L"InjectVolume");
        CSVXHSMethodXML method;
        // Set before reading, because Initialize decides by what the item holds once the text has
        // been read.
        if (c.earlier) method.SetTimesItem(CTimesXML::kInjectVolume, c.earlier);
        ASSERT_TRUE(method.Initialize(text.c_str(), L""));
        EXPECT_EQ(method.GetTimesItem(CTimesXML::kInjectVolume), c.expected)
            << plat::ToUtf8(c.inject) << " x " << (c.flow ? plat::ToUtf8(c.flow) : "none");
    }
}

// The seventeenth relay is dropped without an error: Initialize succeeds, entry 15 is the last one
// filled, and the text built again has sixteen relays.
TEST(MethodEvents, SeventeenRelaysFillTheSixteenEntries) {
    const std::wstring text =
        WithValue(kFullMethod, L"EventRelays", EventRelays(17));
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(text.c_str(), L""));
    EXPECT_EQ(Event(method, 15), (std::array<std::wstring, 3>{L"15.00", L"4", L"1"}));
    EXPECT_EQ(Event(method, 16)[0], L"untouched");
    const std::wstring built = Translate(method);
    EXPECT_EQ(built, WithValue(kFullMethod, L"EventRelays", EventRelays(16)));
}

TEST(MethodEvents, FewerRelaysLeaveLaterEntriesAsTheyWere) {
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(WithValue(kFullMethod, L"EventRelays", EventRelays(5)).c_str(), L""));
    // A shorter list whose first event has no Status. Each event is laid over the entry with the
    // same index, element by element.
    std::wstring two = WithValue(kFullMethod, L"EventRelays",
                                 L"<EventRelay><Time>9.00</Time><Relay>3</Relay></EventRelay>"
                                 L"<EventRelay><Time>9.50</Time><Relay>4</Relay><Status>0</Status></EventRelay>");
    ASSERT_TRUE(method.Initialize(two.c_str(), L""));
    // The Status of 1 comes from the five events read before, since the new first event has none.
    EXPECT_EQ(Event(method, 0), (std::array<std::wstring, 3>{L"9.00", L"3", L"1"}));  // Status kept
    EXPECT_EQ(Event(method, 1), (std::array<std::wstring, 3>{L"9.50", L"4", L"0"}));
    EXPECT_EQ(Event(method, 4), (std::array<std::wstring, 3>{L"4.00", L"1", L"1"}));
    const std::wstring built = Translate(method);
    // Entries 2 to 4 of the earlier list are still set and therefore written after the two new
    // ones. The output ends before 5.00 because entry 5 never got a time.
    EXPECT_NE(built.find(L"<Time>4.00</Time>"), std::wstring::npos);
    EXPECT_EQ(built.find(L"<Time>5.00</Time>"), std::wstring::npos);
}

// Only the Time text ends the list; Relay and Status are always written, the
// marker included.
TEST(MethodEvents, AnEventReadWithoutRelayAndStatusWritesTheirMarkers) {
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(
        WithValue(kFullMethod, L"EventRelays", L"<EventRelay><Time>2.00</Time></EventRelay>").c_str(), L""));
    // Relay and Status were never set in this fresh object, so they still hold the marker. This
    // differs from the items of a section, where a marker leaves the element out.
    EXPECT_EQ(Event(method, 0), (std::array<std::wstring, 3>{L"2.00", kSvxNotInitialized, kSvxNotInitialized}));
    EXPECT_EQ(Translate(method),
              WithValue(kFullMethod, L"EventRelays",
                        L"<EventRelay><Time>2.00</Time><Relay>[ NOT INITIALIZED ]</Relay>"
                        L"<Status>[ NOT INITIALIZED ]</Status></EventRelay>"));
}

// Entry 2 is left unset, so the list ends there although entry 3 has a time. An empty text is not
// an unset one: the empty Status of entry 1 is written as an empty element.
TEST(MethodEvents, WritingStopsAtTheFirstUnsetTimeAndResetWritesAllSixteen) {
    CSVXHSMethodXML method;
    method.SetTimesEventItem(0, L"0.10", L"1", L"1");
    method.SetTimesEventItem(1, L"0.20", L"2", L"");
    method.SetTimesEventItem(3, L"0.40", L"4", L"1");  // after a gap: not written
    // Indices 16 and -1 lie just outside the entries and are ignored; "bad" must not show up in
    // the text built below.
    method.SetTimesEventItem(16, L"bad", L"bad", L"bad");
    method.SetTimesEventItem(-1, L"bad", L"bad", L"bad");
    EXPECT_NE(Translate(method).find(
                  L"<EventRelays><EventRelay><Time>0.10</Time><Relay>1</Relay><Status>1</Status></EventRelay>"
                  L"<EventRelay><Time>0.20</Time><Relay>2</Relay><Status></Status></EventRelay></EventRelays>"),
              std::wstring::npos);
    EXPECT_EQ(Event(method, -1)[0], L"untouched");
    EXPECT_EQ(Event(method, 16)[0], L"untouched");

    // Resetting stores empty texts, not markers. An empty Time doesn't end the list, so the next
    // text contains all sixteen relays with empty elements.
    method.ResetTimesEventItems();
    EXPECT_EQ(Event(method, 0), (std::array<std::wstring, 3>{L"", L"", L""}));
    std::wstring sixteen;
    for (int i = 0; i < 16; ++i) sixteen += L"<EventRelay><Time></Time><Relay></Relay><Status></Status></EventRelay>";
    EXPECT_NE(Translate(method).find(L"<EventRelays>" + sixteen + L"</EventRelays>"), std::wstring::npos);
}

TEST(MethodItems, IndicesOutsideEverySection) {
    CSVXHSMethodXML method;
    for (const Section& s : Sections()) {
        const int count = static_cast<int>(s.full.size());
        // The nearest index on either side and one far beyond the end. A getter answers with an
        // empty text, which can't be told from an empty item; a setter reports the refusal with
        // -1.
        for (int index : {-1, count, count + 100}) {
            EXPECT_EQ((method.*s.get)(index), L"") << s.name << " " << index;
            EXPECT_EQ((method.*s.set)(index, L"x"), -1) << s.name << " " << index;
        }
        // The counterpart to the refused indices: the last index must work. Together they fix the
        // size of each group at exactly the length of its row, neither larger nor smaller.
        EXPECT_EQ((method.*s.set)(count - 1, L"last"), 0) << s.name;
        EXPECT_EQ((method.*s.get)(count - 1), L"last") << s.name;
    }
}

TEST(MethodTranslate, EscapedAndForbiddenCharactersStillParse) {
    CSVXHSMethodXML method;
    SetFull(method);
    // Characters that XML 1.0 does not permit, here two control characters and U+FFFF, are left
    // out when writing, while the ampersand and angle brackets are escaped. After reading back,
    // the brackets are there again and the control characters are gone for good.
    method.SetInstrInfoItem(CInstrInfoXML::kName, L"A&B<C>\x01\x1B\uFFFF");
    // Two literals, because in a single one the digit 1 would become part of the hexadecimal
    // escape.
    method.SetItemValue(CSVXHSMethodXML::kFirstVial, L"\x07" L"1");
    method.SetTimesEventItem(0, L"0.5\x02", L"<1>", L"&");
    const std::wstring built = Translate(method);
    EXPECT_NE(built.find(L"<Name>A&amp;B&lt;C&gt;</Name>"), std::wstring::npos);
    CSVXHSMethodXML again;
    ASSERT_TRUE(again.Initialize(built.c_str(), L""));
    EXPECT_EQ(again.GetInstrInfoItem(CInstrInfoXML::kName), L"A&B<C>");
    EXPECT_EQ(again.GetItemValue(CSVXHSMethodXML::kFirstVial), L"1");
    EXPECT_EQ(Event(again, 0), (std::array<std::wstring, 3>{L"0.5", L"<1>", L"&"}));
}

TEST(MethodTranslate, OverflowHandsOutNothing) {
    svxxmltest::TraceCapture trace;
    // The fresh text plus one "<Needle>...</Needle>" is exactly at the limit.
    const size_t room = CXMLDocument::kMaxTextLength - kFreshMethod.size() - 17;
    CSVXHSMethodXML method;
    // An unset Needle is not in the fresh text, so this adds the 17 characters of
    // "<Needle></Needle>" and room digits, which together reach the limit but don't exceed it.
    method.SetTemperaturesItem(CTemperaturesXML::kNeedle, std::wstring(room, L'9'));
    std::wstring out = L"untouched";
    ASSERT_TRUE(method.TranslateToXML(&out, L""));
    EXPECT_EQ(out.size(), static_cast<size_t>(CXMLDocument::kMaxTextLength));

    method.SetTemperaturesItem(CTemperaturesXML::kNeedle, std::wstring(room + 1, L'9'));
    out = L"untouched";
    EXPECT_FALSE(method.TranslateToXML(&out, L""));
    EXPECT_EQ(out, L"untouched");
    ASSERT_FALSE(trace.Messages().empty());
    // The overflow message is the last line here: unlike the configuration document, the method
    // adds no line of its own after it.
    EXPECT_EQ(trace.Messages().back(), "XML Doc Size Overflow.");
    // Must be checked before the next case, which brings this very line into the same trace.
    EXPECT_FALSE(trace.Contains("CConfigXMLBase::TranslateToXML()::"));

    // In a configuration section the section adds its own line.
    method.SetTemperaturesItem(CTemperaturesXML::kNeedle, L"150");
    // Each ampersand is written as the five characters "&amp;", so the escaped text is what counts
    // against the limit. The overflow now happens inside Setup, one of the sections shared with
    // the configuration document.
    method.SetSetupItem(CSetupXML::kWakeUpTime, std::wstring(room, L'&'));
    EXPECT_FALSE(method.TranslateToXML(&out, L""));
    EXPECT_TRUE(trace.Contains("CConfigXMLBase::TranslateToXML()::"));
    EXPECT_EQ(out, L"untouched");

    method.SetSetupItem(CSetupXML::kWakeUpTime, L"07:30");
    // An overflow doesn't stick to the object. Once the long value is gone, the next call builds
    // from the start and succeeds, with the root element at position 0.
    EXPECT_TRUE(method.TranslateToXML(&out, L""));  // a fresh text after the overflow
    EXPECT_EQ(out.rfind(L"<HSMethod><RunVial>", 0), 0u);
    // A null output pointer is refused with false, even though the document itself could be built.
    EXPECT_FALSE(method.TranslateToXML(nullptr, L""));
}

TEST(MethodFile, SaveAndReloadWithNonAsciiText) {
    svxtest::TempDir dir;
    CSVXHSMethodXML method;
    SetFull(method);
    // The last character lies outside the Basic Multilingual Plane and takes a surrogate pair
    // where wchar_t has 16 bits, so the file must preserve more than single-unit characters.
    method.SetInstrInfoItem(CInstrInfoXML::kName, L"Ger\u00e4t \u00b5 \u20ac \u65e5\u672c \U0001F600");
    const std::wstring built = Translate(method, dir.WFile("method.xml"));
    ASSERT_TRUE(plat::FileExists(dir.WFile("method.xml")));

    CSVXHSMethodXML fromFile;
    ASSERT_TRUE(fromFile.Initialize(nullptr, dir.WFile("method.xml")));
    EXPECT_EQ(fromFile.GetInstrInfoItem(CInstrInfoXML::kName), L"Ger\u00e4t \u00b5 \u20ac \u65e5\u672c \U0001F600");
    EXPECT_EQ(Translate(fromFile), built);

    // An empty text is treated like a null one: the document comes from the path. With a text that
    // isn't empty, that text is what gets read.
    CSVXHSMethodXML emptyText;
    ASSERT_TRUE(emptyText.Initialize(L"", dir.WFile("method.xml")));
    EXPECT_EQ(Translate(emptyText), built);
}

TEST(MethodFile, NoPathSavesNothingAndAnAnsiFileStillLoads) {
    svxtest::TempDir dir;
    svxtest::ScopedHostFolder host;
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(kFullMethod.c_str(), L""));
    Translate(method, L"");
    EXPECT_TRUE(svxtest::ReadFile(dir.File("method.xml")).empty());

    std::string ansi = plat::ToAnsi(WithValue(kFullMethod, L"Name", L"Ger\u00e4t \u20ac"));
    // Written as raw bytes in binary mode, so no saving code of the library converts them first.
    // The loader itself has to recognize text in the ANSI code page and turn it into the same wide
    // characters.
    FILE* f = std::fopen(dir.File("ansi.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(ansi.data(), 1, ansi.size(), f);
    std::fclose(f);
    CSVXHSMethodXML fromAnsi;
    ASSERT_TRUE(fromAnsi.Initialize(nullptr, dir.WFile("ansi.xml")));
    EXPECT_EQ(fromAnsi.GetInstrInfoItem(CInstrInfoXML::kName), L"Ger\u00e4t \u20ac");
}

TEST(MethodFromConfig, CopiesOnlyTheFiveConfigurationSections) {
    CSVXHSConfigXML config;
    // Leaves out SerialNo so that the configuration holds the marker for it, next to items with
    // real values.
    ASSERT_TRUE(config.Initialize(WithoutElement(svxxmltest::kFullConfig, L"SerialNo").c_str(), L""));
    config.SetDateTimeItem(CDateTimeXML::kDate, L"2026-12-27");

    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(kFullMethod.c_str(), L""));
    // Values that differ from both documents: those in the configuration sections must be replaced
    // by the assignment, while the GCCycle of 31.0 in Times must survive it.
    method.SetConfigItem(CConfigXML::kHeatRate, L"99");
    method.SetInstrInfoItem(CInstrInfoXML::kSerialNo, L"was set");
    method.SetTimesItem(CTimesXML::kGCCycle, L"31.0");
    method = config;
    EXPECT_EQ(method.GetConfigItem(CConfigXML::kHeatRate), L"40");
    EXPECT_EQ(method.GetDateTimeItem(CDateTimeXML::kDate), L"2026-12-27");
    EXPECT_EQ(method.GetInstrInfoItem(CInstrInfoXML::kSerialNo), kSvxNotInitialized);  // markers too
    // From here on the parts outside the five sections are checked: times, vials, control states
    // and events keep what the method had.
    EXPECT_EQ(method.GetTimesItem(CTimesXML::kGCCycle), L"31.0");
    EXPECT_EQ(method.GetItemValue(CSVXHSMethodXML::kLastVial), L"110");
    EXPECT_EQ(method.GetControlStatusItem(CSVXHSMethodXML::kTimesCtrl), L"4095");
    EXPECT_EQ(Event(method, 0), (std::array<std::wstring, 3>{L"0.50", L"1", L"1"}));
    const std::wstring built = Translate(method);
    EXPECT_EQ(built.find(L"<SerialNo>"), std::wstring::npos);
    // The expected text is the full method with exactly three differences: no SerialNo, the
    // GCCycle set by hand and the date from the configuration. An extra item copied or lost would
    // show up here.
    EXPECT_EQ(built, WithValue(WithValue(WithoutElement(kFullMethod, L"SerialNo"), L"GCCycle", L"31.0"), L"Date",
                               L"2026-12-27"));
}

}  // namespace
