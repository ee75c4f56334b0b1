// CHSPage: what the four method pages share. A page binds its dialog controls
// to the control store's widgets (it keeps no values of its own), mirrors a
// widget's shown and enabled flags onto its edit and label, and follows the
// store's field pattern: focus help, the check at focus loss with its message
// once per entry, the last accepted text put back, the validators that the
// dialog's final check calls.
#pragma once

#include <span>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"

#include "FieldRules.h"
#include "HSControls.h"
#include "HSFieldCheck.h"
#include "PageLayouts.h"

namespace editor {

class CSVXMethodEditorApp;

// Whether the layout that the store's HS mode, trap accessory and inject mode
// select shows the field of edit widget `edit` (PageLayouts.h).
bool IsFieldShown(const CHSControls& store, int edit);

class CHSPage : public plat::ui::PropertyPage {
public:
    // `className` names the page in the execution trace ("CTimesPage").
    CHSPage(unsigned templateId, unsigned captionId, CHSControls* controls, const wchar_t* className);

    int LastValid() const { return m_field.m_bLastValid; }
    int ReportArmed() const { return m_field.m_bReportArmed; }
    // The dialog's final check disarms the page while it reports a field
    // itself, and arms it again.
    void SetReportArmed(bool armed) { m_field.m_bReportArmed = armed ? 1 : 0; }

protected:
    // The page's own edit widgets: attached and exchanged by ExchangeEdits.
    virtual std::span<const int> PageEdits() const = 0;

    // Data exchange of the page's edit widgets: control objects, field texts
    // and label texts.
    void ExchangeEdits(plat::ui::DataExchange* dx);

    // Whether the store's layout shows the field.
    bool Shown(int edit) const;

    // The store's widget `edit` and its controls.
    CHSEdit& Field(int edit) { return m_pControls->m_Edit[edit]; }
    const CHSEdit& Field(int edit) const { return m_pControls->m_Edit[edit]; }
    plat::ui::Edit& EditCtrl(int edit) { return Field(edit).m_edtValue; }
    std::wstring WindowText(int edit) const;
    // Shows the text in the field (its change notification follows).
    void ShowText(int edit, const std::wstring& text);

    // Records the state in the widget and shows it on its edit and label.
    void SetFieldState(int edit, bool shown, bool enabled);
    // The window state of a control alone (the widget's flags untouched).
    void ShowControl(int controlId, bool shown, bool enabled);
    // A layout row's look on the widget, its edit and its label.
    void ApplyLook(int edit, const Look& look);

    // The field's row checked against the window text; on success the text is
    // taken into the store, formatted with the row's decimals (decimal rows),
    // shown with the locale's decimal point and becomes the last accepted one.
    // Trace lines "Start Of: " / "End Of: " name the validator.
    bool ValidateRow(const FieldRule& rule, const FieldContext& context, bool traceEnd = true);
    void TraceStart(const wchar_t* validator) const;
    void TraceEnd(const wchar_t* validator) const;
    FieldContext Context() const;

    // The change of a field's text: into the store, the field unvalidated,
    // reporting armed.
    void FieldChanged(int edit);
    // A rejected entry at focus loss: while armed, the message once, the last
    // accepted text back and the focus into the field; nothing more while not.
    void RejectAtFocusLoss(int edit, const std::wstring& message);
    // The last accepted text back into the field, and the focus.
    void RestoreLastValid(int edit);

    std::wstring Localize(const std::wstring& text) const;
    std::wstring Delocalize(const std::wstring& text) const;

    bool OnInitDialog() override;
    // The page's picture for the HS mode: `standard` for modes 0 to 2, `trap`
    // for 3 to 5, nothing for another mode or without a store.
    void PaintModePicture(uint32_t standard, uint32_t trap);
    // The "?" button at the top right corner of the page.
    void PlaceHelpButton();
    void ContextHelp();
    // The "?" button and F1 of a page that offers help only with a store and
    // the application: the context help (true), nothing without them (false).
    bool ContextHelpIfHosted();
    // F1: the context help, then the window's own handling; false unhosted.
    bool HelpInfo(plat::ui::HELPINFO* info);

    CHSControls* m_pControls;
    CSVXMethodEditorApp* m_pApp;
    plat::ui::Button m_btnHelp;
    CHSFieldCheck m_field;  // m_bLastValid, m_bReportArmed
    const wchar_t* m_className;
};

// The flag a widget records for a window state.
inline int Flag(bool on) { return on ? 1 : 0; }

}  // namespace editor
