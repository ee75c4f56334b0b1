// SetupMethod against the simulated sampler: its gates (host state,
// accessories, vial range, upload), the method document it leaves in use, and
// the check of the sample set's injection volume.
#include "session_fixture.h"

using namespace plat;
using namespace drivertest;

namespace {

using Ids = std::vector<std::pair<int, int>>;  // severity, id

// The six accessories of a method, all off.
const std::pair<std::wstring_view, std::wstring_view> kNoAccessories[] = {
    {L"<TrapStatus>1</TrapStatus>", L"<TrapStatus>0</TrapStatus>"},
    {L"<PPCStatus>1</PPCStatus>", L"<PPCStatus>0</PPCStatus>"},
    {L"<VialPressSensorStatus>1</VialPressSensorStatus>", L"<VialPressSensorStatus>0</VialPressSensorStatus>"},
};

// A method for a sampler without accessories, asking for the one `element`
// (empty: none).
std::wstring AccessoryMethod(const std::wstring& element)
{
    // The three replacements switch off what the default method has on. The other elements asked
    // for by the tests must already be 0 there, because the search below looks for the 0 form.
    std::wstring text = Method({kNoAccessories[0], kNoAccessories[1], kNoAccessories[2]});
    if (!element.empty()) {
        const std::wstring off = L"<" + element + L">0</" + element + L">";
        // The search begins at the Accessories element, so an element of the same name earlier in
        // the document is not changed by mistake.
        const size_t at = text.find(off, text.find(L"<Accessories>"));
        EXPECT_NE(at, std::wstring::npos);
        text.replace(at, off.size(), L"<" + element + L">1</" + element + L">");
    }
    return text;
}

// Adds control over the accessories the simulated sampler reports. The tests judge SetupMethod by
// four results together: its return code, the queued messages, the lines the sampler received and
// the method document in use afterwards. The return code alone says little, since most refusals
// still answer S_OK.
class MethodSetup : public SessionTest {
protected:
    // The sampler reports no accessory at all, or its own (PPC, trap and vial
    // pressure sensor).
    void SetAccessories(bool bare)
    {
        // Only the field at index 4 is replaced. The list is read, changed and written back whole,
        // so the other values of CN stay as the simulator had them.
        sim.WithSampler([bare](svxsim::Sampler& s) {
            std::vector<std::string> cn = s.Values("CN");
            cn[4] = bare ? "0" : "281";
            return s.SetValues("CN", cn);
        });
    }
};

// Without Identify the call fails outright, queues no message and sends nothing: the wait for a
// first line has to come back false.
TEST_F(MethodSetup, BeforeIdentify)
{
    EXPECT_EQ(setupMethod(), E_FAIL);
    EXPECT_TRUE(collect(E_FAIL).empty());
    EXPECT_FALSE(sim.WaitForLines(1, 100));
}

TEST_F(MethodSetup, Gates)
{
    struct Case {
        const char* name;
        bool bareSampler;         // the sampler reports no accessory
        int runState;             // forced before the call; -1: as the preparation left it
        std::wstring method;
        int mtimSilences;         // MTIM queries left unanswered
        HRESULT result;
        // Expected messages in order. An empty list also marks the method as accepted, which
        // selects the document check at the end of the loop.
        Ids messages;
        // The expected answer of FailureRaised(). It is separate from the result: run state 0
        // answers S_OK and still sets the mark, while run state 1 gives a message without it.
        bool mark;
        // All lines the sampler receives during the call. The list is empty where the method is
        // refused before anything is sent.
        Lines received;
        int runStateAfter;
    };
    // Differs from the prepared method in mode and injection count, so storing it in spite of a
    // refusal would change the document text.
    const std::wstring mhe = Method({{Mode(L"0"), Mode(L"2")}, {L"<InjectionNumber>1<", L"<InjectionNumber>3<"}});
    // Another date changes the document but no set command.
    const std::wstring renamed = Method({{L"<Date>26/01/01</Date>", L"<Date>26/02/02</Date>"}});
    const Lines none;
    // The refusals for run state, accessories and an unreadable method send nothing; those for a
    // vial range come after a CR. An upload attempt gives up after three unanswered MTIM queries
    // and is made twice. With 3 silences the fourth query is answered and the upload goes through,
    // so MTIM appears four times. With 6 silences both attempts fail, and the result is E_FAIL
    // with message 10003.
    const Case cases[] = {
        {"run state 0", false, svxrun::kNotFound, mhe, 0, S_OK, {{3, 10002}}, true, none, svxrun::kNotFound},
        {"run state 1", false, svxrun::kNotReady, mhe, 0, S_OK, {{1, 10200}}, false, none, svxrun::kNotReady},
        {"trap", true, -1, AccessoryMethod(L"TrapStatus"), 0, S_OK, {{3, 10017}}, true, none, svxrun::kReady},
        {"PPC", true, -1, AccessoryMethod(L"PPCStatus"), 0, S_OK, {{3, 10018}}, true, none, svxrun::kReady},
        {"shaker", true, -1, AccessoryMethod(L"ShakerStatus"), 0, S_OK, {{3, 10019}}, true, none, svxrun::kReady},
        {"internal standard", true, -1, AccessoryMethod(L"InternalStdStatus"), 0, S_OK, {{3, 10020}}, true, none,
         svxrun::kReady},
        {"relays", true, -1, AccessoryMethod(L"EventRelays_BCDStatus"), 0, S_OK, {{3, 10021}}, true, none,
         svxrun::kReady},
        {"vial pressure sensor", true, -1, AccessoryMethod(L"VialPressSensorStatus"), 0, S_OK, {{3, 10022}}, true,
         none, svxrun::kReady},
        {"not a method", false, -1, L"<HSMethod><RunVial>", 0, S_OK, {{3, 10023}}, true, none, svxrun::kReady},
        {"first vial 0", false, -1, Method({{L"<FirstVial>1<", L"<FirstVial>0<"}, {Mode(L"0"), Mode(L"2")}}), 0,
         S_OK, {{3, 10015}}, true, {"CR"}, svxrun::kReady},
        {"last vial beyond the tray", false, -1, Method({{L"<LastVial>3<", L"<LastVial>111<"}}), 0, S_OK,
         {{3, 10015}}, true, {"CR"}, svxrun::kReady},
        {"upload failing once", false, svxrun::kRunEnabled, renamed, 3, S_OK, {}, false,
         Concat({{"CR"}, Repeat("MTIM", 4), kUploadAfterFirstQuery}), svxrun::kReady},
        {"upload failing twice", false, svxrun::kRunEnabled, mhe, 6, E_FAIL, {{3, 10003}}, true,
         Concat({{"CR"}, Repeat("MTIM", 6)}), svxrun::kRunEnabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        // Silences that an earlier case did not use up must not reach this one.
        sim.ClearFaults();
        SetAccessories(c.bareSampler);
        // A bare sampler is prepared with a method that asks for no accessory; the default method
        // asks for some and would be refused during the preparation.
        Prepare(c.bareSampler ? AccessoryMethod(L"") : Method());
        // A message from before: SetupMethod starts with an empty queue.
        ASSERT_EQ(driver()->Stop(static_cast<hostapi::_InstrStopType>(0)), S_OK);
        // Taken after the preparation, so it is the text a refused method has to leave in place.
        const std::wstring before = methodDocumentText();
        // Forced only after Prepare and Stop, so that neither can change the state the case asks
        // for.
        if (c.runState >= 0)
            forceRunState(c.runState);
        if (c.mtimSilences) {
            // Long enough for the queries that are answered after the silence.
            SetDriverTimings(SilentTimings(300));
            sim.SetFault("MTIM", svxsim::Fault::Silence, c.mtimSilences);
        }
        // Last step before the call, so the transcript holds no lines from the preparation or from
        // Stop.
        sim.ClearTranscript();

        EXPECT_EQ(setupMethod(c.method), c.result);
        EXPECT_EQ(collectIds(), c.messages);
        EXPECT_EQ(impl().FailureRaised(), c.mark);
        ExpectReceived(c.received);
        EXPECT_EQ(runState(), c.runStateAfter);
        // Holds for every case: a refused or failed call must not leave the system busy either.
        EXPECT_FALSE(system()->IsBusy());
        if (c.messages.empty()) {
            // Only the upload that fails once gets here. Its method differs from the prepared one
            // in the date alone, so the document is replaced even when no set command changes.
            EXPECT_NE(methodDocumentText(), before) << "the uploaded method is the method in use";
        } else {
            EXPECT_EQ(methodDocumentText(), before) << "the method in use stays";
        }
    }

}

TEST_F(MethodSetup, MessagesOfTheGates)
{
    Prepare();
    forceRunState(svxrun::kNotFound);
    ASSERT_EQ(setupMethod(), S_OK);
    forceRunState(svxrun::kNotReady);
    ASSERT_EQ(setupMethod(), S_OK);
    // The queue is emptied by each call: only the second's message is left.
    EXPECT_EQ(collect(), (std::vector<Message>{{1, 10200, L"System is initializing. Do not upload the method parameters."}}));
    forceRunState(svxrun::kNotFound);
    ASSERT_EQ(setupMethod(), S_OK);
    EXPECT_EQ(collect(), (std::vector<Message>{
                             {3, 10002, L"Unable to connect the instrument. Can not upload the method parameters."}}));
    // A forced state stays until it is set again. Without this the call would end at the run state
    // gate and never reach the vial check.
    forceRunState(svxrun::kReady);
    ASSERT_EQ(setupMethod(Method({{L"<FirstVial>1<", L"<FirstVial>0<"}})), S_OK);
    EXPECT_EQ(collect(), (std::vector<Message>{{3, 10015, L"Vial position is not valid."}}));

    const std::vector<std::string> trace = Trace();
    size_t at = Find(trace, "Start Of: CNQSVXInstr::Checking valid vials");
    EXPECT_LT(at, trace.size());
    // The search starts at the line found before, so the message must follow the start of the vial
    // check in the trace.
    EXPECT_LT(Find(trace, "Vial position is not valid.", at), trace.size());
}

TEST_F(MethodSetup, ARejectedMethodIsNeverTheMethodInUse)
{
    Prepare();
    // An MHE method over vials 0 to 5 is refused for its first vial.
    ASSERT_EQ(setupMethod(Method({{L"<FirstVial>1<", L"<FirstVial>0<"},
                                  {L"<LastVial>3<", L"<LastVial>5<"},
                                  {Mode(L"0"), Mode(L"2")},
                                  {L"<InjectionNumber>1<", L"<InjectionNumber>3<"}})),
              S_OK);
    EXPECT_EQ(collectIds(), (Ids{{3, 10015}}));
    // The refused method changed the mode to 2, the last vial to 5 and the injection count to 3.
    // Mode 0, last vial 3 and a count of 0 are the prepared method's, so no part of the refused
    // one was taken over.
    EXPECT_EQ(methodDocument().GetOptionsItem(COptionsXML::kHSMode), L"0");
    EXPECT_EQ(methodDocument().GetItemValue(CSVXHSMethodXML::kLastVial), L"3");
    EXPECT_EQ(impl().MHEInjections(), 0);

    // The next sample is injected with the method last uploaded.
    sim.ClearTranscript();
    ASSERT_EQ(enableRun(), S_OK);
    ASSERT_EQ(drawSample(L"2"), S_OK);
    // The list is complete: drawing the sample sends no MTIM query, so the refused method is not
    // uploaded late.
    ExpectReceived({"CR", "VIAL 2,3", "START", "START", "START"});
    EXPECT_TRUE(collect().empty());
}

TEST_F(MethodSetup, AnAcceptedMethodSetsTheMHECount)
{
    Prepare();
    ASSERT_EQ(setupMethod(Method({{Mode(L"0"), Mode(L"2")}, {L"<InjectionNumber>1<", L"<InjectionNumber>3<"}})),
              S_OK);
    EXPECT_EQ(impl().MHEInjections(), 3);
    EXPECT_EQ(methodDocument().GetOptionsItem(COptionsXML::kHSMode), L"2");
    ASSERT_EQ(setupMethod(), S_OK);
    // The count of 3 from the method before must be cleared, not merely left unused, once a method
    // with mode 0 is accepted.
    EXPECT_EQ(impl().MHEInjections(), 0) << "no MHE count outside MHE mode";
}

TEST_F(MethodSetup, InjectionVolumeCheck)
{
    const std::wstring mismatch =
        L"The Injection Volume for Vial position 7 in the instrument method is 500.000\u00B5L, but is 250.000\u00B5L in "
        L"the sample set method.  The injection volume of 250.000\u00B5L from the sample set method has been used for "
        L"the analysis.";
    struct Case {
        const char* name;
        const wchar_t* mode;
        float setVolume;  // microlitres
        int32_t count;
        bool message;
        // A queue count of 2 keeps the check armed for the next method, and a count of 1 uses it
        // up, whether or not the volumes differed. Modes 3 to 5 skip the check, so it stays armed
        // even with a count of 1.
        bool armedAfter;
    };
    const Case cases[] = {
        {"equal", L"0", 500.0f, 2, false, true},
        {"different", L"0", 250.0f, 2, true, true},
        {"equal to three decimals", L"0", 500.0004f, 2, false, true},
        {"queue count 1, equal", L"0", 500.0f, 1, false, false},
        {"queue count 1, different", L"0", 250.0f, 1, true, false},
        {"progressive", L"1", 250.0f, 2, true, true},
        {"MHE", L"2", 250.0f, 1, true, false},
        {"trap", L"3", 250.0f, 1, false, true},
        {"trap clean", L"4", 250.0f, 1, false, true},
        {"trap test", L"5", 250.0f, 1, false, true},
    };
    // Makes sure the two literals are different floats; if they were equal, the case "equal to
    // three decimals" would prove nothing. Both read 500.000 when written with three decimals.
    ASSERT_NE(500.0004f, 500.0f);
    Prepare();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Arms the check again for each case, so no case depends on what the one before left.
        ASSERT_EQ(queueChanged(c.count, 1, c.setVolume, L"7"), S_OK);
        EXPECT_TRUE(impl().VolumeCheckArmed());
        // The method's volume counts a thousandfold against the sample set's: 0.50 in the document
        // is 500.000 microlitres in the message.
        ASSERT_EQ(setupMethod(Method({{Mode(L"0"), Mode(c.mode)}, {L"<InjectVolume>1.00<", L"<InjectVolume>0.50<"}})),
                  S_OK);
        const std::vector<Message> expected =
            c.message ? std::vector<Message>{{1, 5033, mismatch}} : std::vector<Message>{};
        EXPECT_EQ(collect(), expected);
        // A differing volume is only reported, with severity 1. The method is accepted and no
        // failure is marked.
        EXPECT_FALSE(impl().FailureRaised());
        EXPECT_EQ(impl().VolumeCheckArmed(), c.armedAfter);
    }
    // Queue count 0 disarms it; so does Stop.
    ASSERT_EQ(queueChanged(0, 1, 250.0f, L"7"), S_OK);
    EXPECT_FALSE(impl().VolumeCheckArmed());
    // Armed once more, so that Stop has something to disarm.
    ASSERT_EQ(queueChanged(2, 1, 250.0f, L"7"), S_OK);
    ASSERT_EQ(driver()->Stop(static_cast<hostapi::_InstrStopType>(0)), S_OK);
    EXPECT_FALSE(impl().VolumeCheckArmed());
    collect();
    // The volumes are 500 and 250 as in the case "different", so the missing message shows that a
    // disarmed check is skipped.
    ASSERT_EQ(setupMethod(Method({{L"<InjectVolume>1.00<", L"<InjectVolume>0.50<"}})), S_OK);
    EXPECT_TRUE(collect().empty());
}

}  // namespace
