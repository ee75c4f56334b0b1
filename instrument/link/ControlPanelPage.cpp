// The control-panel page and the parser's BuildControlPanelHTML.
#include "ControlPanelPage.h"

#include <cstdint>

#include "CommadParser.h"
#include "ControllerResources.h"
#include "xmlmodel/SVXHSStatusXML.h"

namespace {

constexpr const wchar_t* kEol = L"\r\n";
// Compared exactly, including case, with the status document's TempTrapHi item. It is a value test
// and not display text, so it must not be translated; anything else, even an empty item, counts as
// an installed trap.
constexpr const wchar_t* kNotInstalled = L"NOT INSTALLED";

// The xml element with id StatusDetail loads the status values from a file beside the page. The
// page text itself therefore holds only labels and units, and the values are bound when the
// browser shows it.
constexpr const wchar_t* kHead =
    L"<html>\r\n"
    L"<head>\r\n"
    L"<meta name=\"vs_snapToGrid\" content=\"False\">\r\n"
    L"<title></title>\r\n"
    L"<meta name=\"vs_showGrid\" content=\"True\">\r\n"
    L"<meta name=\"FILENAME\" content=\"HSControlPanel.htm\">\r\n"
    L"<STYLE>\r\n"
    L".start { BACKGROUND: buttonface; COLOR: highlighttext }\r\n"
    L"LABEL { BACKGROUND: #dcdcdc; FONT: 8pt \"MS Sans Serif\" }\r\n"
    L"BODY { BACKGROUND: buttonface }\r\n"
    L"</STYLE>\r\n"
    L"<SCRIPT language=\"JavaScript\" src=\".\\Headspace.js\"></SCRIPT>\r\n"
    L"<meta name=\"GENERATOR\" content=\"Microsoft Visual Studio .NET 7.1\">\r\n"
    L"<meta name=\"vs_targetSchema\" content=\"http://schemas.microsoft.com/intellisense/ie5\">\r\n"
    L"<xml id=\"StatusDetail\" src=\".\\HS-StatusDetail-Current.xml\"></xml>\r\n"
    L"</head>\r\n"
    L"<body>\r\n";

constexpr const wchar_t* kTitleTableOpen =
    L"<table style=\"WIDTH: 352px; POSITION: static; HEIGHT: 27px\" cellSpacing=\"0\" cellPadding=\"0\" border=\"0\">"
    L"<tr><td align=\"center\" style=\"FONT-SIZE: 11pt; WIDTH: 354px; FONT-FAMILY: Arial, Sans-Serif\">";
constexpr const wchar_t* kTitleTableClose = L"</td></tr></table>\r\n";

// The dataSrc of this table must name the id of the xml element in kHead; inputs inside the table
// find their values through it. An input placed outside the table would need a dataSrc of its own.
constexpr const wchar_t* kFrameOpen =
    L"<div style=\"BORDER-RIGHT: thin inset; BORDER-TOP: thin inset; BORDER-LEFT: thin inset; WIDTH: 280px; "
    L"BORDER-BOTTOM: thin inset; POSITION: static; HEIGHT: 185px; BACKGROUND-COLOR: lightgrey\">\r\n"
    L"<table style=\"FONT-SIZE: 8pt; WIDTH: 352px; FONT-FAMILY: Arial, Sans-Serif; HEIGHT: 174px\" "
    L"dataSrc=\"#StatusDetail\" cellSpacing=\"0\" cellPadding=\"0\" border=\"0\">\r\n";
// Closes the table and div opened by kFrameOpen, then the body and html opened by kHead, so it has
// to be the last piece appended.
constexpr const wchar_t* kFrameClose = L"</table>\r\n</div>\r\n</body>\r\n</html>\r\n";

constexpr const wchar_t* kRadioStyle = L"FONT-SIZE: 5pt; WIDTH: 24px; FONT-FAMILY: Arial, Sans-Serif; HEIGHT: 15px";
constexpr const wchar_t* kInputStyle =
    L"FONT-SIZE: 8pt; WIDTH: 176px; FONT-FAMILY: Arial, Sans-Serif; HEIGHT: 18px; BACKGROUND-COLOR: #ccc; "
    L"TEXT-ALIGN: right";
constexpr const wchar_t* kStatusStyle =
    L"FONT-WEIGHT: normal; FONT-SIZE: 8pt; VERTICAL-ALIGN: baseline; OVERFLOW: hidden; COLOR: #000099; "
    L"FONT-FAMILY: Arial, Sans-Serif; LETTER-SPACING: normal; HEIGHT: 18px; BACKGROUND-COLOR: silver; "
    L"TEXT-ALIGN: left";
constexpr const wchar_t* kStatusTimeStyle =
    L"FONT-WEIGHT: normal; FONT-SIZE: 8pt; OVERFLOW: hidden; WIDTH: 44px; COLOR: #000099; "
    L"FONT-FAMILY: Arial, Sans-Serif; LETTER-SPACING: normal; HEIGHT: 18px; BACKGROUND-COLOR: silver; "
    L"TEXT-ALIGN: right";

// Only Pressure depends on the status document; the texts for Degrees and Minutes are the same on
// every page, and None gives an empty text.
enum class Unit { None, Pressure, Degrees, Minutes };

// One data row: label, bound status element, input id, unit cell.
struct DataRow {
    uint32_t label;
    // Written as the input's dataFld, so it must match an element name in the bound status XML.
    const wchar_t* field;
    const wchar_t* inputId;
    int size;
    const wchar_t* unitId;  // nullptr: no unit cell
    Unit unit;
    bool trapOnly;          // left out when the trap is not installed
};

// Array order is the order of the rows on the page.
const DataRow kDataRows[] = {
    {svxres::kPanelCurrentVial, L"CurrentVial", L"txtCurrentVial", 24, nullptr, Unit::None, false},
    {svxres::kPanelCarrierPressure, L"PPCColumn", L"txtCarrPressure", 24, L"tdUnitCP", Unit::Pressure, false},
    {svxres::kPanelVialPressure, L"PPCVial", L"txtVialPressure", 24, L"tdUnitVP", Unit::Pressure, true},
    {svxres::kPanelOvenTemperature, L"TempOven", L"txtOvenTemperature", 24, L"tdUnitOT", Unit::Degrees, false},
    {svxres::kPanelNeedleTemperature, L"TempNeedle", L"txtNeedleTemperature", 24, L"tdUnitNT", Unit::Degrees, false},
    {svxres::kPanelTransferLineTemperature, L"TempTransferLine", L"txtTransferLineTemperature", 24, L"tdUnitTLT",
     Unit::Degrees, false},
    {svxres::kPanelTrapTemperature, L"TempTrapHi", L"txtTrapTemperature", 24, L"tdUnitTT", Unit::Degrees, true},
    {svxres::kPanelPII, L"TimePII", L"txtPII", 16, L"tdUnitPII", Unit::Minutes, false},
};

// Resource text is escaped here once; callers append the result to the markup as it stands and
// must not escape it again.
std::wstring Label(uint32_t id) { return HtmlEscape(ControllerString(id)); }

// Leaves the second cell open for the inputs, so each call needs a matching CloseRow after them.
void OpenRow(std::wstring& page, uint32_t label) {
    page += L"<tr><td style=\"WIDTH: 143px\">&nbsp;&nbsp;";
    page += Label(label);
    page += L"</td><td style=\"WIDTH: 181px\">";
}

// The id, field and style go into the attributes unescaped, which holds because callers pass
// literals from this file. No value attribute is written, since dataFld supplies the content.
void AddInput(std::wstring& page, const wchar_t* id, const wchar_t* field, int size, const wchar_t* style) {
    page += L"<input id=\"";
    page += id;
    page += L"\" type=\"text\" readOnly size=\"";
    page += std::to_wstring(size);
    page += L"\" dataFld=\"";
    page += field;
    page += L"\" style=\"";
    page += style;
    page += L"\">";
}

// Ends the cell that OpenRow left open. With a null unitId the row has two cells and `unit` is
// ignored; otherwise `unit` must already be escaped.
void CloseRow(std::wstring& page, const wchar_t* unitId, const std::wstring& unit) {
    page += L"</td>";
    if (unitId != nullptr) {
        page += L"<td id=\"";
        page += unitId;
        page += L"\">";
        page += unit;
        page += L"</td>";
    }
    page += L"</tr>";
    page += kEol;
}

// The shared name RadioGroup lets the browser keep at most one button selected. The click handler
// ConvertPressure is not defined in the page text, so it has to come from the script that kHead
// loads.
void AddRadio(std::wstring& page, const wchar_t* id, const wchar_t* value, bool checked, uint32_t label) {
    page += L"<input type=\"radio\" name=\"RadioGroup\" id=\"";
    page += id;
    page += L"\" value=\"";
    page += value;
    page += L"\" style=\"";
    page += kRadioStyle;
    page += L"\" onclick=\"ConvertPressure(this)\"";
    if (checked) page += L" checked";
    page += L">";
    page += Label(label);
    page += L"&nbsp;&nbsp;";
}

}  // namespace

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Apostrophes pass through unchanged, so the result suits element text and double-quoted
// attributes, not single-quoted ones.
std::wstring HtmlEscape(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Joins the pieces in document order: head, title table, frame, unit row, data rows, status row,
// closing tags. A unit of "1" checks the kPa button and labels the pressure rows kPa; a text other
// than "0" or "1" checks neither button and leaves those unit cells present but empty. The unit
// and the trap rows are fixed when the page is built, so a later change of either needs a new
// page.
std::wstring BuildControlPanelPage(std::wstring_view pressureUnit, std::wstring_view trapTemperature) {
    const bool psi = pressureUnit == L"0";
    const bool kPa = pressureUnit == L"1";
    const bool trapInstalled = trapTemperature != kNotInstalled;
    const std::wstring pressure = psi ? Label(svxres::kPanelPsi) : kPa ? Label(svxres::kPanelKPa) : std::wstring();
    // The parentheses are added here, while the pressure and minutes texts are used just as the
    // resources give them.
    const std::wstring degrees = L"(" + Label(svxres::kPanelDegreesC) + L")";
    const std::wstring minutes = Label(svxres::kPanelMinutes);

    std::wstring page = kHead;
    page += kTitleTableOpen;
    page += Label(svxres::kPanelTitle);
    page += kTitleTableClose;
    page += kFrameOpen;

    OpenRow(page, svxres::kPanelPressureUnit);
    AddRadio(page, L"rdoPSIG", L"psi", psi, svxres::kPanelPsi);
    AddRadio(page, L"rdoKPA", L"kPa", kPa, svxres::kPanelKPa);
    CloseRow(page, nullptr, std::wstring());

    for (const DataRow& row : kDataRows) {
        // Without a trap, two of the eight rows drop out and six remain.
        if (row.trapOnly && !trapInstalled) continue;
        OpenRow(page, row.label);
        AddInput(page, row.inputId, row.field, row.size, kInputStyle);
        // The last alternative is a temporary, so the whole conditional yields a temporary string;
        // binding it to a const reference keeps it alive until the end of this loop pass.
        const std::wstring& unit = row.unit == Unit::Pressure  ? pressure
                                   : row.unit == Unit::Degrees ? degrees
                                   : row.unit == Unit::Minutes ? minutes
                                                               : std::wstring();
        CloseRow(page, row.unitId, unit);
    }

    // Built outside kDataRows because its one cell holds two inputs, the state and its time, each
    // with a style of its own; the minutes unit belongs to the time.
    OpenRow(page, svxres::kPanelStatus);
    AddInput(page, L"txtStatus", L"HSState", 20, kStatusStyle);
    AddInput(page, L"txtStatusTime", L"StateTime", 2, kStatusTimeStyle);
    CloseRow(page, L"tdUnitStatus", minutes);

    page += kFrameClose;
    return page;
}

// Reads only two items, the pressure unit and the high trap temperature, and replaces the whole of
// `*page`. The field mutex is not taken here, so a caller that must order these reads against the
// status handlers holds FieldMutex() around the call.
void CNQXSVXCommadParser::BuildControlPanelHTML(std::wstring* page) {
    if (!m_pStatusXML || page == nullptr) return;
    *page = BuildControlPanelPage(m_pStatusXML->GetItemValue(CSVXHSStatusXML::kPressureUnit),
                                  m_pStatusXML->GetItemValue(CSVXHSStatusXML::kTempTrapHi));
}
