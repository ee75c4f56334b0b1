// The field rows: what each numeric field accepts; and the rule that reports a
// rejected entry once and puts the last accepted text back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "platform/Text.h"

#include "FieldRules.h"
#include "HSControls.h"
#include "HSFieldCheck.h"
#include "tests/EditorTestSupport.h"

namespace {

using editor::FieldAccepts;
using editor::FieldContext;
using editor::FieldKind;
using editor::FieldRule;
using editor::FieldRuleOf;
using editor::Relation;

// googletest wants parameter names that are unique in the suite and made of letters, digits and
// underscores, so the validator names of the rows must meet that too.
std::string RuleName(const testing::TestParamInfo<FieldRule>& info) {
    return plat::ToUtf8(info.param.validator);
}

// Rows without a relation to another field: the bounds and the characters.
class FieldBounds : public testing::TestWithParam<FieldRule> {
protected:
    std::wstring Text(double value) const { return plat::FormatFixed(value, GetParam().decimals); }
    // The smallest difference the field can show: 0.01 for two decimals, 1 for none. Adding it to
    // a bound gives the nearest text outside the range.
    double Step() const { return std::pow(10.0, -GetParam().decimals); }
};

// The expected answers are worked out from the rule itself, so a new row in the table is covered
// without an edit here, as long as its kind and relation follow the same pattern.
TEST_P(FieldBounds, BoundsAreInclusiveAndEverythingElseIsRejected) {
    const FieldRule& rule = GetParam();
    FieldContext context;
    struct Case {
        std::wstring text;
        bool accepted;
    };
    // A Count field reads the leading number and ignores what follows, so "1a" counts as 1 and
    // passes when 1 is in range. It also reads a minus sign, so "-1" passes if the lower bound
    // allows it. The other kinds reject both texts whatever their bounds are.
    std::vector<Case> cases = {
        {Text(rule.low), true},
        {Text(rule.high), true},
        {Text(rule.high + Step()), false},
        {L"", false},
        {L"1a", rule.kind == FieldKind::Count ? rule.low <= 1 && 1 <= rule.high : false},
        {L"-1", rule.kind == FieldKind::Count ? rule.low <= -1 : false},
    };
    // One step below the lower bound is rejected, except where that step lands on the zero a
    // ZeroOrRange rule allows. With a lower bound of 1 and no decimals, the text is "0" and must
    // be accepted.
    if (rule.low > 0) cases.push_back({Text(rule.low - Step()), rule.relation == Relation::ZeroOrRange && rule.low - Step() == 0});
    if (rule.relation == Relation::ZeroOrRange) cases.push_back({L"0", true});
    if (rule.kind == FieldKind::Whole) cases.push_back({L"1.5", false});
    if (rule.kind == FieldKind::Decimal) {
        cases.push_back({L"1.2.3", false});
        cases.push_back({L"1,5", false});
        cases.push_back({L"1e1", false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.text));
        EXPECT_EQ(FieldAccepts(rule, c.text, context), c.accepted);
    }
}

// These rows can be judged with a default context. Rows with another relation depend on values
// such as the other field's number or the model profile, so they are left to the tests further
// down.
std::vector<FieldRule> RowsWithoutRelation() {
    std::vector<FieldRule> rows;
    for (const FieldRule& rule : editor::kFieldRules)
        if (rule.relation == Relation::None || rule.relation == Relation::ZeroOrRange) rows.push_back(rule);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FieldBounds, testing::ValuesIn(RowsWithoutRelation()), RuleName);

// The edit number selects the rule through FieldRuleOf. The last two members have defaults, so a
// check that depends on neither the alternate setting nor another field needs three values.
struct Check {
    int edit;
    const wchar_t* text;
    bool accepted;
    bool alternate = false;
    int other = 0;
};

void ExpectChecks(const std::vector<Check>& checks, wchar_t point = L'.') {
    for (const Check& c : checks) {
        const FieldRule* rule = FieldRuleOf(c.edit);
        // A failed ASSERT returns from this helper, not from the test that called it: the rest of
        // this list is dropped, but the calling test goes on.
        ASSERT_NE(rule, nullptr) << c.edit;
        SCOPED_TRACE(testing::Message() << plat::ToUtf8(rule->validator) << " \"" << plat::ToUtf8(c.text)
                                        << "\" alternate " << c.alternate << " other " << c.other);
        FieldContext context;
        context.alternate = c.alternate;
        context.otherNumber = c.other;
        context.decimalPoint = point;
        EXPECT_EQ(FieldAccepts(*rule, c.text, context), c.accepted);
    }
}

TEST(FieldRules, TemperaturesWithTheTrackOvenAndTheTrapPair) {
    // Edit 0 takes 0 or 35 to 210, with nothing between 0 and 35. The alternate setting lowers the
    // top of edit 2, so 206 fails and 205 passes. Edit 3 must be strictly above the other number
    // and edit 4 strictly below it, so 100 against 100 fails for both. Edit 4 also refuses 101
    // against 400, because of its own limit of 100.
    ExpectChecks({
        {0, L"0", true}, {0, L"35", true}, {0, L"210", true},
        {0, L"34", false}, {0, L"211", false}, {0, L"1.5", false}, {0, L"", false},
        {2, L"206", true}, {2, L"206", false, true}, {2, L"205", true, true}, {2, L"0", true, true},
        {3, L"200", true, false, 100}, {3, L"100", false, false, 100}, {3, L"401", false, false, 100},
        {3, L"400", true, false, 100},
        {4, L"101", false, false, 400}, {4, L"100", true, false, 400}, {4, L"100", false, false, 100},
        {4, L"0", true, false, 1},
    });
}

TEST(FieldRules, PressuresInKilopascalAndPsiWithTheEditorsDecimalPoint) {
    // The alternate setting brings the upper limit down to 60: 60.1 passes for edit 26 without it
    // and fails for edit 23 with it. Decimals stay allowed, as 12.3 shows. "-0" fails for its
    // sign, not its value.
    ExpectChecks({
        {26, L"413.8", true}, {26, L"0", true}, {26, L"413.81", false}, {26, L"60.1", true},
        {23, L"60", true, true}, {23, L"60.1", false, true}, {24, L"12.3", true, true},
        {25, L"-0", false, true},
    });
    // With a comma as decimal point, the dot is no longer accepted. "60,1" is well formed here and
    // fails on the limit of 60.
    ExpectChecks({{26, L"413,8", true}, {26, L"413.8", false}, {24, L"60,1", false, true}}, L',');
}

TEST(FieldRules, TimesFromTheirRowsAndTheCycleCount) {
    // Some times may be 0 and others may not, so both groups are listed edit by edit. Edits 15 and
    // 20 are checked on both sides of each bound: 1 to 4 for the first and 2 to 9 for the second.
    ExpectChecks({
        {17, L"5", true}, {17, L"0.05", false}, {17, L"99.9", true}, {17, L"99.95", false},
        {7, L"0", true}, {7, L"9.99", true}, {9, L"0", true}, {12, L"0", true},
        {8, L"0", false}, {10, L"0", false}, {13, L"0", false}, {11, L"0", false},
        {14, L"0", false}, {16, L"0", false}, {17, L"0", false},
        {15, L"1", true}, {15, L"4", true}, {15, L"0", false}, {15, L"5", false}, {15, L"", false},
        {20, L"1", false}, {20, L"2", true}, {20, L"9", true}, {20, L"10", false},
    });
}

class VialRules : public testing::TestWithParam<const editor::ModelProfile*> {};

TEST_P(VialRules, FirstAndLastVialWithinTheModelsMaximumForTheMode) {
    const editor::ModelProfile& profile = *GetParam();
    const FieldRule& first = *FieldRuleOf(21);
    const FieldRule& last = *FieldRuleOf(22);
    for (int mode = 0; mode <= 2; ++mode) {
        SCOPED_TRACE(mode);
        // highestVial is indexed by the mode, so it may be read for modes 0 to 2 and no others.
        const int max = profile.highestVial[mode];
        FieldContext context;
        context.profile = &profile;
        context.vialMode = mode;
        const std::wstring top = plat::FormatInt(max), over = plat::FormatInt(max + 1);
        // otherNumber always means the opposite end of the range, so its role changes between the
        // checks. First and last may be equal: a range of one vial at the maximum is accepted.
        context.otherNumber = max;  // the last vial
        EXPECT_TRUE(FieldAccepts(first, top, context));
        EXPECT_FALSE(FieldAccepts(first, L"0", context));
        EXPECT_FALSE(FieldAccepts(first, L"", context));
        context.otherNumber = 5;
        EXPECT_FALSE(FieldAccepts(first, L"6", context)) << "above the last vial";
        EXPECT_TRUE(FieldAccepts(first, L"5", context));
        context.otherNumber = 1;  // the first vial
        EXPECT_TRUE(FieldAccepts(last, top, context));
        EXPECT_FALSE(FieldAccepts(last, over, context));
        EXPECT_FALSE(FieldAccepts(last, L"0", context));
        context.otherNumber = 7;
        EXPECT_FALSE(FieldAccepts(last, L"6", context)) << "below the first vial";
        EXPECT_FALSE(FieldAccepts(last, L"1x", context));
    }
    // Mode 3 has no entry in highestVial, so the rules must accept numbers without looking one up.
    // Text that is not a number is still refused.
    FieldContext other;
    other.profile = &profile;
    other.vialMode = 3;
    EXPECT_TRUE(FieldAccepts(first, L"999", other)) << "no maximum outside modes 0 to 2";
    EXPECT_TRUE(FieldAccepts(last, L"0", other));
    EXPECT_FALSE(FieldAccepts(last, L"x", other));
}

EDITOR_FOR_BOTH_MODELS(VialRules);

// A page's numeric field as the user meets it: typing, leaving the field, and
// what the page shows.
class FieldOnAPage {
public:
    // The page starts as if the loaded text had been accepted: it is also the text to return to
    // when the first entry is rejected.
    explicit FieldOnAPage(const std::wstring& loaded) {
        field.m_strValue = field.m_strLoaded = field.m_strLastValid = window = loaded;
        field.m_bValid = 1;
    }
    // Changed is what arms the report. A test that writes to the window member directly skips it
    // and so imitates text that arrives without an edit.
    void Type(const std::wstring& text) {
        window = text;
        field.m_strValue = text;  // data exchange from the controls
        check.Changed(field);
    }
    void Leave() {
        const FieldRule& rule = *FieldRuleOf(0);  // needle temperature
        // Passed is given just the field, so the window's text has to be in m_strValue before the
        // call to become the last valid text.
        if (FieldAccepts(rule, window, {})) {
            field.m_strValue = window;
            check.Passed(field);
            return;
        }
        check.Failed();
        // ReportRejection says yes to the first rejection after the field was armed. On a further
        // rejection there is no message and the window keeps its wrong text.
        if (check.ReportRejection(field)) {
            ++messages;
            window = field.m_strLastValid;
        }
    }

    editor::CHSEdit field;
    editor::CHSFieldCheck check;
    std::wstring window;
    int messages = 0;
};

TEST(FieldCheck, ARejectedEntryIsReportedOnceAndTheLastAcceptedTextReturns) {
    FieldOnAPage page(L"100");
    page.Type(L"150");
    page.Leave();
    EXPECT_EQ(page.messages, 0);
    EXPECT_EQ(page.field.m_strLastValid, L"150");
    EXPECT_EQ(page.field.m_bValid, 1);

    page.Type(L"300");
    page.Leave();
    EXPECT_EQ(page.messages, 1);
    EXPECT_EQ(page.window, L"150") << "the last accepted text is back in the field";
    // Putting the old text back does not count as passing the check. The field stays invalid
    // although the window shows 150 again.
    EXPECT_EQ(page.field.m_bValid, 0);
    EXPECT_EQ(page.check.m_bLastValid, 0);

    // The user puts the wrong text back and leaves without another edit: the
    // same entry, no second message.
    page.window = L"300";
    page.Leave();
    EXPECT_EQ(page.messages, 1);

    // The next edit arms the field again.
    page.Type(L"211");
    page.Leave();
    EXPECT_EQ(page.messages, 2);
}

TEST(FieldCheck, AnEmptyFieldIsRejectedWhileArmed) {
    FieldOnAPage page(L"90");
    page.Type(L"");
    page.Leave();
    EXPECT_EQ(page.messages, 1);
    EXPECT_EQ(page.window, L"90");
    EXPECT_EQ(page.check.m_bReportArmed, 0);
    // The empty text below is written straight to the window, without Changed, so the second
    // message can come from this call alone.
    page.check.Rearm();  // a refused page change
    page.window = L"";
    page.Leave();
    EXPECT_EQ(page.messages, 2);
}

}  // namespace
