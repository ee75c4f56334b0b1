// The default method and configuration that the build installs in each model
// folder: read through the documents as the editor reads them, every value of
// the method (the hidden ones included) passes its field's check.
#include <gtest/gtest.h>

#include <string>

#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"

#include "FieldRules.h"
#include "HSControlTables.h"
#include "MethodItems.h"
#include "tests/EditorTestSupport.h"

namespace {

using editor::FieldKind;
using editor::FieldRule;
using editor::ModelProfile;
using editor::Relation;
using editor::Section;

// Runs each test once per model, on documents loaded afresh from that model's folder.
class DefaultFiles : public testing::TestWithParam<const ModelProfile*> {
protected:
    void SetUp() override {
        // The first and last characters of helpSubFolder are cut off below, so the name is
        // expected to be enclosed by one separator on each side.
        const std::wstring sub = GetParam()->helpSubFolder;
        const std::wstring folder = plat::FromUtf8(SVX_INSTRUMENTS_DIR) + L"/HTML/" +
                                    sub.substr(1, sub.size() - 2) + L"/";
        m_methodPath = folder + L"SVXHS-Default-Method.xml";
        m_configPath = folder + L"SVXHS-Default-Config.xml";
        // A fatal failure here keeps the test body from running, so the tests can rely on both
        // documents being loaded.
        ASSERT_TRUE(m_method.Initialize(L"", m_methodPath));
        ASSERT_TRUE(m_config.Initialize(L"", m_configPath));
    }

    // The document item of an edit widget; the vial fields' control objects
    // (21, 22) show the texts of edits 5 and 6.
    std::wstring ItemOfEdit(int edit) const {
        if (edit == 21) edit = 5;
        if (edit == 22) edit = 6;
        const editor::WidgetBinding& b = editor::kEditBindings[edit];
        return editor::GetMethodItem(m_method, b.section, b.item);
    }

    std::wstring m_methodPath, m_configPath;
    CSVXHSMethodXML m_method;
    CSVXHSConfigXML m_config;
};

// The pressure limits depend on the unit item, so the method and the configuration have to agree
// on it.
TEST_P(DefaultFiles, MethodIsInPsiLikeTheDefaultConfiguration) {
    EXPECT_EQ(m_method.GetConfigItem(1), L"1");
    EXPECT_EQ(m_config.GetConfigItem(1), m_method.GetConfigItem(1))
        << "a new method on the default configuration needs no pressure conversion";
}

TEST_P(DefaultFiles, EveryFieldOfTheMethodPassesItsCheck) {
    const ModelProfile& profile = *GetParam();
    editor::FieldContext context;
    context.profile = &profile;
    // The vial mode comes from the configuration while the checked values come from the method:
    // the two files are tested as a pair.
    context.vialMode = plat::Wtoi(m_config.GetSetupItem(1));
    ASSERT_TRUE(editor::IsVialMode(context.vialMode));
    // The injection count is checked in MHE mode only; the other modes use one.
    ASSERT_NE(m_method.GetOptionsItem(1), L"2");
    EXPECT_EQ(m_method.GetOptionsItem(2), L"1") << "the count the constant mode uses";
    for (const FieldRule& rule : editor::kFieldRules) {
        if (rule.edit == 20) continue;
        const std::wstring text = ItemOfEdit(rule.edit);
        SCOPED_TRACE(testing::Message() << plat::ToUtf8(rule.validator) << " \"" << plat::ToUtf8(text) << "\"");
        // Chooses between a rule's two upper limits. Edit 2 goes by temperatures item 5, the other
        // rules with an alternative by the unit item. With the defaults asserted in the other
        // tests, \"0\" and \"1\", edit 2 uses its normal limit and the others their alternative.
        context.alternate = rule.highAlt != editor::kNoAlt &&
                            (rule.edit == 2 ? m_method.GetTemperaturesItem(5) == L"1"
                                            : m_method.GetConfigItem(1) != L"0");
        // A negative index means that the rule refers to no other field; 0 is then only a filler.
        context.otherNumber = rule.other >= 0 ? plat::Wtoi(ItemOfEdit(rule.other)) : 0;
        EXPECT_TRUE(editor::FieldAccepts(rule, text, context));
        if (rule.kind == FieldKind::Decimal) {
            // Stored as the validator stores an accepted entry.
            const double value = plat::Wtof(text);
            // Compares texts, not numbers: with two decimals \"0.5\" fails and \"0.50\" passes.
            // Rules marked single are narrowed to float first, since that can change the last
            // digit.
            EXPECT_EQ(text, plat::FormatFixed(rule.single ? static_cast<float>(value) : value, rule.decimals));
        }
    }
}

TEST_P(DefaultFiles, ListsBoxesAndTheInjectVolumeAgreeWithTheOtherFields) {
    EXPECT_EQ(m_method.GetOptionsItem(0), L"0") << "inject by time";
    EXPECT_EQ(m_method.GetOptionsItem(1), L"0") << "constant mode, offered without the trap";
    for (int item = 3; item <= 9; ++item) EXPECT_EQ(m_method.GetOptionsItem(item), L"0") << item;
    EXPECT_EQ(m_method.GetTemperaturesItem(5), L"0");
    EXPECT_EQ(m_method.GetOptionsItem(5), L"0");
    EXPECT_EQ(m_method.GetPneumaticsItem(1), m_method.GetPneumaticsItem(0))
        << "without high-pressure injection the injection pressure follows the column";
    // Repeats the calculation of CTimesPage::OnChangeInject, both factors in single precision and
    // the result with two decimals. A product in double precision could round to a different text
    // and fail although the file agrees with the page.
    const float volume = static_cast<float>(plat::Wtof(m_method.GetTimesItem(2))) *
                         static_cast<float>(plat::Wtof(m_method.GetConfigItem(2)));
    EXPECT_EQ(m_method.GetTimesItem(3), plat::FormatFixed(volume, 2));
    std::array<std::wstring, 3> event;
    m_method.GetTimesEventItem(0, event);
    EXPECT_EQ(event[0], L"[ NOT INITIALIZED ]") << "no relay events";
    EXPECT_EQ(m_method.GetInstrInfoItem(0), GetParam() == &editor::kHeron ? L"HS Heron" : L"HS Lark");
}

// Writing a loaded document back must reproduce its file byte for byte, so a hand edit that loads
// correctly but differs in spacing or order fails here. An unreadable file counts as empty text.
TEST_P(DefaultFiles, FilesAreInTheDocumentsOwnForm) {
    std::wstring method, config;
    ASSERT_TRUE(m_method.TranslateToXML(&method, L""));
    ASSERT_TRUE(m_config.TranslateToXML(&config, L""));
    EXPECT_EQ(plat::ToUtf8(method), plat::ReadWholeFile(m_methodPath).value_or(""));
    EXPECT_EQ(plat::ToUtf8(config), plat::ReadWholeFile(m_configPath).value_or(""));
}

TEST_P(DefaultFiles, TheEditorFindsThemFromAHostProgramInTheInstallation) {
    editortest::ModelScope model(*GetParam());
    // Places the host program in a Bin folder beside the instruments folder, the layout from which
    // the application derives the paths of the default files.
    plat::SetHostProgramPathForTest(plat::FromUtf8(SVX_INSTRUMENTS_DIR) + L"/../Bin/svxhost");
    const std::wstring method = model.app.FindMethodXMLFilePath();
    const std::wstring config = model.app.FindXMLFilePath();
    // The path is global to the process, so it is reset before the expectations and does not reach
    // later tests.
    plat::SetHostProgramPathForTest(L"");
    EXPECT_TRUE(model.messages.Calls().empty());
    // Contents are compared because the path found may be spelled differently, for example with
    // the \"..\" used above. Two unreadable files would also compare equal, but SetUp has already
    // loaded the expected ones.
    EXPECT_EQ(plat::ReadWholeFile(method), plat::ReadWholeFile(m_methodPath));
    EXPECT_EQ(plat::ReadWholeFile(config), plat::ReadWholeFile(m_configPath));
}

EDITOR_FOR_BOTH_MODELS(DefaultFiles);

}  // namespace
