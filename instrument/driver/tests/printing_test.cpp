// The three print requests: the print-report object created by the class
// identifier in HSReportDriverCLSID on every request, what it receives, what
// reaches the host, the rejected requests, and the whole way through the print
// bridge to the report engine's printable texts.
#include "driver_fixture.h"

#include <functional>
#include <thread>

#include "instrument/driver/tests/fakeprinter/FakePrinter.h"
#include "reportengine/tests/ReportDocuments.h"
#include "testsupport/HostInstallationFixture.h"

using namespace plat;
using namespace hostapi;
using namespace drivertest;

namespace {

// The value PrintingThroughTheBridge writes to HSReportDriverCLSID, so it has to match the class
// that the print bridge's DllRegisterServer registers.
constexpr wchar_t kBridgeClsid[] = L"{84F3BB69-24C3-441E-BE9E-25D530377CDC}";

// Loads the library as an in-process server and casts one of its exports to Fn. The cast is
// unchecked, so Fn must match the export's real signature. A failed load is recorded as a test
// failure and yields null.
template <class Fn>
Fn ExportOf(const char* library, const char* name)
{
    InprocServer* server = nullptr;
    EXPECT_EQ(LoadInprocServer(FromUtf8(library), &server), S_OK) << library;
    return server ? reinterpret_cast<Fn>(server->Export(name)) : nullptr;
}

// One message: 10100, an invalid parameter.
void ExpectInvalidParameter(const std::vector<Message>& messages)
{
    // The fatal check protects the two reads of messages[0] below. It leaves only this helper, so
    // the calling test goes on after a failure.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].severity, 2);
    EXPECT_EQ(messages[0].id, 10100);
}

// Fixture for the requests against the fake printer. Its exports let a test choose how the
// print-report object behaves, read which calls reached it and count the objects still alive.
class Printing : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // Without this registration the class identifier set on the next line would name a class
        // nobody registered, and each request would end in message 10100 instead of reaching the
        // fake.
        ASSERT_EQ(ExportOf<DllRegisterServerFn>(SVX_FAKE_PRINTER_PATH, "DllRegisterServer")(), S_OK);
        SetSwitch(L"HSReportDriverCLSID", fakeprinter::kClsidText);
        ResetPrinter(fakeprinter::kAnswer);
    }
    void TearDown() override
    {
        // Counted after each test, so a reference the driver fails to release is reported by the
        // test that caused it.
        EXPECT_EQ(LivePrinters(), 0) << "print-report objects left alive";
        DriverTest::TearDown();
    }
    // Sets how the fake behaves from now on (kAnswer, kFail or kBlock) and starts an empty
    // journal. Tests that compare the whole journal after an earlier request rely on that.
    static void ResetPrinter(int mode) { ExportOf<fakeprinter::ResetFn>(SVX_FAKE_PRINTER_PATH, fakeprinter::kReset)(mode); }
    // The calls the fake has received since the last reset, one line each with the arguments in
    // order. A null text appears as <null>, which keeps it apart from an empty one.
    static std::string Journal()
    {
        return ToUtf8(ExportOf<fakeprinter::JournalFn>(SVX_FAKE_PRINTER_PATH, fakeprinter::kJournal)());
    }
    static int LivePrinters() { return ExportOf<fakeprinter::CountFn>(SVX_FAKE_PRINTER_PATH, fakeprinter::kLive)(); }

};

// The three requests, each with its text and what the print-report object receives.
struct Request {
    const char* name;
    // Gives the three methods one signature so that a test can loop over them. The arguments only
    // some of them take, the second text and the print type, are fixed inside the lambdas.
    std::function<HRESULT(IInstrument2*, BSTR text, BSTR* out)> call;
    const char* received;  // the journal line for the text "<doc/>"
    const wchar_t* printed;
};

const std::vector<Request>& Requests()
{
    // The print types 4 and 2 are neither zero nor equal, so the journal shows that each is passed
    // through. PrintMethod gets a real second text while its journal line expects <null>, which
    // proves that the driver drops it.
    static const std::vector<Request> requests = {
        {"PrintMethod",
         [](IInstrument2* o, BSTR text, BSTR* out) {
             Bstr second(L"the host's second text");
             return o->PrintMethod(text, second.Get(), _InstrPrintType(4), out);
         },
         "PrintMethod(\"<doc/>\", <null>, 4)\n", L"printed method"},
        {"PrintPostRunReport",
         [](IInstrument2* o, BSTR text, BSTR* out) { return o->PrintPostRunReport(text, _InstrPrintType(2), out); },
         "PrintPostRunReport(\"<doc/>\", 2)\n", L"printed report"},
        {"PrintConfiguration", [](IInstrument2* o, BSTR text, BSTR* out) { return o->PrintConfiguration(text, out); },
         "PrintConfiguration(\"<doc/>\")\n", L"printed configuration"},
    };
    return requests;
}

TEST_F(Printing, EachRequestHandsTheTextToANewPrintReportObjectAndItsTextToTheHost)
{
    // Printing must work without an Identify, so the first pass runs before it and the second
    // after it.
    for (bool identified : {false, true}) {
        if (identified) {
            ASSERT_EQ(identify(), S_OK);
        }
        for (const Request& r : Requests()) {
            SCOPED_TRACE(std::string(r.name) + (identified ? " after Identify" : " before Identify"));
            ResetPrinter(fakeprinter::kAnswer);
            Bstr text(L"<doc/>"), out;
            ASSERT_EQ(r.call(driver(), text.Get(), out.Put()), S_OK);
            EXPECT_EQ(out.Text(), r.printed);
            EXPECT_EQ(Journal(), r.received) << "the second text of PrintMethod is not passed on";
            // Checked while `out` still holds the answer: the text belongs to the host and
            // outlives the object that produced it.
            EXPECT_EQ(LivePrinters(), 0) << "released at the end of the request";
            EXPECT_FALSE(impl().FailureRaised());
        }
    }
    EXPECT_TRUE(collect().empty());
}

TEST_F(Printing, TheTraceShowsEachRequestFromStartToEnd)
{
    ASSERT_EQ(identify(), S_OK);
    // Sizes taken after Identify, so that only the entries added by the three requests are
    // compared below.
    const size_t traceFrom = Trace().size(), diagnosisFrom = Diagnosis().size();
    Bstr text(L"<doc/>"), out;
    ASSERT_EQ(driver()->PrintMethod(text.Get(), nullptr, _InstrPrintType(0), out.Put()), S_OK);
    ASSERT_EQ(driver()->PrintPostRunReport(text.Get(), _InstrPrintType(0), out.Put()), S_OK);
    ASSERT_EQ(driver()->PrintConfiguration(text.Get(), out.Put()), S_OK);
    // The requests do not trace alike: only the post-run report shows its input document, and only
    // the configuration shows the registry value and the parsed identifier. That identifier is in
    // lower case, has no braces and no hyphen between its last two groups. The comparison is
    // exact, so these differences have to stay.
    const std::vector<std::string> expected = {
        "Start Of: CNQSVXInstr::PrintMethod()",
        "printed method",
        "End Of: CNQSVXInstr::PrintMethod()",
        "Start Of: CNQSVXInstr::PrintPostrun()",
        "<doc/>",
        "printed report",
        "End Of: CNQSVXInstr::PrintPostrun()",
        "Start Of: CNQSVXInstr::PrintConfiguration()",
        "Within: CNQSVXInstr::PrintConfiguration() - regVal={6B1C0C7E-3D2A-4F0B-9E55-2A6F1B7D9C01} "
        "clsid=6b1c0c7e-3d2a-4f0b-9e552a6f1b7d9c01",
        "printed configuration",
        "End Of: CNQSVXInstr::PrintConfiguration()",
    };
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(std::vector<std::string>(trace.begin() + traceFrom, trace.end()), expected);
    const std::vector<std::string> diagnosis = Diagnosis();
    // The diagnosis entries end in a tab and say PrintPostRunReport where the trace says
    // PrintPostrun.
    EXPECT_EQ(std::vector<std::string>(diagnosis.begin() + diagnosisFrom, diagnosis.end()), (std::vector<std::string>{"CNQSVXInstr::PrintMethod\t", "CNQSVXInstr::PrintPostRunReport\t",
                                                   "CNQSVXInstr::PrintConfiguration\t"}));
}

TEST_F(Printing, ANullMethodTextIsForwardedAndANullDocumentOfTheOthersIsRefused)
{
    ASSERT_EQ(identify(), S_OK);
    Bstr out;
    ASSERT_EQ(driver()->PrintMethod(nullptr, nullptr, _InstrPrintType(0), out.Put()), S_OK);
    EXPECT_EQ(Journal(), "PrintMethod(<null>, <null>, 0)\n");
    EXPECT_EQ(out.Text(), L"printed method");
    EXPECT_TRUE(collect().empty());

    // Drops the journal line of the forwarded PrintMethod, so that the empty journal at the end
    // speaks for the two refused requests alone.
    ResetPrinter(fakeprinter::kAnswer);
    Bstr untouched(L"untouched");
    // A plain copy of the pointer; `untouched` keeps the ownership. Comparing the pointers
    // afterwards shows that the driver did not replace the host's string.
    BSTR result = untouched.Get();
    ASSERT_EQ(driver()->PrintPostRunReport(nullptr, _InstrPrintType(0), &result), S_OK);
    ExpectInvalidParameter(collect());
    ASSERT_EQ(driver()->PrintConfiguration(nullptr, &result), S_OK);
    ExpectInvalidParameter(collect());
    EXPECT_EQ(result, untouched.Get());
    EXPECT_EQ(Journal(), "") << "the object is not called";
}

TEST_F(Printing, RequestsThatCannotReachAPrintReportObjectQueue10100WithTheFailureMark)
{
    ASSERT_EQ(identify(), S_OK);
    struct Case {
        const char* name;
        const wchar_t* clsid;  // nullptr: the value is missing
    } const cases[] = {
        {"HSReportDriverCLSID missing", nullptr},
        {"not a class identifier", L"print me"},
        {"a class nobody registered", L"{00000000-1111-2222-3333-444444444444}"},
        {"the driver's own class", L"{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}"},
    };
    for (const Case& c : cases) {
        // Null stands for a missing value, so it is deleted rather than set to an empty text. The
        // next case's SetSwitch creates it again.
        if (c.clsid)
            SetSwitch(L"HSReportDriverCLSID", c.clsid);
        else
            reg::DeleteValue(reg::Root::LocalMachine, kInstrumentsKey, L"HSReportDriverCLSID");
        for (const Request& r : Requests()) {
            SCOPED_TRACE(std::string(c.name) + ", " + r.name);
            Bstr text(L"<doc/>"), untouched(L"untouched");
            BSTR out = untouched.Get();
            // The refusal does not show in the result, which is S_OK for all twelve combinations
            // of case and request. The host learns of it from the queued message.
            ASSERT_EQ(r.call(driver(), text.Get(), &out), S_OK);
            EXPECT_EQ(out, untouched.Get()) << "nothing written";
            EXPECT_TRUE(impl().FailureRaised());
            ExpectInvalidParameter(collect());
        }
    }
    EXPECT_EQ(Journal(), "");
    EXPECT_EQ(objects.size(), 1u);

    // The value is read on every request: set again, the next one prints.
    SetSwitch(L"HSReportDriverCLSID", fakeprinter::kClsidText);
    Bstr text(L"<doc/>"), out;
    ASSERT_EQ(driver()->PrintConfiguration(text.Get(), out.Put()), S_OK);
    EXPECT_EQ(out.Text(), L"printed configuration");
}

TEST_F(Printing, ANullOutParameterIsRefusedAfterTheObjectIsMadeAndBeforeItIsCalled)
{
    ASSERT_EQ(identify(), S_OK);
    for (const Request& r : Requests()) {
        SCOPED_TRACE(r.name);
        Bstr text(L"<doc/>");
        ASSERT_EQ(r.call(driver(), text.Get(), nullptr), S_OK);
        ExpectInvalidParameter(collect());
        // The refusal is an early way out of the request, and the object already made has to be
        // released on it as well.
        EXPECT_EQ(LivePrinters(), 0);
    }
    EXPECT_EQ(Journal(), "");
}

TEST_F(Printing, AFailingPrintReportObjectHandsTheHostNoTextRatherThanAStaleOne)
{
    ASSERT_EQ(identify(), S_OK);
    ResetPrinter(fakeprinter::kFail);
    for (const Request& r : Requests()) {
        SCOPED_TRACE(r.name);
        Bstr text(L"<doc/>"), stale(L"stale");
        BSTR out = stale.Get();
        ASSERT_EQ(r.call(driver(), text.Get(), &out), S_OK);
        // Once the object has been called, the out parameter is overwritten even on failure,
        // unlike in the refused requests, which leave it alone. `stale` still owns its string, so
        // nothing is lost when the copy becomes null.
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_TRUE(collect().empty()) << "the object's result is not looked at";
}

TEST_F(Printing, IdleOperationsTakeNoLockWhileARequestHoldsIt)
{
    ResetPrinter(fakeprinter::kBlock);
    // The request needs a thread of its own because it stays inside the fake until kUnblock. Up to
    // the join the test uses only non-fatal checks: returning early would destroy a joinable
    // thread, which ends the process.
    std::thread printer([this] {
        Bstr text(L"<doc/>"), out;
        EXPECT_EQ(driver()->PrintMethod(text.Get(), nullptr, _InstrPrintType(0), out.Put()), S_OK);
        EXPECT_EQ(out.Text(), L"printed method");
    });
    // Without this wait the calls below could run before the request has taken the lock, and would
    // then prove nothing.
    ExportOf<fakeprinter::WaitFn>(SVX_FAKE_PRINTER_PATH, fakeprinter::kWaitUntilBlocked)();
    // The request now holds the method lock inside the print-report object.
    int32_t count = 5;
    // If either call took the method lock, it would wait for a request that only this thread can
    // release, so the test would hang rather than fail. The count stays 5 because GetFunctions
    // writes nothing to it.
    EXPECT_EQ(driver()->GetFunctions(&count, nullptr), S_OK);
    EXPECT_EQ(driver()->ShowControlPanel(1), S_OK);
    EXPECT_EQ(count, 5);
    // Has to come before the join, which would otherwise wait forever for the blocked request.
    ExportOf<fakeprinter::WaitFn>(SVX_FAKE_PRINTER_PATH, fakeprinter::kUnblock)();
    printer.join();
}

// ---- the whole way: driver, print bridge, report engine ----
class PrintingThroughTheBridge : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        installation.InstallReportEngine(SVX_REPORTENGINE_PATH);
        ASSERT_EQ(ExportOf<DllRegisterServerFn>(SVX_PRINTBRIDGE_PATH, "DllRegisterServer")(), S_OK);
        SetSwitch(L"HSReportDriverCLSID", kBridgeClsid);
    }
    // The golden files are stored with plain line feeds, whereas the engine's texts end their
    // lines with a carriage return and line feed, so the file is converted before the comparison.
    // An empty result is reported with the file's name.
    static std::wstring Golden(const std::string& name)
    {
        const std::string text = svxtest::ReadFile(std::string(SVX_REPORTENGINE_GOLDEN_DIR) + "/" + name);
        EXPECT_FALSE(text.empty()) << name;
        return ReplaceAll(FromUtf8(text), L"\n", L"\r\n");
    }
    svxtest::ScopedHostInstallation installation;
    // The printed texts carry a date and time, so they can only equal stored files while the clock
    // stands still. As a member it covers the whole test.
    hsreporttest::FixedClock clock;
};

TEST_F(PrintingThroughTheBridge, TheDriverReturnsTheEnginesPrintableTextsOfRealDocuments)
{
    ASSERT_EQ(identify(), S_OK);
    struct Case {
        const char* name;
        std::function<HRESULT(IInstrument2*, BSTR, BSTR*)> call;
        std::wstring document;
        const char* golden;
    } const cases[] = {
        {"filled method",
         [](IInstrument2* o, BSTR t, BSTR* out) { return o->PrintMethod(t, nullptr, _InstrPrintType(0), out); },
         hsreporttest::FilledMethod(), "method.txt"},
        {"fresh method",
         [](IInstrument2* o, BSTR t, BSTR* out) { return o->PrintMethod(t, nullptr, _InstrPrintType(0), out); },
         hsreporttest::FreshMethod(), "method-fresh.txt"},
        {"filled report",
         [](IInstrument2* o, BSTR t, BSTR* out) { return o->PrintPostRunReport(t, _InstrPrintType(0), out); },
         hsreporttest::FilledReport(), "postrunreport.txt"},
        {"filled configuration", [](IInstrument2* o, BSTR t, BSTR* out) { return o->PrintConfiguration(t, out); },
         hsreporttest::FilledConfiguration(), "configuration.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bstr text(c.document), out;
        ASSERT_EQ(c.call(driver(), text.Get(), out.Put()), S_OK);
        EXPECT_EQ(out.Text(), Golden(c.golden));
    }
    EXPECT_TRUE(collect().empty());

    // A fresh report and configuration print too, every item "not set".
    for (const std::wstring& document : {hsreporttest::FreshConfiguration(), hsreporttest::FreshReport()}) {
        Bstr text(document), out;
        // rfind with position 0 tests for a prefix: a document starting with <SVXReport goes to
        // PrintPostRunReport, any other to PrintConfiguration.
        ASSERT_EQ(document.rfind(L"<SVXReport", 0) == 0
                      ? driver()->PrintPostRunReport(text.Get(), _InstrPrintType(0), out.Put())
                      : driver()->PrintConfiguration(text.Get(), out.Put()),
                  S_OK);
        EXPECT_NE(out.Text().find(L"2026-03-07, 09:05:03\r\n"), std::wstring::npos)
            << ToUtf8(out.Text());
    }
}

TEST_F(PrintingThroughTheBridge, WithoutTheReportEngineTheRequestIsAnsweredWith10100)
{
    ASSERT_EQ(identify(), S_OK);
    installation.RemoveReportEngine();
    Bstr text(hsreporttest::FilledConfiguration()), untouched(L"untouched");
    BSTR out = untouched.Get();
    ASSERT_EQ(driver()->PrintConfiguration(text.Get(), &out), S_OK);
    // To the host this looks like a class that cannot be reached, with the out parameter untouched
    // and 10100 queued, and not like a failing object, which gives a null text and no message.
    EXPECT_EQ(out, untouched.Get());
    ExpectInvalidParameter(collect());
}

}  // namespace
