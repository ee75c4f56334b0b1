// The text builder allocates nothing: every append is a copy into the buffer
// that is part of the object, for the fixed element names of the documents as
// much as for names held as texts. Counted with this executable's own
// operator new (which is why this test has an executable of its own).
#include "xmlmodel/XMLDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "xmlmodel/PneumaticsXML.h"
#include "xmlmodel/TemperaturesXML.h"
#include "xmlmodel/TimesXML.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

// Counts the allocations made while it lives.
class AllocationCount {
public:
    AllocationCount() {
        g_allocations.store(0);
        g_counting.store(true);
    }
    ~AllocationCount() { g_counting.store(false); }
    long Count() const { return g_allocations.load(); }
};

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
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

}  // namespace
