// COM: the part of COM and OLE Automation the deliverables and the host use.
//
// Result codes, GUIDs, BSTRs, task memory, VARIANT, the base interfaces and the
// in-process activation path (CoCreateInstance -> registry -> module loader ->
// DllGetClassObject -> IClassFactory::CreateInstance).
//
// Every Windows `long` / `ULONG` / `DWORD` / `BOOL` of an interface is a 32-bit
// integer here (LP64 `long` is 64 bits). Strings are wchar_t (UTF-32 here).
//
// Interfaces keep the COM binary layout: QueryInterface, AddRef and Release in
// slots 0 to 2, then the interface's methods in the order they are declared,
// and nothing else, so a component compiled to the COM standard calls the same
// slots on either side. No interface has a virtual destructor (it would take
// two slots after Release): each declares a protected non-virtual one, so an
// object cannot be deleted through an interface pointer; an object deletes
// itself in its Release. An implementation is `final` or has a virtual
// destructor of its own, which keeps -Wnon-virtual-dtor meaningful.
//
// Module loading rule (CoCreateInstance, CoGetClassObject, LoadInprocServer): only
// a library that the registry names by an absolute path (the InprocServer32
// default value, surrounding double quotes dropped) is loaded (relative paths
// are refused with CO_E_DLLNOTFOUND, nothing is searched). A path ending in ".dll"
// (any case) opens the ".so" of the same name in the same folder. Each library is
// opened once with dlopen and kept for the life of the process; its exports are
// only taken from the library itself, never from a library it depends on. A
// library that exports `SvxModuleLoad` (the stand-in of the application object's
// InitInstance) has it called once, right after loading and before any other
// export; when it returns 0 the load is refused (CO_E_ERRORINDLL) and the library
// is closed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace plat {

// ---- basic types ----
using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using OLECHAR = wchar_t;
using BSTR = wchar_t*;

constexpr HRESULT MakeHResult(uint32_t value) { return static_cast<HRESULT>(value); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// HRESULT_FROM_WIN32
constexpr HRESULT HResultFromWin32(uint32_t error) {
    return error == 0 ? 0 : MakeHResult((error & 0xFFFFu) | 0x80070000u);
}

// ---- result codes (the Windows values) ----
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000Fu);
constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801Cu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801Du);
constexpr HRESULT HRESULT_MOD_NOT_FOUND = MakeHResult(0x8007007Eu);  // ERROR_MOD_NOT_FOUND

// The result text svxregsvr and logs print: "0x80040200".
std::wstring FormatHResult(HRESULT hr);

// ---- GUID ----
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
    friend constexpr bool operator<(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr GUID GUID_NULL{};

namespace detail {
template <class Char>
constexpr int HexDigit(Char c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}
// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits in
// either case, exactly 38 characters.
template <class Char>
constexpr bool ParseGuidText(std::basic_string_view<Char> text, GUID& out) {
    if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
    uint8_t bytes[16] = {};
    int n = 0;
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    g.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    out = g;
    return true;
}
}  // namespace detail

// A GUID constant from its registry form, checked when compiling:
//   constexpr CLSID CLSID_X = MakeGuid("{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}");
consteval GUID MakeGuid(std::string_view text) {
    GUID g;
    if (!detail::ParseGuidText(text, g)) throw std::invalid_argument("malformed GUID text");
    return g;
}

bool ParseGuid(std::wstring_view text, GUID& out);  // the registry form only
std::wstring GuidToString(const GUID& guid);        // "{...}", upper case
// StringFromGUID2: writes the registry form with its NUL; the characters written
// including the NUL (39), 0 when `capacity` is too small.
int StringFromGUID2(REFGUID guid, wchar_t* buffer, int capacity);

// ---- BSTR ----
// A BSTR points at its text; the text's length sits before it, so embedded NULs
// are kept; a NUL follows the text. A null BSTR is the empty text everywhere.
BSTR SysAllocString(const wchar_t* text);                 // nullptr -> nullptr
BSTR SysAllocString(std::wstring_view text);              // embedded NULs kept
BSTR SysAllocStringLen(const wchar_t* text, uint32_t length);  // nullptr text: zero-filled
void SysFreeString(BSTR text);                            // nullptr: nothing
uint32_t SysStringLen(BSTR text);                         // characters, 0 for nullptr
uint32_t SysStringByteLen(BSTR text);                     // bytes of the text
// Replaces *target with a copy of `text`: 1, or 0 (and *target unchanged) on failure.
BOOL SysReAllocString(BSTR* target, const wchar_t* text);
// The text of a BSTR, embedded NULs included; "" for nullptr.
std::wstring BstrText(BSTR text);

// ---- task memory ----
void* CoTaskMemAlloc(size_t bytes);                       // 16-byte aligned; 0 bytes allowed
void* CoTaskMemRealloc(void* block, size_t bytes);
void CoTaskMemFree(void* block);                          // nullptr: nothing

// Live-allocation counters of the two allocators. Freeing a pointer the allocator
// does not hold (double free, foreign pointer) is counted and otherwise ignored.
struct AllocationCounters {
    int64_t live = 0;
    uint64_t allocations = 0;
    uint64_t frees = 0;
    uint64_t invalidFrees = 0;
    uint64_t injectedFailures = 0;
};
enum class Allocator { Bstr, TaskMem };
AllocationCounters GetAllocationCounters(Allocator which);
// The `nth` next allocation of `which` (1 = the next one) and every one after it
// fails (returns nullptr), until ClearAllocationFailures().
void InjectAllocationFailure(Allocator which, int nth);
void ClearAllocationFailures();

// ---- interfaces ----
class IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class ITypeInfo;  // no type information objects are served here

// VARIANT for the automation types the interfaces use.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_BYREF = 0x4000,
};
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

class IDispatch;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    union {
        int32_t lVal;
        int16_t iVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        void* byref;
        VARIANT_BOOL* pboolVal;  // VT_BYREF | VT_BOOL
        int16_t* piVal;          // VT_BYREF | VT_I2
        int32_t* plVal;          // VT_BYREF | VT_I4
    };
    VARIANT() : byref(nullptr) {}
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns (BSTR, interface reference) and makes it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Deep copy: BSTRs are copied, interfaces AddRef'd. E_OUTOFMEMORY when a copy fails.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;

// Arguments in reverse order (rgvarg[0] is the last argument), as in COM.
struct DISPPARAMS {
    VARIANTARG* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    uint32_t cArgs = 0;
    uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
    uint16_t wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    uint32_t dwHelpContext = 0;
    HRESULT scode = 0;
};

class IDispatch : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, uint32_t* argError) = 0;

protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

class ISupportErrorInfo : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BF9B4}");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

constexpr IID IID_IUnknown = IUnknown::kIid;
constexpr IID IID_IDispatch = IDispatch::kIid;
constexpr IID IID_IClassFactory = IClassFactory::kIid;
constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::kIid;

// ---- initialisation (per-thread count; nothing requires it here) ----
HRESULT CoInitialize(void* reserved);                  // S_OK first, S_FALSE when already
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
int CoInitializeCount();                               // of the calling thread (tests)

// ---- class identifiers ----
// "{...}" is parsed; any other text is taken as a ProgID. CO_E_CLASSSTRING when
// neither gives a class.
HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid);
// HKEY_CLASSES_ROOT\<progid>\CLSID, else the ProgID named by <progid>\CurVer
// (followed at most 8 times). CO_E_CLASSSTRING when not found; a ProgID holding
// "\" is refused the same way.
HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* clsid);

// ---- activation ----
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Only in-process servers: without CLSCTX_INPROC_SERVER, or without an
// InprocServer32 key, REGDB_E_CLASSNOTREG.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid,
                         void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object);

// Export signatures of an in-process server.
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllInstallFn = HRESULT (*)(BOOL install, const wchar_t* commandLine);
using SvxModuleLoadFn = int (*)();
}
constexpr const char* kModuleLoadHookName = "SvxModuleLoad";

// A loaded in-process server library (kept for the life of the process).
class InprocServer {
public:
    virtual const std::wstring& Path() const = 0;  // the path that was loaded (".so")
    // An export of the library itself; nullptr when it has none.
    virtual void* Export(const char* name) const = 0;

protected:
    virtual ~InprocServer() = default;
};

// The module loader (rule at the top). `path` must be absolute. Results: S_OK,
// CO_E_DLLNOTFOUND (relative path), HRESULT_MOD_NOT_FOUND (cannot be opened: no
// regular file there, a path holding a NUL or longer than PATH_MAX, not a library),
// CO_E_ERRORINDLL (the load hook refused). `error` (optional) gets the reason.
HRESULT LoadInprocServer(std::wstring_view path, InprocServer** server,
                         std::wstring* error = nullptr);
// The path the loader opens for `path`: ".dll" (any case) replaced by ".so".
std::wstring InprocServerFilePath(std::wstring_view path);

// Marks symbols of a deliverable that the loader looks up.
#define SVX_COM_EXPORT extern "C" __attribute__((visibility("default")))

// Interface pointer that releases itself (CComPtr).
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(const ComPtr& other) : m_p(other.m_p) { if (m_p) m_p->AddRef(); }
    ComPtr(ComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~ComPtr() { if (m_p) m_p->Release(); }
    ComPtr& operator=(ComPtr other) noexcept { std::swap(m_p, other.m_p); return *this; }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // The address for an out-argument; releases what it held.
    T** Put() { Reset(); return &m_p; }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    void Reset() { if (m_p) { T* p = m_p; m_p = nullptr; p->Release(); } }
    T* Detach() { T* p = m_p; m_p = nullptr; return p; }
    template <class U>
    HRESULT As(ComPtr<U>& other) const {
        return m_p ? m_p->QueryInterface(U::kIid, other.PutVoid()) : E_POINTER;
    }

private:
    T* m_p = nullptr;
};

}  // namespace plat
