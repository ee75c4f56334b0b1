// CNQXSVXCommadParser: the status replies of the status poll, the instrument
// state with its names, injection detection and the status detail.
#include <iterator>
#include <mutex>
#include <system_error>

#include "CommadParser.h"
#include "CommadParserDetail.h"
#include "ControllerResources.h"
#include "platform/Numbers.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

using namespace svxparser;

namespace {

using St = CSVXHSStatusXML;

// One copy rule: the text of reply field `field` goes unchanged into status item `item`.
// CopyStatus runs a whole table of them.
struct StatusCopy {
    int field;
    int item;
};

const StatusCopy kSppcStatus[] = {{0, St::kPPCColumn}};
const StatusCopy kXtimStatus[] = {{0, St::kTimePII}};
// Fields 0 and 1 of this reply are not copied; the column pressure comes from the SPPC reply
// instead.
const StatusCopy kPpcmStatus[] = {{2, St::kPPCInjection}, {3, St::kPPCVial}, {4, St::kPPCDesorb}};
// ST fields stored as they stand, after the state name (fields 0, 2, 7, 9 and
// 10 are not used; 3, 8 and 11 are converted).
const StatusCopy kStStatus[] = {
    {1, St::kCurrentVial}, {4, St::kTempOven}, {5, St::kTempTransferLine}, {6, St::kTempNeedle},
};

// String id of each state code 0..29 (27 shares 15's name, 28 and 29 one name).
constexpr int kStateCodes = 30;
// The ids have no gap: 26 gives base + 26, 27 goes back to base + 15, and 28 and 29 both take the
// freed base + 27. The caller checks the range first.
constexpr uint32_t StateStringId(int state) {
    return state == 27 ? svxres::kStateNameBase + 15
           : state >= 28 ? svxres::kStateNameBase + 27
                         : svxres::kStateNameBase + static_cast<uint32_t>(state);
}

// Status items that the status detail shows converted: the four pressures and
// the PII time.
struct DetailReading {
    int item;
    bool pressure;
};
const DetailReading kDetailReadings[] = {
    {St::kPPCColumn, true}, {St::kPPCInjection, true}, {St::kPPCVial, true}, {St::kPPCDesorb, true},
    {St::kTimePII, false},
};
constexpr float kPsiToKPa = 6.894757f;

// N is deduced from the table, so a rule added there is copied with no other change. Field indexes
// are not checked here: `fields` must reach the highest one the table names.
template <size_t N>
void CopyStatus(CSVXHSStatusXML& status, const std::wstring* fields, const StatusCopy (&copies)[N]) {
    for (const StatusCopy& copy : copies) status.SetItemValue(copy.item, fields[copy.field]);
}

}  // namespace

std::wstring CNQXSVXCommadParser::GetStateName(int state) {
    // Keeps codes outside 0..29 away from StateStringId, where a negative one would wrap in the
    // unsigned cast.
    if (state < 0 || state >= kStateCodes) return L"Unknown";
    return ControllerString(StateStringId(state));
}

// The common frame of the four status handlers: lock the fields, check the documents, split the
// reply into its table, then let `store` copy from it. The lock is held until return, so no other
// holder of the mutex can refill the table between Split and `store`. Returns 0 when handled, 1
// when a document is missing or the split fails; only a stored reply gets the closing trace.
int CNQXSVXCommadParser::StatusFrame(const wchar_t* name, bool needsMethod, FieldTable table, std::wstring reply,
                                     void (CNQXSVXCommadParser::*store)(const std::wstring* fields)) {
    TraceHandler(name, true);
    if (!svxparser::LockFields(m_mutexFields)) return 0;  // counts as handled; nothing stored
    std::lock_guard<plat::Mutex> unlock(m_mutexFields, std::adopt_lock);
    if (!m_pStatusXML || (needsMethod && !m_pMethodXML)) return 1;
    if (Split(table, reply) != 0) return 1;  // takes the same mutex again on this thread
    (this->*store)(Fields(table));
    TraceHandler(name, false);
    return 0;
}

// Runs under StatusFrame's lock and uses both documents unchecked, which is why its handler passes
// needsMethod as true.
void CNQXSVXCommadParser::StoreStatusST(const std::wstring* f) {
    // The old state must be saved before the new one overwrites it; injection detection below
    // compares the two.
    m_nPreviousState = m_nInstrumentState;
    m_nInstrumentState = plat::Wtoi(f[3]);
    const int previous = m_nPreviousState;
    const int state = m_nInstrumentState;
    const bool changed = state != previous;

    const std::wstring mode = m_pMethodXML->GetOptionsItem(COptionsXML::kHSMode);
    if (mode == L"0" || mode == L"1" || mode == L"2") {
        // An injection counts on leaving the pair 6 and 7 for any state but 16. So 6, 7, 8 counts
        // once, at 7 to 8, while 6 to 16 or 7 to 6 does not count. The flag is only set here,
        // never cleared.
        if (changed && ((previous == 6 && state != 16 && state != 7) || (previous == 7 && state != 16 && state != 6))) {
            Trace(L"Non-Trap Injection Detected!");
            m_bInjectionDetected = 1;
        }
    } else if (mode == L"3" || mode == L"5") {
        // Trap load reached, or trap hold reached other than from trap load; a
        // repeated trap hold counts again.
        if ((changed && state == 21) || (state == 22 && previous != 21)) {
            Trace(L"Trap Injection Detected!");
            m_bInjectionDetected = 1;
        }
    }

    CSVXHSStatusXML& status = *m_pStatusXML;
    status.SetItemValue(St::kHSState, GetStateName(state));
    CopyStatus(status, f, kStStatus);
    status.SetItemValue(St::kTempTrapHi,
                        m_pMethodXML->GetAccessoriesItem(CAccessoriesXML::kTrapStatus) == L"1" ? f[8] : L"NOT INSTALLED");
    // Field 11 is divided by 60 to give minutes: 90 is stored as 1.50.
    const float minutes = static_cast<float>(plat::Wtof(f[11])) / 60.0f;
    status.SetItemValue(St::kStateTime, plat::FormatFixed(static_cast<double>(minutes), 2));
    status.SetItemValue(St::kHSErrno, f[12]);
}

void CNQXSVXCommadParser::StoreStatusSPPC(const std::wstring* f) { CopyStatus(*m_pStatusXML, f, kSppcStatus); }
void CNQXSVXCommadParser::StoreStatusXTIM(const std::wstring* f) { CopyStatus(*m_pStatusXML, f, kXtimStatus); }
void CNQXSVXCommadParser::StoreStatusPPCM(const std::wstring* f) { CopyStatus(*m_pStatusXML, f, kPpcmStatus); }

int CNQXSVXCommadParser::ProcessStatus_ST_Response(std::wstring reply) {
    return StatusFrame(L"ProcessStatus_ST_Response", true, FieldTable::ST, std::move(reply),
                       &CNQXSVXCommadParser::StoreStatusST);
}
int CNQXSVXCommadParser::ProcessStatus_SPPC_Response(std::wstring reply) {
    return StatusFrame(L"ProcessStatus_SPPC_Response", false, FieldTable::SPPC, std::move(reply),
                       &CNQXSVXCommadParser::StoreStatusSPPC);
}
int CNQXSVXCommadParser::ProcessStatus_XTIM_Response(std::wstring reply) {
    return StatusFrame(L"ProcessStatus_XTIM_Response", false, FieldTable::XTIM, std::move(reply),
                       &CNQXSVXCommadParser::StoreStatusXTIM);
}
int CNQXSVXCommadParser::ProcessStatus_PPCM_Response(std::wstring reply) {
    return StatusFrame(L"ProcessStatus_PPCM_Response", false, FieldTable::PPCM, std::move(reply),
                       &CNQXSVXCommadParser::StoreStatusPPCM);
}

int CNQXSVXCommadParser::GetCurrentVial() { return plat::Wtoi(GetFieldValue(FieldTable::ST, 1)); }

// Only the unit "1" makes BuildStatusDetailXML convert pressures; any other text leaves them in
// the unit received. Without a status document the call does nothing.
void CNQXSVXCommadParser::SetPressureUnit(const wchar_t* unit) {
    if (m_pStatusXML) m_pStatusXML->SetItemValue(St::kPressureUnit, unit != nullptr ? unit : L"");
}

// The readings are shown converted in the text only: the document keeps what
// the replies stored, so every build converts each reading exactly once.
std::wstring CNQXSVXCommadParser::BuildStatusDetailXML() {
    if (!m_pStatusXML) return std::wstring();
    CSVXHSStatusXML& status = *m_pStatusXML;
    const bool kPa = status.GetItemValue(St::kPressureUnit) == L"1";
    std::wstring stored[std::size(kDetailReadings)];
    for (size_t i = 0; i < std::size(kDetailReadings); ++i) {
        const DetailReading& reading = kDetailReadings[i];
        stored[i] = status.GetItemValue(reading.item);
        float value = static_cast<float>(plat::Wtof(stored[i]));
        // A stored 10 becomes 68.94757 and is shown as 68.9. The PII time is never scaled, only
        // rounded to one decimal.
        if (reading.pressure && kPa) value *= kPsiToKPa;
        status.SetItemValue(reading.item, plat::FormatFixed(static_cast<double>(value), 1));
    }
    std::wstring text;
    bool written = false;
    try {
        written = status.TranslateToXML(&text, std::wstring());
    } catch (...) {
        written = false;
    }
    for (size_t i = 0; i < std::size(kDetailReadings); ++i) status.SetItemValue(kDetailReadings[i].item, stored[i]);
    // A failed write may leave part of the text behind, which must not reach the caller.
    if (!written) text.clear();
    return text;
}
