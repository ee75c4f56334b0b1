#include "PneumaticsPage.h"

#include "platform/Resources.h"
#include "xmlmodel/NQXSVXCommon.h"

#include "PageTemplates.h"
#include "SVXMethodEditorApp.h"

namespace editor {

namespace ui = plat::ui;

namespace {

constexpr int kEdits[] = {CPneumaticsPage::kColumn, CPneumaticsPage::kInjection, CPneumaticsPage::kVial,
                          CPneumaticsPage::kDesorb};
// Counts characters, so a decimal point uses one: 1234.5 fills a field.
constexpr int kFieldLimit = 6;
constexpr uint32_t kRangeMessage = 10;

// Pairs an edit with the string ids of its label in the two units: the column shows string 401 for
// kPa and 406 for psi.
struct Labels {
    int edit;
    uint32_t kPa, psi;
};
constexpr Labels kLabels[] = {{CPneumaticsPage::kColumn, 401, 406}, {CPneumaticsPage::kInjection, 403, 407},
                              {CPneumaticsPage::kVial, 404, 408}, {CPneumaticsPage::kDesorb, 405, 409}};

// The edit must have a rule, because the pointer found is dereferenced at once.
const FieldRule& Rule(int edit) { return *FieldRuleOf(edit); }

}  // namespace

CPneumaticsPage::CPneumaticsPage(CHSControls* controls)
    : CHSPage(kPneumaticsTemplate, 6, controls, L"CPneumaticsPage") {}

std::span<const int> CPneumaticsPage::PageEdits() const { return kEdits; }

// The upper limit in the current unit; the lower limit is 0 in both. The store must exist, since
// Psi reads it.
double CPneumaticsPage::Bound(int edit) const { return Psi() ? Rule(edit).highAlt : Rule(edit).high; }

std::wstring CPneumaticsPage::FinalCheckMessage() const {
    const FieldRule& rule = Rule(kColumn);
    return plat::LoadString(m_pControls && Psi() ? rule.messageAlt : rule.message);
}

bool CPneumaticsPage::ValidatePressure(int edit) {
    if (!m_pControls || !m_pApp) {
        TraceStart(Rule(edit).validator);
        return false;
    }
    FieldContext context = Context();
    context.alternate = Psi();
    return ValidateRow(Rule(edit), context, Psi());
}

bool CPneumaticsPage::KillFocus(int edit) {
    if (!m_pControls || (!m_pApp && edit != kVial)) return true;
    if (ValidatePressure(edit)) return true;
    // Quotes the same Bound as FocusHelp, so the status line and the rejection give one range.
    RejectAtFocusLoss(edit, CNQXSVXCommon::GenerateRangeMessage(kRangeMessage, 0, Bound(edit), 2));
    return false;
}

void CPneumaticsPage::FocusHelp(int edit) {
    if (!m_pControls) return;
    const FieldRule& rule = Rule(edit);
    m_pControls->ShowStatusRange(Psi() ? rule.helpAlt : rule.help, 0, Bound(edit), 2);
}

// Without high-pressure injection the sample is injected at the column
// pressure: the injection field follows the column field.
void CPneumaticsPage::OnChangeColumn() {
    if (!m_pControls) return;
    if (m_pControls->m_Check[5].m_bChecked != 1 && Shown(kInjection)) {
        CHSEdit& injection = Field(kInjection);
        injection.m_strValue = WindowText(kColumn);
        ShowText(kInjection, Localize(injection.m_strValue));
        injection.m_bValid = 1;
    }
    FieldChanged(kColumn);
}

bool CPneumaticsPage::OnInitDialog() {
    if (!CHSPage::OnInitDialog()) return false;
    for (const int edit : kEdits) EditCtrl(edit).LimitText(kFieldLimit);
    return true;
}

bool CPneumaticsPage::OnSetActive() {
    if (!m_pControls) return false;
    for (const Labels& l : kLabels) Field(l.edit).m_strLabel = plat::LoadString(Psi() ? l.psi : l.kPa);

    if (m_pControls->m_Check[5].m_bChecked == 1) {
        ApplyLook(kInjection, kOn);
    } else {
        ApplyLook(kInjection, kShownDisabled);
        // At the column pressure; a layout that hides it keeps its text.
        if (Shown(kInjection)) Field(kInjection).m_strValue = Field(kColumn).m_strValue;
    }
    Field(kInjection).m_bShown = 1;
    Field(kInjection).m_bEnabled = 1;

    const int mode = m_pControls->m_Combo[1].m_nSel;
    if (IsHSMode(mode))
        for (const PneumaticsRow& row : kPneumaticsRows) ApplyLook(row.edit, row.look[PneumaticsColumn(mode)]);

    UpdateData(false);
    return PropertyPage::OnSetActive();
}

bool CPneumaticsPage::OnKillActive() {
    if (m_pControls) UpdateData(true);
    // The fields the layout shows, in order; a refusal reports its field.
    m_field.Rearm();
    bool passed = true;
    for (const int edit : {kColumn, kInjection, kVial, kDesorb})
        if (Shown(edit) && !(passed = KillFocus(edit))) break;
    if (passed) return true;
    m_field.m_bLastValid = 0;
    m_field.Rearm();
    return false;
}


bool CPneumaticsPage::OnHelpInfo(ui::HELPINFO* info) { return HelpInfo(info); }

// These numbers are control ids in the dialog template, not edit indexes: the column is edit 26
// but control 201.
constexpr ui::MessageEntry CPneumaticsPage::kMessages[] = {
    ui::OnWmPaint<&CPneumaticsPage::OnPaint>(),
    ui::OnEnSetFocus<&CPneumaticsPage::OnSetFocusColumn>(201),
    ui::OnEnSetFocus<&CPneumaticsPage::OnSetFocusInjection>(202),
    ui::OnEnSetFocus<&CPneumaticsPage::OnSetFocusVial>(237),
    ui::OnEnSetFocus<&CPneumaticsPage::OnSetFocusDesorb>(206),
    ui::OnEnKillFocus<&CPneumaticsPage::OnKillFocusColumn>(201),
    ui::OnEnKillFocus<&CPneumaticsPage::OnKillFocusInjection>(202),
    ui::OnEnKillFocus<&CPneumaticsPage::OnKillFocusVial>(237),
    ui::OnEnKillFocus<&CPneumaticsPage::OnKillFocusDesorb>(206),
    ui::OnEnChange<&CPneumaticsPage::OnChangeColumn>(201),
    ui::OnEnChange<&CPneumaticsPage::OnChangeInjection>(202),
    ui::OnEnChange<&CPneumaticsPage::OnChangeVial>(237),
    ui::OnEnChange<&CPneumaticsPage::OnChangeDesorb>(206),
    ui::OnBnClicked<&CPneumaticsPage::OnClickHelp>(277),
};

std::span<const ui::MessageEntry> CPneumaticsPage::GetMessageMap() const { return kMessages; }

}  // namespace editor
