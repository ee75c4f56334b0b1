/*
 * Runs the temperature page: it checks the needle, transfer line, vial oven and trap fields when
 * they lose the focus or the page is left, and keeps their values in the shared widget store. The
 * track oven box links fields: while it is on, the needle and transfer line follow the vial oven
 * and cannot be edited. Activating the page rebuilds labels, links and trap visibility from the
 * store, and leaving it copies the window back and runs the checks one after another until one
 * fails.
 */
#include "TemperaturesPage.h"

#include "platform/Numbers.h"
#include "platform/Resources.h"
#include "platform/ui/MessageBox.h"

#include "PageLayouts.h"
#include "PageTemplates.h"
#include "SVXMethodEditorApp.h"

namespace editor {

namespace ui = plat::ui;

namespace {

// The order matters: OnSetActive pairs this list with kLabels by index, so an edit added here
// needs its label at the same position there.
constexpr int kEdits[] = {CTemperaturesPage::kNeedle, CTemperaturesPage::kTransferLine, CTemperaturesPage::kVialOven,
                          CTemperaturesPage::kTrapHigh, CTemperaturesPage::kTrapLow};
constexpr const wchar_t* kTrackOvenRange = L"Valid entry range is either 0 or 35 to 205";
constexpr uint32_t kTrackOvenRefused = 8;
constexpr uint32_t kTrackOvenHelp = 156;
constexpr uint32_t kPageHelp = 158;
constexpr int kFieldLimit = 6;

// Label texts (string ids) by edit, and of the trap heading and the track oven.
constexpr uint32_t kLabels[] = {101, 102, 103, 105, 106};
constexpr uint32_t kTrapHeadingLabel = 108;
constexpr uint32_t kTrackOvenLabel = 104;

// The edit must have a field rule, because the lookup's result is dereferenced without a test.
const FieldRule& Rule(int edit) { return *FieldRuleOf(edit); }

}  // namespace

CTemperaturesPage::CTemperaturesPage(CHSControls* controls)
    : CHSPage(kTemperaturesTemplate, 3, controls, L"CTemperaturesPage") {}

std::span<const int> CTemperaturesPage::PageEdits() const { return kEdits; }

void CTemperaturesPage::DoDataExchange(ui::DataExchange* dx) {
    if (!m_pControls) return;
    ExchangeEdits(dx);
    ui::DDX_Control(dx, kTrackOvenBox, TrackOvenBox());
    ui::DDX_Control(dx, kTrapHeading, m_pControls->m_Static[0].m_stcText);
    ui::DDX_Text(dx, kTrapHeading, m_pControls->m_Static[0].m_strText);
    // Static 1 is the track oven's label. Both label texts pass through the store, so OnSetActive
    // has to fill them before it updates the window.
    ui::DDX_Control(dx, 259, m_pControls->m_Static[1].m_stcText);
    ui::DDX_Text(dx, 259, m_pControls->m_Static[1].m_strText);
}

bool CTemperaturesPage::ValidateWhole(int edit) {
    if (!m_pControls) {
        TraceStart(Rule(edit).validator);
        return false;
    }
    FieldContext context = Context();
    // Each trap field is checked against what the other one shows in its window at this moment,
    // not against the stored value, so an edit not yet copied to the store already counts.
    if (edit == kTrapHigh) context.otherNumber = plat::Wtoi(WindowText(kTrapLow));
    if (edit == kTrapLow) context.otherNumber = plat::Wtoi(WindowText(kTrapHigh));
    // With the track oven on, the vial oven is checked by its alternate rule.
    if (edit == kVialOven) context.alternate = TrackOvenOn();
    return ValidateRow(Rule(edit), context);
}

bool CTemperaturesPage::ValidateEditTempsNeedle() { return ValidateWhole(kNeedle); }
bool CTemperaturesPage::ValidateEditTempsTransferLine() { return ValidateWhole(kTransferLine); }
bool CTemperaturesPage::ValidateEditTempsTrapHi() { return ValidateWhole(kTrapHigh); }
bool CTemperaturesPage::ValidateEditTempsTrapLo() { return ValidateWhole(kTrapLow); }

bool CTemperaturesPage::ValidateEditTempsVialOven(std::wstring& message) {
    // The message is written only on a rejection; an accepted entry leaves the caller's text as it
    // was.
    if (ValidateWhole(kVialOven)) return true;
    // The track oven's own range for a number outside it; the general one for
    // everything else, an empty or non-digit text included.
    message = plat::LoadString(Rule(kVialOven).message);
    if (m_pControls && TrackOvenOn()) {
        const std::wstring text = WindowText(kVialOven);
        if (!text.empty() && CHSControls::IsAllDigits(text)) message = kTrackOvenRange;
    }
    return false;
}

bool CTemperaturesPage::KillFocus(int edit) {
    // Without a store there is nothing to check, so the focus may move on. ValidateWhole would
    // answer false in that case and hold the user on the page.
    if (!m_pControls) return true;
    std::wstring message = plat::LoadString(Rule(edit).message);
    const bool valid = edit == kVialOven ? ValidateEditTempsVialOven(message) : ValidateWhole(edit);
    if (!valid) RejectAtFocusLoss(edit, message);
    return valid;
}

// A trap field reports its rejection only when it was the last to take the
// focus, and always puts the last accepted text back.
bool CTemperaturesPage::KillFocusTrap(int edit, int focusedLast) {
    if (!m_pControls || ValidateWhole(edit)) return true;
    m_field.Failed();
    // While the report is not armed, the rejection is still returned, but the field's state and
    // text are left alone.
    if (m_field.m_bReportArmed != 1) return false;
    Field(edit).m_bValid = 0;
    if (focusedLast == 1) {
        // The report is used up before the message appears, so that a check run while the message
        // is open does not bring up a second one.
        m_field.m_bReportArmed = 0;
        m_pControls->ShowMessage(plat::LoadString(Rule(edit).message), ui::MB_ICONEXCLAMATION);
    }
    RestoreLastValid(edit);
    return false;
}

void CTemperaturesPage::FocusHelp(int edit) {
    if (!m_pControls) return;
    m_pControls->ShowStatusText(Rule(edit).help);
    // Taking the focus in one field clears the flag of the other, and a field that is no trap
    // field clears both, so at most one trap field counts as focused last.
    m_bTrapHighFocus = Flag(edit == kTrapHigh);
    m_bTrapLowFocus = Flag(edit == kTrapLow);
}

void CTemperaturesPage::OnSetFocusTrackOven() {
    if (!m_pControls) return;
    m_bTrapHighFocus = m_bTrapLowFocus = 0;
    m_pControls->ShowStatusText(kTrackOvenHelp);
}

// While the track oven is on, an accepted vial oven entry carries the needle
// and the transfer line with it: 0 (off) to 0, anything else to itself + 5.
void CTemperaturesPage::OnChangeVialOven() {
    if (!m_pControls) return;
    if (TrackOvenOn()) {
        FieldContext context = Context();
        // The link applies only to values the track oven accepts. Half-typed numbers therefore
        // pass without effect: on the way to 120, "1" and "12" lie outside the range and leave the
        // other fields alone, and "120" sets them to 125.
        context.alternate = true;
        const std::wstring text = WindowText(kVialOven);
        if (FieldAccepts(Rule(kVialOven), text, context)) {
            const int v = plat::Wtoi(text);
            const std::wstring linked = v == 0 ? L"0" : plat::FormatInt(v + 5);
            ShowText(kNeedle, linked);
            ShowText(kTransferLine, linked);
            // The linked texts derive from an accepted entry, so they are marked valid without a
            // check of their own.
            Field(kNeedle).m_bValid = 1;
            Field(kTransferLine).m_bValid = 1;
        } else {
            EditCtrl(kVialOven).SetFocus();
        }
    }
    FieldChanged(kVialOven);
}

void CTemperaturesPage::OnClickTrackOven() {
    if (!m_pControls) return;
    m_pControls->ShowStatusText(kTrackOvenHelp);
    CHSCheck& track = m_pControls->m_Check[0];
    if (TrackOvenBox().GetCheck() == ui::BST_CHECKED) {
        track.m_bChecked = 1;
        // Held for the switch back only: the loaded texts stay what the
        // documents gave, so that a change made before the link still counts.
        m_strLinkNeedle = WindowText(kNeedle);
        m_strLinkTransfer = WindowText(kTransferLine);
        // The vial oven text is kept for the refusal below, which puts it back; switching the link
        // off restores only the needle and the transfer line.
        m_strLinkVial = WindowText(kVialOven);
        // Tells the switch back that texts are held. If the page came up with the track oven
        // already on, nothing was taken and the loaded values are used instead.
        m_bLinkTaken = true;
        FieldContext context = Context();
        context.alternate = true;
        const std::wstring vial = Field(kVialOven).m_strValue;
        // A refusal undoes both the box and the stored check and returns before the needle and
        // transfer line are touched, so the page stays unlinked as it was before the click.
        if (!FieldAccepts(Rule(kVialOven), vial, context)) {
            TrackOvenBox().SetCheck(ui::BST_UNCHECKED);
            track.m_bChecked = 0;
            ui::AfxMessageBox(kTrackOvenRefused, ui::MB_OK);
            ShowText(kVialOven, m_strLinkVial);
            EditCtrl(kVialOven).SetFocus();
            return;
        }
        // A vial oven at 60 sets both fields to 65; 0 means off and stays 0 instead of becoming 5.
        const int v = plat::Wtoi(vial);
        const std::wstring linked = v == 0 ? L"0" : plat::FormatInt(v + 5);
        ShowText(kNeedle, linked);
        ShowText(kTransferLine, linked);
        // The fields stay visible but disabled, because their values now follow the vial oven.
        SetFieldState(kNeedle, true, false);
        SetFieldState(kTransferLine, true, false);
    } else {
        track.m_bChecked = 0;
        ShowText(kNeedle, m_bLinkTaken ? m_strLinkNeedle : Field(kNeedle).m_strLoaded);
        ShowText(kTransferLine, m_bLinkTaken ? m_strLinkTransfer : Field(kTransferLine).m_strLoaded);
        SetFieldState(kNeedle, true, true);
        SetFieldState(kTransferLine, true, true);
    }
    Field(kNeedle).m_bValid = 1;
    Field(kTransferLine).m_bValid = 1;
    // Copies the texts just shown into the store, so the linked or restored values are the ones a
    // later save writes.
    UpdateData(true);
}

bool CTemperaturesPage::OnInitDialog() {
    if (!CHSPage::OnInitDialog()) return false;
    // The limit is on characters typed, not on the value; the range is left to the field rules.
    for (const int edit : kEdits) EditCtrl(edit).LimitText(kFieldLimit);
    UpdateData(false);
    return true;
}

bool CTemperaturesPage::OnSetActive() {
    // Rearmed on each activation, so a report used up during an earlier visit does not silence the
    // first rejection of this one.
    m_field.Rearm();
    if (!m_pControls) return false;
    m_pControls->ShowStatusText(kPageHelp);
    EditCtrl(kNeedle).SetFocus();
    for (size_t i = 0; i < std::size(kEdits); ++i) Field(kEdits[i]).m_strLabel = plat::LoadString(kLabels[i]);
    m_pControls->m_Static[0].m_strText = plat::LoadString(kTrapHeadingLabel);
    m_pControls->m_Static[1].m_strText = plat::LoadString(kTrackOvenLabel);

    // The link is taken from the store, so a page shown again, or a method opened with the track
    // oven on, comes up with the needle and transfer line locked.
    const bool track = TrackOvenOn();
    TrackOvenBox().SetCheck(track ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    SetFieldState(kNeedle, true, !track);
    SetFieldState(kTransferLine, true, !track);

    // The trap heading and fields appear only for a trap layout, decided from combo 1 and check 8.
    // Both are read afresh here, so a change made elsewhere shows at the next activation.
    const bool trap = IsTrapLayout(m_pControls->m_Combo[1].m_nSel, m_pControls->m_Check[8].m_bChecked == 1);
    ShowControl(kTrapHeading, trap, trap);
    SetFieldState(kTrapHighEdit, trap, trap);
    SetFieldState(kTrapLowEdit, trap, trap);

    // Must come after the labels have been put into the store, since this call carries them to the
    // window.
    UpdateData(false);
    Invalidate();
    return PropertyPage::OnSetActive();
}

bool CTemperaturesPage::OnKillActive() {
    if (m_pControls) UpdateData(true);
    // A refusal shows its field's message, whichever field had the focus
    // last. Each check's own result counts: the focus it puts back into a
    // rejected field runs the check of the field it leaves, which must not
    // hide the rejection. Trap fields the layout hides are not checked.
    m_field.Rearm();
    // The chain stops at the first failure, so one attempt to leave reports one field. Passing 1
    // makes a trap field report even if it was not focused last.
    const bool passed = KillFocus(kNeedle) && KillFocus(kTransferLine) &&
                        (!Shown(kTrapHigh) || KillFocusTrap(kTrapHigh, 1)) &&
                        (!Shown(kTrapLow) || KillFocusTrap(kTrapLow, 1)) && KillFocus(kVialOven);
    if (passed) return true;
    m_field.m_bLastValid = 0;
    // The failed check may have used up the report; arming it again lets the next attempt to leave
    // show its message.
    m_field.Rearm();
    return false;
}

bool CTemperaturesPage::OnHelpInfo(ui::HELPINFO* info) { return HelpInfo(info); }

// Each of the five edits, 209 to 213, has three entries: focus taken, focus lost and text changed.
// The track oven box, 214, has focus and click only, since it has no text to check.
constexpr ui::MessageEntry CTemperaturesPage::kMessages[] = {
    ui::OnWmPaint<&CTemperaturesPage::OnPaint>(),
    ui::OnEnSetFocus<&CTemperaturesPage::OnSetFocusNeedle>(209),
    ui::OnEnSetFocus<&CTemperaturesPage::OnSetFocusTransferLine>(210),
    ui::OnEnSetFocus<&CTemperaturesPage::OnSetFocusVialOven>(211),
    ui::OnEnSetFocus<&CTemperaturesPage::OnSetFocusTrapHigh>(212),
    ui::OnEnSetFocus<&CTemperaturesPage::OnSetFocusTrapLow>(213),
    ui::OnBnSetFocus<&CTemperaturesPage::OnSetFocusTrackOven>(214),
    ui::OnEnKillFocus<&CTemperaturesPage::OnKillFocusNeedle>(209),
    ui::OnEnKillFocus<&CTemperaturesPage::OnKillFocusTransferLine>(210),
    ui::OnEnKillFocus<&CTemperaturesPage::OnKillFocusVialOven>(211),
    ui::OnEnKillFocus<&CTemperaturesPage::OnKillFocusTrapHigh>(212),
    ui::OnEnKillFocus<&CTemperaturesPage::OnKillFocusTrapLow>(213),
    ui::OnEnChange<&CTemperaturesPage::OnChangeNeedle>(209),
    ui::OnEnChange<&CTemperaturesPage::OnChangeTransferLine>(210),
    ui::OnEnChange<&CTemperaturesPage::OnChangeVialOven>(211),
    ui::OnEnChange<&CTemperaturesPage::OnChangeTrapHigh>(212),
    ui::OnEnChange<&CTemperaturesPage::OnChangeTrapLow>(213),
    ui::OnBnClicked<&CTemperaturesPage::OnClickTrackOven>(214),
    ui::OnBnClicked<&CTemperaturesPage::OnClickHelp>(277),
};

std::span<const ui::MessageEntry> CTemperaturesPage::GetMessageMap() const { return kMessages; }

}  // namespace editor
