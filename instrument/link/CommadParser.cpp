// CNQXSVXCommadParser: construction, reply ids, the dispatcher, the field split
// and the small operations around the documents.
#include "CommadParser.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "CommadParserDetail.h"
#include "TraceLog.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSReportXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

using namespace svxparser;

// Field tables in the order of FieldTable, with their sizes.
const FieldTableInfo kFieldTableInfo[static_cast<int>(FieldTable::Count)] = {
    {L"VIAL", 2}, {L"TIME", 6},  {L"SYS", 2},   {L"SEQ", 4},   {L"PPCM", 7},  {L"PPC", 16},
    {L"MTMP", 7}, {L"MTIM", 15}, {L"MOPT", 11}, {L"ECON", 6},  {L"CONF", 10}, {L"COLD", 6},
    {L"XTIM", 2}, {L"VST", 9},   {L"ST", 13},   {L"SPPC", 4},  {L"OVEN", 15}, {L"CN", 5},
};

namespace svxparser {

// Returns a view into the caller's characters, not a copy, so it must not outlive them. Text of
// nothing but blanks gives an empty view, because the second loop stops where the first one ended.
std::wstring_view TrimView(std::wstring_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && plat::IsSpace(text[first])) ++first;
    while (last > first && plat::IsSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Leaves before building the line when tracing is off, which keeps the calls in each handler
// cheap. A handler that fails returns without its second call, so a "started" line with no "ended"
// line marks a failure.
void TraceHandler(const wchar_t* name, bool started) {
    if (!IsExecutionTraceOn()) return;
    std::wstring line(name);
    line += started ? L" started" : L" ended";
    WriteExecutionTrace(line);
}

// Lets handlers address a method item by section and number instead of by getter. A section
// without a case gives an empty string, so a new section needs a case both here and in
// SetMethodItem.
std::wstring GetMethodItem(const CSVXHSMethodXML& method, MethodSection section, int item) {
    switch (section) {
    case MethodSection::RunVial: return method.GetItemValue(item);
    case MethodSection::ControlStatus: return method.GetControlStatusItem(item);
    case MethodSection::Temperatures: return method.GetTemperaturesItem(item);
    case MethodSection::Times: return method.GetTimesItem(item);
    case MethodSection::Options: return method.GetOptionsItem(item);
    case MethodSection::Pneumatics: return method.GetPneumaticsItem(item);
    case MethodSection::InstrInfo: return method.GetInstrInfoItem(item);
    case MethodSection::Accessories: return method.GetAccessoriesItem(item);
    case MethodSection::Config: return method.GetConfigItem(item);
    case MethodSection::Setup: return method.GetSetupItem(item);
    case MethodSection::DateTime: return method.GetDateTimeItem(item);
    }
    return std::wstring();
}

// The counterpart of GetMethodItem. The value is taken by copy and moved into the one setter that
// runs; a section without a case drops it silently.
void SetMethodItem(CSVXHSMethodXML& method, MethodSection section, int item, std::wstring value) {
    switch (section) {
    case MethodSection::RunVial: method.SetItemValue(item, std::move(value)); break;
    case MethodSection::ControlStatus: method.SetControlStatusItem(item, std::move(value)); break;
    case MethodSection::Temperatures: method.SetTemperaturesItem(item, std::move(value)); break;
    case MethodSection::Times: method.SetTimesItem(item, std::move(value)); break;
    case MethodSection::Options: method.SetOptionsItem(item, std::move(value)); break;
    case MethodSection::Pneumatics: method.SetPneumaticsItem(item, std::move(value)); break;
    case MethodSection::InstrInfo: method.SetInstrInfoItem(item, std::move(value)); break;
    case MethodSection::Accessories: method.SetAccessoriesItem(item, std::move(value)); break;
    case MethodSection::Config: method.SetConfigItem(item, std::move(value)); break;
    case MethodSection::Setup: method.SetSetupItem(item, std::move(value)); break;
    case MethodSection::DateTime: method.SetDateTimeItem(item, std::move(value)); break;
    }
}

}  // namespace svxparser

namespace {

struct ReplyKeyword {
    const wchar_t* keyword;
    int id;
};

// Searched from the top for an exact match. MNAME has a dispatcher case but no entry here, so a
// caller must pass kReplyMNAME to the dispatcher itself.
const ReplyKeyword kReplyKeywords[] = {
    {L"CN", kReplyCN},     {L"", kReplyCN},         {L"LOG", kReplyLOG},   {L"OVEN", kReplyOVEN},
    {L"SPPC", kReplySPPC}, {L"ST", kReplyST},       {L"VST", kReplyVST},   {L"XTIM", kReplyXTIM},
    {L"COLD", kReplyCOLD}, {L"COLT", kReplyCOLT},   {L"CONF", kReplyCONF}, {L"ECON", kReplyECON},
    {L"MOPT", kReplyMOPT}, {L"MTIM", kReplyMTIM},   {L"MTMP", kReplyMTMP}, {L"PPC", kReplyPPC},
    {L"PPCM", kReplyPPCM}, {L"SEQ", kReplySEQ},     {L"SYS", kReplySYS},   {L"TIME", kReplyTIME},
    {L"VIAL", kReplyVIAL},
};

using P = CNQXSVXCommadParser;

// One case of the dispatcher: the keyword that must occur in the reply and the
// handler, either for every parse mode or per parse mode 0, 1 and 2.
struct DispatchCase {
    const wchar_t* keyword;  // nullptr: the id is never handled
    // Wins over byMode when set; the parse mode is then not looked at.
    P::Handler anyMode;
    // An empty slot means the reply is not handled in that mode, which the dispatcher reports as
    // false.
    P::Handler byMode[3];
};

// Indexed directly by reply id, so the order of the rows must follow the id values, and ids 3 and
// 4 keep a row that refuses them. In parse mode 1, SPPC, ST and XTIM are refused, while PPCM uses
// the same handler as in mode 0.
const DispatchCase kDispatch[kReplyMNAME + 1] = {
    /* 0 CN   */ {L"CN", &P::Process_CN_Response, {}},
    /* 1 LOG  */ {L"LOG", &P::Process_LOG_Response, {}},
    /* 2 OVEN */ {L"OVEN", &P::Process_OVEN_Response, {}},
    /* 3      */ {nullptr, nullptr, {}},
    /* 4      */ {nullptr, nullptr, {}},
    /* 5 SPPC */ {L"SPPC", nullptr, {&P::Process_SPPC_Response, nullptr, &P::ProcessStatus_SPPC_Response}},
    /* 6 ST   */ {L"ST", nullptr, {&P::Process_ST_Response, nullptr, &P::ProcessStatus_ST_Response}},
    /* 7 VST  */ {L"VST", &P::Process_VST_Response, {}},
    /* 8 XTIM */ {L"XTIM", nullptr, {&P::Process_XTIM_Response, nullptr, &P::ProcessStatus_XTIM_Response}},
    /* 9 COLD */ {L"COLD", &P::Process_COLD_Response, {}},
    /* 10 COLT */ {L"COLT", &P::Process_COLT_Response, {}},
    /* 11 CONF */ {L"CONF", &P::Process_CONF_Response, {}},
    /* 12 ECON */ {L"ECON", &P::Process_ECON_Response, {}},
    /* 13 MOPT */ {L"MOPT", &P::Process_MOPT_Response, {}},
    /* 14 MTIM */ {L"MTIM", &P::Process_MTIM_Response, {}},
    /* 15 MTMP */ {L"MTMP", &P::Process_MTMP_Response, {}},
    /* 16 PPC  */ {L"PPC", nullptr, {}},  // per channel line, DispatchPPC
    /* 17 PPCM */ {L"PPCM", nullptr, {&P::Process_PPCM_Response, &P::Process_PPCM_Response, &P::ProcessStatus_PPCM_Response}},
    /* 18 SEQ  */ {L"SEQ", &P::Process_SEQ_Response, {}},
    /* 19 SYS  */ {L"SYS", &P::Process_SYS_Response, {}},
    /* 20 TIME */ {L"TIME", &P::Process_TIME_Response, {}},
    /* 21 VIAL */ {L"VIAL", &P::Process_VIAL_Response, {}},
    /* 22 MNAME */ {L"MNAME", &P::Process_MNAME_Response, {}},
};

// Finds the keyword anywhere in the text, not only at the start: "ST" also occurs in a VST reply
// and "PPC" in a PPCM one. It can therefore only confirm an id already known, not choose one.
bool Contains(const std::wstring& text, const wchar_t* keyword) {
    return text.find(keyword) != std::wstring::npos;
}

}  // namespace

CNQXSVXCommadParser::CNQXSVXCommadParser()
    : m_pMethodXML(std::make_unique<CSVXHSMethodXML>()),
      m_pConfigXML(std::make_unique<CSVXHSConfigXML>()),
      m_pStatusXML(std::make_unique<CSVXHSStatusXML>()),
      m_pReportXML(std::make_unique<CSVXHSReportXML>()),
      m_pInstrumentConfigXML(std::make_unique<CSVXHSConfigXML>()) {
    // Each table gets its full size once, here. The field split writes by index without growing a
    // table, so it relies on these sizes.
    for (int t = 0; t < static_cast<int>(FieldTable::Count); ++t) m_tables[t].resize(kFieldTableInfo[t].fields);
    m_pStatusXML->SetItemValue(CSVXHSStatusXML::kPressureUnit, L"0");
}

// The documents go first (they are the last members), then the rest.
CNQXSVXCommadParser::~CNQXSVXCommadParser() = default;

// The comparison is exact and case-sensitive, so a keyword with a trailing blank or in lower case
// gives kReplyNone.
int CNQXSVXCommadParser::GetCommandId(std::wstring_view keyword) {
    for (const ReplyKeyword& entry : kReplyKeywords) {
        if (keyword == entry.keyword) return entry.id;
    }
    return kReplyNone;
}

// Takes the id from the caller, confirms it with the keyword and runs the handler for the current
// parse mode. True means that a handler ran and succeeded; an unknown id, a missing keyword, a
// mode without handler and a failed handler all give false.
bool CNQXSVXCommadParser::ProcessResponseCommand(const std::wstring& reply, int replyId) {
    if (IsExecutionTraceOn()) {
        WriteExecutionTrace(L"Start Of: ProcessResponseCommand()");
        WriteExecutionTrace(L"Response Command: " + reply);
    }
    // Must come before the table access: kDispatch has exactly kReplyMNAME + 1 rows.
    if (replyId < 0 || replyId > kReplyMNAME) return false;
    const DispatchCase& entry = kDispatch[replyId];
    if (entry.keyword == nullptr || !Contains(reply, entry.keyword)) return false;

    bool handled;
    if (replyId == kReplyPPC) {
        handled = DispatchPPC(reply);
    } else {
        Handler handler = entry.anyMode;
        // The mode is checked against 0 to 2 because it indexes byMode; any other mode leaves the
        // handler null and the reply is refused below.
        if (handler == nullptr && m_nParseMode >= 0 && m_nParseMode <= 2) handler = entry.byMode[m_nParseMode];
        if (handler == nullptr) return false;
        // Handlers return 0 for success, the reverse of this method's result.
        handled = (this->*handler)(reply) == 0;
    }
    // Written on success only, so a trace with the start line but no end line shows a reply that
    // was refused or failed.
    if (handled) Trace(L"End Of: ProcessResponseCommand()");
    return handled;
}

// The pressure-controller reply: cut at its first LF, one channel line per CR.
bool CNQXSVXCommadParser::DispatchPPC(const std::wstring& reply) {
    // Without an LF, find gives npos and substr keeps the whole reply. The view points into reply,
    // which outlives the loop.
    const std::wstring_view text = std::wstring_view(reply).substr(0, reply.find(L'\n'));
    // The dispatcher looked at the whole reply; the keyword may have stood only behind the LF that
    // was just cut off.
    if (text.find(L"PPC") == std::wstring_view::npos) return false;
    bool anyLine = false;
    size_t start = 0;
    // For "A\r\rB" the lines start at 0, 2 and 3: A is handled, the empty one is skipped, B runs
    // to the end of the text. Then start is 5, past the size of 4, and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(L'\r', start);
        if (end == std::wstring_view::npos) end = text.size();
        if (end > start) {
            anyLine = true;
            // The first line that fails ends the whole reply. Lines before it have already been
            // processed and are not taken back.
            if (Process_PPC_Response(std::wstring(text.substr(start, end - start))) != 0) return false;
        }
        start = end + 1;
    }
    return anyLine;
}

// Splits the comma list behind the reply's keyword into the table, which must have room for count
// entries. The return value tells only whether the split could be tried; a reply with the wrong
// number of fields also returns true, leaves the table as it was and is told apart by
// fieldsMatched alone.
bool CNQXSVXCommadParser::TransferDataToStructure(std::wstring_view reply, std::wstring* table, int count,
                                                   bool* fieldsMatched) {
    if (fieldsMatched) *fieldsMatched = false;
    if (table == nullptr || count <= 0) return false;
    // LockFields has already taken the mutex when it succeeds, so the guard adopts it and only
    // does the release on every way out.
    if (!svxparser::LockFields(m_mutexFields)) return false;
    std::lock_guard<plat::Mutex> unlock(m_mutexFields, std::adopt_lock);

    const size_t blank = reply.find(L' ');
    // "VIAL 2,3" gives "2,3". A reply without a blank is taken whole as data.
    const std::wstring_view data = TrimView(blank == std::wstring_view::npos ? reply : reply.substr(blank));
    const auto commas = std::count(reply.begin(), reply.end(), L',');
    // A comma before the first blank belongs to no field: such a reply has the
    // wrong number of fields as well.
    if (commas != count - 1 || std::count(data.begin(), data.end(), L',') != commas) {
        WriteTraceLog(kTraceLogDiagnosis, L"TransferDataToStructure () - There is error in command",
                      L"CNQXSVXCommadParser::TransferDataToStructure", m_strLogPrefix);
        WriteTraceLog(kTraceLogDiagnosis,
                      L"The reply has " + std::to_wstring(commas + 1) + L" fields, " + std::to_wstring(count) +
                          L" expected; it is not an answer: " + std::wstring(reply.substr(0, 80)),
                      L"CNQXSVXCommadParser::TransferDataToStructure", m_strLogPrefix);
        return true;
    }
    size_t start = 0;
    // The check above guarantees count - 1 commas in the data, so start stays within it for each
    // field. An empty last field, as in "2,", starts exactly at the end and gives an empty string.
    for (int i = 0; i < count; ++i) {
        size_t end = data.find(L',', start);
        if (end == std::wstring_view::npos) end = data.size();
        table[i].assign(TrimView(data.substr(start, end - start)));
        start = end + 1;
    }
    if (fieldsMatched) *fieldsMatched = true;
    return true;
}

// Folds both results of the split into the handlers' convention: 0 only when the split ran and the
// field count matched, 1 for a failed lock as well as for a wrong reply.
int CNQXSVXCommadParser::Split(FieldTable table, const std::wstring& reply) {
    bool matched = false;
    const bool done =
        TransferDataToStructure(reply, Fields(table), kFieldTableInfo[static_cast<int>(table)].fields, &matched);
    return done && matched ? 0 : 1;
}

// Handlers that keep only their field table.
int CNQXSVXCommadParser::SplitOnly(const wchar_t* name, FieldTable table, std::wstring reply) {
    TraceHandler(name, true);
    if (Split(table, reply) != 0) return 1;
    TraceHandler(name, false);
    return 0;
}

// Returns a copy made under the lock, so the caller may keep it while another reply is split. An
// index out of range gives an empty string, just like an empty field.
std::wstring CNQXSVXCommadParser::GetFieldValue(FieldTable table, int index) {
    const int t = static_cast<int>(table);
    // The table number is tested before kFieldTableInfo is read with it; the size test at the end
    // depends on that order.
    if (t < 0 || t >= static_cast<int>(FieldTable::Count) || index < 0 || index >= kFieldTableInfo[t].fields) {
        return std::wstring();
    }
    plat::ScopedLock lock(m_mutexFields);
    return m_tables[t][index];
}

// Checks the same limits as GetFieldValue but reports a bad table or index as false and changes
// nothing.
bool CNQXSVXCommadParser::SetFieldValue(FieldTable table, int index, const std::wstring& value) {
    const int t = static_cast<int>(table);
    if (t < 0 || t >= static_cast<int>(FieldTable::Count) || index < 0 || index >= kFieldTableInfo[t].fields) {
        return false;
    }
    plat::ScopedLock lock(m_mutexFields);
    m_tables[t][index] = value;
    return true;
}

bool CNQXSVXCommadParser::InitializeMethodXML(const wchar_t* methodXml) {
    if (!m_pMethodXML) return false;
    return m_pMethodXML->Initialize(methodXml, std::wstring());
}

std::wstring CNQXSVXCommadParser::GetConfigurationXML() {
    std::wstring text;
    // A failed translation may leave part of the document in text, so it is cleared: callers get
    // the whole document or an empty string.
    if (m_pConfigXML && !m_pConfigXML->TranslateToXML(&text, std::wstring())) text.clear();
    return text;
}

// The first vial comes from the caller and the last from the method document. Both are written
// under one lock, so a reply split on another thread cannot land between them.
bool CNQXSVXCommadParser::SetVialFields(const std::wstring& vialPosition) {
    if (!m_pMethodXML) return false;
    plat::ScopedLock lock(m_mutexFields);
    std::wstring* vial = Fields(FieldTable::VIAL);
    vial[0] = vialPosition;
    vial[1] = m_pMethodXML->GetItemValue(CSVXHSMethodXML::kLastVial);
    return true;
}

// Like SetVialFields, but both ends of the range come from the method document.
bool CNQXSVXCommadParser::SetMethodVialFields() {
    if (!m_pMethodXML) return false;
    plat::ScopedLock lock(m_mutexFields);
    std::wstring* vial = Fields(FieldTable::VIAL);
    vial[0] = m_pMethodXML->GetItemValue(CSVXHSMethodXML::kFirstVial);
    vial[1] = m_pMethodXML->GetItemValue(CSVXHSMethodXML::kLastVial);
    return true;
}

// Has no error result: a character that is no hex digit counts as 0 but keeps its place, so "1G"
// gives 16 and "0x10" also 16. Empty text gives 0, and "FFFFFFFF" gives -1 through the final cast.
int CNQXSVXCommadParser::HexToInt(std::wstring_view text) {
    uint32_t value = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        uint32_t digit = 0;
        if (c >= L'1' && c <= L'9') digit = static_cast<uint32_t>(c - L'0');
        else if (c >= L'A' && c <= L'F') digit = static_cast<uint32_t>(c - L'A' + 10);
        else if (c >= L'a' && c <= L'f') digit = static_cast<uint32_t>(c - L'a' + 10);
        const size_t shift = 4 * (n - 1 - i);
        // Shifting a 32-bit value by 32 or more is undefined, so the test is needed. Of
        // "123456789" the leading 1 would need a shift of 32 and is left out, which gives
        // 0x23456789.
        if (shift < 32) value |= digit << shift;  // digits past the 32 bits drop out
    }
    return static_cast<int>(value);
}

// Answers whether the given injection, counted from 1, is a follow-up still within the method's
// number. With 3 injections set, 2 and 3 give true, 4 gives false, and 1 gives false because the
// first is not a follow-up.
bool CNQXSVXCommadParser::IsMHEInjectionPending(int injection) const {
    if (!m_pMethodXML) return false;
    return m_pMethodXML->GetOptionsItem(COptionsXML::kHSMode) == L"2" && injection != 1 &&
           plat::Wtoi(m_pMethodXML->GetOptionsItem(COptionsXML::kInjectionNumber)) >= injection;
}

bool CNQXSVXCommadParser::IsProgressiveVialPending(int vialCount) const {
    if (!m_pMethodXML) return false;
    // Held in 64 bits so that last - first + 1 cannot overflow for any two 32-bit vial numbers.
    const int64_t first = plat::Wtoi(m_pMethodXML->GetItemValue(CSVXHSMethodXML::kFirstVial));
    const int64_t last = plat::Wtoi(m_pMethodXML->GetItemValue(CSVXHSMethodXML::kLastVial));
    // With vials 2 to 4 the range holds three, so counts 2 and 3 are pending and 4 is not; count 1
    // is excluded as the first vial. A last vial below the first gives zero or less, so no count
    // from 2 up is pending.
    return m_pMethodXML->GetOptionsItem(COptionsXML::kHSMode) == L"1" && vialCount != 1 &&
           last - first + 1 >= vialCount;
}
