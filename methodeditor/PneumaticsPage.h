// CPneumaticsPage: column, injection, vial and desorb pressures in the
// configuration's pressure unit (kPa or psi).
#pragma once

#include <span>
#include <string>

#include "platform/ui/MessageMap.h"

#include "HSPage.h"

namespace editor {

// The store passed in belongs to the dialog and must outlive the page; the dialog's destructor
// therefore releases the pages before the store.
class CPneumaticsPage : public CHSPage {
public:
    // Indexes into the store's edits, shared with the field rules and the dialog's final-check
    // table, so a change here must be made there too.
    static constexpr int kColumn = 26, kInjection = 23, kVial = 24, kDesorb = 25;

    explicit CPneumaticsPage(CHSControls* controls);

    // One method without parameters per field, because the dialog's final-check table binds member
    // functions of the form bool (Page::*)().
    bool ValidateEditPneumaticsColumn() { return ValidatePressure(kColumn); }
    bool ValidateEditPneumaticsInjection() { return ValidatePressure(kInjection); }
    bool ValidateEditPneumaticsVial() { return ValidatePressure(kVial); }
    bool ValidateEditPneumaticsDesorb() { return ValidatePressure(kDesorb); }

    // The final check's message for the pressure unit.
    std::wstring FinalCheckMessage() const;

    void DoDataExchange(plat::ui::DataExchange* dx) override { ExchangeEdits(dx); }
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;

    static const plat::ui::MessageEntry kMessages[];

protected:
    std::span<const int> PageEdits() const override;
    std::span<const plat::ui::MessageEntry> GetMessageMap() const override;
    bool OnHelpInfo(plat::ui::HELPINFO* info) override;

private:
    // Selection 0 of combo 3 means kPa and any other selection psi. It dereferences the store, so
    // callers test m_pControls first.
    bool Psi() const { return m_pControls->m_Combo[3].m_nSel != 0; }
    double Bound(int edit) const;
    bool ValidatePressure(int edit);
    bool KillFocus(int edit);
    void FocusHelp(int edit);

    void OnSetFocusColumn() { FocusHelp(kColumn); }
    void OnSetFocusInjection() { FocusHelp(kInjection); }
    void OnSetFocusVial() { FocusHelp(kVial); }
    void OnSetFocusDesorb() { FocusHelp(kDesorb); }
    // The focus handlers drop KillFocus's result, as a focus change has nothing to refuse;
    // OnKillActive uses it to keep the page open.
    void OnKillFocusColumn() { KillFocus(kColumn); }
    void OnKillFocusInjection() { KillFocus(kInjection); }
    void OnKillFocusVial() { KillFocus(kVial); }
    void OnKillFocusDesorb() { KillFocus(kDesorb); }
    void OnChangeColumn();
    void OnChangeInjection() { FieldChanged(kInjection); }
    void OnChangeVial() { FieldChanged(kVial); }
    void OnChangeDesorb() { FieldChanged(kDesorb); }
    void OnPaint() { PaintModePicture(229, 212); }
    void OnClickHelp() { ContextHelpIfHosted(); }
};

}  // namespace editor
