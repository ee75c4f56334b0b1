// svxregsvr's DllInstall flags, with the test server (which exports DllInstall),
// against a registry file named in the environment.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "testsupport/TestSupport.h"

namespace {

using svxtest::ProcessResult;

ProcessResult RegSvr(const std::string& registry, const std::string& arguments) {
    return svxtest::RunCommand("SVX_REGISTRY='" + registry + "' '" SVX_REGSVR_PATH "' " + arguments + " 2>&1");
}

const std::string kServer = SVX_TEST_SERVER_PATH;

class RegSvrInstall : public ::testing::Test {
protected:
    bool Registered(const std::string& where) {
        const std::string file = svxtest::ReadFile(m_registry);
        const size_t at = file.find("\\SvxTest.Widget.1]");
        return at != std::string::npos && file.rfind(where, at) != std::string::npos &&
               file.substr(file.rfind('[', at), at - file.rfind('[', at)).find(where) != std::string::npos;
    }
    svxtest::TempDir m_dir;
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
    EXPECT_EQ(un.exitCode, 5) << un.output;
    EXPECT_LT(un.output.find("DllInstall(uninstall) in " + kServer + " succeeded."),
              un.output.find("DllUnregisterServer in " + kServer + " failed."))
        << un.output;
    EXPECT_EQ(svxtest::ReadFile(m_registry).find("SvxTest.Widget.1]"), std::string::npos);
}

TEST_F(RegSvrInstall, UninstallOnly) {
    ASSERT_EQ(RegSvr(m_registry, "'" + kServer + "'").exitCode, 0);
    ProcessResult un = RegSvr(m_registry, "/u /n /i '" + kServer + "'");
    EXPECT_EQ(un.exitCode, 0) << un.output;
    EXPECT_EQ(un.output.find("DllUnregisterServer"), std::string::npos) << un.output;
    EXPECT_EQ(svxtest::ReadFile(m_registry).find("SvxTest.Widget.1]"), std::string::npos);
}

TEST_F(RegSvrInstall, InstallOnlyWithCommandLinePerUser) {
    ProcessResult run = RegSvr(m_registry, "/n /i:user '" + kServer + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("DllRegisterServer"), std::string::npos) << "/n skips it:\n" << run.output;
    EXPECT_TRUE(Registered("HKEY_CURRENT_USER")) << svxtest::ReadFile(m_registry);
    EXPECT_FALSE(Registered("HKEY_LOCAL_MACHINE"));
}

TEST_F(RegSvrInstall, SeveralLibrariesAreEachProcessedAndTheFirstFailureIsTheExitCode) {
    ProcessResult run = RegSvr(m_registry, "'" + m_dir.File("None.so") + "' '" + kServer + "'");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("DllRegisterServer in " + kServer + " succeeded."), std::string::npos) << run.output;
}

}  // namespace
