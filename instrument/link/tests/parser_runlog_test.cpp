// The run-log reply, its summary and the post-run report, including the rule
// that keeps the newest error lines when the report would be too long.
#include <gtest/gtest.h>

#include <string>

#include "CommadParser.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSReportXML.h"
#include "xmlmodel/XMLDocument.h"

namespace {

std::string N(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c == L'\r' ? '|' : c == L'\0' ? '0' : static_cast<char>(c);
    return out;
}

class ParserRunLog : public ::testing::Test {
protected:
    void Log(const std::wstring& reply) { ASSERT_EQ(parser.Process_LOG_Response(reply), 0); }
    CNQXSVXCommadParser parser;
};

TEST_F(ParserRunLog, SummaryIsTheVialLineAndTheClosingLine) {
    const struct {
        std::wstring log;
        std::wstring summary;
    } cases[] = {
        {L"LOG Vial 12 A\rLOG B\rLOG C", L"Vial 12 A\rC"},
        {L"LOG Vial 3\rLOG A\rLOG Extended B", L"Vial 3\rA"},
        {L"LOG Extended", L"\rExtended"},
        {L"LOG Vial 1\rLOG Vial 2\rLOG End", L"Vial 2\rEnd"},
        {L"LOG A\rLOG B", L"\rB"},
        {L"", L"\r"},
        {L"\r\r\r", L"\r"},
        {L"\r\rLOG Vial 5\r\r\rLOG Done\r", L"Vial 5\rDone"},
        {L"LOG", L"\r"},                                   // a closing line too short for "LOG "
        {L"LOG Vial 4\rLOG A\x03LOG B", L"Vial 4\rB"},     // an ETX ends a line
        {L"LOG Vial 4\rLOG A\x03\x03LOG B", L"Vial 4\rA"}, // a NUL right after it ends the log
        {L"LOG Vial 7\rLOG A?garbage\rLOG Z", L"Vial 7\rA"},
        {L"?LOG Vial 7", L"\r"},
    };
    for (const auto& c : cases) {
        Log(c.log);
        EXPECT_EQ(parser.ParseRunLog(), c.summary) << N(c.log);
    }
}

TEST_F(ParserRunLog, DispatcherHandsLOGRepliesToTheHandler) {
    ASSERT_TRUE(parser.ProcessResponseCommand(L"LOG Vial 2\rLOG Done", kReplyLOG));
    EXPECT_EQ(parser.ParseRunLog(), L"Vial 2\rDone");
    EXPECT_FALSE(parser.ProcessResponseCommand(L"\r\r", kReplyLOG));
    EXPECT_EQ(parser.GetRunLog(), L"LOG Vial 2\rLOG Done");
}

TEST_F(ParserRunLog, ReplyIsKeptCutAtTheQuestionMarkWithETXAsNUL) {
    Log(L"LOG Vial 1\x03tail?rest");
    EXPECT_EQ(parser.GetRunLog(), std::wstring(L"LOG Vial 1\0tail", 15));
    EXPECT_EQ(parser.GetReportXML()->GetItemValue(CSVXHSReportXML::kLog), parser.GetRunLog());
    parser.ClearRunLog();
    EXPECT_EQ(parser.GetRunLog(), L"");
}

TEST_F(ParserRunLog, ReportCarriesFirmwareSerialVersionSummaryAndErrors) {
    ASSERT_TRUE(parser.ProcessResponseCommand(L"CN HS,Lark,SN42,FW 1.2,0", kReplyCN));
    Log(L"LOG Vial 12 A\rLOG B\rLOG C&<D>");
    std::wstring report;
    ASSERT_TRUE(parser.GetRunReport(&report, L"RunTime  1.2      Vial missing\r"));
    EXPECT_EQ(report,
              L"<SVXReport><FirmwareVersion>FW 1.2</FirmwareVersion><SerialNumber>SN42</SerialNumber>"
              L"<ICSVersion>3.3.1.0420</ICSVersion><Log>Vial 12 A\rC&amp;&lt;D&gt;</Log>"
              L"<Error>RunTime  1.2      Vial missing\r</Error></SVXReport>");
    // a second report without a new log gives the same summary
    std::wstring again;
    ASSERT_TRUE(parser.GetRunReport(&again, L"RunTime  1.2      Vial missing\r"));
    EXPECT_EQ(again, report);
    EXPECT_FALSE(parser.GetRunReport(nullptr, L""));
}

// The driver's error text: one line per queued message, each ending with CR.
std::wstring ErrorLines(int first, int count) {
    std::wstring text;
    for (int i = first; i < first + count; ++i) {
        text += L"RunTime  1.0      error line " + std::to_wstring(i) + L" " + std::wstring(60, L'x') + L"\r";
    }
    return text;
}

TEST_F(ParserRunLog, OldestErrorLinesGoWhenTheReportWouldOverflow) {
    Log(L"LOG Vial 1\rLOG End");
    const std::wstring errors = ErrorLines(0, 400);  // about 34,000 characters
    ASSERT_GT(errors.size(), static_cast<size_t>(CXMLDocument::kMaxTextLength));
    std::wstring report;
    ASSERT_TRUE(parser.GetRunReport(&report, errors));
    EXPECT_LE(report.size(), static_cast<size_t>(CXMLDocument::kMaxTextLength));
    EXPECT_NE(report.find(L"error line 399 "), std::wstring::npos) << "the newest line is kept";
    EXPECT_EQ(report.find(L"error line 0 "), std::wstring::npos) << "the oldest is dropped";
    // whole lines only, in their order, and as many as fit
    const size_t start = report.find(L"<Error>") + 7;
    const std::wstring kept = report.substr(start, report.find(L"</Error>") - start);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.rfind(L"RunTime  1.0      error line ", 0), 0u);
    EXPECT_EQ(kept.back(), L'\r');
    EXPECT_TRUE(errors.size() >= kept.size() && errors.compare(errors.size() - kept.size(), kept.size(), kept) == 0);
    const size_t lineLength = ErrorLines(399, 1).size();
    EXPECT_GT(report.size() + lineLength, static_cast<size_t>(CXMLDocument::kMaxTextLength))
        << "one more line would not have fitted";
    EXPECT_EQ(parser.GetReportXML()->GetItemValue(CSVXHSReportXML::kError), kept);

    // the next report with a short text is whole again
    ASSERT_TRUE(parser.GetRunReport(&report, ErrorLines(0, 2)));
    EXPECT_NE(report.find(L"error line 0 "), std::wstring::npos);
}

TEST_F(ParserRunLog, OneHugeErrorLineIsDroppedEntirely) {
    Log(L"LOG Vial 1\rLOG End");
    std::wstring report;
    ASSERT_TRUE(parser.GetRunReport(&report, std::wstring(20000, L'e')));
    EXPECT_NE(report.find(L"<Error></Error>"), std::wstring::npos);
}

TEST_F(ParserRunLog, ReportThatCannotBeWrittenHandsOutNothing) {
    // a run log whose summary alone is too long: no report at all
    Log(L"LOG Vial " + std::wstring(10600, L'v') + L"\rLOG End");
    std::wstring report = L"untouched";
    EXPECT_FALSE(parser.GetRunReport(&report, ErrorLines(0, 3)));
    EXPECT_EQ(report, L"untouched");
}

}  // namespace
