// The command builders: query forms, set forms read-modify-written from the
// field tables, pressure conversion, control bits, and refusal of any value that
// could change what reaches the instrument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommadParser.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace {

// Text that is not a number, used as a field value which the set forms must refuse whenever they
// read it.
constexpr const wchar_t* kMarker = L"[ NOT INITIALIZED ]";

// Narrows each character on its own for the failure messages, which is enough for the ASCII texts
// used here.
std::string N(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A parser whose method document holds a complete method and whose tables hold
// the instrument's last replies.
class ParserBuilders : public ::testing::Test {
protected:
    // The times and the reply values differ from each other as text, so an expected line shows
    // which source each field came from. "1.00" and "1.0" are separate items for that reason: only
    // the second appears in the MTIM lines.
    void SetUp() override {
        CSVXHSMethodXML& m = method();
        const wchar_t* temperatures[] = {L"110", L"80", L"120", L"300", L"-30", L"1"};
        for (int i = 0; i < 6; ++i) m.SetTemperaturesItem(i, temperatures[i]);
        const wchar_t* times[] = {L"30.0", L"15.0", L"0.05", L"1.00", L"4.0", L"5.0",
                                  L"0.2", L"0.5", L"1.0", L"2", L"3.0", L"0.3"};
        for (int i = 0; i < 12; ++i) m.SetTimesItem(i, times[i]);
        const wchar_t* options[] = {L"1", L"0", L"1", L"1", L"0", L"1", L"1", L"0", L"1", L"1"};
        for (int i = 0; i < 10; ++i) m.SetOptionsItem(i, options[i]);
        // Unit "1" means psi, so pressures are sent as the method spells them unless a test
        // changes the unit.
        m.SetConfigItem(CConfigXML::kPressureUnit, L"1");
        m.SetItemValue(CSVXHSMethodXML::kFirstVial, L"1");
        m.SetItemValue(CSVXHSMethodXML::kLastVial, L"10");

        parser.SetParseMode(kParseMethodUpload);
        Reply(L"MTMP 90,90,90,9,91,92,93", kReplyMTMP);
        Reply(L"MTIM 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", kReplyMTIM);
        Reply(L"MOPT 0,1,2,3,4,5,6,7,8,9,10", kReplyMOPT);
        Reply(L"PPCM 7,0,1.1,2.2,3.3,4.4,5.5", kReplyPPCM);
        Reply(L"ECON 0,60,30,2,7,30", kReplyECON);
        Reply(L"PPC 1,9.9,8,7", kReplyPPC);
        // the PPC reply wrote its column pressure into the method: the host's
        // method comes after the replies
        const wchar_t* pneumatics[] = {L"100", L"123.9", L"123.9", L"50"};
        for (int i = 0; i < 4; ++i) m.SetPneumaticsItem(i, pneumatics[i]);
    }
    // A failed ASSERT leaves only this helper, not the calling test, so later expectations still
    // run and may fail as a consequence.
    void Reply(const wchar_t* reply, int id) { ASSERT_TRUE(parser.ProcessResponseCommand(reply, id)) << N(reply); }
    // The value is the decimal text of a bit mask: "24" sets bits 3 and 4.
    void Control(int word, const wchar_t* value) { method().SetControlStatusItem(word, value); }
    CSVXHSMethodXML& method() { return *parser.GetMethodXML(); }

    CNQXSVXCommadParser parser;
};

TEST_F(ParserBuilders, QueryForms) {
    using P = CNQXSVXCommadParser;
    // The argument 1 asks for the query form and 0 for the set form. The initializers build every
    // line before the loop compares them.
    const struct {
        std::wstring line;
        const wchar_t* expected;
    } cases[] = {
        {P::Get_CR_Command(), L"CR"},          {P::Get_SR_Command(), L"SR"},
        {P::Get_PR_Command(), L"PR"},          {P::Get_XTIM_Command(), L"XTIM"},
        {P::Get_LR_Command(), L"LR 0"},        {P::Get_SEIZE_Command(), L"SEIZE"},
        {P::Get_RELEASE_Command(), L"RELEASE"}, {P::Get_START_Command(), L"START"},
        {P::Get_STOP_Command(), L"STOP"},      {parser.Get_COLD_Command(1), L"COLD"},
        {parser.Get_CONF_Command(1), L"CONF"}, {parser.Get_TIME_Command(1), L"TIME"},
        {parser.Get_VIAL_Command(1), L"VIAL"}, {parser.Get_SYS_Command(1), L"SYS"},
        {parser.Get_ECON_Command(1), L"ECON"}, {parser.Get_MTMP_Command(1), L"MTMP"},
        {parser.Get_MTIM_Command(1), L"MTIM"}, {parser.Get_MOPT_Command(1), L"MOPT"},
        {parser.Get_PPCM_Command(1), L"PPCM"}, {parser.Get_PPC_Command(1), L"PPC"},
        {parser.Get_MNAME_Command(1), L"MNAME"},
        // COLD, CONF and TIME have no set form
        {parser.Get_COLD_Command(0), L""},     {parser.Get_CONF_Command(0), L""},
        {parser.Get_TIME_Command(0), L""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
}

// Each expected line mixes three sources: method values written regardless of the control bits,
// fixed values, and fields kept from the last reply. In MTMP, 80, 120, 110 and the final 1 come
// from the method, 0 is fixed, and 91 and 92 are the instrument's.
TEST_F(ParserBuilders, SetFormsWithoutControlBits) {
    // nothing controlled: only the always-written fields change
    EXPECT_EQ(parser.Get_MTMP_Command(0), L"MTMP 80,120,110,0,91,92,1");
    // Only field 0 takes a method time here. Fields 5 to 8 are always sent as 0.0, replacing the 6
    // to 9 of the reply, and the rest is echoed.
    EXPECT_EQ(parser.Get_MTIM_Command(0), L"MTIM 15.0,2,3,4,5,0.0,0.0,0.0,0.0,10,11,12,13,14,15");
    EXPECT_EQ(parser.Get_MOPT_Command(0), L"MOPT 0,1,0,3,1,1,0,0,8,9,10");
    EXPECT_EQ(parser.Get_SYS_Command(0), L"SYS 0,1");
    // Field 0 comes from the method and the other five from the reply. The table still holds "0"
    // afterwards, unlike those of MTMP and SYS.
    EXPECT_EQ(parser.Get_ECON_Command(0), L"ECON 1,60,30,2,7,30");
    EXPECT_EQ(parser.Get_MNAME_Command(0), L"MNAME EMPOWER");
    // the table now holds what was sent
    EXPECT_EQ(parser.GetFieldValue(FieldTable::MTMP, 3), L"0");
    EXPECT_EQ(parser.GetFieldValue(FieldTable::SYS, 1), L"1");
    EXPECT_EQ(parser.GetFieldValue(FieldTable::ECON, 0), L"0") << "ECON leaves its table alone";
}

TEST_F(ParserBuilders, ControlBitsSelectTheMethodValues) {
    Control(CSVXHSMethodXML::kTemperaturesCtrl, L"24");  // bits 3 and 4
    Control(CSVXHSMethodXML::kTimesCtrl, L"4095");       // bits 0..11
    Control(CSVXHSMethodXML::kOptionsCtrl, L"504");      // bits 3..8
    // Method items and line fields are in different orders: item 4 (-30) goes to field 4 and item
    // 3 (300) to field 5, replacing the 91 and 92 of the reply.
    EXPECT_EQ(parser.Get_MTMP_Command(0), L"MTMP 80,120,110,0,-30,300,1");
    // With all twelve bits set, no reply value is left. Item 8 (1.0) goes to field 1, item 0
    // (30.0) to field 4 and item 7 (0.5) to field 14, while item 3 (1.00) is not sent at all.
    EXPECT_EQ(parser.Get_MTIM_Command(0), L"MTIM 15.0,1.0,0.05,0.2,30.0,0.0,0.0,0.0,0.0,5.0,2,3.0,0.3,4.0,0.5");
    // Compared with the uncontrolled line, fields 3, 8, 9 and 10 change from 3, 8, 9, 10 to 1, 0,
    // 0, 1. The other fields are the same with or without the bits.
    EXPECT_EQ(parser.Get_MOPT_Command(0), L"MOPT 0,1,0,1,1,1,0,0,0,0,1");

    // single bits: bit 8 of TimesCtrl is Pressurize only
    CNQXSVXCommadParser& p = parser;
    // Building a set form stores the sent values in the table, so the reply is fed again.
    // Otherwise the method values of the previous line would pass for the instrument's.
    Reply(L"MTIM 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", kReplyMTIM);
    // 256 is bit 8 alone, so field 1 changes from 2 to 1.0 and fields 2, 3 and 4 keep the reply
    // values.
    Control(CSVXHSMethodXML::kTimesCtrl, L"256");
    EXPECT_EQ(p.Get_MTIM_Command(0), L"MTIM 15.0,1.0,3,4,5,0.0,0.0,0.0,0.0,10,11,12,13,14,15");
    // a word that is not a number controls nothing
    Reply(L"MTIM 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", kReplyMTIM);
    // The digits after the "x" must not count: read as 256, the word would put 1.0 in field 1
    // instead of the reply's 2.
    Control(CSVXHSMethodXML::kTimesCtrl, L"x256");
    EXPECT_EQ(p.Get_MTIM_Command(0), L"MTIM 15.0,2,3,4,5,0.0,0.0,0.0,0.0,10,11,12,13,14,15");
}

TEST_F(ParserBuilders, TrailingEmptyFieldsVanishMiddleOnesStay) {
    Reply(L"MTMP 1,2,3,4,,,", kReplyMTMP);
    // Field 6 is written from the method even without a control bit, so it must be emptied too, or
    // it would hold the empty fields 4 and 5 in place.
    method().SetTemperaturesItem(CTemperaturesXML::kTrackOvenStatus, L"");
    EXPECT_EQ(parser.Get_MTMP_Command(0), L"MTMP 80,120,110,0");
    // Field 1 is empty but has values after it. Dropping it would shift every later field one
    // position to the left, so its comma has to stay.
    Reply(L"MOPT 0,,2,3,4,5,6,7,,,", kReplyMOPT);
    EXPECT_EQ(parser.Get_MOPT_Command(0), L"MOPT 0,,0,3,1,1,0,0");
}

TEST_F(ParserBuilders, PressuresInPsiGoOutUnchanged) {
    Control(CSVXHSMethodXML::kOptionsCtrl, L"32");      // bit 5: high-pressure inject status
    Control(CSVXHSMethodXML::kPneumaticsCtrl, L"12");   // bits 2 and 3
    // Field 1 is the method's high-pressure status, and fields 2 to 4 are the pressures with their
    // decimals untouched. Field 5 is fixed at 00.00, and 7 and 5.5 are echoed from the reply.
    EXPECT_EQ(parser.Get_PPCM_Command(0), L"PPCM 7,1,123.9,123.9,50,00.00,5.5");
    EXPECT_EQ(parser.Get_PPC_Command(0), L"PPC 1,100,8,7");
}

TEST_F(ParserBuilders, PsiModeKeepsTheInjectionPressureWithoutHighPressureInject) {
    // Clearing the pneumatics word keeps 2.2 and 3.3 from the reply as well. Only field 5 still
    // changes, from 4.4 to 00.00.
    Control(CSVXHSMethodXML::kPneumaticsCtrl, L"0");
    // field 1 stays "0" from the reply: the injection pressure is the instrument's
    EXPECT_EQ(parser.Get_PPCM_Command(0), L"PPCM 7,0,1.1,2.2,3.3,00.00,5.5");
}

// One kPa is about 0.145 psi. The injection pressure 123.9 gives 17.97, while the vial pressure,
// also 123.9, is first cut to 123 and gives 17.84. The desorb pressure 50 gives 7.25.
TEST_F(ParserBuilders, PressuresInKPaAreConvertedToPsi) {
    method().SetConfigItem(CConfigXML::kPressureUnit, L"0");
    // Field 1 stays "0" in the expected line, so in kPa it is the mode that lets the injection
    // pressure through, not the high-pressure status as in psi.
    method().SetOptionsItem(COptionsXML::kHSMode, L"3");  // a trap mode: injection pressure is sent
    Control(CSVXHSMethodXML::kPneumaticsCtrl, L"12");
    // Vial and PneuDesorb lose their decimals before the conversion, Injection does not
    EXPECT_EQ(parser.Get_PPCM_Command(0), L"PPCM 7,0,17.97,17.84,7.25,00.00,5.5");
    EXPECT_EQ(parser.Get_PPC_Command(0), L"PPC 1,14.50,8,7");
    // The table keeps the converted psi text, not the method's 100, since it mirrors what was
    // sent.
    EXPECT_EQ(parser.GetFieldValue(FieldTable::PPC, 1), L"14.50");

    // below the trap modes the injection pressure is the instrument's
    Reply(L"PPCM 7,0,1.1,2.2,3.3,4.4,5.5", kReplyPPCM);
    // Only the mode differs from the first kPa line. The reply was fed again because the table
    // held 17.97 from that build, which would hide whether 1.1 is kept.
    method().SetOptionsItem(COptionsXML::kHSMode, L"2");
    EXPECT_EQ(parser.Get_PPCM_Command(0), L"PPCM 7,0,1.1,17.84,7.25,00.00,5.5");
    // any unit text other than "1" is kPa
    method().SetConfigItem(CConfigXML::kPressureUnit, L"psi");
    // The method still holds 100, and the conversion starts from it again. Had "psi" been taken as
    // psi, field 1 would read 100.
    EXPECT_EQ(parser.Get_PPC_Command(0), L"PPC 1,14.50,8,7");
}

// A position must be a whole number above zero. Blanks around it are tolerated and stripped, so "
// 7 " is sent as 7, but separators, line breaks, signs and decimals give an empty line. An empty
// last vial is dropped as a trailing field, giving "VIAL 3", while any other text that is not a
// number refuses the line.
TEST_F(ParserBuilders, VialSetFormSendsOnlyVialNumbers) {
    const struct {
        const wchar_t* position;
        const wchar_t* lastVial;
        const wchar_t* expected;
    } cases[] = {
        {L"12", L"40", L"VIAL 12,40"},
        {L" 7 ", L"40", L"VIAL 7,40"},
        {L"3", L"", L"VIAL 3"},
        {L"0", L"40", L""},
        {L"", L"40", L""},
        {L"12,1", L"40", L""},
        {L"12\n" L"START", L"40", L""},
        {L"12abc", L"40", L""},
        {L"-3", L"40", L""},
        {L"1.5", L"40", L""},
        {L"12", L"40,1", L""},
        {L"12", kMarker, L""},
    };
    for (const auto& c : cases) {
        method().SetItemValue(CSVXHSMethodXML::kLastVial, c.lastVial);
        // Storing a position succeeds even for unusable text; the refusal comes only when the line
        // is built.
        ASSERT_TRUE(parser.SetVialFields(c.position));
        EXPECT_EQ(parser.Get_VIAL_Command(0), c.expected) << N(c.position);
    }
}

// Fills every item with a value that each set form accepts, so one changed item is the only
// possible reason for a refusal. No replies are fed, so fields that a set form echoes are empty
// unless a test sets them.
void FillCleanMethod(CNQXSVXCommadParser& p, const wchar_t* pressureUnit) {
    CSVXHSMethodXML& m = *p.GetMethodXML();
    for (int i = 0; i < 6; ++i) m.SetTemperaturesItem(i, L"1");
    for (int i = 0; i < 12; ++i) m.SetTimesItem(i, L"1");
    for (int i = 0; i < 10; ++i) m.SetOptionsItem(i, L"1");
    // Mode 3 makes the kPa path read the injection pressure. With a lower mode, a bad injection
    // value would go unread there and the refusal tests would fail.
    m.SetOptionsItem(COptionsXML::kHSMode, L"3");
    for (int i = 0; i < 4; ++i) m.SetPneumaticsItem(i, L"1");
    m.SetConfigItem(CConfigXML::kPressureUnit, pressureUnit);
    // 4095 sets bits 0 to 11 in each of the four control words, so the controlled items are read
    // and checked.
    for (int w = 1; w <= 4; ++w) m.SetControlStatusItem(w, L"4095");
    m.SetItemValue(CSVXHSMethodXML::kFirstVial, L"1");
    m.SetItemValue(CSVXHSMethodXML::kLastVial, L"2");
}

// One method item to corrupt, the builder that reads it and the table that must survive the
// refusal. A null builder means the item is checked only through the whole upload.
struct Target {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*set)(CSVXHSMethodXML&, const std::wstring&);
    std::wstring (CNQXSVXCommadParser::*build)(int);
    FieldTable table;
};

const Target kTargets[] = {
    {"MTMP TrapHi", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetTemperaturesItem(CTemperaturesXML::kTrapHi, v); },
     &CNQXSVXCommadParser::Get_MTMP_Command, FieldTable::MTMP},
    {"MTMP Needle", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetTemperaturesItem(CTemperaturesXML::kNeedle, v); },
     &CNQXSVXCommadParser::Get_MTMP_Command, FieldTable::MTMP},
    {"MTIM Thermostat", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetTimesItem(CTimesXML::kThermostat, v); },
     &CNQXSVXCommadParser::Get_MTIM_Command, FieldTable::MTIM},
    {"MTIM Desorb", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetTimesItem(CTimesXML::kDesorb, v); },
     &CNQXSVXCommadParser::Get_MTIM_Command, FieldTable::MTIM},
    {"MOPT HSMode", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetOptionsItem(COptionsXML::kHSMode, v); },
     &CNQXSVXCommadParser::Get_MOPT_Command, FieldTable::MOPT},
    {"ECON status", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetOptionsItem(COptionsXML::kEconomyModeStatus, v); },
     &CNQXSVXCommadParser::Get_ECON_Command, FieldTable::ECON},
    {"PPCM high pressure", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetOptionsItem(COptionsXML::kHighPressureInjectStatus, v); },
     &CNQXSVXCommadParser::Get_PPCM_Command, FieldTable::PPCM},
    {"PPCM injection", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetPneumaticsItem(CPneumaticsXML::kInjection, v); },
     &CNQXSVXCommadParser::Get_PPCM_Command, FieldTable::PPCM},
    {"PPCM vial", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetPneumaticsItem(CPneumaticsXML::kVial, v); },
     &CNQXSVXCommadParser::Get_PPCM_Command, FieldTable::PPCM},
    {"PPC column", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetPneumaticsItem(CPneumaticsXML::kColumn, v); },
     &CNQXSVXCommadParser::Get_PPC_Command, FieldTable::PPC},
    {"VIAL first", [](CSVXHSMethodXML& x, const std::wstring& v) { x.SetItemValue(CSVXHSMethodXML::kFirstVial, v); },
     nullptr, FieldTable::VIAL},
};

// Every method value that reaches a set form must be a plain number (or empty
// where the field is copied as it stands); anything else refuses the line,
// leaves the table as it was, and the whole upload builds nothing.
TEST(ParserBuilderSafety, InjectedValuesAreRefused) {
    // Commas would add fields and CR or LF would end the line early. The others are texts a
    // lenient number reader might accept in whole or in part, such as "1e3", "0x10", "1.2.3" and "
    // 1", or texts without any digit, such as "+".
    const std::wstring bad[] = {L"1,START", L"1\rSTOP", L"1\nSEIZE", L"1\t", L"\x01", kMarker,
                                L"1e3", L"0x10", L"1.2.3", L" 1", L"abc", L"+"};
    // Both units are needed because psi values are sent as text while kPa values are converted
    // first. A conversion that stopped at the first bad character could turn "1,START" into a
    // valid number.
    for (const wchar_t* unit : {L"1", L"0"}) {
        {
            CNQXSVXCommadParser clean;
            // This baseline proves that the unchanged method builds. Without it, the refusals
            // below could pass for an unrelated reason.
            FillCleanMethod(clean, unit);
            std::vector<std::wstring> lines;
            ASSERT_TRUE(clean.BuildMethodUploadCommands(true, &lines)) << "the clean method builds";
            ASSERT_EQ(lines.size(), 9u);
        }
        for (const Target& t : kTargets) {
            for (const std::wstring& value : bad) {
                // a vial is sent as its digits without the blanks around them
                if (t.build == nullptr && (value == L" 1" || value == L"1\t")) continue;
                // A new parser for each value keeps the table contents of one case out of the
                // next.
                CNQXSVXCommadParser p;
                FillCleanMethod(p, unit);
                // A recognizable value in field 0 shows whether a builder wrote to the table
                // before it refused the line.
                p.SetFieldValue(t.table, 0, L"kept");
                t.set(*p.GetMethodXML(), value);
                if (t.build != nullptr) {
                    EXPECT_EQ((p.*t.build)(0), L"") << t.name << " '" << N(value) << "' unit " << N(unit);
                    EXPECT_EQ(p.GetFieldValue(t.table, 0), L"kept") << t.name;
                }
                // Starts with an old line in the list to show that a refused upload clears it, so
                // a caller cannot send leftovers.
                std::vector<std::wstring> lines{L"stale"};
                EXPECT_FALSE(p.BuildMethodUploadCommands(true, &lines)) << t.name << " '" << N(value) << "'";
                EXPECT_TRUE(lines.empty());
            }
        }
    }
}

// A pressure in kPa is sent as its psi value: a plain number too large for
// single precision would go out as "inf", which is no number at all.
TEST(ParserBuilderSafety, PressuresBeyondSinglePrecisionAreRefused) {
    // A 1 followed by 40 zeros is 1e40. Even after the factor of about 0.145 it exceeds the
    // single-precision limit of about 3.4e38.
    const std::wstring huge = L"1" + std::wstring(40, L'0');
    const struct {
        const char* name;
        int item;
        std::wstring (CNQXSVXCommadParser::*build)(int);
    } cases[] = {
        {"PPC column", CPneumaticsXML::kColumn, &CNQXSVXCommadParser::Get_PPC_Command},
        {"PPCM injection", CPneumaticsXML::kInjection, &CNQXSVXCommadParser::Get_PPCM_Command},
    };
    for (const auto& c : cases) {
        // The negative value guards the other end: a check against the upper limit alone would let
        // "-inf" through.
        for (const std::wstring& value : {huge, L"-" + huge}) {
            CNQXSVXCommadParser p;
            FillCleanMethod(p, L"0");
            p.GetMethodXML()->SetPneumaticsItem(c.item, value);
            EXPECT_EQ((p.*c.build)(0), L"") << c.name << " " << N(value);
            std::vector<std::wstring> lines;
            EXPECT_FALSE(p.BuildMethodUploadCommands(true, &lines)) << c.name;
        }
    }
    // the largest pressures that still convert are sent as numbers
    CNQXSVXCommadParser p;
    FillCleanMethod(p, L"0");
    // 1e38 fits in single precision and converts to about 1.45e37, so the line must carry all its
    // digits without an exponent.
    p.GetMethodXML()->SetPneumaticsItem(CPneumaticsXML::kColumn, L"1" + std::wstring(38, L'0'));
    const std::wstring line = p.Get_PPC_Command(0);
    // No PPC reply was fed, so field 0 is empty and the pressure follows the comma directly,
    // starting at index 5 where the next check begins.
    ASSERT_EQ(line.rfind(L"PPC ,1", 0), 0u) << N(line);
    EXPECT_EQ(line.find_first_not_of(L"0123456789.", 5), std::wstring::npos) << N(line);
    EXPECT_EQ(line.size() - line.find(L'.'), 3u) << "two decimals: " << N(line);
}

TEST(ParserBuilderSafety, UncontrolledValuesAreNotLookedAt) {
    CNQXSVXCommadParser p;
    FillCleanMethod(p, L"1");
    p.GetMethodXML()->SetControlStatusItem(CSVXHSMethodXML::kTemperaturesCtrl, L"0");
    p.GetMethodXML()->SetTemperaturesItem(CTemperaturesXML::kTrapHi, kMarker);  // no trap in this method
    // The two empty fields are the uncontrolled ones, echoed from an empty table. They stay
    // because the 1 from the method follows them.
    EXPECT_EQ(p.Get_MTMP_Command(0), L"MTMP 1,1,1,0,,,1");
}

TEST(ParserBuilderSafety, InstrumentFieldsWithControlCharactersAreNotEchoed) {
    CNQXSVXCommadParser p;
    FillCleanMethod(p, L"1");
    // Field 3 of MTMP is always replaced by 0, so the odd text stored there does not stop the
    // line.
    p.SetFieldValue(FieldTable::MTMP, 3, L"x");
    EXPECT_NE(p.Get_MTMP_Command(0), L"");
    // ECON echoes field 2 from its table, so the line break would reach the wire and split the
    // command in two.
    p.SetFieldValue(FieldTable::ECON, 2, L"3\nSTOP");
    EXPECT_EQ(p.Get_ECON_Command(0), L"");
    // The reply itself is accepted and stored; only building the set form refuses it. The literal
    // is split because "\x01B" would be read as a single hexadecimal escape.
    ASSERT_TRUE(p.ProcessResponseCommand(L"MNAME A\x01" L"B", kReplyMNAME));
    EXPECT_EQ(p.Get_MNAME_Command(0), L"");
}

TEST(ParserBuilderSafety, UploadCommandsInTheirOrder) {
    CNQXSVXCommadParser p;
    FillCleanMethod(p, L"1");
    std::vector<std::wstring> lines;
    // With false, PPCM is left out and eight lines remain, against nine when the argument is true.
    ASSERT_TRUE(p.BuildMethodUploadCommands(false, &lines));
    std::vector<std::wstring> keywords;
    for (const std::wstring& line : lines) keywords.push_back(line.substr(0, line.find(L' ')));
    EXPECT_EQ(keywords, (std::vector<std::wstring>{L"MTMP", L"MTIM", L"MOPT", L"PPC", L"SYS", L"ECON", L"VIAL", L"MNAME"}));
    // The upload takes both vial numbers from the method itself; SetVialFields is not called here
    // first.
    EXPECT_EQ(lines[6], L"VIAL 1,2");
}

}  // namespace
