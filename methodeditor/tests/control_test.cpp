// The editor control of each build as the host meets it: created by ProgID in a
// container, called through its dispatch table and through IEditManager; the
// edit's documents, the modified rules, a second edit, cancelling, drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hostapi/HostInterfaces.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/ui/ControlContainer.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/TestSupport.h"

#include "EditorRegistration.h"
#include "ModelProfile.h"
#include "tests/EditorTestSupport.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::ui;
using editor::ModelProfile;
using hostapi::IEditManager;
using plat::BSTR;
using plat::ComPtr;
using plat::HRESULT;
using plat::S_OK;

using editortest::Alloc;
using editortest::Text;

// Hosts the control as a container would: install the model's files, load and register its
// library, create the control by ProgID in a site on a host dialog, then fetch the two interfaces
// the tests call. The helpers below wrap the calls and check that each returns S_OK.
class EditorControl : public testing::TestWithParam<const ModelProfile*> {
protected:
    // A failed ASSERT leaves SetUp early and the test body is skipped, but TearDown still runs, so
    // it has to cope with members that were never filled.
    void SetUp() override {
        const ModelProfile& profile = *GetParam();
        m_configFile = editortest::InstallModel(m_dir, profile).configFile;
        editortest::RegisterSpreadGrid();

        plat::InprocServer* library = nullptr;
        // Each model is built as its own library, with its path set by the build. The choice
        // compares addresses, so the test parameter must point to the profile object itself, not
        // to a copy.
        const char* path = &profile == &editor::kHeron ? SVX_EDITOR_HERON_PATH : SVX_EDITOR_LARK_PATH;
        ASSERT_EQ(plat::LoadInprocServer(plat::FromUtf8(path), &library), S_OK);
        // The in-memory registry starts anew with each test, so the library must register again
        // before the site can find the control by its ProgID. Exports are untyped, hence the cast.
        auto registerServer = reinterpret_cast<plat::DllRegisterServerFn>(library->Export("DllRegisterServer"));
        ASSERT_EQ(registerServer(), S_OK);
        m_canUnloadNow = reinterpret_cast<plat::DllCanUnloadNowFn>(library->Export("DllCanUnloadNow"));
        ASSERT_NE(m_canUnloadNow, nullptr);

        ASSERT_TRUE(m_host.CreateIndirect({900, ui::WS_VISIBLE, 400, 300}));
        HRESULT hr = S_OK;
        // The HRESULT is collected just to explain a failure; Attach itself reports success or
        // failure.
        ASSERT_TRUE(m_site.Attach(ui::CreateControlSite(m_host.m_hWnd, 7, ui::WS_VISIBLE, {0, 0, 600, 480},
                                                        profile.progId, &hr)))
            << std::hex << hr;
        plat::IUnknown* control = m_site.GetControlUnknown();
        ASSERT_NE(control, nullptr);
        // This reference and the one in m_hosted keep the control alive by themselves, so both
        // must be released before the control can go away.
        ASSERT_EQ(control->QueryInterface(IEditManager::kIid, m_editor.PutVoid()), S_OK);
        ComPtr<plat::IUnknown> unknown;
        ASSERT_EQ(control->QueryInterface(plat::IID_IUnknown, unknown.PutVoid()), S_OK);
        ASSERT_EQ(unknown.As(m_hosted), S_OK);
        ASSERT_EQ(m_hosted->GetControlWindow(&m_window), S_OK);
        // The configuration as installed, kept so that tests can tell whether an edit rewrote the
        // file.
        m_defaultConfig = svxtest::ReadFile(m_configFile);
    }
    // The interface references go first, so that destroying the site really ends the control; the
    // host window follows. ModuleStaysWhileTheControlLivesAndCanUnloadOnceItIsClosed has already
    // done the first three steps itself, so they must stay harmless when repeated.
    void TearDown() override {
        m_editor.Reset();
        m_hosted.Reset();
        m_site.DestroyWindow();
        m_host.DestroyWindow();
        plat::SetHostProgramPathForTest(L"");
    }

    int32_t Edit(const std::wstring& method, const std::wstring& config = L"") {
        Text name{Alloc(L"Method 1")}, m{Alloc(method)}, c{Alloc(config)};
        // Starts at a value that differs from the expected 0, so a result that was never written
        // shows up in the test.
        int32_t result = -2;
        EXPECT_EQ(m_editor->EditMethod(name.p, m.p, c.p, 0, &result), S_OK);
        return result;
    }
    // Tells two outcomes apart: an empty text when no editor is open, and <null> when the control
    // hands back a null string.
    std::wstring Validate() {
        Text text;
        EXPECT_EQ(m_editor->ValidateAndReturn(0, &text.p), S_OK);
        return text.str();
    }
    int32_t Modified() {
        int32_t modified = -1;
        EXPECT_EQ(m_editor->IsModified(&modified), S_OK);
        return modified;
    }
    // The editor dialogs inside the control's window.
    std::vector<ui::HWND> Dialogs() const {
        // Looks at direct children of the control's window only. The handles are not owned and go
        // stale when a dialog is replaced or cancelled, so tests call this again after each such
        // step.
        std::vector<ui::HWND> found;
        for (const auto& child : m_window->Children())
            if (child->Kind() == ui::WindowClass::Dialog) found.push_back(child.get());
        return found;
    }

    // Members are destroyed in reverse order, so the registry and the temporary folder outlast the
    // windows and interface pointers declared after them.
    svxtest::ScopedMemoryRegistry m_registry;
    svxtest::TempDir m_dir;
    ui::MessageBoxRecorder m_messages;
    std::string m_configFile, m_defaultConfig;
    ui::Dialog m_host;
    ui::ControlWnd m_site;
    ComPtr<IEditManager> m_editor;
    ComPtr<ui::IHostedControl> m_hosted;
    // Belongs to the control; not to be used after the site is destroyed.
    ui::HWND m_window = nullptr;
    plat::DllCanUnloadNowFn m_canUnloadNow = nullptr;
};

// The dispatch table holds member 1, EditMethod, and member 2, ValidateAndReturn. The other
// methods of IEditManager can be reached through the interface pointer but not by number or by
// name.
TEST_P(EditorControl, DispatchTableAnswersOnlyEditMethodAndValidateAndReturn) {
    int32_t result = -2;
    const ui::DispArg name(L"m"), method(L""), config(L""), noContainer(0);
    EXPECT_EQ(m_site.InvokeHelper(1, plat::DISPATCH_METHOD, plat::VT_I4, &result,
                                  {&name, &method, &config, &noContainer}),
              S_OK);
    EXPECT_EQ(result, 0);
    std::wstring text;
    // Works on the editor that member 1 has just opened; without one the text would be empty.
    EXPECT_EQ(m_site.InvokeHelper(2, plat::DISPATCH_METHOD, plat::VT_BSTR, &text), S_OK);
    EXPECT_NE(text.find(L"<HSMethod>"), std::wstring::npos);
    for (plat::DISPID undeclared : {3, 4, 5}) {
        SCOPED_TRACE(undeclared);
        EXPECT_EQ(m_site.CallMethod(undeclared), plat::DISP_E_MEMBERNOTFOUND);
    }
    // Names resolve through IEditManager's IDispatch to the same members.
    plat::OLECHAR* names[] = {const_cast<plat::OLECHAR*>(L"validateandreturn")};
    // Names are matched without regard to case: validateandreturn resolves to 2.
    plat::DISPID id = 0;
    EXPECT_EQ(m_editor->GetIDsOfNames(plat::GUID_NULL, names, 1, 0x409, &id), S_OK);
    EXPECT_EQ(id, 2);
    names[0] = const_cast<plat::OLECHAR*>(L"IsModified");
    EXPECT_EQ(m_editor->GetIDsOfNames(plat::GUID_NULL, names, 1, 0x409, &id), plat::DISP_E_UNKNOWNNAME);
    // One object behind both interfaces.
    ComPtr<plat::IDispatch> dispatch;
    ASSERT_EQ(m_editor->QueryInterface(plat::IID_IDispatch, dispatch.PutVoid()), S_OK);
    ComPtr<IEditManager> again;
    EXPECT_EQ(dispatch.As(again), S_OK);
    // Going to IDispatch and back must give the same pointer, so both interfaces share one state,
    // the open edit included.
    EXPECT_EQ(again.Get(), m_editor.Get());
}

TEST_P(EditorControl, DrawsAWhiteAreaAndReportsItsStatus) {
    ui::Drawing drawing;
    EXPECT_EQ(m_hosted->Draw(&drawing, {0, 0, 120, 80}), S_OK);
    // The whole description is compared, so the single fill must cover the full rectangle and
    // nothing else may be drawn.
    EXPECT_EQ(drawing.Describe(), L"fill 0,0 120x80 brush 0\n");
    plat::DWORD status = 0;
    EXPECT_EQ(m_hosted->GetMiscStatus(&status), S_OK);
    // Compared as one number, so a flag added or dropped anywhere in the control's status fails
    // here.
    EXPECT_EQ(status, 0x20191u);
}

TEST_P(EditorControl, NewMethodOpensTheEditorOnTheDefaultsAndLeavesTheDefaultConfiguration) {
    EXPECT_EQ(Edit(L""), 0);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_TRUE(Dialogs()[0]->Visible());
    const ui::HWND status = ui::GetDlgItem(Dialogs()[0], ui::StatusBar::kDefaultId);
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->panes.size(), 1u);
    EXPECT_EQ(status->panes[0].text, L"Relay Events");
    const std::wstring method = Validate();
    // The cycle time comes from the default method, since the host passed an empty text.
    EXPECT_NE(method.find(L"<GCCycle>30.0</GCCycle>"), std::wstring::npos) << plat::ToUtf8(method);
    // An empty configuration text means the file is read but not written, so it must match the
    // installed one byte for byte.
    EXPECT_EQ(svxtest::ReadFile(m_configFile), m_defaultConfig);
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_P(EditorControl, NewMethodOnTheHostsConfigurationRewritesTheDefaultConfiguration) {
    std::wstring config = plat::FromUtf8(m_defaultConfig);
    const size_t at = config.find(L"<PressureUnit>1</PressureUnit>");
    ASSERT_NE(at, std::wstring::npos);
    // 30 is the length of the replaced element: 14 for the opening tag, 1 for the digit and 15 for
    // the closing tag. The rest stays as installed, so this value alone shows whose configuration
    // was used.
    config.replace(at, 30, L"<PressureUnit>0</PressureUnit>");
    EXPECT_EQ(Edit(L"", config), 0);
    EXPECT_NE(svxtest::ReadFile(m_configFile).find("<PressureUnit>0</PressureUnit>"), std::string::npos);
    EXPECT_NE(Validate().find(L"<PressureUnit>0</PressureUnit>"), std::wstring::npos)
        << "the method takes the instrument's configuration";
    // A configuration text that does not parse never replaces the file.
    const std::string written = svxtest::ReadFile(m_configFile);
    // Both elements are left unclosed. The edit still returns 0, so the host gets no sign of the
    // refused text; the file keeps what the previous edit wrote.
    EXPECT_EQ(Edit(L"", L"<HSConfiguration><Config>"), 0);
    EXPECT_EQ(svxtest::ReadFile(m_configFile), written);
}

// The flag is 1 from the start and asking for it does not clear it. It drops to 0 only in a
// validation with an open editor, so a host that never validates keeps being told that there is
// something to save.
TEST_P(EditorControl, ValidationWithoutAnEditorGivesAnEmptyTextAndKeepsTheMethodModified) {
    EXPECT_EQ(Validate(), L"") << "an empty text, not null";
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Edit(L""), 0);
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Modified(), 1) << "on every call, with no field changed";
    const std::wstring method = Validate();
    EXPECT_NE(method.find(L"<HSMethod>"), std::wstring::npos);
    EXPECT_EQ(Modified(), 0) << "a validation with the open editor clears it";
    EXPECT_EQ(Modified(), 0);
}

TEST_P(EditorControl, SecondEditReplacesTheFirstDialogAndItsDocuments) {
    ASSERT_EQ(Edit(L""), 0);
    const std::wstring first = Validate();
    ASSERT_EQ(Dialogs().size(), 1u);
    // Built from the editor's own output, so the text is already in the form the editor writes and
    // can be compared whole after the second edit.
    std::wstring second = first;
    const size_t at = second.find(L"<GCCycle>30.0</GCCycle>");
    ASSERT_NE(at, std::wstring::npos);
    // 23 is the length of the replaced element: 9 for the opening tag, 4 for the value and 10 for
    // the closing tag.
    second.replace(at, 23, L"<GCCycle>45.5</GCCycle>");
    EXPECT_EQ(Edit(second), 0);
    ASSERT_EQ(Dialogs().size(), 1u) << "the first dialog is gone";
    EXPECT_EQ(Validate(), second) << "the second edit's method, untouched by the first dialog";
    EXPECT_EQ(Modified(), 0);
}

TEST_P(EditorControl, EditFunctionLeavesTheOpenEditorAndCancelEditClosesIt) {
    ASSERT_EQ(Edit(L""), 0);
    const std::wstring method = Validate();
    ASSERT_EQ(Dialogs().size(), 1u);
    const ui::HWND dialog = Dialogs()[0];
    Text a{Alloc(L"<Function/>")}, b{Alloc(L"")};
    int32_t result = -1;
    EXPECT_EQ(m_editor->EditFunction(3, a.p, b.p, 0, &result), S_OK);
    // EditFunction reports 0 without opening anything. Comparing the dialog's handle below shows
    // that the open editor was neither closed nor rebuilt.
    EXPECT_EQ(result, 0);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0], dialog);

    EXPECT_EQ(m_editor->CancelEdit(0), S_OK);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(Validate(), L"") << "no editor open";
    // The validation before the cancel had cleared the flag; with the editor closed it reads 1
    // again.
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(m_editor->CancelEdit(0), S_OK) << "nothing to cancel";
}

TEST_P(EditorControl, AMethodThatCannotBeWrittenHandsTheHostNoText) {
    ASSERT_EQ(Edit(L""), 0);
    std::wstring method = Validate();
    const size_t at = method.find(L"</Name>");
    ASSERT_NE(at, std::wstring::npos);
    // The padding goes inside the name element, so the document still parses and the edit opens
    // normally; it is the writing during validation that fails.
    method.insert(at, std::wstring(11000, L'x'));  // beyond the largest method text
    ASSERT_EQ(Edit(method), 0);
    // Null, not empty: the host can tell a method that could not be written from a validation with
    // no editor open.
    EXPECT_EQ(Validate(), L"<null>");
}

TEST_P(EditorControl, NullOutPointersAreRefused) {
    Text empty{Alloc(L"")};
    EXPECT_EQ(m_editor->EditMethod(empty.p, empty.p, empty.p, 0, nullptr), plat::E_POINTER);
    EXPECT_EQ(m_editor->EditFunction(0, empty.p, empty.p, 0, nullptr), plat::E_POINTER);
    EXPECT_EQ(m_editor->ValidateAndReturn(0, nullptr), plat::E_POINTER);
    EXPECT_EQ(m_editor->IsModified(nullptr), plat::E_POINTER);
    // Empty texts would otherwise open a new method, so the pointer has to be checked before any
    // dialog is created.
    EXPECT_TRUE(Dialogs().empty()) << "nothing was opened";
}

TEST_P(EditorControl, ModuleStaysWhileTheControlLivesAndCanUnloadOnceItIsClosed) {
    ASSERT_EQ(Edit(L""), 0);
    EXPECT_EQ(m_canUnloadNow(), plat::S_FALSE);
    // Both references of the fixture must go before the site does; one left over would keep the
    // control, and with it the module, in use.
    m_editor.Reset();
    m_hosted.Reset();
    m_site.DestroyWindow();  // the site closes and releases the control, its dialog with it
    EXPECT_EQ(m_canUnloadNow(), S_OK);
}

TEST_P(EditorControl, ServesTheSharedPropertyPage) {
    ComPtr<ui::IPropertyPageObject> page;
    // Created directly by class id, without the site. Both libraries serve the same class id, and
    // the registration done in SetUp is what makes it known here.
    ASSERT_EQ(plat::CoCreateInstance(editor::kPropPageClsid, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     ui::IPropertyPageObject::kIid, page.PutVoid()),
              S_OK);
    Text title;
    ui::Rect size;
    ASSERT_EQ(page->GetPageInfo(&title.p, &size), S_OK);
    EXPECT_EQ(title.str(), L"Method Editor");
    EXPECT_EQ(page->Activate(m_host.m_hWnd), S_OK);
    EXPECT_EQ(page->Deactivate(), S_OK);
}

EDITOR_FOR_BOTH_MODELS(EditorControl);

// `part` appears in `whole` in its order, other lines between allowed.
bool InOrder(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
    // Counts how many lines of part have been met so far. With whole a, x, b and part a, b it goes
    // 1, 1, 2 and the result is true. Taking the earliest match is enough to find any ordered
    // match, and an empty part is found in every list.
    size_t next = 0;
    for (const std::string& line : whole)
        if (next < part.size() && line == part[next]) ++next;
    return next == part.size();
}

TEST(EditorControlTrace, EditAndValidationLines) {
    svxxmltest::TraceCapture trace;  // its own registry and host folder
    editortest::RegisterSpreadGrid();
    ui::MessageBoxRecorder boxes;
    plat::InprocServer* library = nullptr;
    ASSERT_EQ(plat::LoadInprocServer(plat::FromUtf8(SVX_EDITOR_LARK_PATH), &library), S_OK);
    ASSERT_EQ(reinterpret_cast<plat::DllRegisterServerFn>(library->Export("DllRegisterServer"))(), S_OK);
    ui::Dialog host;
    ASSERT_TRUE(host.CreateIndirect({900, ui::WS_VISIBLE, 400, 300}));
    ui::ControlWnd site;
    ASSERT_TRUE(site.Attach(ui::CreateControlSite(host.m_hWnd, 7, ui::WS_VISIBLE, {0, 0, 600, 480},
                                                  editor::kLark.progId)));
    ComPtr<IEditManager> editor;
    ASSERT_EQ(site.GetControlUnknown()->QueryInterface(IEditManager::kIid, editor.PutVoid()), S_OK);

    // A method whose fields all pass the pages' checks.
    const std::wstring shipped = plat::FromUtf8(
        svxtest::ReadFile(std::string(SVX_INSTRUMENTS_DIR) + "/HTML/HS Lark/SVXHS-Default-Method.xml"));
    // The text is not empty, so the control takes the path for an existing method, which the trace
    // names. The out text is filled by the validation.
    Text name{Alloc(L"Headspace 7")}, method{Alloc(shipped)}, config{Alloc(L"")}, out;
    int32_t result = -1;
    ASSERT_EQ(editor->EditMethod(name.p, method.p, config.p, 1, &result), S_OK);
    ASSERT_EQ(editor->ValidateAndReturn(0, &out.p), S_OK);
    const std::vector<std::string> lines = trace.Messages();
    // The edit is completed before the method is saved, and both happen inside ValidateAndReturn.
    // The saved text is traced as a line of its own and must equal the text handed to the host.
    EXPECT_TRUE(InOrder(lines, {
                                   "Start Of: CSVXMethodEditorCtrl::EditMethod()",
                                   "Instrument Method Name: Headspace 7",
                                   "MethodXML: " + plat::ToUtf8(shipped),
                                   "Instrument ConfigXML:",
                                   "Editing existing method",
                                   "End Of: CSVXMethodEditorCtrl::EditMethod()",
                                   "Start Of: CSVXMethodEditorCtrl::ValidateAndReturn()",
                                   "Start Of: CSVXDlg::CompleteEdit()",
                                   "End Of: CSVXDlg::CompleteEdit()",
                                   "Start Of: CSVXDlg::SaveMethod()",
                                   plat::ToUtf8(out.str()),
                                   "End Of: CSVXDlg::SaveMethod()",
                                   "End Of: CSVXMethodEditorCtrl::ValidateAndReturn()",
                               }))
        << testing::PrintToString(lines);
    // The host folder holds no installation: both default files are reported.
    EXPECT_EQ(boxes.TakeTexts(), (std::vector<std::wstring>{L"Wrong ConfigXML file path", L"Wrong MethodXML file path"}));
    editor.Reset();
    site.DestroyWindow();
}

}  // namespace
