/*
 * Carries what the editor's pages share: moving edit texts between the dialog controls and the
 * control store, showing or hiding fields, checking them, painting the mode picture and giving
 * help. The binding table tells which control and label belong to an edit, so the methods take
 * edit indexes rather than control ids. A check runs from the window text through the field's rule
 * to the stored, reformatted text; a refusal at focus loss puts the last accepted text back. The
 * store pointer may be null, and most entry points test it first.
 */
#include "HSPage.h"

#include "platform/Numbers.h"
#include "platform/ui/Drawing.h"
#include "xmlmodel/NQXSVXCommon.h"

#include "platform/ui/MessageBox.h"
#include "SVXMethodEditorApp.h"

namespace editor {

namespace ui = plat::ui;

CHSPage::CHSPage(unsigned templateId, unsigned captionId, CHSControls* controls, const wchar_t* className)
    : PropertyPage(templateId, captionId),
      m_pControls(controls),
      m_pApp(CSVXMethodEditorApp::Instance()),
      m_className(className) {}

void CHSPage::ExchangeEdits(ui::DataExchange* dx) {
    if (!m_pControls) return;
    for (const int edit : PageEdits()) {
        const WidgetBinding& binding = kEditBindings[edit];
        ui::DDX_Control(dx, binding.control, Field(edit).m_edtValue);
        ui::DDX_Text(dx, binding.control, Field(edit).m_strValue);
        if (binding.label) {
            ui::DDX_Control(dx, binding.label, Field(edit).m_stcLabel);
            ui::DDX_Text(dx, binding.label, Field(edit).m_strLabel);
        }
    }
}

// The inputs are the HS mode (combo 1), the instrument's trap accessory (check 8) and whether the
// injection mode is other than its first entry (combo 0).
bool IsFieldShown(const CHSControls& store, int edit) {
    return IsFieldShown(edit, store.m_Combo[1].m_nSel, store.m_Check[8].m_bChecked == 1, store.m_Combo[0].m_nSel != 0);
}

// Without a store a field counts as shown.
bool CHSPage::Shown(int edit) const { return !m_pControls || IsFieldShown(*m_pControls, edit); }

std::wstring CHSPage::WindowText(int edit) const { return Field(edit).m_edtValue.GetWindowText(); }

void CHSPage::ShowText(int edit, const std::wstring& text) { EditCtrl(edit).SetWindowText(text); }

void CHSPage::ShowControl(int controlId, bool shown, bool enabled) {
    ui::HWND item = ui::GetDlgItem(m_hWnd, controlId);
    if (!item) return;
    ui::ShowWindow(item, shown ? ui::SW_SHOW : ui::SW_HIDE);
    ui::EnableWindow(item, enabled);
}

void CHSPage::SetFieldState(int edit, bool shown, bool enabled) {
    CHSEdit& field = Field(edit);
    field.m_bShown = Flag(shown);
    field.m_bEnabled = Flag(enabled);
    const WidgetBinding& binding = kEditBindings[edit];
    ShowControl(binding.control, shown, enabled);
    if (binding.label) ShowControl(binding.label, shown, enabled);
}

// The flags kept in the store are set separately from the window state, so the two may differ.
// With `keepEnabled` the windows stay enabled or disabled as they were, though `m_bEnabled` is
// still written.
void CHSPage::ApplyLook(int edit, const Look& look) {
    if (look.keep) return;
    CHSEdit& field = Field(edit);
    field.m_bShown = look.shownFlag;
    field.m_bEnabled = look.enabledFlag;
    const WidgetBinding& binding = kEditBindings[edit];
    const auto apply = [&](int id, bool shown, bool enabled) {
        ui::HWND item = ui::GetDlgItem(m_hWnd, id);
        if (!item) return;
        ui::ShowWindow(item, shown ? ui::SW_SHOW : ui::SW_HIDE);
        if (!look.keepEnabled) ui::EnableWindow(item, enabled);
    };
    apply(binding.control, look.editShown, look.editEnabled);
    if (binding.label) apply(binding.label, look.labelShown, look.labelEnabled);
}

// `alternate` and `otherNumber` keep their defaults (false, 0). A caller checking a pressure in
// psi or a rule related to another field must fill them in before the check.
FieldContext CHSPage::Context() const {
    FieldContext context;
    context.profile = m_pControls ? &m_pControls->Profile() : nullptr;
    context.vialMode = m_pControls ? m_pControls->m_Combo[5].m_nSel : 0;
    context.decimalPoint = m_pApp ? m_pApp->DecimalPoint() : L'.';
    return context;
}

void CHSPage::TraceStart(const wchar_t* validator) const {
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(std::wstring(L"Start Of: ") + m_className + L"::" + validator + L"()");
}

void CHSPage::TraceEnd(const wchar_t* validator) const {
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(std::wstring(L"End Of: ") + m_className + L"::" + validator + L"()");
}

std::wstring CHSPage::Localize(const std::wstring& text) const {
    return m_pApp ? m_pApp->LocalizeDecimalPoint(text) : text;
}

std::wstring CHSPage::Delocalize(const std::wstring& text) const {
    return m_pApp ? m_pApp->DelocalizeDecimalPoint(text) : text;
}

bool CHSPage::ValidateRow(const FieldRule& rule, const FieldContext& context, bool traceEnd) {
    TraceStart(rule.validator);
    // The text is read straight from the window, so a refused entry fails before the exchange
    // below runs. It still has the user's decimal point, which the context supplies to the check.
    if (!m_pControls || !FieldAccepts(rule, WindowText(rule.edit), context)) {
        m_field.Failed();
        return false;
    }
    UpdateData(true);
    CHSEdit& field = Field(rule.edit);
    if (rule.kind == FieldKind::Decimal) {
        const float value = static_cast<float>(plat::Wtof(Delocalize(field.m_strValue)));
        // With two decimals, an entry of 1.5 is stored and shown as 1.50.
        field.m_strValue = plat::FormatFixed(value, rule.decimals);
        // The field's change notification takes the shown text back into the store.
        ShowText(rule.edit, Localize(field.m_strValue));
    }
    // Must follow ShowText: a change notification handled by FieldChanged clears `m_bValid`, and
    // Passed sets it again.
    m_field.Passed(field);
    if (traceEnd) TraceEnd(rule.validator);
    return true;
}

void CHSPage::FieldChanged(int edit) {
    if (!m_pControls) return;
    UpdateData(true);
    m_field.Changed(Field(edit));
}

void CHSPage::RejectAtFocusLoss(int edit, const std::wstring& message) {
    m_field.Failed();
    // Reporting is disarmed before the message box opens, so a further focus loss caused by the
    // box does not raise a second message.
    if (!m_field.ReportRejection(Field(edit))) return;
    m_pControls->ShowMessage(message, ui::MB_ICONEXCLAMATION);
    RestoreLastValid(edit);
}

void CHSPage::RestoreLastValid(int edit) {
    ShowText(edit, Localize(Field(edit).m_strLastValid));
    EditCtrl(edit).SetFocus();
}

bool CHSPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    if (!m_pControls) return false;
    PlaceHelpButton();
    return true;
}

void CHSPage::PaintModePicture(uint32_t standard, uint32_t trap) {
    constexpr int kWidth = 436, kHeight = 364, kTop = 40;
    ui::PaintDc dc(this);
    if (!m_pControls) return;
    try {
        const int mode = m_pControls->m_Combo[1].m_nSel;
        if (!IsHSMode(mode)) return;
        ui::Rect client;
        GetClientRect(&client);
        // Centred horizontally: a client width of 500 puts the left edge at 32. A client narrower
        // than 436 gives a negative left edge, cutting both sides equally.
        dc.DrawBitmap(IsTrapMode(mode) ? trap : standard, (client.Width() - kWidth) / 2, kTop, kWidth, kHeight);
    } catch (const std::exception&) {
        // a failed paint ends the paint
    }
}

void CHSPage::PlaceHelpButton() {
    ui::HWND button = ui::GetDlgItem(m_hWnd, 277);
    if (!button) return;
    // Attached only once; later calls just move the button to the top right corner.
    if (!m_btnHelp.m_hWnd) m_btnHelp.Attach(button);
    ui::Rect client;
    GetClientRect(&client);
    m_btnHelp.MoveWindow(client.Width() - 30, client.top + 5, 25, 25);
}

void CHSPage::ContextHelp() {
    if (m_btnHelp.m_hWnd) m_btnHelp.SetCheck(ui::BST_UNCHECKED);
    if (m_pControls) m_pControls->ShowStatusText(157);
    if (m_pApp) m_pApp->ShowHelp(m_nIDTemplate);
    if (m_btnHelp.m_hWnd) m_btnHelp.SetFocus();
}

bool CHSPage::ContextHelpIfHosted() {
    if (!m_pControls || !m_pApp) return false;
    ContextHelp();
    return true;
}

// The base class handles the request only after the page's own help was shown; without a store or
// application the result is false.
bool CHSPage::HelpInfo(ui::HELPINFO* info) { return ContextHelpIfHosted() && PropertyPage::OnHelpInfo(info); }

}  // namespace editor
