// GetConfiguration, GetPostRunReport and Describe against the simulated
// sampler: the configuration read and its stored answer, the report's error
// section from the driver's messages, and the description record.
#include "session_fixture.h"

#include "platform/Numbers.h"

using namespace plat;
using namespace drivertest;

namespace {

using Ids = std::vector<std::pair<int, int>>;  // severity, id

// The tests look for these texts word for word, in the report's error section or in the collected
// messages, so a change of wording in the driver has to be made here too.
const std::wstring kInvalidParameters = L"System encounters invalid parameters. System may not work properly.";
const std::wstring kInvalidSample = L"System detected invalid sample parameters.";
const std::wstring kReportFailed = L"Fatal error while getting the post-run report.";

// The Error item of a report text ("" when there is none).
std::wstring ErrorItem(const std::wstring& report)
{
    // An absent item and an empty one both give an empty string, so a comparison with "" cannot
    // tell them apart. The 7 below is the length of "<Error>".
    const size_t start = report.find(L"<Error>");
    const size_t end = report.find(L"</Error>");
    if (start == std::wstring::npos || end == std::wstring::npos)
        return {};
    return report.substr(start + 7, end - start - 7);
}


class Configuration : public SessionTest {
protected:
    // A line of the report's error section: the run time that the messages
    // were queued with (no injection happened in between), six blanks, the text.
    std::wstring ReportLine(const std::wstring& text)
    {
        // The closing CR belongs to the line, so expected sections of several lines are built by
        // plain concatenation. The run time is read at the call, not when the message was queued.
        return L"RunTime  " + FormatFixed(system()->GetRunTime(), 1) + L"      " + text + L"\r";
    }
    // The text is overwritten even when the call fails, so check the result before relying on it.
    HRESULT report(std::wstring* text)
    {
        Bstr out;
        const HRESULT hr = driver()->GetPostRunReport(out.Put());
        *text = out.Text();
        return hr;
    }
    // The call returns S_OK although the sample is refused; the refusal shows only as a queued
    // message of severity 3. A failing ASSERT here leaves this helper, not the test that called
    // it.
    void RaiseInvalidSample()
    {
        Bstr vial(L"0");
        char valid = 0;
        ASSERT_EQ(sampler()->ValidateSampleParameters(0, 0, vial.Get(), 0, &valid), S_OK);
    }
};

TEST_F(Configuration, BeforeIdentify)
{
    std::wstring text;
    EXPECT_EQ(getConfiguration(&text), E_FAIL);
    EXPECT_EQ(report(&text), E_FAIL);
    hostapi::_InstrDescription description{};
    int16_t count = 0;
    GUID* ids = nullptr;
    EXPECT_EQ(driver()->Describe(&description, &count, &ids), E_FAIL);
    EXPECT_EQ(ids, nullptr);
    // The same object refuses a valid argument with E_FAIL, so the null argument must be answered
    // before the system object is looked for.
    EXPECT_EQ(driver()->GetPostRunReport(nullptr), S_OK) << "a missing argument is a message";
}

TEST_F(Configuration, StoredAnswerWhileASampleIsPending)
{
    Prepare();
    std::wstring read;
    ASSERT_EQ(getConfiguration(&read), S_OK);
    ExpectReceived(kConfigurationRead);
    ASSERT_EQ(enableRun(), S_OK);
    ASSERT_EQ(drawSample(L"2"), S_OK);
    // The draw's own lines have to arrive before the transcript is cleared; a late one would be
    // taken for a query made by the second GetConfiguration.
    sim.WaitForLines(5, 2000);
    sim.ClearTranscript();
    std::wstring stored;
    EXPECT_EQ(getConfiguration(&stored), S_OK);
    EXPECT_EQ(stored, read);
    ExpectReceived({}, "no query");
    EXPECT_EQ(runState(), svxrun::kSampleDrawn);
}

TEST_F(Configuration, InstrumentThatCannotBeRead)
{
    struct Case {
        const char* name;
        const wchar_t* address;
        bool silent;
        Lines sent;
    };
    // COM9 is registered but leads to a path that does not exist, so the address resolves and only
    // the opening of the port fails.
    ASSERT_TRUE(svxsim::RegisterComPort("/nonexistent/ttySVX", 9));
    SetDriverTimings(SilentTimings());
    const Case cases[] = {
        {"port that cannot be opened", L"HS Heron@9", false, {}},
        {"silent sampler", L"HS Heron@5", true, Repeat("CR", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        if (c.silent)
            sim.SetFault("*", svxsim::Fault::Silence);
        // Identify succeeds even with an unreachable sampler; the failure first shows in
        // GetConfiguration.
        ASSERT_EQ(identify(c.address), S_OK);
        Bstr out;
        EXPECT_EQ(driver()->GetConfiguration(out.Put()), E_FAIL);
        EXPECT_EQ(out.Get(), nullptr);
        EXPECT_EQ(runState(), svxrun::kNotFound);
        EXPECT_TRUE(impl().FailureRaised());
        ExpectReceived(c.sent);
        EXPECT_EQ(collect(), (std::vector<Message>{{3, 10008,
                                                    L"System is unable to communicate with instrument. Please check "
                                                    L"the instrument connection."}}));
    }
    // The sampler answers again: the next read brings the run state back.
    sim.ClearFaults();
    // This goes on with the object of the last case. The silent sampler must therefore stay last
    // in the table: COM9 would still not open here.
    SetDriverTimings(FastTimings());
    std::wstring text;
    EXPECT_EQ(getConfiguration(&text), S_OK);
    EXPECT_EQ(runState(), svxrun::kReady);
    EXPECT_EQ(text.rfind(L"<HSConfiguration>", 0), 0u);
}

TEST_F(Configuration, ReportCarriesTheFailuresOfTheRunOnce)
{
    Prepare();
    ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK);                          // severity 2
    ASSERT_EQ(driver()->Stop(static_cast<hostapi::_InstrStopType>(0)), S_OK);       // severity 1
    RaiseInvalidSample();                                                            // severity 3
    collect();  // what the host collects stays in the report
    std::wstring text;
    ASSERT_EQ(report(&text), S_OK);
    // Severities 2 and 3 reach the report, oldest first; the severity 1 message from Stop does
    // not.
    EXPECT_EQ(ErrorItem(text), ReportLine(kInvalidParameters) + ReportLine(kInvalidSample)) << ToUtf8(text);
    ExpectReceived({"LR 0"});
    ASSERT_EQ(report(&text), S_OK);
    EXPECT_EQ(ErrorItem(text), L"") << "the next report starts empty";
    EXPECT_NE(text.find(L"<SerialNumber>HSH10042</SerialNumber>"), std::wstring::npos);
    const std::vector<std::string> trace = Trace();
    EXPECT_LT(Find(trace, "OUTOFGETPOSTRUNREPORT"), trace.size());
}

TEST_F(Configuration, ReportThatCannotBeFetchedKeepsTheMessages)
{
    Prepare();
    RaiseInvalidSample();
    SetDriverTimings(SilentTimings());
    sim.SetFault("LR", svxsim::Fault::Silence);
    Bstr out;
    // A failed fetch still returns S_OK; the null text, the second message and the failure mark
    // are what give it away.
    EXPECT_EQ(driver()->GetPostRunReport(out.Put()), S_OK);
    EXPECT_EQ(out.Get(), nullptr);
    EXPECT_EQ(collectIds(), (Ids{{3, 10009}, {3, 10013}}));
    EXPECT_TRUE(impl().FailureRaised());
    sim.ClearFaults();
    SetDriverTimings(FastTimings());
    std::wstring text;
    ASSERT_EQ(report(&text), S_OK);
    // The failed attempt's own message joins the kept one, and both come out with the first report
    // that succeeds.
    EXPECT_EQ(ErrorItem(text), ReportLine(kInvalidSample) + ReportLine(kReportFailed));
}

TEST_F(Configuration, ReportKeepsTheNewestMessagesWithinItsLimit)
{
    Prepare();
    // Each line takes more than 80 characters, so 300 of them exceed 24,000 and cannot fit within
    // the 10,499 allowed for the whole report.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(driver()->AtMethodConditions(nullptr), S_OK);
    RaiseInvalidSample();
    std::wstring text;
    ASSERT_EQ(report(&text), S_OK);
    EXPECT_LE(text.size(), 10499u);
    const std::wstring error = ErrorItem(text);
    const std::wstring last = ReportLine(kInvalidSample);
    // Without this check a shorter section would make the subtraction below wrap around, and
    // substr would throw.
    ASSERT_GE(error.size(), last.size());
    EXPECT_EQ(error.substr(error.size() - last.size()), last) << "the newest line is kept";
    const std::wstring line = ReportLine(kInvalidParameters);
    EXPECT_EQ(error.rfind(line, 0), 0u) << "whole lines only";
    // What precedes the newest line must be a multiple of one line's length; a line cut in the
    // middle would leave a remainder.
    EXPECT_EQ((error.size() - last.size()) % line.size(), 0u) << "whole lines only";
    // Guards against dropping too much: a section of just two lines would pass the checks above.
    EXPECT_GT(error.size(), 5000u);
    ASSERT_EQ(report(&text), S_OK);
    EXPECT_EQ(ErrorItem(text), L"");
}

TEST_F(Configuration, ReportWithoutItsOutArgument)
{
    Prepare();
    // The missing argument gives S_OK, but unlike the failed allocation in Describe it also sets
    // the failure mark.
    EXPECT_EQ(driver()->GetPostRunReport(nullptr), S_OK);
    EXPECT_EQ(collectIds(), (Ids{{2, 10100}}));
    EXPECT_TRUE(impl().FailureRaised());
    ExpectReceived({}, "nothing fetched");
}

TEST_F(Configuration, Describe)
{
    ASSERT_EQ(identify(), S_OK);
    hostapi::_InstrDescription d{};
    int16_t count = 0;
    GUID* ids = nullptr;
    ASSERT_EQ(driver()->Describe(&d, &count, &ids), S_OK);
    ASSERT_EQ(count, 3);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], hostapi::IID_IInstrument);
    EXPECT_EQ(ids[1], hostapi::IID_IAutoSampler);
    EXPECT_EQ(ids[2], hostapi::IID_IDetector);
    const std::vector<std::wstring> texts = {BstrText(d.text0), BstrText(d.text1), BstrText(d.text2),
                                             BstrText(d.text3), BstrText(d.text4), BstrText(d.text5),
                                             BstrText(d.text6), BstrText(d.text7)};
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"SVXHS", L"SVXHS", L"Unknown", L"Unknown", L"Unknown", L"N/A",
                                                L"N/A", L"N/A"}));
    EXPECT_EQ(d.value0, 2);
    EXPECT_EQ(d.value1, 257);
    EXPECT_EQ(d.flag, 0);
    EXPECT_EQ(d.value2, 1);
    // The texts and the identifier array belong to the caller, and the fixture's leak check fails
    // the test if one is not freed.
    for (BSTR t : {d.text0, d.text1, d.text2, d.text3, d.text4, d.text5, d.text6, d.text7})
        SysFreeString(t);
    CoTaskMemFree(ids);
    EXPECT_TRUE(collect().empty());

    // The identifier array cannot be allocated: a message, nothing handed out.
    hostapi::_InstrDescription untouched{};
    // Both still hold the first call's results, a 3 and a freed pointer, which would spoil the
    // checks for 0 and null.
    count = 0;
    ids = nullptr;
    InjectAllocationFailure(Allocator::TaskMem, 1);
    EXPECT_EQ(driver()->Describe(&untouched, &count, &ids), S_OK);
    // Must come before collect(), because GetErrorInfo hands out its array in task memory as well.
    ClearAllocationFailures();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(untouched.text0, nullptr);
    EXPECT_EQ(collect(), (std::vector<Message>{{3, 10005, L"System cannot describe itself."}}));
    EXPECT_FALSE(impl().FailureRaised());
}

}  // namespace
