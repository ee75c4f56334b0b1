// SVXInstrDefs, loaded by path as its installer would: the four exports and the
// registration of its empty type library.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/TypeLib.h"
#include "testsupport/TestSupport.h"

using namespace plat;

namespace {

constexpr reg::Root kRoot = reg::Root::ClassesRoot;
constexpr GUID kLibId = MakeGuid("{C1AB5137-0E79-44A9-AE68-8647E5D837B9}");
// Relative to HKEY_CLASSES_ROOT, as the root is passed separately in each call.
const std::wstring kLibKey = L"TypeLib\\{C1AB5137-0E79-44A9-AE68-8647E5D837B9}";

// Loads the library through its path and calls its exports by pointer, so the tests go through the
// same entry points as an installer.
class InstrDefs : public ::testing::Test {
protected:
    // A failed assertion here ends the set-up and the test body does not run, so the tests can
    // call the four pointers without checking them.
    void SetUp() override {
        ASSERT_EQ(LoadInprocServer(FromUtf8(SVX_INSTRDEFS_PATH), &m_library), S_OK);
        m_register = reinterpret_cast<DllRegisterServerFn>(m_library->Export("DllRegisterServer"));
        m_unregister = reinterpret_cast<DllUnregisterServerFn>(m_library->Export("DllUnregisterServer"));
        m_getClassObject = reinterpret_cast<DllGetClassObjectFn>(m_library->Export("DllGetClassObject"));
        m_canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(m_library->Export("DllCanUnloadNow"));
        ASSERT_TRUE(m_register && m_unregister && m_getClassObject && m_canUnloadNow);
    }
    // Reads the key's default value. The "<missing>" marker keeps an absent value apart from one
    // that is present but empty.
    static std::wstring Text(const std::wstring& key) {
        reg::Value v;
        return reg::QueryValue(kRoot, key, L"", v) == reg::Status::Ok ? v.text : L"<missing>";
    }
    // Every key anywhere under HKEY_CLASSES_ROOT that mentions the library.
    static std::vector<std::wstring> KeysOfTheLibrary() {
        // A depth-first walk with its own stack; the empty string stands for the root itself.
        std::vector<std::wstring> found, stack = {L""};
        while (!stack.empty()) {
            const std::wstring key = stack.back();
            stack.pop_back();
            std::vector<std::wstring> names;
            reg::EnumSubkeys(kRoot, key, names);
            for (const auto& name : names) {
                // The root adds no separator, otherwise each path would begin with a backslash.
                const std::wstring path = key.empty() ? name : key + L"\\" + name;
                // The whole path is compared in upper case, so keys below the library's own key
                // are listed too, however the id was written.
                if (ToUpperAscii(path).find(L"C1AB5137") != std::wstring::npos) found.push_back(path);
                stack.push_back(path);
            }
        }
        return found;
    }

    // Built before SetUp runs, so the registry is already replaced when the library is loaded and
    // registered.
    svxtest::ScopedMemoryRegistry m_registry;
    InprocServer* m_library = nullptr;
    DllRegisterServerFn m_register = nullptr;
    DllUnregisterServerFn m_unregister = nullptr;
    DllGetClassObjectFn m_getClassObject = nullptr;
    DllCanUnloadNowFn m_canUnloadNow = nullptr;
};

TEST_F(InstrDefs, RegisterWritesTheTypeLibraryWithTheModulesPath) {
    ASSERT_EQ(m_register(), S_OK);
    // The key name 409 is the language id 0x409 in hexadecimal without its prefix.
    EXPECT_EQ(Text(kLibKey + L"\\1.0\\409\\win32"), m_library->Path());
    EXPECT_EQ(Text(kLibKey + L"\\1.0"), L"SVXInstrDefs");
    EXPECT_EQ(Text(kLibKey + L"\\1.0\\FLAGS"), L"0");
    const std::wstring folder = FolderOf(m_library->Path());
    // FolderOf keeps the trailing separator and HELPDIR is stored without it, so the last
    // character is cut off.
    EXPECT_EQ(Text(kLibKey + L"\\1.0\\HELPDIR"), folder.substr(0, folder.size() - 1));
    std::wstring path;
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, 1, 0, 0x409, path), S_OK);
    EXPECT_TRUE(IsAbsolutePath(path));
    EXPECT_FALSE(reg::KeyExists(kRoot, L"Interface")) << "an empty library describes no interface";
    EXPECT_FALSE(reg::KeyExists(kRoot, L"CLSID")) << "the library serves no class";
}

TEST_F(InstrDefs, UnregisterLeavesNoKeyAndASecondUnregisterFails) {
    ASSERT_EQ(m_register(), S_OK);
    ASSERT_EQ(m_unregister(), S_OK);
    EXPECT_TRUE(KeysOfTheLibrary().empty());
    // 0x80040200 is SELFREG_E_TYPELIB: the type library step fails first, and the class step is
    // not reached. The cast avoids comparing a signed HRESULT with an unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(m_unregister()), 0x80040200u);
    EXPECT_EQ(m_register(), S_OK) << "registering again after removal works";
    EXPECT_EQ(m_register(), S_OK) << "and twice";
    ASSERT_EQ(m_unregister(), S_OK);
    EXPECT_TRUE(KeysOfTheLibrary().empty());
}

TEST_F(InstrDefs, RegistryWriteFailureGivesTheTypeLibraryError) {
    reg::InjectFailure(reg::Op::Write, 1);
    EXPECT_EQ(static_cast<uint32_t>(m_register()), 0x80040200u);
    // The injected failure is cleared before the registry is walked and before the next
    // registration, which has to succeed.
    reg::ClearFailures();
    EXPECT_TRUE(KeysOfTheLibrary().empty());
    ASSERT_EQ(m_register(), S_OK);
    // Removal is also stopped by a failing write, so the keys from the successful registration
    // must still be there afterwards.
    reg::InjectFailure(reg::Op::Write, 1);
    EXPECT_EQ(static_cast<uint32_t>(m_unregister()), 0x80040200u);
    reg::ClearFailures();
    EXPECT_FALSE(KeysOfTheLibrary().empty()) << "nothing was removed";
}

TEST_F(InstrDefs, ServesNoClass) {
    // The type library's own id is among those asked for, to show that it does not double as a
    // class id.
    const CLSID asked[] = {kLibId, GUID_NULL, MakeGuid("{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}")};
    for (const CLSID& clsid : asked) {
        // A non-null start value proves that the failing call itself sets the result to null.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(static_cast<uint32_t>(m_getClassObject(clsid, IID_IClassFactory, &object)), 0x80040111u)
            << ToUtf8(GuidToString(clsid));
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(m_getClassObject(clsid, IID_IUnknown, &object)), 0x80040111u);
    }
    // A null result pointer gives E_POINTER even though the class is not served either.
    EXPECT_EQ(m_getClassObject(kLibId, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(m_canUnloadNow(), S_OK);
    void* none = nullptr;
    EXPECT_EQ(CoCreateInstance(kLibId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &none), REGDB_E_CLASSNOTREG);
}

TEST_F(InstrDefs, ExportsOnlyTheFourEntryPointsAndItsLoadHook) {
    // DllInstall is absent on purpose of this check: svxregsvr's /i test relies on it and expects
    // exit code 4.
    EXPECT_EQ(m_library->Export("DllInstall"), nullptr);
    EXPECT_NE(m_library->Export(kModuleLoadHookName), nullptr);
    EXPECT_EQ(reinterpret_cast<SvxModuleLoadFn>(m_library->Export(kModuleLoadHookName))(), 1)
        << "the application object starts";
}

}  // namespace
