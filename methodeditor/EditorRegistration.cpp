/*
 * Describes each model's type library and registers or removes it together with the module's
 * classes. Both server functions handle the type library first, then call each class entry's
 * updateRegistry with true or false, and return at the first failure.
 */
#include "EditorRegistration.h"

#include "platform/ui/OleControl.h"

namespace editor {

using plat::FAILED;

namespace {

// Members are initialised in declaration order, so both arrays must stay above info, which is
// built from them.
struct EditorTypeLib {
    explicit EditorTypeLib(const ModelProfile& profile)
        : classes{{profile.controlClsid, profile.coclassName, profile.coclassHelp}},
          info{profile.typeLibId, 1, 0, 0x409, L"SVXMethodEditorLib",
               L"SVXMethodEditor ActiveX Control module.", interfaces, classes} {}

    // Dispinterfaces: described, not registered under Interface\ .
    plat::TypeLibInterface interfaces[2] = {
        {kDispatchIid, L"_DSVXMethodEditor", L"Dispatch interface for SVXMethodEditor Control", false},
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
