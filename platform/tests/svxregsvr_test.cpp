// svxregsvr's DllInstall flags, with the test server (which exports DllInstall),
// against a registry file named in the environment.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "testsupport/TestSupport.h"

namespace {

using svxtest::ProcessResult;

// The variable is set for this one command, so the test's own environment stays as it is. Error
// text is merged into the output, so one search covers both streams. The single quotes keep paths
// with spaces in one piece.
ProcessResult RegSvr(const std::string& registry, const std::string& arguments) {
    return svxtest::RunCommand("SVX_REGISTRY='" + registry + "' '" SVX_REGSVR_PATH "' " + arguments + " 2>&1");
}

const std::string kServer = SVX_TEST_SERVER_PATH;

class RegSvrInstall : public ::testing::Test {
protected:
    // Finds the first section header ending in the test class name, steps back to its opening
    // bracket and looks for the root name between the two. The earlier rfind alone would not do,
    // since it also matches a root named in a section further up.
    bool Registered(const std::string& where) {
        const std::string file = svxtest::ReadFile(m_registry);
        const size_t at = file.find("\\SvxTest.Widget.1]");
        return at != std::string::npos && file.rfind(where, at) != std::string::npos &&
               file.substr(file.rfind('[', at), at - file.rfind('[', at)).find(where) != std::string::npos;
    }
    svxtest::TempDir m_dir;
    // Built from m_dir, so it has to be declared after it.
    std::string m_registry = m_dir.File("registry.reg");
};

TEST_F(RegSvrInstall, InstallRegistersThenCallsDllInstall) {
    ProcessResult run = RegSvr(m_registry, "/i '" + kServer + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("DllRegisterServer in " + kServer + " succeeded."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("DllInstall in " + kServer + " succeeded."), std::string::npos) << run.output;
    EXPECT_TRUE(Registered("HKEY_LOCAL_MACHINE"));

    // /u /i uninstalls first, then unregisters; the test server's uninstall has
    // already unregistered, so DllUnregisterServer then finds no type library.
    ProcessResult un = RegSvr(m_registry, "/u /i '" + kServer + "'");
    // The uninstall itself succeeds; the exit code comes from the unregistering that fails after
    // it.
    EXPECT_EQ(un.exitCode, 5) << un.output;
    // Compares positions in the output, because the order of the two calls matters and not just
    // their results.
    EXPECT_LT(un.output.find("DllInstall(uninstall) in " + kServer + " succeeded."),
              un.output.find("DllUnregisterServer in " + kServer + " failed."))
        << un.output;
    EXPECT_EQ(svxtest::ReadFile(m_registry).find("SvxTest.Widget.1]"), std::string::npos);
}

TEST_F(RegSvrInstall, UninstallOnly) {
    // A plain registration comes first, so there is an entry whose removal can be seen.
    ASSERT_EQ(RegSvr(m_registry, "'" + kServer + "'").exitCode, 0);
    // With /n only DllInstall runs, so the second removal that makes /u /i end with 5 does not
    // happen and the exit code is 0.
    ProcessResult un = RegSvr(m_registry, "/u /n /i '" + kServer + "'");
    EXPECT_EQ(un.exitCode, 0) << un.output;
    EXPECT_EQ(un.output.find("DllUnregisterServer"), std::string::npos) << un.output;
    EXPECT_EQ(svxtest::ReadFile(m_registry).find("SvxTest.Widget.1]"), std::string::npos);
}

TEST_F(RegSvrInstall, InstallOnlyWithCommandLinePerUser) {
    // The text after the colon goes to DllInstall, and here it moves the registration from the
    // machine's root to the user's.
    ProcessResult run = RegSvr(m_registry, "/n /i:user '" + kServer + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("DllRegisterServer"), std::string::npos) << "/n skips it:\n" << run.output;
    EXPECT_TRUE(Registered("HKEY_CURRENT_USER")) << svxtest::ReadFile(m_registry);
    EXPECT_FALSE(Registered("HKEY_LOCAL_MACHINE"));
}

TEST_F(RegSvrInstall, SeveralLibrariesAreEachProcessedAndTheFirstFailureIsTheExitCode) {
    // The missing library comes first, so its code, 3, must survive the success of the second one.
    ProcessResult run = RegSvr(m_registry, "'" + m_dir.File("None.so") + "' '" + kServer + "'");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("DllRegisterServer in " + kServer + " succeeded."), std::string::npos) << run.output;
}

// What svxregsvr does with its flags: the exit code, the text on each stream,
// and whether anything reached the registry.
struct FlagCase {
    std::string arguments;
    int exitCode;
    std::string out;  // part of standard output ("" : nothing at all)
    std::string err;  // part of standard error ("" : nothing at all)
    bool registers;
};

TEST_F(RegSvrInstall, FlagsAsATable) {
    const std::string lib = "'" + kServer + "'";
    const std::string usage = "Usage: svxregsvr [/u] [/s] [/n] [/i[:cmdline]] library...";
    // Help goes to standard output with code 0, and wrong usage to standard error with code 1. The
    // quotes around /? stop the shell from treating it as a file pattern. /H and -S show that case
    // and either prefix are accepted, and after -- even -h is taken as a library name.
    const FlagCase cases[] = {
        {"-h", 0, usage, "", false},
        {"--help", 0, usage, "", false},
        {"'/?'", 0, usage, "", false},
        {"/H " + lib, 0, usage, "", false},
        {"-x " + lib, 1, "", "Unrecognized flag: -x\n" + usage, false},
        {"--bogus " + lib, 1, "", "Unrecognized flag: --bogus", false},
        {"/x " + lib, 1, "", "Unrecognized flag: /x", false},
        {lib + " /q", 1, "", "Unrecognized flag: /q", false},  // nothing is loaded before all is read
        {"/n " + lib, 1, "", "To use /n you must also use /i.", false},
        {"", 1, "", "No library was given.", false},
        {"/s " + lib, 0, "", "", true},
        {"-S " + lib, 0, "", "", true},
        {lib, 0, "DllRegisterServer in " + kServer + " succeeded.", "", true},
        {"/no/such.so", 3, "", "LoadLibrary(\"/no/such.so\") failed - ", false},
        {"-- -h", 3, "", "LoadLibrary(\"-h\") failed - ", false},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Cases share one registry file, so an entry left by an earlier case would count for the
        // next one.
        std::remove(m_registry.c_str());
        const std::string command = "SVX_REGISTRY='" + m_registry + "' '" SVX_REGSVR_PATH "' " + c.arguments;
        const std::string errFile = m_dir.File("stderr.txt");
        // RegSvr would merge the streams, so the command is built here with standard error sent to
        // a file, which each run overwrites.
        ProcessResult run = svxtest::RunCommand(command + " 2>'" + errFile + "'");
        const std::string err = svxtest::ReadFile(errFile);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << err;
        // An empty expectation is compared exactly, because searching for an empty string succeeds
        // in any text.
        if (c.out.empty()) EXPECT_EQ(run.output, "");
        else EXPECT_NE(run.output.find(c.out), std::string::npos) << run.output;
        if (c.err.empty()) EXPECT_EQ(err, "");
        else EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(Registered("HKEY_LOCAL_MACHINE"), c.registers);
    }
}

TEST_F(RegSvrInstall, UsageNamesTheRegistryFileAndItsFallbacks) {
    ProcessResult help = RegSvr(m_registry, "--help");
    EXPECT_NE(help.output.find("The registry is the file $SVX_REGISTRY, else $XDG_CONFIG_HOME/svx/registry.reg,\n"
                               "else ~/.config/svx/registry.reg; now: " + m_registry + "\n"),
              std::string::npos)
        << help.output;
    // Removes the variable in case the test run itself has it set, since it would win over the XDG
    // folder. Asking for help only prints the path, so no registry file is needed there.
    ProcessResult fallback = svxtest::RunCommand("env -u SVX_REGISTRY XDG_CONFIG_HOME='" + m_dir.Path() + "' '" SVX_REGSVR_PATH "' -h");
    EXPECT_NE(fallback.output.find("now: " + m_dir.Path() + "/svx/registry.reg"), std::string::npos) << fallback.output;
}

}  // namespace
