// The method document's read and write against libxml2's own parse and
// serialise of the same text, each repeated; the summary gives the ratio of the
// two medians against its goal.
//
//   bench_xmlmodel            runs both and prints the summary on its last lines
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "xmlmodel/SVXXMLHelper.h"

namespace {

// A method with every item and all 16 timed relay events set, as the method
// editor hands it to the host.
std::wstring FullMethodText() {
    using Setter = int (CSVXHSMethodXML::*)(int, std::wstring);
    // Pairs one section's setter with its values; the setters can share this table because they
    // all take an index and a text.
    struct Section {
        Setter set;
        std::vector<std::wstring> values;
    };
    const Section sections[] = {
        {&CSVXHSMethodXML::SetItemValue, {L"1", L"110"}},
        {&CSVXHSMethodXML::SetTemperaturesItem, {L"150", L"80", L"160", L"280", L"40", L"0"}},
        {&CSVXHSMethodXML::SetTimesItem,
         {L"30.0", L"15.0", L"0.05", L"1.00", L"5.0", L"5.0", L"0.2", L"0.5", L"1.0", L"1", L"1.0", L"0.5"}},
        {&CSVXHSMethodXML::SetOptionsItem, {L"0", L"1", L"1", L"0", L"0", L"0", L"1", L"0", L"1", L"0"}},
        {&CSVXHSMethodXML::SetPneumaticsItem, {L"25.0", L"25.0", L"25.0", L"25.0"}},
        {&CSVXHSMethodXML::SetInstrInfoItem, {L"HS Heron", L"SN-1042", L"2.10"}},
        {&CSVXHSMethodXML::SetAccessoriesItem, {L"1", L"1", L"0", L"0", L"1", L"1"}},
        {&CSVXHSMethodXML::SetConfigItem, {L"0", L"1", L"20", L"40", L"350"}},
        {&CSVXHSMethodXML::SetSetupItem, {L"1", L"0", L"1", L"0.5", L"0", L"60", L"30", L"1", L"07:30"}},
        {&CSVXHSMethodXML::SetDateTimeItem, {L"2023-03-07", L"09:05:03"}},
        {&CSVXHSMethodXML::SetControlStatusItem, {L"1", L"63", L"4095", L"1023", L"15", L"0", L"0", L"0"}},
    };
    CSVXHSMethodXML method;
    // A value's position in its list is the item index passed to the setter, so reordering a list
    // moves values to other items.
    for (const Section& s : sections)
        for (size_t i = 0; i < s.values.size(); ++i) (method.*s.set)(static_cast<int>(i), s.values[i]);
    // The numbers vary with the index: event 5 gets "5.50", "2" and "1".
    for (int i = 0; i < 16; ++i)
        method.SetTimesEventItem(i, std::to_wstring(i) + L".50", std::to_wstring(i % 4 + 1), std::to_wstring(i % 2));
    std::wstring text;
    method.TranslateToXML(&text, L"");
    return text;
}

const std::wstring& Text() {
    // Built on the first call and then kept, so both benchmarks work on the same string. Each
    // calls Text() before its loop, which keeps the building out of the timing.
    static const std::wstring text = FullMethodText();
    return text;
}

void BM_MethodInitializeTranslate(benchmark::State& state) {
    const std::wstring& text = Text();
    // One object serves all iterations, so its construction is not timed and each Initialize works
    // on an object already filled by the one before.
    CSVXHSMethodXML method;
    for (auto _ : state) {
        bool ok = method.Initialize(text.c_str(), L"");
        std::wstring out;
        // The call stands left of && so that the text is built, and its time counted, even when
        // Initialize returned false.
        ok = method.TranslateToXML(&out, L"") && ok;
        // Only the lengths are compared, which costs little inside the timed loop. An error here
        // keeps the run out of the medians, since ReportRuns skips failed runs.
        if (!ok || out.size() != text.size()) state.SkipWithError("method text did not round-trip");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
constexpr int kRepetitions = 15;
// The summary line in main prints this limit as the literal "<= 1.50", so the two must change
// together.
constexpr double kGoal = 1.5;

BENCHMARK(BM_MethodInitializeTranslate)->Repetitions(kRepetitions)->MinTime(0.05);

void BM_LibXml2ParseSerialise(benchmark::State& state) {
    // Converted once before the loop, so the libxml2 figure does not include the change from wide
    // characters to UTF-8.
    const std::string bytes = plat::ToUtf8(Text());
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
        xmlSaveDoc(save, doc);
        // Closing flushes the save context into the buffer, so it must come before the length and
        // content are read.
        xmlSaveClose(save);
        if (!doc || xmlBufferLength(buffer) <= 0) state.SkipWithError("libxml2 failed");
        benchmark::DoNotOptimize(xmlBufferContent(buffer));
        // Buffer and tree are released in every iteration, so their freeing is part of the
        // measured time.
        xmlBufferFree(buffer);
        xmlFreeDoc(doc);
    }
    // Counts the characters of the wide text, as the other benchmark does, so the two reported
    // rates can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_LibXml2ParseSerialise)->Repetitions(kRepetitions)->MinTime(0.05);

// The console report, remembering each repetition's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Repetitions also produce aggregate entries such as mean and median; the RT_Iteration
        // test keeps them out of the samples. The accumulated time covers all iterations, so 0.06
        // s over 300 iterations is stored as 0.0002 s. The key is the bare function name, without
        // the repetition and time settings, which is what main looks up.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                m_seconds[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                                static_cast<double>(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    // The median time per iteration over the repetitions; 0 when none ran.
    double MedianSeconds(const std::string& name) const {
        const auto it = m_seconds.find(name);
        if (it == m_seconds.end() || it->second.empty()) return 0.0;
        // Sorts a copy, because the method is const and the recorded order stays as it was.
        std::vector<double> values = it->second;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        // With 15 values this is values[7]; with 4 it is the mean of values[1] and values[2].
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.MedianSeconds("BM_MethodInitializeTranslate");
    const double theirs = reporter.MedianSeconds("BM_LibXml2ParseSerialise");
    std::printf("\nmethod text: %zu characters\n", Text().size());
    bool meets = false;
    // A median is 0 when its benchmark was filtered out on the command line or every run failed;
    // then no ratio is printed and meets stays false.
    if (ours > 0 && theirs > 0) {
        const double ratio = ours / theirs;
        meets = ratio <= kGoal;
        std::printf("%-52s %-16s %.4f  (median %.1f us vs %.1f us)%s\n",
                    "method Initialize+TranslateToXML / libxml2", "<= 1.50", ratio, ours * 1e6, theirs * 1e6,
                    meets ? "" : "   MISSES ITS GOAL");
    }
    benchmark::Shutdown();
    // 0 means the goal was met, 2 that it was missed or no ratio could be formed; 1 is returned
    // above for unrecognised arguments.
    return meets ? 0 : 2;
}
