// Which document item each widget of the control store holds, and which page
// control (and label) shows it. The dialog's load, save and change test and the
// pages' data exchange all go through these rows.
#pragma once

#include <cstdint>

namespace editor {

enum class Section : uint8_t {
    None,  // the widget holds no document item
    RunVial, Temperatures, Times, Options, Pneumatics,
    InstrInfo, Accessories, Config, Setup, DateTime,
};

enum class Page : uint8_t { None, Temperatures, Times, Options, Pneumatics };

struct WidgetBinding {
    int widget;       // index in its widget array
    Section section;  // the document item it holds (None: no item)
    int item;
    Page page;        // the page that shows it (None: value only)
    int control;      // dialog control on that page (0: none)
    int label;        // its label control (0: none)
};

inline constexpr int kEditCount = 34;
inline constexpr int kComboCount = 9;
inline constexpr int kCheckCount = 16;
inline constexpr int kStaticCount = 21;
inline constexpr int kPickerCount = 3;
inline constexpr int kEventRows = 16;

inline constexpr WidgetBinding kEditBindings[kEditCount] = {
    {0, Section::Temperatures, 0, Page::Temperatures, 209, 215},   // Needle
    {1, Section::Temperatures, 2, Page::Temperatures, 210, 216},   // TransferLine
    {2, Section::Temperatures, 1, Page::Temperatures, 211, 217},   // VialOven
    {3, Section::Temperatures, 3, Page::Temperatures, 212, 218},   // TrapHi
    {4, Section::Temperatures, 4, Page::Temperatures, 213, 219},   // TrapLo
    {5, Section::RunVial, 0, Page::Options, 287, 0},               // FirstVial: text of 287, control object edit 21
    {6, Section::RunVial, 1, Page::Options, 289, 0},               // LastVial: text of 289, control object edit 22
    {7, Section::Times, 2, Page::Times, 220, 223},                 // Inject
    {8, Section::Times, 8, Page::Times, 221, 226},                 // Pressurize
    {9, Section::Times, 6, Page::Times, 222, 224},                 // Withdraw
    {10, Section::Times, 1, Page::Times, 204, 225},                // Thermostat
    {11, Section::Times, 4, Page::Times, 208, 228},                // DryPurge
    {12, Section::Times, 5, Page::Times, 209, 229},                // TrapHold
    {13, Section::Times, 0, Page::Times, 205, 227},                // GCCycle
    {14, Section::Times, 7, Page::Times, 248, 261},                // Desorb
    {15, Section::Times, 9, Page::Times, 250, 254},                // NumberOfCycle
    {16, Section::Times, 10, Page::Times, 251, 255},               // TrapPressurize
    {17, Section::Times, 11, Page::Times, 252, 256},               // Decay
    {18, Section::None, 0, Page::None, 0, 0},
    {19, Section::None, 0, Page::None, 0, 0},
    {20, Section::Options, 2, Page::Options, 230, 239},            // InjectionNumber
    {21, Section::None, 0, Page::Options, 287, 0},                 // control object of the first-vial field
    {22, Section::None, 0, Page::Options, 289, 0},                 // control object of the last-vial field
    {23, Section::Pneumatics, 1, Page::Pneumatics, 202, 235},      // Injection
    {24, Section::Pneumatics, 2, Page::Pneumatics, 237, 236},      // Vial
    {25, Section::Pneumatics, 3, Page::Pneumatics, 206, 238},      // PneuDesorb
    {26, Section::Pneumatics, 0, Page::Pneumatics, 201, 234},      // Column
    {27, Section::None, 0, Page::None, 0, 0},
    {28, Section::None, 0, Page::None, 0, 0},
    {29, Section::Config, 2, Page::None, 0, 0},                    // ColumnFlowRate
    {30, Section::Config, 4, Page::None, 0, 0},                    // MaxTrapTemp
    {31, Section::Setup, 2, Page::None, 0, 0},                     // Alarm
    {32, Section::Setup, 3, Page::None, 0, 0},                     // VentTime
    {33, Section::Times, 3, Page::Times, 304, 305},                // InjectVolume
};

inline constexpr WidgetBinding kComboBindings[kComboCount] = {
    {0, Section::Options, 0, Page::Options, 208, 241},  // InjectionMode
    {1, Section::Options, 1, Page::Options, 207, 240},  // HSMode
    {2, Section::Config, 0, Page::None, 0, 0},          // CarrierGas
    {3, Section::Config, 1, Page::None, 0, 0},          // PressureUnit (read by the Pneumatics page)
    {4, Section::Config, 3, Page::None, 0, 0},          // HeatRate
    {5, Section::Setup, 1, Page::None, 0, 0},           // PriorityVials: the vial mode
    {6, Section::Setup, 5, Page::None, 0, 0},           // ActiveDuration
    {7, Section::Setup, 6, Page::None, 0, 0},           // IdleTime
    {8, Section::Setup, 7, Page::None, 0, 0},           // WakeUpDay
};

inline constexpr WidgetBinding kCheckBindings[kCheckCount] = {
    {0, Section::Temperatures, 5, Page::Temperatures, 214, 0},  // TrackOvenStatus
    {1, Section::Options, 6, Page::Options, 269, 0},            // DryPurgeStatus
    {2, Section::Options, 7, Page::Options, 270, 0},            // OutletSplitStatus
    {3, Section::Options, 3, Page::Options, 245, 0},            // ShakerStatus
    {4, Section::Options, 8, Page::Options, 204, 0},            // VialVentStatus
    {5, Section::Options, 5, Page::Options, 242, 0},            // HighPressureInjectStatus
    {6, Section::Options, 4, Page::Options, 243, 0},            // InternalStandardStatus
    {7, Section::Options, 9, Page::Options, 321, 0},            // EconomyModeStatus
    {8, Section::Accessories, 0, Page::None, 0, 0},             // TrapStatus
    {9, Section::Accessories, 3, Page::None, 0, 0},             // InternalStdStatus
    {10, Section::Accessories, 1, Page::None, 0, 0},            // PPCStatus
    {11, Section::Accessories, 5, Page::None, 0, 0},            // VialPressSensorStatus
    {12, Section::Accessories, 2, Page::None, 0, 0},            // ShakerStatus
    {13, Section::Accessories, 4, Page::None, 0, 0},            // EventRelays_BCDStatus
    {14, Section::Setup, 0, Page::None, 0, 0},                  // StopOnVialErrorStatus
    {15, Section::Setup, 4, Page::None, 0, 0},                  // EconomyModeStatus
};

// The statics that carry a text; the others hold nothing.
inline constexpr WidgetBinding kStaticBindings[] = {
    {0, Section::None, 0, Page::Temperatures, 270, 0},  // trap heading
    {1, Section::None, 0, Page::Temperatures, 259, 0},  // track-oven label
    {4, Section::InstrInfo, 0, Page::None, 0, 0},       // Name
    {6, Section::InstrInfo, 1, Page::None, 0, 0},       // SerialNo
    {8, Section::InstrInfo, 2, Page::None, 0, 0},       // FirmwareVersion
    {20, Section::None, 0, Page::Times, 253, 0},        // "Sampling Setup" group box
};

inline constexpr WidgetBinding kPickerBindings[kPickerCount] = {
    {0, Section::DateTime, 0, Page::Times, 0, 258},  // Date; its label is the Times page's group box 258
    {1, Section::DateTime, 1, Page::None, 0, 0},     // InstrTime
    {2, Section::Setup, 8, Page::None, 0, 0},        // WakeUpTime
};

}  // namespace editor
