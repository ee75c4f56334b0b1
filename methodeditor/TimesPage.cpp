/*
 * Runs the page where a method's times are entered, checked and laid out. The texts live in the
 * control store behind m_pControls: the change handlers copy an edit's window text there and
 * recompute what depends on it, which is the inject time or volume through the column flow rate
 * and, in MHE mode, the cycle time from the thermostat time. Losing the focus checks one field
 * through ValidateTime, and leaving the page repeats that check over a fixed list of the shown
 * fields. Activation chooses the look of the fields from the current modes and uses the edit
 * places recorded by OnInitDialog, so initialisation has to come first.
 */
#include "TimesPage.h"

#include <cmath>

#include "platform/Numbers.h"
#include "platform/Resources.h"
#include "xmlmodel/NQXSVXCommon.h"

#include "PageTemplates.h"
#include "SVXMethodEditorApp.h"

namespace editor {

namespace ui = plat::ui;

namespace {

constexpr int kEdits[] = {CTimesPage::kInject,    CTimesPage::kInjectVolume, CTimesPage::kPressurize,
                          CTimesPage::kWithdraw,  CTimesPage::kThermostat,   CTimesPage::kDryPurge,
                          CTimesPage::kTrapHold,  CTimesPage::kGCCycle,      CTimesPage::kDesorb,
                          CTimesPage::kNoOfCycles, CTimesPage::kPresTime,    CTimesPage::kDecayTime};

// Labels (string ids) and the edit's text limit (0: none).
struct FieldText {
    int edit;
    uint32_t label;
    int limit;
};
// A limit of 1 keeps the number of cycles to a single digit. The inject volume has limit 0, so
// OnInitDialog leaves its edit without a text limit.
constexpr FieldText kFieldTexts[] = {
    {CTimesPage::kInject, 215, 6},      {CTimesPage::kInjectVolume, 201, 0}, {CTimesPage::kPressurize, 210, 6},
    {CTimesPage::kWithdraw, 202, 6},    {CTimesPage::kThermostat, 211, 6},   {CTimesPage::kDryPurge, 213, 6},
    {CTimesPage::kTrapHold, 214, 6},    {CTimesPage::kGCCycle, 212, 6},      {CTimesPage::kDesorb, 204, 6},
    {CTimesPage::kNoOfCycles, 207, 1},  {CTimesPage::kPresTime, 208, 6},     {CTimesPage::kDecayTime, 209, 6},
};
constexpr uint32_t kVolumeLabel = 201;
constexpr uint32_t kSamplingSetupText = 206;
constexpr uint32_t kRelayEventsText = 205;
constexpr uint32_t kMicroLitresText = 821;
constexpr uint32_t kRangeMessage = 10;
constexpr uint32_t kPressF1 = 157;
// Not one of this page's edits: the flow rate is only read from the store, to convert between
// inject time and inject volume.
constexpr int kColumnFlowRate = 29;

// Dereferences the lookup without a test, so it may only be called for an edit that has a rule.
const FieldRule& Rule(int edit) { return *FieldRuleOf(edit); }

}  // namespace

CTimesPage::CTimesPage(CHSControls* controls) : CEventGridPage(kTimesTemplate, 4, controls, L"CTimesPage") {
    ResetEventTable();
}

std::span<const int> CTimesPage::PageEdits() const { return kEdits; }

void CTimesPage::DoDataExchange(ui::DataExchange* dx) {
    ExchangeGrid(dx);
    // The bindings below refer to members of the store, so without one only the grid is exchanged.
    if (!m_pControls) return;
    ExchangeEdits(dx);
    ui::DDX_Control(dx, kSamplingSetupBox, m_pControls->m_Static[20].m_stcText);
    ui::DDX_Text(dx, kSamplingSetupBox, m_pControls->m_Static[20].m_strText);
    ui::DDX_Control(dx, 258, m_pControls->m_DTPicker[0].m_stcLabel);
    ui::DDX_Text(dx, 258, m_pControls->m_DTPicker[0].m_strLabel);
    ui::DDX_Control(dx, kMicroLitresEdit, m_editMicroLitres);
    ui::DDX_Control(dx, kMicroLitresLabel, m_staticMicroLitres);
}

// Window texts may carry the localized number form that ShowText was given, so the text is
// delocalized before it is parsed.
double CTimesPage::Number(const std::wstring& text) const { return plat::Wtof(Delocalize(text)); }

float CTimesPage::InjectTimeOf(float volume, float flow) {
    // Written as a negated comparison so that a NaN flow rate ends here too, along with zero and
    // negative ones.
    if (!(flow > 0)) return 0;
    const float time = volume / flow;
    // 2 mL at 4 mL/min gives 0.5 min. An overflowing quotient, as from a tiny flow rate, becomes 0
    // instead of an infinite time that would be shown in the edit.
    return std::isfinite(time) && time > 0 ? time : 0;
}

bool CTimesPage::ValidateTime(int edit) {
    const FieldRule& rule = Rule(edit);
    // Without the store or the application object there is nothing to check the text against, so
    // the field counts as refused.
    if (!m_pControls || !m_pApp) {
        TraceStart(rule.validator);
        m_field.Failed();
        return false;
    }
    if (edit == kInject && VolumeMode()) {
        // The time follows the volume: only its form is checked.
        TraceStart(rule.validator);
        const std::wstring text = WindowText(kInject);
        if (text.empty() || !m_pApp->IsDecimalNumber(text)) {
            m_field.Failed();
            return false;
        }
        TraceEnd(rule.validator);
        return true;
    }
    // The number of cycles goes to the instrument as typed: digits only, also
    // when pasted.
    if (rule.kind == FieldKind::Count && !CHSControls::IsAllDigits(WindowText(edit))) {
        TraceStart(rule.validator);
        m_field.Failed();
        return false;
    }
    // In MHE mode the cycle time is the thermostat time: its last accepted
    // entry stays the user's own.
    const std::wstring lastCycle = Field(kGCCycle).m_strLastValid;
    if (!ValidateRow(rule, Context())) return false;
    // Keeps the user's cycle time apart from the copied one. With 30 accepted earlier and a
    // thermostat time of 15 in MHE mode, the check runs on 15 but the last accepted text stays 30,
    // which OnSetActive shows again once another mode is chosen.
    if (edit == kGCCycle && MHE()) Field(kGCCycle).m_strLastValid = lastCycle;
    return true;
}

bool CTimesPage::KillFocus(int edit) {
    // OnHelpInfo sets the flag while it moves the focus to the help button, so a half-typed entry
    // is not refused at that moment. The pressurize time is checked regardless of the flag.
    if (m_bSuppressValidation == 1 && edit != kPressurize) return true;
    if (!m_pControls) return true;
    // In volume mode the inject time is computed from the volume, so no range message is raised
    // for it.
    if (edit == kInject && VolumeMode()) return true;
    if (ValidateTime(edit)) return true;
    const FieldRule& rule = Rule(edit);
    // A count has a fixed message of its own; the other kinds get one built from the limits and
    // decimals of their rule.
    const std::wstring message = rule.kind == FieldKind::Count
                                     ? plat::LoadString(rule.message)
                                     : CNQXSVXCommon::GenerateRangeMessage(kRangeMessage, rule.low, rule.high,
                                                                           rule.decimals);
    RejectAtFocusLoss(edit, message);
    return false;
}

void CTimesPage::FocusHelp(int edit) {
    if (!m_pControls) return;
    const FieldRule& rule = Rule(edit);
    if (rule.kind == FieldKind::Count)
        m_pControls->ShowStatusText(rule.help);
    else
        m_pControls->ShowStatusRange(rule.help, rule.low, rule.high, rule.decimals);
}

void CTimesPage::ShowMicroLitres() {
    if (!m_pControls || !m_editMicroLitres.m_hWnd) return;
    // Takes the volume itself in volume mode, otherwise time times flow rate: 0.05 min at 20
    // mL/min is 1 mL, shown as 1000.
    const double millilitres = VolumeMode() ? Number(Field(kInjectVolume).m_strValue)
                                            : Number(Field(kInject).m_strValue) *
                                                  Number(Field(kColumnFlowRate).m_strValue);
    m_editMicroLitres.SetWindowText(plat::FormatFixed(millilitres * 1000, 0));
}

void CTimesPage::OnChangeInject() {
    if (!m_pControls) return;
    CHSEdit& inject = Field(kInject);
    // Only an enabled edit is the source of the conversion. When the time is itself derived from
    // the volume and its edit is disabled, the change must not be calculated back, or rounding to
    // two decimals could alter the volume being typed.
    if (EditCtrl(kInject).IsWindowEnabled()) {
        inject.m_bEnabled = 1;
        inject.m_strValue = WindowText(kInject);
        const float volume = static_cast<float>(Number(inject.m_strValue)) *
                             static_cast<float>(Number(Field(kColumnFlowRate).m_strValue));
        // The product is taken in single precision and kept with two decimals: 0.08 min at 20
        // mL/min is stored as 1.60.
        Field(kInjectVolume).m_strValue = plat::FormatFixed(volume, 2);
        ShowText(kInjectVolume, Localize(Field(kInjectVolume).m_strValue));
        UpdateData(true);
        m_field.m_bReportArmed = 1;
    } else {
        inject.m_bEnabled = 0;
    }
    // Either edit influences the other, so a change makes both need a new check, whichever branch
    // ran.
    inject.m_bValid = 0;
    Field(kInjectVolume).m_bValid = 0;
}

void CTimesPage::OnChangeInjectVolume() {
    if (!m_pControls) return;
    CHSEdit& volume = Field(kInjectVolume);
    if (EditCtrl(kInjectVolume).IsWindowEnabled()) {
        volume.m_bEnabled = 1;
        volume.m_strValue = WindowText(kInjectVolume);
        // The reverse of OnChangeInject: with no flow rate InjectTimeOf gives 0, so the time
        // becomes 0.00 rather than a division by zero.
        const float time = InjectTimeOf(static_cast<float>(Number(volume.m_strValue)),
                                        static_cast<float>(Number(Field(kColumnFlowRate).m_strValue)));
        Field(kInject).m_strValue = plat::FormatFixed(time, 2);
        EditCtrl(kInject).ShowWindow(ui::SW_HIDE);
        ShowText(kInject, Field(kInject).m_strValue);
        UpdateData(true);
        m_field.m_bReportArmed = 1;
    } else {
        volume.m_bEnabled = 0;
    }
    // Has to follow the update of the stored volume, which is what the microlitre display reads in
    // volume mode.
    ShowMicroLitres();
    Field(kInject).m_bValid = 0;
    volume.m_bValid = 0;
}

// In MHE mode the cycle time follows the thermostat time.
void CTimesPage::OnChangeThermostat() {
    if (!m_pControls) return;
    if (MHE()) {
        CHSEdit& cycle = Field(kGCCycle);
        cycle.m_strValue = WindowText(kThermostat);
        ShowText(kGCCycle, Localize(cycle.m_strValue));
        // Set after ShowText, so it holds whatever the change handling of the cycle edit did to
        // the flag. The thermostat entry is the one still to be checked.
        cycle.m_bValid = 1;
    }
    FieldChanged(kThermostat);
}

bool CTimesPage::OnInitDialog() {
    const bool initialised = CHSPage::OnInitDialog();
    // The grid is set up even when the base initialisation failed; everything after it depends on
    // the base having succeeded.
    SetUpGrid();
    if (!initialised) return false;
    for (const FieldText& f : kFieldTexts)
        if (f.limit) EditCtrl(f.edit).LimitText(f.limit);
    ui::HWND volume = ui::GetDlgItem(m_hWnd, kEditBindings[kInjectVolume].control);
    ui::HWND inject = ui::GetDlgItem(m_hWnd, kEditBindings[kInject].control);
    // Both places are taken before the first activation, because OnSetActive may move the volume
    // edit onto the inject edit and its own place could then no longer be read from the window.
    if (volume) m_rectVolumePlace = volume->WindowRect();
    if (inject) m_rectInjectPlace = inject->WindowRect();
    if (m_staticMicroLitres.m_hWnd) m_staticMicroLitres.SetWindowText(plat::LoadString(kMicroLitresText));
    return true;
}

bool CTimesPage::OnSetActive() {
    if (!m_pControls) return false;
    const int mode = m_pControls->m_Combo[1].m_nSel;
    const bool trap = IsTrapLayout(mode, m_pControls->m_Check[8].m_bChecked == 1);
    const int column = TimesColumn(trap, VolumeMode());
    const bool dryPurge = m_pControls->m_Check[1].m_bChecked != 0;

    // The column stands for the combination of trap layout and inject mode. With the trap layout
    // and dry purge off, the rows marked byDryPurge are shown disabled whatever their column says.
    for (const TimesRow& row : kTimesRows)
        ApplyLook(row.edit, row.byDryPurge && trap && !dryPurge ? kShownDisabled : row.look[column]);
    ShowControl(kSamplingSetupBox, trap, trap);
    ShowControl(kMicroLitresEdit, !trap, false);
    ShowControl(kMicroLitresLabel, !trap, true);
    if (!trap) EditCtrl(kInjectVolume).MoveWindow(VolumeMode() ? m_rectInjectPlace : m_rectVolumePlace);
    // Comes after the table so that it overrides the row's look: in MHE mode the cycle time is
    // derived and must not be typed.
    ApplyLook(kGCCycle, mode == kMHE ? kShownDisabled : kOn);
    ShowMicroLitres();

    for (const FieldText& f : kFieldTexts) Field(f.edit).m_strLabel = plat::LoadString(f.label);
    // The volume edit stands in the inject edit's place in volume mode, so the inject label takes
    // the volume's text.
    if (VolumeMode()) Field(kInject).m_strLabel = plat::LoadString(kVolumeLabel);
    m_pControls->m_Static[20].m_strText = plat::LoadString(kSamplingSetupText);
    m_pControls->m_DTPicker[0].m_strLabel = plat::LoadString(kRelayEventsText);
    if (m_btnHelp.m_hWnd) m_btnHelp.ShowWindow(ui::SW_SHOW);
    ActivateGrid();

    // Writes the labels set above to the windows, so it must follow them. The cycle time is put in
    // afterwards.
    UpdateData(false);

    // The cycle time shown: the thermostat time in MHE mode, else its last
    // accepted entry. Its loaded text stays what the documents gave, so that a
    // changed cycle time is still seen as changed.
    CHSEdit& cycle = Field(kGCCycle);
    cycle.m_strValue = Localize(mode == kMHE ? Field(kThermostat).m_strValue : cycle.m_strLastValid);
    ShowText(kGCCycle, cycle.m_strValue);
    cycle.m_bValid = 1;

    Invalidate();
    return PropertyPage::OnSetActive();
}

bool CTimesPage::OnKillActive() {
    if (m_pControls) UpdateData(true);
    // The fields the layout shows, in order; a refusal reports its field.
    m_field.Rearm();
    // The assignment inside the condition stops at the first refused field, so the user gets one
    // message at a time; hidden fields are skipped.
    bool passed = true;
    for (const int edit : {kInject, kPressurize, kWithdraw, kThermostat, kDryPurge, kTrapHold, kGCCycle, kDesorb,
                           kNoOfCycles, kPresTime, kDecayTime})
        if (Shown(edit) && !(passed = KillFocus(edit))) break;
    if (passed) return true;
    m_field.m_bLastValid = 0;
    m_field.Rearm();
    return false;
}

void CTimesPage::OnClickHelp() { ContextHelp(); }

bool CTimesPage::OnHelpInfo(ui::HELPINFO* info) {
    // Must be set before SetFocus below, which takes the focus from the current edit and so
    // triggers its check, and cleared again on the way out, or later entries would go unchecked.
    m_bSuppressValidation = 1;
    bool result = false;
    if (m_btnHelp.m_hWnd) m_btnHelp.SetCheck(ui::BST_UNCHECKED);
    if (m_pControls && m_pApp) {
        m_pControls->ShowStatusText(kPressF1);
        m_pApp->ShowHelp(m_nIDTemplate);
        if (m_btnHelp.m_hWnd) m_btnHelp.SetFocus();
        result = CHSPage::OnHelpInfo(info);
    }
    m_bSuppressValidation = 0;
    return result;
}

// Expands to two table entries joined by a comma, so each use fills two places in the list below.
#define SVX_TIMES_FIELD(edit, id)                                     \
    ui::OnEnSetFocus<&CTimesPage::OnSetFocus<CTimesPage::edit>>(id), \
        ui::OnEnKillFocus<&CTimesPage::OnKillFocus<CTimesPage::edit>>(id)

// Inject, inject volume and thermostat have change handlers of their own because another field
// follows them; the rest share the OnChange template, which only calls FieldChanged.
constexpr ui::MessageEntry CTimesPage::kMessages[] = {
    ui::OnWmPaint<&CTimesPage::OnPaint>(),
    SVX_TIMES_FIELD(kInject, 220),       SVX_TIMES_FIELD(kInjectVolume, 304), SVX_TIMES_FIELD(kPressurize, 221),
    SVX_TIMES_FIELD(kWithdraw, 222),     SVX_TIMES_FIELD(kThermostat, 204),   SVX_TIMES_FIELD(kDryPurge, 208),
    SVX_TIMES_FIELD(kTrapHold, 209),     SVX_TIMES_FIELD(kGCCycle, 205),      SVX_TIMES_FIELD(kDesorb, 248),
    SVX_TIMES_FIELD(kNoOfCycles, 250),   SVX_TIMES_FIELD(kPresTime, 251),     SVX_TIMES_FIELD(kDecayTime, 252),
    ui::OnEnChange<&CTimesPage::OnChangeInject>(220),
    ui::OnEnChange<&CTimesPage::OnChangeInjectVolume>(304),
    ui::OnEnChange<&CTimesPage::OnChangeThermostat>(204),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kPressurize>>(221),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kWithdraw>>(222),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kDryPurge>>(208),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kTrapHold>>(209),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kGCCycle>>(205),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kDesorb>>(248),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kNoOfCycles>>(250),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kPresTime>>(251),
    ui::OnEnChange<&CTimesPage::OnChange<CTimesPage::kDecayTime>>(252),
    ui::OnBnClicked<&CTimesPage::OnClickHelp>(277),
};

#undef SVX_TIMES_FIELD

std::span<const ui::MessageEntry> CTimesPage::GetMessageMap() const { return kMessages; }

}  // namespace editor
