// The control panel's properties through IDispatch::Invoke, the detector
// methods that report no channels and no data, and the host methods the driver
// accepts without doing anything: S_OK, one diagnosis line, out-parameters
// untouched, before and after Identify.
#include "driver_fixture.h"

#include <functional>

using namespace plat;
using namespace hostapi;
using namespace drivertest;

namespace {

// Checks driver calls that change little or nothing by watching their side effects: return codes,
// sentinel values in out-parameters, operator messages, and how far the trace and diagnosis logs
// have grown. The property tests go through IDispatch by dispatch id, so a put of the pressure
// unit is seen only in the page read afterwards. Tests that cover both states make the pass before
// Identify first, because nothing in a test undoes identify(). Log sizes are taken after
// identify() so that its own lines are not counted.
class Idle : public DriverTest {
protected:
    // Queries a new reference on each call, which the returned pointer releases. The check is an
    // EXPECT because the fatal assertions of GoogleTest can only be used in functions returning
    // void.
    ComPtr<IDispatch> Dispatch()
    {
        ComPtr<IDispatch> dispatch;
        EXPECT_EQ(driver()->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
        return dispatch;
    }
    // controlPanelHTML by its dispatch id: the result's type and text.
    std::pair<VARTYPE, std::wstring> GetPanel(HRESULT expected = S_OK)
    {
        VARIANT result;
        DISPPARAMS none;
        EXPECT_EQ(Dispatch()->Invoke(kDispidControlPanelHTML, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                                     nullptr, nullptr),
                  expected);
        // The text is copied before VariantClear frees the string. A result of another type also
        // gives an empty text, so callers compare the type as well.
        std::pair<VARTYPE, std::wstring> out{result.vt, result.vt == VT_BSTR ? BstrText(result.bstrVal) : L""};
        VariantClear(&result);
        return out;
    }
    // pressureUnit by its dispatch id.
    HRESULT PutPressureUnit(const wchar_t* unit)
    {
        VARIANT arg;
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(unit);
        // A property put passes its new value as a named argument with the id DISPID_PROPERTYPUT,
        // hence one argument and one name in params.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &named, 1, 1};
        const HRESULT hr =
            Dispatch()->Invoke(kDispidPressureUnit, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
        // The caller owns the arguments of Invoke, so the string is freed here whether or not the
        // put succeeded.
        VariantClear(&arg);
        return hr;
    }
    // Whether the page's radio input `id` is checked.
    static bool Checked(const std::wstring& page, const wchar_t* id)
    {
        // The closing quote is part of the search, so an id that merely begins with the wanted one
        // does not match.
        const size_t at = page.find(std::wstring(L"id=\"") + id + L"\"");
        if (at == std::wstring::npos) {
            // A missing input is a failure and not just unchecked; otherwise unit "7", which
            // expects both inputs unchecked, would pass on a page without them.
            ADD_FAILURE() << "no " << ToUtf8(id);
            return false;
        }
        // Only the text from the id to the end of its tag is searched, so another input's mark
        // does not count. For id="rdoKPA" checked> the piece is id="rdoKPA" checked, which gives
        // true. The attribute has to follow the id to be found.
        return page.substr(at, page.find(L'>', at) - at).find(L" checked") != std::wstring::npos;
    }
};

TEST_F(Idle, ThePropertiesDoNothingBeforeIdentify)
{
    EXPECT_EQ(PutPressureUnit(L"1"), S_OK);
    const auto [type, page] = GetPanel();
    EXPECT_EQ(type, VT_BSTR);
    EXPECT_EQ(page, L"") << "no page without a system object";
    // The direct getter leaves its out-parameter alone, while the same read through Invoke above
    // gives an empty string. Pointers are compared, so even a new string with equal text would
    // fail.
    Bstr sentinel(L"untouched");
    BSTR untouched = sentinel.Get();
    BSTR out = untouched;
    EXPECT_EQ(impl().get_controlPanelHTML(&out), S_OK);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(impl().get_controlPanelHTML(nullptr), E_POINTER);
}

TEST_F(Idle, PressureUnitDecidesWhatTheControlPanelShows)
{
    ASSERT_EQ(identify(), S_OK);
    // Taken after identify(), so the comparisons at the end cover the property calls alone.
    const size_t traceFrom = Trace().size(), diagnosisFrom = Diagnosis().size();
    struct Case {
        const wchar_t* unit;
        // "1" checks kPa and "0" checks psi. "7" is accepted with S_OK as well, but leaves both
        // inputs unchecked.
        bool psi, kPa;
    } const cases[] = {{L"1", false, true}, {L"0", true, false}, {L"7", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.unit));
        ASSERT_EQ(PutPressureUnit(c.unit), S_OK);
        const auto [type, page] = GetPanel();
        ASSERT_EQ(type, VT_BSTR);
        EXPECT_NE(page.find(L"HSControlPanel.htm"), std::wstring::npos);
        EXPECT_EQ(Checked(page, L"rdoPSIG"), c.psi);
        EXPECT_EQ(Checked(page, L"rdoKPA"), c.kPa);
    }
    EXPECT_EQ(Trace().size(), traceFrom) << "the properties write no trace line";
    EXPECT_EQ(Diagnosis().size(), diagnosisFrom) << "and no diagnosis line";
    // The pressure unit stays until it is set again.
    EXPECT_EQ(PutPressureUnit(L"1"), S_OK);
    // The loop ended with "7", so the checked input comes from the put just made. Reading twice
    // shows that building the page does not use up the setting.
    EXPECT_TRUE(Checked(GetPanel().second, L"rdoKPA"));
    EXPECT_TRUE(Checked(GetPanel().second, L"rdoKPA"));
}

TEST_F(Idle, ThePropertiesAreReachableByNameAndOnlyAsDeclared)
{
    OLECHAR name1[] = L"pressureUnit", name2[] = L"CONTROLPANELHTML";
    OLECHAR* names[] = {name1, name2};
    DISPID ids[1] = {};
    // Each name is looked up in a call of its own, because GetIDsOfNames takes further names in
    // one call as parameter names of the first. The second name is in capitals, so the lookup has
    // to ignore case.
    EXPECT_EQ(Dispatch()->GetIDsOfNames(GUID_NULL, &names[0], 1, 0, ids), S_OK);
    EXPECT_EQ(ids[0], kDispidPressureUnit);
    EXPECT_EQ(Dispatch()->GetIDsOfNames(GUID_NULL, &names[1], 1, 0, ids), S_OK);
    EXPECT_EQ(ids[0], kDispidControlPanelHTML);
    // pressureUnit cannot be read, controlPanelHTML cannot be written.
    VARIANT result;
    DISPPARAMS none;
    EXPECT_EQ(Dispatch()->Invoke(kDispidPressureUnit, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                                 nullptr),
              DISP_E_MEMBERNOTFOUND);
    VARIANT arg;
    // An integer is refused and not converted to text, although "1" as a string is a valid unit.
    arg.vt = VT_I4;
    arg.lVal = 1;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS wrongType{&arg, &named, 1, 1};
    uint32_t argError = 99;
    EXPECT_EQ(Dispatch()->Invoke(kDispidPressureUnit, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &wrongType, nullptr, nullptr,
                                 &argError),
              DISP_E_TYPEMISMATCH);
}

TEST_F(Idle, GetChannelsAndGetDataReportNothingAndRefuseNullPointers)
{
    // The order matters: the pass before Identify must come first, as the second pass identifies
    // the same driver.
    for (bool identified : {false, true}) {
        SCOPED_TRACE(identified ? "after Identify" : "before Identify");
        if (identified) {
            ASSERT_EQ(identify(), S_OK);
        }
        // Values other than zero, so the zeros checked below must have been written by the calls.
        int32_t channels = 5, count = 6, data = 7;
        ComPtr<IDetector> detector;
        ASSERT_EQ(driver()->QueryInterface(IID_IDetector, detector.PutVoid()), S_OK);
        EXPECT_EQ(detector->GetChannels(9, &channels, &count), S_OK);
        EXPECT_EQ(channels, 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(detector->GetData(9, &data, 9), S_OK);
        EXPECT_EQ(data, 0);
        EXPECT_FALSE(impl().FailureRaised());
    }
    // Neither pass may have left an operator message.
    EXPECT_TRUE(collect().empty());

    ComPtr<IDetector> detector;
    ASSERT_EQ(driver()->QueryInterface(IID_IDetector, detector.PutVoid()), S_OK);
    int32_t value = 5;
    // A null pointer does not show in the return code, which stays S_OK. It shows in the failure
    // mark and in one message 10100 of severity 2.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> nulls = {
        {"GetChannels without channels", [&] { return detector->GetChannels(0, nullptr, &value); }},
        {"GetChannels without count", [&] { return detector->GetChannels(0, &value, nullptr); }},
        {"GetData without data", [&] { return detector->GetData(0, nullptr, 0); }},
    };
    for (const auto& [name, call] : nulls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), S_OK);
        // When one of two out-parameters is null, the other is not written either: value keeps its
        // 5.
        EXPECT_EQ(value, 5);
        EXPECT_TRUE(impl().FailureRaised());
        // Collected on each pass, so the one message counted belongs to the call just made.
        const std::vector<Message> messages = collect();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].severity, 2);
        EXPECT_EQ(messages[0].id, 10100);
    }
}

TEST_F(Idle, EveryIdleOperationAnswersSOkAndTouchesNothing)
{
    Bstr text(L"sentinel");
    BSTR bstr = text.Get();
    int32_t i32 = 77;
    // Both pointers take the address of i32 only to have a recognisable value that is not null.
    // The test compares them and never reads through them.
    _InstrFunction* functions = reinterpret_cast<_InstrFunction*>(&i32);
    BYTE* image = reinterpret_cast<BYTE*>(&i32);
    IInstrument2* o = driver();
    ComPtr<IAutoSampler> sampler;
    ComPtr<IDetector> detector;
    ASSERT_EQ(o->QueryInterface(IID_IAutoSampler, sampler.PutVoid()), S_OK);
    ASSERT_EQ(o->QueryInterface(IID_IDetector, detector.PutVoid()), S_OK);
    // The names also build the expected diagnosis lines, so they must be the method names exactly,
    // in the order of the calls. The lambdas capture by reference, so both passes work on the same
    // sentinels.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"RetrieveMethod", [&] { return o->RetrieveMethod(&bstr); }},
        {"SupplyMethodParameters", [&] { return o->SupplyMethodParameters(bstr); }},
        {"PrintMethodParameters", [&] { return o->PrintMethodParameters(bstr, _InstrPrintType(0), &bstr); }},
        {"PrintFunction", [&] { return o->PrintFunction(bstr, bstr, _InstrPrintType(0), &bstr); }},
        {"RunFunctions", [&] { return o->RunFunctions(bstr); }},
        {"ShowControlPanel", [&] { return o->ShowControlPanel(1); }},
        {"GetFunctions", [&] { return o->GetFunctions(&i32, &functions); }},
        {"GetInstrumentImages", [&] { return o->GetInstrumentImages(_InstrImageType(1), &i32, &image); }},
        {"GetSolventRequired", [&] { return o->GetSolventRequired(1, 2, 3, 4, 5, 6); }},
        {"SetSystemComponents", [&] { return o->SetSystemComponents(1, 2, 3, 4); }},
        {"SetContext", [&] { return o->SetContext(1); }},
        {"SetBedLayout", [&] { return sampler->SetBedLayout(1); }},
        {"GetBedLayout", [&] { return sampler->GetBedLayout(1); }},
        {"GetInjectReport", [&] { return sampler->GetInjectReport(1); }},
        {"SpecifyChannels", [&] { return detector->SpecifyChannels(1, 2); }},
        {"SetDataFormat", [&] { return detector->SetDataFormat(1); }},
    };
    for (bool identified : {false, true}) {
        if (identified) {
            ASSERT_EQ(identify(), S_OK);
        }
        // Taken anew on each pass and after identify(), which keeps Identify's lines out of the
        // comparison.
        const size_t traceFrom = Trace().size(), diagnosisFrom = Diagnosis().size();
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(std::string(name) + (identified ? " after Identify" : " before Identify"));
            EXPECT_EQ(call(), S_OK);
            // The pointer is compared, not the text, so a replaced string would be noticed even
            // with equal contents.
            EXPECT_EQ(bstr, text.Get());
            EXPECT_EQ(i32, 77);
            EXPECT_EQ(functions, reinterpret_cast<_InstrFunction*>(&i32));
            EXPECT_EQ(image, reinterpret_cast<BYTE*>(&i32));
        }
        // Idle operations do not read the trace switch; Identify has read it.
        if (identified) {
            const std::vector<std::string> trace = Trace();
            // Of the sixteen calls only PrintMethodParameters writes a trace line. Comparing the
            // whole tail of the log shows that the other fifteen write none.
            EXPECT_EQ(std::vector<std::string>(trace.begin() + traceFrom, trace.end()),
                      std::vector<std::string>{"Empty body: CNQSVXInstr::PrintMethodParameters()"});
            std::vector<std::string> expected;
            // One line for each call, in call order and ending in a tab, for example
            // "CNQSVXInstr::SetContext" and the tab. Sampler and detector methods carry the same
            // class prefix as the instrument's.
            for (const auto& [name, call] : calls)
                expected.push_back(std::string("CNQSVXInstr::") + name + "\t");
            const std::vector<std::string> diagnosis = Diagnosis();
            EXPECT_EQ(std::vector<std::string>(diagnosis.begin() + diagnosisFrom, diagnosis.end()), expected);
        }
    }
    EXPECT_TRUE(collect().empty());
    EXPECT_FALSE(impl().FailureRaised());
}

}  // namespace
