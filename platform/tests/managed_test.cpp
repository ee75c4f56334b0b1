// The managed run time's stand-in: assemblies loaded from a path, objects and
// their interfaces, and loading by name through the assembly-resolve handlers.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/Managed.h"
#include "platform/Text.h"
#include "platform/tests/testassembly/TestAssembly.h"
#include "testsupport/TestSupport.h"

using namespace plat;
using namespace plat::clr;
namespace ta = svxtestassembly;

namespace {

// Both paths come in as macros from the build, as narrow UTF-8 text, and are widened once here
// because the loader takes wide strings.
const std::wstring kAssemblyPath = FromUtf8(SVX_TEST_ASSEMBLY_PATH);
const std::wstring kServerPath = FromUtf8(SVX_TEST_SERVER_PATH);

// Two handlers, added to the process's domain once; each test says what they answer.
std::vector<std::wstring> g_calls;
// An empty function means that the handler declines, by returning null. A test sets one or both
// before it calls Load.
std::function<const Assembly*(const ResolveEventArgs&)> g_firstAnswer, g_secondAnswer;

// The call is recorded before the answer runs, so g_calls shows that the handler was reached even
// when the answer declines or throws.
const Assembly* First(const AppDomain* sender, const ResolveEventArgs& args) {
    EXPECT_EQ(sender, &AppDomain::CurrentDomain());
    g_calls.push_back(L"first " + args.Name);
    return g_firstAnswer ? g_firstAnswer(args) : nullptr;
}
const Assembly* Second(const AppDomain*, const ResolveEventArgs& args) {
    g_calls.push_back(L"second " + args.Name);
    return g_secondAnswer ? g_secondAnswer(args) : nullptr;
}
const Assembly* Nobody(const AppDomain*, const ResolveEventArgs&) { return nullptr; }

// Looks a function up in the library file behind a loaded assembly. The cast is unchecked, so Fn
// must match the signature the library really exports. If the library cannot be loaded, the check
// fails without ending the test and the result is null.
template <class Fn>
Fn ExportOf(const Assembly& assembly, const char* name) {
    InprocServer* library = nullptr;
    EXPECT_EQ(LoadInprocServer(assembly.Location(), &library), S_OK);
    return library ? reinterpret_cast<Fn>(library->Export(name)) : nullptr;
}

class Managed : public ::testing::Test {
protected:
    void SetUp() override {
        // Handlers cannot be taken off again and duplicates are not merged, so adding them in each
        // SetUp would make one Load call First several times and spoil the exact comparison of
        // g_calls.
        static std::once_flag once;
        std::call_once(once, [] {
            AppDomain::CurrentDomain().AddAssemblyResolve(&First);
            AppDomain::CurrentDomain().AddAssemblyResolve(&Second);
        });
        g_calls.clear();
        // The answers are globals and would otherwise carry over from the test that ran before.
        g_firstAnswer = nullptr;
        g_secondAnswer = nullptr;
    }
    // Repeated calls give the same object, which is why the tests compare addresses to identify
    // the assembly.
    static const Assembly& TestAssembly() { return Assembly::LoadFrom(kAssemblyPath); }
};

TEST_F(Managed, LoadFromTakesOnlyAnAbsolutePathToAnAssembly) {
    EXPECT_THROW(Assembly::LoadFrom(L"SVXTestAssembly.so"), FileNotFoundException);
    EXPECT_THROW(Assembly::LoadFrom(L"/nonexistent/SVXTestAssembly.dll"), FileNotFoundException);
    EXPECT_THROW(Assembly::LoadFrom(L""), FileNotFoundException);
    // This file exists, so the failure is one of loading and not of finding. The two exception
    // types keep these cases apart.
    EXPECT_THROW(Assembly::LoadFrom(kServerPath), FileLoadException) << "a COM server exports no factory";
    svxtest::TempDir dir;
    // The file is written as Junk.so but asked for as Junk.dll. Getting FileLoadException shows
    // that the name was mapped to the .so file, since an unmapped name would not be found. The
    // unnamed stream closes at the end of the statement, so the text is on disk before the load.
    std::ofstream(dir.File("Junk.so")) << "not a library";
    EXPECT_THROW(Assembly::LoadFrom(dir.WFile("Junk.dll")), FileLoadException);
    try {
        Assembly::LoadFrom(L"/nonexistent/X.dll");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(L"/nonexistent/X.dll"), std::wstring::npos) << e.Message();
    }
}

TEST_F(Managed, LoadFromGivesOneAssemblyPerFileWhetherNamedDllOrSo) {
    const Assembly& assembly = TestAssembly();
    EXPECT_EQ(assembly.FullName(), ta::kFullName);
    EXPECT_EQ(assembly.SimpleName(), L"SVXTestAssembly");
    EXPECT_EQ(assembly.Location(), kAssemblyPath);
    // Cuts the three characters of ".so", so "/x/SVXTestAssembly.so" becomes
    // "/x/SVXTestAssembly.DLL". Upper case checks that the extension is matched without regard to
    // case.
    const std::wstring asDll = kAssemblyPath.substr(0, kAssemblyPath.size() - 3) + L".DLL";
    EXPECT_EQ(&Assembly::LoadFrom(asDll), &assembly);
}

TEST_F(Managed, ObjectsLiveAsLongAsAHandleAndAnswerForTheirInterfaces) {
    const Assembly& assembly = TestAssembly();
    auto live = ExportOf<ta::CountFn>(assembly, ta::kLiveObjects);
    auto disposals = ExportOf<ta::CountFn>(assembly, ta::kDisposals);
    ASSERT_TRUE(live && disposals);
    // Disposals are a running total, so the test compares with a starting value. Live objects are
    // compared with 1 and 0 outright, so no other test may leave an object behind.
    const int disposedBefore = disposals();
    {
        std::shared_ptr<Object> object = assembly.CreateInstance(ta::kGreeterType);
        std::shared_ptr<Object> second = object;
        ASSERT_EQ(live(), 1);
        // As gives a raw pointer that does not keep the object alive. It may be used only while
        // one of the two handles exists.
        ta::IGreeter* greeter = As<ta::IGreeter>(object.get());
        ASSERT_NE(greeter, nullptr);
        EXPECT_EQ(greeter->Greet(L"world"), L"Hello, world");
        IDisposable* disposable = As<IDisposable>(object.get());
        ASSERT_NE(disposable, nullptr);
        // Dispose is only a call on the object and does not end its life: the live count is still
        // 1 after it.
        disposable->Dispose();
        EXPECT_EQ(disposals(), disposedBefore + 1);
        object.reset();
        EXPECT_EQ(live(), 1) << "the second handle keeps it";
    }
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(As<ta::IGreeter>(nullptr), nullptr);
}

TEST_F(Managed, CreateInstanceReportsAnUnknownTypeAndPassesOnTheConstructorsFailure) {
    const Assembly& assembly = TestAssembly();
    EXPECT_THROW(assembly.CreateInstance(L"NoSuchType"), TypeLoadException);
    EXPECT_THROW(assembly.CreateInstance(ta::kThrowingType), std::runtime_error);
    // Neither failed creation may leave a counted object behind.
    EXPECT_EQ(ExportOf<ta::CountFn>(assembly, ta::kLiveObjects)(), 0);
}

TEST_F(Managed, LoadByNameAsksTheHandlersInTheirOrderUntilOneAnswers) {
    const std::wstring name = L"SVXTestAssembly, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";
    g_secondAnswer = [](const ResolveEventArgs&) { return &TestAssembly(); };
    EXPECT_EQ(&AppDomain::CurrentDomain().Load(name), &TestAssembly());
    // Ends the test if an entry is missing, because the next lines index both.
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], L"first " + name);
    EXPECT_EQ(g_calls[1], L"second " + name);

    g_calls.clear();
    // The second answer is still set from above, so only the end of the search after the first
    // answer can keep "second" out of g_calls.
    g_firstAnswer = [](const ResolveEventArgs&) { return &TestAssembly(); };
    EXPECT_EQ(&AppDomain::CurrentDomain().Load(L"svxtestassembly"), &TestAssembly())
        << "simple names compare without regard to case";
    EXPECT_EQ(g_calls, std::vector<std::wstring>{L"first svxtestassembly"}) << "the first answer ends the search";
}

TEST_F(Managed, LoadByNameFailsWhenNoHandlerAnswersWithThatAssembly) {
    EXPECT_THROW(AppDomain::CurrentDomain().Load(L"HSNothing, Version=1.0.0.0"), FileNotFoundException);
    // The handler now answers each request with the test assembly, whatever name was asked for, so
    // the domain must compare names itself.
    g_firstAnswer = [](const ResolveEventArgs&) { return &TestAssembly(); };
    try {
        AppDomain::CurrentDomain().Load(L"OtherAssembly, Version=1.0.0.0");
        FAIL() << "an assembly of another name does not answer the request";
    } catch (const FileNotFoundException& e) {
        EXPECT_NE(e.Message().find(L"OtherAssembly"), std::wstring::npos);
    }
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and not fit the function type. The handler's own exception must reach the caller unchanged.
    g_firstAnswer = [](const ResolveEventArgs&) -> const Assembly* { throw std::logic_error("handler fails"); };
    EXPECT_THROW(AppDomain::CurrentDomain().Load(L"SVXTestAssembly"), std::logic_error);
}

TEST_F(Managed, HandlersAreNeverMergedOrRemoved) {
    AppDomain& domain = AppDomain::CurrentDomain();
    const size_t before = domain.AssemblyResolveHandlerCount();
    domain.AddAssemblyResolve(&Nobody);
    // The same function counts twice and null is ignored, which gives before + 2. Both entries
    // stay in the domain for later tests, where they do no harm because Nobody declines.
    domain.AddAssemblyResolve(&Nobody);
    domain.AddAssemblyResolve(nullptr);
    EXPECT_EQ(domain.AssemblyResolveHandlerCount(), before + 2);
}

TEST(ManagedPaths, SimpleNameAndCombine) {
    EXPECT_EQ(SimpleNameOf(L"HSReportEngine, Version=3.3.1.420, Culture=neutral"), L"HSReportEngine");
    EXPECT_EQ(SimpleNameOf(L"HSReportEngine"), L"HSReportEngine");
    EXPECT_EQ(SimpleNameOf(L",x"), L"");
    // A separator is added only where the folder lacks one, in the style the folder uses. "C:"
    // gets none, and a file that is itself rooted, such as "D:\X.dll", replaces the folder
    // altogether.
    struct Case {
        const wchar_t* folder;
        const wchar_t* file;
        const wchar_t* combined;
    } const cases[] = {
        {L"C:\\Empower\\Instruments\\", L"X.dll", L"C:\\Empower\\Instruments\\X.dll"},
        {L"C:\\Empower\\Instruments", L"X.dll", L"C:\\Empower\\Instruments\\X.dll"},
        {L"/opt/Empower/Instruments/", L"X.dll", L"/opt/Empower/Instruments/X.dll"},
        {L"C:", L"X.dll", L"C:X.dll"},
        {L"", L"X.dll", L"X.dll"},
        {L"C:\\a", L"", L"C:\\a"},
        {L"C:\\a", L"\\b\\X.dll", L"\\b\\X.dll"},
        {L"C:\\a", L"D:\\X.dll", L"D:\\X.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(std::wstring(c.folder) + L" + " + c.file));
        EXPECT_EQ(PathCombine(c.folder, c.file), c.combined);
    }
}

TEST(ManagedConsole, WriteLineWritesUtf8AndALineEnd) {
    ::testing::internal::CaptureStdout();
    // U+00B5 is one wide character but two bytes in UTF-8, C2 B5, so a plain narrowing of the text
    // would fail here.
    ConsoleWriteLine(L"TRYING \u00b5");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TRYING \xc2\xb5\n");
}

}  // namespace
