// The system's COM interfaces as a component compiled to the COM standard
// declares them, written from their interface tables and not from our headers:
// an IUnknown of exactly three entries (QueryInterface, AddRef, Release), then
// each interface's methods in the order its table lists them. Only data types
// (GUID, BSTR, VARIANT, window handles) come from the platform.
//
// The destructors are protected and not virtual, so they take no slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Com.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Window.h"

namespace stdlayout {

using HRESULT = int32_t;
using ULONG = uint32_t;
using BSTR = wchar_t*;
using plat::DISPID;
using plat::DISPPARAMS;
using plat::EXCEPINFO;
using plat::GUID;
using plat::LCID;
using plat::VARIANT;
using REFIID = const GUID&;

// Being consteval, it runs only while compiling, so each IID_ constant below is a constant
// expression with static storage and can be the `const GUID&` template argument of
// SingleInterface.
consteval GUID Iid(std::string_view text) { return plat::MakeGuid(text); }

// Result codes (the Windows values).
inline constexpr HRESULT kOk = 0;
// Not negative, so a caller that tests only the sign takes it for success; where the difference
// from kOk matters, compare with kOk itself.
inline constexpr HRESULT kFalse = 1;
// The cast is needed because the value does not fit a signed 32-bit integer: 0x80004001 becomes
// -2147467263. The top bit makes every failure code negative, which is what a sign test relies on.
inline constexpr HRESULT kNotImpl = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111u);
// The codes that begin with 0x8002 are the dispatch family, the ones a caller of IDispatch expects
// for an unknown member or index.
inline constexpr HRESULT kMemberNotFound = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT kBadIndex = static_cast<HRESULT>(0x8002000Bu);

// Trap slots for an implementation's vtable, after its last declared method
// (`first` is the first trap's slot number): a caller that counts slots
// differently lands in one and is told by the class's `TrappedSlot(int)`
// (which returns the HRESULT to give) instead of running off the table.
#define STDLAYOUT_TRAPS(first)                                         \
    virtual HRESULT Trap0() { return TrappedSlot((first) + 0); }      \
    virtual HRESULT Trap1() { return TrappedSlot((first) + 1); }      \
    virtual HRESULT Trap2() { return TrappedSlot((first) + 2); }      \
    virtual HRESULT Trap3() { return TrappedSlot((first) + 3); }

// The order of the virtual declarations is the order of the table, so these three are slots 0 to 2
// and a derived interface goes on at 3. One more virtual here would move every slot of every
// interface derived from it.
class IUnknown {
public:
    // REFIID is a reference, which is passed as an address, so the call matches a component that
    // declares a pointer to the identifier.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so `delete` on an interface pointer does not compile; an object can end only
    // through its own Release.
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    // `outer` is the controlling object when the new one is to be aggregated, and null for an
    // object that stands alone.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // A 32-bit integer and not a C++ bool, because the standard's BOOL is four bytes wide.
    virtual HRESULT LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Its four methods fill slots 3 to 6, so an interface derived from it, such as IEditManager or
// INQSVXInstr, begins at 7.
class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    // The type information is passed as an untyped pointer: only the width of an argument matters
    // for the call, and all object pointers have the same.
    virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, void** info) = 0;
    // `names` and `ids` are parallel arrays of `count` entries, so the caller provides room for as
    // many ids as it passes names.
    virtual HRESULT GetIDsOfNames(REFIID iid, wchar_t** names, uint32_t count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, uint32_t* argError) = 0;

protected:
    ~IDispatch() = default;
};

class ISupportErrorInfo : public IUnknown {
public:
    // The standard answers are kOk for yes and kFalse for no. Both are success codes, so the
    // result has to be compared with kOk.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// ---- the data system's instrument interfaces ----
class IInstrument : public IUnknown {
public:
    // The number after each method is its slot counted from 0, with the three of IUnknown
    // included. A method inserted, removed or moved shifts the ones behind it, and a caller would
    // then run the wrong method without any compile error.
    virtual HRESULT Identify(BSTR address, int32_t unused) = 0;                              // 3
    // By the COM rule for results, a string returned through a BSTR* belongs to the caller, which
    // frees it.
    virtual HRESULT RetrieveMethod(BSTR* method) = 0;                                        // 4
    virtual HRESULT PrintMethod(BSTR method, BSTR second, int32_t type, BSTR* printable) = 0;  // 5
    virtual HRESULT SetupMethod(BSTR method, char a, char b, BSTR c) = 0;                    // 6
    virtual HRESULT SupplyMethodParameters(BSTR parameters) = 0;                             // 7
    virtual HRESULT PrintMethodParameters(BSTR parameters, int32_t type, BSTR* printable) = 0;  // 8
    // The flag is one byte wide. An implementation that wrote a four-byte BOOL through this
    // pointer would overwrite what lies next to the caller's variable; the same goes for `pending`
    // and `granted`.
    virtual HRESULT AtMethodConditions(char* ready) = 0;                                     // 9
    virtual HRESULT PrintFunction(BSTR function, BSTR arg, int32_t type, BSTR* printable) = 0;  // 10
    virtual HRESULT RunFunctions(BSTR functions) = 0;                                        // 11
    // The run time is single precision. Declared as double, the same argument would be read as a
    // different number.
    virtual HRESULT EnableRun(char unused, float runTime) = 0;                               // 12
    virtual HRESULT TriggerMethod() = 0;                                                     // 13
    virtual HRESULT Stop(int32_t type) = 0;                                                  // 14
    // `count` is 16 bits wide, so only two bytes are written; a caller that passes a wider
    // variable by cast has to clear it first.
    virtual HRESULT Describe(void* description, int16_t* count, GUID** ids) = 0;             // 15
    // It takes the arguments of GetStatus plus a string and sits right before it. With the two
    // exchanged, a caller of GetStatus would reach a method that expects a third pointer it never
    // passed.
    virtual HRESULT GetStatusDetail(int32_t* status, char* pending, BSTR* detail) = 0;       // 16
    virtual HRESULT GetStatus(int32_t* status, char* pending) = 0;                           // 17
    virtual HRESULT GetErrorInfo(int32_t* count, void** errors) = 0;                         // 18
    virtual HRESULT ShowControlPanel(char show) = 0;                                         // 19
    virtual HRESULT GetPostRunReport(BSTR* report) = 0;                                      // 20
    virtual HRESULT PrintPostRunReport(BSTR report, int32_t type, BSTR* printable) = 0;      // 21
    virtual HRESULT GetConfiguration(BSTR* configuration) = 0;                               // 22
    // The one Print method without a `type`: `printable` is the second argument here, so a call
    // modelled on PrintPostRunReport would pass an integer where the pointer belongs.
    virtual HRESULT PrintConfiguration(BSTR configuration, BSTR* printable) = 0;             // 23
    virtual HRESULT GetFunctions(int32_t* count, void** functions) = 0;                      // 24
    virtual HRESULT GetInstrumentImages(int32_t type, int32_t* size, uint8_t** image) = 0;   // 25
    virtual HRESULT Terminate() = 0;                                                         // 26
    virtual HRESULT RequestExclusive(BSTR sampleSet, char* granted, BSTR* holder) = 0;       // 27
    virtual HRESULT ReleaseExclusive() = 0;                                                  // 28

protected:
    ~IInstrument() = default;
};

// Extends the same table, so its methods follow slot 28 and an IInstrument2 pointer also works as
// an IInstrument pointer. The other way round needs QueryInterface: on an object that has only
// IInstrument, slots 29 to 32 are not these methods. In StdPrinter they are the four traps.
class IInstrument2 : public IInstrument {
public:
    // Unnamed parameters only hold their place and width; both count for the call, so none may be
    // dropped.
    virtual HRESULT GetSolventRequired(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) = 0;  // 29
    virtual HRESULT SetSystemComponents(int32_t, int32_t, int32_t, int32_t) = 0;                   // 30
    virtual HRESULT SetContext(int32_t) = 0;                                                       // 31
    virtual HRESULT SampleQueueChanged(int32_t count, void* sample, int32_t, int32_t, int32_t,
                                       int32_t) = 0;                                               // 32

protected:
    ~IInstrument2() = default;
};

// Derived from IUnknown and not from IInstrument, so the numbers start again at 3 in a table of
// its own. An IInstrument pointer merely cast to this type would run Identify when IsNumeric is
// called; QueryInterface gives the right pointer.
class IAutoSampler : public IUnknown {
public:
    virtual HRESULT IsNumeric(char* supported, int32_t* capacity) = 0;                         // 3
    virtual HRESULT ValidateSampleParameters(int32_t, int32_t, BSTR vial, int32_t, char* valid) = 0;  // 4
    virtual HRESULT SetBedLayout(int32_t) = 0;                                                 // 5
    virtual HRESULT GetBedLayout(int32_t) = 0;                                                 // 6
    virtual HRESULT DrawSample(float volume, BSTR vial, char nextGiven, int32_t, BSTR next) = 0;  // 7
    virtual HRESULT GetInjectReport(int32_t) = 0;                                              // 8

protected:
    ~IAutoSampler() = default;
};

class IDetector : public IUnknown {
public:
    virtual HRESULT GetChannels(int32_t, int32_t* channels, int32_t* count) = 0;  // 3
    virtual HRESULT SpecifyChannels(int32_t, int32_t) = 0;                        // 4
    virtual HRESULT GetData(int32_t, int32_t* data, int32_t) = 0;                 // 5
    virtual HRESULT SetDataFormat(int32_t) = 0;                                   // 6

protected:
    ~IDetector() = default;
};

class IEditManager : public IDispatch {
public:
    virtual HRESULT EditMethod(BSTR name, BSTR method, BSTR configuration, int32_t noContainer,
                               int32_t* result) = 0;                                        // 7
    virtual HRESULT EditFunction(int16_t, BSTR, BSTR, int32_t, int32_t* result) = 0;          // 8
    virtual HRESULT CancelEdit(int32_t unused) = 0;                                         // 9
    virtual HRESULT ValidateAndReturn(int32_t unused, BSTR* method) = 0;                    // 10
    // This flag is four bytes wide, unlike the one-byte flags of IInstrument.
    virtual HRESULT IsModified(int32_t* modified) = 0;                                      // 11

protected:
    ~IEditManager() = default;
};

// ---- the driver's own automation interface (dual) ----
class INQSVXInstr : public IDispatch {
public:
    // Each accessor of a property is a slot of its own: a get_ returns its value through a
    // pointer, a put_ takes it directly.
    virtual HRESULT get_SVXStatusDetail(BSTR* detail) = 0;   // 7
    virtual HRESULT put_pressureUnit(BSTR unit) = 0;         // 8
    virtual HRESULT get_controlPanelHTML(BSTR* page) = 0;    // 9

protected:
    ~INQSVXInstr() = default;
};

// ---- the control and its container (the in-place activation of this platform) ----
class IControlSite : public IUnknown {
public:
    virtual HRESULT GetWindow(plat::ui::HWND* hwnd) = 0;                // 3
    // Takes the event's DISPID and arguments directly, without the identifier, locale, flags and
    // result pointers of IDispatch::Invoke.
    virtual HRESULT FireEvent(DISPID dispid, DISPPARAMS* params) = 0;  // 4

protected:
    ~IControlSite() = default;
};

class IHostedControl : public IUnknown {
public:
    // By COM's counting rules a control that keeps `site` after the call holds a reference to it
    // and releases it when the site is replaced.
    virtual HRESULT SetClientSite(IControlSite* site) = 0;                  // 3
    virtual HRESULT InPlaceActivate() = 0;                                  // 4
    // `bounds` is passed as an address, as a REFIID is, so both sides need the same layout of
    // Rect.
    virtual HRESULT Draw(void* drawing, const plat::ui::Rect& bounds) = 0;  // 5
    virtual HRESULT GetMiscStatus(uint32_t* status) = 0;                    // 6
    virtual HRESULT GetControlWindow(plat::ui::HWND* hwnd) = 0;             // 7

protected:
    ~IHostedControl() = default;
};

class IPropertyPageObject : public IUnknown {
public:
    virtual HRESULT GetPageInfo(BSTR* title, plat::ui::Rect* size) = 0;  // 3
    virtual HRESULT Activate(plat::ui::HWND parent) = 0;                 // 4
    virtual HRESULT Deactivate() = 0;                                    // 5

protected:
    ~IPropertyPageObject() = default;
};

// ---- the report engine's managed interface, as the print bridge calls it ----
class IReportGate {
public:
    // There is no IUnknown base, so the first method is slot 0 and there is no reference count or
    // QueryInterface. Strings cross as std::wstring objects, so caller and implementation must
    // agree on the C++ library's string layout, which the COM interfaces above do not ask for.
    virtual std::wstring GetPrintableMethod(const std::wstring& xml) = 0;         // 0
    virtual std::wstring GetPrintablePostRunReport(const std::wstring& xml) = 0;  // 1
    virtual std::wstring GetPrintableConfiguration(const std::wstring& xml) = 0;  // 2
    virtual void PrintToTrace(const std::wstring& text) = 0;                      // 3

protected:
    ~IReportGate() = default;
};

// ---- interface identifiers ----
inline constexpr GUID IID_IUnknown = Iid("{00000000-0000-0000-C000-000000000046}");
inline constexpr GUID IID_IClassFactory = Iid("{00000001-0000-0000-C000-000000000046}");
inline constexpr GUID IID_IDispatch = Iid("{00020400-0000-0000-C000-000000000046}");
inline constexpr GUID IID_ISupportErrorInfo = Iid("{DF0B3D60-548F-101B-8E65-08002B2BF9B4}");
// The identifiers of IInstrument, IAutoSampler and IDetector differ only in the last digit of the
// first group (A, E, C), so they are easy to mix up. IInstrument2 has an unrelated one.
inline constexpr GUID IID_IInstrument = Iid("{50ACE46A-C534-11D3-B8A2-005004D392BA}");
inline constexpr GUID IID_IInstrument2 = Iid("{B207B5BD-7003-47E8-807C-3ACB7DC7C352}");
inline constexpr GUID IID_IAutoSampler = Iid("{50ACE46E-C534-11D3-B8A2-005004D392BA}");
inline constexpr GUID IID_IDetector = Iid("{50ACE46C-C534-11D3-B8A2-005004D392BA}");
inline constexpr GUID IID_IEditManager = Iid("{E144DB40-D904-11D3-B8AA-005004D392BA}");
inline constexpr GUID IID_INQSVXInstr = Iid("{FEAEBE61-5CED-456E-8252-046D1A770E5F}");
inline constexpr GUID IID_IPrintReport_InterfaceHS = Iid("{3A553101-D211-41E0-B18F-97BC2459A0DA}");
// This identifier and the next two differ only in their last digit: 1, 2 and 3.
inline constexpr GUID IID_IControlSite = Iid("{5B1E6F40-7A2C-4C1D-9E3B-2F6A8D0C4E11}");
inline constexpr GUID IID_IHostedControl = Iid("{5B1E6F40-7A2C-4C1D-9E3B-2F6A8D0C4E12}");
inline constexpr GUID IID_IPropertyPageObject = Iid("{5B1E6F40-7A2C-4C1D-9E3B-2F6A8D0C4E13}");

// IUnknown of an object that serves the one interface `I` (identifier `iid`)
// and deletes itself on its last Release. `Derived` is final and lets this
// template reach its private destructor.
template <class Derived, class I, const GUID& iid>
class SingleInterface : public I {
public:
    HRESULT QueryInterface(REFIID wanted, void** object) override {
        // Checked first, because the next step writes through the pointer.
        if (!object) return kPointer;
        *object = nullptr;
        // Exactly two identifiers are answered. A base between IUnknown and `I`, such as IDispatch
        // under a dual interface, would be refused. The caller's pointer is already null by now,
        // so a refusal leaves no stale value in it.
        if (!(wanted == IID_IUnknown) && !(wanted == iid)) return kNoInterface;
        *object = static_cast<I*>(this);
        // The pointer handed out is a reference of its own, which the caller has to Release. Both
        // identifiers give the same address, as COM's identity rule asks for IUnknown.
        AddRef();
        return kOk;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The new count is kept in a local because the member is gone after the delete. It also
        // settles which thread deletes: when two release a count of 2 together, one gets 1 and the
        // other 0.
        const ULONG left = --m_refs;
        // The destructors are not virtual, so the cast to Derived is what makes the derived
        // destructor run; for StdPrinter that is the one that journals the last Release.
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

protected:
    ~SingleInterface() = default;

private:
    // Starts at 0 and not 1: whoever creates the object calls AddRef before anything else. A
    // Release at 0 would wrap to 4294967295 and delete nothing.
    std::atomic<ULONG> m_refs{0};
};

}  // namespace stdlayout
