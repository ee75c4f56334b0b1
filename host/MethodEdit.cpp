/*
 * Changes a method by working the method editor's own control the way a user does, with page
 * changes, typing, selections and clicks. EditCommand parses the arguments and sets up COM;
 * CMethodEdit::Run then opens the editor, loads the method and configuration, applies the settings
 * in the order given, has the editor validate the result and writes the XML it returns. The
 * kFields table leads from a field name to its page and control. The editor judges the values, and
 * its recorded message boxes tell of a rejection. The first setting that fails ends the run before
 * any method is written.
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
// Indexed by Tab, so both must keep the same order.
constexpr const char* kPageNames[] = {"Options", "Temperatures", "Times", "Pneumatics"};
// Decides how Apply enters a value: typed and left with Tab, chosen by list index, clicked if it
// differs, or put into three cells of a grid row.
enum class Kind { Edit, List, Box, Event };

// The first and the last vial: 1 to the model's highest vial.
constexpr const char* kVialRange = nullptr;

// Where the user finds each value of a method on the editor's pages, and what
// the editor accepts there.
struct Field {
    // Matched exactly, including case, against the FIELD part of --set.
    const char* name;  // the method's element name
    Tab tab;
    Kind kind;
    // An id is unique only within its page: 209 is Needle on Temperatures but TrapHold on Times. A
    // lookup therefore needs the page as well.
    int control;
    // Text for the user; Apply does not test a value against it.
    const char* range;  // kVialRange (none): by the model
    const char* unit;
};

constexpr const char* kPressureRange = "0 to 60.00 psi, or 0 to 413.80 kPa (the configuration's unit)";
constexpr const char* kPressureUnit = "psi|kPa";
constexpr const char* kBox = "0 or 1";
constexpr const char* kEventRange = "TIME 0 to 999.9 minutes, RELAY 1 to 6, ON or OFF";

constexpr Field kFields[] = {
    {"Needle", kTemperatures, Kind::Edit, 209, "0, or 35 to 210", "°C"},
    {"TransferLine", kTemperatures, Kind::Edit, 210, "0, or 35 to 210", "°C"},
    {"VialOven", kTemperatures, Kind::Edit, 211, "0, or 35 to 210 (205 with the track oven)", "°C"},
    {"TrapHi", kTemperatures, Kind::Edit, 212, "above TrapLo, at most 400 (trap layout)", "°C"},
    {"TrapLo", kTemperatures, Kind::Edit, 213, "below TrapHi, at most 100 (trap layout)", "°C"},
    {"TrackOvenStatus", kTemperatures, Kind::Box, 214, kBox, ""},
    {"Inject", kTimes, Kind::Edit, 220, "0 to 9.99 (time mode)", "min"},
    {"InjectVolume", kTimes, Kind::Edit, 304, "0 to 9.99 (volume mode)", "mL"},
    {"Pressurize", kTimes, Kind::Edit, 221, "0.1 to 999.9", "min"},
    {"Withdraw", kTimes, Kind::Edit, 222, "0 to 99.9", "min"},
    {"Thermostat", kTimes, Kind::Edit, 204, "0.1 to 999.9", "min"},
    {"DryPurge", kTimes, Kind::Edit, 208, "0.1 to 99.0 (trap layout, with dry purge)", "min"},
    {"TrapHold", kTimes, Kind::Edit, 209, "0 to 999.0 (trap layout)", "min"},
    {"GCCycle", kTimes, Kind::Edit, 205, "0.1 to 999.9 (the thermostat time in MHE mode)", "min"},
    {"Desorb", kTimes, Kind::Edit, 248, "0.1 to 999.0 (trap layout)", "min"},
    {"NumberOfCycle", kTimes, Kind::Edit, 250, "1 to 4 (trap layout)", ""},
    {"TrapPressurize", kTimes, Kind::Edit, 251, "0.1 to 99.9 (trap layout)", "min"},
    {"Decay", kTimes, Kind::Edit, 252, "0.1 to 99.9 (trap layout)", "min"},
    {"Event", kTimes, Kind::Event, 303, kEventRange, "min"},
    {"FirstVial", kOptions, Kind::Edit, 287, kVialRange, ""},
    {"LastVial", kOptions, Kind::Edit, 289, kVialRange, ""},
    {"InjectionNumber", kOptions, Kind::Edit, 230, "2 to 9 (MHE mode)", ""},
    {"InjectionMode", kOptions, Kind::List, 208, "0 Time, 1 Volume", ""},
    {"HSMode", kOptions, Kind::List, 207,
     "0 Constant, 1 Progressive, 2 MHE; with the trap: 3 Trap, 4 Trap Clean, 5 Trap Test", ""},
    {"DryPurgeStatus", kOptions, Kind::Box, 269, kBox, ""},
    {"OutletSplitStatus", kOptions, Kind::Box, 270, kBox, ""},
    {"ShakerStatus", kOptions, Kind::Box, 245, kBox, ""},
    {"VialVentStatus", kOptions, Kind::Box, 204, kBox, ""},
    {"HighPressureInjectStatus", kOptions, Kind::Box, 242, kBox, ""},
    {"InternalStandardStatus", kOptions, Kind::Box, 243, kBox, ""},
    {"EconomyModeStatus", kOptions, Kind::Box, 321, kBox, ""},
    {"Column", kPneumatics, Kind::Edit, 201, kPressureRange, kPressureUnit},
    {"Injection", kPneumatics, Kind::Edit, 202, kPressureRange, kPressureUnit},
    {"Vial", kPneumatics, Kind::Edit, 237, kPressureRange, kPressureUnit},
    {"PneuDesorb", kPneumatics, Kind::Edit, 206, kPressureRange, kPressureUnit},
};

// The two vial fields have no fixed range, and control 287 tells FirstVial from LastVial. If
// ModelVials gave 20, FirstVial would read "1 to 20 (19 or 18 with priority vials), at most
// LastVial".
std::string RangeOf(const Field& field, svxsim::Model model) {
    if (field.range) return field.range;
    const std::string other = field.control == 287 ? "at most LastVial" : "at least FirstVial";
    const int vials = svxsim::ModelVials(model);
    return "1 to " + std::to_string(vials) + " (" + std::to_string(vials - 1) + " or " + std::to_string(vials - 2) +
           " with priority vials), " + other;
}

// The typed text stands in the field: the same text, or the same number in
// the editor's format ("5" stored as "5.0").
bool HoldsTyped(const std::wstring& holds, const std::wstring& typed) {
    if (holds == typed) return true;
    // Both texts must be plain decimals before their numbers count, so that two different texts
    // that are not numbers cannot pass as equal.
    return plat::IsPlainDecimal(holds) && plat::IsPlainDecimal(typed) && plat::Wtof(holds) == plat::Wtof(typed);
}

// Returns an entry of the static table, or null for an unknown name. ParseEditOptions refuses
// unknown names here, which is why Run can use the result without a check.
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
    // For "5.0,1,ON" the commas are at 3 and 5, which gives "5.0", "1" and "ON". Fewer than two
    // commas leave `second` at npos, and a third comma is refused as well.
    const size_t first = value.find(',');
    const size_t second = first == std::string::npos ? first : value.find(',', first + 1);
    if (second == std::string::npos || value.find(',', second + 1) != std::string::npos) return false;
    parts[0] = plat::Trim(plat::FromUtf8(value.substr(0, first)));
    parts[1] = plat::Trim(plat::FromUtf8(value.substr(first + 1, second - first - 1)));
    parts[2] = plat::Trim(plat::FromUtf8(value.substr(second + 1)));
    return !parts[0].empty() && !parts[1].empty() && !parts[2].empty();
}

// One editor window with its control, the simulated user and the recorder of message boxes. Open
// has to succeed before the other calls, since EditMethod and Validate use m_editor without a
// check; after Close it is empty again.
class EditorSession {
public:
    EditorSession() = default;

    // The editor control of `model` in the window; false when it cannot be created.
    bool Open(svxsim::Model model) {
        if (plat::FAILED(m_window.CreateControl(EditorProgId(model)))) return false;
        plat::IUnknown* control = m_window.Control().GetControlUnknown();
        return control && plat::SUCCEEDED(control->QueryInterface(hostapi::IEditManager::kIid, m_editor.PutVoid()));
    }
    bool EditMethod(const std::wstring& method, const std::wstring& configuration) {
        CHostBstr name(L"svxhost"), text(method), config(configuration);
        // Starts as a failure, so a call that succeeds without setting a result does not pass for
        // an opened method.
        int32_t result = -1;
        return plat::SUCCEEDED(m_editor->EditMethod(name.Get(), text.Get(), config.Get(), 0, &result)) && result == 0;
    }
    // The editor's messages since the last call.
    std::vector<std::wstring> Messages() { return m_boxes.TakeTexts(); }

    // Applies FIELD=VALUE as the user would; "" or what went wrong.
    std::string Apply(const Field& field, const std::string& value) {
        // Goes to the field's page, finds the control, enters the value and reads back what the
        // editor made of it. An empty return can still mean a rejection: the message boxes are
        // only looked at here and stay for the caller to take with Messages. The caller must also
        // have taken the earlier ones, or an old message would hide a failed entry.
        ui::PropertySheet* sheet = Sheet();
        if (!sheet) return "the editor shows no pages";
        // Remembered before the change of page, so that a refusal can name the page that would not
        // let go.
        const int page = sheet->GetActiveIndex();
        if (page != field.tab) {
            m_user.SelectPage(*sheet, field.tab);
            // The editor may keep the user on a page whose entry it rejects, so the index is read
            // again after the selection.
            if (sheet->GetActiveIndex() != field.tab) return PageRefused(page);
        }
        // Looked up on the page that is now active, because the same id can stand for another
        // field elsewhere.
        ui::HWND item = ui::GetDlgItem(sheet->GetActivePage()->m_hWnd, field.control);
        // The layout follows the method's modes, so a field can exist on the page and still be
        // hidden or disabled.
        if (!item || !item->Visible() || !item->Enabled()) return "not shown for editing in this method's layout";
        const std::wstring text = plat::FromUtf8(value);
        switch (field.kind) {
        case Kind::Edit: {
            if (!m_user.Replace(item, text)) return "the field takes no entry";
            // What the field took as typed (a digits-only field refuses other
            // characters, a full one any further character).
            const std::wstring typed = ui::GetWindowText(item);
            if (typed != text) return "the field holds \"" + plat::ToUtf8(typed) + "\"";
            // Leaving the field makes the editor check and reformat the entry. The typed text had
            // to be compared before this, while "5" was not yet "5.0".
            m_user.Tab();
            // A rejection leaves its message; the text put back without one
            // is a failure too.
            const std::wstring holds = ui::GetWindowText(item);
            // When a message was recorded, the method returns "" and the message itself serves as
            // the reason.
            if (m_boxes.Calls().empty() && !HoldsTyped(holds, text))
                return "the field holds \"" + plat::ToUtf8(holds) + "\"";
            return "";
        }
        case Kind::List: {
            // The text is tested before it is converted, so that "1.5" is not cut to item 1. The
            // list's selection is then compared too, in case the editor did not keep the choice.
            if (!plat::IsPlainDecimal(text) || text.find(L'.') != std::wstring::npos ||
                !m_user.Select(item, plat::Wtoi(text)) || item->curSel != plat::Wtoi(text))
                return "not an item of the list";
            return "";
        }
        case Kind::Box: {
            if (text != L"0" && text != L"1") return "takes 0 or 1";
            const int checked = item->check == ui::BST_CHECKED ? 1 : 0;
            // A click toggles the box, so one that already has the wanted state is left alone. The
            // state is read again afterwards, because the editor can undo the click.
            if (checked != plat::Wtoi(text) && !m_user.Click(item)) return "the box cannot be clicked";
            if ((item->check == ui::BST_CHECKED ? 1 : 0) != plat::Wtoi(text)) return "the box stays as it was";
            return "";
        }
        case Kind::Event: {
            std::wstring parts[3];
            if (!SplitEvent(value, parts)) return "takes TIME,RELAY,ON|OFF";
            ui::grid::IGridUser* grid = ui::UserDriver::Grid(item);
            if (!grid) return "the relay-event grid is missing";
            // Rows count from 1, and the first one without a time is free: with two events in the
            // grid the new one goes into row 3.
            int row = 1;
            while (row <= grid->MaxRows() && !grid->CellText(1, row).empty()) ++row;
            if (row > grid->MaxRows()) return "no free row in the relay-event grid";
            for (int col = 1; col <= 3; ++col)
                if (!m_user.EditCell(item, col, row, parts[col - 1])) return "the grid refused the entry";
            if (!m_boxes.Calls().empty()) return "";
            // The event stands in the grid, in its time's row.
            const std::wstring time = plat::FormatFixed(plat::Wtof(parts[0]), 2);
            for (int r = 1; r <= grid->MaxRows(); ++r)
                if (grid->CellText(1, r) == time && grid->CellText(2, r) == parts[1] && grid->CellText(3, r) == parts[2])
                    return "";
            return "the grid holds no such event";
        }
        }
        return "";
    }
    // The method as the editor gives it back; false when it refused.
    bool Validate(std::wstring& method) {
        // A failed call, a null text and an empty text all count as a refusal. The BSTR that the
        // editor hands over is freed when `text` goes out of scope.
        CHostBstr text;
        if (plat::FAILED(m_editor->ValidateAndReturn(0, text.Put())) || !text.Get()) return false;
        method = text.Text();
        return !method.empty();
    }
    // Messages that come up from here on are not reported, so Run takes the editor's messages
    // before it calls this.
    void Close() {
        ui::SetFocus(nullptr);
        m_editor.Reset();
    }

private:
    // The page stays: the field the editor put the focus back into, and what it holds.
    static std::string PageRefused(int page) {
        // The index is checked before it is used, and one outside the four names reads as "the
        // editor's page".
        std::string text = std::string("the ") + (page >= 0 && page < 4 ? kPageNames[page] : "editor's") +
                           " page refused to be left";
        const ui::HWND focus = ui::GetFocus();
        // The id alone would be ambiguous, so the page has to match too. With 12 left in Inject
        // the text becomes: the Times page refused to be left at Inject, which holds "12".
        for (const Field& f : kFields)
            if (focus && f.tab == page && f.kind == Kind::Edit && f.control == focus->Id())
                return text + " at " + f.name + ", which holds \"" + plat::ToUtf8(ui::GetWindowText(focus)) + "\"";
        return text;
    }

    // Searches the window's descendants for the first property sheet; null when the editor has
    // none.
    ui::PropertySheet* Sheet() const {
        for (ui::HWND w : ui::Descendants(m_window.m_hWnd))
            if (w->Kind() == ui::WindowClass::PropertySheet)
                return static_cast<ui::PropertySheet*>(ui::Wnd::FromHandle(w));
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the recorder exists before the
    // editor's window and outlives it.
    ui::MessageBoxRecorder m_boxes;
    ui::ControlHostWindow m_window{{0, 0, 700, 520}};
    plat::ComPtr<hostapi::IEditManager> m_editor;
    ui::UserDriver m_user;
};

}  // namespace

// Fills `options` from the arguments and returns "", or the text of the first mistake. An option
// that takes a value advances `i` past it, after a check that there is one.
std::string ParseEditOptions(int argc, char** argv, EditOptions& options) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--model") {
            if (i + 1 >= argc || !svxsim::ParseModel(argv[++i], options.model))
                return "--model takes \"HS Heron\" or \"HS Lark\"";
        } else if (arg == "--set") {
            if (i + 1 >= argc) return "--set needs FIELD=VALUE";
            const std::string set = argv[++i];
            // The first "=" divides name and value, so a value may contain more of them.
            // "Event=5.0,1,ON" gives "Event" and "5.0,1,ON"; an empty value is let through for the
            // editor to judge.
            const size_t eq = set.find('=');
            if (eq == std::string::npos || eq == 0) return "not FIELD=VALUE: " + set;
            if (!FieldNamed(set.substr(0, eq)))
                return "no field of the editor: " + set.substr(0, eq) + " (see 'svxhost edit --fields')";
            // Order and repeats are kept: Event can be given several times, and a setting that
            // changes the layout has to stand before one that needs the new layout.
            options.sets.emplace_back(set.substr(0, eq), set.substr(eq + 1));
        } else if (arg == "--out") {
            if (i + 1 >= argc) return "--out needs a file";
            options.outFile = argv[++i];
        } else if (arg == "--config") {
            if (i + 1 >= argc) return "--config needs a file";
            options.configFile = argv[++i];
        } else if (arg == "--fields") {
            // Parsing goes on, so a --model after this still decides which vial ranges are listed.
            options.listFields = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not count as an option and is taken as the file name.
            return "unknown option: " + arg;
        } else if (options.methodFile.empty()) {
            options.methodFile = arg;
        } else {
            return "edit takes one method FILE";
        }
    }
    return "";
}

// `text` (UTF-8) padded with blanks to `width` characters.
std::string Padded(std::string text, size_t width) {
    size_t characters = 0;
    // Counts the bytes that start a character and skips UTF-8 continuation bytes (binary
    // 10xxxxxx). "°C" has three bytes but two characters, so a width of 9 adds seven blanks, where
    // a printf width would count bytes.
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters < width) text.append(width - characters, ' ');
    return text;
}

void ListFields(std::FILE* out, svxsim::Model model) {
    std::fprintf(out, "%s%s%sRANGE\n", Padded("FIELD", 26).c_str(), Padded("PAGE", 14).c_str(),
                 Padded("UNIT", 9).c_str());
    for (const Field& f : kFields)
        std::fprintf(out, "%s%s%s%s\n", Padded(f.name, 26).c_str(), Padded(kPageNames[f.tab], 14).c_str(),
                     Padded(*f.unit ? f.unit : "-", 9).c_str(), RangeOf(f, model).c_str());
}

// Returns the exit code of the command; each failure is told to the progress first. The output is
// written at the very end, so a run that fails earlier leaves an existing output file alone.
int CMethodEdit::Run() {
    // The method (empty: a new one) and the host configuration (empty: the
    // model's default configuration).
    std::wstring texts[2];
    const std::pair<const std::string*, const char*> files[2] = {{&m_options.methodFile, "method"},
                                                                 {&m_options.configFile, "configuration"}};
    for (int i = 0; i < 2; ++i) {
        // No file name leaves the text empty, which the editor is then given as it is.
        if (files[i].first->empty()) continue;
        const auto bytes = plat::ReadWholeFile(plat::FromUtf8(*files[i].first));
        if (!bytes) {
            m_progress.Error(std::string("the ") + files[i].second + " cannot be read from " + *files[i].first);
            return kExitSampleFailed;
        }
        texts[i] = plat::FromUtf8(*bytes);
    }
    EditorSession editor;
    if (!editor.Open(m_options.model)) {
        m_progress.Error("the method editor cannot be created (run 'svxhost setup')");
        return kExitNoDriver;
    }
    const bool opened = editor.EditMethod(texts[0], texts[1]);
    // Messages from opening are passed on as information. Taking them here also empties the
    // recorder, so they are not mistaken for a rejection of the first setting.
    for (const std::wstring& text : editor.Messages()) m_progress.Info("editor: " + plat::ToUtf8(text));
    if (!opened) {
        m_progress.Error("the method editor cannot open the method");
        return kExitSampleFailed;
    }
    for (const auto& [name, value] : m_options.sets) {
        const Field& field = *FieldNamed(name);
        const std::string problem = editor.Apply(field, value);
        const std::vector<std::wstring> messages = editor.Messages();
        // A setting is accepted when Apply found no problem and the editor showed no message;
        // either one alone ends the run.
        if (problem.empty() && messages.empty()) continue;
        if (!problem.empty()) m_progress.Error(name + "=" + value + ": " + problem);
        // Without a problem from Apply the message is the rejection itself and is shown with the
        // setting; otherwise it follows the problem as a further detail.
        for (const std::wstring& text : messages)
            m_progress.Error(problem.empty() ? name + "=" + value + " rejected: " + plat::ToUtf8(text)
                                             : "editor: " + plat::ToUtf8(text));
        if (field.kind == Kind::Event) m_progress.Error(std::string("an event takes ") + kEventRange);
        editor.Close();
        return kExitSampleFailed;
    }
    std::wstring xml;
    const bool valid = editor.Validate(xml);
    // Reported as errors even when the method is valid; the exit code depends on `valid` alone.
    for (const std::wstring& text : editor.Messages()) m_progress.Error("editor: " + plat::ToUtf8(text));
    editor.Close();
    if (!valid) {
        m_progress.Error("the editor did not accept the method");
        return kExitSampleFailed;
    }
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
    // The field list comes from the table alone, so it needs neither COM nor a registered editor.
    if (options.listFields) {
        ListFields(stdout, options.model);
        return kExitOk;
    }
    SeparateDataStream();
    plat::CoInitialize(nullptr);
    int code = kExitUsage;
    {
        // The inner block ends the progress, and with Run the editor and its interface pointers,
        // before CoUninitialize; COM objects must not be released after that.
        CProgress progress(Output::Text);
        code = CMethodEdit(options, progress).Run();
    }
    plat::CoUninitialize();
    std::fflush(DataStream());
    return code;
}

}  // namespace svxhost
