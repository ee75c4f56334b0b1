/*
 * Moves the values of an edit between the method and configuration documents and the widget store,
 * led by binding tables that pair a widget with a document item. Loading sets a widget's current
 * value and a loaded copy; the change test compares the two, and saving writes the current value
 * and makes it the loaded copy. Numbers and dates take a display form on the way in and the
 * document form on the way out. The control-status words come from which widgets are shown and
 * enabled, so they reflect the layout at the moment they are computed.
 */
#include "StoreTransfer.h"

#include <algorithm>
#include <span>

#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Time.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/XMLDocument.h"

#include "HSControls.h"
#include "HSEvents.h"
#include "MethodItems.h"

namespace editor {

namespace {

// Items whose numbers the fields show with the locale's decimal point.
bool IsDecimalItem(Section section, int item) {
    // Load and save both ask this one test, so an item converted on the way in is converted back
    // on the way out. An item added to only one direction would leave the locale's separator in
    // the method.
    return section == Section::Times || section == Section::Pneumatics ||
           (section == Section::Config && (item == 2 || item == 4)) || (section == Section::InstrInfo && item == 2);
}

constexpr int kInjectionNumberEdit = 20;
constexpr int kEconomyCheck = 7;       // Options 9, EconomyModeStatus
constexpr int kSetupEconomyItem = 4;   // Setup 4 of the configuration
constexpr int kMaxTrapTempItem = 4;    // Config 4
constexpr int kDatePicker = 0;
constexpr const wchar_t* kNewFirstVial = L"1";
constexpr const wchar_t* kNewLastVial = L"10";
// The default pressures of a new method whose configuration has the other unit:
// Column, Injection, Vial, PneuDesorb.
constexpr double kOtherUnitPressures[] = {69.00, 69.00, 279.79, 34.47};

// "Y/M/D" or "M/D/Y": three numbers separated by "/"; false otherwise.
bool ReadDateParts(const std::wstring& text, int (&parts)[3]) {
    // For "2023/3/7" the slashes at 4 and 6 give 2023, 3 and 7, the last part running to the end
    // of the text. A fourth part fails too: in "1/2/3/4" the last piece is "3/4", which is not all
    // digits. Neither the ranges nor the order of the numbers are checked, so the caller must know
    // which order it passes.
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t slash = i < 2 ? text.find(L'/', start) : text.size();
        if (slash == std::wstring::npos) return false;
        const std::wstring part = text.substr(start, slash - start);
        if (part.empty() || !std::all_of(part.begin(), part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            return false;
        parts[i] = plat::Wtoi(part);
        start = slash + 1;
    }
    return true;
}

// The method's date ("2023/3/7") as the picker shows it ("03/07/2023"); a text
// that is no date stays as it is.
std::wstring DateForPicker(const std::wstring& date) {
    int p[3];
    if (!ReadDateParts(date, p)) return date;
    return plat::FormatText(L"%02d/%02d/%04d", {p[1], p[2], p[0]});
}

// The picker's date as the method keeps it ("2023/03/07").
std::wstring DateForMethod(const std::wstring& picked) {
    // The picker order is month, day, year, so "3/7/2023" gives the parts 3, 7, 2023 and is
    // written as "2023/03/07". A text that does not split into three numbers goes to the method
    // unchanged.
    int p[3];
    if (!ReadDateParts(picked, p)) return picked;
    return plat::FormatText(L"%04d/%02d/%02d", {p[2], p[0], p[1]});
}

// Setting the loaded text along with the current one keeps a freshly loaded field from counting as
// changed; the last valid text is what a rejected entry falls back to.
void LoadEdit(CHSEdit& edit, const std::wstring& text) {
    edit.m_strValue = edit.m_strLoaded = edit.m_strLastValid = text;
}

void LoadEvents(CHSControls& store, const CSVXHSMethodXML& method) {
    store.m_nEventCount = 0;
    // The tables are flat, three texts to a row, so row 2 fills slots 6 to 8. The texts are copied
    // as the method gives them, without the decimal point conversion of the edit fields. The count
    // takes in only rows with a time.
    for (int row = 0; row < kEventRows; ++row) {
        std::array<std::wstring, 3> entry;
        method.GetTimesEventItem(row, entry);
        if (!entry[0].empty() && entry[0] != kSvxNotInitialized) ++store.m_nEventCount;
        for (size_t i = 0; i < 3; ++i) {
            store.m_strEvents[3 * row + i] = entry[i];
            store.m_strLoadedEvents[3 * row + i] = entry[i];
        }
    }
}

}  // namespace

std::wstring LocalizeDecimalPoint(std::wstring text, wchar_t decimalPoint) {
    std::replace(text.begin(), text.end(), L'.', decimalPoint);
    return text;
}

std::wstring DelocalizeDecimalPoint(std::wstring text, wchar_t decimalPoint) {
    std::replace(text.begin(), text.end(), decimalPoint, L'.');
    return text;
}

void LoadDocumentsIntoStore(CHSControls& store, CSVXHSMethodXML& method, const CSVXHSConfigXML& config,
                            const TransferContext& context) {
    const wchar_t dp = context.decimalPoint;
    // The defaults go into the method itself, before any widget is read, so that the edit loop
    // below picks them up like ordinary items. Done later, the fields would still show the former
    // pressures.
    if (context.newMethod && context.pressureUnitChanged) {
        for (int item = 0; item < 4; ++item)
            method.SetPneumaticsItem(item, plat::FormatFixed(kOtherUnitPressures[item], 2));
    }

    for (const WidgetBinding& b : kEditBindings) {
        // A row without a section has no document item behind it; the change test and the save
        // skip it in the same way.
        if (b.section == Section::None) continue;
        const std::wstring text = GetMethodItem(method, b.section, b.item);
        CHSEdit& edit = store.m_Edit[b.widget];
        if (b.section == Section::Config && b.item == kMaxTrapTempItem) {
            // Only the fallback text is localized here. With a decimal comma, "205.5" is shown and
            // kept as loaded with its point, while the last valid text becomes "205,5". The save
            // turns commas into points, so the untouched text still reaches the method as "205.5".
            edit.m_strValue = edit.m_strLoaded = text;
            edit.m_strLastValid = LocalizeDecimalPoint(text, dp);
        } else {
            LoadEdit(edit, IsDecimalItem(b.section, b.item) ? LocalizeDecimalPoint(text, dp) : text);
        }
    }
    // A new method always starts at vials 1 to 10; a rejected vial entry of an
    // existing one falls back to them.
    for (const auto& [edit, vial] : {std::pair{5, kNewFirstVial}, std::pair{6, kNewLastVial}}) {
        // This has to follow the edit loop, which has just set the last valid text to the
        // document's own. For a new method the loaded text is replaced as well, so the preset
        // range does not count as a change.
        if (context.newMethod) LoadEdit(store.m_Edit[edit], vial);
        else store.m_Edit[edit].m_strLastValid = vial;
    }
    CHSEdit& injections = store.m_Edit[kInjectionNumberEdit];
    // Only the fallback moves from 1 to 2: a loaded count of 1 is still shown as 1, but a rejected
    // entry is then replaced by 2.
    if (plat::Wtof(injections.m_strLastValid) == 1.0) injections.m_strLastValid = L"2";

    for (const WidgetBinding& b : kComboBindings) {
        CHSCombo& combo = store.m_Combo[b.widget];
        combo.m_nSel = combo.m_nLoadedSel = plat::Wtoi(GetMethodItem(method, b.section, b.item));
    }
    for (const WidgetBinding& b : kCheckBindings) {
        CHSCheck& check = store.m_Check[b.widget];
        // The configuration decides this box only for a new method. Its value becomes the loaded
        // one too, so the preset is no change, and it reaches the method only with the next save.
        const std::wstring text = b.widget == kEconomyCheck && context.newMethod
                                      ? config.GetSetupItem(kSetupEconomyItem)
                                      : GetMethodItem(method, b.section, b.item);
        check.m_bChecked = check.m_bLoaded = plat::Wtoi(text);
    }
    for (const WidgetBinding& b : kStaticBindings) {
        if (b.section == Section::None) continue;
        const std::wstring text = GetMethodItem(method, b.section, b.item);
        CHSStatic& item = store.m_Static[b.widget];
        item.m_strText = item.m_strLoaded = IsDecimalItem(b.section, b.item) ? LocalizeDecimalPoint(text, dp) : text;
    }
    for (const WidgetBinding& b : kPickerBindings) {
        std::wstring text = GetMethodItem(method, b.section, b.item);
        // A new method's date is left unconverted because the block below replaces it with
        // today's.
        if (b.widget == kDatePicker && !context.newMethod) text = DateForPicker(text);
        store.m_DTPicker[b.widget].m_strValue = store.m_DTPicker[b.widget].m_strLoaded = text;
    }
    if (context.newMethod) {
        // One reading of the clock serves both pickers, so date and time belong to the same moment
        // even around midnight. The date is written month first, as DateForMethod expects it when
        // saving.
        const plat::LocalTime now = plat::Now();
        CHSDTPicker& date = store.m_DTPicker[0];
        CHSDTPicker& time = store.m_DTPicker[1];
        date.m_strValue = date.m_strLoaded = plat::FormatText(L"%d/%d/%d", {now.month, now.day, now.year});
        time.m_strValue = time.m_strLoaded = plat::FormatText(L"%d:%d:%d", {now.hour, now.minute, now.second});
    }
    LoadEvents(store, method);
}

bool AnyWidgetChanged(const CHSControls& store) {
    for (const WidgetBinding& b : kEditBindings) {
        if (b.section == Section::None) continue;
        const CHSEdit& edit = store.m_Edit[b.widget];
        // The inject time, the inject volume and the injection count only
        // while their fields are enabled: a disabled one shows what its mode
        // uses, not what was loaded.
        if ((b.widget == 7 || b.widget == 33 || b.widget == kInjectionNumberEdit) && !edit.m_bEnabled) continue;
        // Texts are compared, not numbers: "5" against a loaded "5.0" counts as a change.
        if (edit.m_strValue != edit.m_strLoaded) return true;
    }
    for (const CHSCombo& combo : store.m_Combo)
        if (combo.m_nSel != combo.m_nLoadedSel) return true;
    for (const CHSCheck& check : store.m_Check)
        if (check.m_bChecked != check.m_bLoaded) return true;
    for (const CHSDTPicker& picker : store.m_DTPicker)
        if (picker.m_strValue != picker.m_strLoaded) return true;
    return false;
}

void SaveStoreIntoMethod(CHSControls& store, CSVXHSMethodXML& method, wchar_t decimalPoint) {
    // Each widget kind below hands its text to this helper, so the decimal conversion is decided
    // in one place. The text is taken by value, which leaves the store's copy in the locale's
    // form.
    auto save = [&](const WidgetBinding& b, std::wstring text) {
        if (IsDecimalItem(b.section, b.item)) text = DelocalizeDecimalPoint(std::move(text), decimalPoint);
        SetMethodItem(method, b.section, b.item, std::move(text));
    };
    for (const WidgetBinding& b : kEditBindings) {
        if (b.section == Section::None) continue;
        CHSEdit& edit = store.m_Edit[b.widget];
        // Resetting the loaded text is what makes the change test see this field as unchanged
        // after a save; the loops below do the same for their widgets.
        edit.m_strLoaded = edit.m_strValue;
        save(b, edit.m_strValue);
    }
    for (const WidgetBinding& b : kComboBindings) {
        CHSCombo& combo = store.m_Combo[b.widget];
        combo.m_nLoadedSel = combo.m_nSel;
        save(b, plat::FormatInt(combo.m_nSel));
    }
    for (const WidgetBinding& b : kCheckBindings) {
        CHSCheck& check = store.m_Check[b.widget];
        check.m_bLoaded = check.m_bChecked;
        save(b, check.m_bChecked ? L"1" : L"0");
    }
    for (const WidgetBinding& b : kStaticBindings) {
        if (b.section == Section::None) continue;
        CHSStatic& item = store.m_Static[b.widget];
        item.m_strLoaded = item.m_strText;
        save(b, item.m_strText);
    }
    for (const WidgetBinding& b : kPickerBindings) {
        CHSDTPicker& picker = store.m_DTPicker[b.widget];
        picker.m_strLoaded = picker.m_strValue;
        // The loaded copy keeps the picker's form, since the change test compares it with the
        // picker's text; only the method receives the year-first date.
        save(b, b.widget == kDatePicker ? DateForMethod(picker.m_strValue) : picker.m_strValue);
    }
}

void SaveEventsIntoMethod(CHSControls& store, CSVXHSMethodXML& method, const CHSEvents& events) {
    // The entries are emptied first because the loop stops at the first row without a time.
    // Without the reset, rows of a longer earlier list would survive behind the new ones.
    method.ResetTimesEventItems();
    for (int row = 0; row < kEventRows; ++row) {
        const std::wstring& time = store.m_strEvents[3 * row];
        if (time.empty() || time == L"-1" || time == kSvxNotInitialized) break;
        method.SetTimesEventItem(row, time, store.m_strEvents[3 * row + 1], store.m_strEvents[3 * row + 2]);
    }
    // The loaded table is rebuilt from the event list, not from the texts just saved, so the form
    // can differ: a time of 1.5 is held here as "1.500000". Rows beyond the list stay empty.
    for (std::wstring& text : store.m_strLoadedEvents) text.clear();
    for (int i = 0; i < events.GetCount() && i < kEventRows; ++i) {
        std::unique_ptr<CEventItem> item;
        if (events.GetEventAt(i, item) < 0) break;
        store.m_strLoadedEvents[3 * i] = plat::FormatText(L"%f", {item->m_dTime});
        store.m_strLoadedEvents[3 * i + 1] = plat::FormatInt(item->m_nRelay);
        store.m_strLoadedEvents[3 * i + 2] = item->m_nState ? L"1" : L"0";
    }
}

namespace {

enum class Kind : uint8_t { Edit, Combo, Check };
enum class Rule : uint8_t {
    ShownEnabled,
    Inject,          // edit 7 shown and enabled, or edit 33 shown
    CheckedEconomy,  // shown, enabled and checked
};
// One row ties a bit of a status word to a widget, where `widget` is the index within the store's
// array for that kind.
struct StatusBit {
    int word, bit;
    Kind kind;
    int widget;
    Rule rule = Rule::ShownEnabled;
};

// Bit order is not widget order: in word 1, bit 1 is edit 2 and bit 2 is edit 1. With its five
// edits and its check active, that word is 1 + 2 + 4 + 8 + 16 + 32 = 63.
constexpr StatusBit kStatusBits[] = {
    {0, 0, Kind::Edit, 21}, {0, 1, Kind::Edit, 22},
    {1, 0, Kind::Edit, 0}, {1, 1, Kind::Edit, 2}, {1, 2, Kind::Edit, 1}, {1, 3, Kind::Edit, 3},
    {1, 4, Kind::Edit, 4}, {1, 5, Kind::Check, 0},
    {2, 0, Kind::Edit, 13}, {2, 1, Kind::Edit, 10}, {2, 2, Kind::Edit, 7, Rule::Inject},
    {2, 4, Kind::Edit, 11}, {2, 5, Kind::Edit, 12}, {2, 6, Kind::Edit, 9}, {2, 7, Kind::Edit, 14},
    {2, 8, Kind::Edit, 8}, {2, 9, Kind::Edit, 15}, {2, 10, Kind::Edit, 16}, {2, 11, Kind::Edit, 17},
    {3, 0, Kind::Combo, 0}, {3, 1, Kind::Combo, 1}, {3, 2, Kind::Edit, 20}, {3, 3, Kind::Check, 3},
    {3, 4, Kind::Check, 6}, {3, 5, Kind::Check, 5}, {3, 6, Kind::Check, 1}, {3, 7, Kind::Check, 2},
    {3, 8, Kind::Check, 4},
    {4, 0, Kind::Edit, 26}, {4, 1, Kind::Edit, 23}, {4, 2, Kind::Edit, 24}, {4, 3, Kind::Edit, 25},
    {5, 0, Kind::Check, 8}, {5, 1, Kind::Check, 10}, {5, 2, Kind::Check, 12}, {5, 3, Kind::Check, 9},
    {5, 4, Kind::Check, 13}, {5, 5, Kind::Check, 11},
    {6, 0, Kind::Combo, 2}, {6, 1, Kind::Combo, 3}, {6, 2, Kind::Edit, 29}, {6, 3, Kind::Combo, 4},
    {6, 4, Kind::Edit, 30},
    {7, 0, Kind::Check, 14}, {7, 1, Kind::Combo, 5}, {7, 2, Kind::Edit, 31}, {7, 3, Kind::Edit, 32},
    {7, 4, Kind::Check, 7, Rule::CheckedEconomy}, {7, 5, Kind::Combo, 6}, {7, 6, Kind::Combo, 7},
    {7, 7, Kind::Combo, 8},
    // Word 7 bit 8 belongs to the wake-up time picker, which keeps no window
    // state: it is never set.
};

template <class W>
bool Active(const W& widget) {
    return widget.m_bShown == 1 && widget.m_bEnabled == 1;
}

bool BitSet(const CHSControls& store, const StatusBit& s) {
    switch (s.kind) {
    case Kind::Edit:
        // The row's own widget number is not used under this rule. Edit 33 counts as soon as it is
        // shown, even while disabled.
        if (s.rule == Rule::Inject) return Active(store.m_Edit[7]) || store.m_Edit[33].m_bShown == 1;
        return Active(store.m_Edit[s.widget]);
    case Kind::Combo:
        return Active(store.m_Combo[s.widget]);
    case Kind::Check:
        return Active(store.m_Check[s.widget]) &&
               (s.rule != Rule::CheckedEconomy || store.m_Check[s.widget].m_bChecked);
    }
    return false;
}

}  // namespace

ControlStatusWords ComputeControlStatus(const CHSControls& store) {
    // Starting from zero, each active row adds its bit, so a row absent from the table leaves its
    // bit clear. The highest bit in use is 11, so the sign of the 16-bit word is never touched.
    ControlStatusWords words{};
    for (const StatusBit& s : kStatusBits)
        if (BitSet(store, s)) words[s.word] = int16_t(words[s.word] | (1 << s.bit));
    return words;
}

void SaveControlStatus(CSVXHSMethodXML& method, const ControlStatusWords& words) {
    // The words are stored as decimal numbers: bits 0 and 5 set are written as 33.
    for (int i = 0; i < 8; ++i) method.SetControlStatusItem(i, plat::FormatInt(words[i]));
}

}  // namespace editor
