// Sampler: what the simulated headspace sampler does with each command line.
//
// The sampler keeps one table of values per reply keyword, answers a query (the
// keyword alone) with a reply of the table's field count, takes the values of a
// set command silently into its table (so the next query returns them), answers
// the VIAL set command with its CN line, and after START runs through a script of
// instrument states, one state per status query (SR), ending in Standby; the run
// log of the last run answers "LR 0".
//
// Replies: the reply keyword, one blank, the values joined by commas, CR. The
// PPC reply holds one line per channel, the LOG reply one line per log line,
// separated by CR; both end with LF.
//
// Commands and the replies they get:
//   CR -> CN     SR -> ST     PR -> SPPC     LR 0 -> LOG
//   CN CONF COLD ECON MNAME MOPT MTIM MTMP OVEN PPC PPCM SEQ SPPC ST SYS TIME
//   VIAL VST XTIM LOG (query) -> the same keyword
//   CONF COLD ECON MNAME MOPT MTIM MTMP OVEN PPC PPCM SEQ SYS TIME VIAL XTIM
//   with values -> taken, no answer (VIAL: the CN line)
//   START STOP SEIZE RELEASE -> no answer
//   anything else -> no answer
// Not thread-safe: the Simulator calls it under its own lock.
#pragma once

#include "simulator/Faults.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace svxsim {

enum class Model { Heron, Lark };

// "HS Heron" (110 vials) or "HS Lark" (40 vials).
const char* ModelName(Model model);
int ModelVials(Model model);
// The model name exactly, or "heron" / "lark" in any case.
bool ParseModel(std::string_view text, Model& out);

// Instrument state codes the scripts use.
namespace state {
constexpr int kStandby = 1;
constexpr int kErrorCondition = 16;
}  // namespace state

class Sampler {
public:
    explicit Sampler(Model model = Model::Heron);

    struct Answer {
        std::string bytes;     // empty: nothing is sent
        uint32_t delayMs = 0;  // the answer goes out this late (Fault::Delay)
    };
    // One command line as received (without its LF).
    Answer Handle(std::string_view line);

    Model GetModel() const { return m_model; }

    // ---- faults ----
    // The answers to `command` (the first word of a received line, such as "SR",
    // "CR", "VIAL", "LR"; "*" for every command) get `faults` for the next `times`
    // answers (-1: until changed). A command's own setting wins over "*".
    // Fault::None removes the setting.
    void SetFault(std::string_view command, Fault faults, int times = -1);
    void ClearFaults();
    void SetReplyDelay(uint32_t ms) { m_delayMs = ms; }  // for Fault::Delay; 3000 at start
    // From now on the status reply shows state 16 ("Error Condition") with
    // `errorNumber` in its error field, and a run pauses, until ClearErrorState.
    void SetErrorState(std::string_view errorNumber);
    void ClearErrorState();

    // ---- run ----
    // The states a run goes through after START, one per status query; the last
    // should be Standby (1). An empty script restores the default choice: the
    // trap script when MOPT field 0 (the headspace mode) is 3, 4 or 5, else the
    // standard script.
    void SetScript(std::vector<int> states);
    static const std::vector<int>& StandardScript();  // 2 3 5 6 8 9 11 13 1
    static const std::vector<int>& TrapScript();      // 2 3 5 19 20 21 22 23 24 13 1
    int State() const;             // the state the next status reply would show if no run advanced
    bool IsRunning() const { return m_running; }
    int RunsStarted() const { return m_runs; }
    bool IsSeized() const { return m_seized; }

    // ---- values ----
    // The table of a reply keyword (PPC: 16 values, 4 per channel); empty for a
    // keyword without a table (ST, LOG and unknown ones).
    std::vector<std::string> Values(std::string_view keyword) const;
    // Replaces the table's values; false when the keyword has no table or the
    // count differs from the table's.
    bool SetValues(std::string_view keyword, const std::vector<std::string>& values);
    // How many channel lines the PPC reply holds (1 to 4; 1 at start).
    void SetPpcChannels(int channels);
    // The field count of a reply keyword's lines (PPC: of one channel line);
    // 0 when unknown or free (LOG).
    static int FieldCount(std::string_view keyword);

private:
    struct Reply {
        std::vector<std::string> lines;
        bool multiLine = false;
    };
    struct FaultSetting {
        Fault faults = Fault::None;
        int remaining = -1;
    };

    Fault TakeFaults(const std::string& command, bool hasReply);
    bool BuildReply(const std::string& keyword, Reply& reply);
    void TakeValues(const std::string& keyword, std::string_view args);
    void Act(const std::string& keyword);
    void AdvanceRun();
    std::vector<std::string> StatusFields() const;
    std::vector<std::string> LogLines() const;
    const std::vector<std::string>& Table(const char* keyword) const;
    std::string Serialize(const Reply& reply, Fault faults) const;

    Model m_model;
    std::map<std::string, std::vector<std::string>, std::less<>> m_tables;
    std::map<std::string, FaultSetting, std::less<>> m_faults;
    uint32_t m_delayMs = 3000;
    bool m_error = false;
    std::string m_errorNumber = "0";
    std::vector<int> m_customScript;
    std::vector<int> m_script;   // the script of the run in progress or the last run
    int m_position = -1;         // index into m_script of the state shown last
    bool m_running = false;
    bool m_stopped = false;      // the last run ended by STOP
    int m_runs = 0;
    int m_state = state::kStandby;
    bool m_seized = false;
    bool m_timeSet = false;
    int m_ppcChannels = 1;
    std::string m_runVial = "0";
};

}  // namespace svxsim
