/*
 * Turns a field's text into a number as its row's kind demands, then tests that number against the
 * row's bounds or the related field's number. FieldRuleOf finds the row for an edit widget, and
 * FieldAccepts judges the text with that row and the state the caller gathered in the context.
 * Neither keeps any state between calls.
 */
#include "FieldRules.h"

#include <algorithm>
#include <string>

#include "platform/Numbers.h"

#include "HSControls.h"
#include "SVXMethodEditorApp.h"

namespace editor {

bool FieldAccepts(const FieldRule& rule, std::wstring_view text, const FieldContext& context) {
    if (text.empty()) return false;
    double value = 0;
    switch (rule.kind) {
        case FieldKind::Whole:
            if (!CHSControls::IsAllDigits(text)) return false;
            value = plat::Wtoi(text);
            break;
        case FieldKind::Count:
            value = plat::Wtoi(text);
            break;
        case FieldKind::Decimal: {
            if (!CSVXMethodEditorApp::IsDecimalNumber(text, context.decimalPoint)) return false;
            std::wstring stored(text);
            std::replace(stored.begin(), stored.end(), context.decimalPoint, L'.');
            value = plat::Wtof(stored);
            // Rounding to float lets 9.9900001 pass a limit of 9.99, since it becomes about
            // 9.98999977.
            if (rule.single) value = static_cast<float>(value);
            break;
        }
    }
    // A row without an alternate limit keeps its normal one even when the context asks for the
    // alternate.
    const double high = context.alternate && rule.highAlt != kNoAlt ? rule.highAlt : rule.high;
    switch (rule.relation) {
        case Relation::None:
            return value >= rule.low && value <= high;
        case Relation::ZeroOrRange:
            return value == 0 || (value >= rule.low && value <= high);
        case Relation::AboveOther:
            return value > context.otherNumber && value <= high;
        case Relation::BelowOther:
            return value < context.otherNumber && value <= high;
        case Relation::FirstVial:
        case Relation::LastVial: {
            // Without a profile there is no maximum to test, so the digit check alone decides.
            if (!IsVialMode(context.vialMode) || !context.profile) return true;
            const double first = rule.relation == Relation::FirstVial ? value : context.otherNumber;
            const double last = rule.relation == Relation::LastVial ? value : context.otherNumber;
            return value != 0 && first <= last && value <= context.profile->highestVial[context.vialMode];
        }
    }
    return false;
}

const FieldRule* FieldRuleOf(int edit) {
    for (const FieldRule& rule : kFieldRules)
        if (rule.edit == edit) return &rule;
    return nullptr;
}

}  // namespace editor
