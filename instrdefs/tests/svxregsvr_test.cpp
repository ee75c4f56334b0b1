// svxregsvr with SVXInstrDefs against the registry file named in the
// environment, as the README shows it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/TestSupport.h"

namespace {

using svxtest::ProcessResult;

// Runs svxregsvr with SVX_REGISTRY naming `registry`; stdout and stderr together.
// `folder`: the current folder of the command ("" for this process's).
ProcessResult RegSvr(const std::string& registry, const std::string& arguments, const std::string& folder = "") {
    // The shell applies the folder change and the SVX_REGISTRY setting to this one command, so the
    // test process keeps its own folder and environment. Folder, registry and program paths are
    // quoted here, but `arguments` is inserted as it stands: callers must quote any path in it.
    const std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") + "SVX_REGISTRY='" + registry +
                                "' '" SVX_REGSVR_PATH "' " + arguments + " 2>&1";
    return svxtest::RunCommand(command);
}

// Used both to build commands and in the expected messages, because svxregsvr repeats the library
// name as it was given.
const std::string kLibrary = SVX_INSTRDEFS_PATH;

class RegSvrInstrDefs : public ::testing::Test {
protected:
    // Must stay declared before m_registry, whose initializer calls it. Each test gets a new
    // fixture and so its own folder.
    svxtest::TempDir m_dir;
    std::string m_registry = m_dir.File("registry.reg");
};

// Three separate processes run in turn, and the registry file is what carries the registration
// from one to the next.
TEST_F(RegSvrInstrDefs, RegistersAndUnregistersInTheNamedFile) {
    ProcessResult reg = RegSvr(m_registry, "'" + kLibrary + "'");
    EXPECT_EQ(reg.exitCode, 0) << reg.output;
    EXPECT_NE(reg.output.find("DllRegisterServer in " + kLibrary + " succeeded."), std::string::npos) << reg.output;
    const std::string file = svxtest::ReadFile(m_registry);
    // The closing bracket ties the match to the end of a key line. Version 1.0 and language 409
    // are those of the library's kTypeLib.
    EXPECT_NE(file.find("{C1AB5137-0E79-44A9-AE68-8647E5D837B9}\\1.0\\409\\win32]"), std::string::npos) << file;
    EXPECT_NE(file.find("SVXInstrDefs.so"), std::string::npos);

    ProcessResult unreg = RegSvr(m_registry, "/u '" + kLibrary + "'");
    EXPECT_EQ(unreg.exitCode, 0) << unreg.output;
    EXPECT_NE(unreg.output.find("DllUnregisterServer in " + kLibrary + " succeeded."), std::string::npos);
    EXPECT_EQ(svxtest::ReadFile(m_registry).find("C1AB5137"), std::string::npos);

    // With the type library already gone, UnRegisterTypeLib fails and the library returns
    // SELFREG_E_TYPELIB, which is 0x80040200; svxregsvr prints that code and exits with 5.
    ProcessResult again = RegSvr(m_registry, "/u '" + kLibrary + "'");
    EXPECT_EQ(again.exitCode, 5);
    EXPECT_NE(again.output.find("DllUnregisterServer in " + kLibrary + " failed.\nReturn code was: 0x80040200"),
              std::string::npos)
        << again.output;
}

TEST_F(RegSvrInstrDefs, SilentDllNameAndRelativePath) {
    // This run also makes the registration that the second half of the test removes. Since stderr
    // is merged into the output, an empty text proves both streams silent.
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

// The exit code tells the stages apart: 1 for the arguments, 3 for loading the library, 4 for
// finding the entry point. "/x" alone names no library either, yet the flag is what gets reported.
// The last case works because SVXInstrDefs exports no DllInstall.
TEST_F(RegSvrInstrDefs, ReportsBadArgumentsMissingLibrariesAndMissingEntryPoints) {
    struct Case { std::string arguments; int exitCode; std::string message; };
    const Case cases[] = {
        {"", 1, "No library was given."},
        {"-x '" + kLibrary + "'", 1, "Unrecognized flag: -x"},
        {"/x", 1, "Unrecognized flag: /x"},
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

// A registry that already holds values of other types under other keys, one of
// them a type library beside the one SVXInstrDefs registers, written as regedit
// writes them.
const std::string kForeignRegistry =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes]\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TypeLib]\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TypeLib\\{00020430-0000-0000-C000-000000000046}]\n"
    "\"Stamp\"=hex:1c,0b,8e,5d,01,00,00,00\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n"
    "\"Path\"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,46,00,69,00,6c,\\\n"
    "  00,65,00,73,00,25,00,5c,00,56,00,65,00,6e,00,64,00,6f,00,72,00,5c,00,62,00,\\\n"
    "  69,00,6e,00,00,00\n"
    "\"Recent\"=hex(7):43,00,3a,00,5c,00,61,00,2e,00,78,00,6d,00,6c,00,00,00,44,00,3a,\\\n"
    "  00,5c,00,62,00,2e,00,78,00,6d,00,6c,00,00,00,00,00\n"
    "\"Blob\"=hex:00,25,4a,6f,94,b9,de,03,28,4d,72,97,bc,e1,06,2b,50,75,9a,bf,e4,09,\\\n"
    "  2e,53,78,9d,c2,e7,0c,31\n"
    "\"Total\"=hex(b):00,10,00,00,00,00,00,00\n"
    "\"Name\"=\"Vendor tool\"\n\n"
    "[HKEY_CURRENT_USER\\Software]\n\n"
    "[HKEY_CURRENT_USER\\Software\\Vendor]\n"
    "\"Placement\"=hex:2c,00,00,00,00,00,00,00,01,00,00,00,ff,ff,ff,ff,ff,ff,ff,ff,ff,\\\n"
    "  ff,ff,ff,ff,ff,ff,ff,20,00,00,00,40,00,00,00,20,03,00,00,58,02,00,00\n\n";

// Registers into a file that already has content, checks that the old sections survive, then
// unregisters and expects the original file back.
TEST_F(RegSvrInstrDefs, LeavesValuesOfOtherTypesByteForByte) {
    {
        // The block closes the stream, so the whole text is on disk before svxregsvr reads it.
        // Binary mode keeps the line ends as written for the comparison at the end.
        std::ofstream out(m_registry, std::ios::binary);
        out << kForeignRegistry;
    }
    ProcessResult reg = RegSvr(m_registry, "'" + kLibrary + "'");
    ASSERT_EQ(reg.exitCode, 0) << reg.output;
    const std::string registered = svxtest::ReadFile(m_registry);
    // The search starts at "\TypeLib" because the parent keys written above are spelt "SOFTWARE",
    // whereas the next test's machine key is spelt "Software".
    EXPECT_NE(registered.find("\\TypeLib\\{C1AB5137-0E79-44A9-AE68-8647E5D837B9}\\1.0\\409\\win32]"), std::string::npos)
        << registered;
    // Every foreign key's section is there as it was.
    for (size_t at = kForeignRegistry.find("\n["); at != std::string::npos; at = kForeignRegistry.find("\n[", at + 1)) {
        // `at` is the line end before the bracket. With `at` 10 and the blank line found at 50, 40
        // characters from 11 are taken, through the line end at 50, so the last value must match
        // to its end.
        const std::string section = kForeignRegistry.substr(at + 1, kForeignRegistry.find("\n\n", at + 1) - at);
        // Keys without values are passed over here; the comparison of the whole file below covers
        // them.
        if (section.find('=') != std::string::npos) {
            EXPECT_NE(registered.find(section), std::string::npos) << section << "\n--- in ---\n" << registered;
        }
    }

    ProcessResult unreg = RegSvr(m_registry, "/u '" + kLibrary + "'");
    ASSERT_EQ(unreg.exitCode, 0) << unreg.output;
    // Full equality also demands the same key order, the same wrapping of the hex lines and no
    // leftover of the library's own keys.
    EXPECT_EQ(svxtest::ReadFile(m_registry), kForeignRegistry);
}

// The sections of the file whose key starts with `prefix`, in file order.
std::string SectionsUnder(const std::string& file, const std::string& prefix) {
    // `prefix` has no closing bracket, so the subkeys of a key are collected with it. A match
    // needs a line end before the bracket, which the header line of a registry file provides. The
    // result is empty when nothing matches.
    std::string out;
    for (size_t at = file.find("\n[" + prefix); at != std::string::npos; at = file.find("\n[" + prefix, at + 1)) {
        const size_t end = file.find("\n[", at + 1);
        // The cut runs up to and including the line end before the next key, and the last section
        // takes the rest of the file. Blank lines are therefore part of what is compared.
        out += file.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
    }
    return out;
}

// A per-user registration of the same type library (as DllInstall "user" of
// another installation would have made it): unregistering the machine's copy
// leaves no machine key of the library and the user's copy byte for byte.
TEST_F(RegSvrInstrDefs, UnregisteringLeavesAPerUserCopyAsItWas) {
    const std::string machine = "HKEY_LOCAL_MACHINE\\Software\\Classes\\TypeLib\\{C1AB5137-0E79-44A9-AE68-8647E5D837B9}";
    const std::string user = "HKEY_CURRENT_USER\\Software\\Classes\\TypeLib\\{C1AB5137-0E79-44A9-AE68-8647E5D837B9}";
    {
        std::ofstream out(m_registry, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\n\n"
            << "[" << user << "]\n\n"
            << "[" << user << "\\1.0]\n@=\"SVXInstrDefs\"\n\n"
            << "[" << user << "\\1.0\\409]\n\n"
            << "[" << user << "\\1.0\\409\\win32]\n@=\"/home/user/Empower/Bin/SVXInstrDefs.so\"\n\n"
            << "[" << user << "\\1.0\\FLAGS]\n@=\"0\"\n\n"
            << "[" << user << "\\1.0\\HELPDIR]\n@=\"/home/user/Empower/Bin\"\n\n";
    }
    // Taken from the file with the same function as the later text, so both are cut alike.
    const std::string before = SectionsUnder(svxtest::ReadFile(m_registry), user);
    // Without this, two empty texts would compare equal below and the test would pass having
    // checked nothing.
    ASSERT_NE(before.find("win32]"), std::string::npos) << before;

    ProcessResult reg = RegSvr(m_registry, "'" + kLibrary + "'");
    ASSERT_EQ(reg.exitCode, 0) << reg.output;
    // Shows that the machine's copy was really written, so that its absence later is the work of
    // unregistering.
    ASSERT_NE(svxtest::ReadFile(m_registry).find("[" + machine + "\\1.0\\409\\win32]"), std::string::npos);

    ProcessResult unreg = RegSvr(m_registry, "/u '" + kLibrary + "'");
    ASSERT_EQ(unreg.exitCode, 0) << unreg.output;
    const std::string after = svxtest::ReadFile(m_registry);
    // The key is searched without a closing bracket, so a leftover subkey such as "\1.0" would
    // fail the test too.
    EXPECT_EQ(after.find(machine), std::string::npos) << after;
    EXPECT_EQ(SectionsUnder(after, user), before) << after;
}

}  // namespace
