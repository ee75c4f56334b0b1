// CNQXSVXCommadParser: the protocol side of one instrument link.
//
// The parser owns the five documents that the link fills (method, configuration,
// status, report and the instrument configuration), one field table per reply
// keyword and the re-entrant mutex that guards those tables. It builds every
// command line (without the LF, which the transaction engine adds), maps reply
// keywords to reply ids, dispatches a reply line to its handler and splits a reply
// into its field table. It never touches a port.
//
// Document texts are returned as std::wstring (the caller owns the copy); where
// nothing can be handed out, an operation returns the empty text or leaves its
// out-parameter untouched, as it says below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Sync.h"

class CSVXHSMethodXML;
class CSVXHSConfigXML;
class CSVXHSStatusXML;
class CSVXHSReportXML;

// Reply ids given by GetCommandId (ids 3, 4 and 22 are never produced by it).
enum SVXReplyId : int {
    kReplyCN = 0,
    kReplyLOG = 1,
    kReplyOVEN = 2,
    kReplySPPC = 5,
    kReplyST = 6,
    kReplyVST = 7,
    kReplyXTIM = 8,
    kReplyCOLD = 9,
    kReplyCOLT = 10,
    kReplyCONF = 11,
    kReplyECON = 12,
    kReplyMOPT = 13,
    kReplyMTIM = 14,
    kReplyMTMP = 15,
    kReplyPPC = 16,
    kReplyPPCM = 17,
    kReplySEQ = 18,
    kReplySYS = 19,
    kReplyTIME = 20,
    kReplyVIAL = 21,
    kReplyMNAME = 22,  // dispatched, never produced by GetCommandId
    kReplyNone = 23,
};

// Parse modes: what a configuration, economy or pressure reply may change.
enum SVXParseMode : int {
    kParseMethodUpload = 0,
    kParseConfigurationRead = 1,
    kParseStatusPoll = 2,
};

// The field tables, one per reply keyword (sizes in kFieldTableInfo).
enum class FieldTable : int {
    VIAL, TIME, SYS, SEQ, PPCM, PPC, MTMP, MTIM, MOPT, ECON, CONF, COLD, XTIM, VST, ST, SPPC, OVEN, CN,
    Count
};

struct FieldTableInfo {
    const wchar_t* keyword;
    int fields;
};
extern const FieldTableInfo kFieldTableInfo[static_cast<int>(FieldTable::Count)];

class CNQXSVXCommadParser {
public:
    using Handler = int (CNQXSVXCommadParser::*)(std::wstring);

    // Creates the five documents (throws when one cannot be created); the status
    // document's PressureUnit item starts as "0".
    CNQXSVXCommadParser();
    ~CNQXSVXCommadParser();
    CNQXSVXCommadParser(const CNQXSVXCommadParser&) = delete;
    CNQXSVXCommadParser& operator=(const CNQXSVXCommadParser&) = delete;

    // ---- line protocol ----
    // Reply id of a keyword compared exactly (case-sensitive, whole text); the
    // empty text is 0 (CN), an unknown keyword 23.
    static int GetCommandId(std::wstring_view keyword);
    // The dispatcher: true when the reply was handled for the expected reply id.
    bool ProcessResponseCommand(const std::wstring& reply, int replyId);
    // Splits `reply` into `count` fields of `table` under the field mutex. A reply
    // with the wrong number of commas leaves the table untouched (diagnosis line)
    // and still counts as transferred, but `*fieldsMatched` (when given) tells it:
    // the handlers then refuse the reply, which is no answer. False only when the
    // lock fails.
    bool TransferDataToStructure(std::wstring_view reply, std::wstring* table, int count,
                                 bool* fieldsMatched = nullptr);

    // ---- reply handlers: 0 handled, 1 failed ----
    int Process_CN_Response(std::wstring reply);
    int Process_LOG_Response(std::wstring reply);
    int Process_OVEN_Response(std::wstring reply);
    int Process_SPPC_Response(std::wstring reply);
    int Process_ST_Response(std::wstring reply);
    int Process_VST_Response(std::wstring reply);
    int Process_XTIM_Response(std::wstring reply);
    int Process_COLD_Response(std::wstring reply);
    int Process_COLT_Response(std::wstring reply);
    int Process_CONF_Response(std::wstring reply);
    int Process_ECON_Response(std::wstring reply);
    int Process_MOPT_Response(std::wstring reply);
    int Process_MTIM_Response(std::wstring reply);
    int Process_MTMP_Response(std::wstring reply);
    int Process_PPC_Response(std::wstring line);   // one channel line
    int Process_PPCM_Response(std::wstring reply);
    int Process_SEQ_Response(std::wstring reply);
    int Process_SYS_Response(std::wstring reply);
    int Process_TIME_Response(std::wstring reply);
    int Process_VIAL_Response(std::wstring reply);
    int Process_MNAME_Response(std::wstring reply);
    // Status handlers (parse mode 2); they hold the field mutex for their whole run.
    int ProcessStatus_ST_Response(std::wstring reply);
    int ProcessStatus_SPPC_Response(std::wstring reply);
    int ProcessStatus_XTIM_Response(std::wstring reply);
    int ProcessStatus_PPCM_Response(std::wstring reply);

    // ---- small operations around the documents ----
    void SetParseMode(int mode) { m_nParseMode = mode; }
    int GetParseMode() const { return m_nParseMode; }
    void SetLogPrefix(const std::wstring& prefix) { m_strLogPrefix = prefix; }
    const std::wstring& GetLogPrefix() const { return m_strLogPrefix; }
    // Loads the host's method text into the method document (no file path).
    bool InitializeMethodXML(const wchar_t* methodXml);
    // The configuration document as XML text; empty when it cannot be written.
    std::wstring GetConfigurationXML();
    // VIAL fields = vial position and the method's LastVial / FirstVial and
    // LastVial. The VIAL set form refuses anything that is not a vial number.
    bool SetVialFields(const std::wstring& vialPosition);
    bool SetMethodVialFields();
    // Value of a text of hexadecimal digits (other characters count as 0).
    static int HexToInt(std::wstring_view text);

    // Injection-sequence tests of InjectSample.
    bool IsMHEInjectionPending(int injection) const;
    bool IsProgressiveVialPending(int vialCount) const;

    // ---- command builders (no LF). A non-zero `query` gives the query form.
    // An empty result means "refused, send nothing": no method document, or a
    // value that is not what its field expects (a method item that is not a
    // plain number, a marker of a missing item, a control character). A refused
    // set form leaves its field table unchanged.
    static std::wstring Get_CR_Command() { return L"CR"; }
    static std::wstring Get_SR_Command() { return L"SR"; }
    static std::wstring Get_PR_Command() { return L"PR"; }
    static std::wstring Get_XTIM_Command() { return L"XTIM"; }
    static std::wstring Get_LR_Command() { return L"LR 0"; }
    static std::wstring Get_SEIZE_Command() { return L"SEIZE"; }
    static std::wstring Get_RELEASE_Command() { return L"RELEASE"; }
    static std::wstring Get_START_Command() { return L"START"; }
    static std::wstring Get_STOP_Command() { return L"STOP"; }
    std::wstring Get_COLD_Command(int query);
    std::wstring Get_CONF_Command(int query);
    std::wstring Get_TIME_Command(int query);
    std::wstring Get_VIAL_Command(int query);
    std::wstring Get_SYS_Command(int query);
    std::wstring Get_ECON_Command(int query);
    std::wstring Get_MTMP_Command(int query);
    std::wstring Get_MTIM_Command(int query);
    std::wstring Get_MOPT_Command(int query);
    std::wstring Get_PPCM_Command(int query);
    std::wstring Get_PPC_Command(int query);
    std::wstring Get_MNAME_Command(int query);
    // The set commands of a method upload in the order they are written: MTMP,
    // MTIM, MOPT, PPC, SYS, ECON, PPCM (only with `withPPCM`), then VIAL (after
    // SetMethodVialFields) and MNAME. False, and `*lines` empty, when any of them
    // is refused: the upload must then send nothing.
    bool BuildMethodUploadCommands(bool withPPCM, std::vector<std::wstring>* lines);

    // ---- instrument state, injection detection and status detail ----
    // Name of a state code (string resources 5001..5028); "Unknown" outside 0..29.
    static std::wstring GetStateName(int state);
    int GetInstrumentState() const { return m_nInstrumentState; }
    int GetPreviousState() const { return m_nPreviousState; }
    uint8_t IsInjectionDetected() const { return m_bInjectionDetected; }
    void ResetInjectionDetected() { m_bInjectionDetected = 0; }
    // Decimal value of ST field 1 (0 when it is not a number).
    int GetCurrentVial();
    // Status item 12 PressureUnit ("0" psi, "1" kPa).
    void SetPressureUnit(const wchar_t* unit);
    // The status detail XML: pressures in kPa when PressureUnit is "1", one
    // decimal; the stored items are left as the replies stored them. Empty when
    // the document cannot be written.
    std::wstring BuildStatusDetailXML();

    // ---- run log and post-run report ----
    // Two-line summary of the run log: vial part, CR, closing line.
    std::wstring ParseRunLog() const;
    // Fills the report document and writes its XML text into `*report`. Error
    // lines (each ending with CR) are dropped oldest first when the whole text
    // would not fit the report document; false and `*report` untouched when no
    // report can be written at all.
    bool GetRunReport(std::wstring* report, const std::wstring& errorText);
    const std::wstring& GetRunLog() const { return m_strRunLog; }
    void ClearRunLog() { m_strRunLog.clear(); }

    // ---- control panel ----
    // The control-panel page built from the status document; `*page` untouched
    // when there is no status document.
    void BuildControlPanelHTML(std::wstring* page);

    // ---- accessors ----
    CSVXHSMethodXML* GetMethodXML() { return m_pMethodXML.get(); }
    CSVXHSConfigXML* GetConfigXML() { return m_pConfigXML.get(); }
    CSVXHSStatusXML* GetStatusXML() { return m_pStatusXML.get(); }
    CSVXHSReportXML* GetReportXML() { return m_pReportXML.get(); }
    CSVXHSConfigXML* GetInstrumentConfigXML() { return m_pInstrumentConfigXML.get(); }
    bool IsPPCInstalled() const { return m_bPPCInstalled != 0; }
    const std::wstring& GetMethodName() const { return m_strMethodName; }
    // A copy of one field of a table under the field mutex ("" outside the table).
    std::wstring GetFieldValue(FieldTable table, int index);
    // Stores one field under the field mutex; false outside the table.
    bool SetFieldValue(FieldTable table, int index, const std::wstring& value);
    // CN field 1: the tray capacity as the instrument reports it.
    std::wstring GetTrayCapacityText() { return GetFieldValue(FieldTable::CN, 1); }
    // MTIM field 1: the method's pressurize time as last queried or sent.
    std::wstring GetPressurizeTimeText() { return GetFieldValue(FieldTable::MTIM, 1); }
    // The field mutex, for callers that must order their reads against the
    // status handlers.
    plat::Mutex& FieldMutex() { return m_mutexFields; }

private:
    std::wstring* Fields(FieldTable table) { return m_tables[static_cast<int>(table)].data(); }
    const std::wstring* Fields(FieldTable table) const { return m_tables[static_cast<int>(table)].data(); }
    int Split(FieldTable table, const std::wstring& reply);
    int SplitOnly(const wchar_t* name, FieldTable table, std::wstring reply);
    bool DispatchPPC(const std::wstring& reply);
    // The frame of the status handlers: the field mutex held throughout.
    int StatusFrame(const wchar_t* name, bool needsMethod, FieldTable table, std::wstring reply,
                    void (CNQXSVXCommadParser::*store)(const std::wstring* fields));
    void StoreStatusST(const std::wstring* fields);
    void StoreStatusSPPC(const std::wstring* fields);
    void StoreStatusXTIM(const std::wstring* fields);
    void StoreStatusPPCM(const std::wstring* fields);

    int32_t m_nInstrumentState = 30;
    int32_t m_nPreviousState = 30;
    uint8_t m_bInjectionDetected = 0;
    std::wstring m_strLogPrefix;
    plat::Mutex m_mutexFields;
    int32_t m_nParseMode = 0;
    std::array<std::vector<std::wstring>, static_cast<int>(FieldTable::Count)> m_tables;
    std::wstring m_strRunLog;
    std::wstring m_strMethodName = L"EMPOWER";
    uint8_t m_bPPCInstalled = 0;
    std::unique_ptr<CSVXHSMethodXML> m_pMethodXML;
    std::unique_ptr<CSVXHSConfigXML> m_pConfigXML;
    std::unique_ptr<CSVXHSStatusXML> m_pStatusXML;
    std::unique_ptr<CSVXHSReportXML> m_pReportXML;
    std::unique_ptr<CSVXHSConfigXML> m_pInstrumentConfigXML;
};
