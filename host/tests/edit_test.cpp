// "svxhost edit": a method made in each model's editor through its pages and
// grid, uploaded by "svxhost run --method" to the simulated sampler, whose
// transcript shows the entered values in the set commands.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"

namespace {

using svxtest::ProcessResult;

// Each test body runs once per model name supplied at the end of the suite, with a temporary
// folder and registry file of its own.
class SvxHostEdit : public testing::TestWithParam<const char*> {
protected:
    // Changes into the temporary folder first, so relative names such as method.xml resolve there.
    // `arguments` reaches the shell unquoted: a value with blanks needs its own quotes.
    ProcessResult Host(const std::string& arguments) {
        return svxtest::RunCommand("cd '" + dir.Path() + "' && SVX_REGISTRY='" + registry + "' '" SVX_HOST_PATH "' " +
                                   arguments + " 2>&1");
    }
    std::string Model() const { return std::string("--model '") + GetParam() + "'"; }
    svxtest::TempDir dir;
    // Initialized from `dir`, so it has to stay declared after it.
    std::string registry = dir.File("registry.reg");
};

// The text between <name> and </name>.
std::string Element(const std::string& xml, const std::string& name) {
    const size_t at = xml.find("<" + name + ">");
    if (at == std::string::npos) return "<none>";
    const size_t start = at + name.size() + 2;
    return xml.substr(start, xml.find("</" + name + ">", start) - start);
}

TEST_P(SvxHostEdit, ANewMethodMadeInTheEditorIsUploadedWithItsValues) {
    ASSERT_EQ(Host("setup --quiet").exitCode, 0);
    // The two events are given out of time order, one with blanks after its commas, to check both
    // sorting and parsing.
    const ProcessResult edit = Host("edit " + Model() +
                                    " --set Needle=95 --set Thermostat=12.5 --set Withdraw=0.5"
                                    " --set Event=1.5,2,ON --set 'Event=0.75, 3, OFF' --out method.xml");
    ASSERT_EQ(edit.exitCode, 0) << edit.output;
    const std::string xml = svxtest::ReadFile(dir.File("method.xml"));
    EXPECT_EQ(Element(xml, "Needle"), "95");
    EXPECT_EQ(Element(xml, "Thermostat"), "12.5");
    EXPECT_EQ(Element(xml, "Withdraw"), "0.5");
    // Events come back sorted by time with two decimals, and ON and OFF become 1 and 0: "1.5,2,ON"
    // ends up second, as 1.50, 2, 1.
    EXPECT_NE(xml.find("<EventRelay><Time>0.75</Time><Relay>3</Relay><Status>0</Status></EventRelay>"
                       "<EventRelay><Time>1.50</Time><Relay>2</Relay><Status>1</Status></EventRelay>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(Element(xml, "TimesCtrl"), "327");

    const ProcessResult run = Host("run " + Model() + " --method method.xml --vials 1-1 --poll 50 --transcript");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Temperatures: vial oven, transfer line, needle, ...; times: thermostat,
    // pressurize, inject, withdraw, ...
    EXPECT_NE(run.output.find("\tMTMP 80,100,95,"), std::string::npos) << run.output;
    // The first and fourth times are the entered Thermostat and Withdraw; the two between them
    // were not set by this test.
    EXPECT_NE(run.output.find("\tMTIM 12.5,1.0,0.05,0.5,"), std::string::npos) << run.output;
}

TEST_P(SvxHostEdit, ARejectedEntryEndsTheEditWithTheEditorsMessage) {
    ASSERT_EQ(Host("setup --quiet").exitCode, 0);
    const ProcessResult edit = Host("edit " + Model() + " --set Needle=300 --out method.xml");
    EXPECT_EQ(edit.exitCode, 1) << edit.output;
    EXPECT_NE(edit.output.find("Needle=300 rejected: Valid entry range is 35 to 210"), std::string::npos)
        << edit.output;
    EXPECT_EQ(svxtest::ReadFile(dir.File("method.xml")), "") << "nothing written";

    // A field the method's layout does not show (no trap): refused too.
    const ProcessResult hidden = Host("edit " + Model() + " --set Decay=5");
    // A field that exists but is hidden ends with 1, while an unknown field name is a usage error
    // and ends with 2.
    EXPECT_EQ(hidden.exitCode, 1) << hidden.output;
    EXPECT_NE(hidden.output.find("not shown for editing"), std::string::npos) << hidden.output;
}

TEST_P(SvxHostEdit, AnExistingMethodIsEditedAndGivenBack) {
    ASSERT_EQ(Host("setup --quiet").exitCode, 0);
    ASSERT_EQ(Host("edit " + Model() + " --set HSMode=2 --out first.xml").exitCode, 0);
    // Without --out the method goes to the output, where the checks below read it. HSMode is not
    // set again here, so its 2 has to come through first.xml.
    const ProcessResult edit = Host("edit first.xml " + Model() + " --set InjectionNumber=4");
    ASSERT_EQ(edit.exitCode, 0) << edit.output;
    EXPECT_EQ(Element(edit.output, "HSMode"), "2");
    EXPECT_EQ(Element(edit.output, "InjectionNumber"), "4");
}

// gtest allows no blanks in test names, so the "HS " prefix is cut: "HS Heron" becomes "Heron".
INSTANTIATE_TEST_SUITE_P(Both, SvxHostEdit, testing::Values("HS Heron", "HS Lark"),
                         [](const auto& model) { return std::string(model.param).substr(3); });

TEST(SvxHostEditUsage, ErrorsAndAMissingEditor) {
    svxtest::TempDir dir;
    const std::string host = "SVX_REGISTRY='" + dir.File("registry.reg") + "' '" SVX_HOST_PATH "' ";
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    // Setup is never run here. The usage errors (2) and the unreadable file (1) are therefore
    // reported ahead of the missing installation (3), which shows only once the arguments are in
    // order.
    const Case cases[] = {
        {"edit --set Bogus=1", 2, "no field of the editor: Bogus"},
        {"edit --set Needle", 2, "not FIELD=VALUE: Needle"},
        {"edit --model Sparrow", 2, "--model takes"},
        {"edit a.xml b.xml", 2, "edit takes one method FILE"},
        {"edit --out", 2, "--out needs a file"},
        {"edit --set Needle=95", 3, "run 'svxhost setup'"},
        {"edit no-such.xml", 1, "cannot be read from no-such.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessResult run = svxtest::RunCommand(host + c.arguments + " 2>&1");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

}  // namespace
