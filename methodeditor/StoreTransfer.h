// The way between the documents of an edit and the control store: the editor
// dialog's load of every document item into its widget, its save of the
// widgets back into the method, its change test and its control-status words.
// The widget of each item is the one the store's binding rows name; a few
// items have rules of their own (the vial range of a new method, the number of
// injections, the economy box, the default pressures, the date, the events).
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CSVXHSConfigXML;
class CSVXHSMethodXML;

namespace editor {

class CHSControls;
class CHSEvents;

struct TransferContext {
    int newMethod = 0;            // the edit began from an empty method text
    int pressureUnitChanged = 0;  // a new method on another pressure unit than the default method's
    wchar_t decimalPoint = L'.';  // the editor locale's
};

// Every "." replaced by `decimalPoint`, and the reverse.
std::wstring LocalizeDecimalPoint(std::wstring text, wchar_t decimalPoint);
std::wstring DelocalizeDecimalPoint(std::wstring text, wchar_t decimalPoint);

// Loads every item of the method (the economy box of a new method from the
// configuration) into the store: current, loaded and last-accepted values. The
// method's relay events fill both event tables. For a new method on another
// pressure unit the method's pressures become the defaults of that unit first.
void LoadDocumentsIntoStore(CHSControls& store, CSVXHSMethodXML& method, const CSVXHSConfigXML& config,
                            const TransferContext& context);

// A widget whose value differs from the value loaded (edits 7 and 33 only
// while enabled). The relay events are not looked at.
bool AnyWidgetChanged(const CHSControls& store);

// Writes every widget into the method, and makes its loaded value the current
// one. The relay events and the control-status words are written apart.
void SaveStoreIntoMethod(CHSControls& store, CSVXHSMethodXML& method, wchar_t decimalPoint);

// The store's event table into the method's entries, up to the first row
// without a time ("-1", empty or "[ NOT INITIALIZED ]"); later entries stay
// empty. The loaded table then mirrors `events`.
void SaveEventsIntoMethod(CHSControls& store, CSVXHSMethodXML& method, const CHSEvents& events);

// The eight control-status words: a bit for each widget that is shown and
// enabled.
using ControlStatusWords = std::array<int16_t, 8>;
ControlStatusWords ComputeControlStatus(const CHSControls& store);
void SaveControlStatus(CSVXHSMethodXML& method, const ControlStatusWords& words);

}  // namespace editor
