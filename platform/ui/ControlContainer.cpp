#include "platform/ui/ControlContainer.h"

#include <atomic>
#include <utility>
#include <vector>

namespace plat::ui {

namespace {

// The site of one control: the container's end of the control's events.
class ControlSiteObject final : public IControlSite {
public:
    // The window is not owned, and a control may hold its site longer than the window lives, so
    // each use of the handle checks IsWindow first.
    explicit ControlSiteObject(HWND window) : m_window(window) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IControlSite::kIid)) return E_NOINTERFACE;
        *object = static_cast<IControlSite*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1) + 1; }
    // The count starts at 1 for whoever creates the object. The destructor is private, so dropping
    // the last reference is the way to delete it.
    ULONG Release() override {
        const ULONG left = m_refs.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetWindow(HWND* hwnd) override {
        if (!hwnd) return E_POINTER;
        *hwnd = IsWindow(m_window) ? m_window : nullptr;
        return *hwnd ? S_OK : E_FAIL;
    }
    // Passes the event to the Wnd attached to the site's parent, with the site's window id telling
    // the container which control fired. Without a live window or a parent this gives
    // E_UNEXPECTED, and without an attached Wnd DISP_E_MEMBERNOTFOUND.
    HRESULT FireEvent(DISPID dispid, DISPPARAMS* params) override {
        if (!IsWindow(m_window) || !m_window->Parent()) return E_UNEXPECTED;
        Wnd* container = m_window->Parent()->Attached();
        if (!container) return DISP_E_MEMBERNOTFOUND;
        return container->OnEvent(m_window->Id(), dispid, params);
    }

private:
    ~ControlSiteObject() = default;
    std::atomic<ULONG> m_refs{1};
    HWND m_window;
};

// vt decides what type out must point to: VT_BOOL writes a C++ bool and VT_BSTR a std::wstring,
// not the COM types. Integers convert between VT_I2 and VT_I4, and VT_I4 widens to double; other
// mismatches store zero, false or an empty text. An unlisted vt leaves out untouched.
void StoreResult(const VARIANT& v, VARTYPE vt, void* out) {
    if (!out) return;
    switch (vt) {
    case VT_I4: *static_cast<int32_t*>(out) = v.vt == VT_I4 ? v.lVal : v.vt == VT_I2 ? v.iVal : 0; break;
    case VT_I2: *static_cast<int16_t*>(out) = v.vt == VT_I2 ? v.iVal : int16_t(v.vt == VT_I4 ? v.lVal : 0); break;
    case VT_BOOL: *static_cast<bool*>(out) = v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE; break;
    case VT_R8: *static_cast<double*>(out) = v.vt == VT_R8 ? v.dblVal : v.vt == VT_I4 ? v.lVal : 0; break;
    case VT_BSTR: *static_cast<std::wstring*>(out) = v.vt == VT_BSTR ? BstrText(v.bstrVal) : L""; break;
    default: break;
    }
}

}  // namespace

// ---- DispArg ----
DispArg::DispArg(int value) { m_value.vt = VT_I4; m_value.lVal = value; }
DispArg::DispArg(short value) { m_value.vt = VT_I2; m_value.iVal = value; }
DispArg::DispArg(bool value) { m_value.vt = VT_BOOL; m_value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
DispArg::DispArg(double value) { m_value.vt = VT_R8; m_value.dblVal = value; }
// A null pointer becomes an empty string. The BSTR belongs to this object and is freed by its
// destructor.
DispArg::DispArg(const wchar_t* value) { m_value.vt = VT_BSTR; m_value.bstrVal = SysAllocString(value ? value : L""); }
DispArg::DispArg(const std::wstring& value) { m_value.vt = VT_BSTR; m_value.bstrVal = SysAllocString(std::wstring_view(value)); }
DispArg::~DispArg() { VariantClear(&m_value); }

// Converts by way of a double, so VARIANT_TRUE asked for as VT_I4 gives 1, not the stored -1, and
// 2.9 gives 2. A target type that is not listed returns the value as it was.
VARIANT DispArg::As(VARTYPE vt) const {
    VARIANT v = m_value;  // borrowed: the caller does not free it
    if (vt == m_value.vt || vt == VT_EMPTY) return v;
    double number = 0;
    switch (m_value.vt) {
    case VT_I4: number = m_value.lVal; break;
    case VT_I2: number = m_value.iVal; break;
    case VT_BOOL: number = m_value.boolVal != VARIANT_FALSE ? 1 : 0; break;
    case VT_R8: number = m_value.dblVal; break;
    default: return v;  // a text stays a text
    }
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
    case VT_I4: v.lVal = int32_t(number); break;
    case VT_I2: v.iVal = int16_t(number); break;
    case VT_BOOL: v.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8: v.dblVal = number; break;
    default: return m_value;
    }
    return v;
}

// ---- sites ----
HWND CreateControlSite(HWND parent, int id, uint32_t style, const Rect& place, IUnknown* control,
                       HRESULT* hr) {
    HRESULT local = S_OK;
    HRESULT& result = hr ? *hr : local;
    // Preset for the null control below; from then on each step overwrites it with its own result.
    result = E_POINTER;
    if (!control) return nullptr;
    ComPtr<IHostedControl> hosted;
    if (result = control->QueryInterface(IHostedControl::kIid, hosted.PutVoid()); FAILED(result))
        return nullptr;
    HWND site = CreateWindowObject(WindowClass::ControlSite, parent, id, style | WS_CHILD, place, L"");
    // The window stores a plain pointer, so it needs a reference of its own. The site object is
    // handed over with the reference it was created with and gets no further AddRef.
    control->AddRef();
    site->control = control;
    auto* siteObject = new ControlSiteObject(site);
    site->site = siteObject;
    // Both pointers are stored in the window first, because the control may call back into its
    // site during either call. Activation is tried only when the control accepted the site.
    if (result = hosted->SetClientSite(siteObject); SUCCEEDED(result)) result = hosted->InPlaceActivate();
    if (FAILED(result)) {
        DestroyWindow(site);
        return nullptr;
    }
    return site;
}

HWND CreateControlSite(HWND parent, int id, uint32_t style, const Rect& place,
                       std::wstring_view classText, HRESULT* hr) {
    HRESULT local = S_OK;
    HRESULT& result = hr ? *hr : local;
    const std::wstring text(classText);
    CLSID clsid;
    if (result = CLSIDFromString(text.c_str(), &clsid); FAILED(result)) return nullptr;
    ComPtr<IUnknown> control;
    if (result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.PutVoid());
        FAILED(result))
        return nullptr;
    // The local reference ends on return; the one the site window took keeps the control alive.
    return CreateControlSite(parent, id, style, place, control.Get(), &result);
}

// ---- ControlWnd ----
bool ControlWnd::CreateControl(const CLSID& clsid, std::wstring_view, uint32_t style,
                               const Rect& place, Wnd* parent, int id) {
    return CreateControl(GuidToString(clsid), L"", style, place, parent, id);
}

bool ControlWnd::CreateControl(std::wstring_view progId, std::wstring_view, uint32_t style,
                               const Rect& place, Wnd* parent, int id) {
    // An object that already has a window is refused, as is a parent without a live one.
    if (m_hWnd || !parent || !IsWindow(parent->m_hWnd)) return false;
    HWND site = CreateControlSite(parent->m_hWnd, id, style, place, progId);
    return site && Attach(site);
}

// The pointer is borrowed: no reference is added, so the caller must not release it.
IUnknown* ControlWnd::GetControlUnknown() const {
    return IsWindow(m_hWnd) && m_hWnd->Kind() == WindowClass::ControlSite ? m_hWnd->control : nullptr;
}

// args must already be in reverse order, last argument first, as IDispatch::Invoke expects.
HRESULT ControlWnd::Invoke(DISPID dispid, uint16_t flags, VARTYPE vtRet, void* result, VARIANT* args,
                           uint32_t count) const {
    IUnknown* control = GetControlUnknown();
    if (!control) return E_UNEXPECTED;
    ComPtr<IDispatch> dispatch;
    if (HRESULT hr = control->QueryInterface(IID_IDispatch, dispatch.PutVoid()); FAILED(hr)) return hr;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args, nullptr, count, 0};
    // COM requires the new value of a property put to be passed as an argument named
    // DISPID_PROPERTYPUT.
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    VARIANT out;
    uint32_t argError = 0;
    const HRESULT hr = dispatch->Invoke(dispid, GUID_NULL, 0, flags, &params,
                                        vtRet == VT_EMPTY ? nullptr : &out, nullptr, &argError);
    // The result is copied out before VariantClear frees any string it holds.
    if (SUCCEEDED(hr) && vtRet != VT_EMPTY) StoreResult(out, vtRet, result);
    VariantClear(&out);
    return hr;
}

HRESULT ControlWnd::InvokeHelper(DISPID dispid, uint16_t flags, VARTYPE vtRet, void* result,
                                 std::initializer_list<const DispArg*> args) const {
    std::vector<VARIANT> reversed;
    // Walks from the end, so arguments a, b, c are passed as c, b, a. The copies are not cleared
    // here, since their strings still belong to the DispArg objects.
    for (auto it = args.end(); it != args.begin();) reversed.push_back((*--it)->Value());
    return Invoke(dispid, flags, vtRet, result, reversed.data(), uint32_t(reversed.size()));
}

HRESULT ControlWnd::CallArgs(DISPID dispid, const DispArg* args, size_t count) const {
    std::vector<VARIANT> reversed;
    for (size_t i = count; i > 0; --i) reversed.push_back(args[i - 1].Value());
    return Invoke(dispid, DISPATCH_METHOD, VT_EMPTY, nullptr, reversed.data(), uint32_t(count));
}

HRESULT ControlWnd::GetProperty(DISPID dispid, VARTYPE vt, void* value) const {
    return Invoke(dispid, DISPATCH_PROPERTYGET, vt, value, nullptr, 0);
}

HRESULT ControlWnd::SetProperty(DISPID dispid, VARTYPE vt, const DispArg& value) const {
    // arg may share its string with value, so it is not cleared after the call.
    VARIANT arg = value.As(vt);
    return Invoke(dispid, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, &arg, 1);
}

// ---- ControlHostWindow ----
ControlHostWindow::ControlHostWindow(const Rect& client) {
    Attach(CreateWindowObject(WindowClass::Generic, nullptr, 0, WS_VISIBLE, client, L"host"));
    SetActiveWindow(m_hWnd);
}

ControlHostWindow::~ControlHostWindow() {
    // Gives up the active window only if it is still this one, so a window activated later keeps
    // its place.
    if (GetActiveWindow() == m_hWnd) SetActiveWindow(nullptr);
    m_control.DestroyWindow();
}

HRESULT ControlHostWindow::CreateControl(std::wstring_view classText, int id) {
    // A host holds one control at a time, and the site gets the size of the client area at this
    // moment.
    if (m_control.m_hWnd) return E_UNEXPECTED;
    Rect client;
    GetClientRect(&client);
    HRESULT hr = S_OK;
    HWND site = CreateControlSite(m_hWnd, id, WS_VISIBLE, client, classText, &hr);
    // E_FAIL covers a missing site without an error code, so the caller never gets success without
    // a control.
    if (!site) return FAILED(hr) ? hr : E_FAIL;
    m_control.Attach(site);
    return S_OK;
}

}  // namespace plat::ui
