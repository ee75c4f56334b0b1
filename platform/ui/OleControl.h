// ActiveX controls (COleControl, COlePropertyPage) and their registration.
//
// A control class:
//
//   class CThingCtrl : public plat::ui::OleControlImpl<CThingCtrl> {
//   public:
//       static constexpr CLSID kClsid = plat::MakeGuid("{...}");
//       static constexpr plat::InterfaceEntry kInterfaces[] = {
//           plat::InterfaceEntryOf<CThingCtrl, plat::IDispatch>(),
//           plat::InterfaceEntryOf<CThingCtrl, plat::ui::IHostedControl>(),
//       };
//       static plat::ComModule& Module();
//       static plat::ui::ControlModuleApp& App();     // the module's state
//       static std::span<const plat::DispatchMember> DispatchMembers();
//       void OnDraw(plat::ui::Dc* dc, const plat::ui::Rect& bounds,
//                   const plat::ui::Rect& invalid) override;
//   };
//
// The dispatch table is the control's whole automation surface: a DISPID
// without a row is an unknown member (DISP_E_MEMBERNOTFOUND), whatever the type
// library declares. IDispatch calls run with the control's module state current
// (its string table, templates and application object).
//
// The container side (ControlContainer.h) sites the control: SetClientSite gives
// it the site, InPlaceActivate creates its window as the only child of the
// site's window, filling it, Draw runs OnDraw into a recording, and
// SetClientSite(nullptr) closes it (destroys its window). Events go out through
// the site to the container's event sink map.
//
// Registration as the framework writes it (RegisterControlClass):
//   CLSID\{clsid}            @ = type name
//     InprocServer32         @ = %MODULE%, ThreadingModel = "Apartment"
//     ToolboxBitmap32        @ = "%MODULE%, <bitmap id>"
//     MiscStatus             @ = "0";  MiscStatus\1  @ = the status, decimal
//     Control, Insertable (when insertable), Programmable
//     ProgID                 @ = ProgID
//     TypeLib                @ = {libid};  Version  @ = "<major>.<minor>"
//   <ProgID>                 @ = type name;  CLSID  @ = {clsid};  Insertable
// Unregistering removes the class identifier's and the ProgID's keys.
// A property page (RegisterPropertyPageClass): CLSID\{clsid} @ = type name,
// InprocServer32 @ = %MODULE% with ThreadingModel "Apartment".
//
// Not reproduced: persistence (property bags, streams), ambient properties,
// in-place UI activation with menus and toolbars, windowless activation, the
// IOleObject / IViewObject / IConnectionPoint families (one interface of our own
// stands for the part of them that the container uses), licensing, stock
// properties other than what a control's table lists.
#pragma once

#include <span>
#include <string>

#include "platform/ComObject.h"
#include "platform/ui/App.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Window.h"

namespace plat::ui {

// MiscStatus bits (OLEMISC_*).
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// What a control asks of its container.
class IControlSite : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{5B1E6F40-7A2C-4C1D-9E3B-2F6A8D0C4E11}");
    // The site's window, inside which the control makes its own.
    virtual HRESULT GetWindow(HWND* hwnd) = 0;
    // Delivers an event (arguments last first, as in DISPPARAMS) to the container.
    virtual HRESULT FireEvent(DISPID dispid, DISPPARAMS* params) = 0;

protected:
    ~IControlSite() = default;
};

// What a container asks of a control.
class IHostedControl : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{5B1E6F40-7A2C-4C1D-9E3B-2F6A8D0C4E12}");
    virtual HRESULT SetClientSite(IControlSite* site) = 0;  // nullptr: close
    virtual HRESULT InPlaceActivate() = 0;
    virtual HRESULT Draw(Drawing* drawing, const Rect& bounds) = 0;
    virtual HRESULT GetMiscStatus(DWORD* status) = 0;
    virtual HRESULT GetControlWindow(HWND* hwnd) = 0;

protected:
    ~IHostedControl() = default;
};

// The framework part of a control (window, site, drawing, events).
class OleControl : public Wnd {
public:
    OleControl() = default;
    ~OleControl() override;

    // The control's area: drawn by the framework's paint and by the container.
    virtual void OnDraw(Dc* dc, const Rect& bounds, const Rect& invalid) {}
    virtual DWORD MiscStatus() const { return 0; }
    // A key pressed while the control has the focus (its site forwards it);
    // true when the control used it (it then becomes no help request).
    virtual bool OnKeyDown(UINT key, bool shift) { return false; }
    // The control's place in its container's window (false when not sited).
    bool GetRectInContainer(Rect* rect) const;
    bool IsSited() const { return m_site.Get() != nullptr; }
    // Sends event `dispid` to the container; `args` last first.
    HRESULT FireEventParams(DISPID dispid, VARIANT* args, uint32_t count);

    HRESULT DoSetClientSite(IControlSite* site);
    HRESULT DoInPlaceActivate();
    HRESULT DoDraw(Drawing* drawing, const Rect& bounds);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // After the control's window was created (OnCreate).
    virtual void OnCreated() {}

private:
    ComPtr<IControlSite> m_site;
};

// IDispatch from the dispatch table and IHostedControl for a control class T.
template <class T>
class OleControlImpl : public ComObjectRoot<T>,
                       public DispatchImpl<T, IDispatch>,
                       public IHostedControl,
                       public OleControl {
public:
    // The module state while an object is built (its constructor may take
    // AfxGetApp()).
    struct CreationGuard {
        ManageState state{T::App()};
    };
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, uint32_t* argError) override {
        ManageState state(T::App());
        return DispatchImpl<T, IDispatch>::Invoke(id, iid, lcid, flags, params, result, exception,
                                                  argError);
    }
    HRESULT SetClientSite(IControlSite* site) override {
        ManageState state(T::App());
        return DoSetClientSite(site);
    }
    HRESULT InPlaceActivate() override {
        ManageState state(T::App());
        return DoInPlaceActivate();
    }
    HRESULT Draw(Drawing* drawing, const Rect& bounds) override {
        ManageState state(T::App());
        return DoDraw(drawing, bounds);
    }
    HRESULT GetMiscStatus(DWORD* status) override {
        if (!status) return E_POINTER;
        *status = MiscStatus();
        return S_OK;
    }
    HRESULT GetControlWindow(HWND* hwnd) override {
        if (!hwnd) return E_POINTER;
        *hwnd = m_hWnd;
        return m_hWnd ? S_OK : E_FAIL;
    }
    // Closes the control's window before the object goes.
    void FinalRelease() {
        ManageState state(T::App());
        DoSetClientSite(nullptr);
    }
};

// ---- property pages ----
// A property page object's surface for the container (IPropertyPage, reduced).
class IPropertyPageObject : public IUnknown {
public:
    static constexpr IID kIid = MakeGuid("{5B1E6F40-7A2C-4C1D-9E3B-2F6A8D0C4E13}");
    virtual HRESULT GetPageInfo(BSTR* title, Rect* size) = 0;
    virtual HRESULT Activate(HWND parent) = 0;
    virtual HRESULT Deactivate() = 0;

protected:
    ~IPropertyPageObject() = default;
};

// The framework part of a property page object (COlePropertyPage): a dialog from
// template `templateId` with the caption string `captionId`.
class OlePropertyPage : public Dialog {
public:
    OlePropertyPage(UINT templateId, UINT captionId) : m_templateId(templateId), m_captionId(captionId) {}
    HRESULT DoGetPageInfo(BSTR* title, Rect* size);
    HRESULT DoActivate(HWND parent);
    HRESULT DoDeactivate();

private:
    UINT m_templateId;
    UINT m_captionId;
};

template <class T>
class OlePropertyPageImpl : public ComObjectRoot<T>, public IPropertyPageObject, public OlePropertyPage {
public:
    struct CreationGuard {
        ManageState state{T::App()};
    };
    using OlePropertyPage::OlePropertyPage;
    HRESULT GetPageInfo(BSTR* title, Rect* size) override {
        ManageState state(T::App());
        return DoGetPageInfo(title, size);
    }
    HRESULT Activate(HWND parent) override {
        ManageState state(T::App());
        return DoActivate(parent);
    }
    HRESULT Deactivate() override { return DoDeactivate(); }
};

// ---- registration ----
struct ControlClassInfo {
    CLSID clsid;
    const wchar_t* progId;
    UINT typeNameId;     // string of the current module
    UINT toolboxBitmapId;
    DWORD miscStatus;
    GUID typeLib;
    uint16_t major, minor;
    bool insertable;
};

// Registers or unregisters the control class; the module's path is %MODULE%.
// The type name is read from the current module's string table.
HRESULT RegisterControlClass(const ComModule& module, const ControlClassInfo& info, bool registering);
HRESULT RegisterPropertyPageClass(const ComModule& module, const CLSID& clsid, UINT typeNameId,
                                  bool registering);

}  // namespace plat::ui
