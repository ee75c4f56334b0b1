#include "EditorRegistration.h"

#include "platform/ui/OleControl.h"

namespace editor {

using plat::FAILED;

namespace {

// The members of _DSVXMethodEditor; the control's dispatch table answers only 1 and 2.
constexpr plat::TypeLibMember kDispatchMembers[] = {
    {1, L"EditMethod", L"long EditMethod(BSTR name, BSTR methodXML, BSTR instrConfigXML, long bNoContainer)",
     L"EditMethod Exposed Method"},
    {2, L"ValidateAndReturn", L"long ValidateAndReturn(BSTR* methodXML)", L"ValidateAndReturn Exposed Method"},
    {3, L"EditFunction", L"long EditFunction(short id, BSTR functionXML, BSTR instrConfigXML, long bNoContainer)",
     L"EditFunction Exposed Method"},
    {4, L"CancelEdit", L"long CancelEdit()", L"CancelEdit Exposed Method"},
    {5, L"IsModified", L"long IsModified(long* modified)", L"IsModified Exposed Method"},
};

struct EditorTypeLib {
    explicit EditorTypeLib(const ModelProfile& profile)
        : classes{{profile.controlClsid, profile.coclassName, profile.coclassHelp}},
          info{profile.typeLibId, 1, 0, 0x409, L"SVXMethodEditorLib",
               L"SVXMethodEditor ActiveX Control module.", interfaces, classes, 0, L"SVXMethodEditor.hlp"} {}

    // Dispinterfaces: described, not registered under Interface\ .
    plat::TypeLibInterface interfaces[2] = {
        {kDispatchIid, L"_DSVXMethodEditor", L"Dispatch interface for SVXMethodEditor Control", false,
         kDispatchMembers},
        {kEventsIid, L"_DSVXMethodEditorEvents", L"Event interface for SVXMethodEditor Control", false},
    };
    plat::TypeLibClass classes[1];
    plat::TypeLibInfo info;
};

}  // namespace

// The profile is recognised by its address, not its content: a copy of kLark would get the Heron
// library. Both libraries are static, so the returned reference stays valid after the call.
const plat::TypeLibInfo& TypeLibOf(const ModelProfile& profile) {
    static const EditorTypeLib heron(kHeron);
    static const EditorTypeLib lark(kLark);
    return &profile == &kLark ? lark.info : heron.info;
}

plat::HRESULT UpdateControlRegistry(const ModelProfile& profile, const plat::ComModule& module, bool registering) {
    const plat::ui::ControlClassInfo info{profile.controlClsid, profile.progId, profile.typeNameId, kToolboxBitmapId,
                                          kMiscStatus, profile.typeLibId, 1, 0, true};
    return plat::ui::RegisterControlClass(module, info, registering);
}

plat::HRESULT UpdatePropPageRegistry(const plat::ComModule& module, bool registering) {
    return plat::ui::RegisterPropertyPageClass(module, kPropPageClsid, kPropPageTypeNameId, registering);
}

plat::HRESULT RegisterEditorServer(const ModelProfile& profile, const plat::ComModule& module) {
    if (FAILED(plat::RegisterTypeLib(TypeLibOf(profile), module.ModulePath()))) return plat::SELFREG_E_TYPELIB;
    // A class takes part only through its entry in the module's list; nothing here names the
    // control or the property page.
    for (const plat::ClassEntry& entry : module.Classes())
        if (FAILED(entry.updateRegistry(true))) return plat::SELFREG_E_CLASS;
    return plat::S_OK;
}

plat::HRESULT UnregisterEditorServer(const ModelProfile& profile, const plat::ComModule& module) {
    if (FAILED(plat::UnRegisterTypeLib(profile.typeLibId, 1, 0, 0))) return plat::SELFREG_E_TYPELIB;
    for (const plat::ClassEntry& entry : module.Classes())
        if (FAILED(entry.updateRegistry(false))) return plat::SELFREG_E_CLASS;
    return plat::S_OK;
}

}  // namespace editor
