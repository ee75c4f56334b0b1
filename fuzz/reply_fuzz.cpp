// The reply dispatcher ProcessResponseCommand, for every reply id under every
// parse mode, on one parser that sees a whole sequence of replies.
//
// The input is a list of pieces separated by "\n--\n". The first byte of a piece
// chooses what the rest is: 0xFF a method text for the method document (as the
// host hands it over); 0xFE switches the execution trace and the instrument's
// logs on for the rest of the input, the rest being the instrument address
// that names the logs; any other byte b a reply (one character per byte) for
// reply id b % 24 under parse mode (b / 24) % 4, where mode 3 stands for a mode
// the parser does not know.
//
// What must hold: an id that has no handler, or a reply without its keyword,
// is never handled; the keyword's id is one that GetCommandId gives; every
// field is trimmed and free of commas; every command built from the tables is a
// single line without control characters, with no more fields than its table;
// the method upload is all or nothing; every document text and the status
// detail parse again; the control panel builds; the logs stay in the host
// program's folder whatever the address.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "instrument/link/CommadParser.h"
#include "instrument/link/TraceLog.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/XmlDom.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

namespace {

using P = CNQXSVXCommadParser;

constexpr uint8_t kMethodText = 0xFF;
constexpr uint8_t kTraceOn = 0xFE;
constexpr const wchar_t* kInstrumentsKey = L"SOFTWARE\\Waters\\Instruments";

// The host program's folder of this process, where the logs go.
const std::string& HostFolder() {
    static const std::string folder = svxfuzz::TempFolder() + "/host/";
    return folder;
}

void SwitchTraces(bool on) {
    const wchar_t* value = on ? L"1" : L"0";
    plat::reg::SetString(plat::reg::Root::LocalMachine, kInstrumentsKey, L"SVXHSExecutionTraceLog", value);
    plat::reg::SetString(plat::reg::Root::LocalMachine, kInstrumentsKey, L"SVXHSTraceLog", value);
    CheckExecutionTraceSwitch();
    ReadTraceLogSwitch();
}

void StartTraces(P& parser, const std::wstring& address) {
    SwitchTraces(true);
    const std::wstring prefix = MakeLogPrefix(address);
    parser.SetLogPrefix(prefix);
    const std::wstring folder = plat::FromUtf8(HostFolder());
    for (int16_t kind = 0; kind <= 3; ++kind) {
        const std::wstring path = TraceLogPath(kind, prefix);
        SVX_FUZZ_CHECK(path.compare(0, folder.size(), folder) == 0);
        SVX_FUZZ_CHECK(path.find_first_of(L"/\\", folder.size()) == std::wstring::npos);
    }
}

void StopTraces() {
    SwitchTraces(false);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(HostFolder(), ignored)) {
        std::filesystem::remove(entry.path(), ignored);
    }
}
constexpr int kModes = 4;

bool IsHandledId(int id) { return id >= 0 && id <= kReplyMNAME && id != 3 && id != 4; }

const wchar_t* KeywordOf(int id) {
    static const wchar_t* const kKeywords[] = {
        L"CN",   L"LOG",  L"OVEN", nullptr, nullptr, L"SPPC", L"ST",   L"VST",  L"XTIM", L"COLD", L"COLT", L"CONF",
        L"ECON", L"MOPT", L"MTIM", L"MTMP", L"PPC",  L"PPCM", L"SEQ",  L"SYS",  L"TIME", L"VIAL", L"MNAME"};
    return id >= 0 && id <= kReplyMNAME ? kKeywords[id] : nullptr;
}

void CheckFields(P& parser) {
    for (int t = 0; t < static_cast<int>(FieldTable::Count); ++t) {
        const FieldTable table = static_cast<FieldTable>(t);
        for (int i = 0; i < kFieldTableInfo[t].fields; ++i) {
            const std::wstring field = parser.GetFieldValue(table, i);
            SVX_FUZZ_CHECK(field.find(L',') == std::wstring::npos);
            SVX_FUZZ_CHECK(field.empty() || (!plat::IsSpace(field.front()) && !plat::IsSpace(field.back())));
        }
        SVX_FUZZ_CHECK(parser.GetFieldValue(table, kFieldTableInfo[t].fields).empty());
        SVX_FUZZ_CHECK(!parser.SetFieldValue(table, kFieldTableInfo[t].fields, L"x"));
    }
}

// A command line as the instrument receives it: one line, no control character,
// at most `fields` fields.
void CheckCommand(const std::wstring& line, int fields) {
    for (wchar_t c : line) SVX_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    const auto commas = static_cast<int>(std::count(line.begin(), line.end(), L','));
    SVX_FUZZ_CHECK(commas <= (fields > 0 ? fields - 1 : 0));
}

int FieldsOf(FieldTable table) { return kFieldTableInfo[static_cast<int>(table)].fields; }

// The size of the table of a set command's keyword; 1 for MNAME, 0 when the
// keyword is not one of them.
int FieldsOfLine(const std::wstring& line) {
    const std::wstring keyword = line.substr(0, line.find(L' '));
    if (keyword == L"MNAME") return 1;
    for (const FieldTableInfo& info : kFieldTableInfo) {
        if (keyword == info.keyword) return info.fields;
    }
    return 0;
}

void CheckCommands(P& parser) {
    struct Builder {
        std::wstring (P::*build)(int);
        int fields;
    };
    const Builder builders[] = {
        {&P::Get_COLD_Command, FieldsOf(FieldTable::COLD)}, {&P::Get_CONF_Command, FieldsOf(FieldTable::CONF)},
        {&P::Get_TIME_Command, FieldsOf(FieldTable::TIME)}, {&P::Get_VIAL_Command, FieldsOf(FieldTable::VIAL)},
        {&P::Get_SYS_Command, FieldsOf(FieldTable::SYS)},   {&P::Get_ECON_Command, FieldsOf(FieldTable::ECON)},
        {&P::Get_MTMP_Command, FieldsOf(FieldTable::MTMP)}, {&P::Get_MTIM_Command, FieldsOf(FieldTable::MTIM)},
        {&P::Get_MOPT_Command, FieldsOf(FieldTable::MOPT)}, {&P::Get_PPCM_Command, FieldsOf(FieldTable::PPCM)},
        {&P::Get_PPC_Command, FieldsOf(FieldTable::PPC)},   {&P::Get_MNAME_Command, 1},
    };
    for (const Builder& b : builders) {
        CheckCommand((parser.*b.build)(1), b.fields);
        CheckCommand((parser.*b.build)(0), b.fields);
    }
    for (bool withPPCM : {false, true}) {
        std::vector<std::wstring> lines{L"stale"};
        if (parser.BuildMethodUploadCommands(withPPCM, &lines)) {
            SVX_FUZZ_CHECK(!lines.empty());
            for (const std::wstring& line : lines) {
                const int fields = FieldsOfLine(line);
                SVX_FUZZ_CHECK(fields > 0);
                CheckCommand(line, fields);
            }
        } else {
            SVX_FUZZ_CHECK(lines.empty());
        }
    }
}

void CheckDocuments(P& parser) {
    std::wstring method;
    if (parser.GetMethodXML()->TranslateToXML(&method, std::wstring())) {
        CSVXHSMethodXML again;
        SVX_FUZZ_CHECK(again.Initialize(method.c_str(), std::wstring()));
    }
    const std::wstring config = parser.GetConfigurationXML();
    if (!config.empty()) {
        CSVXHSConfigXML again;
        SVX_FUZZ_CHECK(again.Initialize(config.c_str(), std::wstring()));
    }
    const std::wstring detail = parser.BuildStatusDetailXML();
    if (!detail.empty()) {
        CSVXHSStatusXML again;
        SVX_FUZZ_CHECK(again.Initialize(detail.c_str(), std::wstring()));
    }
    std::wstring page = L"untouched";
    parser.BuildControlPanelHTML(&page);
    SVX_FUZZ_CHECK(page != L"untouched");
    SVX_FUZZ_CHECK(!P::GetStateName(parser.GetInstrumentState()).empty());
    (void)parser.GetCurrentVial();
    (void)parser.IsMHEInjectionPending(2);
    (void)parser.IsProgressiveVialPending(2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    svxfuzz::UsePrivateRegistry();
    std::filesystem::create_directories(HostFolder());
    plat::SetHostProgramPathForTest(plat::FromUtf8(HostFolder() + "host"));
    SwitchTraces(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    svxfuzz::Reader in(svxfuzz::Bytes(data, size));
    P parser;
    bool traced = false;
    while (!in.Empty()) {
        svxfuzz::Reader piece(in.Piece());
        const uint8_t selector = piece.Byte();
        if (selector == kMethodText) {
            const std::wstring text = svxfuzz::HostText(piece.Rest());
            parser.InitializeMethodXML(text.c_str());
            continue;
        }
        if (selector == kTraceOn) {
            StartTraces(parser, svxfuzz::HostText(piece.Rest()));
            traced = true;
            continue;
        }
        const int id = selector % (kReplyNone + 1);
        const int mode = (selector / (kReplyNone + 1)) % kModes;
        parser.SetParseMode(mode == 3 ? -1 : mode);
        const std::wstring reply = svxfuzz::ByteChars(piece.Rest());

        const bool handled = parser.ProcessResponseCommand(reply, id);
        if (handled) {
            SVX_FUZZ_CHECK(IsHandledId(id));
            SVX_FUZZ_CHECK(reply.find(KeywordOf(id)) != std::wstring::npos);
            SVX_FUZZ_CHECK(id == kReplyMNAME || P::GetCommandId(KeywordOf(id)) == id);
        }
        const std::wstring keyword = reply.substr(0, reply.find(L' '));
        const int named = P::GetCommandId(keyword);
        SVX_FUZZ_CHECK(named == kReplyNone || (IsHandledId(named) && named != kReplyMNAME));
        CheckFields(parser);
    }
    CheckCommands(parser);
    CheckDocuments(parser);
    if (traced) StopTraces();
    return 0;
}
