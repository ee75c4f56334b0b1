// Progress: what svxhost tells its user while a sample set runs.
//
// Narration goes to stderr as one line per event ("svxhost: ..."), or, with
// --json, to stdout as one JSON object per line; --quiet keeps only errors.
// Data (the printable report, XML texts) always goes to stdout.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace svxhost {

enum class Output { Text, Json, Quiet };

// The name of a run state of the driver ("Ready" for 2).
const char* RunStateName(int32_t state);

// The stream for data (XML, printable texts, JSON events): the process's
// standard output as it was when SeparateDataStream ran. Everything else that
// writes to standard output after that (the libraries' console lines) goes to
// standard error, so the data stays clean for scripts.
std::FILE* DataStream();
void SeparateDataStream();

class CProgress {
public:
    explicit CProgress(Output output, std::FILE* text = stderr, std::FILE* json = DataStream());

    Output Mode() const { return m_output; }
    void Info(const std::string& text);
    void Error(const std::string& text);
    void RunState(int32_t state);
    void InstrumentState(const std::wstring& name, const std::wstring& vial);
    void Injection(int vial, int injection);
    void Message(int32_t severity, int32_t id, const std::wstring& text);
    void Summary(int injections, int failed, int messages);
    // The printable post-run report: on the data stream, as an event with --json.
    void Report(const std::wstring& printable);

private:
    double Elapsed() const;
    void Emit(const std::string& event, const std::string& fields, const std::string& text,
              bool isError);

    Output m_output;
    std::FILE* m_text;
    std::FILE* m_json;
    std::chrono::steady_clock::time_point m_start;
    int32_t m_runState = -1;
    std::wstring m_instrumentState;
};

// `text` in UTF-8 with its lines ending in LF (the driver's texts end them in
// CR LF), for standard output.
std::string TextLines(const std::wstring& text);

// A JSON string literal of `text` (quotes included).
std::string JsonString(const std::string& text);

}  // namespace svxhost
