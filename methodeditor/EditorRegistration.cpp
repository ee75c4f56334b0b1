#include "EditorRegistration.h"

#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Registrar.h"
#include "platform/Resources.h"

namespace editor {

using plat::FAILED;

namespace {

using plat::RegNode;

// An OLE control class as the control framework registers it.
constexpr plat::RegistrarEntry kControlScript[] = {
    {0, RegNode::NoRemoveKey, L"CLSID"},
    {1, RegNode::Key, L"%CLSID%", L"%TYPENAME%"},
    {2, RegNode::Key, L"ProgID", L"%PROGID%"},
    {2, RegNode::Key, L"InprocServer32", L"%MODULE%"},
    {3, RegNode::Value, L"ThreadingModel", L"Apartment"},
    {2, RegNode::Key, L"Insertable"},
    {2, RegNode::Key, L"ToolboxBitmap32", L"%MODULE%, %BITMAP%"},
    {2, RegNode::Key, L"MiscStatus", L"0"},
    {3, RegNode::Key, L"1", L"%MISCSTATUS%"},
    {2, RegNode::Key, L"TypeLib", L"%LIBID%"},
    {2, RegNode::Key, L"Version", L"1.0"},
    {2, RegNode::Key, L"Control"},
    {0, RegNode::Key, L"%PROGID%", L"%TYPENAME%"},
    {1, RegNode::Key, L"CLSID", L"%CLSID%"},
    {1, RegNode::Key, L"Insertable"},
};

// A property page class: its class identifier and type name.
constexpr plat::RegistrarEntry kPropPageScript[] = {
    {0, RegNode::NoRemoveKey, L"CLSID"},
    {1, RegNode::Key, L"%CLSID%", L"%TYPENAME%"},
    {2, RegNode::Key, L"InprocServer32", L"%MODULE%"},
    {3, RegNode::Value, L"ThreadingModel", L"Apartment"},
};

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

const plat::TypeLibInfo& TypeLibOf(const ModelProfile& profile) {
    static const EditorTypeLib heron(kHeron);
    static const EditorTypeLib lark(kLark);
    return &profile == &kLark ? lark.info : heron.info;
}

plat::HRESULT UpdateControlRegistry(const ModelProfile& profile, std::wstring_view modulePath, bool registering) {
    plat::Registrar registrar;
    registrar.AddReplacement(L"MODULE", modulePath);
    registrar.AddReplacement(L"CLSID", plat::GuidToString(profile.controlClsid));
    registrar.AddReplacement(L"PROGID", profile.progId);
    registrar.AddReplacement(L"TYPENAME", plat::LoadString(profile.typeNameId));
    registrar.AddReplacement(L"LIBID", plat::GuidToString(profile.typeLibId));
    registrar.AddReplacement(L"BITMAP", plat::FormatInt(kToolboxBitmapId));
    registrar.AddReplacement(L"MISCSTATUS", plat::FormatInt(kMiscStatus));
    return registering ? registrar.Register(kControlScript) : registrar.Unregister(kControlScript);
}

plat::HRESULT UpdatePropPageRegistry(std::wstring_view modulePath, bool registering) {
    plat::Registrar registrar;
    registrar.AddReplacement(L"MODULE", modulePath);
    registrar.AddReplacement(L"CLSID", plat::GuidToString(kPropPageClsid));
    registrar.AddReplacement(L"TYPENAME", plat::LoadString(kPropPageTypeNameId));
    return registering ? registrar.Register(kPropPageScript) : registrar.Unregister(kPropPageScript);
}

plat::HRESULT RegisterEditorServer(const ModelProfile& profile, std::wstring_view modulePath) {
    if (FAILED(plat::RegisterTypeLib(TypeLibOf(profile), modulePath))) return plat::SELFREG_E_TYPELIB;
    if (FAILED(UpdateControlRegistry(profile, modulePath, true)) ||
        FAILED(UpdatePropPageRegistry(modulePath, true)))
        return plat::SELFREG_E_CLASS;
    return plat::S_OK;
}

plat::HRESULT UnregisterEditorServer(const ModelProfile& profile, std::wstring_view modulePath) {
    if (FAILED(plat::UnRegisterTypeLib(profile.typeLibId, 1, 0, 0))) return plat::SELFREG_E_TYPELIB;
    if (FAILED(UpdateControlRegistry(profile, modulePath, false)) ||
        FAILED(UpdatePropPageRegistry(modulePath, false)))
        return plat::SELFREG_E_CLASS;
    return plat::S_OK;
}

}  // namespace editor
