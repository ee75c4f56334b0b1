// svxhost as a user runs it: its commands, flags and exit codes, the setup of
// a registry file, and sample sets on its built-in simulated sampler.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"

namespace {

using svxtest::ProcessResult;

class SvxHost : public testing::Test {
protected:
    // Runs svxhost with the test's registry; stdout and stderr together unless `split`.
    ProcessResult Host(const std::string& arguments, bool stderrToo = true) {
        return svxtest::RunCommand("SVX_REGISTRY='" + registry + "' '" SVX_HOST_PATH "' " + arguments +
                                   (stderrToo ? " 2>&1" : " 2>/dev/null"));
    }
    std::string Registry() const { return svxtest::ReadFile(registry); }

    svxtest::TempDir dir;
    std::string registry = dir.File("registry.reg");
};

TEST_F(SvxHost, UsageErrorsAndHelp) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: svxhost COMMAND"},
        {"-h", 0, "Exit codes:"},
        {"", 2, "no command given"},
        {"bogus", 2, "unknown command: bogus"},
        {"run --bogus", 2, "unknown option: --bogus"},
        {"run --port COM0", 2, "not a port: COM0"},
        {"run --port /dev/ttyS0", 2, "not a port"},
        {"run --vials 5-2", 2, "not a vial range: 5-2"},
        {"run --injections 0", 2, "--injections takes 1 to 99"},
        {"run --model Sparrow", 2, "--model takes"},
        {"run --fault SR=loud", 2, "not a fault: SR=loud"},
        {"print method", 2, "print takes method|config|report and a FILE"},
        {"print table x.xml", 2, "print takes method, config or report"},
        {"setup extra", 2, "setup takes no arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessResult run = Host(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        if (c.exitCode == 2) {
            EXPECT_NE(run.output.find("Try 'svxhost --help'."), std::string::npos);
        }
    }
    // A usage error touches no registry.
    EXPECT_EQ(Registry(), "");
}

TEST_F(SvxHost, SetupRegistersTheInstallationAndRemovesItAgain) {
    const ProcessResult first = Host("setup");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string once = Registry();
    for (const char* expected : {"\"HSReportDriverCLSID\"=\"{84F3BB69-24C3-441E-BE9E-25D530377CDC}\"",
                                 "\"BinDirectory\"=", "\"SetupVersion\"=\"5.00 E\"", "\"HTMLDirectory\"=",
                                 // the registration shell's type library
                                 "TypeLib\\{C1AB5137"})
        EXPECT_NE(once.find(expected), std::string::npos) << expected << "\n" << once;
    EXPECT_NE(once.find("Empower/Bin\""), std::string::npos) << once;

    // Idempotent: a second setup leaves the same file.
    ASSERT_EQ(Host("setup").exitCode, 0);
    EXPECT_EQ(Registry(), once);

    const ProcessResult removed = Host("setup --remove");
    ASSERT_EQ(removed.exitCode, 0) << removed.output;
    const std::string after = Registry();
    for (const char* gone : {"HSReportDriverCLSID", "BinDirectory", "HTMLDirectory", "TypeLib\\{C1AB5137"})
        EXPECT_EQ(after.find(gone), std::string::npos) << gone << "\n" << after;
    // The installation's language stays the user's.
    EXPECT_NE(after.find("\"SetupVersion\"=\"5.00 E\""), std::string::npos);
    EXPECT_EQ(Host("setup --remove").exitCode, 0);
}

TEST_F(SvxHost, AChosenLanguageSurvivesSetup) {
    ASSERT_EQ(Host("setup").exitCode, 0);
    std::string text = Registry();
    const std::string from = "\"SetupVersion\"=\"5.00 E\"";
    text.replace(text.find(from), from.size(), "\"SetupVersion\"=\"5.00 J\"");
    FILE* file = std::fopen(registry.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    ASSERT_EQ(Host("setup").exitCode, 0);
    EXPECT_NE(Registry().find("\"SetupVersion\"=\"5.00 J\""), std::string::npos);
}

TEST_F(SvxHost, RunWithoutSetupSaysWhatToDo) {
    const ProcessResult run = Host("run");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("run 'svxhost setup' first"), std::string::npos) << run.output;
}

}  // namespace
