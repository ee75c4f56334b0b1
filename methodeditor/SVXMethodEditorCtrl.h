// CSVXMethodEditorCtrl: the method editor control that the host embeds. It
// draws a white area; the editing happens in the editor dialog it opens as its
// child for each EditMethod. Two ways in: the dispinterface _DSVXMethodEditor
// (only EditMethod and ValidateAndReturn answer) and the host's IEditManager.
// The documents of the current edit are the control's; the dialog borrows them.
#pragma once

#include <memory>
#include <span>

#include "hostapi/HostInterfaces.h"
#include "platform/ComObject.h"
#include "platform/ui/OleControl.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace editor {

class CSVXDlg;
class CSVXMethodEditorApp;

class CSVXMethodEditorCtrl : public plat::ui::OleControlImpl<CSVXMethodEditorCtrl> {
public:
    static const plat::InterfaceEntry kInterfaces[3];
    // The module that serves the control and its application object (each
    // build's own).
    static plat::ComModule& Module();
    static plat::ui::ControlModuleApp& App();
    static std::span<const plat::DispatchMember> DispatchMembers();

    CSVXMethodEditorCtrl();
    ~CSVXMethodEditorCtrl() override;
    // Destroys the dialog, then releases the method and the configuration.
    void FinalRelease();

    // 0, or -1 when nothing could be opened. `noContainer` is not used.
    int32_t EditMethod(const wchar_t* name, const wchar_t* methodXML, const wchar_t* configXML,
                       int32_t noContainer);
    // Every field checked; the method as a new string (the caller frees it), an
    // empty one without an open editor, or null when a field was rejected or
    // the method could not be written.
    plat::BSTR ValidateAndReturn();
    int32_t IsModified();
    void CancelEdit();

    plat::DWORD MiscStatus() const override;
    void OnDraw(plat::ui::Dc* dc, const plat::ui::Rect& bounds, const plat::ui::Rect& invalid) override;

    // The host's editor interface, forwarding to the control.
    class XEditManager final : public hostapi::IEditManager {
    public:
        explicit XEditManager(CSVXMethodEditorCtrl* control) : m_pThis(control) {}
        plat::HRESULT QueryInterface(plat::REFIID iid, void** result) override;
        plat::ULONG AddRef() override;
        plat::ULONG Release() override;
        plat::HRESULT GetTypeInfoCount(uint32_t* count) override;
        plat::HRESULT GetTypeInfo(uint32_t index, plat::LCID lcid, plat::ITypeInfo** info) override;
        plat::HRESULT GetIDsOfNames(plat::REFIID iid, plat::OLECHAR** names, uint32_t count, plat::LCID lcid,
                                    plat::DISPID* ids) override;
        plat::HRESULT Invoke(plat::DISPID id, plat::REFIID iid, plat::LCID lcid, uint16_t flags,
                             plat::DISPPARAMS* params, plat::VARIANT* result, plat::EXCEPINFO* exception,
                             uint32_t* argError) override;
        plat::HRESULT EditMethod(plat::BSTR name, plat::BSTR method, plat::BSTR configuration,
                                 int32_t noContainer, int32_t* result) override;
        plat::HRESULT EditFunction(int16_t function, plat::BSTR arg1, plat::BSTR arg2, int32_t arg3,
                                   int32_t* result) override;
        plat::HRESULT CancelEdit(int32_t unused) override;
        plat::HRESULT ValidateAndReturn(int32_t unused, plat::BSTR* method) override;
        plat::HRESULT IsModified(int32_t* modified) override;

    private:
        CSVXMethodEditorCtrl& Control() { return *m_pThis; }
        plat::IDispatch* Outer();
        CSVXMethodEditorCtrl* m_pThis;
    };

    std::unique_ptr<CSVXHSConfigXML> m_pConfigXML;  // configuration of the current edit
    std::unique_ptr<CSVXHSMethodXML> m_pMethodXML;  // method of the current edit
    CSVXMethodEditorApp* m_pApp;                    // the module's application object
    int m_bNewMethod = 0;             // the current edit began with an empty method text
    int m_bModifiedPending = 0;       // counts as modified until a validation with an open editor
    int m_bPressureUnitChanged = 0;   // new method: the configuration's pressure unit differs
    XEditManager m_xEditManager;
    std::unique_ptr<CSVXDlg> m_pEditorDlg;  // the open editor dialog

private:
    void DestroyEditorDialog();
};

}  // namespace editor
