// The language library that SVXInstrument chooses when it is loaded: each case
// runs in a process of its own that loads the library for the first time, as a
// host program does, and reads one operator message through the object.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "hostapi/HostInterfaces.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

const std::string kEnglish = "System encounters invalid parameters. System may not work properly.";

// Writes a language library holding the text of message 10100.
void Install(const std::string& folder, const std::string& name, const std::string& text)
{
    fs::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary) << "SVX-STRINGTABLE 1\n10100\t" << text << "\n";
}

// In the child: the host program in `hostFolder`, SetupVersion `version`
// (nullptr: none), then the library's first load; prints the text of message
// 10100 as the host receives it and exits.
[[noreturn]] void LoadAndReport(const std::string& hostFolder, const wchar_t* version)
{
    reg::UseMemory();
    if (version)
        reg::SetString(reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Empower", L"SetupVersion", version);
    SetHostProgramPathForTest(FromUtf8(hostFolder + "/svxhost"));
    InprocServer* library = nullptr;
    if (LoadInprocServer(FromUtf8(SVX_DRIVER_PATH), &library) != S_OK)
        _exit(2);
    if (reinterpret_cast<DllRegisterServerFn>(library->Export("DllRegisterServer"))() != S_OK)
        _exit(3);
    CLSID clsid;
    ComPtr<hostapi::IInstrument2> driver;
    if (CLSIDFromProgID(L"SVXInstrument.NQSVXInstr", &clsid) != S_OK ||
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, hostapi::IID_IInstrument2, driver.PutVoid()) != S_OK)
        _exit(4);
    BSTR address = SysAllocString(L"HS Heron@5");
    driver->Identify(address, 0);
    SysFreeString(address);
    driver->AtMethodConditions(nullptr);
    int32_t count = 0;
    hostapi::_InstrErrorInfo* errors = nullptr;
    if (driver->GetErrorInfo(&count, &errors) != S_OK || count != 1)
        _exit(5);
    std::fprintf(stderr, "TEXT[%s]\n", ToUtf8(BstrText(errors[0].text)).c_str());
    SysFreeString(errors[0].text);
    CoTaskMemFree(errors);
    driver->Terminate();
    _exit(0);
}

struct Case {
    const char* name;
    const wchar_t* version;  // nullptr: no SetupVersion
    const char* hostFolder;  // below the test's folder
    const char* text;        // expected text of message 10100
};

class LanguageChoice : public testing::TestWithParam<Case> {};

TEST_P(LanguageChoice, TextOfTheChosenLibraryOrEnglish)
{
    svxtest::TempDir dir;
    const std::string instruments = dir.File("Empower/Instruments");
    Install(instruments, "SVXResourceCHT.dll", "Chinese 10100");
    Install(instruments, "SVXResourceJPN.dll", "Japanese 10100");
    // No Korean library is installed. The current folder is the test's, so the
    // relative "Empower\Instruments\" would find the libraries too.
    fs::create_directories(dir.File(GetParam().hostFolder));
    const fs::path saved = fs::current_path();
    fs::current_path(dir.Path());
    const std::string expected = std::string("TEXT\\[") + (GetParam().text ? GetParam().text : kEnglish) + "\\]";
    EXPECT_EXIT(LoadAndReport(dir.File(GetParam().hostFolder), GetParam().version), testing::ExitedWithCode(0),
                expected);
    fs::current_path(saved);
}

INSTANTIATE_TEST_SUITE_P(
    SetupVersion, LanguageChoice,
    testing::Values(Case{"UpperC", L"5.00 C", "Empower/Bin", "Chinese 10100"},
                    Case{"LowerC", L"5.00 c", "Empower/Bin", "Chinese 10100"},
                    Case{"UpperJ", L"5.00 J", "Empower/Bin", "Japanese 10100"},
                    Case{"LowerJ", L"5.00 j", "Empower/Bin", "Japanese 10100"},
                    // The Korean library is chosen but missing: English stays.
                    Case{"UpperKMissing", L"5.00 K", "Empower/Bin", nullptr},
                    Case{"LowerKMissing", L"5.00 k", "Empower/Bin", nullptr},
                    Case{"OtherCharacter", L"5.00 E", "Empower/Bin", nullptr},
                    Case{"FiveCharacters", L"5.00 ", "Empower/Bin", nullptr},
                    Case{"NoSetupVersion", nullptr, "Empower/Bin", nullptr},
                    // Without "Empower" in the host path the folder would be
                    // relative: nothing is loaded, even though one lies there.
                    Case{"HostPathWithoutEmpower", L"5.00 J", "host/Bin", nullptr}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
