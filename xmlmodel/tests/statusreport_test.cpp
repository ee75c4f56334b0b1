// CSVXHSStatusXML and CSVXHSReportXML: golden texts, items, round trips,
// escaping and the size limit.
#include "xmlmodel/SVXHSReportXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Files.h"
#include "platform/Text.h"
#include "xmlmodel/tests/MethodTexts.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

// Holds all fourteen items in index order, each still at ".". EveryItemAlwaysWritten derives its
// expected texts from this one, so a new or reordered item has to be entered here too.
const std::wstring kFreshStatus =
    L"<HSStatus><HSState>.</HSState><CurrentVial>.</CurrentVial><StateTime>.</StateTime>"
    L"<TempNeedle>.</TempNeedle><TempTransferLine>.</TempTransferLine><TempOven>.</TempOven>"
    L"<TempTrapHi>.</TempTrapHi><TimePII>.</TimePII><PPCColumn>.</PPCColumn><PPCInjection>.</PPCInjection>"
    L"<PPCVial>.</PPCVial><PPCDesorb>.</PPCDesorb><PressureUnit>.</PressureUnit><HSErrno>.</HSErrno></HSStatus>";

// Builds with an empty path, so nothing goes to disk. The output starts with a marker: a call that
// reports success without writing would hand back "untouched" and fail the caller's comparison.
// The check here is not fatal, so the caller still gets a string after a failure.
template <typename Document>
std::wstring Translate(Document& doc) {
    std::wstring out = L"untouched";
    EXPECT_TRUE(doc.TranslateToXML(&out, L""));
    return out;
}

TEST(StatusDocument, EveryItemAlwaysWritten) {
    CSVXHSStatusXML status;
    EXPECT_EQ(Translate(status), kFreshStatus);
    EXPECT_EQ(status.SetItemValue(CSVXHSStatusXML::kHSState, kSvxNotInitialized), 0);
    // An empty string counts as a value: the element stays, with nothing between its tags.
    EXPECT_EQ(status.SetItemValue(CSVXHSStatusXML::kHSErrno, L""), 0);
    EXPECT_EQ(status.SetItemValue(CSVXHSStatusXML::kTempOven, L"80.5"), 0);
    std::wstring expected = svxxmltest::WithValue(kFreshStatus, L"HSState", kSvxNotInitialized);
    expected = svxxmltest::WithValue(expected, L"HSErrno", L"");
    expected = svxxmltest::WithValue(expected, L"TempOven", L"80.5");
    EXPECT_EQ(Translate(status), expected);
}

TEST(StatusDocument, ItemsAndRoundTrip) {
    CSVXHSStatusXML status;
    // Ten times the index gives every item its own value, so a mixed-up index shows: item 10 must
    // read back as "100" and item 13 as "130".
    for (int i = 0; i < CSVXHSStatusXML::kCount; ++i) EXPECT_EQ(status.SetItemValue(i, std::to_wstring(i * 10)), 0);
    // Valid indexes run from 0 to 13. Outside them the setter returns -1 and the getter gives an
    // empty string.
    EXPECT_EQ(status.SetItemValue(14, L"x"), -1);
    EXPECT_EQ(status.SetItemValue(-1, L"x"), -1);
    EXPECT_EQ(status.GetItemValue(14), L"");
    EXPECT_EQ(status.GetItemValue(CSVXHSStatusXML::kPPCVial), L"100");
    const std::wstring built = Translate(status);

    CSVXHSStatusXML reread;
    ASSERT_TRUE(reread.Initialize(built.c_str(), L""));
    EXPECT_EQ(reread.GetItemValue(CSVXHSStatusXML::kHSErrno), L"130");
    EXPECT_EQ(Translate(reread), built);

    // A second Initialize on the same object replaces just the items present in the text.
    // CurrentVial is absent here and so still has the "10" from the earlier read.
    ASSERT_TRUE(reread.Initialize(L"<HSStatus><HSState>5</HSState></HSStatus>", L""));
    EXPECT_EQ(reread.GetItemValue(CSVXHSStatusXML::kHSState), L"5");
    EXPECT_EQ(reread.GetItemValue(CSVXHSStatusXML::kCurrentVial), L"10");  // kept
    // A different root element is refused, and a null text with an empty path leaves nothing to
    // read from.
    EXPECT_FALSE(reread.Initialize(L"<SVXReport/>", L""));
    EXPECT_FALSE(reread.Initialize(nullptr, L""));
}

TEST(StatusDocument, FullySetGolden) {
    // Ordered by item index, because the loop below uses the index for both the item and the
    // array. The array therefore needs an entry for each of the kCount items.
    const wchar_t* values[] = {L"5", L"12", L"3.5", L"150", L"160", L"80", L"280",
                               L"0.2", L"25.1", L"25.2", L"25.3", L"25.4", L"1", L"0"};
    CSVXHSStatusXML status;
    for (int i = 0; i < CSVXHSStatusXML::kCount; ++i) status.SetItemValue(i, values[i]);
    EXPECT_EQ(Translate(status),
              L"<HSStatus><HSState>5</HSState><CurrentVial>12</CurrentVial><StateTime>3.5</StateTime>"
              L"<TempNeedle>150</TempNeedle><TempTransferLine>160</TempTransferLine><TempOven>80</TempOven>"
              L"<TempTrapHi>280</TempTrapHi><TimePII>0.2</TimePII><PPCColumn>25.1</PPCColumn>"
              L"<PPCInjection>25.2</PPCInjection><PPCVial>25.3</PPCVial><PPCDesorb>25.4</PPCDesorb>"
              L"<PressureUnit>1</PressureUnit><HSErrno>0</HSErrno></HSStatus>");
}

TEST(ReportDocument, FullySetGoldenAndRoundTrip) {
    const wchar_t* values[] = {L"2.10", L"SN-1042", L"1.4", L"vial 1 injected", L"none"};
    CSVXHSReportXML report;
    for (int i = 0; i < CSVXHSReportXML::kCount; ++i) report.SetItemValue(i, values[i]);
    const std::wstring full =
        L"<SVXReport><FirmwareVersion>2.10</FirmwareVersion><SerialNumber>SN-1042</SerialNumber>"
        L"<ICSVersion>1.4</ICSVersion><Log>vial 1 injected</Log><Error>none</Error></SVXReport>";
    EXPECT_EQ(Translate(report), full);
    CSVXHSReportXML reread;
    ASSERT_TRUE(reread.Initialize(full.c_str(), L""));
    for (int i = 0; i < CSVXHSReportXML::kCount; ++i) EXPECT_EQ(reread.GetItemValue(i), values[i]);
    EXPECT_EQ(Translate(reread), full);
    EXPECT_FALSE(reread.Initialize(L"<HSStatus/>", L""));
}

TEST(ReportDocument, OnlySetItemsWritten) {
    CSVXHSReportXML report;
    // Unlike the status document, a report leaves out items that were not set, although the getter
    // returns kSvxNotInitialized for them.
    EXPECT_EQ(Translate(report), L"<SVXReport></SVXReport>");
    EXPECT_EQ(report.GetItemValue(CSVXHSReportXML::kLog), kSvxNotInitialized);
    EXPECT_EQ(report.SetItemValue(CSVXHSReportXML::kLog, L"run ok"), 0);
    EXPECT_EQ(Translate(report), L"<SVXReport><Log>run ok</Log></SVXReport>");
    EXPECT_EQ(report.SetItemValue(5, L"x"), -1);
    EXPECT_EQ(report.GetItemValue(5), L"");
    // The firmware version is set after the log yet written before it: the output follows the item
    // index, not the order of the calls. The error set to an empty string counts as set and gives
    // an empty element.
    report.SetItemValue(CSVXHSReportXML::kFirmwareVersion, L"2.10");
    report.SetItemValue(CSVXHSReportXML::kError, L"");
    EXPECT_EQ(Translate(report),
              L"<SVXReport><FirmwareVersion>2.10</FirmwareVersion><Log>run ok</Log><Error></Error></SVXReport>");
}

TEST(ReportDocument, RunLogWithReservedAndControlCharactersParsesAgain) {
    CSVXHSReportXML report;
    const std::wstring log = L"vial 3 < 5 & pressure > 10\r\n\x1B[0mstep\x04 done\n";
    report.SetItemValue(CSVXHSReportXML::kLog, log);
    const std::wstring built = Translate(report);
    // The escape character and \x04 are dropped, but the printable "[0m" after the escape stays.
    // The "\r\n" is written as it is.
    EXPECT_EQ(built, L"<SVXReport><Log>vial 3 &lt; 5 &amp; pressure &gt; 10\r\n[0mstep done\n</Log></SVXReport>");
    CSVXHSReportXML reread;
    ASSERT_TRUE(reread.Initialize(built.c_str(), L""));
    // Reading alters white space: XML parsing turns "\r\n" into "\n", and the newline at the end
    // is trimmed off the value.
    EXPECT_EQ(reread.GetItemValue(CSVXHSReportXML::kLog), L"vial 3 < 5 & pressure > 10\n[0mstep done");
}

TEST(ReportDocument, RunLogAtTheSizeLimit) {
    svxxmltest::TraceCapture trace;
    // "<SVXReport><Log>" + log + "</Log></SVXReport>" is 34 characters plus the log.
    const size_t room = CXMLDocument::kMaxTextLength - 34;
    CSVXHSReportXML report;
    // room - 1 plus five is room + 4, so the whole text would have 10503 characters against the
    // limit of 10499.
    report.SetItemValue(CSVXHSReportXML::kLog, std::wstring(room - 1, L'x') + L"&");  // "&" counts as five
    std::wstring out = L"untouched";
    EXPECT_FALSE(report.TranslateToXML(&out, L""));
    // A failed build leaves the caller's string alone.
    EXPECT_EQ(out, L"untouched");
    EXPECT_EQ(trace.Messages(), std::vector<std::string>{"XML Doc Size Overflow."});
    // room - 5 plus five is exactly room, and a text of exactly the maximum length is still
    // accepted.
    report.SetItemValue(CSVXHSReportXML::kLog, std::wstring(room - 5, L'x') + L"&");
    ASSERT_TRUE(report.TranslateToXML(&out, L""));
    EXPECT_EQ(out.size(), static_cast<size_t>(CXMLDocument::kMaxTextLength));
    EXPECT_FALSE(report.TranslateToXML(nullptr, L""));
}

// With a path the text is also saved; the file reads back into a new document.
template <typename Document>
void ExpectSavedAndReread(const std::wstring& value) {
    svxtest::TempDir dir;
    const std::wstring path = dir.WFile("document.xml");
    Document doc;
    // Item 1 is CurrentVial in the status and SerialNumber in the report, so one helper serves
    // both types.
    doc.SetItemValue(1, value);
    const std::wstring built = Translate(doc);
    EXPECT_FALSE(plat::FileExists(path));
    std::wstring saved;
    ASSERT_TRUE(doc.TranslateToXML(&saved, path));
    EXPECT_EQ(saved, built);
    ASSERT_TRUE(plat::FileExists(path));
    Document reread;
    // A null text makes Initialize take its input from the path.
    ASSERT_TRUE(reread.Initialize(nullptr, path));
    EXPECT_EQ(reread.GetItemValue(1), value);
    EXPECT_EQ(Translate(reread), built);
}

TEST(StatusAndReportFiles, SavedWithAPathAndReadBack) {
    // The values mix characters outside ASCII with ones that need escaping, so both the file
    // encoding and the entity references must survive the round trip.
    ExpectSavedAndReread<CSVXHSStatusXML>(L"Vial é € & <12>");
    ExpectSavedAndReread<CSVXHSReportXML>(L"SN é € & <12>");
}

TEST(StatusDocument, OverlongValueFailsWithoutHandingOut) {
    svxxmltest::TraceCapture trace;
    CSVXHSStatusXML status;
    // The value alone uses up the whole limit, so no room is left for any tag.
    status.SetItemValue(CSVXHSStatusXML::kStateTime, std::wstring(CXMLDocument::kMaxTextLength, L'1'));
    std::wstring out = L"untouched";
    EXPECT_FALSE(status.TranslateToXML(&out, L""));
    EXPECT_EQ(out, L"untouched");
    EXPECT_TRUE(trace.Contains("XML Doc Size Overflow."));
}

}  // namespace
