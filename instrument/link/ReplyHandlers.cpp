// CNQXSVXCommadParser: the reply handlers that fill the method document or keep
// only their field table. Each splits its reply into the keyword's table and
// copies fields into the method document. A reply with the wrong field count is
// no answer: the table and the document stay as they were and the handler fails.
#include <iterator>

#include "CommadParser.h"
#include "CommadParserDetail.h"
#include "platform/Format.h"
#include "xmlmodel/SVXHSMethodXML.h"

using namespace svxparser;

namespace {

using S = MethodSection;

// Field `field` of the reply's table goes to `item` of `section`.
struct FieldCopy {
    int field;
    MethodSection section;
    int item;
};

const FieldCopy kVialCopies[] = {
    {0, S::RunVial, CSVXHSMethodXML::kFirstVial},
    {1, S::RunVial, CSVXHSMethodXML::kLastVial},
};
const FieldCopy kSysCopies[] = {
    {1, S::Setup, CSetupXML::kStopOnVialErrorStatus},
};
// Field 8 (HeatRate) is converted, fields 2, 3 and 7 are not copied.
const FieldCopy kConfCopies[] = {
    {0, S::Config, CConfigXML::kPressureUnit},  {1, S::Setup, CSetupXML::kPriorityVials},
    {4, S::Setup, CSetupXML::kAlarm},           {5, S::Setup, CSetupXML::kVentTime},
    {6, S::Config, CConfigXML::kColumnFlowRate}, {9, S::Config, CConfigXML::kMaxTrapTemp},
};
// Fields 4 and 5 are joined into WakeUpTime.
const FieldCopy kEconCopies[] = {
    {0, S::Setup, CSetupXML::kEconomyModeStatus}, {1, S::Setup, CSetupXML::kActiveDuration},
    {2, S::Setup, CSetupXML::kIdleTime},          {3, S::Setup, CSetupXML::kWakeUpDay},
};
// The COLD set command carries the carrier gas in the same field.
const FieldCopy kColdCopies[] = {
    {2, S::Config, CConfigXML::kCarrierGas},
};
const FieldCopy kPpcmCopies[] = {
    {1, S::Options, COptionsXML::kHighPressureInjectStatus}, {2, S::Pneumatics, CPneumaticsXML::kInjection},
    {3, S::Pneumatics, CPneumaticsXML::kVial},                {4, S::Pneumatics, CPneumaticsXML::kPneuDesorb},
    {6, S::Config, CConfigXML::kColumnFlowRate},
};
const FieldCopy kSppcCopies[] = {
    {0, S::Pneumatics, CPneumaticsXML::kColumn},
};
const FieldCopy kVstCopies[] = {
    {0, S::InstrInfo, CInstrInfoXML::kSerialNo},
    {1, S::InstrInfo, CInstrInfoXML::kName},
};

// CN field 4 is a bit map of the installed accessories; bit -> Accessories item,
// in the order the items are stored. Bits 1, 2, 5 and 6 are not used.
struct AccessoryBit {
    int bit;
    int item;
};
const AccessoryBit kAccessoryBits[] = {
    {0, CAccessoriesXML::kPPCStatus},         {3, CAccessoriesXML::kShakerStatus},
    {4, CAccessoriesXML::kEventRelays_BCDStatus}, {7, CAccessoriesXML::kTrapStatus},
    {8, CAccessoriesXML::kInternalStdStatus}, {9, CAccessoriesXML::kVialPressSensorStatus},
};
constexpr int kAccessoryBitCount = 10;

template <size_t N>
void CopyFields(CSVXHSMethodXML& method, const std::wstring* fields, const FieldCopy (&copies)[N]) {
    for (const FieldCopy& copy : copies) SetMethodItem(method, copy.section, copy.item, fields[copy.field]);
}

std::wstring Join(const std::wstring* fields, int first, int count, const wchar_t* separator) {
    std::wstring text = fields[first];
    for (int i = first + 1; i < first + count; ++i) {
        text += separator;
        text += fields[i];
    }
    return text;
}

}  // namespace

int CNQXSVXCommadParser::Process_CN_Response(std::wstring reply) {
    TraceHandler(L"Process_CN_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::CN, reply) != 0) return 1;  // no answer: the document stays
    const std::wstring* f = Fields(FieldTable::CN);
    CSVXHSMethodXML& method = *m_pMethodXML;
    method.SetInstrInfoItem(CInstrInfoXML::kName, f[0] + L" " + f[1]);
    method.SetInstrInfoItem(CInstrInfoXML::kSerialNo, f[2]);
    method.SetInstrInfoItem(CInstrInfoXML::kFirmwareVersion, f[3]);

    const bool tracing = IsExecutionTraceOn();
    if (tracing) WriteExecutionTrace(f[4]);
    const int number = HexToInt(f[4]);
    if (tracing) {
        WriteExecutionTrace(plat::FormatText(L"nNumber %d", {number}));
        for (int i = 0; i < kAccessoryBitCount; ++i) {
            WriteExecutionTrace(plat::FormatText(L"nCount %d nBitFlag %d", {i, (number >> i) & 1}));
        }
    }
    for (const AccessoryBit& entry : kAccessoryBits) {
        const bool set = ((number >> entry.bit) & 1) != 0;
        method.SetAccessoriesItem(entry.item, set ? L"1" : L"0");
        if (entry.bit == 0 && set) m_bPPCInstalled = 1;  // never cleared again
    }
    TraceHandler(L"Process_CN_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_VIAL_Response(std::wstring reply) {
    TraceHandler(L"Process_VIAL_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::VIAL, reply) != 0) return 1;  // no answer: the document stays
    CopyFields(*m_pMethodXML, Fields(FieldTable::VIAL), kVialCopies);
    TraceHandler(L"Process_VIAL_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_TIME_Response(std::wstring reply) {
    TraceHandler(L"Process_TIME_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::TIME, reply) != 0) return 1;  // no answer: the document stays
    const std::wstring* f = Fields(FieldTable::TIME);
    m_pMethodXML->SetDateTimeItem(CDateTimeXML::kDate, Join(f, 0, 3, L"/"));
    m_pMethodXML->SetDateTimeItem(CDateTimeXML::kInstrTime, Join(f, 3, 3, L":"));
    TraceHandler(L"Process_TIME_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_SYS_Response(std::wstring reply) {
    TraceHandler(L"Process_SYS_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::SYS, reply) != 0) return 1;  // no answer: the document stays
    CopyFields(*m_pMethodXML, Fields(FieldTable::SYS), kSysCopies);
    TraceHandler(L"Process_SYS_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_CONF_Response(std::wstring reply) {
    TraceHandler(L"Process_CONF_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::CONF, reply) != 0) return 1;  // no answer: the document stays
    if (m_nParseMode != kParseMethodUpload) {
        const std::wstring* f = Fields(FieldTable::CONF);
        CopyFields(*m_pMethodXML, f, kConfCopies);
        m_pMethodXML->SetConfigItem(CConfigXML::kHeatRate, f[8] == L"5" ? L"0" : L"1");
    }
    TraceHandler(L"Process_CONF_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_ECON_Response(std::wstring reply) {
    TraceHandler(L"Process_ECON_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::ECON, reply) != 0) return 1;  // no answer: the document stays
    if (m_nParseMode != kParseMethodUpload) {
        const std::wstring* f = Fields(FieldTable::ECON);
        CopyFields(*m_pMethodXML, f, kEconCopies);
        m_pMethodXML->SetSetupItem(CSetupXML::kWakeUpTime, Join(f, 4, 2, L":"));
    }
    TraceHandler(L"Process_ECON_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_COLD_Response(std::wstring reply) {
    TraceHandler(L"Process_COLD_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::COLD, reply) != 0) return 1;  // no answer: the document stays
    CopyFields(*m_pMethodXML, Fields(FieldTable::COLD), kColdCopies);
    TraceHandler(L"Process_COLD_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_COLT_Response(std::wstring reply) {
    TraceHandler(L"Process_COLT_Response", true);
    TraceHandler(L"Process_COLT_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_PPCM_Response(std::wstring reply) {
    TraceHandler(L"Process_PPCM_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::PPCM, reply) != 0) return 1;  // no answer: the document stays
    if (m_nParseMode != kParseMethodUpload) CopyFields(*m_pMethodXML, Fields(FieldTable::PPCM), kPpcmCopies);
    TraceHandler(L"Process_PPCM_Response", false);
    return 0;
}

// One channel line "PPC c,v1,v2,v3": the digit after "PPC " selects channel c,
// whose four fields are 4(c-1) to 4(c-1)+3 of the PPC table. The channel's
// first value (the field after the channel number) becomes Pneumatics Column.
// A channel outside 1..4 changes nothing.
int CNQXSVXCommadParser::Process_PPC_Response(std::wstring line) {
    TraceHandler(L"Process_PPC_Response", true);
    if (!m_pMethodXML) return 1;
    constexpr int kChannels = 4;
    constexpr int kChannelFields = 4;
    const int channel = line.size() > 4 && line[4] >= L'0' && line[4] <= L'9' ? line[4] - L'0' : 0;
    if (channel >= 1 && channel <= kChannels) {
        std::wstring* fields = Fields(FieldTable::PPC) + kChannelFields * (channel - 1);
        bool matched = false;
        if (!TransferDataToStructure(line, fields, kChannelFields, &matched) || !matched) return 1;
        m_pMethodXML->SetPneumaticsItem(CPneumaticsXML::kColumn, fields[1]);
    }
    TraceHandler(L"Process_PPC_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_SPPC_Response(std::wstring reply) {
    TraceHandler(L"Process_SPPC_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::SPPC, reply) != 0) return 1;  // no answer: the document stays
    CopyFields(*m_pMethodXML, Fields(FieldTable::SPPC), kSppcCopies);
    TraceHandler(L"Process_SPPC_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_VST_Response(std::wstring reply) {
    TraceHandler(L"Process_VST_Response", true);
    if (!m_pMethodXML) return 1;
    if (Split(FieldTable::VST, reply) != 0) return 1;  // no answer: the document stays
    CopyFields(*m_pMethodXML, Fields(FieldTable::VST), kVstCopies);
    TraceHandler(L"Process_VST_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_MNAME_Response(std::wstring reply) {
    TraceHandler(L"Process_MNAME_Response", true);
    std::wstring name[1] = {m_strMethodName};
    bool matched = false;
    if (!TransferDataToStructure(reply, name, 1, &matched) || !matched) return 1;
    m_strMethodName = name[0];
    TraceHandler(L"Process_MNAME_Response", false);
    return 0;
}

int CNQXSVXCommadParser::Process_MOPT_Response(std::wstring reply) {
    return SplitOnly(L"Process_MOPT_Response", FieldTable::MOPT, std::move(reply));
}
int CNQXSVXCommadParser::Process_MTIM_Response(std::wstring reply) {
    return SplitOnly(L"Process_MTIM_Response", FieldTable::MTIM, std::move(reply));
}
int CNQXSVXCommadParser::Process_MTMP_Response(std::wstring reply) {
    return SplitOnly(L"Process_MTMP_Response", FieldTable::MTMP, std::move(reply));
}
int CNQXSVXCommadParser::Process_OVEN_Response(std::wstring reply) {
    return SplitOnly(L"Process_OVEN_Response", FieldTable::OVEN, std::move(reply));
}
int CNQXSVXCommadParser::Process_SEQ_Response(std::wstring reply) {
    return SplitOnly(L"Process_SEQ_Response", FieldTable::SEQ, std::move(reply));
}
int CNQXSVXCommadParser::Process_ST_Response(std::wstring reply) {
    return SplitOnly(L"Process_ST_Response", FieldTable::ST, std::move(reply));
}
int CNQXSVXCommadParser::Process_XTIM_Response(std::wstring reply) {
    return SplitOnly(L"Process_XTIM_Response", FieldTable::XTIM, std::move(reply));
}
