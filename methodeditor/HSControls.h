// CHSControls: the control store of one edit. The editor dialog owns it; its
// pages bind their controls to its widgets and keep no values of their own. It
// also offers what every page shares: status-bar help, the model-captioned
// message box, the vial range texts and the error log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Controls.h"

#include "HSControlTables.h"
#include "HSWidgets.h"
#include "ModelProfile.h"

namespace editor {

class CHSControls {
public:
    static constexpr const wchar_t* kErrorLogFile = L"ErrorLog.txt";

    // The model name is loaded from the current module's strings.
    explicit CHSControls(const ModelProfile& profile);

    std::array<CHSEdit, kEditCount> m_Edit;
    std::array<CHSCombo, kComboCount> m_Combo;
    std::array<CHSCheck, kCheckCount> m_Check;
    std::array<CHSStatic, kStaticCount> m_Static;
    std::array<CHSDTPicker, kPickerCount> m_DTPicker;
    // Timed relay events: row r is (time, relay, state) at 3r, 3r + 1, 3r + 2.
    std::array<std::wstring, 3 * kEventRows> m_strEvents;
    std::array<std::wstring, 3 * kEventRows> m_strLoadedEvents;
    plat::ui::StatusBar m_StatusBar;  // created by the dialog; pane 0 shows field help
    std::wstring m_strModelName;
    int m_bNewMethod = 0;
    int m_nEventCount = 0;

    // Every row of both event tables to the empty-row marker ("-1", "-1", "0").
    void ResetEventTables();

    // Pane 0 of the status bar, redrawn at once: the string / the range message
    // of the string (GenerateRangeMessage) with the two bounds. Nothing before
    // the dialog has created the status bar.
    void ShowStatusText(uint32_t stringId);
    void ShowStatusRange(uint32_t stringId, double low, double high, int decimals);
    // A task-modal message box owned by the active window, captioned with the
    // model name.
    int ShowMessage(const std::wstring& text, uint32_t style) const;

    // The profile's vial range message for the vial mode followed directly by
    // "and less than, or equal to, last vial value" / "and greater than, or
    // equal to, first vial value"; "" for a mode other than 0, 1, 2.
    std::wstring GetFirstVialRangeText(int vialMode) const;
    std::wstring GetLastVialRangeText(int vialMode) const;

    // Appends one record to "ErrorLog.txt" in the current folder; false when
    // the file cannot be written.
    bool WriteErrorLog(const std::wstring& message, const std::wstring& fileName,
                       const std::wstring& functionName) const;
    // The record WriteErrorLog appends at the local time `stamp`
    // ("%d-%b-%y %H:%M:%S").
    static std::string ErrorLogRecord(const std::wstring& stamp, const std::wstring& message,
                                      const std::wstring& fileName, const std::wstring& functionName);

    // Every character a decimal digit; the empty text gives true.
    static bool IsAllDigits(std::wstring_view text);

    const ModelProfile& Profile() const { return m_profile; }

private:
    std::wstring VialRangeText(int vialMode, uint32_t ruleId) const;

    const ModelProfile& m_profile;
};

}  // namespace editor
