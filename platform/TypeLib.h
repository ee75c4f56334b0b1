// Type libraries: static descriptions of a module's type library, and their
// registration under HKEY_CLASSES_ROOT as the system's RegisterTypeLib and
// UnRegisterTypeLib make it:
//
//   TypeLib\{LIBID}                      (removed when no version remains)
//     <major>.<minor>  @ = help text (the name when there is none); hex numbers
//       <lcid>\win32   @ = the module's path; lcid in hex ("409", "0")
//       FLAGS          @ = the library flags, decimal
//       HELPDIR        @ = the help folder (the module's folder when none is given)
//   Interface\{IID}    for each dual interface of the library:
//                      @ = name, ProxyStubClsid and ProxyStubClsid32 = the
//                      automation marshaller, TypeLib @ = {LIBID} with Version
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Com.h"

namespace plat {

// A member of a dispinterface as the library declares it.
struct TypeLibMember {
    DISPID dispid;
    const wchar_t* name;
    const wchar_t* declaration;  // "long IsModified(long* modified)"
    const wchar_t* helpString = nullptr;
};

struct TypeLibInterface {
    IID iid;
    const wchar_t* name;
    const wchar_t* helpString = nullptr;
    bool dual = true;  // only dual interfaces are registered under Interface\ .
    std::span<const TypeLibMember> members = {};  // described, not registered
};

struct TypeLibClass {
    CLSID clsid;
    const wchar_t* name;
    const wchar_t* helpString = nullptr;
};

struct TypeLibInfo {
    GUID libid;
    uint16_t major;
    uint16_t minor;
    LCID lcid;
    const wchar_t* name;
    const wchar_t* helpString = nullptr;  // nullptr: none
    std::span<const TypeLibInterface> interfaces = {};
    std::span<const TypeLibClass> classes = {};
    uint32_t flags = 0;
    const wchar_t* helpFile = nullptr;  // the library's help file name; described, not registered
};

// The automation marshaller's class, written as ProxyStubClsid(32).
constexpr CLSID CLSID_PSOAInterface = MakeGuid("{00020424-0000-0000-C000-000000000046}");

// "TypeLib\{LIBID}\<major>.<minor>" (hex numbers).
std::wstring TypeLibVersionKey(const GUID& libid, uint16_t major, uint16_t minor);

// Registers `lib` as held by `modulePath`. Registry failures give
// TYPE_E_REGISTRYACCESS; nothing is left half written by a failed transaction
// beyond what the registry itself kept.
HRESULT RegisterTypeLib(const TypeLibInfo& lib, std::wstring_view modulePath,
                        std::wstring_view helpDir = {});

// Removes the registration of version <major>.<minor> made for `lcid`; lcid 0
// removes that version whatever locale it was registered in. When no locale of
// the version remains, the version key and the Interface keys that name this
// library and version go too, and the library's key when no version is left.
// TYPE_E_LIBNOTREGISTERED when there is no such registration,
// TYPE_E_REGISTRYACCESS when the registry fails.
HRESULT UnRegisterTypeLib(const GUID& libid, uint16_t major, uint16_t minor, LCID lcid);

// The path registered for the library (locale `lcid`, else locale 0, else any).
HRESULT QueryPathOfRegTypeLib(const GUID& libid, uint16_t major, uint16_t minor, LCID lcid,
                              std::wstring& path);

}  // namespace plat
