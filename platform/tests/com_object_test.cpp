// Object templates, class factories, the module and dual-interface dispatch,
// with classes defined in the test itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ComObject.h"
#include "platform/Registry.h"
#include "platform/tests/ComLeakCheck.h"
#include "testsupport/TestSupport.h"

using namespace plat;

namespace {

// Exercises the COM object templates through two small classes, CThing with several interfaces and
// CPart which can be aggregated, both listed in one module built here. Their constructors,
// destructors and hooks write to a single global record. The fixtures reset that record before a
// test and check afterwards that no object and no module lock is left. Objects are made through
// CreateComInstance or a class factory, the dispatch tests go through IDispatch::Invoke, and the
// registration tests call the module's register and unregister functions. A test must give back
// its references before the base TearDown runs.
class IThingA : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{0F1E2D3C-0000-4000-8000-0000000000A1}");
    virtual int32_t A() = 0;

protected:
    // Protected and non-virtual: deleting through an interface pointer does not compile, so an
    // object's life can end only through Release.
    ~IThingA() = default;
};
class IThingB : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{0F1E2D3C-0000-4000-8000-0000000000B1}");
    virtual int32_t B() = 0;

protected:
    ~IThingB() = default;
};
// Extends IDispatch, so one pointer serves both early-bound calls and Invoke.
class ICalc : public IDispatch {
public:
    static constexpr IID kIid = MakeGuid("{0F1E2D3C-0000-4000-8000-0000000000C1}");
    virtual HRESULT get_Label(BSTR* label) = 0;
    virtual HRESULT put_Label(BSTR label) = 0;
    virtual HRESULT Subtract(int32_t a, int32_t b, int32_t* difference) = 0;

protected:
    ~ICalc() = default;
};
// Must stay out of both classes' interface tables: the refusal tests depend on nobody serving it.
constexpr IID kUnservedIid = MakeGuid("{0F1E2D3C-0000-4000-8000-0000000000FF}");

// What the classes' hooks saw.
struct Record {
    // Objects of both classes now in existence. It is a plain int, so objects may not be created
    // or destroyed on several threads at once.
    int live = 0;
    int finalReleases = 0;
    // Used once: CThing::FinalConstruct returns it and puts S_OK back, so only the next creation
    // fails.
    HRESULT nextFinalConstruct = S_OK;
    std::vector<std::wstring> registrations;
    std::vector<LCID> localesSeen;
    // Returned by CPart::UpdateRegistry for registering and unregistering alike, until a test sets
    // it back.
    HRESULT failRegistrationOf = S_OK;  // a failure for the second class
};
Record g_record;

// Declared ahead because the classes' Module() functions call it, while the module itself is built
// from a table that needs the finished classes.
ComModule& TestModule();

// Each interface base brings its own IUnknown, so one object has several IUnknown addresses. That
// is why the identity tests below compare pointers obtained by querying, not by casting.
class CThing : public ComObjectRoot<CThing>, public IThingA, public IThingB, public DispatchImpl<CThing, ICalc> {
public:
    static constexpr CLSID kClsid = MakeGuid("{0F1E2D3C-0000-4000-8000-000000000001}");
    // IDispatch is listed by way of ICalc, so a query for either one yields the same address.
    static constexpr InterfaceEntry kInterfaces[] = {
        InterfaceEntryOf<CThing, IThingA>(),
        InterfaceEntryOf<CThing, IThingB>(),
        InterfaceEntryOf<CThing, ICalc>(),
        InterfaceEntryOf<CThing, IDispatch, ICalc>(),
    };
    static ComModule& Module() { return TestModule(); }
    static std::span<const DispatchMember> DispatchMembers();
    // Notes the thread's locale at the moment of the call, which lets a test see the locale the
    // module sets around its hooks.
    static HRESULT UpdateRegistry(bool registering) {
        g_record.registrations.push_back(registering ? L"+thing" : L"-thing");
        g_record.localesSeen.push_back(GetThreadLocale());
        return S_OK;
    }

    CThing() { ++g_record.live; }
    ~CThing() override { --g_record.live; }
    HRESULT FinalConstruct() { return std::exchange(g_record.nextFinalConstruct, S_OK); }
    void FinalRelease() { ++g_record.finalReleases; }

    int32_t A() override { return 1; }
    int32_t B() override { return 2; }
    // The caller owns the returned BSTR. A failed allocation becomes E_OUTOFMEMORY, which the
    // injected failure in the dispatch tests relies on.
    HRESULT get_Label(BSTR* label) override {
        *label = SysAllocString(m_label);
        return *label ? S_OK : E_OUTOFMEMORY;
    }
    // Keeps its own copy of the text; the BSTR stays with the caller.
    HRESULT put_Label(BSTR label) override {
        m_label = BstrText(label);
        return S_OK;
    }
    // Subtraction shows swapped arguments: (10, 3) gives 7, the other way round -7.
    HRESULT Subtract(int32_t a, int32_t b, int32_t* difference) override {
        *difference = a - b;
        return S_OK;
    }

    std::wstring m_label = L"calc";
};

// Label has two rows under one DISPID, told apart by their flags. The thunks read their arguments
// in declared order, although rgvarg arrives reversed: Subtract(10, 3) comes in as {3, 10} and
// a[0] must be 10. The void* is cast straight to CThing*, with no adjustment, so it has to be the
// object's own address and not that of one of its interfaces.
constexpr DispatchMember kCalcMembers[] = {
    {1, L"Label", DISPATCH_PROPERTYGET, 0, {}, VT_BSTR,
     [](void* o, VARIANT*, VARIANT* r) { return static_cast<CThing*>(o)->get_Label(&r->bstrVal); }},
    {1, L"Label", DISPATCH_PROPERTYPUT, 1, {VT_BSTR}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) { return static_cast<CThing*>(o)->put_Label(a[0].bstrVal); }},
    {2, L"Subtract", DISPATCH_METHOD, 2, {VT_I4, VT_I4}, VT_I4,
     [](void* o, VARIANT* a, VARIANT* r) { return static_cast<CThing*>(o)->Subtract(a[0].lVal, a[1].lVal, &r->lVal); }},
};
// Defined outside the class because the table's lambdas call members of a complete CThing.
std::span<const DispatchMember> CThing::DispatchMembers() { return kCalcMembers; }

class CPart : public ComObjectRoot<CPart>, public IThingB {
public:
    static constexpr CLSID kClsid = MakeGuid("{0F1E2D3C-0000-4000-8000-000000000002}");
    // CThing has no such member, and an outer object is refused there with CLASS_E_NOAGGREGATION.
    static constexpr bool kAggregatable = true;
    static constexpr InterfaceEntry kInterfaces[] = {InterfaceEntryOf<CPart, IThingB>()};
    static ComModule& Module() { return TestModule(); }
    // Logs before returning, so a call that fails is recorded too.
    static HRESULT UpdateRegistry(bool registering) {
        g_record.registrations.push_back(registering ? L"+part" : L"-part");
        return g_record.failRegistrationOf;
    }
    CPart() { ++g_record.live; }
    ~CPart() override { --g_record.live; }
    void FinalRelease() { ++g_record.finalReleases; }
    int32_t B() override { return 20; }
};

// The order matters: the registration test expects thing before part, both when registering and
// when unregistering.
constexpr ClassEntry kClasses[] = {ClassEntryOf<CThing>(), ClassEntryOf<CPart>()};
// The leading number is the nesting depth, so the second key lies under AppID. With the module's
// identifier put in, it becomes AppID\{0F1E2D3C-0000-4000-8000-0000000000AA}. Unregistering
// removes that key but leaves AppID itself, which other applications share.
constexpr RegistrarEntry kAppIdScript[] = {
    {0, RegNode::NoRemoveKey, L"AppID"},
    {1, RegNode::Key, L"%APPID%", L"Test"},
};
// One module serves all the tests, so a lock leaked by one would upset the next; SetUp therefore
// insists on a count of 0.
ComModule g_testModule(kClasses, nullptr, L"{0F1E2D3C-0000-4000-8000-0000000000AA}", kAppIdScript);
ComModule& TestModule() { return g_testModule; }

// A hand-made outer object that aggregates an inner object.
class Outer final : public IUnknown {
public:
    ULONG AddRef() override { return ++m_refs; }
    // The new count is kept in a local because the members are gone after delete.
    ULONG Release() override {
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    // Answers for IUnknown itself, so that the aggregate has one identity, and passes other
    // interfaces to the inner object.
    HRESULT QueryInterface(REFIID iid, void** result) override {
        if (iid == IID_IUnknown) {
            *result = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner ? m_inner->QueryInterface(iid, result) : E_NOINTERFACE;
    }
    ULONG Refs() const { return m_refs; }
    // Must be the inner object's own, non-delegating IUnknown. A delegating one would send
    // QueryInterface straight back here without end. Outer owns this one reference and releases it
    // in its destructor.
    IUnknown* m_inner = nullptr;

private:
    // Private, so an Outer can live only on the heap and is deleted only by its last Release.
    ~Outer() {
        if (m_inner) m_inner->Release();
    }
    // Starts at 1: the code that calls new holds the first reference and must release it.
    std::atomic<ULONG> m_refs{1};
};

class ComObjects : public svxtest::ComLeakCheck {
protected:
    // The base takes its allocation counts first, before the test can allocate anything.
    void SetUp() override {
        ComLeakCheck::SetUp();
        g_record = Record();
        ASSERT_EQ(TestModule().LockCount(), 0);
    }
    // A derived fixture must drop its own interface pointers before calling this, or they are
    // reported as live objects and locks.
    void TearDown() override {
        EXPECT_EQ(g_record.live, 0) << "objects left alive";
        EXPECT_EQ(TestModule().LockCount(), 0) << "module still locked";
        ComLeakCheck::TearDown();
    }
    // The factory holds a module lock while the returned pointer lives. In
    // Factory(...)->CreateInstance(...) the pointer is a temporary, so that lock is gone at the
    // end of the statement.
    ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(TestModule().GetClassObject(clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
        return factory;
    }
};

TEST_F(ComObjects, QueryInterfaceKeepsOneIdentityAndRefusesOthers) {
    ComPtr<IThingA> a;
    ASSERT_EQ(CreateComInstance<CThing>(nullptr, IThingA::kIid, a.PutVoid()), S_OK);
    ComPtr<IThingB> b;
    ASSERT_EQ(a.As(b), S_OK);
    EXPECT_EQ(b->B(), 2);
    ComPtr<IUnknown> fromA, fromB;
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, fromA.PutVoid()), S_OK);
    ASSERT_EQ(b->QueryInterface(IID_IUnknown, fromB.PutVoid()), S_OK);
    EXPECT_EQ(fromA.Get(), fromB.Get());
    ComPtr<IDispatch> dispatch;
    ComPtr<ICalc> calc;
    ASSERT_EQ(b.As(dispatch), S_OK);
    ASSERT_EQ(a.As(calc), S_OK);
    EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(static_cast<IDispatch*>(calc.Get())));

    // Starts non-null, so the check for nullptr proves that the refusing call wrote to it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(a->QueryInterface(kUnservedIid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(a->QueryInterface(ISupportErrorInfo::kIid, &none), E_NOINTERFACE);
    EXPECT_EQ(a->QueryInterface(IThingB::kIid, nullptr), E_POINTER);

    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateComInstance<CThing>(nullptr, kUnservedIid, &refused), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    // The one object left is the one that `a` holds.
    EXPECT_EQ(g_record.live, 1) << "the refused object is gone again";
}

// From every interface: the same IUnknown, each interface's own pointer whichever
// interface it is asked from (reflexive, symmetric, transitive), and the same refusal.
TEST_F(ComObjects, EveryInterfaceAnswersAlikeForEveryOther) {
    // IID_IUnknown has to stay last: the identity check below reads the last slot.
    const IID served[] = {IThingA::kIid, IThingB::kIid, ICalc::kIid, IID_IDispatch, IID_IUnknown};
    constexpr size_t kCount = std::size(served);
    void* direct[kCount] = {};
    ComPtr<IUnknown> object;
    ASSERT_EQ(CreateComInstance<CThing>(nullptr, IID_IUnknown, object.PutVoid()), S_OK);
    for (size_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(object->QueryInterface(served[i], &direct[i]), S_OK) << i;
        // From here on direct[] holds borrowed pointers, valid only until `object` is reset. The
        // cast from void* works because each interface derives singly from IUnknown, which
        // therefore sits at the interface's own address.
        static_cast<IUnknown*>(direct[i])->Release();  // the object keeps them alive
    }
    EXPECT_EQ(direct[kCount - 1], static_cast<void*>(object.Get()));
    for (size_t i = 0; i < kCount; ++i) {
        auto* from = static_cast<IUnknown*>(direct[i]);
        for (size_t j = 0; j < kCount; ++j) {
            void* p = nullptr;
            ASSERT_EQ(from->QueryInterface(served[j], &p), S_OK) << i << " -> " << j;
            EXPECT_EQ(p, direct[j]) << i << " -> " << j;
            static_cast<IUnknown*>(p)->Release();
        }
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(from->QueryInterface(kUnservedIid, &none), E_NOINTERFACE) << i;
        EXPECT_EQ(none, nullptr) << i;
    }
    object.Reset();
    EXPECT_EQ(g_record.live, 0) << "every reference the queries took was given back";
}

TEST_F(ComObjects, ReferenceCountDestroysOnceWithFinalRelease) {
    IThingA* a = nullptr;
    ASSERT_EQ(CreateComInstance<CThing>(nullptr, IThingA::kIid, reinterpret_cast<void**>(&a)), S_OK);
    EXPECT_EQ(a->AddRef(), 2u);
    // Locks count objects, not references: two references, one lock.
    EXPECT_EQ(TestModule().LockCount(), 1);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(g_record.finalReleases, 0);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(g_record.finalReleases, 1);
    EXPECT_EQ(g_record.live, 0);
}

// `a` keeps the count at 1 or more throughout, so none of the 40000 AddRef and Release pairs may
// destroy the object. A lost update would show as an early destruction or as an object that
// survives the Reset.
TEST_F(ComObjects, ReferencesFromManyThreadsBalance) {
    ComPtr<IThingA> a;
    ASSERT_EQ(CreateComInstance<CThing>(nullptr, IThingA::kIid, a.PutVoid()), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([p = a.Get()] {
            for (int i = 0; i < 10000; ++i) {
                p->AddRef();
                p->Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(g_record.live, 1);
    a.Reset();
    EXPECT_EQ(g_record.finalReleases, 1);
}

// The hook's own code must reach the caller, and FinalRelease is expected to run even though
// FinalConstruct failed.
TEST_F(ComObjects, FailedFinalConstructDestroysTheObject) {
    g_record.nextFinalConstruct = E_ABORT;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(Factory(CThing::kClsid)->CreateInstance(nullptr, IThingA::kIid, &object), E_ABORT);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(g_record.live, 0);
    EXPECT_EQ(g_record.finalReleases, 1);
}

TEST_F(ComObjects, ModuleLocksFollowObjectsFactoriesAndLockServer) {
    EXPECT_EQ(TestModule().CanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory = Factory(CThing::kClsid);
    EXPECT_EQ(TestModule().CanUnloadNow(), S_FALSE) << "a live class factory holds the module";
    ComPtr<IThingA> a;
    ASSERT_EQ(factory->CreateInstance(nullptr, IThingA::kIid, a.PutVoid()), S_OK);
    factory->LockServer(1);
    factory.Reset();
    // One lock for the object and one from LockServer, which outlives the factory it was called
    // on.
    EXPECT_EQ(TestModule().LockCount(), 2);
    a.Reset();
    EXPECT_EQ(TestModule().CanUnloadNow(), S_FALSE) << "LockServer(TRUE) holds it";
    {
        ComPtr<IClassFactory> again = Factory(CThing::kClsid);
        again->LockServer(0);
        // The count goes 1 (LockServer), 2 with this factory, 1 after the first unlock, and must
        // stay 1 here so that it ends at 0 when the factory goes. Were this call counted, the end
        // would be -1.
        again->LockServer(0);  // unmatched: ignored, the count stays at 0 after the factory goes
    }
    EXPECT_EQ(TestModule().LockCount(), 0);
    EXPECT_EQ(TestModule().CanUnloadNow(), S_OK);
}

TEST_F(ComObjects, ClassMapServesOnlyItsClasses) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(TestModule().GetClassObject(MakeGuid("{0F1E2D3C-0000-4000-8000-000000000099}"),
                                          IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(TestModule().GetClassObject(CThing::kClsid, IID_IClassFactory, nullptr), E_POINTER);
    // The class is known here; it is the factory that does not serve IThingA.
    EXPECT_EQ(TestModule().GetClassObject(CThing::kClsid, IThingA::kIid, &object), E_NOINTERFACE);
    EXPECT_EQ(TestModule().LockCount(), 0) << "the refused factory is gone";
}

TEST_F(ComObjects, AggregationIsRefusedUnlessTheClassAllowsIt) {
    Outer* outer = new Outer;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(Factory(CThing::kClsid)->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Factory(CPart::kClsid)->CreateInstance(outer, IThingB::kIid, &object), CLASS_E_NOAGGREGATION)
        << "an aggregate must ask for IUnknown";
    EXPECT_EQ(g_record.live, 0);
    // A result of 0 also shows that the refused creations kept no reference to the outer object.
    EXPECT_EQ(outer->Release(), 0u);
}

TEST_F(ComObjects, AggregatedObjectDelegatesToItsOuterObject) {
    Outer* outer = new Outer;
    // The reference goes straight into m_inner, so Outer owns it from here on.
    ASSERT_EQ(Factory(CPart::kClsid)->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&outer->m_inner)),
              S_OK);
    ASSERT_NE(outer->m_inner, nullptr);
    // Only the inner object counts, since Outer does not belong to the module.
    EXPECT_EQ(TestModule().LockCount(), 1);

    IThingB* b = nullptr;
    ASSERT_EQ(outer->QueryInterface(IThingB::kIid, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(b->B(), 20);
    EXPECT_EQ(outer->Refs(), 2u) << "the inner interface counts on the outer object";
    IUnknown* identity = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // Asked through the inner interface, the identity is still the outer object; otherwise a
    // client would see two objects.
    EXPECT_EQ(identity, static_cast<IUnknown*>(outer));
    identity->Release();
    b->Release();
    EXPECT_EQ(outer->Refs(), 1u);
    EXPECT_EQ(outer->Release(), 0u);  // releases the inner object too
    EXPECT_EQ(g_record.live, 0);
    EXPECT_EQ(g_record.finalReleases, 1);
}

// ---- dispatch ----
class Dispatch : public ComObjects {
protected:
    void SetUp() override {
        ComObjects::SetUp();
        ASSERT_EQ(CreateComInstance<CThing>(nullptr, IID_IDispatch, m_dispatch.PutVoid()), S_OK);
    }
    void TearDown() override {
        // Has to come first, because the base checks would count this object as leaked.
        m_dispatch.Reset();
        ComObjects::TearDown();
    }
    // Takes the arguments in rgvarg order, last one first. BSTRs in them remain the caller's to
    // free. A non-null `named` stands for exactly one named argument.
    HRESULT Invoke(DISPID id, uint16_t flags, std::vector<VARIANT> argsLastFirst, VARIANT* result,
                   DISPID* named = nullptr, uint32_t* argError = nullptr) {
        DISPPARAMS params;
        params.rgvarg = argsLastFirst.data();
        params.cArgs = uint32_t(argsLastFirst.size());
        params.rgdispidNamedArgs = named;
        params.cNamedArgs = named ? 1 : 0;
        return m_dispatch->Invoke(id, GUID_NULL, 0, flags, &params, result, nullptr, argError);
    }
    static VARIANT I4(int32_t v) {
        VARIANT x;
        x.vt = VT_I4;
        x.lVal = v;
        return x;
    }
    ComPtr<IDispatch> m_dispatch;
};

TEST_F(Dispatch, NamesMapToIdsWithoutRegardToCase) {
    const wchar_t* names[][1] = {{L"label"}, {L"SUBTRACT"}};
    const DISPID expected[] = {1, 2};
    for (int i = 0; i < 2; ++i) {
        DISPID id = 0;
        EXPECT_EQ(m_dispatch->GetIDsOfNames(GUID_NULL, const_cast<OLECHAR**>(names[i]), 1, 0, &id), S_OK);
        EXPECT_EQ(id, expected[i]);
    }
    // In GetIDsOfNames the first name is the member and the rest are its argument names, so an
    // unknown member makes the whole call fail.
    const wchar_t* unknown[] = {L"Missing", L"argName"};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(m_dispatch->GetIDsOfNames(GUID_NULL, const_cast<OLECHAR**>(unknown), 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    uint32_t count = 7;
    EXPECT_EQ(m_dispatch->GetTypeInfoCount(&count), S_OK);
    // Zero means that the object offers no type information.
    EXPECT_EQ(count, 0u);
}

TEST_F(Dispatch, PropertyGetPutAndMethodWithArgumentsInOrder) {
    VARIANT result;
    ASSERT_EQ(Invoke(1, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(BstrText(result.bstrVal), L"calc");
    VariantClear(&result);

    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"new label");
    // By the IDispatch convention, the new value of a property is passed as a named argument with
    // this id.
    DISPID put = DISPID_PROPERTYPUT;
    EXPECT_EQ(Invoke(1, DISPATCH_PROPERTYPUT, {text}, nullptr, &put), S_OK);
    VariantClear(&text);
    // Script callers that cannot tell a property read from a call without arguments set both
    // flags; the getter must still be found.
    ASSERT_EQ(Invoke(1, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &result), S_OK);
    EXPECT_EQ(BstrText(result.bstrVal), L"new label");
    VariantClear(&result);

    // Subtract(10, 3): rgvarg holds the last argument first.
    VARIANT shortArg;
    // A 16-bit argument for a VT_I4 parameter, so the call also has to convert it: 10 - 3 gives 7.
    shortArg.vt = VT_I2;
    shortArg.iVal = 10;
    ASSERT_EQ(Invoke(2, DISPATCH_METHOD, {I4(3), shortArg}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 7);
    // The getter allocates its BSTR all the same; the leak check in TearDown fails if it is not
    // released.
    EXPECT_EQ(Invoke(1, DISPATCH_PROPERTYGET, {}, nullptr), S_OK) << "a result nobody takes is freed";
}

TEST_F(Dispatch, BadCallsAreRefusedWithTheirCodes) {
    VARIANT result;
    EXPECT_EQ(Invoke(9, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
    // The id exists, but only as a method, so the flags must match as well.
    EXPECT_EQ(Invoke(2, DISPATCH_PROPERTYGET, {I4(1), I4(2)}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Invoke(2, DISPATCH_METHOD, {I4(1)}, &result), DISP_E_BADPARAMCOUNT);
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    uint32_t argError = 99;
    EXPECT_EQ(Invoke(2, DISPATCH_METHOD, {I4(1), text}, &result, nullptr, &argError), DISP_E_TYPEMISMATCH);
    // text is declared argument 0 but stands at index 1 of the reversed array, and it is the array
    // index that is reported.
    EXPECT_EQ(argError, 1u) << "the index in rgvarg";
    DISPID named = 5;
    EXPECT_EQ(Invoke(2, DISPATCH_METHOD, {I4(1), I4(2)}, &result, &named), DISP_E_NONAMEDARGS);
    // The interface id parameter of Invoke is reserved and must be GUID_NULL.
    EXPECT_EQ(m_dispatch->Invoke(1, kUnservedIid, 0, DISPATCH_PROPERTYGET, nullptr, &result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    // Makes SysAllocString in get_Label fail. ComLeakCheck::TearDown clears the injected failures.
    InjectAllocationFailure(Allocator::Bstr, 1);
    EXPECT_EQ(Invoke(1, DISPATCH_PROPERTYGET, {}, &result), E_OUTOFMEMORY);
    EXPECT_EQ(result.vt, VT_EMPTY) << "a failed call leaves no result";
}

// ---- registration of the module ----
class ModuleRegistration : public ComObjects {
protected:
    // Lives as long as the fixture, which gtest builds anew for each test.
    svxtest::ScopedMemoryRegistry m_registry;
};

TEST_F(ModuleRegistration, RunsInTheSystemLocaleAndRestoresTheCallersLocale) {
    ASSERT_TRUE(SetThreadLocale(0x0407));
    EXPECT_EQ(TestModule().RegisterServer(false), S_OK);
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
    // One entry for two classes, because only CThing's hook records the locale.
    ASSERT_EQ(g_record.localesSeen.size(), 1u);
    EXPECT_EQ(g_record.localesSeen[0], GetSystemDefaultLCID());
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, L"AppID\\{0F1E2D3C-0000-4000-8000-0000000000AA}"));

    EXPECT_EQ(TestModule().UnregisterServer(false), S_OK);
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, L"AppID\\{0F1E2D3C-0000-4000-8000-0000000000AA}"));
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, L"AppID")) << "NoRemove root stays";
    EXPECT_EQ((std::vector<std::wstring>{L"+thing", L"+part", L"-thing", L"-part"}), g_record.registrations);
    EXPECT_EQ(GetThreadLocale(), 0x0407u);
    // The locale belongs to the thread and would otherwise carry over into later tests.
    SetThreadLocale(GetSystemDefaultLCID());
}

TEST_F(ModuleRegistration, FirstFailureEndsTheSequenceAndIsReturned) {
    ASSERT_TRUE(SetThreadLocale(0x0411));
    g_record.failRegistrationOf = SELFREG_E_CLASS;
    EXPECT_EQ(TestModule().RegisterServer(false), SELFREG_E_CLASS);
    // The caller's locale has to come back on the failure path too.
    EXPECT_EQ(GetThreadLocale(), 0x0411u);

    g_record.failRegistrationOf = S_OK;
    // The first attempt already logged both classes, so the log is emptied before the next check.
    g_record.registrations.clear();
    reg::InjectFailure(reg::Op::Write, 1);  // the application-identifier script cannot be written
    EXPECT_EQ(TestModule().RegisterServer(false), E_ACCESSDENIED);
    // This holds because the script is written before the classes are registered.
    EXPECT_TRUE(g_record.registrations.empty()) << "no class registers after the failure";
    EXPECT_EQ(GetThreadLocale(), 0x0411u);
    reg::ClearFailures();

    // A full registration is needed first, so that there is a key whose removal can fail.
    ASSERT_EQ(TestModule().RegisterServer(false), S_OK);
    reg::InjectFailure(reg::Op::Write, 1);  // the application-identifier key cannot be removed
    EXPECT_EQ(TestModule().UnregisterServer(false), E_ACCESSDENIED);
    EXPECT_EQ(GetThreadLocale(), 0x0411u);
    reg::ClearFailures();
    SetThreadLocale(GetSystemDefaultLCID());
}

}  // namespace
