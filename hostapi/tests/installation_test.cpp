/*
 * Checks how the host's resource library for a language is found, from pure string rules up to the
 * actual load. Two table-driven tests cover the path and version rules. The fixture then joins
 * both inputs, the host program's path and the SetupVersion value in the registry, and calls
 * LoadHostLanguageLibrary on a module that already holds an English string. Whether that string
 * changes shows whether a library was loaded, so the tests set up the files, path and version
 * first and read the string last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostapi/HostInstallation.h"
#include "hostapi/HostInterfaces.h"  // compiled here, used by the deliverables
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;
using hostapi::HostLanguage;

// The result is the text before the first "Empower" plus a fixed "Empower\Instruments\". With
// "D:\Apps\Empower\Empower\Bin\" the kept part is "D:\Apps\", so the second "Empower" plays no
// role. Without a match nothing is kept and the result is a relative folder.
TEST(InstrumentsFolder, CutBeforeTheFirstEmpowerAsWritten) {
    struct Case {
        const wchar_t* host;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\Empower\\Bin\\", L"C:\\Empower\\Instruments\\"},
        {L"D:\\Apps\\Empower\\Empower\\Bin\\", L"D:\\Apps\\Empower\\Instruments\\"},
        {L"/opt/Empower/Bin/", L"/opt/Empower\\Instruments\\"},
        // The comparison is case-sensitive: an upper-case folder is not found.
        {L"C:\\EMPOWER\\Bin\\", L"Empower\\Instruments\\"},
        {L"C:\\Program Files\\Host\\", L"Empower\\Instruments\\"},
        {L"", L"Empower\\Instruments\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host folder " << plat::ToNativePath(c.host));
        EXPECT_EQ(hostapi::InstrumentsFolderOf(c.host), c.folder);
    }
}

// Only the character at index 5 counts, in either case. "5.00 K2" is Korean although more text
// follows, and "CCCCCX" is English because its sixth character is X.
TEST(SetupVersion, SixthCharacterChoosesTheLanguage) {
    struct Case {
        const wchar_t* version;
        HostLanguage language;
        const wchar_t* library;
    };
    const Case cases[] = {
        {L"5.00 C", HostLanguage::Chinese, L"SVXResourceCHT.dll"},
        {L"5.00 c", HostLanguage::Chinese, L"SVXResourceCHT.dll"},
        {L"5.00 J", HostLanguage::Japanese, L"SVXResourceJPN.dll"},
        {L"5.00 j", HostLanguage::Japanese, L"SVXResourceJPN.dll"},
        {L"5.00 K2", HostLanguage::Korean, L"SVXResourceKOR.dll"},
        {L"5.00 k", HostLanguage::Korean, L"SVXResourceKOR.dll"},
        {L"5.00 E", HostLanguage::English, L""},
        {L"5.00 ", HostLanguage::English, L""},  // five characters: no sixth
        {L"5.00", HostLanguage::English, L""},
        {L"", HostLanguage::English, L""},
        {L"CCCCCX", HostLanguage::English, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetupVersion \"" << plat::ToNativePath(c.version) << "\"");
        EXPECT_EQ(hostapi::HostLanguageOf(c.version), c.language);
        EXPECT_EQ(hostapi::LanguageLibraryName(c.language), c.library);
    }
}

namespace {

// The module's own text for the id that the installed libraries also define, so LoadString tells
// which source answered.
const plat::StringEntry kTable[] = {{10001, L"English"}};

class LanguageLibraryChoice : public testing::Test {
protected:
    // Only the folder is created; the program file is just a name. Widening byte by byte keeps the
    // path right for ASCII names only.
    void SetHostFolder(const std::string& folder) {
        fs::create_directories(folder);
        plat::SetHostProgramPathForTest(std::wstring(folder.begin(), folder.end()) + L"/svxhost");
    }
    // The "library" is a text string table under a .dll name: a header line, then id, tab and
    // text. The temporary stream closes at the end of the statement, so the file is complete
    // before a test loads it.
    void Install(const std::string& name, const std::string& text) {
        const std::string folder = dir.File("Empower/Instruments");
        fs::create_directories(folder);
        std::ofstream(folder + "/" + name, std::ios::binary) << "SVX-STRINGTABLE 1\n10001\t" << text << "\n";
    }
    void SetVersion(const wchar_t* version) {
        ASSERT_EQ(plat::reg::SetString(plat::reg::Root::LocalMachine, hostapi::kEmpowerKey,
                                       L"SetupVersion", version),
                  plat::reg::Status::Ok);
    }
    // The program path is set outside the fixture object, so it must be reset here or it would
    // reach the next test.
    ~LanguageLibraryChoice() override { plat::SetHostProgramPathForTest(L""); }

    // Members are destroyed in reverse order, so the module goes before the folder that holds its
    // library files.
    svxtest::TempDir dir;
    svxtest::ScopedMemoryRegistry registry;
    plat::ResourceModule module{L"test", kTable};
};

}  // namespace

TEST_F(LanguageLibraryChoice, LoadsTheChosenLibraryFromTheInstrumentsFolder) {
    // Two libraries are installed so that a load of just any file found would not pass.
    Install("SVXResourceJPN.dll", "Japanese");
    Install("SVXResourceKOR.dll", "Korean");
    SetHostFolder(dir.File("Empower/Bin"));
    SetVersion(L"5.00 j");
    EXPECT_TRUE(hostapi::LoadHostLanguageLibrary(module));
    EXPECT_EQ(module.LoadString(10001), L"Japanese");
}

TEST_F(LanguageLibraryChoice, EnglishStaysWhenNothingIsChosenOrFound) {
    Install("SVXResourceJPN.dll", "Japanese");
    SetHostFolder(dir.File("Empower/Bin"));
    // No SetupVersion at all.
    EXPECT_FALSE(hostapi::LoadHostLanguageLibrary(module));
    // A language whose library is not installed.
    SetVersion(L"5.00 C");
    EXPECT_FALSE(hostapi::LoadHostLanguageLibrary(module));
    EXPECT_EQ(module.LoadString(10001), L"English");
}

TEST_F(LanguageLibraryChoice, NoEmpowerInTheHostPathLoadsNothing) {
    // The folder would be the relative "Empower\Instruments\": never searched,
    // even when the current folder holds such a library.
    Install("SVXResourceJPN.dll", "Japanese");
    SetHostFolder(dir.File("host/Bin"));
    SetVersion(L"5.00 J");
    const fs::path saved = fs::current_path();
    // From here the relative folder would resolve to the installed Japanese library, so only a
    // refusal to search it gives false.
    fs::current_path(dir.Path());
    const bool loaded = hostapi::LoadHostLanguageLibrary(module);
    // The old folder is restored before the checks and before the temporary folder is removed.
    fs::current_path(saved);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(module.LoadString(10001), L"English");
}
