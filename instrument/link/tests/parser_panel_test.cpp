// The control-panel page: parsed with libxml2's HTML parser and checked with
// XPath (radios, units, optional rows, bound fields), and one golden page.
#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CommadParser.h"
#include "ControlPanelPage.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"
#include "xmlmodel/SVXHSStatusXML.h"

namespace {

using St = CSVXHSStatusXML;

// A parsed page with XPath queries returning texts.
class Page {
public:
    // Keeps a UTF-8 copy of the page and parses that. Parser messages are silenced and network
    // access is off. If parsing fails, both pointers stay null and Parsed() returns false.
    explicit Page(const std::wstring& html) : m_html(plat::ToUtf8(html)) {
        m_doc = htmlReadMemory(m_html.data(), static_cast<int>(m_html.size()), nullptr, "UTF-8",
                               HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        if (m_doc != nullptr) m_xpath = xmlXPathNewContext(m_doc);
    }
    // The XPath context refers to the document, so it is released first.
    ~Page() {
        if (m_xpath != nullptr) xmlXPathFreeContext(m_xpath);
        if (m_doc != nullptr) xmlFreeDoc(m_doc);
    }
    // The class owns two raw libxml2 pointers; a copy would free them a second time.
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Tests assert this before any query, because the queries use the context without checking it.
    bool Parsed() const { return m_xpath != nullptr; }

    // The string value of every node the expression selects.
    std::vector<std::string> All(const std::string& expression) const {
        std::vector<std::string> values;
        xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), m_xpath);
        // A malformed expression yields one recognisable text, which then shows up in the failure
        // message of One().
        if (result == nullptr) return {"<bad xpath>"};
        // The node set may be null when nothing matches; the result is then an empty list.
        if (result->nodesetval != nullptr) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                // The returned text is a new allocation, so it is copied and then freed. For an
                // attribute it is the value, for an element the joined text of everything below
                // it, with entities already resolved.
                xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
                values.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
                xmlFree(text);
            }
        }
        xmlXPathFreeObject(result);
        return values;
    }
    size_t Count(const std::string& expression) const { return All(expression).size(); }
    // Demands exactly one match. With none or several it returns a text such as "<2 nodes>", so
    // comparing the value also checks that the node exists once.
    std::string One(const std::string& expression) const {
        const std::vector<std::string> values = All(expression);
        return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " nodes>";
    }

private:
    std::string m_html;
    htmlDocPtr m_doc = nullptr;
    xmlXPathContextPtr m_xpath = nullptr;
};

// Two no-break spaces (U+00A0) in UTF-8, the form in which libxml2 returns them.
constexpr const char* kNbsp2 = "\xC2\xA0\xC2\xA0";

// Both settings must be in place before the page is built, since they decide the radios, the units
// and the optional rows. The preset text would remain visible if the builder did not write its
// result.
std::wstring PageFor(const wchar_t* unit, const wchar_t* trap) {
    CNQXSVXCommadParser parser;
    parser.SetPressureUnit(unit);
    parser.GetStatusXML()->SetItemValue(St::kTempTrapHi, trap);
    std::wstring page = L"untouched";
    parser.BuildControlPanelHTML(&page);
    return page;
}

TEST(ParserPanel, HeadAndFrame) {
    Page page(PageFor(L"0", L"."));
    ASSERT_TRUE(page.Parsed());
    EXPECT_EQ(page.One("//meta[@name='vs_snapToGrid']/@content"), "False");
    EXPECT_EQ(page.One("//meta[@name='vs_showGrid']/@content"), "True");
    EXPECT_EQ(page.One("//meta[@name='FILENAME']/@content"), "HSControlPanel.htm");
    EXPECT_EQ(page.Count("//meta[@name='GENERATOR']"), 1u);
    EXPECT_EQ(page.Count("//meta[@name='vs_targetSchema']"), 1u);
    // An empty title element gives "", while a missing one would give "<0 nodes>".
    EXPECT_EQ(page.One("//title"), "");
    EXPECT_EQ(page.One("//script/@language"), "JavaScript");
    EXPECT_EQ(page.One("//script/@src"), ".\\Headspace.js");
    EXPECT_NE(page.One("//style").find("LABEL { BACKGROUND: #dcdcdc; FONT: 8pt \"MS Sans Serif\" }"), std::string::npos);
    EXPECT_EQ(page.One("//xml[@id='StatusDetail']/@src"), ".\\HS-StatusDetail-Current.xml");
    EXPECT_EQ(page.One("/html/body/table[1]//td[@align='center']"), "Strevora Headspace Sampler");
    // The name after the # is the id of the xml element checked above, so the two have to change
    // together.
    EXPECT_EQ(page.One("//div/table/@datasrc"), "#StatusDetail");
}

// A trap temperature of "250" brings in the two optional rows, so all nine rows are present.
TEST(ParserPanel, RowsAreBoundToTheStatusElements) {
    Page page(PageFor(L"0", L"250"));
    ASSERT_TRUE(page.Parsed());
    const struct {
        const char* label;
        const char* field;
        const char* id;
        const char* size;
        const char* unitId;
        const char* unit;
    } rows[] = {
        {"Current Vial #", "CurrentVial", "txtCurrentVial", "24", nullptr, nullptr},
        {"Carrier Pressure", "PPCColumn", "txtCarrPressure", "24", "tdUnitCP", "psi"},
        {"Vial Pressure", "PPCVial", "txtVialPressure", "24", "tdUnitVP", "psi"},
        {"Vial Oven Temperature", "TempOven", "txtOvenTemperature", "24", "tdUnitOT", "(\xC2\xB0" "C)"},
        {"Needle Temperature", "TempNeedle", "txtNeedleTemperature", "24", "tdUnitNT", "(\xC2\xB0" "C)"},
        {"Transfer Line Temperature", "TempTransferLine", "txtTransferLineTemperature", "24", "tdUnitTLT",
         "(\xC2\xB0" "C)"},
        {"Trap Temperature", "TempTrapHi", "txtTrapTemperature", "24", "tdUnitTT", "(\xC2\xB0" "C)"},
        {"PII", "TimePII", "txtPII", "16", "tdUnitPII", "min"},
        {"Status", "HSState", "txtStatus", "20", "tdUnitStatus", "min"},
    };
    const std::vector<std::string> labels = page.All("//div/table/tr/td[1]");
    // One more than the table above, for the pressure unit row at the top. It has to stop the
    // test, because the loop indexes labels without a further check.
    ASSERT_EQ(labels.size(), 1 + std::size(rows));
    EXPECT_EQ(labels[0], std::string(kNbsp2) + "Pressure Unit");
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        // XPath counts from 1 and the first row is the pressure unit, so rows[0] is tr[2], while
        // its label is labels[1].
        const std::string row = "//div/table/tr[" + std::to_string(i + 2) + "]";
        EXPECT_EQ(labels[i + 1], std::string(kNbsp2) + r.label);
        const std::string input = row + "/td[2]/input[@id='" + r.id + "']";
        EXPECT_EQ(page.One(input + "/@datafld"), r.field) << r.id;
        EXPECT_EQ(page.One(input + "/@type"), "text") << r.id;
        EXPECT_EQ(page.Count(input + "/@readonly"), 1u) << r.id;
        EXPECT_EQ(page.One(input + "/@size"), r.size) << r.id;
        // The vial number has no unit, and its row must then have no third cell at all.
        if (r.unitId != nullptr) {
            EXPECT_EQ(page.One(row + "/td[3]/@id"), r.unitId);
            EXPECT_EQ(page.One(row + "/td[3]"), r.unit) << r.unitId;
        } else {
            EXPECT_EQ(page.Count(row + "/td[3]"), 0u);
        }
    }
    EXPECT_EQ(page.One("//input[@id='txtStatusTime']/@datafld"), "StateTime");
    EXPECT_EQ(page.One("//input[@id='txtStatusTime']/@size"), "2");
    // The page only displays values, so no text field may be editable.
    EXPECT_EQ(page.Count("//input[@type='text' and not(@readonly)]"), 0u);
}

// "0" selects psi and "1" selects kPa. Any other text, including an empty one, checks neither
// radio and leaves the unit cells present but blank.
TEST(ParserPanel, RadiosAndUnitsFollowThePressureUnit) {
    const struct {
        const wchar_t* unit;
        size_t psiChecked, kPaChecked;
        const char* shown;
    } cases[] = {{L"0", 1, 0, "psi"}, {L"1", 0, 1, "kPa"}, {L"2", 0, 0, ""}, {L".", 0, 0, ""}, {L"", 0, 0, ""}};
    for (const auto& c : cases) {
        Page page(PageFor(c.unit, L"250"));
        ASSERT_TRUE(page.Parsed());
        const std::string unit(c.unit, c.unit + wcslen(c.unit));
        EXPECT_EQ(page.Count("//input[@type='radio' and @name='RadioGroup']"), 2u);
        EXPECT_EQ(page.One("//input[@id='rdoPSIG']/@value"), "psi");
        EXPECT_EQ(page.One("//input[@id='rdoKPA']/@value"), "kPa");
        EXPECT_EQ(page.One("//input[@id='rdoKPA']/@onclick"), "ConvertPressure(this)");
        // Counts the attribute itself, since its mere presence checks a radio whatever its value.
        EXPECT_EQ(page.Count("//input[@id='rdoPSIG']/@checked"), c.psiChecked) << unit;
        EXPECT_EQ(page.Count("//input[@id='rdoKPA']/@checked"), c.kPaChecked) << unit;
        EXPECT_EQ(page.One("//td[@id='tdUnitCP']"), c.shown) << unit;
        EXPECT_EQ(page.One("//td[@id='tdUnitVP']"), c.shown) << unit;
        EXPECT_EQ(page.One("//div/table/tr[1]/td[2]"), std::string("psi") + kNbsp2 + "kPa" + kNbsp2);
    }
}

// Without a trap the page drops the vial pressure and trap temperature rows: 10 rows become 8. The
// carrier pressure row stays and still follows the unit.
TEST(ParserPanel, NoTrapNoVialPressureOrTrapTemperatureRows) {
    Page page(PageFor(L"1", L"NOT INSTALLED"));
    ASSERT_TRUE(page.Parsed());
    EXPECT_EQ(page.Count("//input[@id='txtVialPressure']"), 0u);
    EXPECT_EQ(page.Count("//td[@id='tdUnitVP']"), 0u);
    EXPECT_EQ(page.Count("//input[@id='txtTrapTemperature']"), 0u);
    EXPECT_EQ(page.Count("//td[@id='tdUnitTT']"), 0u);
    EXPECT_EQ(page.Count("//div/table/tr"), 8u);
    EXPECT_EQ(page.One("//td[@id='tdUnitCP']"), "kPa");
}

// The ampersands of the new entities must not be escaped again: "<" becomes "&lt;", not
// "&amp;lt;".
TEST(ParserPanel, LabelsAreEscaped) {
    EXPECT_EQ(HtmlEscape(L"a<b>&\"c\""), L"a&lt;b&gt;&amp;&quot;c&quot;");
}

TEST(ParserPanel, GoldenPage) {
    const std::string path = SVX_LINK_TEST_DATA "/parser_control_panel.htm";
    const std::string golden = svxtest::ReadFile(path);
    ASSERT_FALSE(golden.empty()) << path;
    EXPECT_EQ(plat::ToUtf8(PageFor(L"0", L"250")), golden);
}

}  // namespace
