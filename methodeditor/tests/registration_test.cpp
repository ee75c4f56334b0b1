// Both builds, loaded as their installer loads them, registered in one
// registry file; the unregistration of either.
#include <gtest/gtest.h>

#include <string>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/TypeLib.h"
#include "testsupport/TestSupport.h"

#include "EditorRegistration.h"
#include "ModelProfile.h"

using namespace plat;

namespace {

// Loads two control libraries, calls the registration functions they export and reads the
// resulting keys back from a registry kept in a file. The fixture resolves the exports first; the
// tests then register and unregister in varying order and compare the keys through two helpers,
// one for a complete registration and one for its absence. Class, ProgID and type library keys
// belong to one build, but the property-page class is common to both. That key therefore depends
// on which build acted last, and it is checked apart from the helpers. The type library test needs
// no registry and reads the descriptions directly.
constexpr reg::Root kRoot = reg::Root::ClassesRoot;

// The profile and path are given at construction; the library and the two function pointers stay
// null until SetUp fills them. The key functions use the profile alone, so they do not depend on
// the library being loaded.
struct Build {
    const editor::ModelProfile* profile;
    const char* path;
    InprocServer* library = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;

    std::wstring ClassKey() const { return L"CLSID\\" + GuidToString(profile->controlClsid); }
    std::wstring LibKey() const { return L"TypeLib\\" + GuidToString(profile->typeLibId); }
};

class Registration : public testing::Test {
protected:
    void SetUp() override {
        // Iterates over pointers because the loaded handles have to end up in the members; a list
        // of Build values would fill copies.
        for (Build* build : {&m_heron, &m_lark}) {
            ASSERT_EQ(LoadInprocServer(FromUtf8(build->path), &build->library), S_OK) << build->path;
            // Export gives an untyped address, so the cast has to match the real signature of the
            // function.
            build->registerServer =
                reinterpret_cast<DllRegisterServerFn>(build->library->Export("DllRegisterServer"));
            build->unregisterServer =
                reinterpret_cast<DllUnregisterServerFn>(build->library->Export("DllUnregisterServer"));
            ASSERT_TRUE(build->registerServer && build->unregisterServer);
            // These two exports are only checked for presence and are not called here.
            ASSERT_TRUE(build->library->Export("DllGetClassObject") && build->library->Export("DllCanUnloadNow"));
        }
    }
    // An empty name reads the default value of the key. A failed read gives "<missing>", so a
    // comparison fails with a readable text instead of matching an empty value.
    static std::wstring Text(const std::wstring& key, const wchar_t* name = L"") {
        reg::Value v;
        return reg::QueryValue(kRoot, key, name, v) == reg::Status::Ok ? v.text : L"<missing>";
    }
    void ExpectRegistered(const Build& build) {
        SCOPED_TRACE(ToUtf8(build.profile->deliverable));
        const std::wstring key = build.ClassKey();
        // Expected paths come from the loaded library itself, not from the path that was passed to
        // the loader.
        const std::wstring path = build.library->Path();
        // The control names of the two builds share no pattern, so the name is chosen by the
        // address of the profile. A copied profile would be taken for Lark.
        EXPECT_EQ(Text(key), build.profile == &editor::kHeron ? L"SVXMethodEditorHeron Control"
                                                              : L"MethodEditorHSLark Control");
        EXPECT_EQ(Text(key + L"\\ProgID"), build.profile->progId);
        EXPECT_EQ(Text(key + L"\\InprocServer32"), path);
        EXPECT_EQ(Text(key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        EXPECT_TRUE(reg::KeyExists(kRoot, key + L"\\Insertable"));
        EXPECT_TRUE(reg::KeyExists(kRoot, key + L"\\Control"));
        EXPECT_EQ(Text(key + L"\\ToolboxBitmap32"), path + L", 1");
        EXPECT_EQ(Text(key + L"\\MiscStatus"), L"0");
        EXPECT_EQ(Text(key + L"\\MiscStatus\\1"), L"131473");
        EXPECT_EQ(Text(key + L"\\TypeLib"), GuidToString(build.profile->typeLibId));
        EXPECT_EQ(Text(key + L"\\Version"), L"1.0");
        // Comparing two lookups would also pass if both were missing; the check of the class name
        // above rules that out.
        EXPECT_EQ(Text(build.profile->progId), Text(key));
        EXPECT_EQ(Text(std::wstring(build.profile->progId) + L"\\CLSID"), GuidToString(build.profile->controlClsid));
        EXPECT_EQ(Text(build.LibKey() + L"\\1.0"), L"SVXMethodEditor ActiveX Control module.");
        EXPECT_EQ(Text(build.LibKey() + L"\\1.0\\409\\win32"), path);
    }
    // Leaves out the property-page class, since that key is not specific to one build; the caller
    // checks it.
    void ExpectGone(const Build& build) {
        SCOPED_TRACE(ToUtf8(build.profile->deliverable));
        EXPECT_FALSE(reg::KeyExists(kRoot, build.ClassKey()));
        EXPECT_FALSE(reg::KeyExists(kRoot, build.profile->progId));
        EXPECT_FALSE(reg::KeyExists(kRoot, build.LibKey()));
    }

    // Declared ahead of the builds, so the file registry is in place before a library is loaded
    // and goes away after them.
    svxtest::ScopedFileRegistry m_registry;
    Build m_heron{&editor::kHeron, SVX_EDITOR_HERON_PATH};
    Build m_lark{&editor::kLark, SVX_EDITOR_LARK_PATH};
    const std::wstring m_pageKey = L"CLSID\\" + GuidToString(editor::kPropPageClsid);
};

// The type library both builds describe: the dispinterface's members 1 to 5
// with their help strings, the event interface without members, the help file.
TEST(EditorTypeLib, DeclaresTheControlsMembersAndTheHelpFile) {
    // By DISPID from 1; each a method returning long, helped as "NAME Exposed Method".
    const std::wstring expected[] = {L"EditMethod", L"ValidateAndReturn", L"EditFunction", L"CancelEdit",
                                     L"IsModified"};
    for (const editor::ModelProfile* profile : {&editor::kHeron, &editor::kLark}) {
        SCOPED_TRACE(ToUtf8(profile->deliverable));
        const TypeLibInfo& lib = editor::TypeLibOf(*profile);
        EXPECT_EQ(std::wstring(lib.name), L"SVXMethodEditorLib");
        // Has to stop the test here, because building a string from a null pointer is undefined.
        // The size checks below guard the indexing in the same way.
        ASSERT_NE(lib.helpFile, nullptr);
        EXPECT_EQ(std::wstring(lib.helpFile), L"SVXMethodEditor.hlp");
        ASSERT_EQ(lib.interfaces.size(), 2u);
        const TypeLibInterface& dispatch = lib.interfaces[0];
        EXPECT_EQ(dispatch.iid, editor::kDispatchIid);
        ASSERT_EQ(dispatch.members.size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i) {
            const TypeLibMember& m = dispatch.members[i];
            // Ties the order in the list to the identifiers: index 0 must carry 1 and index 4 must
            // carry 5.
            EXPECT_EQ(m.dispid, DISPID(i + 1));
            EXPECT_EQ(std::wstring(m.name), expected[i]);
            // rfind with start 0 returns 0 only if the declaration begins with the text, here
            // "long EditMethod(" for the first member. The bracket keeps a longer name with the
            // same beginning from passing.
            EXPECT_EQ(std::wstring(m.declaration).rfind(L"long " + expected[i] + L"(", 0), 0u) << ToUtf8(m.declaration);
            ASSERT_NE(m.helpString, nullptr);
            EXPECT_EQ(std::wstring(m.helpString), expected[i] + L" Exposed Method");
        }
        EXPECT_EQ(lib.interfaces[1].iid, editor::kEventsIid);
        EXPECT_TRUE(lib.interfaces[1].members.empty()) << "the control fires no events";
    }
}

TEST_F(Registration, BothBuildsSideBySideInOneRegistryFile) {
    ASSERT_EQ(m_heron.registerServer(), S_OK);
    // Lark has to come second, because the page class is expected below to point to its library.
    ASSERT_EQ(m_lark.registerServer(), S_OK);
    ExpectRegistered(m_heron);
    ExpectRegistered(m_lark);
    // One property-page class for both: the build registered last serves it.
    EXPECT_EQ(Text(m_pageKey), L"SVXMethodEditor Property Page");
    EXPECT_EQ(Text(m_pageKey + L"\\InprocServer32"), m_lark.library->Path());
    // The registration is in the file, not only in memory.
    const std::string file = svxtest::ReadFile(m_registry.FilePath());
    EXPECT_NE(file.find("Waters.SVXMethodEditorHeronCtrl.1"), std::string::npos);
    EXPECT_NE(file.find("Waters.SVXMethodEditorLarkCtrl.1"), std::string::npos);
}

TEST_F(Registration, UnregisteringEitherBuildLeavesTheOtherRegistered) {
    // Each pass ends with both builds unregistered, so the second one starts from fresh
    // registrations with the roles swapped.
    for (const bool heronFirst : {true, false}) {
        SCOPED_TRACE(heronFirst ? "Heron unregistered" : "Lark unregistered");
        ASSERT_EQ(m_heron.registerServer(), S_OK);
        ASSERT_EQ(m_lark.registerServer(), S_OK);
        // References, so the calls below go to the libraries that SetUp loaded.
        Build& gone = heronFirst ? m_heron : m_lark;
        Build& kept = heronFirst ? m_lark : m_heron;
        ASSERT_EQ(gone.unregisterServer(), S_OK);
        ExpectGone(gone);
        ExpectRegistered(kept);
        // Each build unregisters every class it registers, the shared page too.
        EXPECT_FALSE(reg::KeyExists(kRoot, m_pageKey));
        // The cast is needed because HRESULT is signed and a failure code is negative, while the
        // literal is unsigned.
        EXPECT_EQ(static_cast<uint32_t>(gone.unregisterServer()), 0x80040200u) << "its type library is gone";
        // Succeeds although the shared page class was already removed with the other build, so a
        // missing class key must not count as a failure.
        ASSERT_EQ(kept.unregisterServer(), S_OK);
        ExpectGone(kept);
        EXPECT_TRUE(reg::KeyExists(kRoot, L"CLSID")) << "the CLSID key itself stays";
    }
}

TEST_F(Registration, RegistryFailuresGiveTheSelfRegistrationErrors) {
    // Makes the first registry write fail. The type library is registered first, so its error code
    // is the one returned.
    reg::InjectFailure(reg::Op::Write, 1);
    EXPECT_EQ(static_cast<uint32_t>(m_heron.registerServer()), 0x80040200u);
    // Clears the injected failure before the next one is set, so that the count of 2 starts
    // afresh.
    reg::ClearFailures();
    reg::InjectFailure(reg::Op::Write, 2);  // the type library passes, the control class fails
    EXPECT_EQ(static_cast<uint32_t>(m_heron.registerServer()), 0x80040201u);
    reg::ClearFailures();
    // A full registration must succeed after the two broken attempts, whatever keys they left
    // behind.
    ASSERT_EQ(m_heron.registerServer(), S_OK);
    // Heron is registered at this point, so the error shows that Lark looks for its own type
    // library and not for just any.
    EXPECT_EQ(static_cast<uint32_t>(m_lark.unregisterServer()), 0x80040200u) << "never registered";
}

}  // namespace
