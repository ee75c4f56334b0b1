// COM objects, class factories and the server module, in the manner of ATL.
//
// A class served by a module:
//
//   class CThing : public plat::ComObjectRoot<CThing>, public IThing {
//   public:
//       static constexpr CLSID kClsid = plat::MakeGuid("{...}");
//       static constexpr plat::InterfaceEntry kInterfaces[] = {
//           plat::InterfaceEntryOf<CThing, IThing>(),
//       };
//       static plat::ComModule& Module();            // the module serving it
//       static HRESULT UpdateRegistry(bool registering);  // optional: its script
//       HRESULT FinalConstruct();                    // optional
//       void FinalRelease();                         // optional
//       static constexpr bool kAggregatable = true;  // optional; default false
//       ... the interface methods, without AddRef/Release/QueryInterface ...
//   };
//
// ComObject<CThing> supplies IUnknown: an atomic reference count, QueryInterface
// over kInterfaces (the first entry is the object's one IUnknown identity), a
// module lock for the object's life, FinalConstruct after construction and
// FinalRelease before destruction. An aggregatable class created with an outer
// object becomes an AggObject<CThing>, whose interfaces delegate to the outer
// object; a class that is not aggregatable refuses an outer object with
// CLASS_E_NOAGGREGATION (so does every class when an interface other than
// IUnknown is asked for together with an outer object).
//
// The module: a lock count (objects, class factories, LockServer), the class
// object map, DllGetClassObject / DllCanUnloadNow answers and self-registration
// (%MODULE% = the module's own file, %APPID% = its application identifier).
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "platform/Com.h"
#include "platform/Registrar.h"
#include "platform/TypeLib.h"

namespace plat {

class ComModule;

// ---- interface map ----
struct InterfaceEntry {
    IID iid;
    // The interface pointer of `object` (the class's `this` as void*), AddRef'd.
    void* (*query)(void* object);
};

template <class T, class I, class Via>
void* QueryInterfaceOf(void* object) {
    I* p = static_cast<Via*>(static_cast<T*>(object));
    p->AddRef();
    return p;
}

// The entry for interface I of class T; `Via` picks the base through which I is
// reached when T holds I more than once (IDispatch via the dual interface).
template <class T, class I, class Via = I>
constexpr InterfaceEntry InterfaceEntryOf() {
    return {I::kIid, &QueryInterfaceOf<T, I, Via>};
}

// ---- object root ----
class ComObjectRootBase {
public:
    ComObjectRootBase() = default;
    ComObjectRootBase(const ComObjectRootBase&) = delete;
    ComObjectRootBase& operator=(const ComObjectRootBase&) = delete;
    virtual ~ComObjectRootBase() = default;

    static constexpr bool kAggregatable = false;
    static HRESULT UpdateRegistry(bool) { return S_OK; }
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    ULONG InternalAddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG InternalRelease() { return m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    ULONG RefCount() const { return m_refCount.load(); }
    // The outer object when aggregated, else nullptr.
    IUnknown* OuterUnknown() const { return m_outer; }

    // QueryInterface over an interface map; IID_IUnknown gives the first entry.
    static HRESULT QueryFromTable(void* object, std::span<const InterfaceEntry> entries, REFIID iid,
                                  void** result);

protected:
    std::atomic<ULONG> m_refCount{0};
    IUnknown* m_outer = nullptr;
};

template <class T>
class ComObjectRoot : public ComObjectRootBase {
public:
    HRESULT InternalQueryInterface(REFIID iid, void** result) {
        return QueryFromTable(static_cast<T*>(this), T::kInterfaces, iid, result);
    }
};

namespace detail {
// Far from zero, so that AddRef/Release pairs inside FinalRelease delete nothing.
constexpr ULONG kDestroyingRefCount = 1u << 30;
}

// ---- the object with its IUnknown ----
template <class T>
class ComObject final : public T {
public:
    ComObject() { T::Module().Lock(); }
    ~ComObject() override {
        this->m_refCount.store(detail::kDestroyingRefCount);
        this->FinalRelease();
        T::Module().Unlock();
    }

    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override {
        const ULONG count = this->InternalRelease();
        if (count == 0) delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID iid, void** result) override {
        return this->InternalQueryInterface(iid, result);
    }

    // A new object with reference count 0 after a successful FinalConstruct
    // (the object is destroyed again when FinalConstruct fails).
    static HRESULT CreateInstance(ComObject** object) {
        if (!object) return E_POINTER;
        *object = nullptr;
        ComObject* p = nullptr;
        try {
            p = new ComObject;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        p->InternalAddRef();
        const HRESULT hr = p->FinalConstruct();
        p->InternalRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *object = p;
        return S_OK;
    }
};

// The inner object of an aggregate: its IUnknown methods are the outer object's.
template <class T>
class ContainedObject final : public T {
public:
    explicit ContainedObject(IUnknown* outer) { this->m_outer = outer; }
    ULONG AddRef() override { return this->m_outer->AddRef(); }
    ULONG Release() override { return this->m_outer->Release(); }
    HRESULT QueryInterface(REFIID iid, void** result) override {
        return this->m_outer->QueryInterface(iid, result);
    }
};

// An aggregated object: its own IUnknown is the non-delegating one the outer
// object holds; every other interface delegates to the outer object.
template <class T>
class AggObject final : public IUnknown {
public:
    explicit AggObject(IUnknown* outer) : m_contained(outer) { T::Module().Lock(); }
    ~AggObject() {
        m_refCount.store(detail::kDestroyingRefCount);
        m_contained.FinalRelease();
        T::Module().Unlock();
    }

    ULONG AddRef() override { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID iid, void** result) override {
        if (!result) return E_POINTER;
        if (iid == IID_IUnknown) {
            *result = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained.InternalQueryInterface(iid, result);
    }
    T& Contained() { return m_contained; }

    static HRESULT CreateInstance(IUnknown* outer, AggObject** object) {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!outer) return E_INVALIDARG;
        AggObject* p = nullptr;
        try {
            p = new AggObject(outer);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        p->AddRef();
        const HRESULT hr = p->m_contained.FinalConstruct();
        p->m_refCount.fetch_sub(1);
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *object = p;
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refCount{0};
    ContainedObject<T> m_contained;
};

namespace detail {
template <class T>
HRESULT CreateComInstanceNow(IUnknown* outer, REFIID iid, void** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (outer) {
        if constexpr (!T::kAggregatable) {
            return CLASS_E_NOAGGREGATION;
        } else {
            if (!(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
            AggObject<T>* p = nullptr;
            if (HRESULT hr = AggObject<T>::CreateInstance(outer, &p); FAILED(hr)) return hr;
            p->AddRef();
            const HRESULT hr = p->QueryInterface(iid, result);
            p->Release();
            return hr;
        }
    } else {
        ComObject<T>* p = nullptr;
        if (HRESULT hr = ComObject<T>::CreateInstance(&p); FAILED(hr)) return hr;
        p->AddRef();
        const HRESULT hr = p->QueryInterface(iid, result);
        p->Release();  // destroys the object when the interface is not served
        return hr;
    }
}
}  // namespace detail

// Creates an object of class T as IClassFactory::CreateInstance does. A class
// that names a `CreationGuard` type has one held while its object is built (a
// control makes its module's state current that way).
template <class T>
HRESULT CreateComInstance(IUnknown* outer, REFIID iid, void** result) {
    if constexpr (requires { typename T::CreationGuard; }) {
        typename T::CreationGuard guard;
        return detail::CreateComInstanceNow<T>(outer, iid, result);
    } else {
        return detail::CreateComInstanceNow<T>(outer, iid, result);
    }
}

// ---- class factory ----
template <class T>
class ClassFactory : public ComObjectRoot<ClassFactory<T>>, public IClassFactory {
public:
    static constexpr InterfaceEntry kInterfaces[] = {InterfaceEntryOf<ClassFactory, IClassFactory>()};
    static ComModule& Module() { return T::Module(); }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result) override {
        return CreateComInstance<T>(outer, iid, result);
    }
    HRESULT LockServer(BOOL lock) override;
};

template <class T>
HRESULT GetClassObjectOf(REFIID iid, void** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    ComObject<ClassFactory<T>>* factory = nullptr;
    if (HRESULT hr = ComObject<ClassFactory<T>>::CreateInstance(&factory); FAILED(hr)) return hr;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, result);
    factory->Release();
    return hr;
}

// ---- the module ----
struct ClassEntry {
    CLSID clsid;
    HRESULT (*getClassObject)(REFIID iid, void** result);
    HRESULT (*updateRegistry)(bool registering);
};

template <class T>
constexpr ClassEntry ClassEntryOf() {
    return {T::kClsid, &GetClassObjectOf<T>, &T::UpdateRegistry};
}

class ComModule {
public:
    // `classes`, `typeLib` and `appIdScript` must outlive the module (static tables).
    constexpr explicit ComModule(std::span<const ClassEntry> classes = {},
                                 const TypeLibInfo* typeLib = nullptr,
                                 std::wstring_view appId = {},
                                 std::span<const RegistrarEntry> appIdScript = {})
        : m_classes(classes), m_typeLib(typeLib), m_appId(appId), m_appIdScript(appIdScript) {}
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    // The lock count never goes below zero (an unmatched Unlock is ignored).
    int32_t Lock();
    int32_t Unlock();
    int32_t LockCount() const { return m_lockCount.load(); }

    // DllGetClassObject: E_POINTER for a null `result`, CLASS_E_CLASSNOTAVAILABLE
    // for a class not in the map.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** result) const;
    // DllCanUnloadNow: S_OK when nothing holds the module, else S_FALSE.
    HRESULT CanUnloadNow() const { return LockCount() == 0 ? S_OK : S_FALSE; }

    // DllRegisterServer: with the calling thread's locale set to the system
    // default for the duration: the application-identifier script, every class's
    // UpdateRegistry, then (withTypeLib) the type library. The first failure ends
    // it and is returned. DllUnregisterServer: classes, type library, then the
    // application-identifier script.
    HRESULT RegisterServer(bool withTypeLib) const;
    HRESULT UnregisterServer(bool withTypeLib) const;

    // Applies a script with %MODULE% and %APPID% (for a class's UpdateRegistry).
    HRESULT UpdateRegistryFromScript(std::span<const RegistrarEntry> script, bool registering) const;

    // The full path of the shared object holding this module.
    std::wstring ModulePath() const;
    std::wstring_view AppId() const { return m_appId; }
    const TypeLibInfo* TypeLib() const { return m_typeLib; }
    std::span<const ClassEntry> Classes() const { return m_classes; }

private:
    std::atomic<int32_t> m_lockCount{0};
    std::span<const ClassEntry> m_classes;
    const TypeLibInfo* m_typeLib;
    std::wstring_view m_appId;
    std::span<const RegistrarEntry> m_appIdScript;
};

template <class T>
HRESULT ClassFactory<T>::LockServer(BOOL lock) {
    if (lock)
        Module().Lock();
    else
        Module().Unlock();
    return S_OK;
}

// ---- dispatch for dual interfaces ----
// One automation member. Arguments are passed to `call` in their natural order
// (args[0] the first), already of the declared types; `result` has the declared
// result type set and an empty value, and is cleared again when `call` fails.
struct DispatchMember {
    DISPID id;
    const wchar_t* name;
    uint16_t kind;         // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    uint8_t argCount;      // at most kMaxDispatchArgs
    VARTYPE argTypes[5];   // VT_BSTR, VT_I4, VT_I2, VT_BOOL or VT_R8
    VARTYPE resultType;    // VT_EMPTY, VT_BSTR, VT_I4, VT_I2, VT_BOOL or VT_R8
    HRESULT (*call)(void* object, VARIANT* args, VARIANT* result);
};
constexpr uint8_t kMaxDispatchArgs = 5;

// GetIDsOfNames: names compare without regard to case; DISP_E_UNKNOWNNAME (and
// DISPID_UNKNOWN) for an unknown member or any argument name.
HRESULT DispatchGetIDsOfNames(std::span<const DispatchMember> members, OLECHAR** names,
                              uint32_t count, DISPID* ids);
// Invoke: DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_NONAMEDARGS,
// DISP_E_TYPEMISMATCH (with `*argError`, the index in rgvarg); VT_I2 is widened
// to VT_I4, and VT_I2 and VT_I4 to VT_R8; VT_BOOL takes only VT_BOOL.
HRESULT DispatchInvoke(std::span<const DispatchMember> members, void* object, DISPID id,
                       uint16_t flags, DISPPARAMS* params, VARIANT* result, uint32_t* argError);

// IDispatch for the dual interface Itf of Derived, from
// `static std::span<const DispatchMember> Derived::DispatchMembers()`.
template <class Derived, class Itf>
class DispatchImpl : public Itf {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID, DISPID* ids) override {
        if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return DispatchGetIDsOfNames(Derived::DispatchMembers(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, uint32_t* argError) override {
        if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return DispatchInvoke(Derived::DispatchMembers(), static_cast<Derived*>(this), id, flags,
                              params, result, argError);
    }

protected:
    ~DispatchImpl() = default;
};

// ---- the application object of a deliverable ----
// Constructed when the library is loaded; its InitInstance runs from the
// library's load hook:
//   SVX_COM_EXPORT int SvxModuleLoad() { return theApp.InitInstance() ? 1 : 0; }
class ModuleApp {
public:
    ModuleApp() = default;
    ModuleApp(const ModuleApp&) = delete;
    ModuleApp& operator=(const ModuleApp&) = delete;
    virtual ~ModuleApp() = default;
    // The framework's start-up: succeeds.
    virtual bool InitInstance() { return true; }
};

}  // namespace plat
