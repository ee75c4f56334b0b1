// Which fields the method pages show and enable, by HS mode, accessory, inject
// mode and option, as rows. A row names a store widget and the look it takes:
// the window state of its edit and of its label, and the shown and enabled
// flags recorded in the widget (from which the control-status words are built).
#pragma once

#include <array>
#include <cstdint>

namespace editor {

// HS modes (Options HSMode).
enum HSMode : int { kConstant = 0, kProgressive = 1, kMHE = 2, kTrap = 3, kTrapClean = 4, kTrapTest = 5 };
inline constexpr bool IsHSMode(int mode) { return mode >= kConstant && mode <= kTrapTest; }
inline constexpr bool IsTrapMode(int mode) { return mode >= kTrap; }

struct Look {
    bool editShown, editEnabled;
    bool labelShown, labelEnabled;
    int shownFlag, enabledFlag;
    bool keep = false;         // the row leaves the widget as it is
    bool keepEnabled = false;  // the windows keep their enabling
};

inline constexpr Look kOn{true, true, true, true, 1, 1};
inline constexpr Look kHidden{false, false, false, false, 0, 0};
inline constexpr Look kShownDisabled{true, false, true, false, 1, 0};
inline constexpr Look kKeep{false, false, false, false, 0, 0, true};

// ---- Times page ----
// The columns: standard layout in time mode, standard layout in volume mode,
// trap layout (trap accessory fitted and a trap HS mode).
enum TimesLayout : int { kTimeMode = 0, kVolumeMode = 1, kTrapLayout = 2 };
inline constexpr TimesLayout TimesColumn(bool trapLayout, bool volumeMode) {
    return trapLayout ? kTrapLayout : volumeMode ? kVolumeMode : kTimeMode;
}

// Time mode: the volume is computed, shown and disabled, its label shown.
inline constexpr Look kVolumeComputed{true, false, true, true, 1, 0};
// Volume mode: the volume is the field the user edits, shown and enabled in the
// inject field's place without a label. The widget records it as shown and
// enabled, so that the inject value counts as shown in the control-status word
// and a changed volume counts as a change.
inline constexpr Look kVolumeEdited{true, true, false, false, 1, 1};

struct TimesRow {
    int edit;
    std::array<Look, 3> look;  // by TimesLayout
    bool byDryPurge = false;   // the trap column: shown disabled without the dry-purge option
};

inline constexpr TimesRow kTimesRows[] = {
    {8, {kOn, kOn, kHidden}},                    // Pressurize
    {7, {kOn, kShownDisabled, kHidden}},         // Inject
    {33, {kVolumeComputed, kVolumeEdited, kHidden}},  // Inject volume
    {9, {kOn, kOn, kHidden}},                    // Withdraw
    {14, {kHidden, kHidden, kOn}},               // Desorb
    {11, {kHidden, kHidden, kOn}, true},         // Dry Purge
    {12, {kHidden, kHidden, kOn}},               // Trap Hold
    {15, {kHidden, kHidden, kOn}},               // Number of Cycles
    {16, {kHidden, kHidden, kOn}},               // Pressurization Time
    {17, {kHidden, kHidden, kOn}},               // Decay Time
    {10, {kOn, kOn, kOn}},                       // Thermostat
};
// GC Cycle: disabled in MHE mode (it follows the thermostat time), else on.
inline constexpr int kGCCycleEdit = 13;
// The "Sampling Setup" group box is shown with the trap layout; the µL display
// and its label without it.
inline constexpr int kSamplingSetupBox = 253;
inline constexpr int kMicroLitresEdit = 306;
inline constexpr int kMicroLitresLabel = 307;

// ---- Pneumatics page ----
// Columns: HS modes 0 and 1, 2 (MHE), 3 to 5.
struct PneumaticsRow {
    int edit;
    std::array<Look, 3> look;
};
// MHE: the injection pressure shown (its enabling follows high-pressure
// injection), with its flags set.
inline constexpr Look kShownFlagged{true, true, true, true, 1, 1, false, true};
inline constexpr PneumaticsRow kPneumaticsRows[] = {
    {24, {kHidden, kHidden, kOn}},             // Vial
    {25, {kHidden, kHidden, kOn}},             // Desorb
    {23, {kKeep, kShownFlagged, kHidden}},     // Injection
};
inline constexpr int PneumaticsColumn(int mode) { return mode <= kProgressive ? 0 : mode == kMHE ? 1 : 2; }

// ---- Temperatures page ----
// The trap fields and their heading: shown and enabled with the trap accessory
// in a trap HS mode, hidden and disabled otherwise.
inline constexpr int kTrapHighEdit = 3;
inline constexpr int kTrapLowEdit = 4;
inline constexpr int kTrapHeading = 270;  // store static 0

// ---- fields a layout hides ----
// The trap layout of the Temperatures and Times pages: the trap accessory
// fitted and a trap HS mode.
inline constexpr bool IsTrapLayout(int hsMode, bool trapFitted) { return trapFitted && IsTrapMode(hsMode); }

// Whether the layout of the pages shows the field of edit widget `edit`. A
// field the layout hides is not checked when its page is left nor by the
// dialog's final check, and keeps its stored text: the instrument never
// receives it (its control-status bit stays clear), and the user could not
// correct it.
inline constexpr bool IsFieldShown(int edit, int hsMode, bool trapFitted, bool volumeMode) {
    const bool trap = IsTrapLayout(hsMode, trapFitted);
    if (edit == kTrapHighEdit || edit == kTrapLowEdit) return trap;
    for (const TimesRow& row : kTimesRows)
        if (row.edit == edit) return row.look[TimesColumn(trap, volumeMode)].editShown;
    if (IsHSMode(hsMode))
        for (const PneumaticsRow& row : kPneumaticsRows)
            if (row.edit == edit) {
                const Look& look = row.look[PneumaticsColumn(hsMode)];
                return look.keep || look.editShown;
            }
    return true;
}

// ---- Options page ----
enum class BoxState : uint8_t {
    On,        // shown and enabled, the box shows its state
    Disabled,  // shown and disabled, the box shows its state
    Cleared,   // shown and disabled, the box unchecked and its state cleared
    Hidden,    // hidden; the state is kept
};

struct OptionsRow {
    int check;      // store check widget (-1: not a box)
    int control;    // the box or list
    int accessory;  // store check of the accessory the row needs (-1: none)
    std::array<BoxState, 6> state;  // by HS mode
};

inline constexpr OptionsRow kOptionsBoxRows[] = {
    {4, 204, -1, {BoxState::On, BoxState::On, BoxState::Cleared, BoxState::Hidden, BoxState::Hidden, BoxState::Hidden}},  // vial vent
    {5, 242, 10, {BoxState::On, BoxState::On, BoxState::On, BoxState::Hidden, BoxState::Hidden, BoxState::Hidden}},  // high pressure inject, with pressure control
    {6, 243, 9, {BoxState::Hidden, BoxState::Hidden, BoxState::Hidden, BoxState::On, BoxState::Disabled, BoxState::Disabled}},  // internal standard
    {3, 245, 12, {BoxState::On, BoxState::On, BoxState::Cleared, BoxState::On, BoxState::On, BoxState::On}},  // shaker
    {1, 269, -1, {BoxState::Hidden, BoxState::Hidden, BoxState::Hidden, BoxState::On, BoxState::Cleared, BoxState::Cleared}},  // dry purge
    {2, 270, -1, {BoxState::Hidden, BoxState::Hidden, BoxState::Hidden, BoxState::On, BoxState::Cleared, BoxState::On}},  // outlet split
};
// The inject-mode list: on in modes 0 to 2, disabled in the trap modes. The
// injections field: disabled showing "1" except in MHE mode.
inline constexpr std::array<BoxState, 6> kInjectModeState{BoxState::On, BoxState::On, BoxState::On,
                                                          BoxState::Disabled, BoxState::Disabled, BoxState::Disabled};

}  // namespace editor
