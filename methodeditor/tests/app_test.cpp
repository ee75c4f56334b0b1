// CSVXMethodEditorApp: the model folder, the default files and their messages,
// the help file and its language, and the editor's own decimal point.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"
#include "xmlmodel/NQXSVXCommon.h"

#include "hostapi/HostInstallation.h"
#include "platform/ui/HtmlHelp.h"
#include "tests/EditorTestSupport.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

using editor::CSVXMethodEditorApp;
using editor::ModelProfile;
using editortest::ModelScope;
using plat::reg::Root;
namespace fs = std::filesystem;

// "HS Heron" / "HS Lark"
std::wstring ModelFolderName(const ModelProfile& profile) {
    const std::wstring sub = profile.helpSubFolder;
    return sub.substr(1, sub.size() - 2);
}

// Callers mix forward and back slashes, so the path is converted before std::filesystem sees it.
// Parent folders are created too, and a folder that already exists is no error.
void MakeFolder(const std::wstring& path) { fs::create_directories(plat::ToNativePath(path)); }

// Runs every test once per model. The application object under test lives in m_model; the registry
// and the host program path stand for the installation it looks at, and each test fills in just
// the part it needs.
class EditorApp : public testing::TestWithParam<const ModelProfile*> {
protected:
    // The host program path is not part of the fixture, so it would carry over into the next test
    // if it were not cleared here.
    ~EditorApp() override { plat::SetHostProgramPathForTest(L""); }
    const ModelProfile& Profile() const { return *GetParam(); }
    // Upper-cased because GetModelFolderPath returns the whole folder path in upper case, whatever
    // case the host path was given in.
    std::wstring ModelFolder() const { return plat::ToUpperAscii(Profile().modelFolder); }

    // Declared before m_model so that the in-memory registry is in place while the application
    // object is built, and still there when it is destroyed.
    svxtest::ScopedMemoryRegistry m_registry;
    ModelScope m_model{Profile()};
};

TEST_P(EditorApp, ModelFolderComesFromTheHostFolderCutBeforeEmpowerInAnyCase) {
    struct Case {
        const wchar_t* hostProgram;
        const wchar_t* kept;  // before the model folder
    };
    const Case cases[] = {
        {L"C:\\Empower\\svxhost.exe", L"C:\\"},
        {L"C:\\Program Files\\empower\\Bin\\svxhost.exe", L"C:\\PROGRAM FILES\\"},
        {L"D:\\Tools\\EMPOWER3\\Empower\\svxhost.exe", L"D:\\TOOLS\\"},
        {L"/opt/cds/Empower/bin/svxhost", L"/OPT/CDS/"},
        {L"C:\\Chromatography\\svxhost.exe", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.hostProgram));
        plat::SetHostProgramPathForTest(c.hostProgram);
        EXPECT_EQ(m_model.app.GetModelFolderPath(), std::wstring(c.kept) + ModelFolder());
    }
}

TEST_P(EditorApp, DefaultFilesAreFoundInTheModelFolderWithoutAMessage) {
    svxtest::TempDir dir;
    const std::wstring folder = dir.WPath() + L"/empower/instruments/html/" + ModelFolderName(Profile()) + L"/";
    MakeFolder(folder);
    // The method file alone is written, so that the first look-up below succeeds and the second
    // fails in the same folder.
    ASSERT_TRUE(plat::WriteFileAtomic(folder + L"SVXHS-Default-Method.xml", "<HSMethod/>"));
    plat::SetHostProgramPathForTest(dir.WPath() + L"/Empower/svxhost");

    // Upper-cased, the path still finds the lower-case folder, as Windows would.
    const std::wstring method = m_model.app.FindMethodXMLFilePath();
    // The folder part comes back in upper case, but the file name keeps its own case.
    EXPECT_EQ(method, plat::ToUpperAscii(dir.WPath() + L"/") + ModelFolder() + L"SVXHS-Default-Method.xml");
    EXPECT_TRUE(plat::FileExists(method));
    EXPECT_TRUE(m_model.messages.Calls().empty());

    // The configuration file is missing: its message, and the path all the same.
    const std::wstring config = m_model.app.FindXMLFilePath();
    EXPECT_EQ(config, plat::ToUpperAscii(dir.WPath() + L"/") + ModelFolder() + L"SVXHS-Default-Config.xml");
    ASSERT_EQ(m_model.messages.Calls().size(), 1u);
    EXPECT_EQ(m_model.messages.Calls()[0].text, L"Wrong ConfigXML file path");
    EXPECT_EQ(m_model.messages.Calls()[0].caption, L"SVXHSMethodEditor");
    EXPECT_EQ(m_model.messages.Calls()[0].style, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    // These messages have no owner window, unlike the help message, which belongs to the active
    // window.
    EXPECT_EQ(m_model.messages.Calls()[0].owner, nullptr);

    // With the file gone the same look-up must report it. Calls() keeps earlier records, so the
    // count goes from 1 to 2 and the new message is at index 1.
    ASSERT_TRUE(plat::RemoveFile(method));
    m_model.app.FindMethodXMLFilePath();
    ASSERT_EQ(m_model.messages.Calls().size(), 2u);
    EXPECT_EQ(m_model.messages.Calls()[1].text, L"Wrong MethodXML file path");
}

// The sixth character picks the language, in either case, and what follows it is ignored: 5.00 Kx
// gives ko. Even abcdeJ gives ja, so the first five characters are not checked in that case. The
// plain 5.00 gives en; an unknown letter or another short text gives an empty folder, meaning no
// help.
TEST_P(EditorApp, HelpLanguageFolderBySetupVersion) {
    struct Case {
        const wchar_t* version;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"5.00", L"B\\en\\"},      {L"5.00 C", L"B\\zh-CHS\\"}, {L"5.00 c", L"B\\zh-CHS\\"},
        {L"5.00 J", L"B\\ja\\"},    {L"5.00 j", L"B\\ja\\"},     {L"5.00 K", L"B\\ko\\"},
        {L"5.00 k", L"B\\ko\\"},    {L"5.00 E", L""},            {L"5.00 Kx", L"B\\ko\\"},
        {L"5.00.", L""},            {L"5.0", L""},               {L"", L""},
        {L"abcdeJ", L"B\\ja\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.version));
        EXPECT_EQ(CSVXMethodEditorApp::HelpLanguageFolder(L"B\\", c.version), c.folder);
    }
}

TEST_P(EditorApp, HelpFileIsFoundInTheModelsLanguageFolder) {
    svxtest::TempDir dir;
    const std::wstring html = dir.WPath() + L"/HTML";
    // The HTML directory is stored without a closing separator, because helpSubFolder brings its
    // own leading one.
    plat::reg::SetString(Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey, CNQXSVXCommon::kHTMLDirectoryValue, html);
    plat::reg::SetString(Root::LocalMachine, hostapi::kEmpowerKey, L"SetupVersion", L"5.00 J");
    const std::wstring folder = html + Profile().helpSubFolder + L"ja\\";
    MakeFolder(folder);
    ASSERT_TRUE(plat::WriteFileAtomic(folder + L"SVXHSHelp.chm", "help"));
    EXPECT_EQ(m_model.app.FindMethodHTMLFilePath(), folder + L"SVXHSHelp.chm");
    EXPECT_TRUE(m_model.messages.Calls().empty());

    // English is not installed: the model-captioned message, no path.
    plat::reg::SetString(Root::LocalMachine, hostapi::kEmpowerKey, L"SetupVersion", L"5.00");
    // SetupVersion now leads to the en folder, which was never made. The version itself is
    // readable, so this case is reported, unlike a missing SetupVersion, which stays silent.
    EXPECT_EQ(m_model.app.FindMethodHTMLFilePath(), L"");
    ASSERT_EQ(m_model.messages.Calls().size(), 1u);
    EXPECT_EQ(m_model.messages.Calls()[0].text, L"Help is not installed !");
    EXPECT_EQ(m_model.messages.Calls()[0].caption, Profile().modelNameId == 811 ? L"HS Heron" : L"HS Lark");
    EXPECT_EQ(m_model.messages.Calls()[0].style, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION | plat::ui::MB_TASKMODAL);
    EXPECT_EQ(m_model.messages.Calls()[0].owner, plat::ui::GetActiveWindow());
}

// The fresh registry holds no SetupVersion. The look-up then gives an empty path without the "not
// installed" message, and ShowHelp must take that empty path as a reason to open nothing.
TEST_P(EditorApp, UnreadableSetupVersionGivesNoHelpAndNoMessage) {
    plat::ui::HelpRecorder help;
    EXPECT_EQ(m_model.app.FindMethodHTMLFilePath(), L"");
    m_model.app.ShowHelp(202);
    EXPECT_TRUE(help.Take().empty());
    EXPECT_TRUE(m_model.messages.Calls().empty());
}

TEST_P(EditorApp, ShowHelpOpensTheHelpFileWithTheDialogAsContext) {
    svxtest::TempDir dir;
    const std::wstring html = dir.WPath();
    plat::reg::SetString(Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey, CNQXSVXCommon::kHTMLDirectoryValue, html);
    plat::reg::SetString(Root::LocalMachine, hostapi::kEmpowerKey, L"SetupVersion", L"5.00");
    const std::wstring file = html + Profile().helpSubFolder + L"en\\SVXHSHelp.chm";
    MakeFolder(html + Profile().helpSubFolder + L"en\\");
    ASSERT_TRUE(plat::WriteFileAtomic(file, "help"));
    // The recorder has to exist before ShowHelp runs, since it is what receives the help call.
    plat::ui::HelpRecorder help;
    m_model.app.ShowHelp(203);
    const auto calls = help.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caller, nullptr);
    EXPECT_EQ(calls[0].file, file);
    EXPECT_EQ(calls[0].command, plat::ui::HH_HELP_CONTEXT);
    // The number given to ShowHelp arrives unchanged as the context data, so it must match a
    // context number in the help file.
    EXPECT_EQ(calls[0].data, 203u);
}

// A locale whose decimal point is a comma, as a German user's.
struct CommaPoint : std::numpunct<wchar_t> {
    // Only the decimal point differs from the classic facet; the inherited grouping is empty, so
    // no thousands separators appear.
    wchar_t do_decimal_point() const override { return L','; }
};

// A number is digits with at most one decimal point, and that point must be the one of the
// editor's locale. The point may come first or last, and an empty text passes, so callers that
// need a value must check for that themselves. Signs, exponents and blanks are refused under both
// locales.
TEST_P(EditorApp, DecimalNumbersWithTheEditorsOwnDecimalPoint) {
    struct Case {
        const wchar_t* text;
        bool point;  // accepted with "."
        bool comma;  // accepted with ","
    };
    const Case cases[] = {
        {L"", true, true},        {L"12", true, true},     {L"12.5", true, false},
        {L"12,5", false, true},   {L"1.2.3", false, false}, {L"1,2,3", false, false},
        {L".5", true, false},     {L"5.", true, false},    {L"-1", false, false},
        {L"1e3", false, false},   {L" 1", false, false},   {L"1.2,3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.text));
        // Set again for each case, because the second half of the previous round left the comma
        // locale behind.
        m_model.app.SetLocale(std::locale::classic());
        EXPECT_EQ(m_model.app.IsDecimalNumber(c.text), c.point);
        // The locale takes ownership of the facet and deletes it with the last locale that uses
        // it, so there is no matching delete.
        m_model.app.SetLocale(std::locale(std::locale::classic(), new CommaPoint));
        EXPECT_EQ(m_model.app.IsDecimalNumber(c.text), c.comma);
    }
    // Relies on the comma locale left by the last round of the loop.
    EXPECT_EQ(m_model.app.LocalizeDecimalPoint(L"12.50"), L"12,50");
    EXPECT_EQ(m_model.app.DelocalizeDecimalPoint(L"12,50"), L"12.50");
    m_model.app.SetLocale(std::locale::classic());
    EXPECT_EQ(m_model.app.LocalizeDecimalPoint(L"12.50"), L"12.50");
}

TEST_P(EditorApp, StartUpLeavesTheProcessLocaleAlone) {
    // A null second argument only queries the locale. The result is copied into a string because a
    // later setlocale call may overwrite the buffer it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A default-constructed locale is a copy of the global one at this moment, to be compared by
    // name after start-up.
    const std::locale global;
    EXPECT_TRUE(m_model.app.InitInstance());
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    EXPECT_EQ(std::locale().name(), global.name());
    EXPECT_FALSE(m_model.resources.HasLanguageLibrary()) << "no SetupVersion: English";
}

TEST_P(EditorApp, StartUpLoadsTheLanguageLibraryOnlyFromAnEmpowerFolderOfThatCase) {
    svxtest::TempDir dir;
    // Two folders that differ in case alone get the same library, so a library that is not loaded
    // below cannot be explained by a missing file. Its content is a header line, then an id, a tab
    // and the text.
    for (const char* top : {"Empower", "EMPOWER"}) {
        fs::create_directories(dir.File(std::string(top) + "/Instruments"));
        std::ofstream(dir.File(std::string(top) + "/Instruments/SVXResourceKOR.dll"), std::ios::binary)
            << "SVX-STRINGTABLE 1\n" << Profile().modelNameId << "\tKorean model\n";
    }
    plat::reg::SetString(Root::LocalMachine, hostapi::kEmpowerKey, L"SetupVersion", L"5.00 K");

    // The library exists under EMPOWER too, yet start-up succeeds without loading it: this look-up
    // compares the folder name by case.
    plat::SetHostProgramPathForTest(dir.WPath() + L"/EMPOWER/svxhost");
    EXPECT_TRUE(m_model.app.InitInstance());
    EXPECT_FALSE(m_model.resources.HasLanguageLibrary());
    // ... while the model folder is found whatever the case.
    EXPECT_EQ(m_model.app.GetModelFolderPath(), plat::ToUpperAscii(dir.WPath() + L"/") + ModelFolder());

    plat::SetHostProgramPathForTest(dir.WPath() + L"/Empower/svxhost");
    EXPECT_TRUE(m_model.app.InitInstance());
    // The text now comes from the library, in place of the built-in name of the same id.
    EXPECT_EQ(plat::LoadString(Profile().modelNameId), L"Korean model");
}

EDITOR_FOR_BOTH_MODELS(EditorApp);

TEST(EditorAppTrace, HelpLookUpAndContextHelpLines) {
    // Declared first, so that the trace is already being captured when the application object is
    // built.
    svxxmltest::TraceCapture trace;
    ModelScope model(editor::kLark);
    plat::ui::HelpRecorder help;
    model.app.ShowHelp(201);  // no SetupVersion
    // Lines are compared exactly, with their double blanks and odd capitals. A look-up that finds
    // no help traces its own end line but leaves out the one of ShowHelp; the successful call
    // below does the opposite.
    EXPECT_EQ(trace.Messages(), (std::vector<std::string>{
                                    "Start Of:  CSVXMethodEditorApp::ShowHelp()",
                                    "Start Of: CSVXMethodEditorApp::FindMethodHTMLFilePath()",
                                    "HELPFILE",
                                    "ENd Of: CSVXMethodEditorApp::FindMethodHTMLFilePath()",
                                }));

    svxtest::TempDir dir;
    plat::reg::SetString(Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey, CNQXSVXCommon::kHTMLDirectoryValue,
                         dir.WPath());
    plat::reg::SetString(Root::LocalMachine, hostapi::kEmpowerKey, L"SetupVersion", L"5.00");
    MakeFolder(dir.WPath() + L"\\HS Lark\\en\\");
    ASSERT_TRUE(plat::WriteFileAtomic(dir.WPath() + L"\\HS Lark\\en\\SVXHSHelp.chm", "help"));
    model.app.ShowHelp(204);
    const std::vector<std::string> messages = trace.Messages();
    // Messages() does not clear what it returns, so the four lines of the first call come before
    // the four new ones.
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(messages.begin() + 4, messages.end()),
              (std::vector<std::string>{
                  "Start Of:  CSVXMethodEditorApp::ShowHelp()",
                  "Start Of: CSVXMethodEditorApp::FindMethodHTMLFilePath()",
                  "HELPWINDOW NOT NULL",
                  "END Of:  CSVXMethodEditorApp::ShowHelp()",
              }));
}

}  // namespace
