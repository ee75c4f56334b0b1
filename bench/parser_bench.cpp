// Reply dispatch of the command parser, per reply kind: one
// ProcessResponseCommand of a typical reply line, traces off.
#include <benchmark/benchmark.h>

#include <string>

#include "CommadParser.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace {

// Times two paths of CNQXSVXCommadParser without a link: handling one reply, and building the
// command list of a whole method upload. Each row of a static table becomes its own benchmark,
// registered during static initialisation and run later from main through the shared Dispatch
// body. Each run makes its own parser and prepares it outside the timed loop, so only the parser
// call is measured.
struct ReplyKind {
    const char* name;
    int id;
    int mode;
    const wchar_t* reply;
};

// ST, SPPC, XTIM and PPCM appear twice with the same id and text but another parse mode, so the
// pairs compare the modes. The name must differ per row to tell the results apart. A \r separates
// the lines of a reply that is passed in one call.
const ReplyKind kReplies[] = {
    {"CN", kReplyCN, kParseConfigurationRead, L"CN HS,Lark,SN123456,FW 2.10,281"},
    {"VIAL", kReplyVIAL, kParseConfigurationRead, L"VIAL 1,40"},
    {"TIME", kReplyTIME, kParseConfigurationRead, L"TIME 18,12,26,14,05,09"},
    {"SYS", kReplySYS, kParseConfigurationRead, L"SYS 0,1"},
    {"CONF", kReplyCONF, kParseConfigurationRead, L"CONF 0,1,0,0,1,5,20.0,0,5,350"},
    {"ECON", kReplyECON, kParseConfigurationRead, L"ECON 0,60,30,2,7,30"},
    {"COLD", kReplyCOLD, kParseConfigurationRead, L"COLD 0,0,He,0,0,0"},
    {"PPCM", kReplyPPCM, kParseConfigurationRead, L"PPCM 0,1,25.0,25.0,25.0,00.00,20.0"},
    {"PPC 4 lines", kReplyPPC, kParseConfigurationRead,
     L"PPC 1,25.0,0,0\rPPC 2,26.0,0,0\rPPC 3,27.0,0,0\rPPC 4,28.0,0,0"},
    {"MTIM", kReplyMTIM, kParseMethodUpload, L"MTIM 15.0,1.0,0.05,0.2,30.0,0.0,0.0,0.0,0.0,5.0,2,3.0,0.3,4.0,0.5"},
    {"MTMP", kReplyMTMP, kParseMethodUpload, L"MTMP 80,120,110,0,-30,300,1"},
    {"MOPT", kReplyMOPT, kParseMethodUpload, L"MOPT 0,1,0,1,1,1,0,0,0,0,1"},
    {"SPPC", kReplySPPC, kParseMethodUpload, L"SPPC 25.0,0,0,0"},
    {"ST", kReplyST, kParseMethodUpload, L"ST 0,5,2,3,150,120,110,7,250,9,10,90,12"},
    {"XTIM", kReplyXTIM, kParseMethodUpload, L"XTIM 2.5,0"},
    {"VST", kReplyVST, kParseConfigurationRead, L"VST SN9,Heron,3,4,5,6,7,8,9"},
    {"OVEN", kReplyOVEN, kParseConfigurationRead, L"OVEN 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14"},
    {"SEQ", kReplySEQ, kParseConfigurationRead, L"SEQ 0,1,2,3"},
    {"COLT", kReplyCOLT, kParseConfigurationRead, L"COLT 1,2"},
    {"MNAME", kReplyMNAME, kParseConfigurationRead, L"MNAME HSMETHOD1"},
    {"LOG", kReplyLOG, kParseStatusPoll, L"LOG Vial 12 A\rLOG Thermostat 15.0\rLOG Inject 0.05\rLOG End of run"},
    {"status ST", kReplyST, kParseStatusPoll, L"ST 0,5,2,3,150,120,110,7,250,9,10,90,12"},
    {"status SPPC", kReplySPPC, kParseStatusPoll, L"SPPC 25.0,0,0,0"},
    {"status XTIM", kReplyXTIM, kParseStatusPoll, L"XTIM 2.5,0"},
    {"status PPCM", kReplyPPCM, kParseStatusPoll, L"PPCM 0,1,25.0,25.0,25.0,00.00,20.0"},
    {"wrong field count", kReplyVIAL, kParseConfigurationRead, L"VIAL 1,2,3"},
};

void Dispatch(benchmark::State& state, const ReplyKind& kind) {
    CNQXSVXCommadParser parser;
    parser.GetMethodXML()->SetOptionsItem(COptionsXML::kHSMode, L"0");
    parser.GetMethodXML()->SetAccessoriesItem(CAccessoriesXML::kTrapStatus, L"1");
    parser.SetParseMode(kind.mode);
    // Built once here, so the conversion from the literal is not timed.
    const std::wstring reply = kind.reply;
    for (auto _ : state) {
        bool handled = parser.ProcessResponseCommand(reply, kind.id);
        // The result is kept alive but not checked, so a reply that is turned down gets a time as
        // well.
        benchmark::DoNotOptimize(handled);
    }
    // One item is one call: the four PPC lines count as one.
    state.SetItemsProcessed(state.iterations());
}

// The value is unused; initialising it runs the loop before main. The captured reference stays
// valid because kReplies has static storage.
const int kRegistered = [] {
    for (const ReplyKind& kind : kReplies) {
        benchmark::RegisterBenchmark((std::string("ReplyDispatch/") + kind.name).c_str(),
                                     [&kind](benchmark::State& state) { Dispatch(state, kind); });
    }
    return 0;
}();

void BuildUpload(benchmark::State& state) {
    CNQXSVXCommadParser parser;
    // The upload call takes no method, so the values go in through the parser's own document.
    CSVXHSMethodXML& m = *parser.GetMethodXML();
    for (int i = 0; i < 6; ++i) m.SetTemperaturesItem(i, L"100");
    for (int i = 0; i < 12; ++i) m.SetTimesItem(i, L"1.0");
    for (int i = 0; i < 10; ++i) m.SetOptionsItem(i, L"1");
    for (int i = 0; i < 4; ++i) m.SetPneumaticsItem(i, L"25.0");
    m.SetConfigItem(CConfigXML::kPressureUnit, L"0");
    // Numbered 1 to 4, while the loops above start at 0.
    for (int w = 1; w <= 4; ++w) m.SetControlStatusItem(w, L"4095");
    m.SetItemValue(CSVXHSMethodXML::kFirstVial, L"1");
    m.SetItemValue(CSVXHSMethodXML::kLastVial, L"10");
    std::vector<std::wstring> lines;
    for (auto _ : state) {
        bool built = parser.BuildMethodUploadCommands(true, &lines);
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(BuildUpload);

}  // namespace

// A filter picks rows by name: --benchmark_filter=ReplyDispatch/status runs the four status rows.
BENCHMARK_MAIN();
