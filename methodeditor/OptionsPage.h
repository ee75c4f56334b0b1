// COptionsPage: the HS mode, which decides what every page offers, the inject
// mode, the number of injections (MHE mode), the option boxes offered by HS
// mode and accessory, and the first and last vial within the model's maxima.
#pragma once

#include <span>
#include <string>

#include "platform/ui/MessageMap.h"

#include "HSPage.h"

namespace editor {

class COptionsPage : public CHSPage {
public:
    static constexpr int kInjections = 20, kFirstVial = 5, kLastVial = 6, kFirstVialCtrl = 21, kLastVialCtrl = 22;
    static constexpr int kInjectModeList = 208, kHSModeList = 207, kEconomyBox = 321;

    explicit COptionsPage(CHSControls* controls);

    bool ValidateEditOptionsInjection();
    bool ValidateEditOptionsFirstVial();
    bool ValidateEditOptionsLastVial();

    // Lays the page out for an HS mode (0 to 5) and makes it the store's.
    void ApplyHSModeLayout(int mode);
    // The last accepted vial texts back into the vial fields.
    void ResetVialFields();

    std::wstring m_strLastInjections = L"2";
    int m_bFirstVialFocus = 0;
    int m_bLastVialFocus = 0;

    void DoDataExchange(plat::ui::DataExchange* dx) override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;

    static const plat::ui::MessageEntry kMessages[];

protected:
    std::span<const int> PageEdits() const override;
    std::span<const plat::ui::MessageEntry> GetMessageMap() const override;
    bool OnHelpInfo(plat::ui::HELPINFO* info) override;

private:
    int VialMode() const { return m_pControls->m_Combo[5].m_nSel; }
    // The vial field `edit` (its run vial `vial`) checked within the model's
    // maxima and against the other vial field.
    bool ValidateVial(int edit, int vial, int other);
    bool Fitted(int accessory) const { return accessory < 0 || m_pControls->m_Check[accessory].m_bChecked == 1; }
    plat::ui::Button& Box(int control);
    void ApplyBoxState(int check, int control, BoxState state);
    void ApplyListState(int combo, int control, int label, BoxState state);
    bool CheckInjections();
    // `leaving`: the page is being left, and a rejection is reported whichever
    // field had the focus last.
    bool CheckFirstVial(bool leaving = false);
    bool CheckLastVial(bool leaving = false);
    // Both vial texts into the store and the fields. Each text shown reaches
    // the store through the field's change handling, which takes both fields'
    // texts: both are taken (by value) before either is shown.
    void ShowVialTexts(std::wstring first, std::wstring last);
    void ClearVialFocus() { m_bFirstVialFocus = m_bLastVialFocus = 0; }
    void AddItem(plat::ui::ComboBox& list, CHSCombo& combo, int index, uint32_t text);

    template <int Control> void OnBoxFocus();
    template <int Control> void OnBoxClicked();
    void OnListFocus(uint32_t help);
    void OnInjectModeFocus() { OnListFocus(358); }
    void OnHSModeFocus() { OnListFocus(359); }
    void OnInjectionsFocus();
    void OnFirstVialFocus();
    void OnLastVialFocus();
    void OnInjectionsChange() { FieldChanged(kInjections); }
    void OnFirstVialChange() { FieldChanged(kFirstVialCtrl); }
    void OnLastVialChange() { FieldChanged(kLastVialCtrl); }
    void OnInjectionsKillFocus() { CheckInjections(); }
    void OnFirstVialKillFocus() { CheckFirstVial(); }
    void OnLastVialKillFocus() { CheckLastVial(); }
    void OnInjectModeChange();
    void OnHSModeChange();
    void OnPaint() { PaintModePicture(228, 211); }
    void OnClickHelp() { ContextHelpIfHosted(); }

    plat::ui::ComboBox& InjectModeList() { return m_pControls->m_Combo[0].m_cmbValue; }
    plat::ui::ComboBox& HSModeList() { return m_pControls->m_Combo[1].m_cmbValue; }

    plat::ui::Static m_stcFirstVial, m_stcLastVial;
};

}  // namespace editor
