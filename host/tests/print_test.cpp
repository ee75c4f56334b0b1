// `svxhost print` as a user runs it after `svxhost setup`: the printable text,
// the report engine's lines in the execution trace, and, when there is no
// printable text, what is missing on the way to the report engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "testsupport/SampleMethod.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;
using svxtest::ProcessResult;

// Relative to the root key, which each call passes separately as LocalMachine.
constexpr wchar_t kInstrumentsKey[] = L"SOFTWARE\\Waters\\Instruments";
constexpr wchar_t kEmpowerKey[] = L"SOFTWARE\\Waters\\Empower";

class SvxHostPrint : public testing::Test {
protected:
    // The order counts: setup writes the registry file that the tests change, and the host folder
    // must exist before a print writes its logs there.
    void SetUp() override {
        // Runs without the host folder, which does not exist yet, so setup works from the
        // program's real place.
        ASSERT_EQ(Host("setup --quiet", false).exitCode, 0);
        std::ofstream(m_method) << plat::ToUtf8(svxtest::kSampleMethod);
        fs::create_directories(m_dir.File("host/Empower/Bin"));
        // Points this process at the file that the svxhost processes get through SVX_REGISTRY, so
        // a value set by a test is seen by the next run.
        reg::UseFile(m_registry);
    }
    // The choice of registry file outlasts the fixture, while the file goes with the temporary
    // folder. TearDown also runs when an assertion in SetUp has failed.
    void TearDown() override { reg::UseDefault(); }

    // svxhost with the test's registry; a print runs as a host program in the
    // test's own folder, so its logs stay there.
    ProcessResult Host(const std::string& arguments, bool hostFolder = true) {
        // HostFolder() ends with a slash, so the program name is simply appended.
        const std::string program = hostFolder ? "SVX_HOST_PROGRAM='" + HostFolder() + "svxhost' " : "";
        return svxtest::RunCommand("SVX_REGISTRY='" + m_registry + "' " + program + "'" SVX_HOST_PATH "' " + arguments +
                                   " 2>&1");
    }
    std::string HostFolder() const { return m_dir.File("host/Empower/Bin/"); }
    ProcessResult PrintMethod() { return Host("print method '" + m_method + "'"); }

    // Declared first because the two paths below are built from it.
    svxtest::TempDir m_dir;
    std::string m_registry = m_dir.File("registry.reg");
    std::string m_method = m_dir.File("method.xml");
};

TEST_F(SvxHostPrint, TheEnginesLinesReachTheTraceWhenTheHostTurnsItOn) {
    // Set after setup and before the print, as each print is a new process that reads the registry
    // file.
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, kInstrumentsKey, L"SVXHSExecutionTraceLog", L"1"), reg::Status::Ok);
    const ProcessResult run = PrintMethod();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("HS Instrument Method"), std::string::npos) << run.output;
    const std::string trace = svxtest::ReadFile(HostFolder() + "SVXHSExecutionLog.txt");
    // The lines come from the driver (CNQSVXInstr) and from the report engine, which shows that
    // the engine writes into the same log. Only their presence is checked, not their order.
    for (const char* line : {"::Start Of: CNQSVXInstr::PrintMethod()", "::HSReportEngine: Leaving FinalConstruct",
                             "::HSReportEngine:  BLABLABLA Entering PrintMethod", "::HSReportEngine: Leaving PrintMethod",
                             "::HSReportEngine: Entering FinalRelease", "::End Of: CNQSVXInstr::PrintMethod()"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;

    // Off again: neither the driver's nor the engine's lines are written.
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, kInstrumentsKey, L"SVXHSExecutionTraceLog", L"0"), reg::Status::Ok);
    ASSERT_EQ(PrintMethod().exitCode, 0);
    // Comparing the whole file with the text read before shows that the second print added
    // nothing.
    EXPECT_EQ(svxtest::ReadFile(HostFolder() + "SVXHSExecutionLog.txt"), trace);
}

TEST_F(SvxHostPrint, WithoutPrintableTextItSaysWhatIsMissing) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string says;
    };
    // Returns the change as a function to be run later. The captures are by value because the
    // parameters are gone by then; the pointers themselves lead to string literals and constants,
    // which stay.
    const auto set = [](const wchar_t* key, const wchar_t* name, const wchar_t* text) {
        return [=] { reg::SetString(reg::Root::LocalMachine, key, name, text); };
    };
    // The cases follow the way to the report engine and break one link each: the class entry, its
    // form, its registration, BinDirectory, and the engine file. The last shows how the path is
    // made: C:\Nowhere\Bin loses its drive, and Instruments beside Bin is searched, giving
    // /Nowhere/Instruments/HSReportEngine.so.
    const Case cases[] = {
        {"no class named", [] { reg::DeleteValue(reg::Root::LocalMachine, kInstrumentsKey, L"HSReportDriverCLSID"); },
         "no printable text: the registry holds no HSReportDriverCLSID under "
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Waters\\Instruments (svxhost setup writes it)"},
        {"not a class identifier", set(kInstrumentsKey, L"HSReportDriverCLSID", L"PrintReport"),
         "no printable text: HSReportDriverCLSID \"PrintReport\" is not a class identifier"},
        {"a class nobody registered",
         set(kInstrumentsKey, L"HSReportDriverCLSID", L"{00000000-0000-0000-0000-0000000000A1}"),
         "no printable text: the print-report class {00000000-0000-0000-0000-0000000000A1} that HSReportDriverCLSID "
         "names is not registered"},
        {"no BinDirectory", [] { reg::DeleteValue(reg::Root::LocalMachine, kEmpowerKey, L"BinDirectory"); },
         "no printable text: the registry holds no BinDirectory under HKEY_LOCAL_MACHINE\\SOFTWARE\\Waters\\Empower"},
        {"no engine where BinDirectory points", set(kEmpowerKey, L"BinDirectory", L"C:\\Nowhere\\Bin"),
         "no printable text: no report engine at /Nowhere/Instruments/HSReportEngine.so (BinDirectory is "
         "\"C:\\Nowhere\\Bin\")"},
    };
    const std::string setUp = svxtest::ReadFile(m_registry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the registry back to its state after setup, so the changes of earlier cases do not
        // add up. Binary mode writes the bytes back as they were read.
        std::ofstream(m_registry, std::ios::binary) << setUp;
        c.change();
        const ProcessResult run = PrintMethod();
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // A zero result code means success, so it must not be shown as the reason for a failure.
        EXPECT_EQ(run.output.find("(0x00000000)"), std::string::npos) << run.output;
    }
}

}  // namespace
