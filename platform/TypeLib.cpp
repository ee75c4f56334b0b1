// Registration of static type-library descriptions.
#include "platform/TypeLib.h"

#include <vector>

#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace plat {
namespace {

using reg::Root;
using reg::Status;

constexpr Root kRoot = Root::ClassesRoot;

// Both parts are hexadecimal, so version 1.16 becomes "1.10".
std::wstring VersionText(uint16_t major, uint16_t minor) {
    return FormatHex(major) + L"." + FormatHex(minor);
}

// A locale subkey of a version key: hex digits only ("0", "409").
bool IsLocaleKey(std::wstring_view name) {
    // Eight digits hold any 32-bit locale number. The sibling keys FLAGS and HELPDIR fail the
    // digit test at L and H, so they are not taken for locales.
    if (name.empty() || name.size() > 8) return false;
    for (wchar_t c : name)
        if (detail::HexDigit(c) < 0) return false;
    return true;
}

// Returns copied names, so a caller may delete the keys while going through the list. A failed
// enumeration gives an empty list, like a version without locales.
std::vector<std::wstring> LocaleKeys(const std::wstring& versionKey) {
    std::vector<std::wstring> names, locales;
    if (reg::EnumSubkeys(kRoot, versionKey, names) != Status::Ok) return locales;
    for (auto& name : names)
        if (IsLocaleKey(name)) locales.push_back(name);
    return locales;
}

bool ReadText(const std::wstring& key, std::wstring_view name, std::wstring& out) {
    return reg::QueryString(kRoot, key, name, out) == Status::Ok;
}

// Runs `body` as one transaction; any registry failure becomes TYPE_E_REGISTRYACCESS,
// a failure HRESULT of the body is returned as it is.
template <class Body>
HRESULT InTransaction(Body body) {
    HRESULT hr = S_OK;
    const Status st = reg::Transaction([&] {
        // The body's own HRESULT is kept in hr, because the transaction carries only a Status.
        // AccessDenied here just marks failure and does not reach the caller, since hr is tested
        // first below.
        hr = body();
        return SUCCEEDED(hr) ? Status::Ok : Status::AccessDenied;
    });
    if (FAILED(hr)) return hr;
    return st == Status::Ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Returns from the enclosing function or lambda, which must therefore yield an HRESULT. The
// do-while makes it one statement, so it can follow an if without braces.
#define SVX_TRY_REG(call) \
    do { if ((call) != Status::Ok) return TYPE_E_REGISTRYACCESS; } while (0)

}  // namespace

std::wstring TypeLibVersionKey(const GUID& libid, uint16_t major, uint16_t minor) {
    return L"TypeLib\\" + GuidToString(libid) + L"\\" + VersionText(major, minor);
}

HRESULT RegisterTypeLib(const TypeLibInfo& lib, std::wstring_view modulePath, std::wstring_view helpDir) {
    if (modulePath.empty() || !lib.name) return E_INVALIDARG;
    std::wstring help(helpDir);
    if (help.empty()) {
        help = FolderOf(modulePath);
        // The size test keeps a root folder such as "/" from being trimmed to nothing. Only the
        // derived folder loses its trailing separator; one passed in is stored as given.
        if (help.size() > 1 && (help.back() == L'/' || help.back() == L'\\')) help.pop_back();
    }
    const std::wstring libText = lib.helpString ? lib.helpString : lib.name;
    const std::wstring libidText = GuidToString(lib.libid);
    const std::wstring version = VersionText(lib.major, lib.minor);
    const std::wstring versionKey = TypeLibVersionKey(lib.libid, lib.major, lib.minor);
    const std::wstring path(modulePath);
    return InTransaction([&]() -> HRESULT {
        SVX_TRY_REG(reg::SetString(kRoot, versionKey, L"", libText));
        SVX_TRY_REG(reg::SetString(kRoot, versionKey + L"\\" + FormatHex(lib.lcid) + L"\\win32", L"", path));
        SVX_TRY_REG(reg::SetString(kRoot, versionKey + L"\\FLAGS", L"", FormatInt(lib.flags)));
        SVX_TRY_REG(reg::SetString(kRoot, versionKey + L"\\HELPDIR", L"", help));
        for (const TypeLibInterface& itf : lib.interfaces) {
            if (!itf.dual) continue;
            const std::wstring key = L"Interface\\" + GuidToString(itf.iid);
            const std::wstring marshaller = GuidToString(CLSID_PSOAInterface);
            SVX_TRY_REG(reg::SetString(kRoot, key, L"", itf.name ? itf.name : L""));
            SVX_TRY_REG(reg::SetString(kRoot, key + L"\\ProxyStubClsid", L"", marshaller));
            SVX_TRY_REG(reg::SetString(kRoot, key + L"\\ProxyStubClsid32", L"", marshaller));
            SVX_TRY_REG(reg::SetString(kRoot, key + L"\\TypeLib", L"", libidText));
            // Library and version together name the owner: UnRegisterTypeLib leaves the interface
            // alone when either one reads as different.
            SVX_TRY_REG(reg::SetString(kRoot, key + L"\\TypeLib", L"Version", version));
        }
        return S_OK;
    });
}

HRESULT UnRegisterTypeLib(const GUID& libid, uint16_t major, uint16_t minor, LCID lcid) {
    const std::wstring libKey = L"TypeLib\\" + GuidToString(libid);
    const std::wstring versionKey = TypeLibVersionKey(libid, major, minor);
    const std::wstring version = VersionText(major, minor);
    return InTransaction([&]() -> HRESULT {
        if (!reg::KeyExists(kRoot, versionKey)) return TYPE_E_LIBNOTREGISTERED;
        std::vector<std::wstring> locales = LocaleKeys(versionKey);
        if (lcid != 0) {
            const std::wstring wanted = FormatHex(lcid);
            bool found = false;
            for (const auto& name : locales)
                if (EqualsNoCase(name, wanted)) {
                    SVX_TRY_REG(reg::DeleteTree(kRoot, versionKey + L"\\" + name));
                    found = true;
                }
            if (!found) return TYPE_E_LIBNOTREGISTERED;
            if (!LocaleKeys(versionKey).empty()) return S_OK;  // other locales stay registered
        }
        // The version goes: its key, and the interfaces registered for it. Reads
        // see the merged view, deletions reach only the store registrations are
        // written to (the machine's, or the user's while per-user registration is
        // on): a key that only the other store holds is that store's copy and
        // stays as it is.
        const Status removed = reg::DeleteTree(kRoot, versionKey);
        if (removed == Status::NotFound) return TYPE_E_LIBNOTREGISTERED;
        if (removed != Status::Ok) return TYPE_E_REGISTRYACCESS;
        std::vector<std::wstring> interfaces;
        if (reg::KeyExists(kRoot, L"Interface")) SVX_TRY_REG(reg::EnumSubkeys(kRoot, L"Interface", interfaces));
        for (const auto& iid : interfaces) {
            const std::wstring key = L"Interface\\" + iid + L"\\TypeLib";
            std::wstring owner, ownerVersion;
            if (!ReadText(key, L"", owner)) continue;
            GUID ownerId;
            if (!ParseGuid(Trim(owner), ownerId) || !(ownerId == libid)) continue;
            if (ReadText(key, L"Version", ownerVersion) && !EqualsNoCase(Trim(ownerVersion), version)) continue;
            if (const Status st = reg::DeleteTree(kRoot, L"Interface\\" + iid); st != Status::Ok && st != Status::NotFound)
                return TYPE_E_REGISTRYACCESS;
        }
        // The library's key goes when its store holds no version of it any more;
        // a version that the other store registered does not keep it.
        if (const Status st = reg::DeleteKey(kRoot, libKey);
            st != Status::Ok && st != Status::HasSubkeys && st != Status::NotFound)
            return TYPE_E_REGISTRYACCESS;
        return S_OK;
    });
}

// Major and minor must match exactly; no other version is tried. The stored path is returned
// without testing that the file exists.
HRESULT QueryPathOfRegTypeLib(const GUID& libid, uint16_t major, uint16_t minor, LCID lcid,
                              std::wstring& path) {
    const std::wstring versionKey = TypeLibVersionKey(libid, major, minor);
    // The order decides the result: with readable paths under 0 and 407, a request for locale 1033
    // misses "409" and gets the path of 0. A name may occur twice, which only repeats a read that
    // failed.
    std::vector<std::wstring> candidates = {FormatHex(lcid), L"0"};
    for (const auto& name : LocaleKeys(versionKey)) candidates.push_back(name);
    for (const auto& name : candidates)
        if (ReadText(versionKey + L"\\" + name + L"\\win32", L"", path)) return S_OK;
    return TYPE_E_LIBNOTREGISTERED;
}

#undef SVX_TRY_REG

}  // namespace plat
