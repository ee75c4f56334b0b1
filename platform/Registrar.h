// Registrar: registration scripts as declarative key trees, and the thread
// locale that registration saves, sets and restores.
//
// A script is an array of records, one a line, each with its depth in the tree:
//
//   constexpr plat::RegistrarEntry kScript[] = {
//       {0, plat::RegNode::NoRemoveKey, L"CLSID"},
//       {1, plat::RegNode::ForceRemoveKey, L"{C2226051-...}", L"NQSVXInstr Class"},
//       {2, plat::RegNode::Key, L"InprocServer32", L"%MODULE%"},
//       {3, plat::RegNode::Value, L"ThreadingModel", L"Both"},
//   };
//
// A key's `text` is its default value (nullptr: none is written); a Value record
// is a named string value of the key above it. Names and texts may hold
// replacements "%NAME%" (a registrar's AddReplacement; "%%" is one "%").
//
// Register: every key is created (a ForceRemove key is deleted with everything
// below it first, so stale subkeys go), default and named values are written.
// Unregister: a NoRemove key stays, its script children are unregistered and its
// script values deleted; any other key (ForceRemove acts on registration only)
// has its script children and values removed and is then deleted unless subkeys
// of someone else's remain. Keys that do not exist are skipped.
//
// Each call runs as one registry transaction. The first failure ends it and its
// HRESULT is returned; a failed registration is undone as far as possible by
// unregistering the same script.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Com.h"
#include "platform/Registry.h"

namespace plat {

enum class RegNode : uint8_t { Key, NoRemoveKey, ForceRemoveKey, Value };

struct RegistrarEntry {
    uint8_t depth;
    RegNode node;
    const wchar_t* name;
    const wchar_t* text = nullptr;
};

class Registrar {
public:
    void AddReplacement(std::wstring_view name, std::wstring_view value);
    void ClearReplacements() { m_replacements.clear(); }

    HRESULT Register(std::span<const RegistrarEntry> script,
                     reg::Root root = reg::Root::ClassesRoot) const;
    HRESULT Unregister(std::span<const RegistrarEntry> script,
                       reg::Root root = reg::Root::ClassesRoot) const;

    // `text` with its replacements made; E_INVALIDARG for an unknown name or a
    // lone "%".
    HRESULT Expand(std::wstring_view text, std::wstring& out) const;

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_replacements;
};

// The HRESULT of a registry failure: NotFound 0x80070002, AccessDenied and
// HasSubkeys 0x80070005, MoreData 0x800700EA, Malformed 0x800703F1 (ERROR_BADDB),
// IoError 0x800703F8 (ERROR_REGISTRY_IO_FAILED).
HRESULT HResultFromRegistry(reg::Status status);

// ---- thread locale ----
constexpr LCID LOCALE_SYSTEM_DEFAULT_ID = 0x0409;  // the system default locale (en-US)
LCID GetThreadLocale();            // the system default until set on this thread
bool SetThreadLocale(LCID locale); // false (and nothing changed) for 0
LCID GetSystemDefaultLCID();

// Saves the calling thread's locale, sets the system default for the scope and
// restores the saved one on every way out.
class ScopedSystemThreadLocale {
public:
    ScopedSystemThreadLocale();
    ~ScopedSystemThreadLocale();
    ScopedSystemThreadLocale(const ScopedSystemThreadLocale&) = delete;
    ScopedSystemThreadLocale& operator=(const ScopedSystemThreadLocale&) = delete;

private:
    LCID m_saved;
};

}  // namespace plat
