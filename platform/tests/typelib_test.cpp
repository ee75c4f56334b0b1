// Type-library registration: the keys written and removed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Registry.h"
#include "platform/TypeLib.h"
#include "testsupport/TestSupport.h"

using namespace plat;

namespace {

// Lookups through this root see the classes of both the user's and the machine's store, so the
// test on separate stores checks under Software\Classes instead.
constexpr reg::Root kRoot = reg::Root::ClassesRoot;
constexpr GUID kLibId = MakeGuid("{24694652-9916-48D3-8D18-78EBA48AF927}");
constexpr IID kDualIid = MakeGuid("{FEAEBE61-5CED-456E-8252-046D1A770E5F}");
// Differs from kDualIid in the last digit alone (60 against 5F), so a key made for the wrong
// interface shows up as a near miss.
constexpr IID kPlainIid = MakeGuid("{FEAEBE61-5CED-456E-8252-046D1A770E60}");

// The last field marks a dual interface. The first entry is expected to get an Interface key and
// the second to get none, and its null help text goes with that.
constexpr TypeLibInterface kInterfaces[] = {
    {kDualIid, L"INQSVXInstr", L"INQSVXInstr Interface", true},
    {kPlainIid, L"IPlain", nullptr, false},
};
// Listed so that the registration test can show that a class in the library's description still
// produces no CLSID key.
constexpr TypeLibClass kClasses[] = {
    {MakeGuid("{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}"), L"NQSVXInstr", L"NQSVXInstr Class"},
};
// The numbers are major version 1, minor version 0 and locale 0x409, which end up in the key path
// as "1.0" and "409".
constexpr TypeLibInfo kLib = {kLibId, 1, 0, 0x409, L"SVXInstrumentLib", L"SVXInstrument 1.0 Type Library",
                              kInterfaces, kClasses};

// Keep this above kVersionKey, which is built from it at start-up: globals of one file are
// initialised from top to bottom.
const std::wstring kLibKey = L"TypeLib\\{24694652-9916-48D3-8D18-78EBA48AF927}";
const std::wstring kVersionKey = kLibKey + L"\\1.0";
const std::wstring kInterfaceKey = L"Interface\\{FEAEBE61-5CED-456E-8252-046D1A770E5F}";

// gtest builds a new fixture for each test, so m_memory lives for one test and no test may count
// on keys written by another.
class TypeLibTest : public ::testing::Test {
protected:
    // A failed query gives "<missing>" rather than empty text, so an absent value cannot pass for
    // one that was written empty.
    static std::wstring Text(const std::wstring& key, const std::wstring& name = L"") {
        reg::Value v;
        return reg::QueryValue(kRoot, key, name, v) == reg::Status::Ok ? v.text : L"<missing>";
    }
    static bool Exists(const std::wstring& key) { return reg::KeyExists(kRoot, key); }
    svxtest::ScopedMemoryRegistry m_memory;
};

TEST_F(TypeLibTest, RegistrationWritesTheUsualKeys) {
    ASSERT_EQ(RegisterTypeLib(kLib, L"/opt/svx/SVXInstrument.so"), S_OK);
    EXPECT_EQ(Text(kVersionKey), L"SVXInstrument 1.0 Type Library");
    // The locale is a subkey in hex without a prefix, 0x409 giving "409", and the platform key
    // below it is "win32" even for a .so file.
    EXPECT_EQ(Text(kVersionKey + L"\\409\\win32"), L"/opt/svx/SVXInstrument.so");
    EXPECT_EQ(Text(kVersionKey + L"\\FLAGS"), L"0");
    // No help folder is passed here, so it comes from the library's path:
    // /opt/svx/SVXInstrument.so gives /opt/svx. The next test passes one and gets that back.
    EXPECT_EQ(Text(kVersionKey + L"\\HELPDIR"), L"/opt/svx");
    EXPECT_EQ(Text(kInterfaceKey), L"INQSVXInstr");
    // This is the system's own marshaler for OLE Automation interfaces. It works from the type
    // library, which is why the TypeLib subkey with its version must be there too.
    EXPECT_EQ(Text(kInterfaceKey + L"\\ProxyStubClsid32"), L"{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(Text(kInterfaceKey + L"\\ProxyStubClsid"), L"{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(Text(kInterfaceKey + L"\\TypeLib"), L"{24694652-9916-48D3-8D18-78EBA48AF927}");
    EXPECT_EQ(Text(kInterfaceKey + L"\\TypeLib", L"Version"), L"1.0");
    EXPECT_FALSE(Exists(L"Interface\\{FEAEBE61-5CED-456E-8252-046D1A770E60}")) << "only dual interfaces";
    EXPECT_FALSE(Exists(L"CLSID")) << "classes are not registered by the type library";

    std::wstring path;
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, 1, 0, 0x409, path), S_OK);
    EXPECT_EQ(path, L"/opt/svx/SVXInstrument.so");
    // Locale 0 in the query finds the copy registered under 0x409, while asking for major version
    // 2 on the next line fails although 1.0 is present.
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, 1, 0, 0, path), S_OK) << "any locale serves";
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, 2, 0, 0, path), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(TypeLibTest, VersionAndLocaleAreWrittenInHex) {
    TypeLibInfo lib = kLib;
    // Both numbers are above 9 so that hex and decimal differ: 10 and 11 must give "a.b", where
    // decimal would give "10.11".
    lib.major = 10;
    lib.minor = 11;
    lib.lcid = 0;
    lib.helpString = nullptr;
    ASSERT_EQ(RegisterTypeLib(lib, L"/x/y.so", L"/help"), S_OK);
    EXPECT_EQ(Text(kLibKey + L"\\a.b"), L"SVXInstrumentLib") << "the name when there is no help text";
    EXPECT_EQ(Text(kLibKey + L"\\a.b\\0\\win32"), L"/x/y.so");
    EXPECT_EQ(Text(kLibKey + L"\\a.b\\HELPDIR"), L"/help");
    EXPECT_EQ(TypeLibVersionKey(kLibId, 10, 11), kLibKey + L"\\a.b");
}

TEST_F(TypeLibTest, UnregisteringWithLocaleZeroRemovesEveryKeyOfTheLibrary) {
    // An interface that names a different library in its TypeLib key. Unregistering has to compare
    // that value before it deletes an Interface key, or it would take this one as well.
    reg::SetString(kRoot, L"Interface\\{00000000-AAAA-BBBB-CCCC-DDDDDDDDDDDD}\\TypeLib", L"",
                   L"{00000000-1111-2222-3333-444444444444}");
    ASSERT_EQ(RegisterTypeLib(kLib, L"/opt/svx/SVXInstrument.so"), S_OK);
    ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0), S_OK);
    EXPECT_FALSE(Exists(kLibKey));
    EXPECT_FALSE(Exists(kInterfaceKey));
    EXPECT_TRUE(Exists(L"Interface\\{00000000-AAAA-BBBB-CCCC-DDDDDDDDDDDD}")) << "another library's interface";
    // A second attempt finds nothing left and says so, rather than returning S_OK again.
    EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(TypeLibTest, UnregisteringOneLocaleKeepsTheOthersAndOtherVersions) {
    ASSERT_EQ(RegisterTypeLib(kLib, L"/opt/svx/SVXInstrument.so"), S_OK);
    TypeLibInfo german = kLib;
    german.lcid = 0x407;
    ASSERT_EQ(RegisterTypeLib(german, L"/opt/svx/SVXInstrumentDEU.so"), S_OK);
    TypeLibInfo second = kLib;
    second.major = 2;
    // Version 2.0 is registered without interfaces. With them it would write its own version into
    // the shared interface key, which has to stay tied to 1.0 for the checks below.
    second.interfaces = {};
    ASSERT_EQ(RegisterTypeLib(second, L"/opt/svx/SVXInstrument2.so"), S_OK);

    // Locale 0x411 was never registered. The call must fail and leave 0x409 in place, which the
    // next line relies on.
    EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0x411), TYPE_E_LIBNOTREGISTERED);
    ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0x409), S_OK);
    EXPECT_FALSE(Exists(kVersionKey + L"\\409"));
    EXPECT_EQ(Text(kVersionKey + L"\\407\\win32"), L"/opt/svx/SVXInstrumentDEU.so");
    EXPECT_TRUE(Exists(kInterfaceKey)) << "the version is still registered in another locale";

    // 0x407 is the last locale of 1.0, so the version key and the interface go with it. The
    // library key stays until 2.0 is unregistered too.
    ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0x407), S_OK);
    EXPECT_FALSE(Exists(kVersionKey));
    EXPECT_FALSE(Exists(kInterfaceKey));
    EXPECT_EQ(Text(kLibKey + L"\\2.0\\409\\win32"), L"/opt/svx/SVXInstrument2.so");
    ASSERT_EQ(UnRegisterTypeLib(kLibId, 2, 0, 0), S_OK);
    EXPECT_FALSE(Exists(kLibKey));
}

// A per-user registration of the same library is the user's: unregistering the
// machine's copy leaves no machine key behind and the user's copy as it was,
// and the other way round.
TEST_F(TypeLibTest, EachStoresCopyIsUnregisteredOnItsOwn) {
    const std::wstring stored = L"Software\\Classes\\";
    // Looks into one store directly. A check through kRoot could be satisfied by the copy in the
    // other store and hide a wrong deletion.
    const auto storeHolds = [&](reg::Root store, const std::wstring& key) { return reg::KeyExists(store, stored + key); };
    for (bool perUserFirst : {false, true}) {
        SCOPED_TRACE(perUserFirst ? "the user's copy unregistered" : "the machine's copy unregistered");
        reg::SetPerUserClasses(true);
        ASSERT_EQ(RegisterTypeLib(kLib, L"/home/u/SVXInstrument.so"), S_OK);
        reg::SetPerUserClasses(false);
        ASSERT_EQ(RegisterTypeLib(kLib, L"/opt/svx/SVXInstrument.so"), S_OK);

        const reg::Root gone = perUserFirst ? reg::Root::CurrentUser : reg::Root::LocalMachine;
        const reg::Root kept = perUserFirst ? reg::Root::LocalMachine : reg::Root::CurrentUser;
        // The switch picks the store that registering and unregistering work on: true for
        // CurrentUser, false for LocalMachine. In the first pass it is false, so the machine's
        // copy goes and the user's copy must stay.
        reg::SetPerUserClasses(perUserFirst);
        ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0), S_OK);
        EXPECT_FALSE(storeHolds(gone, kLibKey));
        EXPECT_FALSE(storeHolds(gone, kInterfaceKey));
        EXPECT_TRUE(storeHolds(kept, kVersionKey + L"\\409\\win32"));
        EXPECT_TRUE(storeHolds(kept, kInterfaceKey));
        // Only the other store holds it now: nothing of it is registered here.
        EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0), TYPE_E_LIBNOTREGISTERED);
        EXPECT_TRUE(storeHolds(kept, kLibKey));

        // Turns to the store that was kept, so that both copies are gone before the next pass,
        // which shares the same registry.
        reg::SetPerUserClasses(!perUserFirst);
        ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0), S_OK);
        EXPECT_FALSE(Exists(kLibKey));
        EXPECT_FALSE(Exists(kInterfaceKey));
        reg::SetPerUserClasses(false);
    }
}

TEST_F(TypeLibTest, RegistryFailuresGiveRegistryAccess) {
    // A registration that fails on a write must report it and leave no library key behind, so the
    // later registration starts from nothing.
    reg::InjectFailure(reg::Op::Write, 1);
    EXPECT_EQ(RegisterTypeLib(kLib, L"/opt/svx/SVXInstrument.so"), TYPE_E_REGISTRYACCESS);
    reg::ClearFailures();
    EXPECT_FALSE(Exists(kLibKey));
    ASSERT_EQ(RegisterTypeLib(kLib, L"/opt/svx/SVXInstrument.so"), S_OK);
    reg::InjectFailure(reg::Op::Write, 1);
    // Removing keys is hit by the same kind of injected failure as writing them. The version key
    // has to survive, so the library still counts as registered and can be unregistered later.
    EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0), TYPE_E_REGISTRYACCESS);
    reg::ClearFailures();
    EXPECT_TRUE(Exists(kVersionKey));
    EXPECT_EQ(RegisterTypeLib(kLib, L""), E_INVALIDARG);
}

}  // namespace
