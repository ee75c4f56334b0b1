// Self-registration of SVXInstrument: the keys and values it writes under
// HKEY_CLASSES_ROOT, their removal, a registry failure, and svxregsvr on the
// library as its installer runs it.
#include "driver_fixture.h"

#include "platform/Files.h"
#include "platform/Registrar.h"

using namespace plat;
using drivertest::DriverExport;
using drivertest::DriverLibrary;

namespace {

constexpr reg::Root kRoot = reg::Root::ClassesRoot;
using RegisterFn = HRESULT (*)();

// Every key under HKEY_CLASSES_ROOT as "key" and every value as
// "key|name=text" ("@" for the default value), sorted.
std::vector<std::string> Tree()
{
    // Walks the registry with an explicit stack instead of recursion. Each key is listed even if
    // it holds no value, so a comparison with Expected also finds superfluous empty keys.
    std::vector<std::string> out;
    std::vector<std::wstring> stack = {L""};
    while (!stack.empty()) {
        const std::wstring key = stack.back();
        stack.pop_back();
        // The empty path is the starting point, the root itself. It is neither listed nor searched
        // for values; only its subkeys are followed.
        if (!key.empty()) {
            out.push_back(ToUtf8(key));
            std::vector<std::wstring> values;
            reg::EnumValues(kRoot, key, values);
            for (const std::wstring& name : values) {
                reg::Value v;
                reg::QueryValue(kRoot, key, name, v);
                // The default value has an empty name and is written as "@". The value AppID below
                // AppID\SVXInstrument.DLL becomes "AppID\SVXInstrument.DLL|AppID={...}".
                out.push_back(ToUtf8(key + L"|" + (name.empty() ? L"@" : name) + L"=" + v.text));
            }
        }
        std::vector<std::wstring> names;
        reg::EnumSubkeys(kRoot, key, names);
        for (const std::wstring& name : names)
            stack.push_back(key.empty() ? name : key + L"\\" + name);
    }
    // The order of the walk depends on the stack and on the enumeration, so both this list and the
    // expected one are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
}

// The complete tree after a registration into an empty registry. The module's path is a parameter
// because it is written twice, as the in-process server and as the type library's file.
std::vector<std::string> Expected(const std::string& module)
{
    const std::string clsid = "CLSID\\{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}";
    const std::string lib = "TypeLib\\{24694652-9916-48D3-8D18-78EBA48AF927}";
    const std::string itf = "Interface\\{FEAEBE61-5CED-456E-8252-046D1A770E5F}";
    // The part before the last slash, expected as the help directory: "/opt/lib/driver.so" gives
    // "/opt/lib". The separator is a forward slash, unlike the backslashes in the keys.
    std::string folder = module.substr(0, module.rfind('/'));
    // Keys and values are separate entries, and a key without a value has only its own line, as
    // Programmable does. A new key in the registration therefore needs one line for itself and one
    // for each value.
    std::vector<std::string> keys = {
        "AppID",
        "AppID\\{685C3B03-2DC6-47A3-9494-C4A5F447CFDD}",
        "AppID\\{685C3B03-2DC6-47A3-9494-C4A5F447CFDD}|@=SVXInstrument",
        "AppID\\SVXInstrument.DLL",
        "AppID\\SVXInstrument.DLL|AppID={685C3B03-2DC6-47A3-9494-C4A5F447CFDD}",
        "SVXInstrument.NQSVXInstr.1",
        "SVXInstrument.NQSVXInstr.1|@=NQSVXInstr Class",
        "SVXInstrument.NQSVXInstr.1\\CLSID",
        "SVXInstrument.NQSVXInstr.1\\CLSID|@={C2226051-4AD7-4A12-9C37-0F53A35EBCFA}",
        "SVXInstrument.NQSVXInstr",
        "SVXInstrument.NQSVXInstr|@=NQSVXInstr Class",
        "SVXInstrument.NQSVXInstr\\CLSID",
        "SVXInstrument.NQSVXInstr\\CLSID|@={C2226051-4AD7-4A12-9C37-0F53A35EBCFA}",
        "SVXInstrument.NQSVXInstr\\CurVer",
        "SVXInstrument.NQSVXInstr\\CurVer|@=SVXInstrument.NQSVXInstr.1",
        "CLSID",
        clsid,
        clsid + "|@=NQSVXInstr Class",
        clsid + "|AppID={685C3B03-2DC6-47A3-9494-C4A5F447CFDD}",
        clsid + "\\ProgID",
        clsid + "\\ProgID|@=SVXInstrument.NQSVXInstr.1",
        clsid + "\\VersionIndependentProgID",
        clsid + "\\VersionIndependentProgID|@=SVXInstrument.NQSVXInstr",
        clsid + "\\Programmable",
        clsid + "\\InprocServer32",
        clsid + "\\InprocServer32|@=" + module,
        clsid + "\\InprocServer32|ThreadingModel=Both",
        clsid + "\\TypeLib",
        clsid + "\\TypeLib|@={24694652-9916-48D3-8D18-78EBA48AF927}",
        "TypeLib",
        lib,
        lib + "\\1.0",
        lib + "\\1.0|@=SVXInstrument 1.0 Type Library",
        lib + "\\1.0\\409",
        lib + "\\1.0\\409\\win32",
        lib + "\\1.0\\409\\win32|@=" + module,
        lib + "\\1.0\\FLAGS",
        lib + "\\1.0\\FLAGS|@=0",
        lib + "\\1.0\\HELPDIR",
        lib + "\\1.0\\HELPDIR|@=" + folder,
        "Interface",
        itf,
        itf + "|@=INQSVXInstr",
        itf + "\\ProxyStubClsid",
        itf + "\\ProxyStubClsid|@={00020424-0000-0000-C000-000000000046}",
        itf + "\\ProxyStubClsid32",
        itf + "\\ProxyStubClsid32|@={00020424-0000-0000-C000-000000000046}",
        itf + "\\TypeLib",
        itf + "\\TypeLib|@={24694652-9916-48D3-8D18-78EBA48AF927}",
        itf + "\\TypeLib|Version=1.0",
    };
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Calls the library's exports directly in this process. Each test gets its own registry, initially
// empty, which is why whole trees can be compared.
class Registration : public svxtest::ComLeakCheck {
protected:
    HRESULT Register() { return DriverExport<RegisterFn>("DllRegisterServer")(); }
    HRESULT Unregister() { return DriverExport<RegisterFn>("DllUnregisterServer")(); }
    // The path of the library as it was loaded, which is also the path the registration must
    // write.
    std::string Module() { return ToUtf8(DriverLibrary().Path()); }

    svxtest::ScopedMemoryRegistry registry;
};

TEST_F(Registration, WritesExactlyTheClassAppIdAndTypeLibraryKeys)
{
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(Tree(), Expected(Module()));
    // Registering again changes nothing.
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(Tree(), Expected(Module()));
    std::wstring path;
    // Asks the type library lookup instead of comparing keys. Version 1, 0 and locale 0x409 lead
    // to the key 1.0\409, whose name is the locale in hexadecimal.
    EXPECT_EQ(QueryPathOfRegTypeLib(LIBID_SVXInstrumentLib, 1, 0, 0x409, path), S_OK);
    EXPECT_EQ(ToUtf8(path), Module());
}

TEST_F(Registration, ReplacesTheClassKeyWhole)
{
    // Two strays are planted: this one directly below the class key, the next below Programmable,
    // a key the registration writes itself. Both must vanish, so the old subtree has to be removed
    // and not merely written over.
    ASSERT_EQ(reg::SetString(kRoot, L"CLSID\\{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}\\Stale", L"", L"x"),
              reg::Status::Ok);
    ASSERT_EQ(reg::SetString(kRoot, L"CLSID\\{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}\\Programmable\\Old", L"", L"x"),
              reg::Status::Ok);
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(Tree(), Expected(Module()));
}

TEST_F(Registration, UnregisterRemovesAllButTheAppIdAndClsidRoots)
{
    // Someone else's class and application stay.
    ASSERT_EQ(reg::SetString(kRoot, L"CLSID\\{00000000-1111-2222-3333-444444444444}", L"", L"Other"), reg::Status::Ok);
    ASSERT_EQ(reg::SetString(kRoot, L"AppID\\Other.DLL", L"AppID", L"x"), reg::Status::Ok);
    ASSERT_EQ(Register(), S_OK);
    ASSERT_EQ(Unregister(), S_OK);
    // What unregistering leaves: the foreign entries with their values, and the four roots.
    // Nothing of the driver's own remains below any of them.
    const std::vector<std::string> left = {
        "AppID",
        "AppID\\Other.DLL",
        "AppID\\Other.DLL|AppID=x",
        "CLSID",
        "CLSID\\{00000000-1111-2222-3333-444444444444}",
        "CLSID\\{00000000-1111-2222-3333-444444444444}|@=Other",
        "Interface",  // the type library's roots are the system's: they stay
        "TypeLib",
    };
    EXPECT_EQ(Tree(), left);

    // With nothing else registered the two roots still stay.
    reg::DeleteTree(kRoot, L"AppID\\Other.DLL");
    // With the foreign class and application gone, a root that stays is kept for its own sake and
    // not because something still lies below it.
    reg::DeleteTree(kRoot, L"CLSID\\{00000000-1111-2222-3333-444444444444}");
    ASSERT_EQ(Register(), S_OK);
    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"AppID", "CLSID", "Interface", "TypeLib"}));
}

TEST_F(Registration, AWriteFailureGivesItsResultAndRestoresTheThreadLocale)
{
    // A locale chosen to be recognisable afterwards: a failing path that leaves the thread with
    // another locale shows up in the checks below.
    ASSERT_TRUE(SetThreadLocale(0x0411));
    // Makes the first, second and third write fail in turn, so that the registration breaks off at
    // different steps. Each round starts from whatever the one before it left behind.
    for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(testing::Message() << "write " << nth << " fails");
        reg::InjectFailure(reg::Op::Write, nth);
        const HRESULT hr = Register();
        // The injected failure is lifted before the checks, so that it cannot hit a later registry
        // operation.
        reg::ClearFailures();
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(GetThreadLocale(), 0x0411u);
    }
    // The application-identifier script fails first with the registry's own result.
    reg::InjectFailure(reg::Op::Write, 1);
    // 0x80070005 is the Windows error 5, access denied, wrapped as an HRESULT. The cast makes the
    // comparison unsigned, since an HRESULT is signed.
    EXPECT_EQ(static_cast<uint32_t>(Register()), 0x80070005u);
    reg::ClearFailures();
    EXPECT_EQ(GetThreadLocale(), 0x0411u);

    // Unregistering needs something to remove, so a full registration comes first. Its first write
    // then fails, and the tree must still be complete afterwards.
    ASSERT_EQ(Register(), S_OK);
    reg::InjectFailure(reg::Op::Write, 1);
    EXPECT_EQ(static_cast<uint32_t>(Unregister()), 0x80070005u);
    reg::ClearFailures();
    EXPECT_EQ(GetThreadLocale(), 0x0411u);
    EXPECT_EQ(Tree(), Expected(Module())) << "nothing was removed";
    // The locale belongs to the thread, which goes on to run other tests, so it is put back here.
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT_ID);
}

// svxregsvr with SVX_REGISTRY naming `registry`; stdout and stderr together.
svxtest::ProcessResult RegSvr(const std::string& registry, const std::string& arguments)
{
    // The command goes through a shell. The registry file and the tool are quoted here, but
    // `arguments` is inserted as it is, so the caller quotes any path in it.
    return svxtest::RunCommand("SVX_REGISTRY='" + registry + "' '" SVX_REGSVR_PATH "' " + arguments + " 2>&1");
}

TEST(RegSvrDriver, RegistersAndUnregistersTheLibrary)
{
    svxtest::TempDir dir;
    const std::string file = dir.File("registry.reg");
    // This path is handed to svxregsvr and expected unchanged in the registry, so the tool must
    // not rewrite it.
    const std::string library = SVX_DRIVER_PATH;
    const svxtest::ProcessResult reg = RegSvr(file, "'" + library + "'");
    EXPECT_EQ(reg.exitCode, 0) << reg.output;
    EXPECT_NE(reg.output.find("DllRegisterServer in " + library + " succeeded."), std::string::npos) << reg.output;
    {
        // The tool runs in a process of its own, and the file is the only link to it. The block
        // limits this process's use of the file, so that it is over before the tool writes again.
        svxtest::ScopedFileRegistry scope;
        reg::UseFile(file);
        EXPECT_EQ(Tree(), Expected(library));
    }
    const svxtest::ProcessResult unreg = RegSvr(file, "/u '" + library + "'");
    EXPECT_EQ(unreg.exitCode, 0) << unreg.output;
    {
        svxtest::ScopedFileRegistry scope;
        reg::UseFile(file);
        EXPECT_EQ(Tree(), (std::vector<std::string>{"AppID", "CLSID", "Interface", "TypeLib"}));
    }
}

}  // namespace
