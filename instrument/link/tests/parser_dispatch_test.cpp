// Reply ids, the reply dispatcher and the split of a reply into a field table.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "CommadParser.h"
#include "TraceLog.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

namespace {

struct IdCase {
    const wchar_t* keyword;
    int id;
};

TEST(ParserCommandId, KeywordsAreComparedExactly) {
    const IdCase cases[] = {
        {L"CN", 0},    {L"", 0},       {L"LOG", 1},    {L"OVEN", 2},   {L"SPPC", 5},  {L"ST", 6},
        {L"VST", 7},   {L"XTIM", 8},   {L"COLD", 9},   {L"COLT", 10},  {L"CONF", 11}, {L"ECON", 12},
        {L"MOPT", 13}, {L"MTIM", 14},  {L"MTMP", 15},  {L"PPC", 16},   {L"PPCM", 17}, {L"SEQ", 18},
        {L"SYS", 19},  {L"TIME", 20},  {L"VIAL", 21},
        // never produced: MNAME (22), lower case, a blank after the keyword, anything else
        {L"MNAME", 23}, {L"cn", 23},   {L"ST ", 23},   {L" ST", 23},   {L"VIALS", 23}, {L"XYZ", 23},
    };
    for (const IdCase& c : cases) {
        EXPECT_EQ(CNQXSVXCommadParser::GetCommandId(c.keyword), c.id) << "keyword '" << std::string(c.keyword, c.keyword + wcslen(c.keyword)) << "'";
    }
}

class ParserDispatch : public ::testing::Test {
protected:
    std::wstring Field(FieldTable table, int index) { return parser.GetFieldValue(table, index); }
    CNQXSVXCommadParser parser;
};

struct DispatchCase {
    const wchar_t* reply;
    int id;
    int mode;
    bool handled;
};

TEST_F(ParserDispatch, KeywordSubstringAndParseModeDecide) {
    const DispatchCase cases[] = {
        // the keyword must occur somewhere in the reply, not as its first word
        {L"CN A,B,C,D,1", kReplyCN, 1, true},
        {L"XCNX 1,2,3,4,5", kReplyCN, 1, true},
        {L"VIAL 1,2", kReplyCN, 1, false},
        {L"SPPC 12.5,0,0,0", kReplyPPC, 1, true},  // contains "PPC"
        {L"VST 1,2,3,4,5,6,7,8,9,10,11,12,13", kReplyST, 0, true},
        // a reply with another field count than its table's is no answer
        {L"XCNX 1", kReplyCN, 1, false},
        {L"VST 1,2,3,4,5,6,7,8,9", kReplyST, 0, false},
        {L"MTMP 1,2,3,4,5,6,7", kReplyMTIM, 0, false},
        // ids that are never handled
        {L"CN x", 3, 1, false},
        {L"CN x", 4, 1, false},
        {L"CN x", 23, 1, false},
        {L"CN x", 24, 1, false},
        {L"CN x", -1, 1, false},
        // ST, SPPC and XTIM have no handler in the configuration read
        {L"ST 0,1,2,1,0,0,0,0,0,0,0,0,0", kReplyST, 1, false},
        {L"SPPC 1,2,3,4", kReplySPPC, 1, false},
        {L"XTIM 1,2", kReplyXTIM, 1, false},
        {L"ST 0,1,2,1,0,0,0,0,0,0,0,0,0", kReplyST, 0, true},
        {L"ST 0,1,2,1,0,0,0,0,0,0,0,0,0", kReplyST, 2, true},
        {L"SPPC 1,2,3,4", kReplySPPC, 2, true},
        {L"XTIM 1,2", kReplyXTIM, 0, true},
        // a parse mode outside 0..2 serves only the mode-independent cases
        {L"ST 0,1,2,1,0,0,0,0,0,0,0,0,0", kReplyST, 7, false},
        {L"PPCM 1,2,3,4,5,6,7", kReplyPPCM, 7, false},
        {L"CONF 0,1,2,3,4,5,6,7,8,9", kReplyCONF, 7, true},
        {L"PPCM 1,2,3,4,5,6,7", kReplyPPCM, 1, true},
        {L"LOG x", kReplyLOG, 2, true},
        {L"COLT 1,2", kReplyCOLT, 0, true},
        {L"MNAME TEST", kReplyMNAME, 0, true},
    };
    for (const DispatchCase& c : cases) {
        parser.SetParseMode(c.mode);
        EXPECT_EQ(parser.ProcessResponseCommand(c.reply, c.id), c.handled)
            << "reply id " << c.id << " mode " << c.mode;
    }
}

TEST_F(ParserDispatch, ParseModeSelectsPlainOrStatusHandler) {
    const std::wstring st = L"ST 0,17,2,3,150,120,110,0,0,0,0,90,0";
    parser.SetParseMode(kParseMethodUpload);
    ASSERT_TRUE(parser.ProcessResponseCommand(st, kReplyST));
    EXPECT_EQ(Field(FieldTable::ST, 1), L"17");
    EXPECT_EQ(parser.GetInstrumentState(), 30) << "mode 0 only fills the table";
    EXPECT_EQ(parser.GetStatusXML()->GetItemValue(CSVXHSStatusXML::kCurrentVial), L".");

    parser.SetParseMode(kParseStatusPoll);
    ASSERT_TRUE(parser.ProcessResponseCommand(st, kReplyST));
    EXPECT_EQ(parser.GetInstrumentState(), 3);
    EXPECT_EQ(parser.GetStatusXML()->GetItemValue(CSVXHSStatusXML::kCurrentVial), L"17");
}

TEST_F(ParserDispatch, PPCReplyIsHandledOneChannelLineAtATime) {
    parser.SetParseMode(kParseConfigurationRead);
    ASSERT_TRUE(parser.ProcessResponseCommand(L"PPC 1,10.0,11.0,12.0\rPPC 2,20.0,21.0,22.0\r\rPPC 4,40,41,42", kReplyPPC));
    EXPECT_EQ(Field(FieldTable::PPC, 0), L"1");
    EXPECT_EQ(Field(FieldTable::PPC, 1), L"10.0");
    EXPECT_EQ(Field(FieldTable::PPC, 3), L"12.0");
    EXPECT_EQ(Field(FieldTable::PPC, 4), L"2");
    EXPECT_EQ(Field(FieldTable::PPC, 7), L"22.0");
    EXPECT_EQ(Field(FieldTable::PPC, 8), L"") << "channel 3 was not reported";
    EXPECT_EQ(Field(FieldTable::PPC, 12), L"4");
    EXPECT_EQ(Field(FieldTable::PPC, 15), L"42");
}

TEST_F(ParserDispatch, PPCReplyStopsAtItsFirstLineFeed) {
    // CR LF between the lines: the reply is cut at the first LF
    ASSERT_TRUE(parser.ProcessResponseCommand(L"PPC 1,10,11,12\r\nPPC 2,20,21,22", kReplyPPC));
    EXPECT_EQ(Field(FieldTable::PPC, 1), L"10");
    EXPECT_EQ(Field(FieldTable::PPC, 4), L"");
    // one line without any CR is one channel line
    ASSERT_TRUE(parser.ProcessResponseCommand(L"PPC 3,30,31,32", kReplyPPC));
    EXPECT_EQ(Field(FieldTable::PPC, 9), L"30");
    // nothing before the LF: no line at all
    EXPECT_FALSE(parser.ProcessResponseCommand(L"\nPPC 2,20,21,22", kReplyPPC));
    EXPECT_FALSE(parser.ProcessResponseCommand(L"\r\r", kReplyPPC));
    EXPECT_EQ(Field(FieldTable::PPC, 4), L"");
}

TEST_F(ParserDispatch, PPCChannelOutsideTheTableChangesNothing) {
    for (const wchar_t* line : {L"PPC 0,1,2,3", L"PPC 5,1,2,3", L"PPC 9,1,2,3", L"PPC x,1,2,3", L"PPC"}) {
        EXPECT_TRUE(parser.ProcessResponseCommand(line, kReplyPPC)) << "still handled";
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Field(FieldTable::PPC, i), L"") << i;
}

// ---- TransferDataToStructure ----

struct SplitCase {
    const wchar_t* reply;
    int count;
    std::vector<std::wstring> fields;  // empty: the table keeps its values
};

TEST_F(ParserDispatch, SplitStoresTrimmedFieldsOrKeepsTheTable) {
    const SplitCase cases[] = {
        {L"VIAL 1,2", 2, {L"1", L"2"}},
        {L"VIAL 12,", 2, {L"12", L""}},
        {L"VIAL ,", 2, {L"", L""}},
        {L"VIAL   7 ,\t8  ", 2, {L"7", L"8"}},
        {L"TIME 18,12,26,14,05,09", 6, {L"18", L"12", L"26", L"14", L"05", L"09"}},
        {L"MNAME My Method", 1, {L"My Method"}},
        {L"NOBLANK", 1, {L"NOBLANK"}},           // a reply without a blank is its own data part
        {L"VIAL 1,2,3", 2, {}},                  // too many fields
        {L"VIAL 1", 2, {}},                      // too few
        {L"ST", 13, {}},                         // the keyword alone
        {L"VI,AL 12", 2, {}},                    // a comma before the first blank
        {L"", 2, {}},
    };
    for (const SplitCase& c : cases) {
        std::vector<std::wstring> table(static_cast<size_t>(c.count), L"old");
        EXPECT_TRUE(parser.TransferDataToStructure(c.reply, table.data(), c.count));
        const std::vector<std::wstring> expected =
            c.fields.empty() ? std::vector<std::wstring>(static_cast<size_t>(c.count), L"old") : c.fields;
        EXPECT_EQ(table, expected) << std::string(c.reply, c.reply + wcslen(c.reply));
    }
}

TEST_F(ParserDispatch, SplitRefusesANullTable) {
    EXPECT_FALSE(parser.TransferDataToStructure(L"VIAL 1,2", nullptr, 2));
    std::wstring one;
    EXPECT_FALSE(parser.TransferDataToStructure(L"VIAL 1,2", &one, 0));
}

TEST_F(ParserDispatch, WrongFieldCountWritesTheDiagnosisLine) {
    svxtest::ScopedHostFolder host;
    parser.SetLogPrefix(L"HSLark_At_3");
    std::wstring table[2] = {L"a", L"b"};
    ASSERT_TRUE(parser.TransferDataToStructure(L"VIAL 1,2,3", table, 2));
    const std::string log = svxtest::ReadFile(host.File("HSLark_At_3_DiagnosisLog.txt"));
    EXPECT_NE(log.find("\tCNQXSVXCommadParser::TransferDataToStructure\tTransferDataToStructure () - There is error in command"),
              std::string::npos)
        << log;
    EXPECT_EQ(table[0], L"a");
}

TEST_F(ParserDispatch, WrongFieldCountIsNoAnswerAndChangesNothing) {
    parser.SetParseMode(kParseConfigurationRead);
    ASSERT_TRUE(parser.ProcessResponseCommand(L"CN A,B,C,D,0", kReplyCN));
    parser.GetMethodXML()->SetInstrInfoItem(CInstrInfoXML::kSerialNo, L"changed");
    // four fields instead of five, or six: the table keeps A..D and the document
    // is not written
    for (const wchar_t* reply : {L"CN W,X,Y,Z", L"CN U,V,W,X,1,2", L"CN ERROR"}) {
        EXPECT_FALSE(parser.ProcessResponseCommand(reply, kReplyCN)) << plat::ToUtf8(reply);
        EXPECT_EQ(parser.GetFieldValue(FieldTable::CN, 0), L"A");
        EXPECT_EQ(parser.GetMethodXML()->GetInstrInfoItem(CInstrInfoXML::kSerialNo), L"changed");
    }
    // a multi-line reply fails at its first bad channel line
    EXPECT_FALSE(parser.ProcessResponseCommand(L"PPC 1,2,3\rPPC 2,1,1,1", kReplyPPC));
    EXPECT_EQ(parser.GetFieldValue(FieldTable::PPC, 4), L"");
}

}  // namespace
