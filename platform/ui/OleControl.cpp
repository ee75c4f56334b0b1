/*
 * Connects a control and its property page to their container and writes their registry entries. A
 * control gets its site first, then its window on activation, inside the site's window; drawing
 * reaches OnDraw either through WM_PAINT or through DoDraw on a supplied Drawing. Clearing the
 * site takes the window down as well. Registration is driven by row tables whose placeholders are
 * filled in per class.
 */
#include "platform/ui/OleControl.h"

#include "platform/Registrar.h"

namespace plat::ui {

// ---- OleControl ----
OleControl::~OleControl() {
    if (m_hWnd) DestroyWindow();
}

bool OleControl::GetRectInContainer(Rect* rect) const {
    if (!rect || !m_site) return false;
    HWND site = nullptr;
    if (FAILED(m_site->GetWindow(&site)) || !IsWindow(site)) return false;
    *rect = site->WindowRect();
    return true;
}

HRESULT OleControl::FireEventParams(DISPID dispid, VARIANT* args, uint32_t count) {
    if (!m_site) return E_UNEXPECTED;
    // args becomes rgvarg as it stands, so the caller must supply the arguments last first.
    DISPPARAMS params{args, nullptr, count, 0};
    return m_site->FireEvent(dispid, &params);
}

HRESULT OleControl::DoSetClientSite(IControlSite* site) {
    if (!site) {
        // The window goes before the site is released, so code run by its destruction can still
        // reach the container.
        if (m_hWnd) DestroyWindow();
        m_site.Reset();
        return S_OK;
    }
    // A new site is refused until the old one has been cleared with a null call.
    if (m_site) return E_UNEXPECTED;
    // m_site receives the bare pointer through Put, so the reference it holds is taken here.
    site->AddRef();
    *m_site.Put() = site;
    return S_OK;
}

HRESULT OleControl::DoInPlaceActivate() {
    if (!m_site) return E_UNEXPECTED;
    if (m_hWnd) return S_OK;
    HWND siteWindow = nullptr;
    if (FAILED(m_site->GetWindow(&siteWindow)) || !IsWindow(siteWindow)) return E_FAIL;
    const Rect place = siteWindow->WindowRect();
    // The child's place is relative to the site window: a site of 100 by 50 at 30,40 gives 0,0
    // 100x50.
    HWND own = CreateWindowObject(WindowClass::Generic, siteWindow, 0, WS_CHILD | WS_VISIBLE,
                                  {0, 0, place.Width(), place.Height()}, L"");
    Attach(own);
    OnCreated();
    return S_OK;
}

HRESULT OleControl::DoDraw(Drawing* drawing, const Rect& bounds) {
    if (!drawing) return E_POINTER;
    Dc dc(*drawing);
    OnDraw(&dc, bounds, bounds);
    return S_OK;
}

LRESULT OleControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PaintDc dc(this);
        Rect client;
        GetClientRect(&client);
        OnDraw(&dc, client, client);
        return 0;
    }
    // A key that OnKeyDown reports as handled stops here and skips the base class.
    if (message == WM_KEYDOWN && OnKeyDown(UINT(wParam), (lParam & 1) != 0)) return 0;
    return Wnd::WindowProc(message, wParam, lParam);
}

// ---- OlePropertyPage ----
HRESULT OlePropertyPage::DoGetPageInfo(BSTR* title, Rect* size) {
    // The title is allocated for the caller, who frees it with SysFreeString.
    if (!title || !size) return E_POINTER;
    *title = SysAllocString(plat::LoadString(m_captionId));
    const DialogTemplate* t = FindDialogTemplate(m_templateId);
    *size = t ? MapDialogRect({0, 0, t->width, t->height}) : Rect{};
    return S_OK;
}

HRESULT OlePropertyPage::DoActivate(HWND parent) {
    // An active page ignores parent; it must be deactivated before it can be created under another
    // one.
    if (m_hWnd) return S_OK;
    const DialogTemplate* t = FindDialogTemplate(m_templateId);
    if (!t || !IsWindow(parent)) return E_FAIL;
    return CreateFromTemplate(*t, parent) ? S_OK : E_FAIL;
}

HRESULT OlePropertyPage::DoDeactivate() {
    if (m_hWnd) DestroyWindow();
    return S_OK;
}

// ---- registration ----
namespace {

using plat::RegNode;
// The first column is the depth: a row belongs to the nearest row above with a smaller one, so
// ThreadingModel lands under InprocServer32. The CLSID key is shared by all classes and is
// therefore NoRemoveKey; the class's own keys are rebuilt from scratch by ForceRemoveKey.
constexpr RegistrarEntry kControlScript[] = {
    {0, RegNode::NoRemoveKey, L"CLSID"},
    {1, RegNode::ForceRemoveKey, L"%CLSID%", L"%TYPENAME%"},
    {2, RegNode::Key, L"InprocServer32", L"%MODULE%"},
    {3, RegNode::Value, L"ThreadingModel", L"Apartment"},
    {2, RegNode::Key, L"ToolboxBitmap32", L"%MODULE%, %BITMAP%"},
    {2, RegNode::Key, L"MiscStatus", L"0"},
    {3, RegNode::Key, L"1", L"%MISCSTATUS%"},
    {2, RegNode::Key, L"Control"},
    {2, RegNode::Key, L"Programmable"},
    {2, RegNode::Key, L"ProgID", L"%PROGID%"},
    {2, RegNode::Key, L"TypeLib", L"%LIBID%"},
    {2, RegNode::Key, L"Version", L"%VERSION%"},
    {0, RegNode::ForceRemoveKey, L"%PROGID%", L"%TYPENAME%"},
    {1, RegNode::Key, L"CLSID", L"%CLSID%"},
};
// The parent keys are NoRemoveKey here, so that adding or removing Insertable leaves the rest of
// the class's entries alone.
constexpr RegistrarEntry kInsertableScript[] = {
    {0, RegNode::NoRemoveKey, L"CLSID"},
    {1, RegNode::NoRemoveKey, L"%CLSID%"},
    {2, RegNode::Key, L"Insertable"},
    {0, RegNode::NoRemoveKey, L"%PROGID%"},
    {1, RegNode::Key, L"Insertable"},
};
constexpr RegistrarEntry kPageScript[] = {
    {0, RegNode::NoRemoveKey, L"CLSID"},
    {1, RegNode::ForceRemoveKey, L"%CLSID%", L"%TYPENAME%"},
    {2, RegNode::Key, L"InprocServer32", L"%MODULE%"},
    {3, RegNode::Value, L"ThreadingModel", L"Apartment"},
};

}  // namespace

HRESULT RegisterControlClass(const ComModule& module, const ControlClassInfo& info, bool registering) {
    Registrar registrar;
    // The replacements are needed for unregistering too, since key names contain %CLSID% and
    // %PROGID%.
    registrar.AddReplacement(L"MODULE", module.ModulePath());
    registrar.AddReplacement(L"CLSID", GuidToString(info.clsid));
    registrar.AddReplacement(L"PROGID", info.progId);
    registrar.AddReplacement(L"TYPENAME", plat::LoadString(info.typeNameId));
    registrar.AddReplacement(L"BITMAP", std::to_wstring(info.toolboxBitmapId));
    registrar.AddReplacement(L"MISCSTATUS", std::to_wstring(info.miscStatus));
    registrar.AddReplacement(L"LIBID", GuidToString(info.typeLib));
    registrar.AddReplacement(L"VERSION", std::to_wstring(info.major) + L"." + std::to_wstring(info.minor));
    if (!registering) {
        // The Insertable keys go first, so that nothing keeps the class's keys.
        if (info.insertable) registrar.Unregister(kInsertableScript);
        return registrar.Unregister(kControlScript);
    }
    // kControlScript goes first, because its ForceRemoveKey rows would wipe Insertable keys
    // written earlier.
    if (HRESULT hr = registrar.Register(kControlScript); FAILED(hr)) return hr;
    if (info.insertable) {
        if (HRESULT hr = registrar.Register(kInsertableScript); FAILED(hr)) {
            registrar.Unregister(kControlScript);
            return hr;
        }
    }
    return S_OK;
}

HRESULT RegisterPropertyPageClass(const ComModule& module, const CLSID& clsid, UINT typeNameId,
                                  bool registering) {
    Registrar registrar;
    registrar.AddReplacement(L"MODULE", module.ModulePath());
    registrar.AddReplacement(L"CLSID", GuidToString(clsid));
    registrar.AddReplacement(L"TYPENAME", plat::LoadString(typeNameId));
    // kPageScript has no ProgID, type library or version rows, so the three replacements above
    // cover it.
    return registering ? registrar.Register(kPageScript) : registrar.Unregister(kPageScript);
}

}  // namespace plat::ui
