// CTemperaturesPage: needle, transfer-line, vial-oven and trap temperatures in
// whole degrees Celsius, and the track oven, which makes the needle and the
// transfer line follow the vial oven (vial oven + 5).
#pragma once

#include <span>
#include <string>

#include "platform/ui/MessageMap.h"

#include "HSPage.h"

namespace editor {

class CTemperaturesPage : public CHSPage {
public:
    static constexpr int kNeedle = 0, kTransferLine = 1, kVialOven = 2, kTrapHigh = 3, kTrapLow = 4;
    static constexpr int kTrackOvenBox = 214;

    explicit CTemperaturesPage(CHSControls* controls);

    bool ValidateEditTempsNeedle();
    bool ValidateEditTempsTransferLine();
    // `message`: the text to show when the entry is rejected.
    bool ValidateEditTempsVialOven(std::wstring& message);
    bool ValidateEditTempsTrapHi();
    bool ValidateEditTempsTrapLo();

    // The texts the three fields had when the track oven was switched on; the
    // switch back restores the needle's and the transfer line's.
    std::wstring m_strLinkNeedle, m_strLinkTransfer, m_strLinkVial;
    int m_bTrapHighFocus = 0;
    int m_bTrapLowFocus = 0;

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
    bool ValidateWhole(int edit);
    bool TrackOvenOn() const { return m_pControls->m_Check[0].m_bChecked == 1; }
    // The checks at focus loss; true when the field passed.
    bool KillFocus(int edit);
    bool KillFocusTrap(int edit, int focusedLast);
    void FocusHelp(int edit);

    void OnSetFocusNeedle() { FocusHelp(kNeedle); }
    void OnSetFocusTransferLine() { FocusHelp(kTransferLine); }
    void OnSetFocusVialOven() { FocusHelp(kVialOven); }
    void OnSetFocusTrapHigh() { FocusHelp(kTrapHigh); }
    void OnSetFocusTrapLow() { FocusHelp(kTrapLow); }
    void OnSetFocusTrackOven();
    void OnKillFocusNeedle() { KillFocus(kNeedle); }
    void OnKillFocusTransferLine() { KillFocus(kTransferLine); }
    void OnKillFocusVialOven() { KillFocus(kVialOven); }
    void OnKillFocusTrapHigh() { KillFocusTrap(kTrapHigh, m_bTrapHighFocus); }
    void OnKillFocusTrapLow() { KillFocusTrap(kTrapLow, m_bTrapLowFocus); }
    void OnChangeNeedle() { FieldChanged(kNeedle); }
    void OnChangeTransferLine() { FieldChanged(kTransferLine); }
    void OnChangeTrapHigh() { FieldChanged(kTrapHigh); }
    void OnChangeTrapLow() { FieldChanged(kTrapLow); }
    void OnChangeVialOven();
    void OnClickTrackOven();
    void OnPaint() { PaintModePicture(225, 209); }
    void OnClickHelp() { ContextHelp(); }

    plat::ui::Button& TrackOvenBox() { return m_pControls->m_Check[0].m_btnValue; }
    bool m_bLinkTaken = false;  // the link texts hold the texts of a switch-on
};

}  // namespace editor
