// CNQXSVXSystemBase: the instrument operations and the run-state poll. Each is a
// fixed sequence of transactions: connect, have the parser build each command,
// send it, let the reply handlers fill the documents, close (the method upload
// and an unanswered status detail leave the port open).
#include <exception>
#include <string>
#include <vector>

#include "instrument/link/CommadParser.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/SerialPortBase.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

namespace {

// For commands sent with kReadNone, which SendCommand reports as unanswered in every case, this is
// the exact number of sends and not an upper limit.
constexpr int kTries = 3;
// Lies just above the accessory numbers, which are the item index plus one, so the two kinds of
// result cannot be confused.
constexpr int kMismatchFailure = 7;
constexpr uint32_t kFirstMismatchMessage = 10016;  // + mismatch 1..7
constexpr int kStateStandby = 1;
constexpr int kStateAnalysisEnd = 13;               // "Finishing..."
constexpr int kStateErrorCondition = 16;
constexpr int kStatePressurize = 6;
constexpr int kUnknownState = 30;
// The two tray sizes are stand-by values for TrayCapacity, used until a capacity above 0 has been
// stored.
constexpr int kHeavyModelVials = 110;
constexpr int kLarkVials = 40;
constexpr wchar_t kLarkModel[] = L"HS Lark";
// Compared as text with the error number of the status document. State 16 with this number does
// not put the run state into error.
constexpr wchar_t kMissingVialError[] = L"12";
constexpr wchar_t kModeProgressive[] = L"1";
constexpr wchar_t kModeMHE[] = L"2";
constexpr wchar_t kModeTrapClean[] = L"4";
constexpr wchar_t kSingleInjection[] = L"Single Injection";

// Accessory labels of the mismatch trace lines, by Accessories item.
constexpr const wchar_t* kAccessoryLabels[] = {L"TRAP", L"PPC", L"SHAKER", L"INT STD", L"BCD", L"VIAL PRESS SENS"};

// Instrument states in which a running sample has ended.
constexpr int kRunEndedStates[] = {0, 1, 5, 7, 11, 13, 19, 24};

// The pause taken is what OperationSleepMs makes of the nominal value, so callers must not count
// on exactly ms milliseconds.
void OperationSleep(uint32_t ms)
{
    plat::Sleep(OperationSleepMs(ms));
}

// Whether the text begins with a decimal number as Wtof reads it.
bool HasRealValue(const std::wstring& text)
{
    // Skips spaces, then at most one sign and one point, and asks for a digit there. " -.5" and "5
    // min" pass; "", "-" and "abc" do not. PollRunState needs this to tell a real small value from
    // a text that holds no number.
    size_t i = 0;
    while (i < text.size() && plat::IsSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        ++i;
    if (i < text.size() && text[i] == L'.')
        ++i;
    return i < text.size() && text[i] >= L'0' && text[i] <= L'9';
}

bool IsRunEndedState(int state)
{
    for (int s : kRunEndedStates)
        if (s == state)
            return true;
    return false;
}

// Runs an operation's body: an exception becomes the diagnosis line
// "Exception" and the operation's failure value.
template <class R, class F>
R Guarded(const std::wstring& prefix, const wchar_t* function, R failure, F&& body)
{
    // R is deduced from the failure value, so that argument must have the operation's own return
    // type. A throw skips the rest of the body. Operations called from another one carry their own
    // guard, so the outer one sees their failure value and not the exception.
    try {
        return body();
    } catch (...) {
        WriteTraceLog(kTraceLogDiagnosis, L"Exception", function, prefix);
        return failure;
    }
}

}  // namespace

int CNQXSVXSystemBase::TrayCapacity() const
{
    // A reported capacity wins over the model's. Without one, the name "HS Lark" gives 40 and
    // every other name, the empty one included, gives 110.
    if (m_nVialCapacity > 0)
        return m_nVialCapacity;
    return m_strSystemName == kLarkModel ? kLarkVials : kHeavyModelVials;
}

// ---- configuration ----

int CNQXSVXSystemBase::ReadInstrumentConfiguration(std::wstring* configXml)
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::ReadInstrumentConfiguration", 0, [&] {
        if (!m_pSerialPort || !m_pCommandParser)
            return 0;
        if (!Connect())
            return 0;
        CNQXSVXCommadParser& parser = *m_pCommandParser;
        // Has to come before the first query, because SendCommand lets the parser process each
        // reply before it returns.
        parser.SetParseMode(kParseConfigurationRead);

        bool answered = false;
        // A reply that is empty or holds ERROR is asked for again. The flag keeps the outcome of
        // the latest try only, so an early silence does no harm once a later try is answered.
        for (int tryNo = 0; tryNo < kTries; ++tryNo) {
            answered = SendCommand(CNQXSVXCommadParser::Get_CR_Command(), kReadLine, L"CN") == kSendAnswered;
            const std::wstring reply = GetLastReply();
            if (answered && reply.find(L"ERROR") == std::wstring::npos && !reply.empty())
                break;
        }
        if (!answered) {
            ClosePortNow();
            return 0;
        }

        using Builder = std::wstring (CNQXSVXCommadParser::*)(int);
        // One row per query. The builder is called with 1 for the query; SendVialTries calls the
        // VIAL builder with 0 for the command that sets the vial.
        struct Query {
            Builder builder;
            const wchar_t* keyword;
            int16_t readMode;
            bool onlyWithPPC;
        };
        // PPC is the one row with a multi-line reply: read as a single line it would end at the
        // first CR. PPCM, though also tied to the pressure unit's presence, is a single line.
        const Query queries[] = {
            {&CNQXSVXCommadParser::Get_VIAL_Command, L"VIAL", kReadLine, false},
            {&CNQXSVXCommadParser::Get_SYS_Command, L"SYS", kReadLine, false},
            {&CNQXSVXCommadParser::Get_CONF_Command, L"CONF", kReadLine, false},
            {&CNQXSVXCommadParser::Get_COLD_Command, L"COLD", kReadLine, false},
            {&CNQXSVXCommadParser::Get_ECON_Command, L"ECON", kReadLine, false},
            {&CNQXSVXCommadParser::Get_PPC_Command, L"PPC", kReadPressure, true},
            {&CNQXSVXCommadParser::Get_PPCM_Command, L"PPCM", kReadLine, true},
            {&CNQXSVXCommadParser::Get_TIME_Command, L"TIME", kReadLine, false},
        };
        for (const Query& q : queries) {
            // Asked anew for each row, after the replies of the earlier rows have been processed,
            // so it reflects what they brought.
            if (q.onlyWithPPC && !parser.IsPPCInstalled())
                continue;
            // These queries get one try each. A single silence gives up the whole read, before the
            // configuration documents below are overwritten.
            if (SendCommand((parser.*q.builder)(1), q.readMode, q.keyword) != kSendAnswered) {
                ClosePortNow();
                return 0;
            }
        }
        ClosePortNow();

        // The replies were gathered in the method document; it is copied into both configuration
        // documents. The instrument's copy must be separate, since CheckConfiguration loads a new
        // method text and then compares that method with what was read here.
        CSVXHSMethodXML* method = parser.GetMethodXML();
        if (!method || !parser.GetConfigXML() || !parser.GetInstrumentConfigXML())
            return 0;
        *parser.GetConfigXML() = *method;
        *parser.GetInstrumentConfigXML() = *method;
        // The caller may pass null to refresh the documents only; the result is 1 all the same.
        if (configXml)
            *configXml = parser.GetConfigurationXML();
        return 1;
    });
}

int CNQXSVXSystemBase::CheckConfiguration(const std::wstring& methodXml)
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::CheckConfiguration", kMismatchFailure, [&] {
        if (!m_pCommandParser)
            return kMismatchFailure;
        CNQXSVXCommadParser& parser = *m_pCommandParser;
        // Besides checking, this loads the text into the parser's method document, from which the
        // later injection, vial range and poll steps read. No port traffic is involved.
        if (!parser.InitializeMethodXML(methodXml.c_str()))
            return kMismatchFailure;
        const CSVXHSConfigXML* instrument = parser.GetInstrumentConfigXML();
        const CSVXHSMethodXML* method = parser.GetMethodXML();
        if (!instrument || !method)
            return kMismatchFailure;
        int result = 0;
        // Each mismatch overwrites the one before, so the highest is returned while the trace
        // names them all: with items 1 and 4 at "0" in the instrument and "1" in the method, the
        // result is first 2, then 5. kAccessoryLabels is indexed with i and must therefore have an
        // entry for each accessory item.
        for (int i = 0; i < CAccessoriesXML::kCount; ++i) {
            const std::wstring current = instrument->GetAccessoriesItem(i);
            const std::wstring wanted = method->GetAccessoriesItem(i);
            WriteExecutionTrace(plat::FormatText(L"CheckConfiguration Current %s Method %s nItemCount %d",
                                                 {current, wanted, i + 1}));
            // An installed accessory never mismatches.
            if (current != L"1" && current != wanted) {
                result = i + 1;
                WriteExecutionTrace(kAccessoryLabels[i]);
            }
        }
        return result;
    });
}

uint32_t CNQXSVXSystemBase::GetMismatchMessageId(int mismatch)
{
    return mismatch >= 1 && mismatch <= kMismatchFailure ? kFirstMismatchMessage + static_cast<uint32_t>(mismatch) : 0;
}

// ---- tray capacity and vials ----

int CNQXSVXSystemBase::QueryVialCapacity()
{
    // Only returns the capacity; storing it in m_nVialCapacity is left to InjectSampleSteps. The
    // port is closed on the way out, so a caller with further commands has to connect again.
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::QueryVialCapacity", 0, [&] {
        if (!m_pSerialPort || !m_pCommandParser)
            return 0;
        if (!Connect())
            return 0;
        // An unanswered query leaves the field of the last CN reply.
        SendCommand(CNQXSVXCommadParser::Get_CR_Command(), kReadLine, L"CN");
        ClosePortNow();
        return plat::Wtoi(m_pCommandParser->GetTrayCapacityText());
    });
}

bool CNQXSVXSystemBase::IsVialRangeValid()
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::IsVialRangeValid", false, [&] {
        if (!m_pCommandParser || !m_pCommandParser->GetMethodXML())
            return false;
        const CSVXHSMethodXML& method = *m_pCommandParser->GetMethodXML();
        const int first = plat::Wtoi(method.GetItemValue(CSVXHSMethodXML::kFirstVial));
        const int last = plat::Wtoi(method.GetItemValue(CSVXHSMethodXML::kLastVial));
        // This runs a full transaction on the port, also when a vial number already reads as 0.
        // With a capacity of 40, the range 1 to 40 is accepted and 1 to 41 is not.
        const int capacity = QueryVialCapacity();
        return first != 0 && last != 0 && capacity != 0 && first <= capacity && last <= capacity;
    });
}

int CNQXSVXSystemBase::ValidateVialNumber(const std::wstring& vial, char* valid)
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::ValidateVialNumber", 0, [&] {
        // Cleared first, so that each early return leaves 0. The return value and *valid answer
        // different questions: vial 50 on an "HS Lark" without a stored capacity returns 1, as the
        // text is a number, but leaves *valid at 0.
        if (valid)
            *valid = 0;
        const int number = plat::Wtoi(vial);
        if (number == 0)
            return 0;
        if (valid && number >= 1 && number <= TrayCapacity())
            *valid = 1;
        return 1;
    });
}

// ---- method upload ----

int CNQXSVXSystemBase::UploadMethod()
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::UploadMethod", 0, [&] {
        if (!m_pSerialPort || !m_pCommandParser)
            return 0;
        if (!Connect())
            return 0;
        CNQXSVXCommadParser& parser = *m_pCommandParser;
        parser.SetParseMode(kParseMethodUpload);
        // Read once and used both for choosing the queries and for building the set commands, so
        // the two cannot disagree within one upload.
        const bool withPPC = parser.IsPPCInstalled();

        // The queries fill the tables from which the set commands are built.
        using Builder = std::wstring (CNQXSVXCommadParser::*)(int);
        struct Query {
            Builder builder;
            const wchar_t* keyword;
            bool onlyWithPPC;
        };
        const Query queries[] = {
            {&CNQXSVXCommadParser::Get_MTIM_Command, L"MTIM", false},
            {&CNQXSVXCommadParser::Get_MTMP_Command, L"MTMP", false},
            {&CNQXSVXCommadParser::Get_MOPT_Command, L"MOPT", false},
            {&CNQXSVXCommadParser::Get_PPCM_Command, L"PPCM", true},
            {&CNQXSVXCommadParser::Get_CONF_Command, L"CONF", false},
            {&CNQXSVXCommadParser::Get_ECON_Command, L"ECON", false},
        };
        for (const Query& q : queries) {
            if (q.onlyWithPPC && !withPPC)
                continue;
            bool answered = false;
            // Unlike the configuration read, each query gets up to three tries here, all on the
            // same open port.
            for (int tryNo = 0; tryNo < kTries && !answered; ++tryNo)
                answered = SendCommand((parser.*q.builder)(1), kReadLine, q.keyword) == kSendAnswered;
            // The set commands depend on the tables these replies fill, so one missing reply ends
            // the upload before any set command has been written.
            if (!answered)
                return 0;
        }

        std::vector<std::wstring> lines;
        // All lines are built before the first is sent, so a value that is refused leaves the
        // instrument's method as it was instead of half changed.
        if (!parser.BuildMethodUploadCommands(withPPC, &lines)) {
            Diagnose(L"The method holds a value the instrument cannot take; nothing was sent",
                     L"CNQXSVXSystemBase::UploadMethod");
            return 0;
        }
        // The set commands are not awaited; the VIAL set command is, as a CN reply.
        for (const std::wstring& line : lines) {
            // With position 0, rfind can match at the start of the line only. The results of both
            // sends are ignored, so the port check after the loop is what notices a line that
            // dropped out.
            if (line.rfind(L"VIAL ", 0) == 0)
                SendCommand(line, kReadLine, L"");
            else
                SendCommand(line, kReadNone, L"");
        }
        // A line that hung up on the way took the method only in part.
        if (!IsPortOpen()) {
            Diagnose(L"The port closed during the upload; the method did not reach the instrument whole",
                     L"CNQXSVXSystemBase::UploadMethod");
            return 0;
        }
        return 1;
    });
}

// ---- injection ----

int CNQXSVXSystemBase::InjectSample(float volume, const std::wstring& vial, char nextVialGiven,
                                    const std::wstring& nextVial, const std::wstring& injectionKind,
                                    int* injectionCount, int* remainingInjections)
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::InjectSample", 0, [&] {
        return InjectSampleSteps(volume, vial, nextVialGiven, nextVial, injectionKind, injectionCount,
                                 remainingInjections);
    });
}

// Checks the request, counts the injection, then sends the vial and START. Results 7 and 0 return
// at once; 12 and 9 are only noted and the sequence goes on. When both apply, 9 is reported
// because it is written later.
int CNQXSVXSystemBase::InjectSampleSteps(float volume, const std::wstring& vial, char nextVialGiven,
                                         const std::wstring& nextVial, const std::wstring& injectionKind,
                                         int* injectionCount, int* remainingInjections)
{
    if (!injectionCount || !remainingInjections)
        return 0;
    int result = 1;
    // Holds the count before this injection; PollRunState compares it with the method's injection
    // number in multiple-injection mode. The two stamps go back to 0, which means not yet seen, so
    // that the poll stamps this injection afresh.
    m_nInjectionsAtStart = *injectionCount;
    m_dwRunningTick = 0;
    m_dwReadyTick = 0;
    if (!m_pCommandParser || !m_pCommandParser->GetMethodXML())
        return 0;
    CNQXSVXCommadParser& parser = *m_pCommandParser;
    const CSVXHSMethodXML& method = *parser.GetMethodXML();

    // Must precede the vial checks, which compare with m_nVialCapacity directly. In any other
    // state the stored capacity is kept. While it is 0, every vial is refused with 7.
    if (parser.GetInstrumentState() == kStateStandby)
        m_nVialCapacity = QueryVialCapacity();

    const std::wstring mode = method.GetOptionsItem(COptionsXML::kHSMode);
    if (injectionKind == kSingleInjection && (mode == L"0" || mode == L"1" || mode == L"2")) {
        // The host's volume is a thousand times the method's unit: 500 is compared with 0.5.
        const float asked = volume / 1000.0f;
        const float inMethod = static_cast<float>(plat::Wtof(method.GetTimesItem(CTimesXML::kInjectVolume)));
        // Equality at three decimals is enough, so rounding noise in the floats raises no warning:
        // 1234.4 becomes 1.2344 and matches a method value of 1.234.
        if (asked != inMethod && plat::FormatFixed(asked, 3) != plat::FormatFixed(inMethod, 3))
            result = 12;
    }

    // A text that is not a number reads as 0 and is refused together with a real 0. The counters
    // of the host have not been touched at this point.
    const int number = plat::Wtoi(vial);
    if (number == 0 || number > m_nVialCapacity)
        return 7;
    // A bad next vial does not stop the present injection; it only changes the result the host
    // gets.
    if (nextVialGiven) {
        const int next = plat::Wtoi(nextVial);
        if (next == 0 || next > m_nVialCapacity)
            result = 9;
    }

    if (*injectionCount == 0) {
        if (mode == kModeMHE)
            --*remainingInjections;
        // The method's vial range is checked on the first injection only; later calls are held to
        // the tray capacity alone.
        const int first = plat::Wtoi(method.GetItemValue(CSVXHSMethodXML::kFirstVial));
        const int last = plat::Wtoi(method.GetItemValue(CSVXHSMethodXML::kLastVial));
        if (first == 0 || last == 0 || number < first || number > last)
            return 7;
    }

    // The number of this injection, counted from 1: a host count of 0 becomes 1 and is what both
    // pending checks receive. It is raised before anything is sent, so it stays raised when the
    // vial or START step fails.
    const int count = ++*injectionCount;
    // An injection still pending in the sampler's own sequence needs no command, so neither vial
    // nor START goes out. The progressive case below does the same but leaves the remaining count
    // alone.
    if (mode == kModeMHE && parser.IsMHEInjectionPending(count)) {
        --*remainingInjections;
        return result;
    }
    if (mode == kModeProgressive && parser.IsProgressiveVialPending(count))
        return result;

    bool acknowledged = false;
    // A return of 1 says only that the command was accepted and tried; the separate flag says
    // whether a reply came. Both are needed before START may be sent.
    if (SendVialTries(vial, &acknowledged) == 0)
        return 0;
    if (!acknowledged) {
        // Started anyway, the sampler would run whatever vial it holds and the
        // result would be filed under the vial the host asked for.
        Diagnose(L"The vial " + vial + L" was not acknowledged; the run is not started",
                 L"CNQXSVXSystemBase::InjectSample");
        return 0;
    }
    OperationSleep(50);
    if (StartRun() == 0)
        return 0;
    OperationSleep(mode == kModeTrapClean ? 10 : 50);
    // Still 1, 12 or 9: the noted differences are reported although the run was started.
    return result;
}

// Drops the acknowledgement flag, so a caller of this method cannot tell a silent sampler from one
// that took the vial.
int CNQXSVXSystemBase::SendVial(const std::wstring& vial)
{
    bool acknowledged = false;
    return SendVialTries(vial, &acknowledged);
}

int CNQXSVXSystemBase::SendVialTries(const std::wstring& vial, bool* acknowledged)
{
    *acknowledged = false;
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::SendVial", 0, [&] {
        if (!m_pCommandParser)
            return 0;
        std::wstring command;
        // The fields are set first because the command is built afterwards from what the parser
        // holds. A refusal here or an empty command ends the operation before the port is opened.
        if (m_pCommandParser->SetVialFields(vial))
            command = m_pCommandParser->Get_VIAL_Command(0);
        if (command.empty()) {
            Diagnose(L"Vial command refused for the vial " + vial, L"CNQXSVXSystemBase::SendVial");
            return 0;
        }
        for (int tryNo = 0; tryNo < kTries; ++tryNo) {
            // Needed in each round, because the previous round closed the port. Opening discards
            // input still waiting, so a late reply to one try does not answer the next.
            Connect();  // unchecked: a closed port lets the send fail
            if (SendCommand(command, kReadLine, L"") != kSendUnanswered) {
                *acknowledged = true;
                ClosePortNow();
                break;
            }
            OperationSleep(20);
            ClosePortNow();
        }
        // Recorded also when all tries went unanswered: it is the vial last asked for, not one the
        // sampler confirmed.
        m_strVialPosition = vial;
        return 1;
    });
}

// ---- start, stop, seize, release ----

int CNQXSVXSystemBase::StartRun()
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::StartRun", 0, [&] {
        if (!m_pCommandParser)
            return 0;
        const std::wstring command = CNQXSVXCommadParser::Get_START_Command();
        // A write is never answered, so START goes out three times, the second
        // and third on a freshly opened port.
        m_bStartUnconfirmed = true;
        // The flag above is raised before the first write, so StopRun still polls if a later step
        // throws. It stays up until QueryState gets an answer or StopRun sends STOP.
        for (int tryNo = 0; tryNo < kTries; ++tryNo) {
            Connect();
            if (SendCommand(command, kReadNone, L"") != kSendUnanswered) {
                ClosePortNow();
                break;
            }
            OperationSleep(20);
            ClosePortNow();
        }
        return 1;
    });
}

int CNQXSVXSystemBase::StopRun(int stopType)
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::StopRun", 0, [&] {
        if (!m_pSerialPort || !m_pCommandParser)
            return 0;
        const bool stopping = stopType == 0 || stopType == 1;
        // After a START the state last received is the one before the run: one
        // poll tells whether the sampler runs, and one that goes unanswered
        // cannot tell, so the sampler is stopped then too.
        const bool stateUnknown = stopping && m_bStartUnconfirmed && PollRunState() == 0;
        // Needed even if the port was open before, since PollRunState closes it.
        if (!Connect())
            return 0;
        // After an answered poll, state 0 or 1 means nothing is running and no STOP is sent; state
        // 2 or above gets one. With the poll unanswered the stored state is not trusted and STOP
        // goes out whatever it says.
        if (stopping && (stateUnknown || GetInstrumentState() > kStateStandby)) {
            SendCommand(CNQXSVXCommadParser::Get_STOP_Command(), kReadNone, L"");
            m_bStartUnconfirmed = false;
        }
        ClosePortNow();
        // Applies to every stop type, also when no STOP was needed. An error is kept, and the poll
        // above may have set it in this very call.
        if (GetRunState() != svxrun::kError)
            SetRunState(svxrun::kReady);
        return 1;
    });
}

int CNQXSVXSystemBase::SeizeInstrument()
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::SeizeInstrument", 0, [&] {
        if (!m_pSerialPort || !m_pCommandParser)
            return 0;
        if (!Connect())
            return 0;
        // Nothing is awaited, so the result carries no information and is not looked at.
        SendCommand(CNQXSVXCommadParser::Get_SEIZE_Command(), kReadNone, L"");
        ClosePortNow();
        return 1;
    });
}

int CNQXSVXSystemBase::ReleaseInstrument()
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::ReleaseInstrument", 0, [&] {
        if (!m_pSerialPort || !m_pCommandParser)
            return 0;
        if (!Connect())
            return 0;
        // The result is unanswered in this read mode, so all three go out, one after the other on
        // the same open port, unlike START, which reopens it.
        for (int tryNo = 0; tryNo < kTries; ++tryNo) {
            if (SendCommand(CNQXSVXCommadParser::Get_RELEASE_Command(), kReadNone, L"") != kSendUnanswered)
                break;
        }
        ClosePortNow();
        return 1;
    });
}

// ---- status detail and post-run report ----

int CNQXSVXSystemBase::GetInstrumentStatusDetails(std::wstring* statusXml, char sampleDrawn)
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::GetInstrumentStatusDetails", 0, [&] {
        if (!m_pSerialPort || !m_pCommandParser)
            return 0;
        WriteExecutionTrace(L"Start Of: NQXSVX::GetInstrumentStatusDetails()");
        if (!Connect())
            return 0;
        CNQXSVXCommadParser& parser = *m_pCommandParser;
        parser.SetParseMode(kParseStatusPoll);
        // Taken once, because the driver may change the flag meanwhile; all branches below then
        // follow the same value.
        const bool busy = IsBusy();
        WriteExecutionTrace(plat::FormatText(
            L"GISD %d %d %d", {static_cast<int>(sampleDrawn), busy ? 1 : 0, static_cast<int>(m_bStatusMissed)}));

        if (sampleDrawn == 0 && !busy) {
            // Two unanswered state queries in a row make a failure; the port stays open.
            if (!QueryState()) {
                // A first miss sets the flag and returns 1. A second in a row returns 0 and clears
                // it, so a third miss counts as a first one again. An answered query in between
                // also clears it.
                if (m_bStatusMissed == 0) {
                    m_bStatusMissed = 1;
                    return 1;
                }
                m_bStatusMissed = 0;
                return 0;
            }
            m_bStatusMissed = 0;
        }
        // While the driver runs its own sequence no query is sent at all, and the status text is
        // built from what the documents already hold.
        if (!busy) {
            // A miss here returns 1 without touching m_bStatusMissed: only the state query counts
            // towards a failure.
            if (SendCommand(CNQXSVXCommadParser::Get_PR_Command(), kReadLine, L"SPPC") != kSendAnswered)
                return 1;
            if (SendCommand(CNQXSVXCommadParser::Get_XTIM_Command(), kReadLine, L"XTIM") != kSendAnswered)
                return 1;
        }
        ClosePortNow();
        const std::wstring text = parser.BuildStatusDetailXML();
        if (statusXml)
            *statusXml = text;
        WriteExecutionTrace(L"End Of: NQXSVX::GetInstrumentStatusDetails()");
        return 2;
    });
}

int CNQXSVXSystemBase::GetPostRunReport(std::wstring* reportXml, const std::wstring& errorText)
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::GetPostRunReport", 0, [&] {
        if (!m_pSerialPort || !m_pCommandParser || !reportXml)
            return 0;
        if (!Connect())
            return 0;
        const bool answered =
            SendCommand(CNQXSVXCommadParser::Get_LR_Command(), kReadRunLog, L"LOG") == kSendAnswered;
        // Closed before the answer is judged, so both outcomes leave the port closed. The report
        // is built from the parser's documents and needs no link.
        ClosePortNow();
        if (!answered)
            return 0;
        if (!m_pCommandParser->GetRunReport(reportXml, errorText))
            return 0;
        WriteExecutionTrace(L"OUTGETPOSTRUNREPORTSYS");
        return 1;
    });
}

// ---- run-state poll ----

int CNQXSVXSystemBase::GetSystemProcessStatus()
{
    return Guarded(GetLogPrefix(), L"CNQXSVXSystemBase::GetSystemProcessStatus", 0, [&] { return PollRunState(); });
}

// One state query, then at most one change of run state. Only running and sample-drawn are ever
// left by the chain below, so a run state of error persists through later polls until SetRunState
// replaces it.
int CNQXSVXSystemBase::PollRunState()
{
    if (!m_pCommandParser)
        return 0;
    if (!Connect())
        return 0;
    CNQXSVXCommadParser& parser = *m_pCommandParser;
    parser.SetParseMode(kParseStatusPoll);
    const bool answered = QueryState();
    ClosePortNow();
    // An instrument that does not answer is not reachable: the state of its last
    // answer stays.
    if (!answered) {
        Diagnose(L"The status query was not answered", L"CNQXSVXSystemBase::GetSystemProcessStatus");
        return 0;
    }

    const int state = parser.GetInstrumentState();
    const CSVXHSStatusXML* status = parser.GetStatusXML();
    // Without a status document the text is empty, which differs from "12", so state 16 then
    // counts as an error.
    const std::wstring errorNumber = status ? status->GetItemValue(CSVXHSStatusXML::kHSErrno) : std::wstring();
    WriteExecutionTrace(plat::FormatText(L"GSPS IE %d %s", {state, errorNumber}));
    // Returns before the time stamps, so a run that ends in an error gets no ready stamp from this
    // poll.
    if (state == kStateErrorCondition && errorNumber != kMissingVialError) {
        SetRunState(svxrun::kError);
        return 1;
    }

    const CSVXHSMethodXML* method = parser.GetMethodXML();
    const std::wstring pressurize = parser.GetPressurizeTimeText();
    // A text without a number is not short: "0.4" is, while "0.5" and the empty text are not.
    const bool shortPressurize = HasRealValue(pressurize) && plat::Wtof(pressurize) < 0.5;
    const int currentVial = parser.GetCurrentVial();
    const int lastVial = method ? plat::Wtoi(method->GetItemValue(CSVXHSMethodXML::kLastVial)) : 0;
    const int injections = method ? plat::Wtoi(method->GetOptionsItem(COptionsXML::kInjectionNumber)) : 0;
    const std::wstring mode = method ? method->GetOptionsItem(COptionsXML::kHSMode) : std::wstring();
    const bool mhe = mode == kModeMHE;

    int runState = GetRunState();
    // The first matching branch decides. Running in mode "0" with pressurize time "0.3", current
    // vial 2 and last vial 5 gives ready; at vial 5 this branch fails and the state list further
    // down decides.
    if (runState == svxrun::kRunning && !mhe && shortPressurize && currentVial != lastVial &&
        state != kStateAnalysisEnd) {
        runState = svxrun::kReady;
    } else if (runState == svxrun::kRunning && mhe && shortPressurize &&
               (currentVial != lastVial || m_nInjectionsAtStart != injections) && state != kStateAnalysisEnd) {
        // Here the last vial alone does not hold the run: with 2 injections at the start and 3 in
        // the method it becomes ready even on the last vial, and only equal numbers pass on to the
        // later branches.
        runState = svxrun::kReady;
    } else if (runState == svxrun::kSampleDrawn && parser.IsInjectionDetected()) {
        runState = svxrun::kRunning;
        WriteExecutionTrace(L"Set to running!");
        // Cleared once used, so that one detected injection cannot turn the next drawn sample into
        // a running one.
        parser.ResetInjectionDetected();
    } else if (runState == svxrun::kRunning && IsRunEndedState(state)) {
        runState = svxrun::kReady;
    } else if (runState == svxrun::kRunning && state == kStatePressurize && mhe) {
        // Pressurizing ends a run in this mode only, which is why state 6 is not in
        // kRunEndedStates.
        runState = svxrun::kReady;
    }
    if (runState != GetRunState())
        SetRunState(runState);

    // Each stamp is taken only while it is 0, so later polls keep the first moment seen;
    // InjectSampleSteps resets both.
    if (runState == svxrun::kRunning && m_dwRunningTick == 0)
        m_dwRunningTick = plat::TickCount();
    if (runState == svxrun::kReady && m_dwReadyTick == 0)
        m_dwReadyTick = plat::TickCount();
    return 1;
}

// The port must be open and the parse mode set by the caller. Shared by the poll and the status
// detail, so an answer to either settles the state after a START.
bool CNQXSVXSystemBase::QueryState()
{
    if (SendCommand(CNQXSVXCommadParser::Get_SR_Command(), kReadLine, L"ST") != kSendAnswered)
        return false;
    m_bStartUnconfirmed = false;
    return true;
}

// The unsigned subtraction survives a wrap of the tick counter: running at 4294967196 and ready at
// 59900 differ by 60000, which gives 1.0 minute.
float CNQXSVXSystemBase::GetRunTime() const
{
    // A stamp of 0 is one not yet seen: without both, there is no run time (the
    // difference with 0 would be the machine's uptime, or its negative).
    if (m_dwRunningTick == 0 || m_dwReadyTick == 0)
        return 0.0f;
    // The signed difference in double, rounded to float once: a float division
    // would round a run of more than 2^24 ms twice.
    return static_cast<float>(static_cast<int32_t>(m_dwReadyTick - m_dwRunningTick) / 60000.0);
}

// ---- small operations ----

void CNQXSVXSystemBase::GetMHEInjectionCount(int* count)
{
    // The count is set to 0 before the method is looked at, so a missing method and any other mode
    // both read as no injections.
    if (!count)
        return;
    *count = 0;
    if (!m_pCommandParser || !m_pCommandParser->GetMethodXML())
        return;
    const CSVXHSMethodXML& method = *m_pCommandParser->GetMethodXML();
    if (method.GetOptionsItem(COptionsXML::kHSMode) == kModeMHE)
        *count = plat::Wtoi(method.GetOptionsItem(COptionsXML::kInjectionNumber));
}

bool CNQXSVXSystemBase::IsSingleInjectionMethod()
{
    if (!m_pCommandParser || !m_pCommandParser->GetMethodXML())
        return false;
    const CSVXHSMethodXML& method = *m_pCommandParser->GetMethodXML();
    // In 64 bits: the host's vial texts may read as any 32-bit number.
    const int64_t first = plat::Wtoi(method.GetItemValue(CSVXHSMethodXML::kFirstVial));
    const int64_t last = plat::Wtoi(method.GetItemValue(CSVXHSMethodXML::kLastVial));
    // Counts the vials of the range: 1 to 1 gives 1 and passes, 1 to 2 gives 2 and is not a single
    // injection. A single vial still fails in multiple-injection mode.
    if (last - first + 1 > 1)
        return false;
    return method.GetOptionsItem(COptionsXML::kHSMode) != kModeMHE;
}

int CNQXSVXSystemBase::CheckSetPointStatus()
{
    WriteExecutionTrace(L"Start Of: NQXSVXSystemBase::CheckSetPointStatus()");
    WriteExecutionTrace(L"End Of: NQXSVXSystemBase::CheckSetPointStatus()");
    return 1;
}

void CNQXSVXSystemBase::ResetInjectionDetected()
{
    if (m_pCommandParser)
        m_pCommandParser->ResetInjectionDetected();
}

void CNQXSVXSystemBase::SetPressureUnit(const std::wstring& unit)
{
    if (m_pCommandParser)
        m_pCommandParser->SetPressureUnit(unit.c_str());
}

void CNQXSVXSystemBase::GetControlPanelHTML(std::wstring* page)
{
    if (m_pCommandParser && page)
        m_pCommandParser->BuildControlPanelHTML(page);
}

int CNQXSVXSystemBase::GetInstrumentState()
{
    // Without a parser the answer is 30 and not 0, since 0 is one of the states that end a run.
    return m_pCommandParser ? m_pCommandParser->GetInstrumentState() : kUnknownState;
}

bool CNQXSVXSystemBase::GetInstrumentErrorText(std::wstring& text)
{
    text.clear();
    return false;
}
