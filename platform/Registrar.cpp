// Registrar: applies and removes registration scripts; the thread locale.
#include "platform/Registrar.h"

#include "platform/Text.h"

namespace plat {

// Turns a flat array of depth-tagged records into registry keys and values, and takes them out
// again. Register and Unregister both go through RunScript, which checks the whole script with
// WellFormed and Expandable and only then walks it with a ScriptRun inside one reg::Transaction.
// ScriptRun relies on those checks: it finds children purely by comparing depths and recurses from
// a key into its subkeys. Registry statuses reach callers as HRESULTs through HResultFromRegistry.
// The per-thread locale at the end shares no state with the scripts.
HRESULT HResultFromRegistry(reg::Status status) {
    switch (status) {
    case reg::Status::Ok: return S_OK;
    case reg::Status::NotFound: return HResultFromWin32(2);       // ERROR_FILE_NOT_FOUND
    case reg::Status::MoreData: return HResultFromWin32(234);     // ERROR_MORE_DATA
    case reg::Status::Malformed: return HResultFromWin32(1009);   // ERROR_BADDB
    case reg::Status::IoError: return HResultFromWin32(1016);     // ERROR_REGISTRY_IO_FAILED
    case reg::Status::AccessDenied:
    case reg::Status::HasSubkeys: return E_ACCESSDENIED;
    case reg::Status::TypeMismatch: return HResultFromWin32(1630);  // ERROR_UNSUPPORTED_TYPE
    }
    return E_FAIL;
}

// Adding a name again, in any case, overwrites its text and keeps the first spelling, so Expand
// never has two candidates. An empty name can be added but is never matched, because Expand reads
// "%%" as a percent sign.
void Registrar::AddReplacement(std::wstring_view name, std::wstring_view value) {
    for (auto& [key, text] : m_replacements)
        if (EqualsNoCase(key, name)) {
            text = value;
            return;
        }
    m_replacements.emplace_back(std::wstring(name), std::wstring(value));
}

// For "a%MODULE%b", start is 1 and end is 8, the name is the six characters from 2, and i resumes
// at 9 for "b". Inserted text is not scanned again, so a "%" inside a replacement stays literal.
// On failure `out` holds what was built so far.
HRESULT Registrar::Expand(std::wstring_view text, std::wstring& out) const {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = text.find(L'%', i);
        if (start == std::wstring_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, start - i));
        const size_t end = text.find(L'%', start + 1);
        if (end == std::wstring_view::npos) return E_INVALIDARG;
        const std::wstring_view name = text.substr(start + 1, end - start - 1);
        if (name.empty()) {
            out += L'%';
        } else {
            bool found = false;
            for (const auto& [key, value] : m_replacements)
                if (EqualsNoCase(key, name)) {
                    out += value;
                    found = true;
                    break;
                }
            if (!found) return E_INVALIDARG;
        }
        i = end + 1;
    }
    return S_OK;
}

namespace {

bool IsKey(RegNode node) { return node != RegNode::Value; }

// The script's shape: starts at depth 0, goes down one level at a time and only
// below keys; every record has a name.
bool WellFormed(std::span<const RegistrarEntry> script) {
    // Starting at -1 makes depth 0 the only depth the first record can have, and a value is
    // refused there.
    int keyDepth = -1;  // depth of the last key record
    for (const RegistrarEntry& e : script) {
        if (!e.name || !*e.name) return false;
        const int depth = e.depth;
        if (e.node == RegNode::Value) {
            if (depth == 0 || depth > keyDepth + 1) return false;
        } else {
            if (depth > keyDepth + 1) return false;
            keyDepth = depth;
        }
        // Nothing may hang below a value, so the depth falls back to that of the key owning it.
        // After a key at 1 and a value at 2, a key at 2 passes but one at 3 is refused.
        if (e.node == RegNode::Value) keyDepth = depth - 1;
    }
    return true;
}

// The end of the subtree of record `i` (one past its last descendant).
size_t SubtreeEnd(std::span<const RegistrarEntry> script, size_t i) {
    // With depths 0, 1, 2, 2, 1 and i = 1, records 2 and 3 are deeper and the result is 4, the
    // next sibling.
    size_t j = i + 1;
    while (j < script.size() && script[j].depth > script[i].depth) ++j;
    return j;
}

class ScriptRun {
public:
    ScriptRun(const Registrar& registrar, std::span<const RegistrarEntry> script, reg::Root root)
        : m_registrar(registrar), m_script(script), m_root(root) {}

    HRESULT Run(bool registering) {
        HRESULT hr = S_OK;
        // Stepping by whole subtrees visits just the depth 0 records, which WellFormed has shown
        // to be keys. The loop stops at the first failure.
        for (size_t i = 0; i < m_script.size() && SUCCEEDED(hr); i = SubtreeEnd(m_script, i))
            hr = registering ? RegisterKey(i, L"") : UnregisterKey(i, L"");
        return hr;
    }

private:
    HRESULT Name(size_t i, std::wstring& out) const {
        if (HRESULT hr = m_registrar.Expand(m_script[i].name, out); FAILED(hr)) return hr;
        // A backslash in an expanded key name would silently add a level to the path, so it is
        // refused. Value names may hold one.
        if (out.empty() || (IsKey(m_script[i].node) && out.find(L'\\') != std::wstring::npos))
            return E_INVALIDARG;
        return S_OK;
    }
    // A null text becomes an empty string, so a value record without text is still written, as "".
    HRESULT Text(size_t i, std::wstring& out) const {
        return m_registrar.Expand(m_script[i].text ? m_script[i].text : L"", out);
    }
    static std::wstring Join(const std::wstring& parent, const std::wstring& name) {
        return parent.empty() ? name : parent + L"\\" + name;
    }

    HRESULT RegisterKey(size_t i, const std::wstring& parent) {
        std::wstring name, text;
        if (HRESULT hr = Name(i, name); FAILED(hr)) return hr;
        const std::wstring path = Join(parent, name);
        const RegistrarEntry& e = m_script[i];
        // KeyExists sees the user's and the machine's classes, while DeleteTree acts on the side
        // that writes go to. NotFound is therefore no failure here.
        if (e.node == RegNode::ForceRemoveKey && reg::KeyExists(m_root, path))
            if (auto st = reg::DeleteTree(m_root, path); st != reg::Status::Ok && st != reg::Status::NotFound)
                return HResultFromRegistry(st);
        if (auto st = reg::CreateKey(m_root, path); st != reg::Status::Ok) return HResultFromRegistry(st);
        // Null leaves the default value alone; an empty text writes an empty default value.
        if (e.text) {
            if (HRESULT hr = Text(i, text); FAILED(hr)) return hr;
            if (auto st = reg::SetString(m_root, path, L"", text); st != reg::Status::Ok)
                return HResultFromRegistry(st);
        }
        // Visits direct children only: the record after a key is one level deeper, and each jump
        // skips what the recursion handles.
        for (size_t j = i + 1, end = SubtreeEnd(m_script, i); j < end; j = SubtreeEnd(m_script, j)) {
            if (m_script[j].node == RegNode::Value) {
                std::wstring valueName, valueText;
                if (HRESULT hr = Name(j, valueName); FAILED(hr)) return hr;
                if (HRESULT hr = Text(j, valueText); FAILED(hr)) return hr;
                if (auto st = reg::SetString(m_root, path, valueName, valueText); st != reg::Status::Ok)
                    return HResultFromRegistry(st);
            } else if (HRESULT hr = RegisterKey(j, path); FAILED(hr)) {
                return hr;
            }
        }
        return S_OK;
    }

    HRESULT UnregisterKey(size_t i, const std::wstring& parent) {
        std::wstring name;
        if (HRESULT hr = Name(i, name); FAILED(hr)) return hr;
        const std::wstring path = Join(parent, name);
        // With the key gone, everything the script lists below it is gone too, so the whole branch
        // is skipped.
        if (!reg::KeyExists(m_root, path)) return S_OK;
        const RegistrarEntry& e = m_script[i];
        // ForceRemove only acts on registration; here it is a plain key.
        for (size_t j = i + 1, end = SubtreeEnd(m_script, i); j < end; j = SubtreeEnd(m_script, j)) {
            if (m_script[j].node == RegNode::Value) {
                std::wstring valueName;
                if (HRESULT hr = Name(j, valueName); FAILED(hr)) return hr;
                auto st = reg::DeleteValue(m_root, path, valueName);
                if (st != reg::Status::Ok && st != reg::Status::NotFound) return HResultFromRegistry(st);
            } else if (HRESULT hr = UnregisterKey(j, path); FAILED(hr)) {
                return hr;
            }
        }
        // This test comes after the loop because a NoRemove key still has its script children and
        // values cleaned out.
        if (e.node == RegNode::NoRemoveKey) return S_OK;
        std::vector<std::wstring> subkeys;
        if (auto st = reg::EnumSubkeys(m_root, path, subkeys); st != reg::Status::Ok)
            return HResultFromRegistry(st);
        if (!subkeys.empty()) return S_OK;  // someone else's keys remain below it
        auto st = reg::DeleteKey(m_root, path);
        return st == reg::Status::NotFound ? S_OK : HResultFromRegistry(st);
    }

    const Registrar& m_registrar;
    std::span<const RegistrarEntry> m_script;
    reg::Root m_root;
};

// Every name and text expands (and no key name holds "\"), so that a bad script
// is refused before anything is written.
bool Expandable(const Registrar& registrar, std::span<const RegistrarEntry> script) {
    std::wstring out;
    for (const RegistrarEntry& e : script) {
        // `name` must not be null here, which is why RunScript calls WellFormed first. `out` is
        // only scratch space.
        if (FAILED(registrar.Expand(e.name, out)) || out.empty()) return false;
        if (IsKey(e.node) && out.find(L'\\') != std::wstring::npos) return false;
        if (e.text && FAILED(registrar.Expand(e.text, out))) return false;
    }
    return true;
}

HRESULT RunScript(const Registrar& registrar, std::span<const RegistrarEntry> script,
                  reg::Root root, bool registering) {
    if (!WellFormed(script) || !Expandable(registrar, script)) return E_INVALIDARG;
    HRESULT hr = S_OK;
    const reg::Status st = reg::Transaction([&] {
        hr = ScriptRun(registrar, script, root).Run(registering);
        // The status only tells Transaction that the body failed; the real code travels in `hr`.
        // Transaction stores the changes made so far even then.
        return SUCCEEDED(hr) ? reg::Status::Ok : reg::Status::AccessDenied;
    });
    // The script's own failure comes first. Otherwise `st` reports a lock, load or store failure,
    // where `hr` may still be S_OK.
    if (FAILED(hr)) return hr;
    return HResultFromRegistry(st);
}

}  // namespace

HRESULT Registrar::Register(std::span<const RegistrarEntry> script, reg::Root root) const {
    const HRESULT hr = RunScript(*this, script, root, true);
    // E_INVALIDARG means the script was refused before any write, so there is nothing to undo. The
    // result of the undo is dropped and the caller gets the first failure.
    if (FAILED(hr) && hr != E_INVALIDARG) RunScript(*this, script, root, false);
    return hr;
}

HRESULT Registrar::Unregister(std::span<const RegistrarEntry> script, reg::Root root) const {
    return RunScript(*this, script, root, false);
}

// ---- thread locale ----
namespace {
thread_local LCID t_threadLocale = 0;  // 0: not set, the system default
}

LCID GetSystemDefaultLCID() { return LOCALE_SYSTEM_DEFAULT_ID; }

LCID GetThreadLocale() { return t_threadLocale ? t_threadLocale : GetSystemDefaultLCID(); }

bool SetThreadLocale(LCID locale) {
    // Zero is the mark for "not set", so it cannot be stored as a locale.
    if (locale == 0) return false;
    t_threadLocale = locale;
    return true;
}

// The saved value is the effective locale, never 0, so the restore cannot be refused. A thread
// that had none set ends up with the system default set explicitly.
ScopedSystemThreadLocale::ScopedSystemThreadLocale() : m_saved(GetThreadLocale()) {
    SetThreadLocale(GetSystemDefaultLCID());
}

ScopedSystemThreadLocale::~ScopedSystemThreadLocale() { SetThreadLocale(m_saved); }

}  // namespace plat
