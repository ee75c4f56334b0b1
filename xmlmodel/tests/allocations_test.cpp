// Allocations in the XML library, counted and made to fail with this
// executable's own operator new (which is why these tests have an executable
// of their own):
//  - the text builder allocates nothing: every append is a copy into the buffer
//    that is part of the object, for the fixed element names of the documents
//    as much as for names held as texts;
//  - with the trace switched off a trace call allocates nothing either;
//  - a failing allocation never escapes the documents' Initialize and
//    TranslateToXML, nor the builder's GetText: they report failure.
#include "xmlmodel/XMLDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "xmlmodel/PneumaticsXML.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSReportXML.h"
#include "xmlmodel/SVXHSStatusXML.h"
#include "xmlmodel/TemperaturesXML.h"
#include "xmlmodel/TimesXML.h"
#include "xmlmodel/tests/MethodTexts.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
// While counting: the allocation with this number (1 = the next) fails; 0: none.
std::atomic<long> g_failAt{0};

// Counts the allocations made while it lives.
class AllocationCount {
public:
    explicit AllocationCount(long failAt = 0) {
        g_allocations.store(0);
        g_failAt.store(failAt);
        g_counting.store(true);
    }
    ~AllocationCount() {
        g_counting.store(false);
        g_failAt.store(0);
    }
    long Count() const { return g_allocations.load(); }
};

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        const long number = g_allocations.fetch_add(1) + 1;
        if (number == g_failAt.load()) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacement pair is malloc and free; the compiler cannot tell that from
// a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(XMLDocumentBuildAllocations, AppendsCopyIntoTheBuffer) {
    CXMLDocument doc;
    const std::wstring value = L"A&B<C>\x01" + std::wstring(100, L'x');
    const std::wstring heldName = L"ColumnFlowRate";
    long count = -1;
    {
        AllocationCount counter;
        doc.Clear();
        doc.StartElement(L"HSConfiguration");
        doc.AddElement(L"StopOnVialErrorStatus", value);
        doc.AddElement(heldName, value);
        doc.StartElement(heldName);
        doc.EndElement(heldName);
        doc.EndElement(L"HSConfiguration");
        count = counter.Count();
    }
    EXPECT_EQ(count, 0);
    std::wstring text;
    doc.GetText(text);
    EXPECT_EQ(text.rfind(L"<HSConfiguration><StopOnVialErrorStatus>A&amp;B&lt;C&gt;xx", 0), 0u);
}

TEST(XMLDocumentBuildAllocations, MethodSectionsWriteWithoutAllocating) {
    CXMLDocument doc;
    CTemperaturesXML temperatures(&doc);
    CTimesXML times(&doc);
    CPneumaticsXML pneumatics(&doc);
    for (int i = 0; i < temperatures.GetCount(); ++i) temperatures.SetItem(i, L"150.0");
    for (int i = 0; i < times.GetCount(); ++i) times.SetItem(i, L"12.50");
    for (int i = 0; i < CTimesXML::kEventCount; ++i) times.SetEventItem(i, L"0.50", L"1", L"1");
    for (int i = 0; i < pneumatics.GetCount(); ++i) pneumatics.SetItem(i, L"25.0");
    long count = -1;
    bool written = false;
    {
        AllocationCount counter;
        doc.Clear();
        written = temperatures.TranslateToXML() && times.TranslateToXML() && pneumatics.TranslateToXML();
        count = counter.Count();
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(count, 0);
    EXPECT_GT(doc.GetLength(), 1000);
}

// Tracing off costs one test of the switch: a fixed message is not even made
// into a text.
TEST(XMLDocumentBuildAllocations, TraceSwitchedOffBuildsNothing) {
    CNQXSVXCommon::m_bSVXHSExecutionTraceLog.store(0);
    long count = -1;
    {
        AllocationCount counter;
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Start Of: CConfigXMLBase::TranslateToXML()");
        count = counter.Count();
    }
    EXPECT_EQ(count, 0);
}

TEST(XMLAllocationFailure, GetTextReportsFailureAndLeavesTheOutput) {
    CXMLDocument doc;
    doc.StartElement(L"r");
    doc.AddElement(L"v", std::wstring(5000, L'x'));
    std::wstring out = L"kept";
    bool result = true;
    {
        AllocationCount failing(1);
        EXPECT_NO_THROW(result = doc.GetText(out));
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(out, L"kept");
    EXPECT_TRUE(doc.GetText(out));
    EXPECT_EQ(out, L"<r><v>" + std::wstring(5000, L'x') + L"</v>");
}

// Every allocation of a full read and write is made to fail in turn: the
// operation reports false (or, where the failing allocation did not matter,
// true) and never throws; once nothing fails, the text is right again.
template <typename Document>
void SweepAllocationFailures(const std::wstring& text) {
    long total = 0;
    {
        Document doc;
        AllocationCount counter;
        std::wstring out;
        ASSERT_TRUE(doc.Initialize(text.c_str(), L""));
        ASSERT_TRUE(doc.TranslateToXML(&out, L""));
        total = counter.Count();
    }
    ASSERT_GT(total, 0);
    for (long failAt = 1; failAt <= total; ++failAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << failAt << " of " << total);
        Document doc;
        std::wstring out;
        {
            AllocationCount failing(failAt);
            EXPECT_NO_THROW({
                if (doc.Initialize(text.c_str(), L"")) doc.TranslateToXML(&out, L"");
            });
        }
        std::wstring again;
        ASSERT_TRUE(doc.Initialize(text.c_str(), L""));
        ASSERT_TRUE(doc.TranslateToXML(&again, L""));
        EXPECT_EQ(again, text);
    }
}

TEST(XMLAllocationFailure, NeverEscapesTheConfigurationWithTheTraceOn) {
    svxxmltest::TraceCapture trace;  // the trace writer's allocations fail as well
    SweepAllocationFailures<CSVXHSConfigXML>(svxxmltest::kFullConfig);
}

TEST(XMLAllocationFailure, NeverEscapesTheMethodStatusAndReport) {
    const std::wstring status =
        L"<HSStatus><HSState>5</HSState><CurrentVial>12</CurrentVial><StateTime>3.5</StateTime>"
        L"<TempNeedle>150</TempNeedle><TempTransferLine>160</TempTransferLine><TempOven>80</TempOven>"
        L"<TempTrapHi>280</TempTrapHi><TimePII>0.2</TimePII><PPCColumn>25.1</PPCColumn>"
        L"<PPCInjection>25.2</PPCInjection><PPCVial>25.3</PPCVial><PPCDesorb>25.4</PPCDesorb>"
        L"<PressureUnit>1</PressureUnit><HSErrno>0</HSErrno></HSStatus>";
    SweepAllocationFailures<CSVXHSMethodXML>(svxxmltest::kFullMethod);
    SweepAllocationFailures<CSVXHSStatusXML>(status);
    SweepAllocationFailures<CSVXHSReportXML>(L"<SVXReport><Log>run &amp; done</Log></SVXReport>");
}

}  // namespace
