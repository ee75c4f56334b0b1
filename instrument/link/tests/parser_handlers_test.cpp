// The reply handlers that fill the method document: field-to-item maps, the
// CN accessory bits, HexToInt and what the parse mode lets a reply change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommadParser.h"
#include "TraceLog.h"
#include "platform/Registry.h"
#include "testsupport/TestSupport.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace {

// Text the method document returns for an item that nothing has written yet. Comparing with it
// tells "the handler left this item alone" apart from "the handler stored an empty string".
constexpr const wchar_t* kMarker = L"[ NOT INITIALIZED ]";

// Narrows each wide character on its own, which suits the plain ASCII case texts. It serves
// failure messages only and never a comparison.
std::string N(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Each section of the method document has its own getter, so an item number is only meaningful
// together with its section.
enum class Sec { RunVial, InstrInfo, Accessories, Config, Setup, DateTime, Options, Pneumatics };

// Picks the getter that belongs to the section, so that one table of expectations can span the
// whole document. A new section needs a case here; without one the "?" comes back and the
// comparison with the expected value fails.
std::wstring Item(CSVXHSMethodXML& m, Sec section, int item) {
    switch (section) {
    case Sec::RunVial: return m.GetItemValue(item);
    case Sec::InstrInfo: return m.GetInstrInfoItem(item);
    case Sec::Accessories: return m.GetAccessoriesItem(item);
    case Sec::Config: return m.GetConfigItem(item);
    case Sec::Setup: return m.GetSetupItem(item);
    case Sec::DateTime: return m.GetDateTimeItem(item);
    case Sec::Options: return m.GetOptionsItem(item);
    case Sec::Pneumatics: return m.GetPneumaticsItem(item);
    }
    return L"?";
}

struct Expect {
    Sec section;
    int item;
    const wchar_t* value;
};

// One reply with the parse mode it runs under and the items it must leave behind. The list may be
// partial: for "SYS 7,1" only the item filled from the second field is checked, and nothing is
// said about the 7.
struct HandlerCase {
    const char* name;
    int mode;
    const wchar_t* reply;
    int id;
    std::vector<Expect> expect;
};

// The framework builds a new fixture for each test, so every test starts with empty tables and an
// unwritten document. Within a test the parser keeps its state from one reply to the next, and
// several tests below rely on that.
class ParserHandlers : public ::testing::Test {
protected:
    CNQXSVXCommadParser parser;
    CSVXHSMethodXML& method() { return *parser.GetMethodXML(); }
};

// Most items are copies of one field, but some are composed. CN joins fields 0 and 1 with a blank
// ("HS,Lark" gives "HS Lark"), TIME joins its six fields into "18/12/26" and "14:05:09" with
// leading zeros kept, and ECON joins its last two into "7:30". SPPC is run in mode 0 because mode
// 1 has no handler for it.
TEST_F(ParserHandlers, EachReplyFillsItsItems) {
    const HandlerCase cases[] = {
        {"CN", 1, L"CN HS,Lark,SN123,FW 2.1,281", kReplyCN,
         {{Sec::InstrInfo, CInstrInfoXML::kName, L"HS Lark"},
          {Sec::InstrInfo, CInstrInfoXML::kSerialNo, L"SN123"},
          {Sec::InstrInfo, CInstrInfoXML::kFirmwareVersion, L"FW 2.1"}}},
        {"VIAL", 1, L"VIAL 3,40", kReplyVIAL,
         {{Sec::RunVial, CSVXHSMethodXML::kFirstVial, L"3"}, {Sec::RunVial, CSVXHSMethodXML::kLastVial, L"40"}}},
        {"TIME", 1, L"TIME 18,12,26,14,05,09", kReplyTIME,
         {{Sec::DateTime, CDateTimeXML::kDate, L"18/12/26"}, {Sec::DateTime, CDateTimeXML::kInstrTime, L"14:05:09"}}},
        {"SYS", 1, L"SYS 7,1", kReplySYS, {{Sec::Setup, CSetupXML::kStopOnVialErrorStatus, L"1"}}},
        {"CONF", 1, L"CONF 1,2,x,y,3,4,5.5,z,5,200", kReplyCONF,
         {{Sec::Config, CConfigXML::kPressureUnit, L"1"},
          {Sec::Setup, CSetupXML::kPriorityVials, L"2"},
          {Sec::Setup, CSetupXML::kAlarm, L"3"},
          {Sec::Setup, CSetupXML::kVentTime, L"4"},
          {Sec::Config, CConfigXML::kColumnFlowRate, L"5.5"},
          {Sec::Config, CConfigXML::kHeatRate, L"0"},
          {Sec::Config, CConfigXML::kMaxTrapTemp, L"200"}}},
        {"ECON", 1, L"ECON 1,60,30,2,7,30", kReplyECON,
         {{Sec::Setup, CSetupXML::kEconomyModeStatus, L"1"},
          {Sec::Setup, CSetupXML::kActiveDuration, L"60"},
          {Sec::Setup, CSetupXML::kIdleTime, L"30"},
          {Sec::Setup, CSetupXML::kWakeUpDay, L"2"},
          {Sec::Setup, CSetupXML::kWakeUpTime, L"7:30"}}},
        {"COLD", 1, L"COLD a,b,He,d,e,f", kReplyCOLD, {{Sec::Config, CConfigXML::kCarrierGas, L"He"}}},
        {"PPCM", 1, L"PPCM 0,1,20.5,21.5,22.5,00.00,3.3", kReplyPPCM,
         {{Sec::Options, COptionsXML::kHighPressureInjectStatus, L"1"},
          {Sec::Pneumatics, CPneumaticsXML::kInjection, L"20.5"},
          {Sec::Pneumatics, CPneumaticsXML::kVial, L"21.5"},
          {Sec::Pneumatics, CPneumaticsXML::kPneuDesorb, L"22.5"},
          {Sec::Config, CConfigXML::kColumnFlowRate, L"3.3"}}},
        {"SPPC", 0, L"SPPC 12.5,1,2,3", kReplySPPC, {{Sec::Pneumatics, CPneumaticsXML::kColumn, L"12.5"}}},
        {"VST", 1, L"VST SN9,Heron,3,4,5,6,7,8,9", kReplyVST,
         {{Sec::InstrInfo, CInstrInfoXML::kSerialNo, L"SN9"}, {Sec::InstrInfo, CInstrInfoXML::kName, L"Heron"}}},
        // the channel's first value (after the channel number) is the column pressure
        {"PPC", 1, L"PPC 2,17.5,0,0", kReplyPPC, {{Sec::Pneumatics, CPneumaticsXML::kColumn, L"17.5"}}},
    };
    for (const HandlerCase& c : cases) {
        // Several replies write the same item: CONF and PPCM both set the column flow rate, CN and
        // VST both set name and serial number. A new parser per row keeps a value left by one
        // reply from satisfying the check of another.
        CNQXSVXCommadParser fresh;
        // The mode has to be set before the reply is processed, since it decides which handler
        // runs.
        fresh.SetParseMode(c.mode);
        ASSERT_TRUE(fresh.ProcessResponseCommand(c.reply, c.id)) << c.name;
        for (const Expect& e : c.expect) {
            EXPECT_EQ(Item(*fresh.GetMethodXML(), e.section, e.item), e.value) << c.name << " item " << e.item;
        }
    }
}

// The same CONF, ECON and PPCM texts fill the document in mode 1. In mode 0 they are still split
// into their field tables, so field 6 of CONF reads "5.5", while the flow rate item made from it
// keeps the marker.
TEST_F(ParserHandlers, MethodUploadRepliesLeaveTheMethodAlone) {
    parser.SetParseMode(kParseMethodUpload);
    ASSERT_TRUE(parser.ProcessResponseCommand(L"CONF 1,2,x,y,3,4,5.5,z,5,200", kReplyCONF));
    ASSERT_TRUE(parser.ProcessResponseCommand(L"ECON 1,60,30,2,7,30", kReplyECON));
    ASSERT_TRUE(parser.ProcessResponseCommand(L"PPCM 0,1,20.5,21.5,22.5,00.00,3.3", kReplyPPCM));
    EXPECT_EQ(parser.GetFieldValue(FieldTable::CONF, 6), L"5.5") << "the table is filled";
    EXPECT_EQ(parser.GetFieldValue(FieldTable::PPCM, 2), L"20.5");
    EXPECT_EQ(method().GetConfigItem(CConfigXML::kPressureUnit), kMarker);
    EXPECT_EQ(method().GetConfigItem(CConfigXML::kColumnFlowRate), kMarker);
    EXPECT_EQ(method().GetSetupItem(CSetupXML::kWakeUpTime), kMarker);
    EXPECT_EQ(method().GetPneumaticsItem(CPneumaticsXML::kInjection), kMarker);
}

// The field is compared as text after the split has trimmed it, not as a number: " 5 " becomes "5"
// and gives "0", while "05" gives "1". An empty field also counts as "not five".
TEST_F(ParserHandlers, HeatRateIsZeroOnlyForExactlyFive) {
    parser.SetParseMode(kParseConfigurationRead);
    const struct {
        const wchar_t* field8;
        const wchar_t* heatRate;
    } cases[] = {{L"5", L"0"}, {L"40", L"1"}, {L"0", L"1"}, {L"", L"1"}, {L"05", L"1"}, {L" 5 ", L"0"}};
    for (const auto& c : cases) {
        // Fields 0 to 7 come first, so the inserted text is field 8 and the 9 is field 9. The
        // commas stay even when the text is empty, which keeps the count at the ten fields CONF
        // needs.
        ASSERT_TRUE(parser.ProcessResponseCommand(std::wstring(L"CONF 0,1,2,3,4,5,6,7,") + c.field8 + L",9", kReplyCONF));
        EXPECT_EQ(method().GetConfigItem(CConfigXML::kHeatRate), c.heatRate) << "field 8 '" << N(c.field8) << "'";
    }
}

// Both replies carry the flow rate in field 6 and write the same document item, so their order
// matters: 6.6 is stored first and then replaced by 7.7.
TEST_F(ParserHandlers, ColumnFlowRateFromTheReplyProcessedLast) {
    parser.SetParseMode(kParseConfigurationRead);
    ASSERT_TRUE(parser.ProcessResponseCommand(L"CONF 0,1,2,3,4,5,6.6,7,8,9", kReplyCONF));
    ASSERT_TRUE(parser.ProcessResponseCommand(L"PPCM 0,1,2,3,4,5,7.7", kReplyPPCM));
    EXPECT_EQ(method().GetConfigItem(CConfigXML::kColumnFlowRate), L"7.7");
}

// ---- CN accessory bit map ----

struct AccessoryCase {
    const wchar_t* hex;
    // TrapStatus, PPCStatus, ShakerStatus, InternalStdStatus, EventRelays_BCDStatus, VialPressSensorStatus
    const wchar_t* items[6];
    // The parser's own flag, kept apart from the PPC item in the document. It follows bit 0, which
    // is set in 281 and 3FF but in none of the other rows.
    bool ppcInstalled;
};

// The field is read as hexadecimal: 281 is 641, or 512 + 128 + 1, hence bits 9, 7 and 0. The order
// of the items is not the order of the bits; the shaker is item 2 but bit 3, the internal standard
// item 3 but bit 8. An empty field counts as 0.
TEST(ParserAccessoryBits, FieldFourIsAHexBitMap) {
    const AccessoryCase cases[] = {
        {L"281", {L"1", L"1", L"0", L"0", L"0", L"1"}, true},   // bits 0, 7, 9
        {L"0", {L"0", L"0", L"0", L"0", L"0", L"0"}, false},
        {L"8", {L"0", L"0", L"1", L"0", L"0", L"0"}, false},    // bit 3 shaker
        {L"10", {L"0", L"0", L"0", L"0", L"1", L"0"}, false},   // bit 4 relays/BCD
        {L"100", {L"0", L"0", L"0", L"1", L"0", L"0"}, false},  // bit 8 internal standard
        {L"66", {L"0", L"0", L"0", L"0", L"0", L"0"}, false},   // bits 1, 2, 5, 6 are ignored
        {L"3FF", {L"1", L"1", L"1", L"1", L"1", L"1"}, true},
        {L"", {L"0", L"0", L"0", L"0", L"0", L"0"}, false},
    };
    for (const AccessoryCase& c : cases) {
        // A parser shared by the rows would keep the installed flag set by the first row and fail
        // the second, which expects false.
        CNQXSVXCommadParser parser;
        ASSERT_TRUE(parser.ProcessResponseCommand(std::wstring(L"CN A,B,C,D,") + c.hex, kReplyCN));
        // The loop index is used directly as the accessories item number, so the expected texts
        // must stand in the order of those numbers.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(parser.GetMethodXML()->GetAccessoriesItem(i), c.items[i]) << "hex " << N(c.hex) << " item " << i;
        }
        EXPECT_EQ(parser.IsPPCInstalled(), c.ppcInstalled);
    }
}

// Bit 0 sets both the document item and the flag. A later reply without that bit rewrites the item
// to "0" but leaves the flag true, so after a second CN reply the two can differ.
TEST(ParserAccessoryBits, PPCInstalledIsNeverClearedAgain) {
    CNQXSVXCommadParser parser;
    ASSERT_TRUE(parser.ProcessResponseCommand(L"CN A,B,C,D,1", kReplyCN));
    ASSERT_TRUE(parser.IsPPCInstalled());
    ASSERT_TRUE(parser.ProcessResponseCommand(L"CN A,B,C,D,0", kReplyCN));
    EXPECT_EQ(parser.GetMethodXML()->GetAccessoriesItem(CAccessoriesXML::kPPCStatus), L"0");
    EXPECT_TRUE(parser.IsPPCInstalled());
}

// A character that is no hex digit still takes up a digit position, with the value 0: "1 2" is 1,
// then 16, then 16 * 16 + 2 = 258, which is 0x102. Only the low 32 bits survive, so "FFFFFFFF" is
// -1 and the leading 1 of "123456789" is shifted out.
TEST(ParserHexToInt, DigitsAndOtherCharacters) {
    const struct {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"1F", 31}, {L"ff", 255}, {L"G1", 1}, {L"", 0}, {L"0", 0}, {L"281", 0x281}, {L"aBc", 0xABC},
        {L"7FFFFFFF", 0x7FFFFFFF}, {L"FFFFFFFF", -1}, {L"1 2", 0x102}, {L"123456789", 0x23456789},
    };
    for (const auto& c : cases) EXPECT_EQ(CNQXSVXCommadParser::HexToInt(c.text), c.value);
}

// ---- the other small operations ----

TEST_F(ParserHandlers, MethodNameComesFromTheMNAMEReply) {
    // This name stands until the first MNAME reply has been accepted.
    EXPECT_EQ(parser.GetMethodName(), L"EMPOWER");
    ASSERT_TRUE(parser.ProcessResponseCommand(L"MNAME HSMETHOD1", kReplyMNAME));
    EXPECT_EQ(parser.GetMethodName(), L"HSMETHOD1");
    EXPECT_FALSE(parser.ProcessResponseCommand(L"MNAME A,B", kReplyMNAME)) << "two fields: no answer";
    EXPECT_EQ(parser.GetMethodName(), L"HSMETHOD1") << "a reply with a comma changes nothing";
}

// The reply is reported as handled although nothing is stored. Walking every table up to its own
// field count shows that the text did not land in another reply's table either.
TEST_F(ParserHandlers, COLTChangesNothing) {
    ASSERT_TRUE(parser.ProcessResponseCommand(L"COLT 1,2,3", kReplyCOLT));
    for (int t = 0; t < static_cast<int>(FieldTable::Count); ++t) {
        for (int i = 0; i < kFieldTableInfo[t].fields; ++i) {
            EXPECT_EQ(parser.GetFieldValue(static_cast<FieldTable>(t), i), L"");
        }
    }
}

// Mostly the last field is read, which shows that the split reached the end of the reply. All rows
// share one parser, so a later reply must not disturb what the closing check reads.
TEST_F(ParserHandlers, TableOnlyRepliesKeepTheirFields) {
    const struct {
        const wchar_t* reply;
        int id;
        FieldTable table;
        int field;
        const wchar_t* value;
    } cases[] = {
        {L"MOPT 0,1,2,3,4,5,6,7,8,9,10", kReplyMOPT, FieldTable::MOPT, 10, L"10"},
        {L"MTIM 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14", kReplyMTIM, FieldTable::MTIM, 14, L"14"},
        {L"MTMP 0,1,2,3,4,5,6", kReplyMTMP, FieldTable::MTMP, 6, L"6"},
        {L"OVEN 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14", kReplyOVEN, FieldTable::OVEN, 13, L"13"},
        {L"SEQ 0,1,2,3", kReplySEQ, FieldTable::SEQ, 3, L"3"},
        {L"XTIM 4.5,1", kReplyXTIM, FieldTable::XTIM, 0, L"4.5"},
    };
    parser.SetParseMode(kParseMethodUpload);
    for (const auto& c : cases) {
        ASSERT_TRUE(parser.ProcessResponseCommand(c.reply, c.id));
        EXPECT_EQ(parser.GetFieldValue(c.table, c.field), c.value);
    }
    // This is field 1 of the XTIM reply "4.5,1", still in its table after the loop.
    EXPECT_EQ(parser.GetPressurizeTimeText(), L"1");
}

// Here the data runs the other way, from the document into the VIAL table, without a reply.
// SetVialFields replaces the first vial, and the last one still reads 9.
TEST_F(ParserHandlers, VialFieldsComeFromTheMethod) {
    method().SetItemValue(CSVXHSMethodXML::kFirstVial, L"4");
    method().SetItemValue(CSVXHSMethodXML::kLastVial, L"9");
    ASSERT_TRUE(parser.SetMethodVialFields());
    EXPECT_EQ(parser.GetFieldValue(FieldTable::VIAL, 0), L"4");
    EXPECT_EQ(parser.GetFieldValue(FieldTable::VIAL, 1), L"9");
    ASSERT_TRUE(parser.SetVialFields(L"6"));
    EXPECT_EQ(parser.GetFieldValue(FieldTable::VIAL, 0), L"6");
    EXPECT_EQ(parser.GetFieldValue(FieldTable::VIAL, 1), L"9");
}

// Both questions are answered from the document alone. With mode 2 and injection number 3,
// injections 2 and 3 are pending; 1 is not, and 4 is past the end.
TEST_F(ParserHandlers, InjectionSequenceTests) {
    method().SetOptionsItem(COptionsXML::kHSMode, L"2");
    method().SetOptionsItem(COptionsXML::kInjectionNumber, L"3");
    EXPECT_FALSE(parser.IsMHEInjectionPending(1));
    EXPECT_TRUE(parser.IsMHEInjectionPending(2));
    EXPECT_TRUE(parser.IsMHEInjectionPending(3));
    EXPECT_FALSE(parser.IsMHEInjectionPending(4));
    EXPECT_FALSE(parser.IsProgressiveVialPending(2)) << "not progressive";

    // Vials 5 to 7 make three, so 2 and 3 are within range and 4 is not. The injection number is
    // still 3, so the last check is false because of the mode alone.
    method().SetOptionsItem(COptionsXML::kHSMode, L"1");
    method().SetItemValue(CSVXHSMethodXML::kFirstVial, L"5");
    method().SetItemValue(CSVXHSMethodXML::kLastVial, L"7");
    EXPECT_FALSE(parser.IsProgressiveVialPending(1));
    EXPECT_TRUE(parser.IsProgressiveVialPending(3));
    EXPECT_FALSE(parser.IsProgressiveVialPending(4));
    EXPECT_FALSE(parser.IsMHEInjectionPending(2));
}

TEST_F(ParserHandlers, MethodTextLoadsAndConfigurationIsWritten) {
    EXPECT_FALSE(parser.InitializeMethodXML(L"<NotAMethod/>"));
    const std::wstring config = parser.GetConfigurationXML();
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(config.rfind(L"<HSConfiguration>", 0), 0u) << std::string(config.begin(), config.end());
}

TEST(ParserTrace, HandlersWriteTheirExecutionTraceLines) {
    svxtest::ScopedMemoryRegistry registry;
    svxtest::ScopedHostFolder host;
    ASSERT_EQ(plat::reg::SetString(plat::reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Instruments",
                                   L"SVXHSExecutionTraceLog", L"1"),
              plat::reg::Status::Ok);
    // The switch is read from the registry by this call, so it must follow the write above; it is
    // repeated after the value is deleted to turn tracing off again for later tests.
    CheckExecutionTraceSwitch();
    ASSERT_TRUE(IsExecutionTraceOn());
    CNQXSVXCommadParser parser;
    EXPECT_TRUE(parser.ProcessResponseCommand(L"CN A,B,C,D,281", kReplyCN));
    // The id asks for CN but the text has no such keyword, so this reply is traced and then
    // refused.
    EXPECT_FALSE(parser.ProcessResponseCommand(L"VIAL 1,2", kReplyCN));
    plat::reg::DeleteValue(plat::reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Instruments", L"SVXHSExecutionTraceLog");
    CheckExecutionTraceSwitch();

    const std::string trace = svxtest::ReadFile(host.File("SVXHSExecutionLog.txt"));
    const char* expected[] = {"::Start Of: ProcessResponseCommand()", "::Response Command: CN A,B,C,D,281",
                              "::Process_CN_Response started", "::281", "::nNumber 641", "::nCount 0 nBitFlag 1",
                              "::nCount 1 nBitFlag 0", "::nCount 9 nBitFlag 1", "::Process_CN_Response ended",
                              "::End Of: ProcessResponseCommand()", "::Response Command: VIAL 1,2"};
    // Each search starts where the previous line was found, so the lines must appear in this
    // order. Lines in between are allowed: bits 2 to 8 are traced but not listed.
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = trace.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << trace;
        at = found;
    }
    EXPECT_EQ(trace.find("End Of", trace.find("Response Command: VIAL")), std::string::npos)
        << "an unhandled reply has no closing line";
}

}  // namespace
