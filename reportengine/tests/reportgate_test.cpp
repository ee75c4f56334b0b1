// HSReportEngine loaded as the bridge loads it: ReportGate's printable texts of
// the XML model's own documents (golden texts), notices for texts that are not
// documents of their kind, dispose and the trace line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/Files.h"
#include "platform/Managed.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "reportengine/IReportGate.h"
#include "reportengine/tests/ReportDocuments.h"
#include "testsupport/TestSupport.h"
#include "xmlmodel/NQXSVXCommon.h"

using namespace plat;
using namespace hsreporttest;
using hsreport::IReportGate;

namespace {

// Golden files are found through a directory fixed at build time, so the tests do not depend on
// the working directory.
std::string GoldenPath(const std::string& name) { return std::string(SVX_REPORTENGINE_GOLDEN_DIR) + "/" + name; }

// The printable text with LF line ends; every line must end with CR LF.
std::string WithLf(const std::wstring& text) {
    // Every CR LF pair and then every lone LF is taken out, so a CR that is still there stood
    // outside a line end: "a\rb\r\n" shrinks to "a\rb" and fails.
    EXPECT_EQ(ReplaceAll(ReplaceAll(text, L"\r\n", L""), L"\n", L"").find(L'\r'), std::wstring::npos)
        << "a CR outside a line end";
    // Once the pairs are gone, a remaining LF had no CR before it. Both checks are EXPECTs, so a
    // bad line end still lets the text be compared.
    EXPECT_EQ(ReplaceAll(text, L"\r\n", L"").find(L'\n'), std::wstring::npos) << "a line end without CR";
    return ToUtf8(ReplaceAll(text, L"\r\n", L"\n"));
}

// Compares with the golden file; SVX_UPDATE_GOLDEN=1 rewrites it instead.
void ExpectGolden(const std::wstring& text, const std::string& name) {
    // Converted before the update switch is looked at, so the line end checks also run while
    // golden files are being rewritten.
    const std::string actual = WithLf(text);
    if (const char* update = std::getenv("SVX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        // Binary mode writes the LF bytes as they are, which is what the comparison reads back.
        // Nothing is compared on this path.
        std::ofstream(GoldenPath(name), std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, svxtest::ReadFile(GoldenPath(name))) << "golden " << name;
}

class ReportEngine : public ::testing::Test {
protected:
    void SetUp() override {
        const clr::Assembly& assembly = clr::Assembly::LoadFrom(FromUtf8(SVX_REPORTENGINE_PATH));
        ASSERT_EQ(assembly.FullName(), hsreport::kAssemblyName);
        m_object = assembly.CreateInstance(hsreport::kReportGateType);
        m_gate = clr::As<IReportGate>(m_object.get());
        ASSERT_NE(m_gate, nullptr);
    }
    FixedClock m_clock;
    svxtest::ScopedMemoryRegistry m_registry;  // a gate reads the trace switch as it is made
    std::shared_ptr<clr::Object> m_object;
    IReportGate* m_gate = nullptr;
};

// The whole printout counts here, including blanks and column widths; the tests below look for
// single lines only.
TEST_F(ReportEngine, GoldenTextsOfFilledDocuments) {
    ExpectGolden(m_gate->GetPrintableMethod(FilledMethod()), "method.txt");
    ExpectGolden(m_gate->GetPrintableConfiguration(FilledConfiguration()), "configuration.txt");
    ExpectGolden(m_gate->GetPrintablePostRunReport(FilledReport()), "postrunreport.txt");
}

// A document straight from its constructor is still a document of its kind: it prints its items
// and "(none)" for empty lists, not the notice that an empty text gets.
TEST_F(ReportEngine, FreshDocumentsPrintEveryItemAsNotSet) {
    const std::wstring method = m_gate->GetPrintableMethod(FreshMethod());
    ExpectGolden(method, "method-fresh.txt");
    EXPECT_EQ(method.find(L"\u00b0C"), std::wstring::npos) << "no unit beside a value that is not set";
    const std::wstring config = m_gate->GetPrintableConfiguration(FreshConfiguration());
    EXPECT_NE(config.find(L"  Carrier gas               not set\r\n"), std::wstring::npos) << ToUtf8(config);
    const std::wstring report = m_gate->GetPrintablePostRunReport(FreshReport());
    EXPECT_NE(report.find(L"Run log\r\n-------\r\n  (none)\r\n"), std::wstring::npos) << ToUtf8(report);
    EXPECT_NE(report.find(L"Errors\r\n------\r\n  (none)\r\n"), std::wstring::npos) << ToUtf8(report);
}

// Units come from the document's own items. The same pressure, 25.0, is printed first with kPa and
// then bare, with nothing changed but the unit item.
TEST_F(ReportEngine, UnitsFollowTheDocument) {
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(svxtest::kSampleMethod, L""));
    method.SetConfigItem(1, L"0");   // kPa
    method.SetOptionsItem(0, L"1");  // inject by volume
    method.SetTimesItem(3, L"2.5");
    const std::wstring text = m_gate->GetPrintableMethod(TextOf(method));
    EXPECT_NE(text.find(L"  Column     25.0  kPa\r\n"), std::wstring::npos) << ToUtf8(text);
    EXPECT_NE(text.find(L"  Inject               0.05  mL\r\n"), std::wstring::npos) << ToUtf8(text);
    EXPECT_NE(text.find(L"  Injected volume      2500  \u00b5L\r\n"), std::wstring::npos) << ToUtf8(text);
    EXPECT_NE(text.find(L"  Inject mode           Volume\r\n"), std::wstring::npos) << ToUtf8(text);

    method.SetConfigItem(1, L"7");  // a unit the sampler does not have
    const std::wstring unknown = m_gate->GetPrintableMethod(TextOf(method));
    // The CR LF directly after the number shows that an unknown code leaves neither a unit nor
    // trailing blanks.
    EXPECT_NE(unknown.find(L"  Column     25.0\r\n"), std::wstring::npos) << ToUtf8(unknown);
}

TEST_F(ReportEngine, ErrorLinesWithoutTheRunTimeFormatKeepTheirWholeText) {
    CSVXHSReportXML report;
    // Only the first line has the driver's format, so it is split into time and message; the
    // second goes whole into the message column with the time column blank.
    report.SetItemValue(CSVXHSReportXML::kError, L"RunTime  2.0      Needle blocked\rno time here\r\r");
    const std::wstring text = m_gate->GetPrintablePostRunReport(TextOf(report));
    EXPECT_NE(text.find(L"  Run time (min)  Message\r\n"
                        L"             2.0  Needle blocked\r\n"
                        L"                  no time here\r\n"),
              std::wstring::npos)
        << ToUtf8(text);
}

TEST_F(ReportEngine, TextsThatAreNotDocumentsOfTheirKindGiveANotice) {
    struct Case {
        const char* name;
        // A pointer to the print method, so that one loop can run the cases of all three kinds.
        std::wstring (IReportGate::*print)(const std::wstring&);
        std::wstring xml;
        const wchar_t* notice;
    } const cases[] = {
        {"empty method", &IReportGate::GetPrintableMethod, L"", L"No instrument method was given."},
        {"not XML", &IReportGate::GetPrintableMethod, L"<HSMethod><RunVial>", L"The text is not an instrument method"},
        {"configuration as method", &IReportGate::GetPrintableMethod, FilledConfiguration(),
         L"The text is not an instrument method"},
        {"method as configuration", &IReportGate::GetPrintableConfiguration, L"<HSMethod></HSMethod>",
         L"The text is not an instrument configuration"},
        {"empty configuration", &IReportGate::GetPrintableConfiguration, L"", L"No instrument configuration was given."},
        {"method as report", &IReportGate::GetPrintablePostRunReport, FilledMethod(),
         L"The text is not a post-run report"},
        {"plain words as report", &IReportGate::GetPrintablePostRunReport, L"hello", L"The text is not a post-run report"},
        {"empty report", &IReportGate::GetPrintablePostRunReport, L"", L"No post-run report was given."},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, as all cases fail on the same lines.
        SCOPED_TRACE(c.name);
        std::wstring text;
        // A wrong text must come back as a printout, not as an exception. If one is thrown, the
        // ASSERT ends the whole test and the later cases do not run.
        ASSERT_NO_THROW(text = (m_gate->*c.print)(c.xml));
        // The notice is a printout of its own: a heading, its underline, then the message indented
        // by two blanks.
        EXPECT_NE(text.find(L"Nothing to print\r\n----------------\r\n  "), std::wstring::npos) << ToUtf8(text);
        EXPECT_NE(text.find(c.notice), std::wstring::npos) << ToUtf8(text);
    }
}

TEST_F(ReportEngine, ValuesWithLineBreaksStayOnTheirLine) {
    CSVXHSMethodXML method;
    ASSERT_TRUE(method.Initialize(svxtest::kSampleMethod, L""));
    // The LF and the tab must each come out as one blank, or the value would break its line or
    // shift out of its column.
    method.SetInstrInfoItem(0, L"HS\nHeron\t7");
    const std::wstring text = m_gate->GetPrintableMethod(TextOf(method));
    EXPECT_NE(text.find(L"  Instrument        HS Heron 7\r\n"), std::wstring::npos) << ToUtf8(text);
}

TEST_F(ReportEngine, ADisposedGateRefusesWork) {
    // The gate is disposed through another interface of the same object. m_object still owns it,
    // so m_gate can be called afterwards.
    clr::IDisposable* disposable = clr::As<clr::IDisposable>(m_object.get());
    ASSERT_NE(disposable, nullptr);
    disposable->Dispose();
    EXPECT_THROW(m_gate->GetPrintableMethod(FilledMethod()), clr::Exception);
    // On a live gate an empty text gives a notice, so an exception here comes from the disposal
    // and not from the text.
    EXPECT_THROW(m_gate->GetPrintableConfiguration(L""), clr::Exception);
    EXPECT_THROW(m_gate->GetPrintablePostRunReport(L""), clr::Exception);
}

// The engine follows the host's switch on its own, as a gate is made: in a
// process where nothing else turned the XML library's switch on (a driver's).
TEST_F(ReportEngine, PrintToTraceFollowsTheHostsSwitchAsTheGateIsMade) {
    svxtest::ScopedHostFolder host;
    const clr::Assembly& assembly = clr::Assembly::LoadFrom(FromUtf8(SVX_REPORTENGINE_PATH));
    const auto gateWithSwitch = [&](const wchar_t* value) {
        EXPECT_EQ(reg::SetString(reg::Root::LocalMachine, L"SOFTWARE\\Waters\\Instruments", L"SVXHSExecutionTraceLog",
                                 value),
                  reg::Status::Ok);
        return assembly.CreateInstance(hsreport::kReportGateType);
    };
    CNQXSVXCommon::m_bSVXHSExecutionTraceLog = 0;
    const std::shared_ptr<clr::Object> on = gateWithSwitch(L"1");
    const std::shared_ptr<clr::Object> off = gateWithSwitch(L"0");
    clr::As<IReportGate>(on.get())->PrintToTrace(L"Entering PrintMethod");
    clr::As<IReportGate>(off.get())->PrintToTrace(L"not written while the switch is off");
    // The library's own switch plays no part in the engine's lines.
    CNQXSVXCommon::m_bSVXHSExecutionTraceLog = 1;
    clr::As<IReportGate>(off.get())->PrintToTrace(L"not written either");
    CNQXSVXCommon::m_bSVXHSExecutionTraceLog = 0;
    const std::string trace = svxtest::ReadFile(host.File("SVXHSExecutionLog.txt"));
    EXPECT_NE(trace.find("::HSReportEngine: Entering PrintMethod\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("not written"), std::string::npos) << trace;
}

}  // namespace
