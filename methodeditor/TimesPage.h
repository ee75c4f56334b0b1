// CTimesPage: the twelve times of a method (cycle, thermostatting, injection,
// purge, trap and pressurisation times, the number of sampling cycles), laid
// out by HS mode, trap accessory, inject mode and dry purge, and the injected
// volume in microlitres. The grid of timed relay events is the relay-event
// list's part of this page.
#pragma once

#include <span>
#include <string>

#include "platform/ui/MessageMap.h"

#include "EventGridPage.h"
#include "HSPage.h"

namespace editor {

class CTimesPage : public CEventGridPage<CHSPage> {
public:
    static constexpr int kInject = 7, kPressurize = 8, kWithdraw = 9, kThermostat = 10, kDryPurge = 11,
                         kTrapHold = 12, kGCCycle = 13, kDesorb = 14, kNoOfCycles = 15, kPresTime = 16,
                         kDecayTime = 17, kInjectVolume = 33;

    explicit CTimesPage(CHSControls* controls);

    bool ValidateEditTimesInject() { return ValidateTime(kInject); }
    bool ValidateEditTimesInjectVolume() { return ValidateTime(kInjectVolume); }
    bool ValidateEditTimesPressurize() { return ValidateTime(kPressurize); }
    bool ValidateEditTimesWithdraw() { return ValidateTime(kWithdraw); }
    bool ValidateEditTimesThermostat() { return ValidateTime(kThermostat); }
    bool ValidateEditTimesDryPurge() { return ValidateTime(kDryPurge); }
    bool ValidateEditTimesTrapHold() { return ValidateTime(kTrapHold); }
    bool ValidateEditTimesGccycle() { return ValidateTime(kGCCycle); }
    bool ValidateEditTimesDesorb() { return ValidateTime(kDesorb); }
    bool ValidateEditTimesNoOfCycles() { return ValidateTime(kNoOfCycles); }
    bool ValidateEditTimesPresTime() { return ValidateTime(kPresTime); }
    bool ValidateEditTimesDecayTime() { return ValidateTime(kDecayTime); }

    // The inject time of an injected volume at a column flow rate (mL, mL/min),
    // in single precision: 0 for a negative result and when there is no flow.
    static float InjectTimeOf(float volume, float flow);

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
    bool VolumeMode() const { return m_pControls->m_Combo[0].m_nSel != 0; }
    bool MHE() const { return m_pControls->m_Combo[1].m_nSel == 2; }
    double Number(const std::wstring& text) const;
    bool ValidateTime(int edit);
    bool KillFocus(int edit);
    void FocusHelp(int edit);
    void ShowMicroLitres();

    template <int Edit> void OnSetFocus() { FocusHelp(Edit); }
    template <int Edit> void OnKillFocus() { KillFocus(Edit); }
    template <int Edit> void OnChange() { FieldChanged(Edit); }
    void OnChangeInject();
    void OnChangeInjectVolume();
    void OnChangeThermostat();
    void OnPaint() { PaintModePicture(227, 210); }
    void OnClickHelp();

    plat::ui::Edit m_editMicroLitres;
    plat::ui::Static m_staticMicroLitres;
    plat::ui::Rect m_rectVolumePlace{};  // the inject volume edit's own place
    plat::ui::Rect m_rectInjectPlace{};  // the inject edit's place, the volume's in volume mode
};

}  // namespace editor
