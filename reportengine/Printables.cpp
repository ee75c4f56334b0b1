/*
 * Turns the XML text of a method, a configuration or a post-run report into a page of plain text.
 * Each public function loads the text into its document class and returns a short notice if the
 * text is empty or Initialize refuses it; otherwise it fills a CPrintout from top to bottom and
 * returns its text. Method and configuration sections are driven by constant tables, which
 * PrintSection walks, reading each item through a member function pointer. Units that depend on
 * the document are worked out before the first section is printed. Nothing is kept between calls.
 */
#include "reportengine/Printables.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "reportengine/Printout.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSReportXML.h"

namespace hsreport {
namespace {

constexpr wchar_t kMarker[] = L"[ NOT INITIALIZED ]";
constexpr wchar_t kNotSet[] = L"not set";
constexpr wchar_t kNone[] = L"(none)";

// ---- how an item is shown ----
enum class Kind : uint8_t { Plain, OnOff, Installed, HSMode, InjectMode, PriorityVials, PressureUnit };
// Pressure and InjectAmount have no fixed text; UnitText takes theirs from the Units of the
// document being printed.
enum class Unit : uint8_t { None, Celsius, Minutes, Millilitres, MlPerMinute, Pressure, InjectAmount };

// Codes are matched as text, not as numbers: for an on/off item "1" is shown as On, but "01" finds
// no match and is printed as it stands.
struct Code {
    const wchar_t* value;
    const wchar_t* text;
};
constexpr Code kOnOff[] = {{L"0", L"Off"}, {L"1", L"On"}};
constexpr Code kInstalled[] = {{L"0", L"Not installed"}, {L"1", L"Installed"}};
constexpr Code kHSModes[] = {{L"0", L"Constant"}, {L"1", L"Progressive"}, {L"2", L"MHE"},
                             {L"3", L"Trap"},     {L"4", L"Trap Clean"},  {L"5", L"Trap Test"}};
constexpr Code kInjectModes[] = {{L"0", L"Time"}, {L"1", L"Volume"}};
constexpr Code kPriorityVials[] = {{L"0", L"None"}, {L"1", L"Last vial"}, {L"2", L"Last two vials"}};
constexpr Code kPressureUnits[] = {{L"0", L"kPa"}, {L"1", L"psi"}};

// The spans refer to constant tables with static storage, so they stay valid after the return.
// Plain leads to an empty span. The switch has no default, which lets the compiler warn about a
// new Kind that is not handled here.
std::span<const Code> CodesOf(Kind kind) {
    switch (kind) {
        case Kind::OnOff: return kOnOff;
        case Kind::Installed: return kInstalled;
        case Kind::HSMode: return kHSModes;
        case Kind::InjectMode: return kInjectModes;
        case Kind::PriorityVials: return kPriorityVials;
        case Kind::PressureUnit: return kPressureUnits;
        case Kind::Plain: break;
    }
    return {};
}

// The index is the argument handed to the section's getter, not the row's place in its table. A
// row that gives only index and name is shown as plain text without a unit.
struct ItemRow {
    int index;
    const wchar_t* name;
    Kind kind = Kind::Plain;
    Unit unit = Unit::None;
};

// The units a document implies: the pressure unit of its configuration and the
// inject mode of its options.
struct Units {
    std::wstring pressure;      // "kPa", "psi" or "" when the document does not say
    std::wstring injectAmount;  // "min" in time mode, "mL" in volume mode
};

// The marker counts as unset just like an empty text. The comparison is exact, which is why Shown
// and PrintEvents clean the value with Printable first: blanks around the marker would otherwise
// make it look set.
bool IsSet(const std::wstring& value) { return !value.empty() && value != kMarker; }

// Three outcomes are possible. For an HSMode item "2" gives "MHE", an unknown "9" stays "9" so
// that the reader still sees it, and an empty text or the marker gives "not set".
std::wstring Shown(const std::wstring& raw, Kind kind) {
    const std::wstring value = CPrintout::Printable(raw);
    if (!IsSet(value)) return kNotSet;
    for (const Code& code : CodesOf(kind))
        if (value == code.value) return code.text;
    return value;
}

std::wstring UnitText(Unit unit, const Units& units) {
    switch (unit) {
        case Unit::Celsius: return L"\u00b0C";
        case Unit::Minutes: return L"min";
        case Unit::Millilitres: return L"mL";
        case Unit::MlPerMinute: return L"mL/min";
        case Unit::Pressure: return units.pressure;
        case Unit::InjectAmount: return units.injectAmount;
        case Unit::None: break;
    }
    return {};
}

// One signature for the getters lets a single PrintSection serve each section of each document
// class; a getter that is not const or takes other arguments cannot be put in a table.
template <class Doc>
using Getter = std::wstring (Doc::*)(int) const;

// The rows are only referred to, so the table behind them must outlive the section; the tables
// below are constants with static storage.
template <class Doc>
struct SectionTable {
    const wchar_t* heading;
    Getter<Doc> get;
    std::span<const ItemRow> rows;
};

template <class Doc>
void PrintSection(CPrintout& page, const Doc& doc, const SectionTable<Doc>& section, const Units& units) {
    page.Heading(section.heading);
    for (const ItemRow& row : section.rows) {
        const std::wstring raw = (doc.*section.get)(row.index);
        const std::wstring value = Shown(raw, row.kind);
        // The unit follows only a value that is set, so no line reads "not set" with a degree sign
        // behind it. The test goes back to the raw text because value already holds the
        // replacement.
        page.Item(row.name, value, IsSet(CPrintout::Printable(raw)) ? UnitText(row.unit, units) : L"");
    }
}

// ---- the sections ----
constexpr ItemRow kVials[] = {{CSVXHSMethodXML::kFirstVial, L"First vial"},
                              {CSVXHSMethodXML::kLastVial, L"Last vial"}};
// Item 0 is also read by PrintableMethod, where it decides the unit of the Inject row in kTimes.
constexpr ItemRow kOptions[] = {
    {0, L"Inject mode", Kind::InjectMode},    {1, L"HS mode", Kind::HSMode},
    {2, L"Injections"},                       {3, L"Shaker", Kind::OnOff},
    {4, L"Internal standard", Kind::OnOff},   {5, L"High pressure inject", Kind::OnOff},
    {6, L"Dry purge", Kind::OnOff},           {7, L"Outlet split", Kind::OnOff},
    {8, L"Vial vent", Kind::OnOff},           {9, L"Economy mode", Kind::OnOff},
};
// Track oven is a switch among temperatures, so it has codes and no unit.
constexpr ItemRow kTemperatures[] = {
    {0, L"Needle", Kind::Plain, Unit::Celsius},   {1, L"Vial oven", Kind::Plain, Unit::Celsius},
    {2, L"Transfer line", Kind::Plain, Unit::Celsius}, {3, L"Trap high", Kind::Plain, Unit::Celsius},
    {4, L"Trap low", Kind::Plain, Unit::Celsius}, {5, L"Track oven", Kind::OnOff},
};
// Named because it is used twice: for its row in kTimes and for the extra line in microlitres.
constexpr int kInjectVolumeItem = 3;
constexpr ItemRow kTimes[] = {
    {0, L"GC cycle", Kind::Plain, Unit::Minutes},
    {1, L"Thermostat", Kind::Plain, Unit::Minutes},
    {2, L"Inject", Kind::Plain, Unit::InjectAmount},
    {kInjectVolumeItem, L"Inject volume", Kind::Plain, Unit::Millilitres},
    {4, L"Dry purge", Kind::Plain, Unit::Minutes},
    {5, L"Trap hold", Kind::Plain, Unit::Minutes},
    {6, L"Withdraw", Kind::Plain, Unit::Minutes},
    {7, L"Desorb", Kind::Plain, Unit::Minutes},
    {8, L"Pressurize", Kind::Plain, Unit::Minutes},
    {9, L"Number of cycles"},
    {10, L"Pressurization time", Kind::Plain, Unit::Minutes},
    {11, L"Decay time", Kind::Plain, Unit::Minutes},
};
constexpr ItemRow kPneumatics[] = {
    {0, L"Column", Kind::Plain, Unit::Pressure},
    {1, L"Injection", Kind::Plain, Unit::Pressure},
    {2, L"Vial", Kind::Plain, Unit::Pressure},
    {3, L"Desorb", Kind::Plain, Unit::Pressure},
};
constexpr ItemRow kAccessories[] = {
    {0, L"Trap", Kind::Installed},
    {1, L"Pressure control (PPC)", Kind::Installed},
    {2, L"Shaker", Kind::Installed},
    {3, L"Internal standard", Kind::Installed},
    {4, L"Event relays / BCD", Kind::Installed},
    {5, L"Vial pressure sensor", Kind::Installed},
};
// Printed as a row of the configuration and also read by UnitsOf, which derives the unit of the
// pneumatics values from it.
constexpr int kPressureUnitItem = 1;
constexpr int kColumnFlowItem = 2;
constexpr ItemRow kConfig[] = {
    {0, L"Carrier gas"},
    {kPressureUnitItem, L"Pressure unit", Kind::PressureUnit},
    {kColumnFlowItem, L"Column flow rate", Kind::Plain, Unit::MlPerMinute},
    {3, L"Heat rate"},
    {4, L"Maximum trap temperature", Kind::Plain, Unit::Celsius},
};
constexpr ItemRow kSetup[] = {
    {0, L"Stop on vial error", Kind::OnOff},
    {1, L"Priority vials", Kind::PriorityVials},
    {2, L"Alarm"},
    {3, L"Vent time"},
    {4, L"Economy mode", Kind::OnOff},
    {5, L"Active duration"},
    {6, L"Idle time"},
    {7, L"Wake-up day"},
    {8, L"Wake-up time"},
};

// The five sections a method and a configuration share.
template <class Doc>
void PrintSharedSections(CPrintout& page, const Doc& doc, const Units& units) {
    // Both document classes must offer these three getters with the Getter signature; otherwise
    // the template does not compile for them.
    const SectionTable<Doc> sections[] = {
        {L"Accessories", &Doc::GetAccessoriesItem, kAccessories},
        {L"Configuration", &Doc::GetConfigItem, kConfig},
        {L"Setup", &Doc::GetSetupItem, kSetup},
    };
    for (const SectionTable<Doc>& section : sections) PrintSection(page, doc, section, units);
}

// Title block: the instrument, its clock as the document gives it, the printing time.
template <class Doc>
void PrintInstrument(CPrintout& page, const Doc& doc) {
    const auto shown = [&](int index) { return Shown(doc.GetInstrInfoItem(index), Kind::Plain); };
    page.Field(L"Instrument", shown(0));
    page.Field(L"Serial number", shown(1));
    page.Field(L"Firmware", shown(2));
    std::wstring clock;
    // Items 0 and 1 are joined by one blank. An unset part is skipped along with its blank, so a
    // single part stands alone; if both are unset, the line says "not set".
    for (int i = 0; i < 2; ++i) {
        const std::wstring part = CPrintout::Printable(doc.GetDateTimeItem(i));
        if (!IsSet(part)) continue;
        clock += (clock.empty() ? L"" : L" ") + part;
    }
    page.Field(L"Instrument clock", clock.empty() ? kNotSet : clock);
    // This is the time of the call, so printing the same document twice can give different texts.
    page.Field(L"Printed", plat::StampPadded(plat::Now()));
}

template <class Doc>
Units UnitsOf(const Doc& doc) {
    // With a pressure unit other than "0" or "1" the text stays empty and pressures are printed
    // without a unit. injectAmount is left empty here: PrintableMethod fills it in, and the
    // sections of a configuration have no row that uses it.
    Units units;
    const std::wstring pressureUnit = CPrintout::Printable(doc.GetConfigItem(kPressureUnitItem));
    for (const Code& code : kPressureUnits)
        if (pressureUnit == code.value) units.pressure = code.text;
    return units;
}

// A notice in place of a document that cannot be read.
std::wstring Notice(const wchar_t* title, const std::wstring& xml, const wchar_t* article, const wchar_t* what) {
    // The xml is only tested for being empty, to choose the sentence: "No instrument method was
    // given." or "The text is not an instrument method of the headspace sampler." None of its
    // content reaches the page.
    CPrintout page(title);
    page.Heading(L"Nothing to print");
    page.Line(xml.empty() ? std::wstring(L"No ") + what + L" was given."
                          : std::wstring(L"The text is not ") + article + L" " + what + L" of the headspace sampler.");
    return page.Text();
}

// The injected volume in microlitres from the inject volume in millilitres.
std::wstring Microlitres(const std::wstring& millilitres) {
    const std::wstring value = CPrintout::Printable(millilitres);
    // Only a plain decimal is converted: "0.5" becomes 500.0 and is returned as "500". Anything
    // else gives an empty text, which tells the caller to leave the line out.
    if (!plat::IsPlainDecimal(value)) return {};
    return plat::FormatFixed(plat::Wtof(value) * 1000.0, 0);
}

void PrintEvents(CPrintout& page, const CSVXHSMethodXML& method) {
    page.Heading(L"Timed relay events");
    using A = CPrintout::Align;
    bool any = false;
    for (int i = 0; i < 16; ++i) {
        // Declared inside the loop, so no text of the previous entry can carry over. An entry that
        // is not filled in has no time and ends the list.
        std::array<std::wstring, 3> event;
        method.GetTimesEventItem(i, event);
        const std::wstring time = CPrintout::Printable(event[0]);
        if (!IsSet(time)) break;  // the list ends at the first entry without a time
        // The column titles wait for the first event, so an empty list shows only "(none)". They
        // have three cells like the event rows and therefore share their column widths.
        if (!any) page.Row({L"Time (min)", L"Relay", L"State"}, {A::Right, A::Right, A::Left});
        any = true;
        page.Row({time, Shown(event[1], Kind::Plain), Shown(event[2], Kind::OnOff)}, {A::Right, A::Right, A::Left});
    }
    if (!any) page.Line(kNone);
}

}  // namespace

std::wstring PrintableMethod(const std::wstring& xml) {
    constexpr wchar_t kTitle[] = L"HS Instrument Method";
    CSVXHSMethodXML method;
    // An empty text never reaches Initialize. Notice makes the same test again to word its
    // message.
    if (xml.empty() || !method.Initialize(xml.c_str(), L"")) return Notice(kTitle, xml, L"an", L"instrument method");

    Units units = UnitsOf(method);
    // Only "0" means that the Inject row holds a time; any other text gives millilitres. This has
    // to be set before the Times section is printed.
    units.injectAmount = CPrintout::Printable(method.GetOptionsItem(0)) == L"0" ? L"min" : L"mL";

    CPrintout page(kTitle);
    PrintInstrument(page, method);
    PrintSection(page, method, {L"Vials", &CSVXHSMethodXML::GetItemValue, kVials}, units);
    PrintSection(page, method, {L"Options", &CSVXHSMethodXML::GetOptionsItem, kOptions}, units);
    PrintSection(page, method, {L"Temperatures", &CSVXHSMethodXML::GetTemperaturesItem, kTemperatures}, units);
    PrintSection(page, method, {L"Times", &CSVXHSMethodXML::GetTimesItem, kTimes}, units);
    // No heading comes in between, so this line still belongs to the Times block and lines up with
    // its columns.
    if (const std::wstring ul = Microlitres(method.GetTimesItem(kInjectVolumeItem)); !ul.empty())
        page.Item(L"Injected volume", ul, L"\u00b5L");
    PrintEvents(page, method);
    PrintSection(page, method, {L"Pneumatics", &CSVXHSMethodXML::GetPneumaticsItem, kPneumatics}, units);
    PrintSharedSections(page, method, units);
    return page.Text();
}

// Follows the same path as a method, but with only the shared sections, and UnitsOf alone supplies
// the units.
std::wstring PrintableConfiguration(const std::wstring& xml) {
    constexpr wchar_t kTitle[] = L"HS Instrument Configuration";
    CSVXHSConfigXML config;
    if (xml.empty() || !config.Initialize(xml.c_str(), L""))
        return Notice(kTitle, xml, L"an", L"instrument configuration");
    CPrintout page(kTitle);
    PrintInstrument(page, config);
    PrintSharedSections(page, config, UnitsOf(config));
    return page.Text();
}

std::wstring PrintablePostRunReport(const std::wstring& xml) {
    constexpr wchar_t kTitle[] = L"HS Post-Run Report";
    CSVXHSReportXML report;
    if (xml.empty() || !report.Initialize(xml.c_str(), L"")) return Notice(kTitle, xml, L"a", L"post-run report");

    CPrintout page(kTitle);
    page.Field(L"Serial number", Shown(report.GetItemValue(CSVXHSReportXML::kSerialNumber), Kind::Plain));
    page.Field(L"Firmware", Shown(report.GetItemValue(CSVXHSReportXML::kFirmwareVersion), Kind::Plain));
    page.Field(L"Controller version", Shown(report.GetItemValue(CSVXHSReportXML::kICSVersion), Kind::Plain));
    page.Field(L"Printed", plat::StampPadded(plat::Now()));

    // Lines of a text that the instrument and the driver separate by CR.
    const auto linesOf = [](const std::wstring& text) {
        std::vector<std::wstring> lines;
        // An unset text gives no lines at all, and the sections below then print "(none)".
        if (!IsSet(text)) return lines;
        // Line feeds become CR first, so one split handles both separators. "a\r\nb" turns into
        // "a", an empty part and "b"; the empty part is dropped, and blank lines of the text go
        // the same way.
        for (const std::wstring& part : plat::Split(plat::ReplaceAll(text, L"\n", L"\r"), L'\r'))
            if (std::wstring line = CPrintout::Printable(part); !line.empty()) lines.push_back(line);
        return lines;
    };

    page.Heading(L"Run log");
    const std::vector<std::wstring> log = linesOf(report.GetItemValue(CSVXHSReportXML::kLog));
    for (const std::wstring& line : log) page.Line(line);
    if (log.empty()) page.Line(kNone);

    // Each error line is the run time with its label, six blanks and the message.
    page.Heading(L"Errors");
    using A = CPrintout::Align;
    const std::vector<std::wstring> errors = linesOf(report.GetItemValue(CSVXHSReportXML::kError));
    if (!errors.empty()) page.Row({L"Run time (min)", L"Message"}, {A::Right, A::Left});
    for (const std::wstring& line : errors) {
        // The whole line is the message until a run time has been recognised, so a line of another
        // form is printed complete, with an empty time cell.
        std::wstring time, message = line;
        if (const size_t gap = line.find(L"      "); gap != std::wstring::npos) {
            const std::wstring label = plat::TrimRight(line.substr(0, gap));
            // The number is the last word before the gap. With "Time 12.50", six blanks and
            // "Leak", the label is "Time 12.50", the number "12.50" and the message "Leak"; the
            // word "Time" is dropped. A label without a blank is taken as the number itself.
            const size_t blank = label.find_last_of(L' ');
            const std::wstring number = blank == std::wstring::npos ? label : label.substr(blank + 1);
            if (plat::IsPlainDecimal(number)) {
                time = number;
                message = plat::Trim(line.substr(gap));
            }
        }
        page.Row({time, message}, {A::Right, A::Left});
    }
    if (errors.empty()) page.Line(kNone);
    return page.Text();
}

}  // namespace hsreport
