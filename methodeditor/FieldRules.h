// The accepted values of the editor's numeric fields, one row per field: the
// pages' validators, their focus help and their messages read these rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "ModelProfile.h"

namespace editor {

enum class FieldKind : uint8_t {
    Whole,    // decimal digits only
    Decimal,  // digits and at most one decimal point
    Count,    // any text that is not empty, read as a whole number
};

enum class Relation : uint8_t {
    None,
    ZeroOrRange,     // 0, or low to high
    AboveOther,      // greater than the other field's number
    BelowOther,      // less than the other field's number
    FirstVial,       // at least 1, at most the last vial and the model's maximum
    LastVial,        // at least 1, at least the first vial, at most the model's maximum
};

struct FieldRule {
    int edit;                 // the store's edit widget
    const wchar_t* validator; // trace name
    FieldKind kind;
    double low;
    double high;              // kPa for pressures
    double highAlt;           // psi for pressures, with the track oven for the vial oven
    int decimals;             // of the stored text and the range texts
    bool single;              // compared in single precision
    Relation relation;
    int other;                // the related edit widget
    uint32_t help;            // focus help (kPa for pressures)
    uint32_t helpAlt;         // psi help; 0 when none
    uint32_t message;         // final-check message (kPa for pressures); 0: composed
    uint32_t messageAlt;      // psi final-check message
};

inline constexpr double kNoAlt = 0;

inline constexpr FieldRule kFieldRules[] = {
    // Temperatures page: whole degrees
    {0, L"ValidateEditTempsNeedle", FieldKind::Whole, 35, 210, kNoAlt, 0, false, Relation::ZeroOrRange, -1, 151, 0, 109, 0},
    {1, L"ValidateEditTempsTransferLine", FieldKind::Whole, 35, 210, kNoAlt, 0, false, Relation::ZeroOrRange, -1, 152, 0, 109, 0},
    {2, L"ValidateEditTempsVialOven", FieldKind::Whole, 35, 210, 205, 0, false, Relation::ZeroOrRange, -1, 153, 0, 109, 0},
    {3, L"ValidateEditTempsTrapHi", FieldKind::Whole, 0, 400, kNoAlt, 0, false, Relation::AboveOther, 4, 154, 0, 110, 0},
    {4, L"ValidateEditTempsTrapLo", FieldKind::Whole, 0, 100, kNoAlt, 0, false, Relation::BelowOther, 3, 155, 0, 111, 0},
    // Times page
    {7, L"ValidateEditTimesInject", FieldKind::Decimal, 0, 9.99, kNoAlt, 2, true, Relation::None, -1, 251, 0, 216, 0},
    {33, L"ValidateEditTimesInjectVolume", FieldKind::Decimal, 0, 9.99, kNoAlt, 2, true, Relation::None, -1, 635, 0, 216, 0},
    {8, L"ValidateEditTimesPressurize", FieldKind::Decimal, 0.1, 999.9, kNoAlt, 1, false, Relation::None, -1, 252, 0, 220, 0},
    {9, L"ValidateEditTimesWithdraw", FieldKind::Decimal, 0, 99.9, kNoAlt, 1, false, Relation::None, -1, 255, 0, 217, 0},
    {10, L"ValidateEditTimesThermostat", FieldKind::Decimal, 0.1, 999.9, kNoAlt, 1, false, Relation::None, -1, 257, 0, 218, 0},
    {11, L"ValidateEditTimesDryPurge", FieldKind::Decimal, 0.1, 99.0, kNoAlt, 1, false, Relation::None, -1, 253, 0, 223, 0},
    {12, L"ValidateEditTimesTrapHold", FieldKind::Decimal, 0, 999.0, kNoAlt, 1, true, Relation::None, -1, 254, 0, 221, 0},
    {13, L"ValidateEditTimesGccycle", FieldKind::Decimal, 0.1, 999.9, kNoAlt, 1, false, Relation::None, -1, 258, 0, 219, 0},
    {14, L"ValidateEditTimesDesorb", FieldKind::Decimal, 0.1, 999.0, kNoAlt, 1, true, Relation::None, -1, 256, 0, 222, 0},
    {15, L"ValidateEditTimesNoOfCycles", FieldKind::Count, 1, 4, kNoAlt, 0, false, Relation::None, -1, 259, 0, 224, 0},
    {16, L"ValidateEditTimesPresTime", FieldKind::Decimal, 0.1, 99.9, kNoAlt, 1, false, Relation::None, -1, 260, 0, 225, 0},
    {17, L"ValidateEditTimesDecayTime", FieldKind::Decimal, 0.1, 99.9, kNoAlt, 1, false, Relation::None, -1, 261, 0, 226, 0},
    // Options page
    {20, L"ValidateEditOptionsInjection", FieldKind::Whole, 2, 9, kNoAlt, 0, false, Relation::None, -1, 351, 0, 320, 0},
    {21, L"ValidateEditOptionsFirstVial", FieldKind::Whole, 1, 0, kNoAlt, 0, false, Relation::FirstVial, 22, 0, 0, 0, 0},
    {22, L"ValidateEditOptionsLastVial", FieldKind::Whole, 1, 0, kNoAlt, 0, false, Relation::LastVial, 21, 0, 0, 0, 0},
    // Pneumatics page: kPa / psi
    {26, L"ValidateEditPneumaticsColumn", FieldKind::Decimal, 0, 413.8, 60.0, 2, true, Relation::None, -1, 453, 454, 411, 410},
    {23, L"ValidateEditPneumaticsInjection", FieldKind::Decimal, 0, 413.8, 60.0, 2, true, Relation::None, -1, 451, 452, 411, 410},
    {24, L"ValidateEditPneumaticsVial", FieldKind::Decimal, 0, 413.8, 60.0, 2, true, Relation::None, -1, 455, 456, 411, 410},
    {25, L"ValidateEditPneumaticsDesorb", FieldKind::Decimal, 0, 413.8, 60.0, 2, true, Relation::None, -1, 457, 458, 411, 410},
};

// The state a field's check depends on.
struct FieldContext {
    bool alternate = false;  // psi for pressures; the track oven on for the vial oven
    int otherNumber = 0;     // _wtoi of the related field's text
    int vialMode = 0;        // Setup PriorityVials
    const ModelProfile* profile = nullptr;
    wchar_t decimalPoint = L'.';
};

// Whether a field's text (with the context's decimal point) passes the row's
// check: not empty, only allowed characters, the number within the bounds and
// its relation. A vial mode other than 0, 1, 2 accepts any digit text.
bool FieldAccepts(const FieldRule& rule, std::wstring_view text, const FieldContext& context);

// The row of an edit widget; nullptr when the edit has no check.
const FieldRule* FieldRuleOf(int edit);

}  // namespace editor
