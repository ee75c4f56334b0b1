// The model profile: everything that distinguishes the two builds of the
// method editor, SVXMethodEditorHeron and SVXMethodEditorLark. The sources are
// the same for both; each deliverable selects its profile with
// SVX_EDITOR_MODEL_HERON or SVX_EDITOR_MODEL_LARK (ActiveProfile).
#pragma once

#include <array>
#include <cstdint>

#include "platform/Com.h"

namespace editor {

struct ModelProfile {
    const wchar_t* deliverable;             // the library's name, without extension
    const wchar_t* progId;                  // ProgID of the control
    plat::CLSID controlClsid;               // class identifier of the control
    plat::GUID typeLibId;                   // identifier of its type library
    const wchar_t* coclassName;             // coclass in the type library
    const wchar_t* coclassHelp;             // the coclass's help string
    uint32_t typeNameId;                    // registered type name (string id)
    uint32_t modelNameId;                   // model name, caption of the editor's message boxes
    std::array<int, 3> highestVial;         // by priority-vial mode 0 / 1 / 2
    std::array<uint32_t, 3> vialRangeIds;   // vial range messages by mode
    std::array<uint32_t, 3> firstVialHelpIds;
    std::array<uint32_t, 3> lastVialHelpIds;
    const wchar_t* modelFolder;             // below the host installation
    const wchar_t* helpSubFolder;           // below the help folder
};

inline constexpr ModelProfile kHeron{
    L"SVXMethodEditorHeron",
    L"Waters.SVXMethodEditorHeronCtrl.1",
    plat::MakeGuid("{8847FB73-0DF3-4847-AD2E-B28C750A59C6}"),
    plat::MakeGuid("{E8A45B88-F276-47EE-BA87-8CF3A7692CF9}"),
    L"SVXMethodEditorHeron",
    L"SVXMethodEditorHeron Control",
    9,
    811,
    {110, 109, 108},
    {804, 805, 806},
    {629, 630, 631},
    {632, 633, 634},
    L"Empower\\Instruments\\HTML\\HS Heron\\",
    L"\\HS Heron\\",
};

inline constexpr ModelProfile kLark{
    L"SVXMethodEditorLark",
    L"Waters.SVXMethodEditorLarkCtrl.1",
    plat::MakeGuid("{CEC612DA-AB7C-4894-A791-395F1638F8E5}"),
    plat::MakeGuid("{E8A45B88-F276-47EE-BA87-8CF3A7692CF8}"),
    L"SVXMethodEditorLark",
    L"SVXMethodEditorLark Control",
    1,
    810,
    {40, 39, 38},
    {801, 802, 803},
    {623, 624, 625},
    {626, 627, 628},
    L"Empower\\Instruments\\HTML\\HS Lark\\",
    L"\\HS Lark\\",
};

inline constexpr const ModelProfile* kProfiles[] = {&kHeron, &kLark};

// The priority-vial modes that have a vial maximum (Setup PriorityVials).
inline constexpr bool IsVialMode(int mode) { return mode >= 0 && mode <= 2; }

}  // namespace editor
