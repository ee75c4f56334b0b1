// Opening the documents of an edit: a new method from the model's default files
// (with and without the host's configuration), an existing method, a broken
// configuration text, missing default files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"

#include "EditDocuments.h"
#include "tests/EditorTestSupport.h"

namespace {

namespace fs = std::filesystem;
using editor::EditDocuments;
using editor::ModelProfile;
using editor::OpenEditDocuments;

// Each test gets a freshly installed folder of its own. m_defaultConfig keeps the configuration
// file as it was installed, so a test can tell whether opening the documents wrote to it.
class OpenEdit : public testing::TestWithParam<const ModelProfile*> {
protected:
    void SetUp() override {
        const editortest::InstalledModel installed = editortest::InstallModel(m_dir, *GetParam());
        m_configFile = installed.configFile;
        m_methodFile = installed.methodFile;
        m_defaultConfig = svxtest::ReadFile(m_configFile);
    }
    void TearDown() override { plat::SetHostProgramPathForTest(L""); }

    // The default configuration in kPa, as an instrument set to kPa reports it.
    std::wstring KilopascalConfiguration() {
        CSVXHSConfigXML config;
        // The function returns a value, so a fatal assertion cannot be used in it. Here the text
        // is the source and the path is empty, the reverse of reading a file.
        EXPECT_TRUE(config.Initialize(plat::FromUtf8(m_defaultConfig).c_str(), L""));
        config.SetConfigItem(1, L"0");
        // The serial number marks this configuration: wherever SN-0042 turns up, the sections came
        // from the host's text and not from the default file.
        config.SetInstrInfoItem(1, L"SN-0042");
        std::wstring text;
        EXPECT_TRUE(config.TranslateToXML(&text, L""));
        return text;
    }

    svxtest::TempDir m_dir;
    editortest::ModelScope m_model{*GetParam()};
    std::string m_configFile, m_methodFile, m_defaultConfig;
};

TEST_P(OpenEdit, NewMethodWithoutConfigurationReadsBothDefaultFilesAndWritesNothing) {
    const auto docs = OpenEditDocuments(m_model.app, L"", L"");
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->newMethod, 1);
    EXPECT_EQ(docs->pressureUnitChanged, 0);
    // The value 30.0 is how the tests recognise the default method; a document that was not filled
    // gives a different text.
    EXPECT_EQ(docs->method->GetTimesItem(0), L"30.0") << "the default method";
    EXPECT_EQ(docs->method->GetConfigItem(1), L"1");
    EXPECT_EQ(svxtest::ReadFile(m_configFile), m_defaultConfig);
    EXPECT_TRUE(m_model.messages.Calls().empty());
}

TEST_P(OpenEdit, NewMethodOnTheHostsConfigurationReplacesTheDefaultConfigurationFile) {
    const std::wstring host = KilopascalConfiguration();
    const auto docs = OpenEditDocuments(m_model.app, L"", host.c_str());
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->newMethod, 1);
    // For a new method the flag compares the two units before the sections are taken over: "1" in
    // the default method against "0" from the host gives 1. Afterwards the method itself holds
    // "0".
    EXPECT_EQ(docs->pressureUnitChanged, 1) << "kPa on the instrument, psi in the default method";
    EXPECT_EQ(docs->method->GetConfigItem(1), L"0") << "the method takes the instrument's sections";
    EXPECT_EQ(docs->method->GetInstrInfoItem(1), L"SN-0042");
    std::string written = svxtest::ReadFile(m_configFile);
    if (!written.empty() && written.back() == '\n') written.pop_back();  // as the document saves it
    EXPECT_EQ(written, plat::ToUtf8(host));
}

TEST_P(OpenEdit, BrokenConfigurationTextNeverReplacesTheDefaultFile) {
    // The texts fail in different ways: one is cut off, one is well formed but has no sections,
    // and one is not XML. In each case the edit still opens, on the untouched default
    // configuration.
    for (const wchar_t* broken : {L"<HSConfiguration><InstrInfo>", L"<HSConfiguration></HSConfiguration>", L"garbage"}) {
        SCOPED_TRACE(plat::ToUtf8(broken));
        const auto docs = OpenEditDocuments(m_model.app, L"", broken);
        ASSERT_TRUE(docs);
        EXPECT_EQ(docs->newMethod, 1);
        EXPECT_EQ(svxtest::ReadFile(m_configFile), m_defaultConfig);
    }
}

TEST_P(OpenEdit, ExistingMethodKeepsThePressureFlagAndGivesItsSectionsToTheConfiguration) {
    const auto fresh = OpenEditDocuments(m_model.app, L"", L"");
    ASSERT_TRUE(fresh);
    // Both values differ from the defaults of "1" and "30.0", so the checks below would notice if
    // the default method were read in place of this text.
    fresh->method->SetConfigItem(1, L"0");
    fresh->method->SetTimesItem(0, L"12.5");
    std::wstring text;
    ASSERT_TRUE(fresh->method->TranslateToXML(&text, L""));

    const auto docs = OpenEditDocuments(m_model.app, text.c_str(), KilopascalConfiguration().c_str());
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->newMethod, 0);
    // For an existing method the flag has no value at all, which is not the same as the 0 that a
    // new method gets when the units agree.
    EXPECT_FALSE(docs->pressureUnitChanged.has_value());
    EXPECT_EQ(docs->method->GetTimesItem(0), L"12.5");
    EXPECT_EQ(docs->config->GetConfigItem(1), L"0") << "the configuration follows the method";
    // The unit alone proves nothing, as the method and the host's text both say "0". The serial
    // number is only in the host's text, so an empty one shows that the sections came from the
    // method.
    EXPECT_EQ(docs->config->GetInstrInfoItem(1), L"") << "not the host's configuration text";
    EXPECT_EQ(svxtest::ReadFile(m_configFile), m_defaultConfig);
}

TEST_P(OpenEdit, MissingDefaultFilesAreReportedAndTheEditGoesOn) {
    fs::remove(m_configFile);
    fs::remove(m_methodFile);
    const auto docs = OpenEditDocuments(m_model.app, L"", L"");
    ASSERT_TRUE(docs);
    // The count is fatal because the next lines index the list. The configuration is opened first,
    // so its message comes first.
    ASSERT_EQ(m_model.messages.Calls().size(), 2u);
    EXPECT_EQ(m_model.messages.Calls()[0].text, L"Wrong ConfigXML file path");
    EXPECT_EQ(m_model.messages.Calls()[1].text, L"Wrong MethodXML file path");
    EXPECT_EQ(docs->method->GetTimesItem(0), L"[ NOT INITIALIZED ]");
    EXPECT_FALSE(fs::exists(m_configFile)) << "nothing is written in their place";
}

EDITOR_FOR_BOTH_MODELS(OpenEdit);

}  // namespace
