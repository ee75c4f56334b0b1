// Every instrument operation against every way the sampler can answer wrongly:
// each ends either with the values of a correct reply or with its failure, and
// never reports success over wrong or partial data.
#include <cctype>
#include <functional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "system_fixture.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSReportXML.h"
#include "xmlmodel/SVXHSStatusXML.h"

using namespace systest;
using svxsim::Fault;

namespace {

// Written into output texts and stored items before an operation. Finding it afterwards proves
// that the operation left that value alone.
constexpr wchar_t kMark[] = L"untouched";
// Restart sets the sampler's reply delay to twice this value, 500 ms, so a delayed reply is always
// later than the wait of the operation under test.
constexpr uint32_t kReplyWaitMs = 250;

LinkTimings TableTimings()
{
    LinkTimings t = FastTimings();
    t.replyWaitMs = kReplyWaitMs;
    return t;
}

// The name only labels the failing cell in the test output; the fault is what the sampler is set
// to.
struct FaultCase {
    const char* name;
    Fault fault;
};

// The test body runs each operation against every row here, so a new row needs checks in
// kOperations that hold for it too.
const FaultCase kFaults[] = {
    {"silence", Fault::Silence}, {"fields", Fault::WrongFieldCount}, {"cnerror", Fault::CnError},
    {"crlf", Fault::CrLf},       {"garbage", Fault::Garbage},        {"nul", Fault::NulByte},
    {"oversize", Fault::Oversize}, {"delay", Fault::Delay},
};

}  // namespace

// The parameter is an index into kOperations. The tables' functions are lambdas outside the class
// and get the fixture as an argument, so the using declarations below make the inherited members
// they need public.
class SystemFaults : public SystemTest, public ::testing::WithParamInterface<int> {
public:
    SystemFaults() : SystemTest(svxsim::Model::Heron, FastTimings()) {}
    using SystemTest::LoadMethod;
    using SystemTest::method;
    using SystemTest::parser;
    using SystemTest::PollUntilState;
    using SystemTest::sim;
    using SystemTest::system;

    // A fresh system object on the same sampler, with the sampler's faults cleared.
    void Restart()
    {
        sim.ClearFaults();
        // Lets a delayed reply of the previous cell go out first, so that it does not reach the
        // new system object.
        sim.WaitForOutputDone(5000);
        // A run an earlier cell started ends, so every cell finds the sampler in standby.
        sim.WithSampler([](svxsim::Sampler& s) { return s.Handle("STOP"); });
        // The new object is made before the assignment destroys the one of the previous cell.
        system = MakeSystem(L"HS Heron@7");
        ASSERT_TRUE(system);
        sim.SetReplyDelay(2 * kReplyWaitMs);
    }
    // Returns nothing because the fatal ASSERT macros only compile in functions that return void.
    // A failure leaves this helper alone; the test body looks for it with HasFatalFailure.
    void ReadConfiguration()
    {
        std::wstring xml;
        ASSERT_EQ(system->ReadInstrumentConfiguration(&xml), 1);
    }
    void LoadSampleMethod() { LoadMethod(kMethod); }
    // The poll has to come first: it fetches the status from which the state, 1 for standby, is
    // then known.
    void SeeStandby()
    {
        ASSERT_EQ(system->GetSystemProcessStatus(), 1);
        ASSERT_EQ(system->GetInstrumentState(), 1);
    }
    std::vector<std::string> SamplerValues(const char* keyword)
    {
        return sim.WithSampler([keyword](svxsim::Sampler& s) { return s.Values(keyword); });
    }
    int RunsStarted()
    {
        return sim.WithSampler([](svxsim::Sampler& s) { return s.RunsStarted(); });
    }
    bool Seized()
    {
        return sim.WithSampler([](svxsim::Sampler& s) { return s.IsSeized(); });
    }
    // The values of a field table, as the set commands were built from them.
    std::vector<std::string> ParserValues(FieldTable table)
    {
        std::vector<std::string> values;
        // The field count comes from the table's own description, so comparing with the sampler's
        // values covers the length as well as the contents.
        for (int i = 0; i < kFieldTableInfo[static_cast<int>(table)].fields; ++i)
            values.push_back(plat::ToUtf8(parser().GetFieldValue(table, i)));
        return values;
    }
    // Waits until the sampler has received a line that begins with `start`.
    bool WaitForLine(const std::string& start)
    {
        // At most 300 rounds of 10 ms, about 3 s. Set commands bring no reply, so the transcript
        // is the way to learn that one has arrived.
        for (int i = 0; i < 300; ++i) {
            for (const std::string& l : sim.Lines())
                if (l.rfind(start, 0) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    size_t CountLines(const std::string& line)
    {
        size_t n = 0;
        // Compares the whole line, unlike WaitForLine: "MTIM" counts the bare query and not a set
        // command with values after it.
        for (const std::string& l : sim.Lines())
            n += l == line ? 1 : 0;
        return n;
    }
    CSVXHSStatusXML& status() { return *parser().GetStatusXML(); }

    std::wstring out = kMark;
    // The sampler's run counter goes on through all cells of an operation, so the checks compare
    // it with the value noted here, not with a fixed number.
    int before = 0;
    // Tells a check which fault was active, for the case where the right result depends on it.
    Fault fault = Fault::None;
};

namespace {

// One operation: what it needs before the fault is set, the call itself and the
// check of its result and of what it left behind.
struct OperationCase {
    const char* name;
    // May be null when an operation needs no preparation, as for "seize"; the test body asks
    // before calling it.
    std::function<void(SystemFaults&)> prepare;
    std::function<int(SystemFaults&)> run;
    std::function<void(SystemFaults&, int result)> check;
};

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// A fault may be harmless to one operation and fatal to another, so most checks accept either
// outcome and then demand all that belongs to it. The success value differs: it is 2 for the
// status detail, the number itself for the vial capacity and 1 for the others.
const OperationCase kOperations[] = {
    {"configuration read",
     [](SystemFaults& f) {
         // Marks one item in each of the two configuration objects, so that a failed read that has
         // already stored part of its answers is noticed.
         f.parser().GetConfigXML()->SetInstrInfoItem(CInstrInfoXML::kName, kMark);
         f.parser().GetInstrumentConfigXML()->SetAccessoriesItem(CAccessoriesXML::kPPCStatus, kMark);
     },
     [](SystemFaults& f) { return f.system->ReadInstrumentConfiguration(&f.out); },
     [](SystemFaults& f, int result) {
         const CSVXHSConfigXML& config = *f.parser().GetConfigXML();
         const CSVXHSConfigXML& instrument = *f.parser().GetInstrumentConfigXML();
         if (result == 1) {
             EXPECT_EQ(config.GetInstrInfoItem(CInstrInfoXML::kName), L"HS Heron 110");
             EXPECT_EQ(config.GetInstrInfoItem(CInstrInfoXML::kSerialNo), L"HSH10042");
             EXPECT_EQ(config.GetInstrInfoItem(CInstrInfoXML::kFirmwareVersion), L"2.10");
             EXPECT_EQ(config.GetConfigItem(CConfigXML::kCarrierGas), L"He");
             EXPECT_EQ(config.GetSetupItem(CSetupXML::kStopOnVialErrorStatus), L"1");
             EXPECT_EQ(config.GetSetupItem(CSetupXML::kActiveDuration), L"60");
             // Reading the configuration also fills the pressures of the loaded method, so these
             // are part of a complete result.
             EXPECT_EQ(f.method().GetPneumaticsItem(CPneumaticsXML::kColumn), L"12.0");
             EXPECT_EQ(f.method().GetPneumaticsItem(CPneumaticsXML::kInjection), L"20.0");
             EXPECT_EQ(instrument.GetAccessoriesItem(CAccessoriesXML::kPPCStatus), L"1");
             EXPECT_EQ(instrument.GetAccessoriesItem(CAccessoriesXML::kVialPressSensorStatus), L"1");
             EXPECT_TRUE(Contains(f.out, L"<SerialNo>HSH10042</SerialNo>"));
         } else {
             EXPECT_EQ(result, 0);
             EXPECT_EQ(f.out, kMark);
             EXPECT_EQ(config.GetInstrInfoItem(CInstrInfoXML::kName), kMark);
             EXPECT_EQ(instrument.GetAccessoriesItem(CAccessoriesXML::kPPCStatus), kMark);
         }
     }},
    {"vial capacity",
     [](SystemFaults& f) { f.parser().SetFieldValue(FieldTable::CN, 1, L"77"); },
     [](SystemFaults& f) { return f.system->QueryVialCapacity(); },
     [](SystemFaults& f, int result) {
         // The capacity of the reply, or the one received before (the operation
         // does not look at the answer); nothing else.
         if (result != 77) {
             // 77 was planted before the call and 110 is the sampler's own capacity, so the number
             // tells which source it came from. Any third value would come from a damaged reply.
             EXPECT_EQ(result, 110);
         }
         EXPECT_EQ(f.parser().GetFieldValue(FieldTable::CN, 1), std::to_wstring(result));
     }},
    {"upload",
     [](SystemFaults& f) {
         f.ReadConfiguration();
         f.LoadSampleMethod();
         // A method name that the upload would replace. If it is still there afterwards, no set
         // command for the name got through.
         f.sim.WithSampler([](svxsim::Sampler& s) { return s.SetValues("MNAME", {"BEFORE"}); });
     },
     [](SystemFaults& f) { return f.system->UploadMethod(); },
     [](SystemFaults& f, int result) {
         if (result == 1) {
             // The set commands, built from the instrument's answers and the
             // method, reached the sampler whole.
             ASSERT_TRUE(f.WaitForLine("MNAME "));
             const std::pair<FieldTable, const char*> sent[] = {
                 {FieldTable::MTMP, "MTMP"}, {FieldTable::MTIM, "MTIM"}, {FieldTable::MOPT, "MOPT"},
                 {FieldTable::ECON, "ECON"}, {FieldTable::SYS, "SYS"}};
             // Compares what the sampler holds with what the parser built, so a value lost or
             // changed on the way shows up whatever the method contains.
             for (const auto& [table, keyword] : sent)
                 EXPECT_EQ(f.SamplerValues(keyword), f.ParserValues(table)) << keyword;
             EXPECT_EQ(f.SamplerValues("MNAME")[0], "EMPOWER");
             EXPECT_EQ(f.SamplerValues("VIAL"), (std::vector<std::string>{"1", "3"}));
         } else {
             EXPECT_EQ(result, 0);
             EXPECT_EQ(f.SamplerValues("MNAME")[0], "BEFORE") << "no set command went out";
             // The query did go out, so the upload failed over the sampler's answers and not
             // before asking.
             EXPECT_GE(f.CountLines("MTIM"), 1u);
         }
     }},
    {"injection",
     [](SystemFaults& f) {
         f.ReadConfiguration();
         f.LoadSampleMethod();
         // The injection is prepared with the sampler's standby already known to the system
         // object, so a failure comes from the fault and not from an unknown state.
         f.SeeStandby();
         f.before = f.RunsStarted();
         f.sim.ClearTranscript();
     },
     [](SystemFaults& f) {
         int count = 0;
         int remaining = 1;
         return f.system->InjectSample(1000.0f, L"2", 0, L"", L"Single Injection", &count, &remaining);
     },
     [](SystemFaults& f, int result) {
         if (result == 1) {
             EXPECT_EQ(f.RunsStarted(), f.before + 1);
             EXPECT_EQ(f.SamplerValues("VIAL")[0], "2");
             EXPECT_EQ(f.system->GetVialCapacity(), 110);
         } else {
             EXPECT_EQ(result, 0);
             EXPECT_EQ(f.RunsStarted(), f.before) << "no run started";
             // Checked in addition to the run counter, because a START that the sampler ignored
             // would not raise the counter.
             EXPECT_EQ(f.CountLines("START"), 0u);
         }
     }},
    {"vial",
     [](SystemFaults& f) { f.LoadSampleMethod(); },
     [](SystemFaults& f) { return f.system->SendVial(L"3"); },
     [](SystemFaults& f, int result) {
         // The vial command is taken whatever comes back; the result says so.
         EXPECT_EQ(result, 1);
         EXPECT_EQ(f.system->GetVialPosition(), L"3");
         EXPECT_EQ(f.SamplerValues("VIAL")[0], "3");
         // The operation closes the port again itself, even when the replies were faulty.
         EXPECT_FALSE(f.system->IsPortOpen());
     }},
    {"start",
     [](SystemFaults& f) { f.before = f.RunsStarted(); },
     [](SystemFaults& f) { return f.system->StartRun(); },
     [](SystemFaults& f, int result) {
         EXPECT_EQ(result, 1);
         f.sim.WaitForLines(3, 3000);
         // START is written three times, yet the counter below must rise by one only: the repeats
         // must not begin further runs. The wait above is needed because StartRun can return
         // before the sampler has received them all.
         EXPECT_EQ(f.CountLines("START"), 3u);
         EXPECT_EQ(f.RunsStarted(), f.before + 1);
     }},
    {"stop",
     [](SystemFaults& f) {
         f.LoadSampleMethod();
         ASSERT_EQ(f.system->StartRun(), 1);
         // A stop needs a run that is really going, so the preparation polls until the sampler
         // reports state 3.
         ASSERT_TRUE(f.PollUntilState(3));
         // Set by hand so that the change to kReady, which the check expects from StopRun, can be
         // seen.
         f.system->SetRunState(svxrun::kRunning);
         f.sim.ClearTranscript();
     },
     [](SystemFaults& f) { return f.system->StopRun(0); },
     [](SystemFaults& f, int result) {
         EXPECT_EQ(result, 1);
         EXPECT_EQ(f.system->GetRunState(), svxrun::kReady);
         f.sim.WaitForLines(1, 3000);
         EXPECT_EQ(f.CountLines("STOP"), 1u);
     }},
    {"seize",
     nullptr,
     [](SystemFaults& f) { return f.system->SeizeInstrument(); },
     [](SystemFaults& f, int result) {
         EXPECT_EQ(result, 1);
         f.sim.WaitForLines(1, 3000);
         EXPECT_TRUE(f.Seized());
     }},
    {"release",
     [](SystemFaults& f) { ASSERT_EQ(f.system->SeizeInstrument(), 1); },
     [](SystemFaults& f) { return f.system->ReleaseInstrument(); },
     [](SystemFaults& f, int result) {
         EXPECT_EQ(result, 1);
         f.sim.WaitForLines(4, 3000);
         EXPECT_FALSE(f.Seized());
     }},
    {"status detail",
     [](SystemFaults& f) {
         f.LoadSampleMethod();
         f.status().SetItemValue(CSVXHSStatusXML::kHSState, kMark);
         f.status().SetItemValue(CSVXHSStatusXML::kPPCColumn, kMark);
     },
     [](SystemFaults& f) { return f.system->GetInstrumentStatusDetails(&f.out, 0); },
     [](SystemFaults& f, int result) {
         if (result == 2) {
             EXPECT_EQ(f.status().GetItemValue(CSVXHSStatusXML::kHSState), L"Standby");
             EXPECT_EQ(f.status().GetItemValue(CSVXHSStatusXML::kCurrentVial), L"1");
             EXPECT_EQ(f.status().GetItemValue(CSVXHSStatusXML::kPPCColumn), L"12.0");
             EXPECT_TRUE(Contains(f.out, L"Standby"));
         } else {
             EXPECT_EQ(result, 1) << "a first miss";
             EXPECT_EQ(f.out, kMark);
             // A reply that was no answer changed nothing.
             const std::wstring state = f.status().GetItemValue(CSVXHSStatusXML::kHSState);
             EXPECT_TRUE(state == kMark || state == L"Standby") << plat::ToUtf8(state);
             const std::wstring column = f.status().GetItemValue(CSVXHSStatusXML::kPPCColumn);
             // The state and the column are checked separately, since one may have been updated by
             // a good reply while the other still holds its mark. Any other text would come from a
             // bad reply.
             EXPECT_TRUE(column == kMark || column == L"12.0") << plat::ToUtf8(column);
         }
     }},
    {"post-run report",
     [](SystemFaults& f) { f.parser().GetReportXML()->SetItemValue(CSVXHSReportXML::kLog, kMark); },
     [](SystemFaults& f) { return f.system->GetPostRunReport(&f.out, L""); },
     [](SystemFaults& f, int result) {
         if (result == 1) {
             // The log is free text: a field more is still the log the sampler sent.
             const std::wstring sent = f.fault == Fault::WrongFieldCount ? L"\rNo run,0" : L"\rNo run";
             EXPECT_EQ(f.parser().GetReportXML()->GetItemValue(CSVXHSReportXML::kLog), sent);
             EXPECT_FALSE(Contains(f.out, L"XXXX"));
         } else {
             EXPECT_EQ(result, 0);
             EXPECT_EQ(f.out, kMark);
             // The stored log must also keep its mark, so a failed report leaves neither the
             // output nor the parser's copy changed.
             EXPECT_EQ(f.parser().GetReportXML()->GetItemValue(CSVXHSReportXML::kLog), kMark);
         }
     }},
    {"run-state poll",
     [](SystemFaults& f) {
         f.LoadSampleMethod();
         f.status().SetItemValue(CSVXHSStatusXML::kHSState, kMark);
         // The object believes in a run while the sampler is in standby. A good poll must
         // therefore move it to kReady, and a failed poll must leave kRunning, since a missing
         // answer does not prove that the run ended.
         f.system->SetRunState(svxrun::kRunning);
     },
     [](SystemFaults& f) { return f.system->GetSystemProcessStatus(); },
     [](SystemFaults& f, int result) {
         if (result == 1) {
             EXPECT_EQ(f.status().GetItemValue(CSVXHSStatusXML::kHSState), L"Standby");
             EXPECT_EQ(f.system->GetRunState(), svxrun::kReady) << "the sampler is in standby: the run ended";
         } else {
             EXPECT_EQ(result, 0) << "not reached: the driver's rule for an unreachable instrument applies";
             EXPECT_EQ(f.status().GetItemValue(CSVXHSStatusXML::kHSState), kMark);
             EXPECT_EQ(f.system->GetRunState(), svxrun::kRunning);
         }
     }},
};

}  // namespace

TEST_P(SystemFaults, OperationEndsWithTheRightValuesOrItsFailure)
{
    const OperationCase& op = kOperations[GetParam()];
    for (const FaultCase& cell : kFaults) {
        SCOPED_TRACE(std::string(op.name) + " / " + cell.name);
        // Every cell starts with a new system object and a sampler in standby, so a fault cannot
        // carry over into the next cell.
        Restart();
        out = kMark;
        if (op.prepare)
            op.prepare(*this);
        // A fatal check inside a helper or lambda ends only that function. Without this test the
        // operation would run on a preparation that failed.
        if (HasFatalFailure())
            return;
        // Removes the lines of the preparation, so the counts in the checks cover the operation
        // alone.
        sim.ClearTranscript();
        fault = cell.fault;
        // The star applies the fault to every command, so each reply the operation waits for is
        // affected, not just the first.
        sim.SetFault("*", cell.fault);
        int result = 0;
        {
            // The short wait only for the operation under test, so that a loaded
            // machine cannot fail the preparation.
            ScopedLinkTimings shortWait(TableTimings());
            result = op.run(*this);
        }
        // Done before the check, which reads the sampler's state directly and must not depend on
        // the fault.
        sim.ClearFaults();
        op.check(*this, result);
    }
}

// The range follows the size of kOperations, so a new row becomes a test of its own without a
// change here.
INSTANTIATE_TEST_SUITE_P(EveryOperation, SystemFaults, ::testing::Range(0, static_cast<int>(std::size(kOperations))),
                         [](const ::testing::TestParamInfo<int>& param) {
                             std::string name;
                             // GoogleTest does not allow spaces or hyphens in parameter names, so
                             // only letters and digits are kept: "post-run report" becomes
                             // "postrunreport". The names must still differ from each other after
                             // that.
                             for (char c : std::string(kOperations[param.param].name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
