// Result texts, GUID texts, per-thread initialisation, class identifiers and the
// in-process activation path.
#include "platform/Com.h"

#include "platform/Registry.h"
#include "platform/Text.h"

namespace plat {

// Gives eight digits with leading zeros, so S_FALSE becomes 0x00000001. The unsigned cast keeps
// the shifts free of sign extension for failure codes.
std::wstring FormatHResult(HRESULT hr) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text = L"0x";
    const uint32_t value = static_cast<uint32_t>(hr);
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

// ---- GUID ----
bool ParseGuid(std::wstring_view text, GUID& out) { return detail::ParseGuidText(text, out); }

std::wstring GuidToString(const GUID& g) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(38);
    // Writes the lowest `digits` hex digits, highest first; 4 digits use shifts 12, 8, 4 and 0.
    auto hex = [&](uint32_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    };
    text += L'{';
    hex(g.Data1, 8);
    text += L'-';
    hex(g.Data2, 4);
    text += L'-';
    hex(g.Data3, 4);
    text += L'-';
    // The first two bytes of Data4 form the fourth group, the other six the last one.
    hex(g.Data4[0], 2);
    hex(g.Data4[1], 2);
    text += L'-';
    for (int i = 2; i < 8; ++i) hex(g.Data4[i], 2);
    text += L'}';
    return text;
}

int StringFromGUID2(REFGUID guid, wchar_t* buffer, int capacity) {
    // 38 characters plus the NUL. A smaller buffer is left untouched.
    if (!buffer || capacity < 39) return 0;
    const std::wstring text = GuidToString(guid);
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return int(text.size()) + 1;
}

// ---- initialisation ----
namespace {
thread_local int t_initCount = 0;
}

// Counts every call, also those answered with S_FALSE, so each one needs its own CoUninitialize.
HRESULT CoInitializeEx(void*, DWORD) { return t_initCount++ == 0 ? S_OK : S_FALSE; }
HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, 0); }
void CoUninitialize() {
    // Surplus calls stop at zero, so the next initialisation reports S_OK again.
    if (t_initCount > 0) --t_initCount;
}
int CoInitializeCount() { return t_initCount; }

// ---- class identifiers ----
namespace {
// A missing key and a failed read both come back as false.
bool ReadClassesRootText(const std::wstring& key, std::wstring& out) {
    return reg::QueryString(reg::Root::ClassesRoot, key, L"", out) == reg::Status::Ok;
}
}  // namespace

HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* clsid) {
    if (!clsid) return E_INVALIDARG;
    if (!progId) return E_INVALIDARG;
    std::wstring name = progId;
    constexpr int kMaxCurVer = 8;
    // Looks at up to nine names, the given one and eight successors, so a CurVer loop in the
    // registry ends.
    for (int step = 0; step <= kMaxCurVer; ++step) {
        // The name becomes part of a key path, where a backslash would reach into another key.
        // Names taken from CurVer pass the same test.
        if (name.empty() || name.find(L'\\') != std::wstring::npos) break;
        std::wstring text;
        if (ReadClassesRootText(name + L"\\CLSID", text)) {
            // A CLSID text that does not parse ends the search; CurVer is not tried then.
            if (ParseGuid(Trim(text), *clsid)) return S_OK;
            break;
        }
        if (!ReadClassesRootText(name + L"\\CurVer", text)) break;
        name = Trim(text);
    }
    *clsid = GUID_NULL;
    return CO_E_CLASSSTRING;
}

HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid) {
    if (!clsid) return E_INVALIDARG;
    if (!text || !*text) {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    // Text that opens with a brace is never looked up as a ProgID, even when malformed.
    if (text[0] == L'{') {
        if (ParseGuid(text, *clsid)) return S_OK;
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    return CLSIDFromProgID(text, clsid);
}

// ---- activation ----
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    // Decided before the registry is read; CLSCTX_ALL passes because it includes the in-process
    // bit.
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::wstring path;
    if (!ReadClassesRootText(L"CLSID\\" + GuidToString(clsid) + L"\\InprocServer32", path))
        return REGDB_E_CLASSNOTREG;
    path = Trim(path);
    // The size test keeps a lone quote from counting as a pair.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    InprocServer* server = nullptr;
    // The loader keeps the library for the life of the process, so `server` is not released here.
    if (HRESULT hr = LoadInprocServer(path, &server); FAILED(hr)) return hr;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(server->Export("DllGetClassObject"));
    if (!getClassObject) return CO_E_ERRORINDLL;
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    // Holds the factory only for this call and releases it on every return path.
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid());
        FAILED(hr))
        return hr;
    // Guards against a server that reports success without handing out a factory.
    if (!factory) return E_UNEXPECTED;
    return factory->CreateInstance(outer, iid, object);
}

}  // namespace plat
