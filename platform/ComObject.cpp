// Interface maps, the server module and the dispatch of dual interfaces.
#include "platform/ComObject.h"

#include "platform/Files.h"
#include "platform/Text.h"

namespace plat {

// On success the caller owns one reference, taken by the entry's `query` function; on failure
// *result is null.
HRESULT ComObjectRootBase::QueryFromTable(void* object, std::span<const InterfaceEntry> entries,
                                          REFIID iid, void** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (entries.empty()) return E_NOINTERFACE;
    // IUnknown is answered from the first entry whatever the table lists, so an object gives the
    // same pointer each time, which COM uses to compare identity. The order of kInterfaces
    // therefore matters.
    if (iid == IID_IUnknown) {
        *result = entries.front().query(object);
        return S_OK;
    }
    for (const InterfaceEntry& entry : entries)
        if (entry.iid == iid) {
            *result = entry.query(object);
            return S_OK;
        }
    return E_NOINTERFACE;
}

// ---- module ----
int32_t ComModule::Lock() { return m_lockCount.fetch_add(1) + 1; }

int32_t ComModule::Unlock() {
    int32_t count = m_lockCount.load();
    // A failed exchange reloads `count`, and the loop tests it again. If two threads unlock at 1,
    // one makes it 0 and the other sees 0 and stops, where a plain subtraction would reach -1.
    while (count > 0 && !m_lockCount.compare_exchange_weak(count, count - 1)) {
    }
    // After a successful exchange `count` still holds the value before the decrement.
    return count > 0 ? count - 1 : 0;
}

HRESULT ComModule::GetClassObject(REFCLSID clsid, REFIID iid, void** result) const {
    if (!result) return E_POINTER;
    *result = nullptr;
    for (const ClassEntry& entry : m_classes)
        if (entry.clsid == clsid) return entry.getClassObject(iid, result);
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::wstring ComModule::ModulePath() const { return ModulePathOf(this); }

HRESULT ComModule::UpdateRegistryFromScript(std::span<const RegistrarEntry> script,
                                            bool registering) const {
    Registrar registrar;
    // Both replacements are set before the script runs and are the same in both directions, so
    // unregistering resolves the same names as registering did.
    registrar.AddReplacement(L"MODULE", ModulePath());
    registrar.AddReplacement(L"APPID", m_appId);
    return registering ? registrar.Register(script) : registrar.Unregister(script);
}

HRESULT ComModule::RegisterServer(bool withTypeLib) const {
    // Held until the function returns, early failures included. Steps that succeeded before a
    // failure are not rolled back here.
    ScopedSystemThreadLocale locale;
    if (!m_appIdScript.empty())
        if (HRESULT hr = UpdateRegistryFromScript(m_appIdScript, true); FAILED(hr)) return hr;
    for (const ClassEntry& entry : m_classes)
        if (HRESULT hr = entry.updateRegistry(true); FAILED(hr)) return hr;
    // Asking for the type library on a module without one is not an error; the step is skipped.
    if (withTypeLib && m_typeLib)
        if (HRESULT hr = RegisterTypeLib(*m_typeLib, ModulePath()); FAILED(hr)) return hr;
    return S_OK;
}

HRESULT ComModule::UnregisterServer(bool withTypeLib) const {
    ScopedSystemThreadLocale locale;
    for (const ClassEntry& entry : m_classes)
        if (HRESULT hr = entry.updateRegistry(false); FAILED(hr)) return hr;
    // The library is identified by id, version and locale, so no file path is needed, unlike in
    // RegisterServer.
    if (withTypeLib && m_typeLib)
        if (HRESULT hr = UnRegisterTypeLib(m_typeLib->libid, m_typeLib->major, m_typeLib->minor,
                                           m_typeLib->lcid);
            FAILED(hr))
            return hr;
    if (!m_appIdScript.empty())
        if (HRESULT hr = UpdateRegistryFromScript(m_appIdScript, false); FAILED(hr)) return hr;
    return S_OK;
}

// ---- dispatch ----
HRESULT DispatchGetIDsOfNames(std::span<const DispatchMember> members, OLECHAR** names,
                              uint32_t count, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return S_OK;
    HRESULT hr = S_OK;
    // Set beforehand, so that a null name and a name not in the table end in the same error below.
    ids[0] = DISPID_UNKNOWN;
    if (names[0]) {
        for (const DispatchMember& m : members)
            if (EqualsNoCase(m.name, names[0])) {
                ids[0] = m.id;
                break;
            }
    }
    if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // ids[0] stays usable even though the call reports an error: for a known member with id 3 and
    // one argument name, ids becomes {3, DISPID_UNKNOWN}.
    for (uint32_t i = 1; i < count; ++i) {  // argument names are not known here
        ids[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {

// `source` as `type` into `target` (borrowed, nothing allocated).
bool Coerce(const VARIANT& source, VARTYPE type, VARIANT& target) {
    // `target` is meaningful only when the function returns true; the VT_R8 branch sets its type
    // before it knows whether the source fits.
    VariantInit(&target);
    if (type == VT_I4) {
        if (source.vt == VT_I4) {
            target.vt = VT_I4;
            target.lVal = source.lVal;
            return true;
        }
        if (source.vt == VT_I2) {
            target.vt = VT_I4;
            target.lVal = source.iVal;
            return true;
        }
        return false;
    }
    if (type == VT_R8) {
        target.vt = VT_R8;
        if (source.vt == VT_R8) target.dblVal = source.dblVal;
        else if (source.vt == VT_I4) target.dblVal = source.lVal;
        else if (source.vt == VT_I2) target.dblVal = source.iVal;
        else return false;
        return true;
    }
    if (type == VT_I2 && source.vt == VT_I2) {
        target.vt = VT_I2;
        target.iVal = source.iVal;
        return true;
    }
    if (type == VT_BOOL && source.vt == VT_BOOL) {
        target.vt = VT_BOOL;
        target.boolVal = source.boolVal;
        return true;
    }
    if (type == VT_BSTR && source.vt == VT_BSTR) {
        target.vt = VT_BSTR;
        // The string still belongs to the caller. DispatchInvoke therefore never clears its
        // argument array, and a member that keeps the text must copy it.
        target.bstrVal = source.bstrVal;
        return true;
    }
    return false;
}

}  // namespace

HRESULT DispatchInvoke(std::span<const DispatchMember> members, void* object, DISPID id,
                       uint16_t flags, DISPPARAMS* params, VARIANT* result, uint32_t* argError) {
    const DispatchMember* member = nullptr;
    for (const DispatchMember& m : members) {
        if (m.id != id) continue;
        // The scan goes on after an id of the wrong kind, so a property's get and put can share
        // one id in two entries. When `flags` names several kinds, the first matching entry in the
        // table wins.
        if (flags & m.kind) {
            member = &m;
            break;
        }
    }
    if (!member) return DISP_E_MEMBERNOTFOUND;  // unknown id, or not of the kind asked for
    DISPPARAMS none;
    if (!params) params = &none;
    if (params->cArgs && !params->rgvarg) return E_POINTER;

    // Named arguments: only the one a property put carries.
    const bool isPut = member->kind == DISPATCH_PROPERTYPUT;
    // The one named argument is also counted in cArgs, so there can't be more named arguments than
    // arguments.
    if (params->cNamedArgs > 1 || params->cNamedArgs > params->cArgs) return DISP_E_NONAMEDARGS;
    if (params->cNamedArgs == 1 &&
        (!isPut || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
        return DISP_E_NONAMEDARGS;

    // The count must match exactly, as there are no optional arguments. The second test keeps the
    // loop within `args`.
    if (params->cArgs != member->argCount || member->argCount > kMaxDispatchArgs)
        return DISP_E_BADPARAMCOUNT;

    VARIANT args[kMaxDispatchArgs];
    for (uint32_t i = 0; i < member->argCount; ++i) {
        // rgvarg holds the arguments last first.
        const uint32_t slot = params->cArgs - 1 - i;
        if (!Coerce(params->rgvarg[slot], member->argTypes[i], args[i])) {
            // Reported as an index into rgvarg, not as the argument's position: with three
            // arguments, a bad first one gives 2.
            if (argError) *argError = slot;
            return DISP_E_TYPEMISMATCH;
        }
    }

    VARIANT local;
    // A caller may pass no result; `local` then gives the member somewhere to write.
    VARIANT* out = result ? result : &local;
    VariantInit(out);
    // The type is set before the call, so the member only has to fill in the value.
    out->vt = member->resultType;
    const HRESULT hr = member->call(object, args, out);
    // On failure the caller gets an empty variant back. A result nobody asked for is cleared as
    // well, or a returned BSTR would leak.
    if (FAILED(hr) || out == &local) {
        VariantClear(out);
    }
    return hr;
}

}  // namespace plat
