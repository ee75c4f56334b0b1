// "svxhost edit": a method made in each model's editor through its pages and
// grid, uploaded by "svxhost run --method" to the simulated sampler, whose
// transcript shows the entered values in the set commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using svxtest::ProcessResult;

// The parameter is the model's name. The test framework builds a new fixture for each test and
// model, so each run has its own folder and registry file.
class SvxHostEdit : public testing::TestWithParam<const char*> {
protected:
    // Changing into the test's folder lets the tests use bare names such as method.xml. The single
    // quotes keep paths with blanks in one piece, and 2>&1 puts error messages into `output`,
    // where the tests look for them.
    ProcessResult Host(const std::string& arguments) {
        return svxtest::RunCommand("cd '" + dir.Path() + "' && SVX_REGISTRY='" + registry + "' " + environment + "'" +
                                   SVX_HOST_PATH "' " + arguments + " 2>&1");
    }
    // Quoted because the model names contain a blank.
    std::string Model() const { return std::string("--model '") + GetParam() + "'"; }
    svxtest::TempDir dir;
    // Has to stay below `dir`: members are initialized in the order of their declaration, and this
    // one uses the folder.
    std::string registry = dir.File("registry.reg");
    // Goes directly in front of the quoted program path, so a value must end with a blank.
    std::string environment;  // more variables for svxhost
};

// The text between <name> and </name>.
std::string Element(const std::string& xml, const std::string& name) {
    // Finds only the first element of that name, and only a tag without attributes.
    const size_t at = xml.find("<" + name + ">");
    // A missing element gives a text of its own, so a failed test can tell it from an empty one.
    if (at == std::string::npos) return "<none>";
    // The 2 is for the angle brackets: for "Needle" the text starts 6 + 2 = 8 characters after the
    // tag begins.
    const size_t start = at + name.size() + 2;
    // Without a closing tag `find` returns npos; the length is then huge and substr cuts it to the
    // rest of the text.
    return xml.substr(start, xml.find("</" + name + ">", start) - start);
}

TEST_P(SvxHostEdit, ANewMethodMadeInTheEditorIsUploadedWithItsValues) {
    // The editor needs what setup registers; without it "svxhost edit" ends with exit code 3, as
    // the usage test below shows.
    ASSERT_EQ(Host("setup --quiet").exitCode, 0);
    // The later event is given first, and the second one has blanks after its commas, hence the
    // inner quotes that stop the shell from splitting it. This tests the order and the reading of
    // the entries as well as their values.
    const ProcessResult edit = Host("edit " + Model() +
                                    " --set Needle=95 --set Thermostat=12.5 --set Withdraw=0.5"
                                    " --set Event=1.5,2,ON --set 'Event=0.75, 3, OFF' --out method.xml");
    ASSERT_EQ(edit.exitCode, 0) << edit.output;
    const std::string xml = svxtest::ReadFile(dir.File("method.xml"));
    EXPECT_EQ(Element(xml, "Needle"), "95");
    EXPECT_EQ(Element(xml, "Thermostat"), "12.5");
    EXPECT_EQ(Element(xml, "Withdraw"), "0.5");
    // The events come out by time and not in the order entered: 0.75 before 1.5. The time gets two
    // decimals (1.5 becomes 1.50), and ON and OFF become 1 and 0.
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
    // The leading tab and the commas fix each number's place in the command. Of these four, 12.5
    // and 0.5 are the entered Thermostat and Withdraw; the two between were not set by the edit.
    EXPECT_NE(run.output.find("\tMTIM 12.5,1.0,0.05,0.5,"), std::string::npos) << run.output;
}

TEST_P(SvxHostEdit, ARejectedEntryEndsTheEditWithTheEditorsMessage) {
    ASSERT_EQ(Host("setup --quiet").exitCode, 0);
    // 300 lies above the upper limit of 210 that the message names.
    const ProcessResult edit = Host("edit " + Model() + " --set Needle=300 --out method.xml");
    EXPECT_EQ(edit.exitCode, 1) << edit.output;
    EXPECT_NE(edit.output.find("Needle=300 rejected: Valid entry range is 35 to 210"), std::string::npos)
        << edit.output;
    // --out was given, yet a rejected entry must not leave a method behind that a later run could
    // upload.
    EXPECT_EQ(svxtest::ReadFile(dir.File("method.xml")), "") << "nothing written";

    // A field the method's layout does not show (no trap): refused too.
    const ProcessResult hidden = Host("edit " + Model() + " --set Decay=5");
    EXPECT_EQ(hidden.exitCode, 1) << hidden.output;
    EXPECT_NE(hidden.output.find("not shown for editing"), std::string::npos) << hidden.output;
}

TEST_P(SvxHostEdit, AnExistingMethodIsEditedAndGivenBack) {
    ASSERT_EQ(Host("setup --quiet").exitCode, 0);
    // The first edit sets only HSMode, so finding 2 after the second edit shows that a loaded
    // method keeps the values that were not edited.
    ASSERT_EQ(Host("edit " + Model() + " --set HSMode=2 --out first.xml").exitCode, 0);
    // Without --out the method is printed, so the elements are read from the output.
    const ProcessResult edit = Host("edit first.xml " + Model() + " --set InjectionNumber=4");
    ASSERT_EQ(edit.exitCode, 0) << edit.output;
    EXPECT_EQ(Element(edit.output, "HSMode"), "2");
    EXPECT_EQ(Element(edit.output, "InjectionNumber"), "4");
}

// What "svxhost edit" reports and exits with, the editor driven in a host
// installation of the test's own (the model folder with copies of the shipped
// default files: a new method edited with --config rewrites the default
// configuration there, as the editor does for its host).
TEST_P(SvxHostEdit, ExitCodesNameTheFieldAndWhatItHolds) {
    namespace fs = std::filesystem;
    const std::string model = std::string(GetParam());
    // Two levels up from the program file is the installation folder: for /x/Bin/svxhost the files
    // are under /x/Instruments/HTML/<model>. The test's own folder below is built in the same
    // shape.
    const fs::path shipped = fs::path(SVX_HOST_PATH).parent_path().parent_path() / "Instruments" / "HTML" / model;
    const fs::path folder = fs::path(dir.Path()) / "Empower" / "Instruments" / "HTML" / model;
    fs::create_directories(folder);
    fs::create_directories(fs::path(dir.Path()) / "Empower" / "Bin");
    for (const char* file : {"SVXHS-Default-Config.xml", "SVXHS-Default-Method.xml"})
        fs::copy_file(shipped / file, folder / file);
    ASSERT_EQ(Host("setup --quiet").exitCode, 0);
    // Set only after setup, so setup still runs under the program's real path. From here on Host()
    // names a program in the test's own installation.
    environment = "SVX_HOST_PROGRAM='" + dir.File("Empower/Bin/svxhost") + "' ";
    // The simulated HS Heron's configuration has the trap.
    const ProcessResult config = Host("config > trap.xml");
    ASSERT_EQ(config.exitCode, 0) << config.output;
    // The --config case below depends on this element, so the test stops here if it is absent.
    ASSERT_NE(svxtest::ReadFile(dir.File("trap.xml")).find("<TrapStatus>1</TrapStatus>"), std::string::npos);
    // A method whose withdraw time is out of range keeps the user on the Times page.
    ASSERT_EQ(Host("edit " + Model() + " --out good.xml").exitCode, 0);
    std::string bad = svxtest::ReadFile(dir.File("good.xml"));
    // The 10 is the length of "<Withdraw>". With a value of 0.5 the two tags start 13 characters
    // apart, so 13 - 10 = 3 characters are replaced by "500".
    bad.replace(bad.find("<Withdraw>") + 10, bad.find("</Withdraw>") - bad.find("<Withdraw>") - 10, "500");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // svxhost reads it.
    std::ofstream(dir.File("bad.xml")) << bad;

    // Converting one side to std::string compares the text; two `const char*` would compare
    // addresses. The bracket is left open because only the start of the range text is matched.
    const std::string vials = GetParam() == std::string("HS Lark") ? "1 to 40 (39 or 38" : "1 to 110 (109 or 108";
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        std::vector<std::string> says;
    };
    // Exit code 1 means the editor refused an entry or a file could not be read, 2 that the
    // command itself is wrong. A field that takes only part of the typing reports what it holds:
    // "1a" leaves "1", and 1234567 stops at six characters. The order matters: the case with
    // --config trap.xml rewrites the folder's default configuration, so the case that expects
    // HSMode=3 to be absent has to run before it.
    const Case cases[] = {
        {"refused character", "--set FirstVial=1a", 1, {"FirstVial=1a: the field holds \"1\""}},
        {"full field", "--set Needle=1234567", 1, {"Needle=1234567: the field holds \"123456\""}},
        {"refused page",
         "bad.xml --set Thermostat=12 --set Column=5",
         1,
         {"Column=5: the Times page refused to be left at Withdraw, which holds \"500\"",
          "editor: Valid entry range is 0.0 to 99.9"}},
        {"unknown field", "--set Bogus=1", 2, {"no field of the editor: Bogus (see 'svxhost edit --fields')"}},
        {"relay out of range",
         "--set Event=1.5,7,ON",
         1,
         {"Event=1.5,7,ON: the grid refused the entry", "RELAY 1 to 6", "TIME 0 to 999.9 minutes"}},
        {"time out of range", "--set Event=1000,2,ON", 1, {"Time value out of range", "RELAY 1 to 6"}},
        {"trap mode without the trap", "--set HSMode=3", 1, {"HSMode=3: not an item of the list"}},
        {"a trap configuration reaches the trap fields",
         "--config trap.xml --set HSMode=3 --set TrapHi=250 --set TrapLo=30 --set Desorb=2.5",
         0,
         {"<TrapHi>250</TrapHi>", "<TrapLo>30</TrapLo>", "<Desorb>2.5</Desorb>", "<HSMode>3</HSMode>"}},
        {"configuration missing", "--config none.xml", 1, {"the configuration cannot be read from none.xml"}},
        {"typed over one character", "--set LastVial=12 --set FirstVial=11", 0,
         {"<FirstVial>11</FirstVial><LastVial>12</LastVial>"}},
        {"inject time at flow 20.0", "--set Inject=0.5", 0, {"<Inject>0.50</Inject>"}},
        {"fields", "--fields", 0, {"TrapHi", "Pneumatics", "psi|kPa", vials}},
    };
    for (const Case& c : cases) {
        // Names the case in every failure message, since all cases share the same check lines.
        SCOPED_TRACE(c.name);
        const ProcessResult run = Host("edit " + Model() + " " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // Every listed text has to appear, in any order.
        for (const std::string& text : c.says) EXPECT_NE(run.output.find(text), std::string::npos) << run.output;
    }
}

// Test names may not contain blanks, so the first three characters, "HS ", are cut off: "HS Heron"
// becomes "Heron".
INSTANTIATE_TEST_SUITE_P(Both, SvxHostEdit, testing::Values("HS Heron", "HS Lark"),
                         [](const auto& model) { return std::string(model.param).substr(3); });

// Setup is never run here. The wrong commands still give 2 and the unreadable file 1, so these are
// reported before the editor is looked for; only the correct command gets as far as 3.
TEST(SvxHostEditUsage, ErrorsAndAMissingEditor) {
    svxtest::TempDir dir;
    // Ends with a blank so that the arguments can be appended directly.
    const std::string host = "SVX_REGISTRY='" + dir.File("registry.reg") + "' '" SVX_HOST_PATH "' ";
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"edit --set Bogus=1", 2, "no field of the editor: Bogus"},
        {"edit --config", 2, "--config needs a file"},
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
