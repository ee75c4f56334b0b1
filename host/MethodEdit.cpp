/*
 * Edits a method without a person at the screen, by driving the real editor control through
 * simulated user input. EditCommand parses the arguments and starts COM; Run then opens the
 * editor, hands it the method, applies the settings in the order given and asks for the result.
 * Message texts are recorded in the session and taken after each stage, so that they can be
 * reported against the setting that caused them. The first setting that fails ends the run, and
 * output is written only after the editor has returned a method.
 */
#include "host/MethodEdit.h"

#include <cstdio>
#include <cstring>

#include "hostapi/HostInterfaces.h"
#include "host/HostBstr.h"
#include "host/Progress.h"
#include "host/SampleSetRun.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/ui/ControlContainer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UserDriver.h"

namespace svxhost {

namespace {

namespace ui = plat::ui;

// The editor's pages in the order of their tabs.
enum Tab : int { kOptions = 0, kTemperatures = 1, kTimes = 2, kPneumatics = 3 };
// Decides how Apply reads a value: Edit types it as it stands, List takes an item's number, Box
// takes 0 or 1, and Event fills one row of a grid.
enum class Kind { Edit, List, Box, Event };

// Where the user finds each value of a method on the editor's pages.
struct Field {
    const char* name;  // the method's element name
    Tab tab;
    Kind kind;
    int control;
};

// Control numbers are unique only within a page: 209 is Needle on the temperatures page and
// TrapHold on the times page. The tab of an entry must therefore be right as well as its number.
constexpr Field kFields[] = {
    {"Needle", kTemperatures, Kind::Edit, 209},         {"TransferLine", kTemperatures, Kind::Edit, 210},
    {"VialOven", kTemperatures, Kind::Edit, 211},       {"TrapHi", kTemperatures, Kind::Edit, 212},
    {"TrapLo", kTemperatures, Kind::Edit, 213},         {"TrackOvenStatus", kTemperatures, Kind::Box, 214},
    {"Inject", kTimes, Kind::Edit, 220},                {"InjectVolume", kTimes, Kind::Edit, 304},
    {"Pressurize", kTimes, Kind::Edit, 221},            {"Withdraw", kTimes, Kind::Edit, 222},
    {"Thermostat", kTimes, Kind::Edit, 204},            {"DryPurge", kTimes, Kind::Edit, 208},
    {"TrapHold", kTimes, Kind::Edit, 209},              {"GCCycle", kTimes, Kind::Edit, 205},
    {"Desorb", kTimes, Kind::Edit, 248},                {"NumberOfCycle", kTimes, Kind::Edit, 250},
    {"TrapPressurize", kTimes, Kind::Edit, 251},        {"Decay", kTimes, Kind::Edit, 252},
    {"Event", kTimes, Kind::Event, 303},
    {"FirstVial", kOptions, Kind::Edit, 287},           {"LastVial", kOptions, Kind::Edit, 289},
    {"InjectionNumber", kOptions, Kind::Edit, 230},     {"InjectionMode", kOptions, Kind::List, 208},
    {"HSMode", kOptions, Kind::List, 207},              {"DryPurgeStatus", kOptions, Kind::Box, 269},
    {"OutletSplitStatus", kOptions, Kind::Box, 270},    {"ShakerStatus", kOptions, Kind::Box, 245},
    {"VialVentStatus", kOptions, Kind::Box, 204},       {"HighPressureInjectStatus", kOptions, Kind::Box, 242},
    {"InternalStandardStatus", kOptions, Kind::Box, 243}, {"EconomyModeStatus", kOptions, Kind::Box, 321},
    {"Column", kPneumatics, Kind::Edit, 201},           {"Injection", kPneumatics, Kind::Edit, 202},
    {"Vial", kPneumatics, Kind::Edit, 237},             {"PneuDesorb", kPneumatics, Kind::Edit, 206},
};

// The match is exact, including case. The pointer refers to the constant table and stays valid;
// null means an unknown name.
const Field* FieldNamed(const std::string& name) {
    for (const Field& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

const wchar_t* EditorProgId(svxsim::Model model) {
    return model == svxsim::Model::Lark ? L"Waters.SVXMethodEditorLarkCtrl.1" : L"Waters.SVXMethodEditorHeronCtrl.1";
}

// Splits "TIME,RELAY,STATE" into its three texts, none empty.
bool SplitEvent(const std::string& value, std::wstring (&parts)[3]) {
    // Exactly two commas are accepted. In "1.5,3,ON" they stand at 3 and 5, which gives "1.5", "3"
    // and "ON". Without a first comma the second is not searched for, because npos + 1 wraps to 0
    // and would start again at the beginning.
    const size_t first = value.find(',');
    const size_t second = first == std::string::npos ? first : value.find(',', first + 1);
    if (second == std::string::npos || value.find(',', second + 1) != std::string::npos) return false;
    parts[0] = plat::Trim(plat::FromUtf8(value.substr(0, first)));
    parts[1] = plat::Trim(plat::FromUtf8(value.substr(first + 1, second - first - 1)));
    parts[2] = plat::Trim(plat::FromUtf8(value.substr(second + 1)));
    return !parts[0].empty() && !parts[1].empty() && !parts[2].empty();
}

// Holds one editor for one run. Open must succeed before EditMethod or Validate, which use
// m_editor unchecked, and neither may follow Close, which releases it.
class EditorSession {
public:
    EditorSession() = default;

    // The editor control of `model` in the window; false when it cannot be created.
    bool Open(svxsim::Model model) {
        if (plat::FAILED(m_window.CreateControl(EditorProgId(model)))) return false;
        plat::IUnknown* control = m_window.Control().GetControlUnknown();
        return control && plat::SUCCEEDED(control->QueryInterface(hostapi::IEditManager::kIid, m_editor.PutVoid()));
    }
    bool EditMethod(const std::wstring& method) {
        CHostBstr name(L"svxhost"), text(method), config(L"");
        // Starts at -1 so that a call which succeeds without setting a result still counts as a
        // refusal.
        int32_t result = -1;
        return plat::SUCCEEDED(m_editor->EditMethod(name.Get(), text.Get(), config.Get(), 0, &result)) && result == 0;
    }
    // The editor's messages since the last call.
    std::vector<std::wstring> Messages() { return m_boxes.TakeTexts(); }

    // Applies FIELD=VALUE as the user would; "" or what went wrong.
    std::string Apply(const Field& field, const std::string& value) {
        // An empty return alone does not mean that the value was accepted: the editor may have
        // objected in a message box, so the caller must also look at Messages.
        ui::PropertySheet* sheet = Sheet();
        if (!sheet) return "the editor shows no pages";
        // The page is changed only when another one is active. The index is read again afterwards,
        // as the field is looked up on whichever page is active then.
        if (sheet->GetActiveIndex() != field.tab && !m_user.SelectPage(*sheet, field.tab)) return "";
        if (sheet->GetActiveIndex() != field.tab) return "the editor stays on its page";
        ui::HWND item = ui::GetDlgItem(sheet->GetActivePage()->m_hWnd, field.control);
        // The layout can hide or disable a field that the table knows; such a field is refused, as
        // a user could not reach it either.
        if (!item || !item->Visible() || !item->Enabled()) return "not shown for editing in this method's layout";
        const std::wstring text = plat::FromUtf8(value);
        switch (field.kind) {
        case Kind::Edit:
            if (!m_user.Replace(item, text)) return "the field takes no entry";
            // Leaves the field as a user would, so that an objection raised on leaving it is
            // recorded before Run takes the messages.
            m_user.Tab();
            return "";
        case Kind::List: {
            // The value is the item's number, not its caption. A decimal point is refused, so
            // "2.0" does not pass for 2.
            if (!plat::IsPlainDecimal(text) || text.find(L'.') != std::wstring::npos ||
                !m_user.Select(item, plat::Wtoi(text)))
                return "not an item of the list";
            return "";
        }
        case Kind::Box: {
            if (text != L"0" && text != L"1") return "takes 0 or 1";
            // A click toggles the box, so it is made only when the state differs: "1" on a checked
            // box does nothing.
            const int checked = item->check == ui::BST_CHECKED ? 1 : 0;
            if (checked != plat::Wtoi(text) && !m_user.Click(item)) return "the box cannot be clicked";
            return "";
        }
        case Kind::Event: {
            std::wstring parts[3];
            if (!SplitEvent(value, parts)) return "takes TIME,RELAY,ON|OFF";
            ui::grid::IGridUser* grid = ui::UserDriver::Grid(item);
            if (!grid) return "the relay-event grid is missing";
            // Rows and columns count from 1, and a row is free when its first cell is empty. With
            // rows 1 and 2 filled, row 3 is used; if MaxRows is 2, the grid is full. Each Event
            // setting thus adds a row and replaces none.
            int row = 1;
            while (row <= grid->MaxRows() && !grid->CellText(1, row).empty()) ++row;
            if (row > grid->MaxRows()) return "no free row in the relay-event grid";
            for (int col = 1; col <= 3; ++col)
                if (!m_user.EditCell(item, col, row, parts[col - 1])) return "the grid refused the entry";
            return "";
        }
        }
        return "";
    }
    // The method as the editor gives it back; false when it refused.
    bool Validate(std::wstring& method) {
        // Put lets the editor store a string that CHostBstr then frees. A failed call, a null
        // string and an empty text all count as refused.
        CHostBstr text;
        if (plat::FAILED(m_editor->ValidateAndReturn(0, text.Put())) || !text.Get()) return false;
        method = text.Text();
        return !method.empty();
    }
    void Close() {
        // The focus is dropped while the editor interface is still held; the window itself lives
        // until the session is destroyed.
        ui::SetFocus(nullptr);
        m_editor.Reset();
    }

private:
    ui::PropertySheet* Sheet() const {
        // Searched anew on each call, so no pointer to a sheet is kept between settings. The check
        // of the window's kind is what makes the cast valid.
        for (ui::HWND w : ui::Descendants(m_window.m_hWnd))
            if (w->Kind() == ui::WindowClass::PropertySheet)
                return static_cast<ui::PropertySheet*>(ui::Wnd::FromHandle(w));
        return nullptr;
    }

    // Members are destroyed in reverse order: the editor interface is released before its window
    // goes, and the recorder outlives both. Keep this order.
    ui::MessageBoxRecorder m_boxes;
    ui::ControlHostWindow m_window{{0, 0, 700, 520}};
    plat::ComPtr<hostapi::IEditManager> m_editor;
    ui::UserDriver m_user;
};

}  // namespace

// Returns "" or the complaint for the user. Field names are checked here, before an editor exists;
// values are left for the editor to judge.
std::string ParseEditOptions(int argc, char** argv, EditOptions& options) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--model") {
            // The bounds test comes first, so argv is not read past its end when the option stands
            // last.
            if (i + 1 >= argc || !svxsim::ParseModel(argv[++i], options.model))
                return "--model takes \"HS Heron\" or \"HS Lark\"";
        } else if (arg == "--set") {
            if (i + 1 >= argc) return "--set needs FIELD=VALUE";
            const std::string set = argv[++i];
            // Splits at the first '=', so a value may contain more of them or be empty: "Needle="
            // sets an empty text. Repeated settings are kept in order.
            const size_t eq = set.find('=');
            if (eq == std::string::npos || eq == 0) return "not FIELD=VALUE: " + set;
            if (!FieldNamed(set.substr(0, eq))) return "no field of the editor: " + set.substr(0, eq);
            options.sets.emplace_back(set.substr(0, eq), set.substr(eq + 1));
        } else if (arg == "--out") {
            if (i + 1 >= argc) return "--out needs a file";
            options.outFile = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option: " + arg;
        } else if (options.methodFile.empty()) {
            options.methodFile = arg;
        } else {
            return "edit takes one method FILE";
        }
    }
    return "";
}

int CMethodEdit::Run() {
    std::wstring method;
    // Without a method file the editor is given an empty method.
    if (!m_options.methodFile.empty()) {
        const auto bytes = plat::ReadWholeFile(plat::FromUtf8(m_options.methodFile));
        if (!bytes) {
            m_progress.Error("the method cannot be read from " + m_options.methodFile);
            return kExitSampleFailed;
        }
        method = plat::FromUtf8(*bytes);
    }
    EditorSession editor;
    if (!editor.Open(m_options.model)) {
        m_progress.Error("the method editor cannot be created (run 'svxhost setup')");
        return kExitNoDriver;
    }
    const bool opened = editor.EditMethod(method);
    for (const std::wstring& text : editor.Messages()) m_progress.Info("editor: " + plat::ToUtf8(text));
    if (!opened) {
        m_progress.Error("the method editor cannot open the method");
        return kExitSampleFailed;
    }
    for (const auto& [name, value] : m_options.sets) {
        // FieldNamed cannot return null here as long as the options come from ParseEditOptions,
        // which refuses unknown names.
        const std::string problem = editor.Apply(*FieldNamed(name), value);
        const std::vector<std::wstring> messages = editor.Messages();
        // A setting passes only if Apply found no problem and the editor showed no message.
        if (problem.empty() && messages.empty()) continue;
        for (const std::wstring& text : messages)
            m_progress.Error(name + "=" + value + " rejected: " + plat::ToUtf8(text));
        if (!problem.empty()) m_progress.Error(name + "=" + value + ": " + problem);
        editor.Close();
        return kExitSampleFailed;
    }
    std::wstring xml;
    const bool valid = editor.Validate(xml);
    // Messages shown during validation are reported but do not fail the run; only the result of
    // Validate decides.
    for (const std::wstring& text : editor.Messages()) m_progress.Error("editor: " + plat::ToUtf8(text));
    editor.Close();
    if (!valid) {
        m_progress.Error("the editor did not accept the method");
        return kExitSampleFailed;
    }
    // The method goes to the data stream, apart from the progress lines.
    if (m_options.outFile.empty()) {
        std::fprintf(DataStream(), "%s\n", plat::ToUtf8(xml).c_str());
    } else if (!plat::WriteFileAtomic(plat::FromUtf8(m_options.outFile), plat::ToUtf8(xml))) {
        m_progress.Error("the method cannot be written to " + m_options.outFile);
        return kExitSampleFailed;
    } else {
        m_progress.Info("method written to " + m_options.outFile);
    }
    return kExitOk;
}

int EditCommand(int argc, char** argv) {
    EditOptions options;
    const std::string error = ParseEditOptions(argc, argv, options);
    if (!error.empty()) {
        std::fprintf(stderr, "svxhost: %s\nTry 'svxhost --help'.\n", error.c_str());
        return kExitUsage;
    }
    SeparateDataStream();
    plat::CoInitialize(nullptr);
    int code = kExitUsage;
    {
        // The inner block ends the progress, and Run its editor session, before CoUninitialize;
        // COM pointers must not be released after it.
        CProgress progress(Output::Text);
        code = CMethodEdit(options, progress).Run();
    }
    plat::CoUninitialize();
    std::fflush(DataStream());
    return code;
}

}  // namespace svxhost
