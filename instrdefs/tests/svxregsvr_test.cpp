// svxregsvr with SVXInstrDefs against the registry file named in the
// environment, as the README shows it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "testsupport/TestSupport.h"

namespace {

using svxtest::ProcessResult;

// Runs svxregsvr with SVX_REGISTRY naming `registry`; stdout and stderr together.
// `folder`: the current folder of the command ("" for this process's).
ProcessResult RegSvr(const std::string& registry, const std::string& arguments, const std::string& folder = "") {
    const std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") + "SVX_REGISTRY='" + registry +
                                "' '" SVX_REGSVR_PATH "' " + arguments + " 2>&1";
    return svxtest::RunCommand(command);
}

const std::string kLibrary = SVX_INSTRDEFS_PATH;

class RegSvrInstrDefs : public ::testing::Test {
protected:
    svxtest::TempDir m_dir;
    std::string m_registry = m_dir.File("registry.reg");
};

TEST_F(RegSvrInstrDefs, RegistersAndUnregistersInTheNamedFile) {
    ProcessResult reg = RegSvr(m_registry, "'" + kLibrary + "'");
    EXPECT_EQ(reg.exitCode, 0) << reg.output;
    EXPECT_NE(reg.output.find("DllRegisterServer in " + kLibrary + " succeeded."), std::string::npos) << reg.output;
    const std::string file = svxtest::ReadFile(m_registry);
    EXPECT_NE(file.find("{C1AB5137-0E79-44A9-AE68-8647E5D837B9}\\1.0\\409\\win32]"), std::string::npos) << file;
    EXPECT_NE(file.find("SVXInstrDefs.so"), std::string::npos);

    ProcessResult unreg = RegSvr(m_registry, "/u '" + kLibrary + "'");
    EXPECT_EQ(unreg.exitCode, 0) << unreg.output;
    EXPECT_NE(unreg.output.find("DllUnregisterServer in " + kLibrary + " succeeded."), std::string::npos);
    EXPECT_EQ(svxtest::ReadFile(m_registry).find("C1AB5137"), std::string::npos);

    ProcessResult again = RegSvr(m_registry, "/u '" + kLibrary + "'");
    EXPECT_EQ(again.exitCode, 5);
    EXPECT_NE(again.output.find("DllUnregisterServer in " + kLibrary + " failed.\nReturn code was: 0x80040200"),
              std::string::npos)
        << again.output;
}

TEST_F(RegSvrInstrDefs, SilentDllNameAndRelativePath) {
    ProcessResult silent = RegSvr(m_registry, "/s '" + kLibrary + "'");
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_EQ(silent.output, "");
    // "SVXInstrDefs.dll" given relative to the current folder opens SVXInstrDefs.so.
    const std::string folder = kLibrary.substr(0, kLibrary.rfind('/'));
    ProcessResult relative = RegSvr(m_registry, "/u SVXInstrDefs.dll", folder);
    EXPECT_EQ(relative.exitCode, 0) << relative.output;
    EXPECT_NE(relative.output.find("DllUnregisterServer in SVXInstrDefs.dll succeeded."), std::string::npos);
    EXPECT_EQ(svxtest::ReadFile(m_registry).find("C1AB5137"), std::string::npos);
}

TEST_F(RegSvrInstrDefs, ReportsBadArgumentsMissingLibrariesAndMissingEntryPoints) {
    struct Case { std::string arguments; int exitCode; std::string message; };
    const Case cases[] = {
        {"", 1, "No library was given."},
        {"-x '" + kLibrary + "'", 1, "Unrecognized flag: -x"},
        {"/x", 3, "LoadLibrary(\"/x\") failed - "},
        {"/n '" + kLibrary + "'", 1, "To use /n you must also use /i."},
        {"'" + m_dir.File("Missing.so") + "'", 3, "LoadLibrary(\"" + m_dir.File("Missing.so") + "\") failed - "},
        {"/i '" + kLibrary + "'", 4, "the DllInstall entry point was not found"},
    };
    for (const Case& c : cases) {
        ProcessResult run = RegSvr(m_registry, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

}  // namespace
