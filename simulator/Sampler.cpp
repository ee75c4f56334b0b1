/*
 * Simulates the sampler's side of the serial protocol. Handle takes one command line, finds the
 * reply keyword, carries out the command, applies any faults set for it and returns the bytes to
 * send with their delay. Settings are kept as text values in one table per keyword, which set
 * commands change and replies read back. START begins a run, and the run moves on only when the
 * status is asked for with SR, one script state per answer, so its pace follows the queries and
 * not the clock.
 */
#include "simulator/Sampler.h"

#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstdio>

namespace svxsim {

namespace {

struct ModelProfile {
    Model model;
    const char* name;
    const char* shortName;
    int vials;
    const char* serial;
    const char* accessories;  // CN field 4, hexadecimal accessory bits
};

constexpr ModelProfile kModels[] = {
    // PPC, trap and vial pressure sensor
    {Model::Heron, "HS Heron", "heron", 110, "HSH10042", "281"},
    // PPC and shaker
    {Model::Lark, "HS Lark", "lark", 40, "HSL20017", "9"},
};

constexpr const char* kFirmware = "2.10";

const ModelProfile& Profile(Model model)
{
    for (const ModelProfile& p : kModels)
        if (p.model == model)
            return p;
    // An unlisted model is treated as the first entry.
    return kModels[0];
}

// One table per reply keyword: field count, whether a set command may change
// it, and the values at power-up ("" for the model's own, filled in below).
struct TableDef {
    const char* keyword;
    int fields;
    bool settable;
    const char* defaults;
};

// The number of defaults must match `fields`, as the table takes its size from them and replies
// print the whole table. Tables with "" get their values in the Sampler constructor. PPC holds 16
// values, four channels of four, although one PPC line carries only four.
constexpr TableDef kTables[] = {
    {"CN", 5, false, ""},
    {"VIAL", 2, true, ""},
    {"VST", 9, false, ""},
    {"TIME", 6, true, "26,01,01,00,00,00"},
    {"SYS", 2, true, "0,1"},
    {"SEQ", 4, true, "1,1,1,0"},
    {"PPCM", 7, true, "0,0,20.0,15.0,25.0,00.00,1.0"},
    {"PPC", 16, true, "1,12.0,0.0,0.0,2,0.0,0.0,0.0,3,0.0,0.0,0.0,4,0.0,0.0,0.0"},
    {"MTMP", 7, true, "80,110,100,0,40,280,0"},
    {"MTIM", 15, true, "15.0,1.0,0.08,0.2,30.0,0.0,0.0,0.0,0.0,5.0,1,1.0,0.5,2.0,0.5"},
    {"MOPT", 11, true, "0,0,0,0,1,0,0,0,0,0,0"},
    {"ECON", 6, true, "0,60,30,1,7,30"},
    {"CONF", 10, true, "1,0,0,0,1,1,1.0,0,5,300"},
    {"COLD", 6, true, "0,0,He,0,0,0"},
    {"XTIM", 2, true, "2,0"},
    {"SPPC", 4, false, "12.0,0.0,0.0,0.0"},
    {"OVEN", 15, true, "80,80,0,0,0,0,0,0,0,0,0,0,0,0,0"},
    {"MNAME", 1, true, "EMPOWER"},
};

constexpr int kStatusFields = 13;
constexpr int kPpcChannelFields = 4;
constexpr int kPpcChannels = 4;
constexpr size_t kOversizeFiller = 10240;
// Run time is simulated: each state reached adds this much to the time in the status reply.
constexpr int kSecondsPerState = 30;

// Query commands whose reply has another keyword; every other known keyword is
// answered by its own reply.
struct QueryDef {
    const char* command;
    const char* reply;
};
constexpr QueryDef kQueries[] = {{"CR", "CN"}, {"SR", "ST"}, {"PR", "SPPC"}, {"LR", "LOG"}};

constexpr char kGarbage[] = "\x01\x02\xBF\xFE\xFF#~\x11\x13\x7F\x1B[?";

const TableDef* FindTable(std::string_view keyword)
{
    for (const TableDef& t : kTables)
        if (keyword == t.keyword)
            return &t;
    return nullptr;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits at commas and trims each piece; control bytes are dropped so that a
// stored value can never break the framing of a later reply.
std::vector<std::string> SplitValues(std::string_view text)
{
    std::vector<std::string> values;
    // Runs at least once, so even an empty text gives one empty value and callers may read
    // values[0]. "1,,3" gives "1", "" and "3".
    while (true) {
        size_t comma = text.find(',');
        std::string value;
        for (char c : TrimView(text.substr(0, comma)))
            if (static_cast<unsigned char>(c) >= 0x20)
                value += c;
        values.push_back(value);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return values;
}

std::string Join(const std::vector<std::string>& values, size_t from, size_t count)
{
    std::string text;
    // Stops at the end of the values even when `count` reaches further. From 4 with count 4 picks
    // the second PPC channel.
    for (size_t i = from; i < from + count && i < values.size(); ++i) {
        if (i > from)
            text += ',';
        text += values[i];
    }
    return text;
}

std::string TwoDigits(int value)
{
    char buf[16];
    // Keeps the last two digits, so the year 2026 becomes "26" and the month 3 becomes "03".
    std::snprintf(buf, sizeof buf, "%02d", value % 100);
    return buf;
}

}  // namespace

const char* ModelName(Model model)
{
    return Profile(model).name;
}

int ModelVials(Model model)
{
    return Profile(model).vials;
}

bool ParseModel(std::string_view text, Model& out)
{
    // The full name must match exactly; the short name matches in any case. `out` is left alone
    // when nothing matches.
    for (const ModelProfile& p : kModels) {
        if (text == p.name || plat::EqualsNoCase(plat::Widen(text), plat::Widen(p.shortName))) {
            out = p.model;
            return true;
        }
    }
    return false;
}

// The states that successive SR queries report during a run. The last one is standby, where the
// run ends.
const std::vector<int>& Sampler::StandardScript()
{
    static const std::vector<int> script{2, 3, 5, 6, 8, 9, 11, 13, state::kStandby};
    return script;
}

const std::vector<int>& Sampler::TrapScript()
{
    static const std::vector<int> script{2, 3, 5, 19, 20, 21, 22, 23, 24, 13, state::kStandby};
    return script;
}

int Sampler::FieldCount(std::string_view keyword)
{
    // Counts the fields of one reply line, so PPC gives the size of a channel and not of its
    // table. ST has no table because its fields are put together on demand. Other keywords without
    // a table, LOG among them, give 0.
    if (keyword == "ST")
        return kStatusFields;
    if (keyword == "PPC")
        return kPpcChannelFields;
    const TableDef* t = FindTable(keyword);
    return t ? t->fields : 0;
}

Sampler::Sampler(Model model) : m_model(model)
{
    const ModelProfile& p = Profile(model);
    const std::string vials = std::to_string(p.vials);
    for (const TableDef& t : kTables)
        m_tables[t.keyword] = SplitValues(t.defaults);
    // These replace the single empty value that the loop above made from "" and must have as many
    // fields as kTables states.
    m_tables["CN"] = {p.name, vials, p.serial, kFirmware, p.accessories};
    m_tables["VIAL"] = {"1", vials};
    m_tables["VST"] = {p.serial, p.name, kFirmware, vials, "0", "0", "0", "0", "0"};
}

const std::vector<std::string>& Sampler::Table(const char* keyword) const
{
    // Does not check the find, so it may be called only with keywords from kTables, all of which
    // the constructor enters.
    return m_tables.find(keyword)->second;
}

std::vector<std::string> Sampler::Values(std::string_view keyword) const
{
    auto it = m_tables.find(keyword);
    return it == m_tables.end() ? std::vector<std::string>{} : it->second;
}

bool Sampler::SetValues(std::string_view keyword, const std::vector<std::string>& values)
{
    // Also reaches tables that no set command may change, such as CN. The number of values must
    // match exactly; otherwise nothing is stored.
    auto it = m_tables.find(keyword);
    if (it == m_tables.end() || it->second.size() != values.size())
        return false;
    it->second = values;
    if (keyword == "TIME")
        m_timeSet = true;
    return true;
}

void Sampler::SetPpcChannels(int channels)
{
    // At least one channel is kept, so a PPC reply has a line for Serialize to work on.
    m_ppcChannels = std::clamp(channels, 1, kPpcChannels);
}

void Sampler::SetFault(std::string_view command, Fault faults, int times)
{
    std::string key(command);
    // Zero times removes the setting, as no faults do. A negative count is never used up, because
    // TakeFaults counts down only from above zero.
    if (faults == Fault::None || times == 0)
        m_faults.erase(key);
    else
        m_faults[key] = FaultSetting{faults, times};
}

void Sampler::ClearFaults()
{
    m_faults.clear();
}

void Sampler::SetErrorState(std::string_view errorNumber)
{
    m_error = true;
    m_errorNumber = std::string(errorNumber);
}

void Sampler::ClearErrorState()
{
    m_error = false;
    // assign(count, char): g++ 12 at -O3 takes the assignment of a literal for an
    // overlapping copy (-Werror=restrict).
    m_errorNumber.assign(1, '0');
}

void Sampler::SetScript(std::vector<int> states)
{
    // Takes effect at the next START, as a run keeps its own copy. An empty script brings back the
    // built-in ones.
    m_customScript = std::move(states);
}

int Sampler::State() const
{
    // The error covers the run state without overwriting it, so clearing the error shows the
    // earlier state again.
    return m_error ? state::kErrorCondition : m_state;
}

// A counted setting is used up by answers only: a command without a reply of its
// own (`hasReply` false) takes it only when its faults put an answer in place of
// the missing reply.
Fault Sampler::TakeFaults(const std::string& command, bool hasReply)
{
    // A setting for the command itself wins over the one for "*"; the two are not combined.
    auto it = m_faults.find(command);
    if (it == m_faults.end())
        it = m_faults.find("*");
    if (it == m_faults.end())
        return Fault::None;
    Fault faults = it->second.faults;
    if (!hasReply && !Has(faults, Fault::CnError) && !Has(faults, Fault::Garbage))
        return Fault::None;
    // With a count of 2, the first answer leaves 1 and the second removes the setting. The faults
    // were copied above because the erase ends the entry's life.
    if (it->second.remaining > 0 && --it->second.remaining == 0)
        m_faults.erase(it);
    return faults;
}

Sampler::Answer Sampler::Handle(std::string_view line)
{
    std::string_view text = TrimView(line);
    if (text.empty())
        return {};
    // "VIAL 1,40" splits into the keyword "VIAL" and the arguments "1,40". Keywords are compared
    // with case.
    size_t blank = text.find(' ');
    std::string keyword(text.substr(0, blank));
    std::string_view args = blank == std::string_view::npos ? std::string_view() : TrimView(text.substr(blank + 1));

    // What the command does and which reply it gets.
    std::string replyKeyword;
    for (const QueryDef& q : kQueries)
        if (keyword == q.command)
            replyKeyword = q.reply;
    const TableDef* table = FindTable(keyword);
    // A known keyword alone asks for its values; with arguments it sets them and gets no reply,
    // except VIAL, which is answered with CN. A keyword without a table goes to Act, which ignores
    // what it does not know.
    if (replyKeyword.empty()) {
        if (args.empty()) {
            if (table || keyword == "ST" || keyword == "LOG")
                replyKeyword = keyword;
            else
                Act(keyword);
        } else if (table && table->settable) {
            TakeValues(keyword, args);
            if (keyword == "VIAL")
                replyKeyword = "CN";
        }
    }

    // Faults: a command without a reply gets one only from the faults that
    // replace the reply.
    Fault faults = TakeFaults(keyword, !replyKeyword.empty());
    bool replaced = Has(faults, Fault::CnError) || Has(faults, Fault::Garbage);
    if (replyKeyword.empty() && !replaced)
        return {};
    // Checked after TakeFaults, so a silent answer also uses up one of a counted setting.
    if (Has(faults, Fault::Silence))
        return {};

    Reply reply;
    // Set here as well as in BuildReply because a garbage answer skips BuildReply but must still
    // end as the real reply would.
    reply.multiLine = replyKeyword == "PPC" || replyKeyword == "LOG";
    if (!replaced) {
        // Moves the run before the reply is built, so the answer shows the new state. When the
        // reply is silenced or replaced, the run stays where it is and no state is lost to the
        // reader. A plain "ST" reads the status without moving the run.
        if (keyword == "SR")
            AdvanceRun();
        BuildReply(replyKeyword, reply);
    }
    Answer answer;
    answer.bytes = Serialize(reply, faults);
    answer.delayMs = Has(faults, Fault::Delay) ? m_delayMs : 0;
    return answer;
}

void Sampler::TakeValues(const std::string& keyword, std::string_view args)
{
    std::vector<std::string>& table = m_tables[keyword];
    std::vector<std::string> values;
    // The name is not split, so "A,B" stays one value. Control bytes are dropped as in
    // SplitValues.
    if (keyword == "MNAME") {
        // The method name is one value, commas and all.
        values.emplace_back();
        for (char c : args)
            if (static_cast<unsigned char>(c) >= 0x20)
                values[0] += c;
    } else {
        values = SplitValues(args);
    }
    size_t offset = 0;
    size_t count = table.size();
    if (keyword == "PPC") {
        // The first value picks the channel: "PPC 2,15.0" gives offset 4, so it writes fields 4
        // and 5 and leaves 6 and 7 as they were. A channel outside 1 to 4 changes nothing.
        int channel = plat::Wtoi(plat::Widen(values[0]));
        if (channel < 1 || channel > kPpcChannels)
            return;
        offset = static_cast<size_t>((channel - 1) * kPpcChannelFields);
        count = kPpcChannelFields;
    }
    // Values left empty (a table that no reply filled) keep what the sampler had.
    for (size_t i = 0; i < count && i < values.size(); ++i)
        if (!values[i].empty())
            table[offset + i] = values[i];
    // From now on TIME is answered with the stored values and no longer from the clock.
    if (keyword == "TIME")
        m_timeSet = true;
}

void Sampler::Act(const std::string& keyword)
{
    if (keyword == "START") {
        // A START during a run or an error is ignored; it does not restart the script or count as
        // a run.
        if (m_running || m_error)
            return;
        const std::string& mode = Table("MOPT")[0];
        bool trap = mode == "3" || mode == "4" || mode == "5";
        // A custom script goes before the choice by mode. The copy keeps the running script
        // unchanged when SetScript is called during the run.
        m_script = !m_customScript.empty() ? m_customScript : trap ? TrapScript() : StandardScript();
        m_running = true;
        m_stopped = false;
        // One before the first state, so the first SR moves to position 0.
        m_position = -1;
        // Remembered for the whole run, so a VIAL command sent meanwhile does not change the vial
        // that status and log report.
        m_runVial = Table("VIAL")[0];
        ++m_runs;
    } else if (keyword == "STOP") {
        // Without a run, STOP changes nothing, so the log of a finished run still reads complete.
        if (m_running) {
            m_running = false;
            m_stopped = true;
            m_state = state::kStandby;
        }
    } else if (keyword == "SEIZE") {
        m_seized = true;
    } else if (keyword == "RELEASE") {
        m_seized = false;
    }
}

void Sampler::AdvanceRun()
{
    // An error freezes the run at its position; once it is cleared, the next SR goes on from
    // there.
    if (!m_running || m_error)
        return;
    ++m_position;
    // The position stays inside the script because the run ends on the last entry: the nine states
    // of the standard script take nine SR queries, and a tenth repeats standby.
    m_state = m_script[static_cast<size_t>(m_position)];
    if (static_cast<size_t>(m_position) + 1 == m_script.size())
        m_running = false;
}

std::vector<std::string> Sampler::StatusFields() const
{
    const std::vector<std::string>& temps = Table("MTMP");
    std::string vial = m_running ? m_runVial : Table("VIAL")[0];
    // At the third state the position is 2, which gives 90. The last state has already ended the
    // run, so it reports 0.
    std::string stateTime = m_running ? std::to_string((m_position + 1) * kSecondsPerState) : "0";
    // Must list exactly kStatusFields values, as the reply line is cut to that many.
    return {std::to_string(m_runs), vial, "1", std::to_string(State()), temps[0], temps[1], temps[2],
            temps[4], temps[5], "0", "0", stateTime, m_error ? m_errorNumber : "0"};
}

std::vector<std::string> Sampler::LogLines() const
{
    if (m_runs == 0)
        return {"LOG No run"};
    const std::vector<std::string>& temps = Table("MTMP");
    std::vector<std::string> lines{
        "LOG Vial " + m_runVial + " Run " + std::to_string(m_runs),
        "LOG Method " + Table("MNAME")[0],
        "LOG Oven " + temps[0] + " C Needle " + temps[2] + " C Transfer " + temps[1] + " C",
        m_running ? "LOG Run in progress" : m_stopped ? "LOG Run stopped" : "LOG Run complete",
    };
    // Compares the states themselves, so a custom script with the same states also gets this line.
    // m_script outlives the run, so a finished run still has it in its log.
    if (m_script == TrapScript())
        lines.push_back("LOG Extended Trap " + temps[4] + " C to " + temps[5] + " C");
    return lines;
}

bool Sampler::BuildReply(const std::string& keyword, Reply& reply)
{
    auto line = [&keyword](const std::vector<std::string>& values, size_t from, size_t count) {
        return keyword + " " + Join(values, from, count);
    };
    if (keyword == "ST") {
        reply.lines.push_back(line(StatusFields(), 0, kStatusFields));
    } else if (keyword == "LOG") {
        reply.lines = LogLines();
        reply.multiLine = true;
    } else if (keyword == "PPC") {
        const std::vector<std::string>& ppc = Table("PPC");
        // One line per channel, each with the keyword in front; channel 2 starts at field 4.
        for (int c = 0; c < m_ppcChannels; ++c)
            reply.lines.push_back(line(ppc, static_cast<size_t>(c * kPpcChannelFields), kPpcChannelFields));
        reply.multiLine = true;
    } else if (keyword == "SPPC") {
        // A copy, so that the set point goes into the reply and not into the stored table.
        std::vector<std::string> values = Table("SPPC");
        values[0] = Table("PPC")[1];  // the column pressure follows channel 1's set point
        reply.lines.push_back(line(values, 0, values.size()));
    } else if (keyword == "TIME" && !m_timeSet) {
        // Until a TIME command or SetValues sets it, the sampler's time is the platform clock's.
        plat::LocalTime t = plat::Now();
        std::vector<std::string> values{TwoDigits(t.year), TwoDigits(t.month), TwoDigits(t.day),
                                        TwoDigits(t.hour), TwoDigits(t.minute), TwoDigits(t.second)};
        reply.lines.push_back(line(values, 0, values.size()));
    } else {
        // Handle asks only for keywords that have a branch or a table here, so each reply it
        // builds has the first line that Serialize relies on.
        auto it = m_tables.find(keyword);
        if (it == m_tables.end())
            return false;
        reply.lines.push_back(line(it->second, 0, it->second.size()));
    }
    return true;
}

std::string Sampler::Serialize(const Reply& reply, Fault faults) const
{
    const bool crlf = Has(faults, Fault::CrLf);
    const std::string lineEnd = crlf ? "\r\n" : "\r";
    // Garbage wins over the other changes to the text; only the line end still follows the reply
    // and the CrLf fault.
    if (Has(faults, Fault::Garbage))
        return std::string(kGarbage) + (reply.multiLine && !crlf ? "\n" : lineEnd);

    // The error is one line even in place of a multi-line reply, so it ends with CR and not LF.
    // The faults below apply to it too.
    std::vector<std::string> lines = Has(faults, Fault::CnError) ? std::vector<std::string>{"CN ERROR"} : reply.lines;
    const bool multiLine = reply.multiLine && !Has(faults, Fault::CnError);
    if (Has(faults, Fault::WrongFieldCount)) {
        for (std::string& l : lines) {
            // "VIAL 1,110" becomes "VIAL 1", while "MNAME EMPOWER" has no comma and becomes "MNAME
            // EMPOWER,0"; either way the count is wrong by one.
            size_t comma = l.rfind(',');
            if (comma != std::string::npos)
                l.erase(comma);
            else
                l += ",0";
        }
    }
    if (Has(faults, Fault::Oversize)) {
        // The filler goes behind the blank, so the keyword can still be read and the first field
        // grows.
        size_t blank = lines[0].find(' ');
        size_t at = blank == std::string::npos ? lines[0].size() : blank + 1;
        lines[0].insert(at, std::string(kOversizeFiller, 'X'));
    }
    if (Has(faults, Fault::NulByte)) {
        // Searched after the filler has gone in, so with both faults the NUL comes behind the
        // filler, at the end of the first field.
        size_t comma = lines[0].find(',');
        lines[0].insert(comma == std::string::npos ? lines[0].size() : comma, 1, '\0');
    }

    // Lines apart by CR; a multi-line reply ends with LF (CR LF with that fault).
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        bytes += lines[i];
        bool last = i + 1 == lines.size();
        // Two log lines go out as "LOG a\rLOG b\n", where the LF marks the end of the whole reply;
        // a single-line reply ends with CR.
        bytes += !last || !multiLine ? lineEnd : crlf ? "\r\n" : "\n";
    }
    return bytes;
}

}  // namespace svxsim
