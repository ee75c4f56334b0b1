// The driver object as the data system creates it: by ProgID through
// CoCreateInstance, its interfaces, aggregation and the library's unload answer.
#include "driver_fixture.h"

using namespace plat;
using namespace drivertest;

namespace {

// The suite adds no state of its own: `driver()`, `Create()` and `objects` come from the fixture.
class DriverObject : public DriverTest {};

TEST_F(DriverObject, CreatedByEitherProgIdAndTheClassId)
{
    // The name with the version suffix and the one without must resolve to the same class id,
    // since a client may use either. Each pass creates its own object, which the ComPtr releases
    // before the next pass.
    for (const wchar_t* progId : {L"SVXInstrument.NQSVXInstr", L"SVXInstrument.NQSVXInstr.1"}) {
        SCOPED_TRACE(ToUtf8(progId));
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_NQSVXInstr);
        ComPtr<hostapi::IInstrument> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, hostapi::IID_IInstrument, object.PutVoid()),
                  S_OK);
        EXPECT_TRUE(object);
    }
    // The id is written out as text here. If the constant and the registration changed together,
    // the loop above would still pass, but this lookup would fail.
    ComPtr<IUnknown> byString;
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(L"{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}", &clsid), S_OK);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, byString.PutVoid()), S_OK);
}

TEST_F(DriverObject, AnswersItsSixInterfacesAndNoOther)
{
    // COM identifies an object by the pointer it returns for IID_IUnknown, so this one is kept for
    // comparison. It holds a reference, which the last line of the test gives back.
    IUnknown* identity = nullptr;
    ASSERT_EQ(driver()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    struct Case { const char* name; IID iid; };
    const Case served[] = {
        {"INQSVXInstr", IID_INQSVXInstr},     {"IDispatch", IID_IDispatch},
        {"IAutoSampler", hostapi::IID_IAutoSampler}, {"IInstrument2", hostapi::IID_IInstrument2},
        {"IInstrument", hostapi::IID_IInstrument},   {"IDetector", hostapi::IID_IDetector},
    };
    for (const Case& c : served) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> p;
        ASSERT_EQ(driver()->QueryInterface(c.iid, p.PutVoid()), S_OK);
        // Every interface leads back to the one identity.
        ComPtr<IUnknown> back;
        ASSERT_EQ(p->QueryInterface(IID_IUnknown, back.PutVoid()), S_OK);
        EXPECT_EQ(back.Get(), identity);
    }
    // IInstrument and IInstrument2 are one part of the object.
    void* one = nullptr;
    void* two = nullptr;
    // The raw pointers are compared as addresses. Each successful query adds a reference even when
    // the address is the same, so both are released.
    ASSERT_EQ(driver()->QueryInterface(hostapi::IID_IInstrument, &one), S_OK);
    ASSERT_EQ(driver()->QueryInterface(hostapi::IID_IInstrument2, &two), S_OK);
    EXPECT_EQ(one, two);
    static_cast<IUnknown*>(one)->Release();
    static_cast<IUnknown*>(two)->Release();
    // IDispatch is INQSVXInstr's.
    void* dispatch = nullptr;
    void* panel = nullptr;
    ASSERT_EQ(driver()->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    ASSERT_EQ(driver()->QueryInterface(IID_INQSVXInstr, &panel), S_OK);
    EXPECT_EQ(dispatch, panel);
    // The IUnknown identity is this same part of the object, so all three queries give one
    // address.
    EXPECT_EQ(panel, static_cast<void*>(identity));
    static_cast<IUnknown*>(dispatch)->Release();
    static_cast<IUnknown*>(panel)->Release();

    const IID refused[] = {IID_ISupportErrorInfo, IID_IClassFactory, hostapi::IID_IEditManager,
                           MakeGuid("{00000003-0000-0000-C000-000000000046}")};
    for (const IID& iid : refused) {
        SCOPED_TRACE(ToUtf8(GuidToString(iid)));
        // The pointer starts non-null, so finding null afterwards proves that the refusing call
        // cleared it. COM callers rely on that when they test the pointer instead of the result.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(driver()->QueryInterface(iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    // With nowhere to store the pointer, the call must fail by result code, even for an interface
    // the object does serve.
    EXPECT_EQ(driver()->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    identity->Release();
}

// An outer object that only owns an identity.
class Outer final : public IUnknown {
public:
    // Refuses every interface and keeps no count: the object lives on the test's stack, so a
    // Release must never delete it.
    HRESULT QueryInterface(REFIID, void** p) override { *p = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

TEST_F(DriverObject, RefusesAggregation)
{
    Outer outer;
    // COM lets an aggregating caller ask only for IUnknown. A refusal of IInstrument alone could
    // be due to that rule, so IUnknown is tried as well to show that aggregation itself is
    // refused.
    for (const IID& iid : {IID_IUnknown, hostapi::IID_IInstrument}) {
        void* p = reinterpret_cast<void*>(1);
        // HRESULT is signed and failure codes are negative, hence the cast before the comparison
        // with an unsigned literal.
        EXPECT_EQ(static_cast<uint32_t>(CoCreateInstance(CLSID_NQSVXInstr, &outer, CLSCTX_INPROC_SERVER, iid, &p)),
                  0x80040110u);
        EXPECT_EQ(p, nullptr);
    }
}

TEST_F(DriverObject, LibraryCanUnloadOnlyWhenNothingLives)
{
    using CanUnloadFn = HRESULT (*)();
    const auto canUnload = DriverExport<CanUnloadFn>("DllCanUnloadNow");
    // Asked before anything is created, so a count left over from elsewhere would show here.
    EXPECT_EQ(canUnload(), S_OK);
    hostapi::IInstrument2* first = Create();
    Create();
    EXPECT_EQ(canUnload(), S_FALSE);
    // Drops one of the two objects, which shows that the library counts its objects and does not
    // merely note that one was made.
    objects.pop_back();
    EXPECT_EQ(canUnload(), S_FALSE) << "one object still lives";
    ComPtr<IClassFactory> factory;
    // The factory is obtained while an object still lives. Once `objects` is cleared, the factory
    // is the only thing left that can keep the library loaded.
    ASSERT_EQ(CoGetClassObject(CLSID_NQSVXInstr, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    EXPECT_NE(first, nullptr);
    objects.clear();
    EXPECT_EQ(canUnload(), S_FALSE) << "the class factory holds the library";
    // The lock must outlast the factory through which it was taken, so the factory is released
    // before the library is asked again.
    ASSERT_EQ(factory->LockServer(1), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "locked";
    // The first factory is gone, so the unlock goes through a new one. This works only if the lock
    // count belongs to the library and not to a single factory.
    ASSERT_EQ(CoGetClassObject(CLSID_NQSVXInstr, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(0), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(DriverObject, ServesOnlyItsClass)
{
    using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
    const auto get = DriverExport<GetClassObjectFn>("DllGetClassObject");
    void* p = reinterpret_cast<void*>(1);
    // The type library's id is a valid GUID of this component but names no class, so the export
    // must refuse it and clear the pointer.
    EXPECT_EQ(static_cast<uint32_t>(get(LIBID_SVXInstrumentLib, IID_IClassFactory, &p)), 0x80040111u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(get(CLSID_NQSVXInstr, IID_IClassFactory, nullptr), E_POINTER);
    ASSERT_EQ(get(CLSID_NQSVXInstr, IID_IClassFactory, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
}

TEST_F(DriverObject, DispatchNamesItsThreeProperties)
{
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(driver()->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    struct Case { const wchar_t* name; DISPID id; };
    // The last case repeats the third in capitals, because automation names are matched without
    // regard to case.
    const Case cases[] = {{L"SVXStatusDetail", 1}, {L"pressureUnit", 2}, {L"controlPanelHTML", 3},
                          {L"CONTROLPANELHTML", 3}};
    for (const Case& c : cases) {
        OLECHAR* names[] = {const_cast<OLECHAR*>(c.name)};
        // Zero is not an expected id, so a call that succeeds without writing the id is caught.
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0x409, &id), S_OK) << ToUtf8(c.name);
        EXPECT_EQ(id, c.id);
    }
    OLECHAR* unknown[] = {const_cast<OLECHAR*>(L"Identify")};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, unknown, 1, 0x409, &id), DISP_E_UNKNOWNNAME)
        << "the host's interfaces are not automation members";
    // The write-only property cannot be read.
    DISPPARAMS none;
    VARIANT result;
    // The name `pressureUnit` resolves above, so this refusal concerns the kind of access and not
    // an unknown member.
    EXPECT_EQ(dispatch->Invoke(kDispidPressureUnit, GUID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result,
                               nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

}  // namespace
