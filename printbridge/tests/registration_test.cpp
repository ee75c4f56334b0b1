// HSPrintBridge's self-registration: exactly its class script and type library,
// no application identifier, nothing for the driver's HSReportDriverCLSID;
// unregistration, DllInstall's per-user switch and a failing registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registrar.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"

using namespace plat;

namespace {

constexpr wchar_t kClassKey[] = L"CLSID\\{84F3BB69-24C3-441E-BE9E-25D530377CDC}";

// Every key and value below `key` of `root`, one a line, sorted.
std::vector<std::wstring> Dump(reg::Root root, const std::wstring& key = L"") {
    std::vector<std::wstring> lines;
    // An explicit stack stands in for recursion. The order in which keys are popped does not
    // matter, because the lines are sorted before they are returned.
    std::vector<std::wstring> stack = {key};
    while (!stack.empty()) {
        const std::wstring k = stack.back();
        stack.pop_back();
        std::vector<std::wstring> names;
        // The empty key stands for the root itself: it gets no line and its values are not read,
        // but its subkeys are still walked, and their paths start without a backslash.
        if (!k.empty()) {
            lines.push_back(k);
            reg::EnumValues(root, k, names);
            for (const std::wstring& name : names) {
                reg::Value v;
                reg::QueryValue(root, k, name, v);
                // A key's default value has an empty name and is shown as @, so the type library's
                // name reads "...\1.0 | @=HSPrintBridgeLib".
                lines.push_back(k + L" | " + (name.empty() ? L"@" : name) + L"=" + v.text);
            }
        }
        // The list is used again for subkeys. A value name left in it would be pushed on the stack
        // as if it were a key.
        names.clear();
        reg::EnumSubkeys(root, k, names);
        for (const std::wstring& name : names) stack.push_back(k.empty() ? name : k + L"\\" + name);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Ends each line with a newline, so an empty list gives an empty string, which the tests compare
// with L"".
std::wstring Joined(const std::vector<std::wstring>& lines) {
    std::wstring s;
    for (const std::wstring& l : lines) s += l + L"\n";
    return s;
}

// Googletest builds a new fixture for each test, and m_registry is constructed with it, before
// SetUp runs. Its scope therefore covers loading the library as well as the whole test body.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        InprocServer* server = nullptr;
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may use m_path
        // and the three function pointers without checking them.
        ASSERT_EQ(LoadInprocServer(FromUtf8(SVX_PRINTBRIDGE_PATH), &server), S_OK);
        m_path = server->Path();
        // The casts are not checked by the compiler: the three function types must match the
        // signatures the library really exports.
        m_register = reinterpret_cast<DllRegisterServerFn>(server->Export("DllRegisterServer"));
        m_unregister = reinterpret_cast<DllUnregisterServerFn>(server->Export("DllUnregisterServer"));
        m_install = reinterpret_cast<DllInstallFn>(server->Export("DllInstall"));
        ASSERT_TRUE(m_register && m_unregister && m_install);
    }
    // The keys the registration writes, as HKEY_CLASSES_ROOT shows them.
    std::vector<std::wstring> Expected() const {
        const std::wstring cls = kClassKey;
        const std::wstring lib = L"TypeLib\\{0085D90F-8352-4BF3-9573-76358B96094F}";
        // HELPDIR is expected without the trailing separator, so the last character of this folder
        // is cut off below.
        const std::wstring folder = FolderOf(m_path);
        // Dump gives each key a line of its own, so keys without a value, such as CLSID,
        // Programmable and 409, have to be listed too.
        std::vector<std::wstring> lines = {
            L"CLSID",
            cls,
            cls + L" | @=PrintReport_InterfaceHS Class",
            cls + L"\\InprocServer32",
            cls + L"\\InprocServer32 | @=" + m_path,
            cls + L"\\InprocServer32 | ThreadingModel=Both",
            cls + L"\\ProgID",
            cls + L"\\ProgID | @=PrintReport_InterfaceHS.1",
            cls + L"\\Programmable",
            cls + L"\\TypeLib",
            cls + L"\\TypeLib | @={0085D90F-8352-4BF3-9573-76358B96094F}",
            cls + L"\\Version",
            cls + L"\\Version | @=1.0",
            cls + L"\\VersionIndependentProgID",
            cls + L"\\VersionIndependentProgID | @=PrintReport_InterfaceHS",
            L"PrintReport_InterfaceHS",
            L"PrintReport_InterfaceHS | @=PrintReport_InterfaceHS Class",
            L"PrintReport_InterfaceHS\\CurVer",
            L"PrintReport_InterfaceHS\\CurVer | @=PrintReport_InterfaceHS.1",
            L"PrintReport_InterfaceHS.1",
            L"PrintReport_InterfaceHS.1 | @=PrintReport_InterfaceHS Class",
            L"PrintReport_InterfaceHS.1\\CLSID",
            L"PrintReport_InterfaceHS.1\\CLSID | @={84F3BB69-24C3-441E-BE9E-25D530377CDC}",
            L"TypeLib",
            lib,
            lib + L"\\1.0",
            lib + L"\\1.0 | @=HSPrintBridgeLib",
            lib + L"\\1.0\\409",
            lib + L"\\1.0\\409\\win32",
            lib + L"\\1.0\\409\\win32 | @=" + m_path,
            lib + L"\\1.0\\FLAGS",
            lib + L"\\1.0\\FLAGS | @=0",
            lib + L"\\1.0\\HELPDIR",
            lib + L"\\1.0\\HELPDIR | @=" + folder.substr(0, folder.size() - 1),
        };
        // Dump sorts in the same way, so the list above can follow the key structure instead of
        // the alphabet.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    svxtest::ScopedMemoryRegistry m_registry;
    std::wstring m_path;
    DllRegisterServerFn m_register = nullptr;
    DllUnregisterServerFn m_unregister = nullptr;
    DllInstallFn m_install = nullptr;
};

// Comparing the whole dump makes a surplus key fail the test just as a missing one does.
TEST_F(Registration, RegisterWritesExactlyTheClassScriptAndTheTypeLibrary) {
    ASSERT_EQ(m_register(), S_OK);
    EXPECT_EQ(Joined(Dump(reg::Root::ClassesRoot)), Joined(Expected()));
    std::vector<std::wstring> machine = Dump(reg::Root::LocalMachine);
    // Machine-wide classes live under Software\Classes and were already compared through
    // ClassesRoot. They are taken out here together with their parent key Software, so whatever
    // remains was written elsewhere. rfind with position 0 matches only at the start of a line.
    machine.erase(std::remove_if(machine.begin(), machine.end(),
                                 [](const std::wstring& l) { return l.rfind(L"Software\\Classes", 0) == 0 ||
                                                                    l == L"Software"; }),
                  machine.end());
    EXPECT_EQ(Joined(machine), L"") << "no AppID, no HSReportDriverCLSID, nothing outside the classes";
    EXPECT_TRUE(Dump(reg::Root::CurrentUser).empty());
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, L"AppID"));
    CLSID clsid;
    // The version-independent key has a CurVer but no CLSID subkey, so this lookup has to go by
    // way of PrintReport_InterfaceHS.1.
    EXPECT_EQ(CLSIDFromProgID(L"PrintReport_InterfaceHS", &clsid), S_OK);
    EXPECT_EQ(GuidToString(clsid), L"{84F3BB69-24C3-441E-BE9E-25D530377CDC}");
}

TEST_F(Registration, RegisterReplacesTheClassKeyWholeAndKeepsTheThreadLocale) {
    const std::wstring cls = kClassKey;
    // One stale key lies directly under the class key, the other under Programmable, which
    // registration writes itself. Both vanish only if the old tree is deleted before writing; the
    // foreign class shows that the deletion stops at this class.
    reg::SetString(reg::Root::ClassesRoot, cls + L"\\Stale", L"", L"old");
    reg::SetString(reg::Root::ClassesRoot, cls + L"\\Programmable\\Stale", L"", L"old");
    reg::SetString(reg::Root::ClassesRoot, L"CLSID\\{00000000-1111-2222-3333-444444444444}", L"", L"someone else");
    ASSERT_TRUE(SetThreadLocale(0x407));
    ASSERT_EQ(m_register(), S_OK);
    EXPECT_EQ(GetThreadLocale(), 0x407u);
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, cls + L"\\Stale"));
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, cls + L"\\Programmable\\Stale"));
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, L"CLSID\\{00000000-1111-2222-3333-444444444444}"));
    // The locale belongs to the thread, which later tests share.
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT_ID);
}

TEST_F(Registration, UnregisterRemovesEverythingButTheClsidRoot) {
    reg::SetString(reg::Root::ClassesRoot, L"CLSID\\{00000000-1111-2222-3333-444444444444}", L"", L"someone else");
    ASSERT_EQ(m_register(), S_OK);
    ASSERT_EQ(m_unregister(), S_OK);
    EXPECT_EQ(Joined(Dump(reg::Root::ClassesRoot)),
              L"CLSID\nCLSID\\{00000000-1111-2222-3333-444444444444}\n"
              L"CLSID\\{00000000-1111-2222-3333-444444444444} | @=someone else\n"
              L"TypeLib\n")
        << "the roots stay, as on the system";
    // Removing a registration that is gone must report failure, and that failure must not stand in
    // the way of a new registration.
    const HRESULT again = m_unregister();
    EXPECT_TRUE(FAILED(again)) << "nothing left to remove: " << ToUtf8(FormatHResult(again));
    EXPECT_EQ(m_register(), S_OK) << "registering again works";
}

TEST_F(Registration, DllInstallRegistersPerUserOnlyForTheWholeWordUser) {
    struct Case {
        const wchar_t* commandLine;
        bool perUser;
    } const cases[] = {
        {L"user", true}, {L"USER", true}, {L"uSeR", true}, {L"userx", false}, {L"use", false},
        {L" user", false}, {L"", false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine ? ToUtf8(c.commandLine) : "(null)");
        // Each case gets a registry of its own, so keys left by one case cannot satisfy the checks
        // of the next.
        svxtest::ScopedMemoryRegistry registry;
        ASSERT_EQ(m_install(1, c.commandLine), S_OK);
        const std::wstring key = std::wstring(L"Software\\Classes\\") + kClassKey;
        EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, key), c.perUser);
        EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, key), !c.perUser);
        // Uninstalling takes the same command line, so that it looks where the install wrote.
        // ClassesRoot shows user and machine classes together, so the checks below cover both
        // places.
        EXPECT_EQ(m_install(0, c.commandLine), S_OK);
        EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, kClassKey));
        EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, L"PrintReport_InterfaceHS"));
    }
}

TEST_F(Registration, AFailedInstallReturnsTheRegistrationFailureAndLeavesNothing) {
    ASSERT_TRUE(SetThreadLocale(0x407));
    reg::InjectFailure(reg::Op::Write, 1);
    const HRESULT hr = m_install(1, nullptr);
    // The injected failure is lifted before the checks and before any later registry work.
    reg::ClearFailures();
    // HRESULT is signed; the cast allows a comparison with the unsigned literal.
    EXPECT_EQ(static_cast<uint32_t>(hr), 0x80070005u);
    EXPECT_EQ(GetThreadLocale(), 0x407u);
    EXPECT_EQ(Joined(Dump(reg::Root::ClassesRoot)), L"");
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT_ID);
}

TEST_F(Registration, SvxregsvrRegistersAndUnregistersTheLibrary) {
    // The tool runs as a process of its own and could not reach a registry in this process's
    // memory. Both sides therefore use a file, whose path the child receives in SVX_REGISTRY.
    svxtest::ScopedFileRegistry registry;
    const std::string env = "SVX_REGISTRY='" + registry.FilePath() + "' ";
    const std::string library = std::string(" '") + SVX_PRINTBRIDGE_PATH + "'";
    EXPECT_EQ(svxtest::RunCommand(env + SVX_REGSVR_PATH + library).exitCode, 0);
    EXPECT_EQ(Joined(Dump(reg::Root::ClassesRoot)), Joined(Expected()));
    EXPECT_EQ(svxtest::RunCommand(env + SVX_REGSVR_PATH + " /u" + library).exitCode, 0);
    EXPECT_EQ(Joined(Dump(reg::Root::ClassesRoot)), L"CLSID\nTypeLib\n");
}

}  // namespace
