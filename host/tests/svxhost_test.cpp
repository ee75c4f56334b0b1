// svxhost as a user runs it: its commands, flags and exit codes, the setup of
// a registry file, and sample sets on its built-in simulated sampler.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/SerialDevice.h"
#include "platform/Text.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/Simulator.h"
#include "testsupport/SampleMethod.h"
#include "testsupport/TestSupport.h"

namespace {

using svxtest::ProcessResult;

// Every test gets a fresh registry file that does not exist until a command writes it, so tests
// that need an installation run setup themselves or derive from SvxHostRun.
class SvxHost : public testing::Test {
protected:
    // Runs svxhost with the test's registry; stdout and stderr together unless `split`.
    ProcessResult Host(const std::string& arguments, bool stderrToo = true) {
        // Dropping stderr leaves just what a program reading svxhost's stdout would get, which the
        // JSON test depends on.
        return svxtest::RunCommand("SVX_REGISTRY='" + registry + "' '" SVX_HOST_PATH "' " + arguments +
                                   (stderrToo ? " 2>&1" : " 2>/dev/null"));
    }
    // Reads the file anew at each call, so a result kept in a variable is a snapshot to compare
    // with later ones.
    std::string Registry() const { return svxtest::ReadFile(registry); }

    // Declared ahead of `registry`, whose initializer calls it.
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
        // options the command does not use
        {"config --vials 1-2", 2, "config does not take --vials"},
        {"status --poll 100", 2, "status does not take --poll"},
        {"setup --json", 2, "setup does not take --json"},
        {"run --port COM3 --fault SR=silence", 2, "--fault is for the simulated sampler: not with --port"},
        {"config --error 12 --port COM3", 2, "--error is for the simulated sampler: not with --port"},
        {"run --port COM3 --transcript", 2, "--transcript is for the simulated sampler: not with --port"},
        // vials outside the model's tray, whichever option comes first
        {"run --vials 100-111", 2, "vials 100 to 111 are outside the HS Heron's tray (vials 1 to 110)"},
        {"run --model 'HS Lark' --vials 30-41", 2, "vials 30 to 41 are outside the HS Lark's tray (vials 1 to 40)"},
        {"run --vials 41-41 --model 'HS Lark' --port COM3", 2, "outside the HS Lark's tray (vials 1 to 40)"},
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
    // Its narration goes to stderr, as every command's.
    const ProcessResult first = Host("setup", false);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(first.output, "");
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
    // The installation's language stays the user's; no key of setup's own is left empty.
    EXPECT_EQ(after,
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Waters]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Waters\\Empower]\n"
              "\"SetupVersion\"=\"5.00 E\"\n\n");
    const ProcessResult again = Host("setup --remove");
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.output, "svxhost: nothing to remove in the registry file " + registry + "\n");
    EXPECT_EQ(Registry(), after);
}

// A registry file that cannot be parsed: every command names the file, the line
// and what is wrong, once, and leaves the file as it is.
TEST_F(SvxHost, EveryCommandNamesTheLineOfARegistryFileThatCannotBeParsed) {
    const std::string bad = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\r\n\"a\"=\"b\"\r\n";
    FILE* file = std::fopen(registry.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bad.data(), 1, bad.size(), file);
    std::fclose(file);
    const std::string host = SVX_HOST_PATH;
    const std::string bin = host.substr(0, host.rfind('/') + 1);
    const std::string says = registry + ": line 3: a key section does not end with ]";
    const struct {
        std::string command;
        int exitCode;
    } cases[] = {
        {"'" + host + "' setup", 3},
        {"'" + host + "' setup --remove", 3},
        {"'" + host + "' run", 3},
        {"'" + host + "' config", 3},
        {"'" SVX_REGSVR_PATH "' '" + bin + "SVXInstrument.so'", 5},
        {"'" SVX_REGSVR_PATH "' /u '" + bin + "SVXInstrument.so'", 5},
        {"'" SVXSIM_PATH "' --com 5 --quiet --registry '" + registry + "'", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const ProcessResult run = svxtest::RunCommand("SVX_REGISTRY='" + registry + "' " + c.command + " 2>&1");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        const size_t at = run.output.find(says);
        EXPECT_NE(at, std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(says, at + 1), std::string::npos) << run.output;
        for (const char* not_ : {"0x8007", "setup' first", "failed:"})
            EXPECT_EQ(run.output.find(not_), std::string::npos) << not_ << "\n" << run.output;
        EXPECT_EQ(Registry(), bad);
    }
}

// Plays a user who picked Japanese between two setups by editing the registry file directly; setup
// may supply a default SetupVersion but not overwrite an existing one.
TEST_F(SvxHost, AChosenLanguageSurvivesSetup) {
    ASSERT_EQ(Host("setup").exitCode, 0);
    std::string text = Registry();
    const std::string from = "\"SetupVersion\"=\"5.00 E\"";
    // If setup wrote no such value, find gives npos and replace throws, which fails the test at
    // this point.
    text.replace(text.find(from), from.size(), "\"SetupVersion\"=\"5.00 J\"");
    FILE* file = std::fopen(registry.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(text.data(), 1, text.size(), file);
    // Closing flushes the buffered bytes; the setup started next is another process and reads only
    // what has reached the file.
    std::fclose(file);
    ASSERT_EQ(Host("setup").exitCode, 0);
    EXPECT_NE(Registry().find("\"SetupVersion\"=\"5.00 J\""), std::string::npos);
}

// kill -9 of a simulator leaves its COM entry; setup removes it.
TEST_F(SvxHost, SetupRemovesTheComEntryOfAKilledSimulator) {
    const ProcessResult killed = svxtest::RunCommand(
        "exec 2>/dev/null; '" SVXSIM_PATH "' --com 230 --quiet --registry '" + registry + "' >/dev/null & pid=$!; "
        "until grep -q COM230 '" + registry + "' 2>/dev/null; do sleep 0.05; done; kill -9 $pid; wait $pid");
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
    ASSERT_NE(Registry().find("=\"COM230\""), std::string::npos) << Registry();
    const ProcessResult setup = Host("setup");
    ASSERT_EQ(setup.exitCode, 0) << setup.output;
    EXPECT_NE(setup.output.find("svxhost: SERIALCOMM: removed /dev/pts/"), std::string::npos) << setup.output;
    EXPECT_NE(setup.output.find(" (COM230), whose simulator is no longer running"), std::string::npos) << setup.output;
    EXPECT_EQ(Registry().find("COM230"), std::string::npos) << Registry();
    EXPECT_EQ(Registry().find("SerialCommOwners"), std::string::npos) << Registry();
}

// This class runs no setup beforehand, so the registry is empty; exit code 3 is kept apart from
// the usage errors' 2.
TEST_F(SvxHost, RunWithoutSetupSaysWhatToDo) {
    const ProcessResult run = Host("run");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("run 'svxhost setup' first"), std::string::npos) << run.output;
}

}  // namespace

// ---- sample sets on the built-in simulated sampler ----

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// POSIX leaves this declaration to the program; posix_spawn below takes the environment as an
// explicit argument.
extern char** environ;

namespace {

class SvxHostRun : public SvxHost {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no run is tried on a half-made
    // installation.
    void SetUp() override {
        const ProcessResult setup = Host("setup --quiet");
        ASSERT_EQ(setup.exitCode, 0) << setup.output;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        // Moves on by one character, so overlapping matches count too: "aa" is found twice in
        // "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(SvxHostRun, ASampleSetOfThreeVialsRunsToTheEnd) {
    const ProcessResult run = Host("run --vials 1-3 --poll 20 --transcript");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The printable report's lines end in LF on standard output.
    EXPECT_NE(run.output.find("HS Post-Run Report\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("summary: 3 injection(s), 0 failed"), std::string::npos) << run.output;
    for (const char* step : {"identifying HS Heron@", "configuration read from the instrument", "instrument reserved",
                             "method uploaded, vials 1 to 3", "vial 1, injection 1", "vial 3, injection 1",
                             "run state Running (5)", "run state Ready (2)", "instrument released"})
        EXPECT_NE(run.output.find(step), std::string::npos) << step << "\n" << run.output;
    // The simulator saw the seizure, one run per vial and the release.
    EXPECT_NE(run.output.find("\tSEIZE"), std::string::npos) << run.output;
    EXPECT_GE(Count(run.output, "\tSTART"), 3u) << run.output;
    EXPECT_NE(run.output.find("\tRELEASE"), std::string::npos) << run.output;
}

// Runs started together on one registry file each get a COM number of their own.
TEST_F(SvxHostRun, EightRunsStartedAtOnceAllSucceedOnDifferentPorts) {
    constexpr int kRuns = 8;
    const ProcessResult all = svxtest::RunCommand(
        "cd '" + dir.Path() + "' && for i in 1 2 3 4 5 6 7 8; do (SVX_REGISTRY='" + registry + "' '" SVX_HOST_PATH
        "' run --vials 1-1 --poll 20 >run$i.txt 2>&1; echo $? >run$i.code) & done; wait");
    ASSERT_EQ(all.exitCode, 0);
    std::vector<std::string> ports;
    for (int i = 1; i <= kRuns; ++i) {
        SCOPED_TRACE(i);
        const std::string output = svxtest::ReadFile(dir.File("run" + std::to_string(i) + ".txt"));
        EXPECT_EQ(svxtest::ReadFile(dir.File("run" + std::to_string(i) + ".code")), "0\n") << output;
        const size_t at = output.find("identifying HS Heron@");
        ASSERT_NE(at, std::string::npos) << output;
        ports.push_back(output.substr(at + 21, 3));
        EXPECT_NE(output.find("summary: 1 injection(s), 0 failed"), std::string::npos) << output;
    }
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(std::unique(ports.begin(), ports.end()), ports.end());
    // Every run removed its entry and its mark again, and the last one their keys.
    for (const char* left : {"\"/dev/", "SerialCommOwners", "HARDWARE"})
        EXPECT_EQ(Registry().find(left), std::string::npos) << left << "\n" << Registry();
}

TEST_F(SvxHostRun, JsonGivesOneObjectPerEvent) {
    // stderr is left out, since any message there would fail the check that each line is an
    // object.
    const ProcessResult run = Host("run --vials 2-2 --poll 20 --json", false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    size_t lines = 0;
    // Handles a last line with or without its newline: without one, `end` is npos, substr takes
    // the rest and `start` jumps to the size, which ends the loop.
    for (size_t start = 0; start < run.output.size();) {
        const size_t end = run.output.find('\n', start);
        const std::string line = run.output.substr(start, end - start);
        // rfind with position 0 can match only at the beginning, so this is a starts-with test.
        EXPECT_EQ(line.rfind("{\"event\":", 0), 0u) << line;
        EXPECT_EQ(line.back(), '}') << line;
        ++lines;
        start = end == std::string::npos ? run.output.size() : end + 1;
    }
    EXPECT_GT(lines, 5u);
    EXPECT_NE(run.output.find("{\"event\":\"summary\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"injections\":1,\"failed\":0"), std::string::npos) << run.output;
}

TEST_F(SvxHostRun, FaultsEndTheRunWithAReason) {
    struct Case {
        const char* name;
        const char* arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"silent sampler", "--fault '*=silence'", 4, "cannot be read"},
        {"missing vial", "--error 12", 1, "vial 1 did not run"},
        {"lost post-run report", "--fault LR=silence", 1, "the post-run report cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult run = Host(std::string("run --vials 1-2 --poll 20 ") + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST_F(SvxHostRun, AMethodFileThatCannotBeUsedIsToldBeforeAnythingStarts) {
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        return path;
    };
    std::string outside = plat::ToUtf8(svxtest::kSampleMethod);
    const size_t last = outside.find("<LastVial>");
    ASSERT_NE(last, std::string::npos);
    outside.replace(last, outside.find("</LastVial>") - last, "<LastVial>41");
    struct Case {
        std::string arguments;
        std::string says;
    };
    const Case cases[] = {
        {"--method '" + dir.File("none.xml") + "'", "the method file " + dir.File("none.xml") + " does not exist"},
        {"--method '" + dir.Path() + "'", "the method file " + dir.Path() + " is a folder"},
        {"--method '" + write("broken.xml", "<HSMethod>\n<RunVial>\n</HSMethod>\n") + "'", "is not XML (error at line 3)"},
        {"--method '" + write("other.xml", "<Other/>") + "'", "other.xml is not a method"},
        {"--model 'HS Lark' --method '" + write("outside.xml", outside) + "'",
         "outside.xml: its vials 1 to 41 are outside the HS Lark's tray (vials 1 to 40)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessResult run = Host("run --poll 20 " + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // Nothing started: no simulator, no driver.
        EXPECT_EQ(run.output.find("simulated"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("identifying"), std::string::npos) << run.output;
    }
}

TEST_F(SvxHostRun, PrintableTextsEndTheirLinesInLf) {
    const ProcessResult config = Host("config", false);
    ASSERT_EQ(config.exitCode, 0) << config.output;
    const std::string path = dir.File("config.xml");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(config.output.data(), 1, config.output.size(), file);
    std::fclose(file);
    const ProcessResult printed = Host("print config '" + path + "'", false);
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    EXPECT_GT(std::count(printed.output.begin(), printed.output.end(), '\n'), 5) << printed.output;
    EXPECT_EQ(printed.output.find('\r'), std::string::npos) << printed.output;
}

TEST_F(SvxHostRun, AMethodForOtherAccessoriesIsRefused) {
    // The simulated Heron has no shaker: a method that asks for one.
    std::string text = plat::ToUtf8(svxtest::kSampleMethod);
    const std::string accessories = "<Accessories>";
    // The search starts at the Accessories element, so a ShakerStatus placed earlier in the method
    // would be left alone. If either text is missing the result is npos and the assertion stops
    // the test.
    const size_t at = text.find("<ShakerStatus>0</ShakerStatus>", text.find(accessories));
    ASSERT_NE(at, std::string::npos);
    // 30 is the length of the replaced element: 14 for the opening tag, 1 for the digit and 15 for
    // the closing tag.
    text.replace(at, 30, "<ShakerStatus>1</ShakerStatus>");
    const std::string path = dir.File("method.xml");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    const ProcessResult run = Host("run --poll 20 --method '" + path + "'");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Shaker mismatch"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("the method was refused"), std::string::npos) << run.output;
    // The instrument is already reserved when the method is refused, so the failing path has to
    // give it back as well.
    EXPECT_NE(run.output.find("instrument released"), std::string::npos) << run.output;
}

TEST_F(SvxHostRun, APortThatCannotBeHadIsNamedAsSuch) {
    // A sampler on COM42 whose port this test holds open, as another program would.
    plat::reg::UseFile(registry);
    svxsim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(svxsim::RegisterComPort(sim.SlavePath(), 42));
    plat::SerialDevice holder;
    ASSERT_EQ(holder.Open(L"\\\\.\\COM42"), 0u);

    struct Case {
        const char* arguments;
        std::string says;
    };
    // Ports registered for what is no serial device.
    const std::string regular = dir.File("regular-file");
    FILE* file = std::fopen(regular.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fclose(file);
    ASSERT_TRUE(svxsim::RegisterComPort("/dev/null", 45));
    ASSERT_TRUE(svxsim::RegisterComPort(regular, 46));
    ASSERT_TRUE(svxsim::RegisterComPort(dir.Path(), 47));

    const Case cases[] = {
        {"run --port COM42", "COM42 is held by another program"},
        {"config --port COM42", "COM42 is held by another program"},
        {"run --port COM43", "COM43 does not exist"},
        {"run --port COM45", "COM45 is /dev/null, which is not a serial device"},
        {"status --port COM46", "COM46 is " + regular + ", which is not a serial device"},
        {"run --port COM47", "COM47 is " + dir.Path() + ", which is not a serial device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessResult run = Host(c.arguments);
        EXPECT_EQ(run.exitCode, 4) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    holder.Close();
    svxsim::UnregisterComPort(sim.SlavePath());
    plat::reg::UseDefault();
}

TEST_F(SvxHostRun, ASampleSetRunsOnAGivenPort) {
    // A sampler that svxhost did not start, on the port the user names.
    plat::reg::UseFile(registry);
    // Must match the --model given below; the other tests here run on the default, HS Heron.
    svxsim::Simulator sim(svxsim::Model::Lark);
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(svxsim::RegisterComPort(sim.SlavePath(), 44));
    const ProcessResult run = Host("run --port COM44 --model 'HS Lark' --vials 2-2 --poll 20");
    svxsim::UnregisterComPort(sim.SlavePath());
    plat::reg::UseDefault();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("identifying HS Lark@44"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("summary: 1 injection(s), 0 failed"), std::string::npos) << run.output;
    // These are the commands the sampler itself received, independent of svxhost's own output.
    // RELEASE has to be the last: nothing may be sent once the instrument is given back.
    const std::vector<std::string> lines = sim.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SEIZE"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "START"), lines.end());
    EXPECT_EQ(lines.back(), "RELEASE");
}

TEST_F(SvxHostRun, CtrlCStopsAndReleasesTheInstrument) {
    const std::string out = dir.File("out.txt");
    // exec replaces the shell, and env in turn becomes svxhost, so `pid` is svxhost itself and the
    // signal does not stop at a shell. Output goes to a file that can be read while the run is
    // still going.
    const std::string command = "exec env SVX_REGISTRY='" + registry + "' '" SVX_HOST_PATH
                                "' run --vials 1-3 --poll 100 --transcript > '" + out + "' 2>&1";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Bounds the wait. If the run never reaches Running, the signal is sent anyway and the checks
    // below report the failure with the output.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // In the middle of the first vial's run.
    while (svxtest::ReadFile(out).find("run state Running (5)") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    // Waits for the end before the output is read, so the stop and release messages are complete.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string output = svxtest::ReadFile(out);
    // The process has to end by its own exit, not be killed by the signal; 130 is the shell
    // convention of 128 plus SIGINT's 2.
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 130) << output;
    EXPECT_NE(output.find("interrupted: stopping and releasing the instrument"), std::string::npos) << output;
    // After the run's START the sampler was stopped and released.
    const size_t start = output.find("\tSTART");
    ASSERT_NE(start, std::string::npos) << output;
    EXPECT_NE(output.find("\tSTOP", start), std::string::npos) << output;
    EXPECT_NE(output.find("\tRELEASE", start), std::string::npos) << output;
    // An interrupted run must not report itself as a finished sample set.
    EXPECT_EQ(output.find("summary:"), std::string::npos) << output;
}

}  // namespace
