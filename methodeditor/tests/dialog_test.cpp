// The editor dialog of each build as the user meets it: the control hosted by
// ProgID, a method opened with EditMethod, fields and relay events edited
// through the pages and the grid, and the method taken back with
// ValidateAndReturn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

#include "hostapi/HostInterfaces.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/ui/ControlContainer.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageHook.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UserDriver.h"
#include "testsupport/TestSupport.h"

#include "ModelProfile.h"
#include "tests/EditorTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::ui;
using editor::ModelProfile;
using hostapi::IEditManager;
using plat::BSTR;
using plat::S_OK;

using editortest::Alloc;
using editortest::Text;

// The text between <name> and </name>, "<none>" without the element.
std::wstring Element(const std::wstring& xml, const std::wstring& name) {
    // The tag is matched literally, so an element written with attributes counts as absent. Of
    // several elements with the same name the first is read.
    const std::wstring open = L"<" + name + L">", close = L"</" + name + L">";
    const size_t at = xml.find(open);
    // The marker keeps an absent element apart from one that is present but empty, which gives an
    // empty string.
    if (at == std::wstring::npos) return L"<none>";
    const size_t start = at + open.size();
    return xml.substr(start, xml.find(close, start) - start);
}
// `xml` with the element `name` holding `value`.
std::wstring With(std::wstring xml, const std::wstring& name, const std::wstring& value) {
    const std::wstring open = L"<" + name + L">", close = L"</" + name + L">";
    // The element must already be in the text: this replaces a value and does not add an element.
    // For "<A>1</A>" and "A" the value starts at 3 and the closing tag is found at 4, so one
    // character is replaced.
    const size_t start = xml.find(open) + open.size();
    return xml.replace(start, xml.find(close, start) - start, value);
}

// Page tabs in the sheet's order.
enum Tab { kOptions = 0, kTemperatures = 1, kTimes = 2, kPneumatics = 3 };

// SetUp leaves the control hosted and its edit interface in m_editor, with no method open. A test
// then opens one with Edit, acts on the pages through Item and m_user, and reads the outcome from
// Validate and m_messages.
class EditorDialog : public testing::TestWithParam<const ModelProfile*> {
protected:
    void SetUp() override {
        const ModelProfile& profile = *GetParam();
        m_methodFile = editortest::InstallModel(m_dir, profile).methodFile;
        // The text of the installed default method is kept as the base from which the tests make
        // their own methods with With.
        m_default = plat::FromUtf8(svxtest::ReadFile(m_methodFile));

        // The spread grid is registered along with the editor of the tested model, because the
        // Times page hosts it. Both must be registered before the control site is created, which
        // looks the editor up by its ProgID.
        for (const char* path : {SVX_SPREADGRID_PATH, &profile == &editor::kHeron ? SVX_EDITOR_HERON_PATH
                                                                                    : SVX_EDITOR_LARK_PATH}) {
            plat::InprocServer* library = nullptr;
            ASSERT_EQ(plat::LoadInprocServer(plat::FromUtf8(path), &library), S_OK) << path;
            auto registerServer = reinterpret_cast<plat::DllRegisterServerFn>(library->Export("DllRegisterServer"));
            ASSERT_EQ(registerServer(), S_OK) << path;
        }
        ASSERT_TRUE(m_host.CreateIndirect({900, ui::WS_VISIBLE, 700, 500}));
        ui::SetActiveWindow(m_host.m_hWnd);
        ASSERT_TRUE(m_site.Attach(ui::CreateControlSite(m_host.m_hWnd, 7, ui::WS_VISIBLE, {0, 0, 690, 490},
                                                        profile.progId)));
        ASSERT_EQ(m_site.GetControlUnknown()->QueryInterface(IEditManager::kIid, m_editor.PutVoid()), S_OK);
        // Counted with the control in place but before a method is opened, so that whatever is
        // added later belongs to an editor dialog.
        m_hooksBefore = ui::HookCount();
    }
    void TearDown() override {
        // The order matters: the focus is taken away first, then the interface is released while
        // its control still exists, and the site goes before the host window that contains it.
        ui::SetFocus(nullptr);
        m_editor.Reset();
        m_site.DestroyWindow();
        m_host.DestroyWindow();
        // The host path is not a member of the fixture and would stay set for later tests,
        // pointing into a directory that is about to be removed.
        plat::SetHostProgramPathForTest(L"");
    }

    // An empty text opens a new method from the model's default file; any other text is opened as
    // an existing method. The host's configuration is left empty here.
    int32_t Edit(const std::wstring& method) {
        Text name{Alloc(L"Method 1")}, m{Alloc(method)}, c{Alloc(L"")};
        // Starts at a value other than the 0 the tests expect, so a call that leaves the result
        // unset does not pass for success.
        int32_t result = -2;
        EXPECT_EQ(m_editor->EditMethod(name.p, m.p, c.p, 0, &result), S_OK);
        return result;
    }
    // The call returns S_OK even when the method is refused, so the outcome is in the text:
    // "<null>" for a refusal, an empty string when no editor is open, otherwise the method.
    std::wstring Validate() {
        Text text;
        EXPECT_EQ(m_editor->ValidateAndReturn(0, &text.p), S_OK);
        return text.str();
    }
    // The open editor dialog, its sheet and the page holding control `id`.
    ui::HWND Dialog() const {
        // The site's first child is the control's own window, and the dialog is looked for among
        // that window's children. The result is null while no method is open.
        for (const auto& child : m_site.m_hWnd->Children().front()->Children())
            if (child->Kind() == ui::WindowClass::Dialog) return child.get();
        return nullptr;
    }
    ui::PropertySheet& Sheet() const {
        for (ui::HWND w : ui::Descendants(Dialog()))
            if (w->Kind() == ui::WindowClass::PropertySheet)
                return *static_cast<ui::PropertySheet*>(ui::Wnd::FromHandle(w));
        // A reference cannot be null, so a missing sheet is thrown and the test framework reports
        // it as a failure.
        throw std::runtime_error("no sheet");
    }
    // Control `id` of the page at `tab` (the user turns to it first).
    ui::HWND Item(Tab tab, int id) {
        // The page is turned only when it has to be, because turning it makes the current page
        // check its fields. If that page refuses, the expectation fails here and the lookup runs
        // on the wrong page.
        if (Sheet().GetActiveIndex() != tab) {
            EXPECT_TRUE(m_user.SelectPage(Sheet(), tab));
        }
        return ui::GetDlgItem(Sheet().GetActivePage()->m_hWnd, id);
    }

    // Members are destroyed in reverse order, so the registry and the directory, declared first,
    // outlive the windows and the control that use them.
    svxtest::ScopedMemoryRegistry m_registry;
    svxtest::TempDir m_dir;
    ui::MessageBoxRecorder m_messages;
    std::string m_methodFile;
    std::wstring m_default;
    ui::Dialog m_host;
    ui::ControlWnd m_site;
    plat::ComPtr<IEditManager> m_editor;
    ui::UserDriver m_user;
    int m_hooksBefore = 0;
};

TEST_P(EditorDialog, ANewMethodStartsAtVialsOneToTenWhateverTheDefaultMethodSays) {
    // The installed file is overwritten after SetUp and before Edit reads it. The stream is a
    // temporary, so the file is closed and complete at the end of this statement.
    std::ofstream(m_methodFile, std::ios::binary | std::ios::trunc)
        << plat::ToUtf8(With(With(m_default, L"FirstVial", L"5"), L"LastVial", L"50"));
    ASSERT_EQ(Edit(L""), 0);
    EXPECT_EQ(ui::GetWindowText(Item(kOptions, 287)), L"1");
    EXPECT_EQ(ui::GetWindowText(Item(kOptions, 289)), L"10");
    const std::wstring method = Validate();
    EXPECT_EQ(Element(method, L"FirstVial"), L"1");
    EXPECT_EQ(Element(method, L"LastVial"), L"10");
}

// The number of injections is edited in MHE mode.
TEST_P(EditorDialog, AMethodOfOneInjectionFallsBackToTwoOnARejectedEntry) {
    // The method arrives with 1, which is below the range of 2 to 9 for this mode. After the
    // rejected 0 the field must therefore show 2 and not return to the value it came with.
    ASSERT_EQ(Edit(With(With(m_default, L"HSMode", L"2"), L"InjectionNumber", L"1")), 0);
    ui::HWND injections = Item(kOptions, 230);
    m_user.Replace(injections, L"0");
    m_user.Tab();
    EXPECT_EQ(m_messages.TakeTexts(), std::vector<std::wstring>{L"Valid Entry Range is 2 to 9"});
    EXPECT_EQ(ui::GetWindowText(injections), L"2");
    EXPECT_EQ(Element(Validate(), L"InjectionNumber"), L"2");
}

TEST_P(EditorDialog, AnEditedMethodsDateIsSavedYearFirstWithTwoDigits) {
    ASSERT_EQ(Edit(With(m_default, L"Date", L"2023/3/7")), 0);
    // The date is rewritten only when the method is saved as modified, so some field has to be
    // edited; the needle temperature serves for that.
    m_user.Replace(Item(kTemperatures, 209), L"95");
    m_user.Tab();
    const std::wstring method = Validate();
    EXPECT_EQ(Element(method, L"Date"), L"2023/03/07");
    EXPECT_EQ(Element(method, L"Needle"), L"95");
}

TEST_P(EditorDialog, AnUnchangedMethodIsGivenBackAsItCameUnlessAModificationIsPending) {
    // One injection: outside MHE mode the page shows no other count.
    const std::wstring method = With(With(m_default, L"Date", L"2023/3/7"), L"InjectionNumber", L"1");
    ASSERT_EQ(Edit(method), 0);
    EXPECT_EQ(Validate(), method) << "nothing written: no control-status words, the date as it was";

    // Cancelling and then validating without an editor leaves a modification pending, and this
    // survives the next Edit. The same untouched method is then written out, with its date padded
    // from 2023/3/7 to 2023/03/07.
    EXPECT_EQ(m_editor->CancelEdit(0), S_OK);
    EXPECT_EQ(Validate(), L"") << "no editor: the method counts as modified";
    ASSERT_EQ(Edit(method), 0);
    const std::wstring saved = Validate();
    EXPECT_EQ(Element(saved, L"Date"), L"2023/03/07");
    EXPECT_NE(Element(saved, L"VialsCtrl"), L"") << "the control-status words are written";
}

TEST_P(EditorDialog, InVolumeModeTheFinalCheckTestsTheInjectVolume) {
    ASSERT_EQ(Edit(With(m_default, L"InjectionMode", L"1")), 0);
    ui::HWND volume = Item(kTimes, 304);
    ASSERT_TRUE(ui::IsWindow(volume));
    // There is no Tab here, so the check made on leaving the field has not run, and Validate
    // itself has to find the bad value.
    m_user.Replace(volume, L"12");  // above 9.99; the focus stays in the field
    EXPECT_EQ(Validate(), L"<null>");
    EXPECT_EQ(m_messages.TakeTexts(), std::vector<std::wstring>{L"Valid entry range is 0.00 to 9.99"});
}

TEST_P(EditorDialog, APageThatRefusesToBeLeftFailsTheValidationAndKeepsTheUser) {
    // The value of 500 arrives with the method, so no field check has seen it. It is caught only
    // when the Times page is asked to let the user go.
    ASSERT_EQ(Edit(With(m_default, L"Withdraw", L"500")), 0);  // out of range, never edited
    EXPECT_EQ(Validate(), L"<null>");
    EXPECT_EQ(m_messages.TakeTexts(), std::vector<std::wstring>{L"Valid entry range is 0.0 to 99.9"});
    EXPECT_EQ(Sheet().GetActiveIndex(), kTimes) << "the user stays on the page that refused";
    // Nothing was saved; with the field put right the method comes back.
    m_user.Replace(Item(kTimes, 222), L"5");
    m_user.Tab();
    const std::wstring method = Validate();
    EXPECT_EQ(Element(method, L"Withdraw"), L"5.0");
}

TEST_P(EditorDialog, RelayEventsEnteredInTheGridAreSavedInTimeOrder) {
    ASSERT_EQ(Edit(L""), 0);
    ui::HWND grid = Item(kTimes, 303);
    ASSERT_NE(ui::UserDriver::Grid(grid), nullptr);
    // The later event is typed first, so the saved order can only come from sorting. The saved
    // form also shows the conversions: 4.5 becomes 4.50, ON becomes 1 and OFF becomes 0.
    for (const auto& [row, time, relay, state] :
         {std::tuple{1, L"4.5", L"2", L"ON"}, std::tuple{2, L"1.25", L"6", L"OFF"}}) {
        m_user.EditCell(grid, 1, row, time);
        m_user.EditCell(grid, 2, row, relay);
        m_user.EditCell(grid, 3, row, state);
    }
    EXPECT_TRUE(m_messages.Take().empty());
    const std::wstring method = Validate();
    EXPECT_NE(method.find(L"<EventRelays><EventRelay><Time>1.25</Time><Relay>6</Relay><Status>0</Status>"
                          L"</EventRelay><EventRelay><Time>4.50</Time><Relay>2</Relay><Status>1</Status>"
                          L"</EventRelay>"),
              std::wstring::npos)
        << plat::ToUtf8(method);
    EXPECT_TRUE(ui::UserDriver::Grid(grid)->Failures().empty());
}

TEST_P(EditorDialog, EachDialogHasOneHookThatGoesWithIt) {
    ASSERT_EQ(Edit(L""), 0);
    EXPECT_EQ(ui::HookCount(), m_hooksBefore + 1);
    // The second method is opened without cancelling the first, so the first dialog has to be
    // removed by Edit. If its hook stayed, the count would be two above the start.
    ASSERT_EQ(Edit(L""), 0);
    EXPECT_EQ(ui::HookCount(), m_hooksBefore + 1) << "the first dialog's hook went with it";
    // Tab reaches the dialog through the hook.
    ui::HWND first = Item(kOptions, 287);
    m_user.Focus(first);
    m_user.Tab();
    EXPECT_NE(ui::GetFocus(), first);
    EXPECT_EQ(m_editor->CancelEdit(0), S_OK);
    EXPECT_EQ(ui::HookCount(), m_hooksBefore);
}

// The control-status words for the layouts the pages show.
struct Layout {
    const char* name;
    // The changes are applied in order to the default method; an empty list tests the default
    // method as it is.
    std::vector<std::pair<const wchar_t*, const wchar_t*>> items;
    // The expected words differ by single bits: MHE mode clears the lowest one (327 to 326), and
    // dry purge adds 16 to the word for the trap (3747 to 3763).
    const wchar_t* timesCtrl;
};

TEST_P(EditorDialog, ControlStatusWordsFollowTheLayoutsOfThePages) {
    const Layout layouts[] = {
        {"standard, time mode", {}, L"327"},
        {"standard, volume mode", {{L"InjectionMode", L"1"}}, L"327"},
        {"MHE: the GC cycle disabled", {{L"HSMode", L"2"}}, L"326"},
        {"trap", {{L"HSMode", L"3"}, {L"TrapStatus", L"1"}}, L"3747"},
        {"trap with dry purge", {{L"HSMode", L"3"}, {L"TrapStatus", L"1"}, {L"DryPurgeStatus", L"1"}}, L"3763"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::wstring method = m_default;
        for (const auto& [name, value] : layout.items) method = With(method, name, value);
        // This leaves a modification pending in every round, since no field is edited. Without it
        // the method would come back as it went in, with the words of the default method instead
        // of those for the layout. In the first round nothing is open, and cancelling still
        // succeeds.
        EXPECT_EQ(m_editor->CancelEdit(0), S_OK);
        EXPECT_EQ(Validate(), L"");  // a modification pending: the words are written
        ASSERT_EQ(Edit(method), 0);
        const std::wstring saved = Validate();
        EXPECT_EQ(Element(saved, L"TimesCtrl"), layout.timesCtrl);
        // Only the Times word depends on the layout; the other three must be the same in every
        // case.
        EXPECT_EQ(Element(saved, L"VialsCtrl"), L"3");
        EXPECT_EQ(Element(saved, L"AccessoriesCtrl"), L"0");
        EXPECT_EQ(Element(saved, L"ConfigCtrl"), L"0");
    }
}

EDITOR_FOR_BOTH_MODELS(EditorDialog);

}  // namespace
