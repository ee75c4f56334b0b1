// Self-registration of a method editor build: its type library
// "SVXMethodEditorLib", the control class of its profile and the property-page
// class that both builds share.
#pragma once

#include <string_view>

#include "platform/Com.h"
#include "platform/ComObject.h"
#include "platform/TypeLib.h"

#include "ModelProfile.h"

namespace editor {

inline constexpr plat::IID kDispatchIid = plat::MakeGuid("{DDCA5403-67E0-48DD-95DA-A1E2DA0C9D18}");
inline constexpr plat::IID kEventsIid = plat::MakeGuid("{028B5A17-01D1-4A98-912A-F67B967C6512}");
inline constexpr plat::CLSID kPropPageClsid = plat::MakeGuid("{CB222F2B-3CB9-4607-9289-A1FFE1219A49}");
inline constexpr const wchar_t* kPropPageProgId = L"SVXMETHODEDITO.SVXMethodEditoPropPage.1";
inline constexpr uint32_t kPropPageTypeNameId = 2;
inline constexpr uint32_t kMiscStatus = 0x20191;
inline constexpr uint32_t kToolboxBitmapId = 1;

// The type library of the profile's build.
const plat::TypeLibInfo& TypeLibOf(const ModelProfile& profile);

// The class keys as the control framework writes them (type names from the
// current module's strings): the control of the profile, insertable, with its
// toolbox bitmap, status and type library; the property page.
plat::HRESULT UpdateControlRegistry(const ModelProfile& profile, const plat::ComModule& module, bool registering);
plat::HRESULT UpdatePropPageRegistry(const plat::ComModule& module, bool registering);

// DllRegisterServer: the type library (SELFREG_E_TYPELIB), then every class of
// the module (SELFREG_E_CLASS). DllUnregisterServer: the type library's version
// 1.0, then every class.
plat::HRESULT RegisterEditorServer(const ModelProfile& profile, const plat::ComModule& module);
plat::HRESULT UnregisterEditorServer(const ModelProfile& profile, const plat::ComModule& module);

}  // namespace editor
