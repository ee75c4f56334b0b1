// Registration scripts: key trees with NoRemove and ForceRemove, replacements,
// failures; the thread locale.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/Registrar.h"
#include "platform/Registry.h"
#include "testsupport/TestSupport.h"

using namespace plat;
using N = RegNode;

namespace {

constexpr reg::Root kRoot = reg::Root::ClassesRoot;

// The first number is the depth: a row belongs to the nearest earlier row one level up.
// ThreadingModel at depth 3 thus becomes a value of CLSID\{1111...}\InprocServer32. Text between
// percent signs is a replacement, in names as well as in values, and "%%" stands for one percent
// sign.
constexpr RegistrarEntry kScript[] = {
    {0, N::Key, L"Vendor.Thing.1", L"Thing Class"},
    {1, N::Key, L"CLSID", L"{11111111-2222-3333-4444-555555555555}"},
    {0, N::NoRemoveKey, L"CLSID"},
    {1, N::ForceRemoveKey, L"{11111111-2222-3333-4444-555555555555}", L"Thing Class"},
    {2, N::Key, L"InprocServer32", L"%MODULE%"},
    {3, N::Value, L"ThreadingModel", L"Both"},
    {2, N::ForceRemoveKey, L"Programmable"},
    {2, N::Value, L"AppID", L"%APPID%"},
    {0, N::NoRemoveKey, L"AppID"},
    {1, N::Key, L"%APPID%", L"Thing 100%%"},
    {1, N::Key, L"Thing.so"},
    {2, N::Value, L"AppID", L"%APPID%"},
};

const std::wstring kClassKey = L"CLSID\\{11111111-2222-3333-4444-555555555555}";
// Holds the key name as it is after %APPID% has been replaced.
const std::wstring kAppIdKey = L"AppID\\{99999999-2222-3333-4444-555555555555}";

class RegistrarTest : public ::testing::Test {
protected:
    RegistrarTest() {
        m_registrar.AddReplacement(L"MODULE", L"/opt/svx/Thing.so");
        m_registrar.AddReplacement(L"APPID", L"{99999999-2222-3333-4444-555555555555}");
    }
    // An empty name reads the key's default value. Any failure reads as "<missing>", so a key
    // without the value and a key that is not there look alike; tests that care ask Exists as
    // well.
    static std::wstring Text(const std::wstring& key, const std::wstring& name = L"") {
        reg::Value v;
        return reg::QueryValue(kRoot, key, name, v) == reg::Status::Ok ? v.text : L"<missing>";
    }
    static bool Exists(const std::wstring& key) { return reg::KeyExists(kRoot, key); }

    svxtest::ScopedMemoryRegistry m_memory;
    Registrar m_registrar;
};

TEST_F(RegistrarTest, RegisterWritesTheTreeWithReplacements) {
    ASSERT_EQ(m_registrar.Register(kScript), S_OK);
    EXPECT_EQ(Text(L"Vendor.Thing.1"), L"Thing Class");
    EXPECT_EQ(Text(L"Vendor.Thing.1\\CLSID"), L"{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(Text(kClassKey + L"\\InprocServer32"), L"/opt/svx/Thing.so");
    EXPECT_EQ(Text(kClassKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(Text(kClassKey, L"AppID"), L"{99999999-2222-3333-4444-555555555555}");
    // Checked apart from the text, since "<missing>" alone would not show that the key was
    // created.
    EXPECT_TRUE(Exists(kClassKey + L"\\Programmable"));
    EXPECT_EQ(Text(kClassKey + L"\\Programmable"), L"<missing>") << "a key without text gets no default value";
    EXPECT_EQ(Text(kAppIdKey), L"Thing 100%");
    EXPECT_EQ(Text(L"AppID\\Thing.so", L"AppID"), L"{99999999-2222-3333-4444-555555555555}");
    EXPECT_EQ(m_registrar.Register(kScript), S_OK) << "registering again is harmless";
}

TEST_F(RegistrarTest, ForceRemoveClearsStaleSubkeysOnRegistration) {
    // Two leftovers lie inside ForceRemove keys, one inside a plain key and one beside the class
    // under the NoRemove key. Only the first two may go. The nested one also shows that clearing
    // works through more than one level.
    reg::SetString(kRoot, kClassKey + L"\\Stale\\Deeper", L"", L"old");
    reg::SetString(kRoot, kClassKey + L"\\Programmable\\Stale", L"", L"old");
    reg::SetString(kRoot, L"Vendor.Thing.1\\Foreign", L"", L"kept");
    reg::SetString(kRoot, L"CLSID\\{AAAAAAAA-2222-3333-4444-555555555555}", L"", L"other class");
    ASSERT_EQ(m_registrar.Register(kScript), S_OK);
    EXPECT_FALSE(Exists(kClassKey + L"\\Stale"));
    EXPECT_FALSE(Exists(kClassKey + L"\\Programmable\\Stale"));
    EXPECT_TRUE(Exists(kClassKey + L"\\InprocServer32"));
    EXPECT_EQ(Text(L"Vendor.Thing.1\\Foreign"), L"kept") << "a plain key is not cleared";
    EXPECT_EQ(Text(L"CLSID\\{AAAAAAAA-2222-3333-4444-555555555555}"), L"other class");
}

TEST_F(RegistrarTest, UnregisterLeavesNoRemoveRootsAndOthersKeys) {
    reg::SetString(kRoot, L"CLSID\\{AAAAAAAA-2222-3333-4444-555555555555}", L"", L"other class");
    ASSERT_EQ(m_registrar.Register(kScript), S_OK);
    // These keys are added after Register, because registering would clear the one inside the
    // ForceRemove key.
    reg::SetString(kRoot, kClassKey + L"\\AddedLater", L"", L"x");  // inside a ForceRemove key
    reg::SetString(kRoot, kAppIdKey + L"\\Foreign", L"", L"kept");  // inside a plain key
    // A foreign value, in contrast to the foreign subkeys above, does not save its key.
    reg::SetString(kRoot, L"AppID\\Thing.so", L"Other", L"value");
    ASSERT_EQ(m_registrar.Unregister(kScript), S_OK);

    EXPECT_FALSE(Exists(L"Vendor.Thing.1"));
    EXPECT_TRUE(Exists(kClassKey + L"\\AddedLater"))
        << "ForceRemove acts on registration only: a key with someone else's subkey stays";
    EXPECT_FALSE(Exists(kClassKey + L"\\InprocServer32"));
    EXPECT_FALSE(Exists(kClassKey + L"\\Programmable"));
    // The class key stays because of the foreign subkey, but the value the script wrote in it is
    // still deleted.
    EXPECT_EQ(Text(kClassKey, L"AppID"), L"<missing>");
    EXPECT_TRUE(Exists(L"CLSID"));
    EXPECT_TRUE(Exists(L"AppID"));
    EXPECT_EQ(Text(L"CLSID\\{AAAAAAAA-2222-3333-4444-555555555555}"), L"other class");
    EXPECT_TRUE(Exists(kAppIdKey + L"\\Foreign")) << "a key with someone else's subkey stays";
    EXPECT_FALSE(Exists(L"AppID\\Thing.so")) << "a plain key without subkeys goes, foreign values too";
    EXPECT_EQ(m_registrar.Unregister(kScript), S_OK) << "unregistering what is not there is harmless";
}

TEST_F(RegistrarTest, NoRemoveKeyLosesOnlyItsScriptValues) {
    constexpr RegistrarEntry script[] = {
        {0, N::NoRemoveKey, L"Settings"},
        {1, N::Value, L"Mine", L"1"},
    };
    // Puts a foreign value in the key first, so that the test can tell deleting the script's own
    // values from emptying the key.
    reg::SetString(kRoot, L"Settings", L"Theirs", L"2");
    ASSERT_EQ(m_registrar.Register(script), S_OK);
    ASSERT_EQ(m_registrar.Unregister(script), S_OK);
    EXPECT_EQ(Text(L"Settings", L"Mine"), L"<missing>");
    EXPECT_EQ(Text(L"Settings", L"Theirs"), L"2");
}

TEST_F(RegistrarTest, BadScriptsAreRefusedBeforeAnythingIsWritten) {
    // The valid row comes first on purpose: code that wrote row by row would have created "Good"
    // before it met the bad one.
    constexpr RegistrarEntry unknownReplacement[] = {
        {0, N::Key, L"Good"},
        {0, N::Key, L"Bad", L"%NOSUCH%"},
    };
    constexpr RegistrarEntry loneMarker[] = {{0, N::Key, L"Good", L"50%"}};
    // Depth goes from 0 to 2, so the second key has no parent at depth 1.
    constexpr RegistrarEntry skipsLevel[] = {{0, N::Key, L"Good"}, {2, N::Key, L"Deep"}};
    constexpr RegistrarEntry valueAtTop[] = {{0, N::Value, L"Name", L"x"}};
    // A value cannot have children, even where the depths themselves run on without a gap.
    constexpr RegistrarEntry childOfValue[] = {{0, N::Key, L"Good"}, {1, N::Value, L"V"}, {2, N::Key, L"K"}};
    // Each row names a single key, so a backslash in a name is refused; deeper keys need rows of
    // their own.
    constexpr RegistrarEntry pathInName[] = {{0, N::Key, L"Good\\Sub"}};
    constexpr RegistrarEntry emptyName[] = {{0, N::Key, L""}};
    const std::span<const RegistrarEntry> scripts[] = {unknownReplacement, loneMarker, skipsLevel, valueAtTop,
                                                       childOfValue, pathInName, emptyName};
    for (size_t i = 0; i < std::size(scripts); ++i) {
        EXPECT_EQ(m_registrar.Register(scripts[i]), E_INVALIDARG) << i;
        // Removal checks the script in the same way, so a bad script cannot take keys away either.
        EXPECT_EQ(m_registrar.Unregister(scripts[i]), E_INVALIDARG) << i;
        EXPECT_FALSE(Exists(L"Good")) << i;
    }
}

TEST_F(RegistrarTest, RegistryFailureGivesItsResultAndWritesNothing) {
    // No status is given here, and the failure comes out as access denied. The later call names
    // IoError to show that the registry's own status decides the result.
    reg::InjectFailure(reg::Op::Write, 1);
    EXPECT_EQ(m_registrar.Register(kScript), E_ACCESSDENIED);
    // The injected failure is lifted before the registry is used again, since the next Register
    // has to succeed.
    reg::ClearFailures();
    EXPECT_FALSE(Exists(L"Vendor.Thing.1"));
    EXPECT_FALSE(Exists(kClassKey));

    ASSERT_EQ(m_registrar.Register(kScript), S_OK);
    // Removing counts as a write too, so the same kind of failure stops Unregister.
    reg::InjectFailure(reg::Op::Write, 1, reg::Status::IoError);
    EXPECT_EQ(m_registrar.Unregister(kScript), MakeHResult(0x800703F8u));
    reg::ClearFailures();
    EXPECT_TRUE(Exists(kClassKey)) << "nothing was removed";
}

TEST(RegistrarFile, ScriptsRoundTripThroughARegistryFile) {
    svxtest::ScopedFileRegistry file;
    Registrar registrar;
    registrar.AddReplacement(L"MODULE", L"/opt/svx/Thing.so");
    registrar.AddReplacement(L"APPID", L"{99999999-2222-3333-4444-555555555555}");
    ASSERT_EQ(registrar.Register(kScript), S_OK);
    // The file is read while the registry is still in use, so Register must have written its
    // changes out by the time it returns.
    const std::string written = svxtest::ReadFile(file.FilePath());
    EXPECT_NE(written.find("Thing.so"), std::string::npos);
    EXPECT_TRUE(reg::KeyExists(kRoot, kClassKey + L"\\InprocServer32"));
    ASSERT_EQ(registrar.Unregister(kScript), S_OK);
    EXPECT_FALSE(reg::KeyExists(kRoot, kClassKey));
    // The class goes but its NoRemove parent stays, as it does with the registry in memory.
    EXPECT_TRUE(reg::KeyExists(kRoot, L"CLSID"));
}

TEST(RegistryResults, MapToWindowsCodes) {
    struct Case { reg::Status status; uint32_t hr; };
    // The failure codes are 0x80070000 plus a Windows error number: 0xEA, or 234, gives
    // 0x800700EA. AccessDenied and HasSubkeys share error 5, so the status cannot be recovered
    // from the result.
    const Case cases[] = {
        {reg::Status::Ok, 0}, {reg::Status::NotFound, 0x80070002}, {reg::Status::AccessDenied, 0x80070005},
        {reg::Status::HasSubkeys, 0x80070005}, {reg::Status::MoreData, 0x800700EA},
        {reg::Status::Malformed, 0x800703F1}, {reg::Status::IoError, 0x800703F8},
    };
    for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(HResultFromRegistry(c.status)), c.hr);
}

TEST(ThreadLocale, ScopeSetsTheSystemDefaultAndRestoresOnEveryPath) {
    // Sets a known locale first, so that the checks after each scope have a value to find again.
    ASSERT_TRUE(SetThreadLocale(0x0407));
    {
        ScopedSystemThreadLocale scope;
        EXPECT_EQ(GetThreadLocale(), GetSystemDefaultLCID());
    }
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
    try {
        // The exception leaves this block by unwinding, so the restoring has to happen in the
        // destructor.
        ScopedSystemThreadLocale scope;
        throw std::runtime_error("registration failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
    // Zero is refused, and a refused call must leave the current locale as it was.
    EXPECT_FALSE(SetThreadLocale(0));
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
    // The setting belongs to the thread and outlasts the test, so later tests on this thread start
    // from the system default.
    SetThreadLocale(GetSystemDefaultLCID());
}

}  // namespace
