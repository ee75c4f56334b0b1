// Result codes, GUIDs, BSTRs, task memory, VARIANT, initialisation and class
// identifiers.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/tests/ComLeakCheck.h"
#include "testsupport/TestSupport.h"

using namespace plat;

namespace {

// Each test body runs between two readings of the BSTR and task memory counters, so it must free
// whatever it allocates, even where freeing is not what it checks. A test that frees wrongly has
// to declare how often through ExpectInvalidFrees, because the default expectation is zero.
class ComBasics : public svxtest::ComLeakCheck {};

TEST_F(ComBasics, ResultCodesHaveTheWindowsValues) {
    struct Case { HRESULT hr; uint32_t value; };
    const Case cases[] = {
        {S_OK, 0}, {S_FALSE, 1},
        {E_NOTIMPL, 0x80004001}, {E_NOINTERFACE, 0x80004002}, {E_POINTER, 0x80004003},
        {E_FAIL, 0x80004005}, {E_OUTOFMEMORY, 0x8007000E}, {E_INVALIDARG, 0x80070057},
        {CLASS_E_NOAGGREGATION, 0x80040110}, {CLASS_E_CLASSNOTAVAILABLE, 0x80040111},
        {REGDB_E_CLASSNOTREG, 0x80040154}, {CO_E_CLASSSTRING, 0x800401F3},
        {SELFREG_E_TYPELIB, 0x80040200}, {SELFREG_E_CLASS, 0x80040201},
        {DISP_E_MEMBERNOTFOUND, 0x80020003}, {DISP_E_TYPEMISMATCH, 0x80020005},
        {DISP_E_UNKNOWNNAME, 0x80020006}, {DISP_E_BADPARAMCOUNT, 0x8002000E},
        {E_ABORT, 0x80004004}, {E_UNEXPECTED, 0x8000FFFF}, {E_ACCESSDENIED, 0x80070005},
        {REGDB_E_READREGDB, 0x80040150}, {REGDB_E_WRITEREGDB, 0x80040151},
        {CO_E_NOTINITIALIZED, 0x800401F0}, {CO_E_DLLNOTFOUND, 0x800401F8}, {CO_E_ERRORINDLL, 0x800401F9},
        {DISP_E_UNKNOWNINTERFACE, 0x80020001}, {DISP_E_PARAMNOTFOUND, 0x80020004},
        {DISP_E_NONAMEDARGS, 0x80020007}, {DISP_E_BADVARTYPE, 0x80020008}, {DISP_E_EXCEPTION, 0x80020009},
        {DISP_E_OVERFLOW, 0x8002000A}, {DISP_E_BADINDEX, 0x8002000B}, {DISP_E_PARAMNOTOPTIONAL, 0x8002000F},
        {TYPE_E_REGISTRYACCESS, 0x8002801C}, {TYPE_E_LIBNOTREGISTERED, 0x8002801D},
        {HRESULT_MOD_NOT_FOUND, 0x8007007E},
    };
    // The cast brings both sides to the unsigned form of the table, where a failure code has its
    // top bit set, as in 0x80004005.
    for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(c.hr), c.value) << std::hex << c.value;
    EXPECT_TRUE(FAILED(E_FAIL));
    // S_FALSE is 1 and still a success, so comparing with S_OK is stricter than SUCCEEDED.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    // The Win32 code goes into the low 16 bits below 0x80070000, so 5 becomes 0x80070005.
    EXPECT_EQ(HResultFromWin32(5), E_ACCESSDENIED);
    EXPECT_EQ(FormatHResult(SELFREG_E_TYPELIB), L"0x80040200");
    EXPECT_EQ(FormatHResult(S_OK), L"0x00000000");
}

TEST_F(ComBasics, GuidTextRoundTripsInTheRegistryForm) {
    // The text is parsed in a constant expression and in lower case, while GuidToString writes
    // upper case.
    constexpr GUID g = MakeGuid("{c1ab5137-0e79-44a9-ae68-8647e5d837b9}");
    EXPECT_EQ(g.Data1, 0xC1AB5137u);
    EXPECT_EQ(g.Data2, 0x0E79);
    EXPECT_EQ(g.Data3, 0x44A9);
    // Data4 takes the last two groups byte by byte in text order: AE 68, then 86 47 E5 D8 37 B9.
    // Index 0 is therefore AE and index 7 is B9.
    EXPECT_EQ(g.Data4[0], 0xAE);
    EXPECT_EQ(g.Data4[7], 0xB9);
    EXPECT_EQ(GuidToString(g), L"{C1AB5137-0E79-44A9-AE68-8647E5D837B9}");
    GUID parsed;
    ASSERT_TRUE(ParseGuid(L"{C1AB5137-0E79-44A9-AE68-8647E5D837B9}", parsed));
    EXPECT_EQ(parsed, g);

    // The registry form has 38 characters, so 39 elements are needed with the terminator, and the
    // returned count includes it. One element less gives 0.
    wchar_t buffer[39];
    EXPECT_EQ(StringFromGUID2(g, buffer, 39), 39);
    EXPECT_EQ(std::wstring(buffer), GuidToString(g));
    EXPECT_EQ(StringFromGUID2(g, buffer, 38), 0);
}

TEST_F(ComBasics, MalformedGuidTextIsRefused) {
    const wchar_t* bad[] = {
        L"",
        L"C1AB5137-0E79-44A9-AE68-8647E5D837B9",     // no braces
        L"{C1AB5137-0E79-44A9-AE68-8647E5D837B}",    // short
        L"{C1AB5137-0E79-44A9-AE68-8647E5D837B99}",  // long
        L"{C1AB5137+0E79-44A9-AE68-8647E5D837B9}",   // separator
        L"{C1AB5137-0E79-44A9-AE68-8647E5D837BG}",   // not hex
        L"{C1AB51370-E79-44A9-AE68-8647E5D837B9}",   // dash misplaced
    };
    for (const wchar_t* text : bad) {
        // The starting value ends in 1, so a parse that wrote or zeroed its output before refusing
        // the text would be noticed.
        GUID g = MakeGuid("{00000000-0000-0000-0000-000000000001}");
        EXPECT_FALSE(ParseGuid(text, g)) << text;
        EXPECT_EQ(g.Data4[7], 1) << "left unchanged: " << text;
    }
}

TEST_F(ComBasics, BstrKeepsEmbeddedNulsAndReadsNullAsEmpty) {
    // The explicit length of 5 is needed because a string built from the literal alone would end
    // at the first NUL.
    const std::wstring text(L"a\0b\0c", 5);
    BSTR b = SysAllocString(text);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(SysStringByteLen(b), 5u * sizeof(wchar_t));
    EXPECT_EQ(BstrText(b), text);
    // The terminator follows the counted text and is not part of the length of 5.
    EXPECT_EQ(b[5], L'\0');
    uint32_t prefix = 0;  // the byte length sits in the four bytes before the text
    std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, sizeof prefix);
    EXPECT_EQ(prefix, 5u * sizeof(wchar_t));
    SysFreeString(b);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrText(nullptr), L"");
    // The cast names the pointer overload, since the function is also called with a std::wstring.
    // A null source gives a null BSTR.
    EXPECT_EQ(SysAllocString(static_cast<const wchar_t*>(nullptr)), nullptr);
    // Freeing null does not count as an invalid free, otherwise the teardown would fail here.
    SysFreeString(nullptr);

    // A null source with a length gives that many zero characters rather than a null BSTR.
    BSTR zeroed = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(BstrText(zeroed), std::wstring(3, L'\0'));
    BSTR replaced = SysAllocString(L"old");
    // On success the variable holds the new BSTR and the old one has been freed. The teardown
    // would report it as a leak if it had not.
    EXPECT_EQ(SysReAllocString(&replaced, L"new text"), 1);
    EXPECT_EQ(BstrText(replaced), L"new text");
    SysFreeString(zeroed);
    SysFreeString(replaced);
}

TEST_F(ComBasics, CountersShowLeaksAndDoubleFrees) {
    const auto before = GetAllocationCounters(Allocator::Bstr);
    BSTR b = SysAllocString(L"x");
    EXPECT_EQ(GetAllocationCounters(Allocator::Bstr).live, before.live + 1);
    SysFreeString(b);
    SysFreeString(b);  // double free: counted, not executed
    const auto after = GetAllocationCounters(Allocator::Bstr);
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.invalidFrees, before.invalidFrees + 1);

    const auto taskBefore = GetAllocationCounters(Allocator::TaskMem);
    void* p = CoTaskMemAlloc(8);
    CoTaskMemFree(p);
    CoTaskMemFree(p);
    int local = 0;
    CoTaskMemFree(&local);  // foreign pointer
    const auto taskAfter = GetAllocationCounters(Allocator::TaskMem);
    EXPECT_EQ(taskAfter.live, taskBefore.live);
    EXPECT_EQ(taskAfter.invalidFrees, taskBefore.invalidFrees + 2);
    // One BSTR was freed twice, and task memory saw a second free of p and the free of a local's
    // address. Without this line the teardown would expect no invalid frees.
    ExpectInvalidFrees(1, 2);
}

TEST_F(ComBasics, InjectedAllocationFailuresReturnNull) {
    // The number is the position of the first allocation to fail, counted from here: with 2, one
    // allocation still succeeds.
    InjectAllocationFailure(Allocator::Bstr, 2);
    BSTR first = SysAllocString(L"first");
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(SysAllocString(L"second"), nullptr);
    EXPECT_EQ(SysAllocString(L"third"), nullptr);  // and every one after
    BSTR keep = first;
    // A failed reallocation returns 0 and leaves ownership with the caller. After the later
    // successful one, first is stale and only keep may be freed.
    EXPECT_EQ(SysReAllocString(&keep, L"x"), 0);
    EXPECT_EQ(keep, first) << "the old BSTR stays when the new one cannot be made";
    ClearAllocationFailures();
    EXPECT_EQ(SysReAllocString(&keep, L"x"), 1);
    SysFreeString(keep);

    InjectAllocationFailure(Allocator::TaskMem, 1);
    EXPECT_EQ(CoTaskMemAlloc(16), nullptr);
    ClearAllocationFailures();
}

TEST_F(ComBasics, TaskMemoryReallocKeepsTheContent) {
    auto* p = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The four bytes are three letters and the terminator, which fill the block exactly and let
    // the grown block be read as a string.
    std::memcpy(p, "abc", 4);
    auto* q = static_cast<char*>(CoTaskMemRealloc(p, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "abc");
    // A request for zero bytes still gives a block that has to be freed.
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
    CoTaskMemFree(q);
}

TEST_F(ComBasics, VariantCopyIsDeepAndClearFrees) {
    VARIANT source;
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(L"text");
    VARIANT copy;
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(BstrText(copy.bstrVal), L"text");
    VariantClear(&source);
    EXPECT_EQ(source.vt, VT_EMPTY);
    EXPECT_EQ(BstrText(copy.bstrVal), L"text");

    // The next BSTR allocation is the one VariantCopy makes for its duplicate, so it must succeed
    // before the target's old value is given up.
    InjectAllocationFailure(Allocator::Bstr, 1);
    VARIANT failed;
    failed.vt = VT_I4;
    failed.lVal = 7;
    EXPECT_EQ(VariantCopy(&failed, &copy), E_OUTOFMEMORY);
    EXPECT_EQ(failed.vt, VT_I4) << "the target is untouched when the copy fails";
    ClearAllocationFailures();
    VariantClear(&copy);
}

TEST_F(ComBasics, CoInitializeCountsPerThread) {
    const int start = CoInitializeCount();
    // The count may already be above zero on this thread, so the first result depends on it. The
    // second call is S_FALSE in either case.
    EXPECT_EQ(CoInitialize(nullptr), start == 0 ? S_OK : S_FALSE);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // A new thread starts its own count at zero and gets S_OK, although this thread has
    // initialised twice by now.
    std::thread([] { EXPECT_EQ(CoInitialize(nullptr), S_OK); CoUninitialize(); }).join();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeCount(), start);
}

class ClassIdentifiers : public svxtest::ComLeakCheck {
protected:
    void Set(const std::wstring& key, const std::wstring& text) {
        ASSERT_EQ(reg::SetString(reg::Root::ClassesRoot, key, L"", text), reg::Status::Ok);
    }
    svxtest::ScopedMemoryRegistry m_registry;
    const std::wstring m_clsidText = L"{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}";
};

TEST_F(ClassIdentifiers, ProgIdLeadsToTheClassDirectlyOrThroughCurVer) {
    Set(L"Vendor.Thing.1\\CLSID", m_clsidText);
    Set(L"Vendor.Thing\\CurVer", L"Vendor.Thing.1");
    GUID expected;
    ASSERT_TRUE(ParseGuid(m_clsidText, expected));
    // Only the versioned name has a CLSID key. The second name goes through CurVer to it, and the
    // third shows that case does not matter.
    for (const wchar_t* progId : {L"Vendor.Thing.1", L"Vendor.Thing", L"vendor.thing"}) {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, expected) << progId;
        EXPECT_EQ(CLSIDFromString(progId, &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, expected) << progId;
    }
}

TEST_F(ClassIdentifiers, UnknownLoopingOrOddProgIdsGiveClassString) {
    // The two names point at each other, so following CurVer has to stop instead of running for
    // ever.
    Set(L"Loop.A\\CurVer", L"Loop.B");
    Set(L"Loop.B\\CurVer", L"Loop.A");
    Set(L"Bad.Clsid\\CLSID", L"not a guid");
    // This key exists so that a name containing a backslash would reach a valid class if it were
    // simply joined with "\\CLSID". It must be refused all the same.
    Set(L"CLSID\\{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}\\CLSID", m_clsidText);
    for (const wchar_t* progId : {L"Missing.Thing", L"Loop.A", L"Bad.Clsid", L"",
                                  L"CLSID\\{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}"}) {
        // A non-null start value proves that a failed lookup resets the output to GUID_NULL,
        // unlike ParseGuid, which leaves it alone.
        CLSID clsid = MakeGuid("{00000000-0000-0000-0000-000000000001}");
        EXPECT_EQ(CLSIDFromString(progId, &clsid), CO_E_CLASSSTRING) << progId;
        EXPECT_EQ(clsid, GUID_NULL) << progId;
    }
    CLSID clsid;
    EXPECT_EQ(CLSIDFromString(L"{C2226051-4AD7-4A12-9C37-0F53A35EBCF}", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(m_clsidText.c_str(), &clsid), S_OK);
    EXPECT_EQ(CLSIDFromString(m_clsidText.c_str(), nullptr), E_INVALIDARG);
}

TEST_F(ClassIdentifiers, UnregisteredClassIsNotRegistered) {
    // The pointer starts as a non-null dummy, so the check for null shows that a failed call
    // writes its output.
    void* object = reinterpret_cast<void*>(1);
    const CLSID clsid = MakeGuid("{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}");
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // With a server path registered the outcome depends on the context: a local server request
    // still finds no class, while an in-process request gets as far as the missing module.
    Set(L"CLSID\\" + m_clsidText + L"\\InprocServer32", L"/nonexistent/folder/Thing.dll");
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG) << "only in-process servers are served";
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              HRESULT_MOD_NOT_FOUND);
    Set(L"CLSID\\" + m_clsidText + L"\\InprocServer32", L"Thing.dll");
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_DLLNOTFOUND) << "a relative path is never searched for";
}

}  // namespace
