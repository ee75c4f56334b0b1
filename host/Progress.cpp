/*
 * Turns the events of a run into lines for a person or for a script. The event methods build both
 * forms, a sentence and JSON members, and Emit picks one by the output mode and adds the elapsed
 * time. Data goes to a stream of its own, which SeparateDataStream splits off from stdout.
 */
#include "host/Progress.h"

#include <unistd.h>

#include "host/StopRequest.h"
#include "platform/Text.h"

namespace svxhost {

namespace {

struct RunStateText {
    int32_t state;
    const char* name;
};
// State 7 has no entry, so RunStateName(7) gives "Unknown".
constexpr RunStateText kRunStates[] = {
    {0, "Not connected"}, {1, "Not ready"},   {2, "Ready"}, {3, "Run enabled"},
    {4, "Sample drawn"},  {5, "Running"},     {6, "Error"}, {8, "Terminated"},
};

}  // namespace

namespace {
std::FILE* g_data = stdout;
}

std::FILE* DataStream() { return g_data; }

// Has to run before a CProgress is built with the default stream, since that argument is taken
// from DataStream() at construction. If dup or fdopen fails, nothing is redirected and the data
// stays on stdout.
void SeparateDataStream() {
    // Text still buffered belongs to the old output; after dup2 it would come out on stderr.
    std::fflush(stdout);
    const int data = dup(STDOUT_FILENO);
    if (data < 0) return;
    std::FILE* stream = fdopen(data, "w");
    if (!stream) {
        close(data);
        return;
    }
    g_data = stream;
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

const char* RunStateName(int32_t state) {
    for (const RunStateText& entry : kRunStates)
        if (entry.state == state) return entry.name;
    return "Unknown";
}

std::string TextLines(const std::wstring& text) {
    std::string out = plat::ToUtf8(text);
    size_t kept = 0;
    // Compacts in place: a CR is dropped only directly before an LF, so "a\r\nb" shrinks from 4
    // bytes to 3 and a lone CR stays.
    for (size_t i = 0; i < out.size(); ++i)
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) out[kept++] = out[i];
    out.resize(kept);
    return out;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: as negative chars, UTF-8 bytes from 0x80 up would pass the c <
    // 0x20 test and be escaped instead of copied.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

CProgress::CProgress(Output output, std::FILE* text, std::FILE* json)
    : m_output(output), m_text(text), m_json(json), m_start(std::chrono::steady_clock::now()) {}

double CProgress::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

// `fields` is finished JSON: members joined by commas, without a leading one, their strings
// already quoted by JsonString. JSON output ignores `text` and `isError`.
void CProgress::Emit(const std::string& event, const std::string& fields, const std::string& text,
                     bool isError) {
    const double elapsed = Elapsed();
    if (m_output == Output::Json) {
        std::fprintf(m_json, "{\"event\":%s,\"elapsed\":%.3f%s%s}\n", JsonString(event).c_str(),
                     elapsed, fields.empty() ? "" : ",", fields.c_str());
        FlushOrStop(m_json);
        return;
    }
    if (m_output == Output::Quiet && !isError) return;
    std::fprintf(m_text, "svxhost: [%7.1f s] %s\n", elapsed, text.c_str());
    FlushOrStop(m_text);
}

void CProgress::Info(const std::string& text) {
    Emit("info", "\"text\":" + JsonString(text), text, false);
}

void CProgress::Error(const std::string& text) {
    Emit("error", "\"text\":" + JsonString(text), "error: " + text, true);
}

void CProgress::RunState(int32_t state) {
    // m_runState starts at -1, so a first state of 0 is still reported; repeated polls of one
    // state are not.
    if (state == m_runState) return;
    m_runState = state;
    const std::string name = RunStateName(state);
    Emit("runState", "\"state\":" + std::to_string(state) + ",\"name\":" + JsonString(name),
         "run state " + name + " (" + std::to_string(state) + ")", false);
}

void CProgress::InstrumentState(const std::wstring& name, const std::wstring& vial) {
    // Only a change of name emits a line; a new vial under the same name does not.
    if (name.empty() || name == m_instrumentState) return;
    m_instrumentState = name;
    const std::string n = plat::ToUtf8(name), v = plat::ToUtf8(vial);
    Emit("instrumentState", "\"name\":" + JsonString(n) + ",\"vial\":" + JsonString(v),
         "instrument " + n + ", vial " + v, false);
}

void CProgress::Injection(int vial, int injection) {
    Emit("injection",
         "\"vial\":" + std::to_string(vial) + ",\"injection\":" + std::to_string(injection),
         "vial " + std::to_string(vial) + ", injection " + std::to_string(injection), false);
}

// A severity of 3 or more counts as an error and so gets through --quiet.
void CProgress::Message(int32_t severity, int32_t id, const std::wstring& text) {
    const std::string t = plat::ToUtf8(text);
    Emit("message",
         "\"severity\":" + std::to_string(severity) + ",\"id\":" + std::to_string(id) +
             ",\"text\":" + JsonString(t),
         "message " + std::to_string(severity) + "/" + std::to_string(id) + ": " + t,
         severity >= 3);
}

void CProgress::Summary(int injections, int failed, int messages) {
    Emit("summary",
         "\"injections\":" + std::to_string(injections) + ",\"failed\":" + std::to_string(failed) +
             ",\"messages\":" + std::to_string(messages),
         "summary: " + std::to_string(injections) + " injection(s), " + std::to_string(failed) +
             " failed, " + std::to_string(messages) + " operator message(s)",
         false);
}

void CProgress::Report(const std::wstring& printable) {
    if (printable.empty()) return;
    const std::string text = TextLines(printable);
    if (m_output == Output::Json) {
        Emit("report", "\"text\":" + JsonString(text), "", false);
        return;
    }
    // The report is data, not narration: it carries no prefix or time and is written under --quiet
    // too.
    std::fprintf(m_json, "%s\n", text.c_str());
    FlushOrStop(m_json);
}

}  // namespace svxhost
