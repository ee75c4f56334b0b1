// CNQXSVXCommadParser: the command builders.
//
// A set form starts from the field table of its keyword (the instrument's last
// reply), overwrites the fields that the method controls and sends the whole
// table back: "KEY f0,f1,...", with every comma at the end removed. No text of
// the host can change what reaches the instrument: a method value must be a
// plain number (or empty where the field is copied as it stands), every field
// must be free of commas and control characters, and a vial must be a vial
// number; otherwise the builder gives the empty text, which is never sent, and
// the table keeps its values.
#include <cmath>
#include <optional>
#include <vector>

#include "CommadParser.h"
#include "CommadParserDetail.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "xmlmodel/SVXHSMethodXML.h"

using namespace svxparser;

namespace {

using S = MethodSection;
using M = CSVXHSMethodXML;

constexpr int kNoControl = -1;

// One field that a set form writes: either a constant, or a method item, written
// only while `bit` of the ControlStatus word `control` is set (always when
// `control` is kNoControl).
struct SetField {
    int field;
    const wchar_t* constant;
    MethodSection section;
    int item;
    int control;
    int bit;
};

constexpr SetField Item(int field, MethodSection section, int item, int control = kNoControl, int bit = 0) {
    return {field, nullptr, section, item, control, bit};
}
constexpr SetField Constant(int field, const wchar_t* text) {
    return {field, text, S::Options, 0, kNoControl, 0};
}

const SetField kMtmpFields[] = {
    Item(0, S::Temperatures, CTemperaturesXML::kVialOven),
    Item(1, S::Temperatures, CTemperaturesXML::kTransferLine),
    Item(2, S::Temperatures, CTemperaturesXML::kNeedle),
    Constant(3, L"0"),
    Item(4, S::Temperatures, CTemperaturesXML::kTrapLo, M::kTemperaturesCtrl, 4),
    Item(5, S::Temperatures, CTemperaturesXML::kTrapHi, M::kTemperaturesCtrl, 3),
    Item(6, S::Temperatures, CTemperaturesXML::kTrackOvenStatus),
};

// Times item 3 InjectVolume and the timed relay events are not sent.
const SetField kMtimFields[] = {
    Item(0, S::Times, CTimesXML::kThermostat),
    Item(1, S::Times, CTimesXML::kPressurize, M::kTimesCtrl, 8),
    Item(2, S::Times, CTimesXML::kInject, M::kTimesCtrl, 2),
    Item(3, S::Times, CTimesXML::kWithdraw, M::kTimesCtrl, 6),
    Item(4, S::Times, CTimesXML::kGCCycle, M::kTimesCtrl, 0),
    Constant(5, L"0.0"),
    Constant(6, L"0.0"),
    Constant(7, L"0.0"),
    Constant(8, L"0.0"),
    Item(9, S::Times, CTimesXML::kTrapHold, M::kTimesCtrl, 5),
    Item(10, S::Times, CTimesXML::kNumberOfCycle, M::kTimesCtrl, 9),
    Item(11, S::Times, CTimesXML::kTrapPressurize, M::kTimesCtrl, 10),
    Item(12, S::Times, CTimesXML::kDecay, M::kTimesCtrl, 11),
    Item(13, S::Times, CTimesXML::kDryPurge, M::kTimesCtrl, 4),
    Item(14, S::Times, CTimesXML::kDesorb, M::kTimesCtrl, 7),
};

const SetField kMoptFields[] = {
    Item(0, S::Options, COptionsXML::kHSMode),
    Item(1, S::Options, COptionsXML::kShakerStatus, M::kOptionsCtrl, 3),
    Constant(2, L"0"),
    Item(3, S::Options, COptionsXML::kVialVentStatus, M::kOptionsCtrl, 8),
    Item(4, S::Options, COptionsXML::kInjectionNumber),
    Item(5, S::Options, COptionsXML::kInjectionMode),
    Constant(6, L"0"),
    Constant(7, L"0"),
    Item(8, S::Options, COptionsXML::kInternalStandardStatus, M::kOptionsCtrl, 4),
    Item(9, S::Options, COptionsXML::kOutletSplitStatus, M::kOptionsCtrl, 7),
    Item(10, S::Options, COptionsXML::kDryPurgeStatus, M::kOptionsCtrl, 6),
};

constexpr float kKPaToPsi = 0.14503774f;

// A value that may go into a field as it stands: a plain number, or empty.
bool IsFieldNumber(const std::wstring& value) { return value.empty() || plat::IsPlainDecimal(value); }

// No comma (it would shift every later field) and no control character (CR or
// LF would end the line and start another command).
bool IsSafeField(const std::wstring& value) {
    for (wchar_t c : value) {
        if (c == L',' || c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    }
    return true;
}

// A vial number: decimal digits only, not 0.
bool IsVialNumber(const std::wstring& value) {
    if (value.empty() || value.size() > 9) return false;
    for (wchar_t c : value) {
        if (c < L'0' || c > L'9') return false;
    }
    return plat::Wtoi(value) > 0;
}

// A bit of a ControlStatus word; an empty word or one that is not a number
// controls nothing.
bool ControlBit(const CSVXHSMethodXML& method, int control, int bit) {
    return ((plat::Wtoi(method.GetControlStatusItem(control)) >> bit) & 1) != 0;
}

// psi text of a pressure in kPa: a single-precision product, two decimals.
std::wstring KPaToPsi(float kPa) { return plat::FormatFixed(static_cast<double>(kPa * kKPaToPsi), 2); }

// The method item as it goes into a field unchanged; nullopt when refused.
std::optional<std::wstring> NumberItem(const CSVXHSMethodXML& method, MethodSection section, int item) {
    std::wstring value = GetMethodItem(method, section, item);
    if (!IsFieldNumber(value)) return std::nullopt;
    return value;
}

// The method item's real (or integer) value converted to psi; a pressure that
// is to be converted must be a number whose psi value is finite.
std::optional<std::wstring> ConvertedItem(const CSVXHSMethodXML& method, int item, bool integerValue) {
    const std::wstring value = method.GetPneumaticsItem(item);
    if (!plat::IsPlainDecimal(value)) return std::nullopt;
    const float kPa = integerValue ? static_cast<float>(plat::Wtoi(value)) : static_cast<float>(plat::Wtof(value));
    // A pressure beyond single precision would go out as "inf".
    if (!std::isfinite(kPa * kKPaToPsi)) return std::nullopt;
    return KPaToPsi(kPa);
}

template <size_t N>
bool ApplyFields(const CSVXHSMethodXML& method, std::vector<std::wstring>& fields, const SetField (&table)[N]) {
    for (const SetField& entry : table) {
        if (entry.constant != nullptr) {
            fields[entry.field] = entry.constant;
            continue;
        }
        if (entry.control != kNoControl && !ControlBit(method, entry.control, entry.bit)) continue;
        std::optional<std::wstring> value = NumberItem(method, entry.section, entry.item);
        if (!value) return false;
        fields[entry.field] = std::move(*value);
    }
    return true;
}

// "KEY f0,f1,...,fn" without the commas at the end; empty when a field is not
// safe to send.
std::wstring BuildSetForm(FieldTable table, const std::vector<std::wstring>& fields) {
    std::wstring line = kFieldTableInfo[static_cast<int>(table)].keyword;
    line += L' ';
    for (const std::wstring& field : fields) {
        if (!IsSafeField(field)) return std::wstring();
        line += field;
        line += L',';
    }
    while (!line.empty() && line.back() == L',') line.pop_back();
    return line;
}

// Read-modify-write of one table from a field list: the table takes the new
// values only when the line could be built.
template <size_t N>
std::wstring BuildFromMethod(const CSVXHSMethodXML& method, std::vector<std::wstring>& stored, FieldTable table,
                             const SetField (&list)[N]) {
    std::vector<std::wstring> fields = stored;
    if (!ApplyFields(method, fields, list)) return std::wstring();
    std::wstring line = BuildSetForm(table, fields);
    if (!line.empty()) stored = std::move(fields);
    return line;
}

}  // namespace

std::wstring CNQXSVXCommadParser::Get_COLD_Command(int query) {
    return m_pMethodXML && query != 0 ? L"COLD" : std::wstring();
}

std::wstring CNQXSVXCommadParser::Get_CONF_Command(int query) {
    return m_pMethodXML && query != 0 ? L"CONF" : std::wstring();
}

std::wstring CNQXSVXCommadParser::Get_TIME_Command(int query) {
    return m_pMethodXML && query != 0 ? L"TIME" : std::wstring();
}

std::wstring CNQXSVXCommadParser::Get_VIAL_Command(int query) {
    if (query != 0) return L"VIAL";
    plat::ScopedLock lock(m_mutexFields);
    const std::wstring* f = Fields(FieldTable::VIAL);
    // Only vial numbers reach the instrument; the last vial may be left empty.
    const std::wstring first(TrimView(f[0]));
    const std::wstring last(TrimView(f[1]));
    if (!IsVialNumber(first) || !(last.empty() || IsVialNumber(last))) return std::wstring();
    return BuildSetForm(FieldTable::VIAL, {first, last});
}

std::wstring CNQXSVXCommadParser::Get_SYS_Command(int query) {
    if (!m_pMethodXML) return std::wstring();
    if (query != 0) return L"SYS";
    plat::ScopedLock lock(m_mutexFields);
    std::wstring* f = Fields(FieldTable::SYS);
    f[0] = L"0";
    f[1] = L"1";
    return BuildSetForm(FieldTable::SYS, {f[0], f[1]});
}

// ECON: the method's EconomyModeStatus, then fields 1 to 5 of the ECON table as
// they stand; the table is not changed.
std::wstring CNQXSVXCommadParser::Get_ECON_Command(int query) {
    if (!m_pMethodXML) return std::wstring();
    if (query != 0) return L"ECON";
    std::optional<std::wstring> status = NumberItem(*m_pMethodXML, S::Options, COptionsXML::kEconomyModeStatus);
    if (!status) return std::wstring();
    plat::ScopedLock lock(m_mutexFields);
    const std::wstring* f = Fields(FieldTable::ECON);
    std::wstring line = L"ECON ";
    line += *status;
    for (int i = 1; i <= 5; ++i) {
        if (!IsSafeField(f[i])) return std::wstring();
        line += L',';
        line += f[i];
    }
    return line;
}

std::wstring CNQXSVXCommadParser::Get_MTMP_Command(int query) {
    if (!m_pMethodXML) return std::wstring();
    if (query != 0) return L"MTMP";
    plat::ScopedLock lock(m_mutexFields);
    return BuildFromMethod(*m_pMethodXML, m_tables[static_cast<int>(FieldTable::MTMP)], FieldTable::MTMP, kMtmpFields);
}

std::wstring CNQXSVXCommadParser::Get_MTIM_Command(int query) {
    if (!m_pMethodXML) return std::wstring();
    if (query != 0) return L"MTIM";
    plat::ScopedLock lock(m_mutexFields);
    return BuildFromMethod(*m_pMethodXML, m_tables[static_cast<int>(FieldTable::MTIM)], FieldTable::MTIM, kMtimFields);
}

std::wstring CNQXSVXCommadParser::Get_MOPT_Command(int query) {
    if (!m_pMethodXML) return std::wstring();
    if (query != 0) return L"MOPT";
    plat::ScopedLock lock(m_mutexFields);
    return BuildFromMethod(*m_pMethodXML, m_tables[static_cast<int>(FieldTable::MOPT)], FieldTable::MOPT, kMoptFields);
}

// PPCM: high-pressure inject status, then the injection, vial and desorb
// pressures (psi as they stand, or kPa converted), field 5 "00.00"; fields 0
// and 6 keep the instrument's values.
std::wstring CNQXSVXCommadParser::Get_PPCM_Command(int query) {
    if (!m_pMethodXML) return std::wstring();
    if (query != 0) return L"PPCM";
    const CSVXHSMethodXML& method = *m_pMethodXML;
    plat::ScopedLock lock(m_mutexFields);
    std::vector<std::wstring>& table = m_tables[static_cast<int>(FieldTable::PPCM)];
    std::vector<std::wstring> f = table;
    auto put = [&f](int field, std::optional<std::wstring> value) {
        if (!value) return false;
        f[field] = std::move(*value);
        return true;
    };
    if (ControlBit(method, M::kOptionsCtrl, 5) &&
        !put(1, NumberItem(method, S::Options, COptionsXML::kHighPressureInjectStatus))) {
        return std::wstring();
    }
    const bool vialControlled = ControlBit(method, M::kPneumaticsCtrl, 2);
    const bool desorbControlled = ControlBit(method, M::kPneumaticsCtrl, 3);
    if (method.GetConfigItem(CConfigXML::kPressureUnit) == L"1") {
        if (f[1] == L"1" && !put(2, NumberItem(method, S::Pneumatics, CPneumaticsXML::kInjection))) return std::wstring();
        if (vialControlled && !put(3, NumberItem(method, S::Pneumatics, CPneumaticsXML::kVial))) return std::wstring();
        if (desorbControlled && !put(4, NumberItem(method, S::Pneumatics, CPneumaticsXML::kPneuDesorb))) {
            return std::wstring();
        }
    } else {
        if (plat::Wtoi(method.GetOptionsItem(COptionsXML::kHSMode)) >= 3 &&
            !put(2, ConvertedItem(method, CPneumaticsXML::kInjection, false))) {
            return std::wstring();
        }
        if (vialControlled && !put(3, ConvertedItem(method, CPneumaticsXML::kVial, true))) return std::wstring();
        if (desorbControlled && !put(4, ConvertedItem(method, CPneumaticsXML::kPneuDesorb, true))) {
            return std::wstring();
        }
    }
    f[5] = L"00.00";
    std::wstring line = BuildSetForm(FieldTable::PPCM, f);
    if (!line.empty()) table = std::move(f);
    return line;
}

// PPC: channel 1's four fields, field 1 the method's column pressure.
std::wstring CNQXSVXCommadParser::Get_PPC_Command(int query) {
    if (!m_pMethodXML) return std::wstring();
    if (query != 0) return L"PPC";
    const CSVXHSMethodXML& method = *m_pMethodXML;
    std::optional<std::wstring> column = method.GetConfigItem(CConfigXML::kPressureUnit) == L"1"
                                             ? NumberItem(method, S::Pneumatics, CPneumaticsXML::kColumn)
                                             : ConvertedItem(method, CPneumaticsXML::kColumn, false);
    if (!column) return std::wstring();
    plat::ScopedLock lock(m_mutexFields);
    std::wstring* table = Fields(FieldTable::PPC);
    std::vector<std::wstring> f(table, table + 4);
    f[1] = std::move(*column);
    std::wstring line = BuildSetForm(FieldTable::PPC, f);
    if (!line.empty()) table[1] = f[1];
    return line;
}

std::wstring CNQXSVXCommadParser::Get_MNAME_Command(int query) {
    if (query != 0) return L"MNAME";
    if (!IsSafeField(m_strMethodName)) return std::wstring();
    return L"MNAME " + m_strMethodName;
}

bool CNQXSVXCommadParser::BuildMethodUploadCommands(bool withPPCM, std::vector<std::wstring>* lines) {
    if (lines == nullptr) return false;
    lines->clear();
    using Builder = std::wstring (CNQXSVXCommadParser::*)(int);
    const Builder builders[] = {
        &CNQXSVXCommadParser::Get_MTMP_Command, &CNQXSVXCommadParser::Get_MTIM_Command,
        &CNQXSVXCommadParser::Get_MOPT_Command, &CNQXSVXCommadParser::Get_PPC_Command,
        &CNQXSVXCommadParser::Get_SYS_Command,  &CNQXSVXCommadParser::Get_ECON_Command,
        &CNQXSVXCommadParser::Get_PPCM_Command,
    };
    std::vector<std::wstring> built;
    for (Builder builder : builders) {
        if (builder == &CNQXSVXCommadParser::Get_PPCM_Command && !withPPCM) continue;
        built.push_back((this->*builder)(0));
    }
    if (!SetMethodVialFields()) return false;
    built.push_back(Get_VIAL_Command(0));
    built.push_back(Get_MNAME_Command(0));
    for (const std::wstring& line : built) {
        if (line.empty()) return false;
    }
    *lines = std::move(built);
    return true;
}
