#include "OptionsPage.h"

#include "platform/Numbers.h"
#include "platform/Resources.h"
#include "platform/Text.h"

#include "platform/ui/MessageBox.h"
#include "PageTemplates.h"
#include "SVXMethodEditorApp.h"

namespace editor {

namespace ui = plat::ui;

namespace {

// Only the injections field is listed. DoDataExchange binds the vial fields itself, because each
// takes its text from one store field and its control from another (5 with 21, 6 with 22).
constexpr int kEdits[] = {COptionsPage::kInjections};

// The option boxes: store check, focus and click help, text (string id).
struct BoxInfo {
    int control;
    int check;
    uint32_t help;
    uint32_t text;  // 0: the template's own
};
constexpr BoxInfo kBoxes[] = {
    {269, 1, 352, 305}, {270, 2, 353, 306}, {245, 3, 354, 309}, {204, 4, 355, 302},
    {242, 5, 356, 310}, {243, 6, 357, 307}, {321, 7, 360, 0},
};
// Returns the position in kBoxes, so 245 gives 2, or -1 for an unknown id. Callers use the result
// as an index without testing it, so they must pass an id that is in the table.
constexpr int BoxIndex(int control) {
    for (size_t i = 0; i < std::size(kBoxes); ++i)
        if (kBoxes[i].control == control) return int(i);
    return -1;
}

constexpr uint32_t kInjectModeItems[] = {319, 318};        // "Time", "Volume"
// The order must match the HSMode values, because the list position is stored and used directly as
// the mode. The first kStandardModes entries are the modes offered without the trap accessory.
constexpr uint32_t kHSModeItems[] = {312, 313, 314, 315, 316, 317};
constexpr int kStandardModes = 3;
constexpr uint32_t kInjectionsLabel = 301, kInjectModeLabel = 303, kHSModeLabel = 304;
constexpr uint32_t kFirstVialLabel = 808, kLastVialLabel = 809;
constexpr uint32_t kInjectionsHelp = 351, kInjectModeHelp = 358;
constexpr uint32_t kInjectionsMessage = 320;
// These limit characters, not values: one digit allows typing at most 9 injections, six digits a
// vial number up to 999999.
constexpr int kInjectionsLimit = 1, kVialLimit = 6;
// Numbers of fields in the store, not dialog control ids.
constexpr int kThermostat = 10, kGCCycle = 13, kInject = 7, kInjectVolume = 33, kColumnFlowRate = 29;

}  // namespace

COptionsPage::COptionsPage(CHSControls* controls) : CHSPage(kOptionsTemplate, 5, controls, L"COptionsPage") {}

std::span<const int> COptionsPage::PageEdits() const { return kEdits; }

// Goes from control id to table entry to store check: 245 is entry 2, whose check is 3, so the
// button of m_Check[3] is returned.
ui::Button& COptionsPage::Box(int control) { return m_pControls->m_Check[kBoxes[BoxIndex(control)].check].m_btnValue; }

void COptionsPage::DoDataExchange(ui::DataExchange* dx) {
    if (!m_pControls) return;
    ExchangeEdits(dx);
    // The vial fields: their texts are the run vials', their control objects
    // those of edits 21 and 22.
    ui::DDX_Control(dx, 287, EditCtrl(kFirstVialCtrl));
    ui::DDX_Text(dx, 287, Field(kFirstVial).m_strValue);
    ui::DDX_Control(dx, 289, EditCtrl(kLastVialCtrl));
    ui::DDX_Text(dx, 289, Field(kLastVial).m_strValue);
    ui::DDX_Control(dx, 286, m_stcFirstVial);
    ui::DDX_Control(dx, 288, m_stcLastVial);
    // Only the list windows and their labels are exchanged. The selection is stored by the change
    // handlers and written back by OnInitDialog and OnSetActive.
    for (const int combo : {0, 1}) {
        CHSCombo& list = m_pControls->m_Combo[combo];
        ui::DDX_Control(dx, kComboBindings[combo].control, list.m_cmbValue);
        ui::DDX_Control(dx, kComboBindings[combo].label, list.m_stcLabel);
        ui::DDX_Text(dx, kComboBindings[combo].label, list.m_strLabel);
    }
    // The checked state is not exchanged either: OnBoxClicked stores it, and ApplyBoxState shows
    // it.
    for (const BoxInfo& box : kBoxes) ui::DDX_Control(dx, box.control, m_pControls->m_Check[box.check].m_btnValue);
    ui::DDX_Control(dx, 277, m_btnHelp);
}

// Keeps the list window and m_arrItems in step. The text is appended to m_arrItems whatever the
// index, so items must be added in ascending order at the end of the list.
void COptionsPage::AddItem(ui::ComboBox& list, CHSCombo& combo, int index, uint32_t text) {
    const std::wstring item = plat::LoadString(text);
    list.InsertString(index, item);
    combo.m_arrItems.push_back(item);
}

// ---- validators ----

bool COptionsPage::ValidateEditOptionsInjection() {
    const FieldRule& rule = *FieldRuleOf(kInjections);
    if (!m_pControls) {
        TraceStart(rule.validator);
        return false;
    }
    if (!ValidateRow(rule, Context())) return false;
    // Copied only after the row was accepted, so the page's own copy never takes a rejected count
    // from here.
    m_strLastInjections = Field(kInjections).m_strLastValid;
    return true;
}

bool COptionsPage::ValidateEditOptionsFirstVial() { return ValidateVial(kFirstVialCtrl, kFirstVial, kLastVialCtrl); }

bool COptionsPage::ValidateEditOptionsLastVial() { return ValidateVial(kLastVialCtrl, kLastVial, kFirstVialCtrl); }

// Here `edit` names the store field with the control and flags, `vial` the one with the text, and
// `other` the opposite control. The first vial is checked as 21, 5, 22 and the last as 22, 6, 21.
bool COptionsPage::ValidateVial(int edit, int vial, int other) {
    const FieldRule& rule = *FieldRuleOf(edit);
    TraceStart(rule.validator);
    if (!m_pControls) return false;
    const std::wstring text = WindowText(edit);
    // Tested before the mode, so blank text or text with a sign or decimal point fails in every
    // mode.
    if (text.empty() || !CHSControls::IsAllDigits(text)) {
        m_field.Failed();
        return false;
    }
    // Without a vial mode there is no range to compare with, so digits are enough. The text is
    // accepted but not recorded as last valid.
    if (!IsVialMode(VialMode())) {
        TraceEnd(rule.validator);
        return true;
    }
    FieldContext context = Context();
    // Read from the window rather than the store, so the pair is compared as the user sees it.
    context.otherNumber = plat::Wtoi(WindowText(other));
    if (!FieldAccepts(rule, text, context)) {
        m_field.Failed();
        return false;
    }
    // Brings the window text into m_strValue first; the copy to m_strLastValid below would
    // otherwise record an older text.
    UpdateData(true);
    m_field.m_bLastValid = 1;
    Field(vial).m_strLastValid = Field(vial).m_strValue;
    m_field.m_bReportArmed = 1;
    Field(edit).m_bValid = 1;
    TraceEnd(rule.validator);
    return true;
}

// ---- checks at focus loss ----

bool COptionsPage::CheckInjections() {
    if (!m_pControls) return true;
    // Outside MHE mode the field is disabled and shows a fixed "1", so there is no user input to
    // check.
    if (m_pControls->m_Combo[1].m_nSel != kMHE) {
        m_field.m_bLastValid = 1;
        return true;
    }
    if (ValidateEditOptionsInjection()) return true;
    RejectAtFocusLoss(kInjections, plat::LoadString(kInjectionsMessage));
    return false;
}

bool COptionsPage::CheckFirstVial(bool leaving) {
    if (!m_pControls) return true;
    if (Field(kFirstVialCtrl).m_bEnabled != 1 || Field(kLastVialCtrl).m_bEnabled != 1) return true;
    if (ValidateEditOptionsFirstVial()) return true;
    m_field.m_bLastValid = 0;
    if (m_field.m_bReportArmed != 1) return false;
    const std::wstring text = m_pControls->GetFirstVialRangeText(VialMode());
    const bool report = leaving || m_bFirstVialFocus == 1;
    if (report) m_field.m_bReportArmed = 0;
    Field(kFirstVialCtrl).m_bValid = 0;
    if (report) m_pControls->ShowMessage(text, ui::MB_ICONEXCLAMATION);
    ShowText(kFirstVialCtrl, Field(kFirstVial).m_strLastValid);
    EditCtrl(kFirstVialCtrl).SetFocus();
    return false;
}

bool COptionsPage::CheckLastVial(bool leaving) {
    if (!m_pControls) return true;
    if (Field(kFirstVialCtrl).m_bEnabled != 1 || Field(kLastVialCtrl).m_bEnabled != 1) return true;
    if (ValidateEditOptionsLastVial()) return true;
    m_field.m_bLastValid = 0;
    const std::wstring text = m_field.m_bReportArmed == 1 ? m_pControls->GetLastVialRangeText(VialMode()) : L"";
    const bool report = leaving || m_bLastVialFocus == 1;
    if (report) m_field.m_bReportArmed = 0;
    Field(kLastVialCtrl).m_bValid = 0;
    if (report && !plat::Trim(text).empty()) m_pControls->ShowMessage(text, ui::MB_ICONEXCLAMATION);
    ShowText(kLastVialCtrl, Field(kLastVial).m_strLastValid);
    EditCtrl(kLastVialCtrl).SetFocus();
    return false;
}

// ---- layout ----

void COptionsPage::ApplyBoxState(int check, int control, BoxState state) {
    CHSCheck& box = m_pControls->m_Check[check];
    ui::Button& button = Box(control);
    // Without a window nothing changes, not even the stored check that Cleared would reset.
    if (!button.m_hWnd) return;
    // Must precede SetCheck below, which shows the stored value. Cleared loses the tick for good,
    // while Hidden keeps it: box 204 ticked in mode 0 is unticked after a visit to mode 2, but
    // still ticked after a visit to mode 3.
    if (state == BoxState::Cleared) box.m_bChecked = 0;
    if (state == BoxState::Hidden) {
        button.ShowWindow(ui::SW_HIDE);
        box.m_bShown = box.m_bEnabled = 0;
        return;
    }
    button.ShowWindow(ui::SW_SHOW);
    button.EnableWindow(state == BoxState::On);
    button.SetCheck(box.m_bChecked == 1 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    box.m_bShown = 1;
    box.m_bEnabled = Flag(state == BoxState::On);
}

// The list and its label stay visible in every state; only On enables them. The stored flags
// follow the windows.
void COptionsPage::ApplyListState(int combo, int control, int label, BoxState state) {
    const bool enabled = state == BoxState::On;
    ShowControl(control, true, enabled);
    ShowControl(label, true, enabled);
    m_pControls->m_Combo[combo].m_bShown = 1;
    m_pControls->m_Combo[combo].m_bEnabled = Flag(enabled);
}

void COptionsPage::ApplyHSModeLayout(int mode) {
    // The mode indexes six-element state arrays below, so values outside 0 to 5, such as -1 for no
    // selection, must stop here.
    if (!m_pControls || !IsHSMode(mode)) return;
    // Stored before any window changes, since focus moves caused below can run CheckInjections,
    // which reads the mode from the store.
    m_pControls->m_Combo[1].m_nSel = mode;
    // A missing accessory overrides the mode. Box 242 needs check 10, so with that unchecked it is
    // hidden even in mode 0, where its row says On; rows with accessory -1 depend on the mode
    // alone.
    for (const OptionsRow& row : kOptionsBoxRows)
        ApplyBoxState(row.check, row.control, Fitted(row.accessory) ? row.state[mode] : BoxState::Hidden);
    ApplyListState(0, kInjectModeList, 241, kInjectModeState[mode]);

    CHSEdit& injections = Field(kInjections);
    // MHE is the one mode with an editable count. It starts from the last accepted count, not from
    // the "1" that the other modes display.
    if (mode == kMHE) {
        m_strLastInjections = injections.m_strLastValid;
        ShowText(kInjections, m_strLastInjections);
        SetFieldState(kInjections, true, true);
        EditCtrl(kInjections).SetFocus();
        // The cycle time follows the thermostat time (the Times page keeps
        // them in step); the loaded cycle time stays the documents'.
        Field(kGCCycle).m_strValue = Field(kThermostat).m_strValue;
        Field(kGCCycle).m_bValid = 1;
    } else {
        ShowText(kInjections, L"1");
        SetFieldState(kInjections, true, false);
    }
    injections.m_bValid = 1;
}

// Drops whatever was typed but not accepted, so a mode change starts from a pair that passed
// before.
void COptionsPage::ResetVialFields() {
    if (!m_pControls) return;
    for (const int edit : {kFirstVialCtrl, kLastVialCtrl}) {
        Field(edit).m_bEnabled = 1;
        EditCtrl(edit).EnableWindow(true);
    }
    ShowVialTexts(Field(kFirstVial).m_strLastValid, Field(kLastVial).m_strLastValid);
}

void COptionsPage::ShowVialTexts(std::wstring first, std::wstring last) {
    // Suppose the fields show 1 and 10 and the new pair is 3 and 8. Showing 8 first makes the
    // change handling store 1 and 8; showing 3 then stores 3 and 8, so the pair ends up right.
    Field(kFirstVial).m_strValue = first;
    Field(kLastVial).m_strValue = last;
    ShowText(kLastVialCtrl, last);
    ShowText(kFirstVialCtrl, first);  // its change handling takes both texts into the store
}

// ---- framework ----

bool COptionsPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    if (!m_pControls) return false;
    EditCtrl(kInjections).LimitText(kInjectionsLimit);
    EditCtrl(kFirstVialCtrl).LimitText(kVialLimit);
    EditCtrl(kLastVialCtrl).LimitText(kVialLimit);
    if (!ui::GetDlgItem(m_hWnd, 277)) return false;
    PlaceHelpButton();
    m_stcFirstVial.SetWindowText(plat::LoadString(kFirstVialLabel));
    m_stcLastVial.SetWindowText(plat::LoadString(kLastVialLabel));

    CHSCombo& injectMode = m_pControls->m_Combo[0];
    CHSCombo& hsMode = m_pControls->m_Combo[1];
    for (int i = 0; i < 2; ++i) AddItem(InjectModeList(), injectMode, i, kInjectModeItems[i]);
    // Only modes 0 to 2 are added here. OnSetActive adds the trap modes when the accessory is
    // fitted and then selects again, which a stored mode of 3 to 5 needs.
    for (int i = 0; i < kStandardModes; ++i) AddItem(HSModeList(), hsMode, i, kHSModeItems[i]);
    InjectModeList().SetCurSel(injectMode.m_nSel);
    HSModeList().SetCurSel(hsMode.m_nSel);
    if (IsHSMode(hsMode.m_nSel)) ApplyHSModeLayout(hsMode.m_nSel);
    // The economy box has no row in kOptionsBoxRows, so the layout never sets its tick and it is
    // done here.
    Box(kEconomyBox).SetCheck(m_pControls->m_Check[7].m_bChecked == 1 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    UpdateData(false);
    return true;
}

bool COptionsPage::OnSetActive() {
    if (!m_pControls) return PropertyPage::OnSetActive();
    for (const BoxInfo& box : kBoxes)
        if (box.text) Box(box.control).SetWindowText(plat::LoadString(box.text));
    Field(kInjections).m_strLabel = plat::LoadString(kInjectionsLabel);
    m_pControls->m_Combo[0].m_strLabel = plat::LoadString(kInjectModeLabel);
    m_pControls->m_Combo[1].m_strLabel = plat::LoadString(kHSModeLabel);
    UpdateData(false);

    // The trap modes are offered only with the trap accessory.
    CHSCombo& hsMode = m_pControls->m_Combo[1];
    const bool trap = m_pControls->m_Check[8].m_bChecked == 1;
    // The count test keeps repeated activations from adding the trap modes twice: 3 items grow to
    // 6, and 6 are left alone.
    if (trap && HSModeList().GetCount() < 4) {
        for (int i = kStandardModes; i < 6; ++i) AddItem(HSModeList(), hsMode, i, kHSModeItems[i]);
    } else if (!trap && HSModeList().GetCount() == 6) {
        // Deletes from the end, 5 then 4 then 3, because each deletion shifts the items after it.
        for (int i = 5; i >= kStandardModes; --i) HSModeList().DeleteString(i);
        if (hsMode.m_arrItems.size() > kStandardModes)
            hsMode.m_arrItems.erase(hsMode.m_arrItems.begin() + kStandardModes,
                                    hsMode.m_arrItems.begin() + std::min<size_t>(6, hsMode.m_arrItems.size()));
    }
    HSModeList().SetCurSel(hsMode.m_nSel);
    // Applied on every activation, so accessory checks that changed since the last visit take
    // effect on the boxes.
    if (IsHSMode(hsMode.m_nSel)) ApplyHSModeLayout(hsMode.m_nSel);
    UpdateData(false);

    for (const int edit : {kFirstVialCtrl, kLastVialCtrl}) {
        EditCtrl(edit).EnableWindow(true);
        Field(edit).m_bShown = Field(edit).m_bEnabled = 1;
    }
    const bool newMethod = m_pControls->m_bNewMethod == 1;
    // A new method starts from the last accepted texts, an existing one from its current values.
    ShowVialTexts(newMethod ? Field(kFirstVial).m_strLastValid : Field(kFirstVial).m_strValue,
                  newMethod ? Field(kLastVial).m_strLastValid : Field(kLastVial).m_strValue);
    Field(kFirstVialCtrl).m_bValid = 1;
    Field(kLastVialCtrl).m_bValid = 1;
    Invalidate();
    return PropertyPage::OnSetActive();
}

bool COptionsPage::OnKillActive() {
    if (m_pControls) UpdateData(true);
    // A refusal names its field, wherever the focus was last.
    m_field.Rearm();
    if (CheckInjections() && CheckFirstVial(true) && CheckLastVial(true)) return true;
    m_field.m_bLastValid = 0;
    m_field.Rearm();
    return false;
}

// ---- handlers ----

template <int Control>
void COptionsPage::OnBoxFocus() {
    if (!m_pControls) return;
    m_field.m_bReportArmed = 1;
    ClearVialFocus();
    m_pControls->ShowStatusText(kBoxes[BoxIndex(Control)].help);
}

template <int Control>
void COptionsPage::OnBoxClicked() {
    if (!m_pControls) return;
    const BoxInfo& info = kBoxes[BoxIndex(Control)];
    CHSCheck& box = m_pControls->m_Check[info.check];
    box.m_bShown = 1;
    box.m_bEnabled = 1;
    // The automatic check box has already flipped when the click notice arrives, so GetCheck gives
    // the new state.
    box.m_bChecked = Flag(Box(Control).GetCheck() == ui::BST_CHECKED);
    m_pControls->ShowStatusText(info.help);
    if (Control == 204) m_field.m_bReportArmed = 1;
}

void COptionsPage::OnListFocus(uint32_t help) {
    if (!m_pControls) return;
    m_field.m_bReportArmed = 1;
    ClearVialFocus();
    m_pControls->ShowStatusText(help);
}

void COptionsPage::OnInjectionsFocus() {
    if (!m_pControls) return;
    ClearVialFocus();
    m_pControls->ShowStatusText(kInjectionsHelp);
}

void COptionsPage::OnFirstVialFocus() {
    if (!m_pControls) return;
    m_bFirstVialFocus = 1;
    m_bLastVialFocus = 0;
    // The guard also protects the index into the help ids, which are stored by vial mode.
    if (IsVialMode(VialMode())) m_pControls->ShowStatusText(m_pControls->Profile().firstVialHelpIds[VialMode()]);
}

void COptionsPage::OnLastVialFocus() {
    if (!m_pControls) return;
    m_bFirstVialFocus = 0;
    m_bLastVialFocus = 1;
    if (IsVialMode(VialMode())) m_pControls->ShowStatusText(m_pControls->Profile().lastVialHelpIds[VialMode()]);
}

void COptionsPage::OnInjectModeChange() {
    if (!m_pControls) return;
    if (InjectModeList().GetCurSel() == 0) {
        // In time mode the volume is computed as time times flow: 1.5 and 20 give 30, formatted
        // with two decimals. Switching to volume mode leaves the stored volume alone, so it
        // becomes the starting value.
        const float time = static_cast<float>(plat::Wtof(Delocalize(Field(kInject).m_strValue)));
        const float flow = static_cast<float>(plat::Wtof(Delocalize(Field(kColumnFlowRate).m_strValue)));
        Field(kInjectVolume).m_strValue = plat::FormatFixed(time * flow, 2);
        m_pControls->m_Combo[0].m_nSel = 0;
    } else {
        m_pControls->m_Combo[0].m_nSel = 1;
    }
    m_pControls->ShowStatusText(kInjectModeHelp);
}

void COptionsPage::OnHSModeChange() {
    if (!m_pControls) return;
    const int selection = HSModeList().GetCurSel();
    if (IsHSMode(selection)) ApplyHSModeLayout(selection);
    // Comes after the layout, so the vial texts are restored with the new mode already stored.
    ResetVialFields();
    Invalidate();
}


bool COptionsPage::OnHelpInfo(ui::HELPINFO* info) { return HelpInfo(info); }

// Gives a box both a focus and a click entry. Box 321 has only a click entry below, since its
// template style lacks BS_NOTIFY and it sends no focus notice.
#define SVX_OPTIONS_BOX(id) \
    ui::OnBnSetFocus<&COptionsPage::OnBoxFocus<id>>(id), ui::OnBnClicked<&COptionsPage::OnBoxClicked<id>>(id)

constexpr ui::MessageEntry COptionsPage::kMessages[] = {
    ui::OnWmPaint<&COptionsPage::OnPaint>(),
    SVX_OPTIONS_BOX(269), SVX_OPTIONS_BOX(270), SVX_OPTIONS_BOX(245),
    SVX_OPTIONS_BOX(204), SVX_OPTIONS_BOX(242), SVX_OPTIONS_BOX(243),
    ui::OnBnClicked<&COptionsPage::OnBoxClicked<321>>(321),
    ui::OnBnClicked<&COptionsPage::OnClickHelp>(277),
    ui::OnCbnSetFocus<&COptionsPage::OnInjectModeFocus>(208),
    ui::OnCbnSetFocus<&COptionsPage::OnHSModeFocus>(207),
    ui::OnCbnSelChange<&COptionsPage::OnInjectModeChange>(208),
    ui::OnCbnSelChange<&COptionsPage::OnHSModeChange>(207),
    ui::OnEnSetFocus<&COptionsPage::OnInjectionsFocus>(230),
    ui::OnEnSetFocus<&COptionsPage::OnFirstVialFocus>(287),
    ui::OnEnSetFocus<&COptionsPage::OnLastVialFocus>(289),
    ui::OnEnChange<&COptionsPage::OnInjectionsChange>(230),
    ui::OnEnChange<&COptionsPage::OnFirstVialChange>(287),
    ui::OnEnChange<&COptionsPage::OnLastVialChange>(289),
    ui::OnEnKillFocus<&COptionsPage::OnInjectionsKillFocus>(230),
    ui::OnEnKillFocus<&COptionsPage::OnFirstVialKillFocus>(287),
    ui::OnEnKillFocus<&COptionsPage::OnLastVialKillFocus>(289),
};

#undef SVX_OPTIONS_BOX

std::span<const ui::MessageEntry> COptionsPage::GetMessageMap() const { return kMessages; }

}  // namespace editor
