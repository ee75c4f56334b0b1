// The activation path through the module loader, with the test server built
// beside this test: registered into a temporary registry, loaded by path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/tests/ComLeakCheck.h"
#include "platform/tests/testserver/TestServer.h"
#include "testsupport/TestSupport.h"

using namespace plat;
namespace ts = svxtestserver;

namespace {

const std::wstring kServerPath = FromUtf8(SVX_TEST_SERVER_PATH);

// Fn cannot be deduced, so callers name it, and nothing checks it against the export's real
// signature. An unknown name gives null, so a caller that invokes the result at once relies on the
// export being there.
template <class Fn>
Fn ExportOf(InprocServer* server, const char* name) {
    return reinterpret_cast<Fn>(server->Export(name));
}

// Each test gets a freshly registered server. The temporary registry exists before SetUp loads the
// library and lets it write its own keys, and it outlives TearDown, which asks the library about
// leftover objects before the base class finishes.
class ComServer : public svxtest::ComLeakCheck {
protected:
    void SetUp() override {
        ComLeakCheck::SetUp();
        ASSERT_EQ(LoadInprocServer(kServerPath, &m_server), S_OK);
        auto reg = ExportOf<DllRegisterServerFn>(m_server, "DllRegisterServer");
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
    }
    void TearDown() override {
        // The ComPtr locals of a test body are destroyed before TearDown, so a count above zero
        // here means a leaked reference.
        EXPECT_EQ(ExportOf<ts::CountFn>(m_server, ts::kLiveWidgets)(), 0) << "widgets left alive";
        EXPECT_EQ(ExportOf<DllCanUnloadNowFn>(m_server, "DllCanUnloadNow")(), S_OK);
        ComLeakCheck::TearDown();
    }
    // Reads the key's default value, the one with the empty name. The query's status is dropped,
    // so a failed lookup shows only as a wrong text in the caller's comparison.
    std::wstring Inproc(const CLSID& clsid) {
        Value v;
        reg::QueryValue(reg::Root::ClassesRoot, L"CLSID\\" + GuidToString(clsid) + L"\\InprocServer32", L"", v);
        return v.text;
    }
    using Value = reg::Value;

    svxtest::ScopedMemoryRegistry m_registry;
    InprocServer* m_server = nullptr;
};

TEST_F(ComServer, RegistrationNamesTheLibraryByItsFullPath) {
    EXPECT_EQ(Inproc(ts::kClsidWidget), m_server->Path());
    EXPECT_TRUE(IsAbsolutePath(Inproc(ts::kClsidWidget)));
    reg::Value model;
    ASSERT_EQ(reg::QueryValue(reg::Root::ClassesRoot, L"CLSID\\" + GuidToString(ts::kClsidWidget) + L"\\InprocServer32",
                              L"ThreadingModel", model),
              reg::Status::Ok);
    EXPECT_EQ(model.text, L"Both");
    reg::Value appId;
    ASSERT_EQ(reg::QueryValue(reg::Root::ClassesRoot, L"AppID\\SvxTestServer.so", L"AppID", appId), reg::Status::Ok);
    EXPECT_EQ(appId.text, GuidToString(ts::kAppId));
}

TEST_F(ComServer, CreatesByClassIdAndByProgId) {
    ComPtr<ts::ITestWidget> widget;
    ASSERT_EQ(CoCreateInstance(ts::kClsidWidget, nullptr, CLSCTX_INPROC_SERVER, ts::ITestWidget::kIid,
                               widget.PutVoid()),
              S_OK);
    int32_t sum = 0;
    EXPECT_EQ(widget->Add(40, 2, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    BSTR name = nullptr;
    ASSERT_EQ(widget->get_Name(&name), S_OK);
    EXPECT_EQ(BstrText(name), L"widget");
    SysFreeString(name);
    // widget still holds an object, so the library must refuse to go. TearDown expects S_OK from
    // the same export once it is released.
    EXPECT_EQ(ExportOf<DllCanUnloadNowFn>(m_server, "DllCanUnloadNow")(), S_FALSE);

    for (const wchar_t* progId : {ts::kWidgetProgId, ts::kWidgetIndependentProgId}) {
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, ts::kClsidWidget);
    }
    ComPtr<IDispatch> dispatch;
    CLSID clsid;
    // CLSIDFromString takes a ProgID as well as a braced GUID; this call uses the ProgID form.
    ASSERT_EQ(CLSIDFromString(ts::kWidgetIndependentProgId, &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, dispatch.PutVoid()), S_OK);
    ComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(dispatch.As(errorInfo), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(ts::ITestWidget::kIid), S_OK);
    // S_FALSE is a success code, so a SUCCEEDED check could not tell this answer from the one
    // above.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(ComServer, RefusesUnservedClassesAggregationAndFailedConstruction) {
    // The non-null start value makes the null checks below meaningful: they pass only if a failed
    // creation clears the output.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(ts::kClsidUnserved, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    // Registered, but the library does not serve it.
    reg::SetString(reg::Root::ClassesRoot, L"CLSID\\" + GuidToString(ts::kClsidUnserved) + L"\\InprocServer32", L"",
                   m_server->Path());
    // The error has moved on from REGDB_E_CLASSNOTREG: the key is now found and the library
    // reached, and the library's own class lookup fails.
    EXPECT_EQ(CoCreateInstance(ts::kClsidUnserved, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    // The part serves only as a non-null outer object. The aggregating call asks for IID_IUnknown,
    // as COM demands, so the refusal cannot be due to the interface.
    ComPtr<ts::ITestPart> part;
    ASSERT_EQ(CoCreateInstance(ts::kClsidPart, nullptr, CLSCTX_INPROC_SERVER, ts::ITestPart::kIid, part.PutVoid()),
              S_OK);
    EXPECT_EQ(CoCreateInstance(ts::kClsidWidget, part.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);

    // The counter belongs to the library, which stays loaded between tests, so only the difference
    // counts.
    const int releases = ExportOf<ts::CountFn>(m_server, ts::kFinalReleases)();
    ExportOf<ts::SetNextFinalConstructFn>(m_server, ts::kSetNextFinalConstruct)(E_OUTOFMEMORY);
    EXPECT_EQ(CoCreateInstance(ts::kClsidWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);
    // The widget whose construction failed still gets its final release, exactly once: a count of
    // 5 before becomes 6.
    EXPECT_EQ(ExportOf<ts::CountFn>(m_server, ts::kFinalReleases)(), releases + 1);
}

TEST_F(ComServer, LibraryIsLoadedOnceAndKept) {
    const int loads = ExportOf<ts::CountFn>(m_server, ts::kLoadCount)();
    EXPECT_GE(loads, 1);
    InprocServer* again = nullptr;
    ASSERT_EQ(LoadInprocServer(kServerPath, &again), S_OK);
    EXPECT_EQ(again, m_server);
    // Each pass drops its widget before the next, so no object is alive in between. If the library
    // were unloaded then, the next creation would load it again and raise the count.
    for (int i = 0; i < 3; ++i) {
        ComPtr<IUnknown> object;
        ASSERT_EQ(CoCreateInstance(ts::kClsidWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()),
                  S_OK);
    }
    EXPECT_EQ(ExportOf<ts::CountFn>(m_server, ts::kLoadCount)(), loads) << "the load hook ran once";
    EXPECT_EQ(m_server->Export("DllNoSuchExport"), nullptr);
    // dlsym on a library handle also searches the libraries it depends on, so Export has to reject
    // a name that was found elsewhere.
    EXPECT_EQ(m_server->Export("CoCreateInstance"), nullptr) << "a dependency's symbols are not the library's";
}

TEST_F(ComServer, ARequestedDllOpensTheSharedObjectBesideIt) {
    std::wstring asDll = ReplaceExtension(kServerPath, L".DLL");
    EXPECT_EQ(InprocServerFilePath(asDll), kServerPath);
    reg::SetString(reg::Root::ClassesRoot, L"CLSID\\" + GuidToString(ts::kClsidWidget) + L"\\InprocServer32", L"",
                   asDll);
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(ts::kClsidWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()), S_OK);
    reg::SetString(reg::Root::ClassesRoot, L"CLSID\\" + GuidToString(ts::kClsidWidget) + L"\\InprocServer32", L"",
                   L"\"" + asDll + L"\"");
    // object still holds the widget from the first creation. Unless PutVoid lets go of it,
    // TearDown counts a widget left alive.
    EXPECT_EQ(CoCreateInstance(ts::kClsidWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()), S_OK)
        << "a quoted path is the path inside the quotes";
}

TEST_F(ComServer, RelativeAndMissingLibrariesAreNotLoaded) {
    InprocServer* server = nullptr;
    // dlopen would look for a bare name along the system's library search path. Relative paths
    // therefore get an error of their own, distinct from that of an absolute path with no file.
    EXPECT_EQ(LoadInprocServer(L"SVXComTestServer.so", &server), CO_E_DLLNOTFOUND);
    EXPECT_EQ(LoadInprocServer(L"./SVXComTestServer.so", &server), CO_E_DLLNOTFOUND);
    std::wstring why;
    EXPECT_EQ(LoadInprocServer(FolderOf(kServerPath) + L"NoSuchServer.dll", &server, &why), HRESULT_MOD_NOT_FOUND);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(server, nullptr);
}

std::wstring ManyFolders(int count) {
    std::wstring path;
    for (int i = 0; i < count; ++i) path += L"/a";
    return path;
}

// What the registry names is outside input: whatever it holds, nothing hangs,
// nothing but a library is opened, and no other module stands in for it.
TEST_F(ComServer, OddInprocServerPathsAreRefusedWithoutOpeningAnything) {
    svxtest::TempDir dir;
    const std::string fifo = dir.File("Pipe.so");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    { std::ofstream(dir.File("Text.so")) << "not a library"; }
    const std::wstring cases[] = {
        FromUtf8(fifo),                                        // opening it would wait for a writer
        dir.WFile("Text.so"),                                  // a file that is no library
        dir.WPath(),                                           // a folder
        L"/" + std::wstring(100000, L'a') + L".dll",           // longer than any path
        ManyFolders(100000) + L"/Server.dll",                  // and of many components
    };
    for (const std::wstring& path : cases) {
        InprocServer* server = reinterpret_cast<InprocServer*>(1);
        std::wstring why;
        EXPECT_EQ(LoadInprocServer(path, &server, &why), HRESULT_MOD_NOT_FOUND) << ToUtf8(path.substr(0, 80));
        EXPECT_EQ(server, nullptr);
        EXPECT_FALSE(why.empty());
        reg::SetString(reg::Root::ClassesRoot, L"CLSID\\" + GuidToString(ts::kClsidWidget) + L"\\InprocServer32", L"",
                       path);
        void* object = reinterpret_cast<void*>(1);
        // The same path now arrives through the registry, and creation has to pass on the loader's
        // error instead of calling the class unregistered.
        EXPECT_EQ(CoCreateInstance(ts::kClsidWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
                  HRESULT_MOD_NOT_FOUND);
        EXPECT_EQ(object, nullptr);
    }
    // A NUL inside the path would cut it short at dlopen, and dlopen("") is the
    // program itself.
    InprocServer* server = nullptr;
    // The NUL is added as a counted string, since a literal would end at it. The part before it
    // names a library that is already loaded, so a path cut there would load successfully.
    const std::wstring withNul = kServerPath + std::wstring(1, L'\0') + L"tail";
    EXPECT_EQ(LoadInprocServer(withNul, &server), HRESULT_MOD_NOT_FOUND);
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(LoadInprocServer(std::wstring(L"/\0", 2), &server), HRESULT_MOD_NOT_FOUND);
    EXPECT_EQ(server, nullptr);
}

TEST_F(ComServer, LoadHookCanRefuseTheLibrary) {
    svxtest::TempDir dir;
    // Under another path the copy is a library of its own, so its load hook has yet to run, unlike
    // that of the fixture's library.
    const std::string copy = dir.File("Refusing.so");
    std::filesystem::copy_file(SVX_TEST_SERVER_PATH, copy);
    std::filesystem::path refuse = copy + ToUtf8(ts::kRefuseSuffix);
    { std::ofstream(refuse.string()) << "refuse"; }
    InprocServer* server = nullptr;
    EXPECT_EQ(LoadInprocServer(FromUtf8(copy), &server), CO_E_ERRORINDLL);
    EXPECT_EQ(server, nullptr);
    // With the marker gone the same path must load, so a refusal may not be remembered.
    std::filesystem::remove(refuse);
    ASSERT_EQ(LoadInprocServer(FromUtf8(copy), &server), S_OK) << "a refused library may be loaded later";
    EXPECT_NE(server, m_server);
}

TEST_F(ComServer, UnregistrationRemovesTheClassesAndKeepsTheRoots) {
    reg::CreateKey(reg::Root::ClassesRoot, L"CLSID\\{00000000-1111-2222-3333-444444444444}");
    ASSERT_EQ(ExportOf<DllUnregisterServerFn>(m_server, "DllUnregisterServer")(), S_OK);
    for (const std::wstring& key : std::vector<std::wstring>{L"SvxTest.Widget.1", L"SvxTest.Widget", L"SvxTest.Part.1",
                                   L"CLSID\\" + GuidToString(ts::kClsidWidget), L"AppID\\SvxTestServer.so",
                                   L"AppID\\" + GuidToString(ts::kAppId), L"TypeLib\\" + GuidToString(ts::kLibId),
                                   L"Interface\\" + GuidToString(ts::ITestWidget::kIid)})
        EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, key)) << key;
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, L"CLSID\\{00000000-1111-2222-3333-444444444444}"));
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, L"AppID"));
    void* object = nullptr;
    // The library is still in memory, yet creation has to go by the registry and fail.
    EXPECT_EQ(CoCreateInstance(ts::kClsidWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ComServer, InstallPerUserWritesTheUsersClasses) {
    auto install = ExportOf<DllInstallFn>(m_server, "DllInstall");
    ASSERT_NE(install, nullptr);
    // Clears what SetUp registered, so that the keys found below can only come from DllInstall.
    ASSERT_EQ(ExportOf<DllUnregisterServerFn>(m_server, "DllUnregisterServer")(), S_OK);
    ASSERT_EQ(install(1, L"USER"), S_OK);
    // Switched off before the checks, so the last creation shows that a class stored under the
    // user's keys is found without per-user mode.
    reg::SetPerUserClasses(false);
    EXPECT_TRUE(reg::KeyExists(reg::Root::CurrentUser, L"Software\\Classes\\SvxTest.Widget.1"));
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, L"Software\\Classes\\SvxTest.Widget.1"));
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(ts::kClsidWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()), S_OK);
}

}  // namespace
