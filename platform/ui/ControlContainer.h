// The container side of ActiveX controls (CWnd::CreateControl, COleControlSite,
// the wrapper classes' InvokeHelper / GetProperty / SetProperty).
//
// A control is created by class identifier or ProgID through COM
// (CoCreateInstance, in-process), sited in a window of its own class
// (WindowClass::ControlSite) that is a child of the parent window with the
// given id, and activated in place (its window fills the site). The site window
// holds a reference to the control until it is destroyed, which closes the
// control. Dialog templates create their ActiveX items the same way.
//
// Calls go through the control's IDispatch by DISPID; the result of Invoke is
// returned as it came (the framework would throw COleDispatchException on a
// failure; here the caller gets the HRESULT). Events that the control fires
// reach the site's parent window, whose event sink map (MessageMap.h) takes them
// by the site's id and the event's DISPID; without a row the control is told
// DISP_E_MEMBERNOTFOUND.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/ui/OleControl.h"
#include "platform/ui/Window.h"

namespace plat::ui {

// One argument of a call or property put, typed by its C++ type: int -> VT_I4,
// short -> VT_I2, bool -> VT_BOOL, double -> VT_R8, text -> VT_BSTR.
class DispArg {
public:
    DispArg(int value);
    DispArg(short value);
    DispArg(bool value);
    DispArg(double value);
    DispArg(const wchar_t* value);
    DispArg(const std::wstring& value);
    ~DispArg();
    DispArg(const DispArg&) = delete;
    DispArg& operator=(const DispArg&) = delete;
    // The argument as `vt` (numbers are converted between the number types).
    VARIANT As(VARTYPE vt) const;
    const VARIANT& Value() const { return m_value; }

private:
    VARIANT m_value;
};

// Creates the site window and the control in it (nullptr on failure; `hr`
// optional). `classText` is "{clsid}" or a ProgID.
HWND CreateControlSite(HWND parent, int id, uint32_t style, const Rect& place,
                       std::wstring_view classText, HRESULT* hr = nullptr);
// Sites an existing control object (a reference is taken).
HWND CreateControlSite(HWND parent, int id, uint32_t style, const Rect& place, IUnknown* control,
                       HRESULT* hr = nullptr);

// The program object of a site window (the base of the generated wrapper
// classes, e.g. CFpspread1).
class ControlWnd : public Wnd {
public:
    bool CreateControl(const CLSID& clsid, std::wstring_view name, uint32_t style, const Rect& place,
                       Wnd* parent, int id);
    bool CreateControl(std::wstring_view progId, std::wstring_view name, uint32_t style,
                       const Rect& place, Wnd* parent, int id);
    // The control's IUnknown (not AddRef'd); nullptr when not attached to a site.
    IUnknown* GetControlUnknown() const;

    // A call by DISPID. `vtRet` VT_EMPTY: no result; else `result` points at an
    // int32_t (VT_I4), int16_t (VT_I2), bool (VT_BOOL), double (VT_R8) or
    // std::wstring (VT_BSTR).
    HRESULT InvokeHelper(DISPID dispid, uint16_t flags, VARTYPE vtRet, void* result,
                         std::initializer_list<const DispArg*> args = {}) const;
    HRESULT InvokeHelper(DISPID dispid, uint16_t flags, VARTYPE vtRet, void* result,
                         const DispArg& a) const { return InvokeHelper(dispid, flags, vtRet, result, {&a}); }
    template <class... A>
    HRESULT CallMethod(DISPID dispid, const A&... args) const {
        const DispArg converted[] = {DispArg(args)...};
        return CallArgs(dispid, converted, sizeof...(A));
    }
    HRESULT CallMethod(DISPID dispid) const { return CallArgs(dispid, nullptr, 0); }
    HRESULT GetProperty(DISPID dispid, VARTYPE vt, void* value) const;
    // The value is converted to `vt` before the put.
    HRESULT SetProperty(DISPID dispid, VARTYPE vt, const DispArg& value) const;

private:
    HRESULT CallArgs(DISPID dispid, const DispArg* args, size_t count) const;
    HRESULT Invoke(DISPID dispid, uint16_t flags, VARTYPE vtRet, void* result, VARIANT* args,
                   uint32_t count) const;
};

// A host program's form holding one control: a top-level window that is the
// thread's active window while it lives (message boxes owned by "the active
// window" are owned by it).
class ControlHostWindow : public Wnd {
public:
    explicit ControlHostWindow(const Rect& client = {0, 0, 640, 480});
    ~ControlHostWindow() override;
    // Creates the control ("{clsid}" or a ProgID) in a site with `id` filling
    // the window.
    HRESULT CreateControl(std::wstring_view classText, int id = 1);
    ControlWnd& Control() { return m_control; }

private:
    ControlWnd m_control;
};

}  // namespace plat::ui
