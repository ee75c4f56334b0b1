/*
 * Runs the method editor control: it opens an editor dialog over a method and a configuration,
 * hands the edited method back as text and reports changes. A call arrives through the dispatch
 * table or through XEditManager, and both end in the same methods of the control. The control owns
 * the two documents while the dialog holds plain pointers to them, so a dialog has to be destroyed
 * before its documents are replaced or released. EditMethod comes first; ValidateAndReturn and
 * IsModified then work on the open dialog, and each has a defined answer when there is none.
 */
#include "SVXMethodEditorCtrl.h"

#include <new>
#include <stdexcept>

#include "platform/ui/Drawing.h"
#include "platform/ui/Window.h"
#include "xmlmodel/NQXSVXCommon.h"

#include "EditDocuments.h"
#include "EditorRegistration.h"
#include "SVXDlg.h"
#include "SVXMethodEditorApp.h"

namespace editor {

namespace ui = plat::ui;
using plat::BSTR;
using plat::HRESULT;
using plat::S_OK;

namespace {

void Trace(const wchar_t* line) { CNQXSVXCommon::WriteSVXHSExecutionTraceLog(line); }

// The reference taken here lands on the control itself, because XEditManager forwards AddRef to
// it. The cast to IEditManager before the conversion to void* makes the pointer the one the host
// expects for that interface.
void* QueryEditManager(void* object) {
    auto* control = static_cast<CSVXMethodEditorCtrl*>(object);
    control->m_xEditManager.AddRef();
    return static_cast<hostapi::IEditManager*>(&control->m_xEditManager);
}

// A null BSTR counts as an empty string by COM convention, so the control's methods get a valid
// pointer either way.
const wchar_t* TextOf(const plat::VARIANT& v) { return v.bstrVal ? v.bstrVal : L""; }

// _DSVXMethodEditor: EditMethod and ValidateAndReturn; every other member of
// the dispinterface is unknown here. ValidateAndReturn takes no argument and
// hands the method text back as its result (null when a field was rejected).
constexpr plat::DispatchMember kMembers[] = {
    {1, L"EditMethod", plat::DISPATCH_METHOD, 4, {plat::VT_BSTR, plat::VT_BSTR, plat::VT_BSTR, plat::VT_I4},
     plat::VT_I4,
     [](void* object, plat::VARIANT* a, plat::VARIANT* r) {
         // The arguments are read in the order of the type list above: name, method,
         // configuration, then the integer. The result goes into lVal to match the declared VT_I4.
         r->lVal = static_cast<CSVXMethodEditorCtrl*>(object)->EditMethod(TextOf(a[0]), TextOf(a[1]),
                                                                           TextOf(a[2]), a[3].lVal);
         return S_OK;
     }},
    {2, L"ValidateAndReturn", plat::DISPATCH_METHOD, 0, {}, plat::VT_BSTR,
     [](void* object, plat::VARIANT*, plat::VARIANT* r) {
         // The new string passes to the result variant, whose receiver frees it.
         r->bstrVal = static_cast<CSVXMethodEditorCtrl*>(object)->ValidateAndReturn();
         return S_OK;
     }},
};

}  // namespace

const plat::InterfaceEntry CSVXMethodEditorCtrl::kInterfaces[3] = {
    plat::InterfaceEntryOf<CSVXMethodEditorCtrl, plat::IDispatch>(),
    plat::InterfaceEntryOf<CSVXMethodEditorCtrl, ui::IHostedControl>(),
    {hostapi::IEditManager::kIid, &QueryEditManager},
};

std::span<const plat::DispatchMember> CSVXMethodEditorCtrl::DispatchMembers() { return kMembers; }

// The nested object only stores the pointer here, so passing `this` before construction has
// finished is harmless.
CSVXMethodEditorCtrl::CSVXMethodEditorCtrl() : m_pApp(CSVXMethodEditorApp::Instance()), m_xEditManager(this) {}

// Defined here and not in the header, because the unique_ptr to CSVXDlg needs the complete class
// to delete it.
CSVXMethodEditorCtrl::~CSVXMethodEditorCtrl() = default;

void CSVXMethodEditorCtrl::FinalRelease() {
    // Stays in force to the end of the function, so the dialog and the documents are destroyed
    // under it.
    ui::ManageState state(App());
    DestroyEditorDialog();
    // An exception is swallowed so that the base class's FinalRelease below still runs.
    try {
        m_pMethodXML.reset();
        m_pConfigXML.reset();
    } catch (...) {
    }
    OleControlImpl::FinalRelease();
}

plat::DWORD CSVXMethodEditorCtrl::MiscStatus() const { return kMiscStatus; }

void CSVXMethodEditorCtrl::OnDraw(ui::Dc* dc, const ui::Rect&, const ui::Rect& invalid) {
    dc->FillRect(invalid, ui::WHITE_BRUSH);
}

// Does nothing when no dialog is open. The unique_ptr is already null while the dialog's
// destructor runs, so code called from there sees no open editor.
void CSVXMethodEditorCtrl::DestroyEditorDialog() {
    try {
        m_pEditorDlg.reset();  // writes its controls into the documents it was given
    } catch (...) {
    }
}

int32_t CSVXMethodEditorCtrl::EditMethod(const wchar_t* name, const wchar_t* methodXML, const wchar_t* configXML,
                                         int32_t) {
    CNQXSVXCommon::CheckSVXHSExecutionTraceLogRegKey();
    Trace(L"Start Of: CSVXMethodEditorCtrl::EditMethod()");
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(std::wstring(L"Instrument Method Name: ") + (name ? name : L""));
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(std::wstring(L"MethodXML: ") + (methodXML ? methodXML : L""));
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(std::wstring(L"Instrument ConfigXML: ") +
                                               (configXML ? configXML : L""));
    // This exit and the next leave an open editor and its documents as they were.
    if (!m_pApp) return -1;

    // The new edit's documents are complete before the open one is torn down.
    std::optional<EditDocuments> docs = OpenEditDocuments(*m_pApp, methodXML, configXML);
    if (!docs) return -1;

    try {
        // Must come before the moves below: the old dialog still writes into the old documents,
        // which the assignments delete.
        DestroyEditorDialog();
        m_pConfigXML = std::move(docs->config);
        m_pMethodXML = std::move(docs->method);
        m_bNewMethod = docs->newMethod;
        // Holds a value only when the opening of the documents decided it; otherwise the flag
        // keeps its earlier state.
        if (docs->pressureUnitChanged) m_bPressureUnitChanged = *docs->pressureUnitChanged;

        try {
            // The dialog gets plain pointers, so both documents must stay in place until it is
            // destroyed. If memory runs out here the result is -1, with the new documents already
            // in place and no dialog.
            m_pEditorDlg = std::make_unique<CSVXDlg>(this, m_pMethodXML.get(), m_pConfigXML.get());
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (m_pEditorDlg->Create(CSVXDlg::kTemplateId, this)) m_pEditorDlg->ShowWindow(ui::SW_SHOW);
        // The flag is copied into the dialog's control store, which may be absent.
        if (CHSControls* store = m_pEditorDlg->Controls()) store->m_bNewMethod = m_bNewMethod ? 1 : 0;
    } catch (const std::exception& e) {
        // The text is cut to 255 characters and widened one char at a time, which suits plain
        // ASCII messages. The call then goes on to the closing trace line and returns 0.
        std::string what = e.what();
        if (what.size() > 255) what.resize(255);
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(std::wstring(what.begin(), what.end()));
    } catch (...) {
    }
    Trace(L"End Of: CSVXMethodEditorCtrl::EditMethod()");
    return 0;
}

BSTR CSVXMethodEditorCtrl::ValidateAndReturn() {
    CNQXSVXCommon::CheckSVXHSExecutionTraceLogRegKey();
    Trace(L"Start Of: CSVXMethodEditorCtrl::ValidateAndReturn()");
    bool produced = false;
    std::wstring text;
    try {
        // Without an editor the host gets an empty string, not null, and the pending flag is
        // raised so that the next IsModified answers 1.
        if (!m_pEditorDlg) {
            produced = true;
            m_bModifiedPending = 1;
        } else {
            // A rejected field, or a method that cannot be written, hands the
            // host no text.
            if (m_pEditorDlg->CompleteEdit()) produced = m_pEditorDlg->SaveMethod(text);
            // Cleared after a rejected field too; only an exception on the way leaves the flag as
            // it was.
            m_bModifiedPending = 0;
        }
    } catch (...) {
    }
    Trace(L"End Of: CSVXMethodEditorCtrl::ValidateAndReturn()");
    // Null tells the host that there is no method, while an empty string is a valid answer, so the
    // two must stay distinct.
    return produced ? plat::SysAllocString(std::wstring_view(text)) : nullptr;
}

int32_t CSVXMethodEditorCtrl::IsModified() {
    int32_t changed = 0;
    try {
        // Without an editor there is nothing to compare: only a pending
        // modification counts.
        changed = m_pEditorDlg && m_pEditorDlg->IsChanged() ? 1 : 0;
    } catch (...) {
        // The pending flag is left alone, so a failed comparison does not lose an earlier
        // modification.
        return 0;
    }
    // The answer is 1 if either the flag or the comparison says so, and it is stored back. Once a
    // change has been reported, typing the old value again gives changed 0 with pending 1, hence
    // still 1, until ValidateAndReturn runs with an open editor.
    const int32_t result = m_bModifiedPending && !changed ? 1 : changed;
    m_bModifiedPending = result;
    return result;
}

// The documents and the pending flag stay; the next EditMethod or FinalRelease replaces or frees
// the documents.
void CSVXMethodEditorCtrl::CancelEdit() { DestroyEditorDialog(); }

// ---- IEditManager ----
plat::IDispatch* CSVXMethodEditorCtrl::XEditManager::Outer() { return static_cast<plat::IDispatch*>(&Control()); }

// Identity and lifetime are the control's: this object keeps no count of its own, and a query
// through it finds the same interfaces as one on the control.
HRESULT CSVXMethodEditorCtrl::XEditManager::QueryInterface(plat::REFIID iid, void** result) {
    return Outer()->QueryInterface(iid, result);
}
plat::ULONG CSVXMethodEditorCtrl::XEditManager::AddRef() { return Outer()->AddRef(); }
plat::ULONG CSVXMethodEditorCtrl::XEditManager::Release() { return Outer()->Release(); }

HRESULT CSVXMethodEditorCtrl::XEditManager::GetTypeInfoCount(uint32_t* count) {
    return Outer()->GetTypeInfoCount(count);
}
HRESULT CSVXMethodEditorCtrl::XEditManager::GetTypeInfo(uint32_t index, plat::LCID lcid, plat::ITypeInfo** info) {
    return Outer()->GetTypeInfo(index, lcid, info);
}
HRESULT CSVXMethodEditorCtrl::XEditManager::GetIDsOfNames(plat::REFIID iid, plat::OLECHAR** names, uint32_t count,
                                                         plat::LCID lcid, plat::DISPID* ids) {
    return Outer()->GetIDsOfNames(iid, names, count, lcid, ids);
}
// Member numbers are those of the control's own dispatch table, since the call passes through
// unchanged.
HRESULT CSVXMethodEditorCtrl::XEditManager::Invoke(plat::DISPID id, plat::REFIID iid, plat::LCID lcid, uint16_t flags,
                                                  plat::DISPPARAMS* params, plat::VARIANT* result,
                                                  plat::EXCEPINFO* exception, uint32_t* argError) {
    return Outer()->Invoke(id, iid, lcid, flags, params, result, exception, argError);
}

HRESULT CSVXMethodEditorCtrl::XEditManager::EditMethod(BSTR name, BSTR method, BSTR configuration,
                                                      int32_t noContainer, int32_t* result) {
    // Tested before anything else, so a call without a place for the result opens no editor.
    if (!result) return plat::E_POINTER;
    ui::ManageState state(App());
    *result = Control().EditMethod(name, method, configuration, noContainer);
    return S_OK;
}

// Edits nothing: the arguments are ignored and the result is 0.
HRESULT CSVXMethodEditorCtrl::XEditManager::EditFunction(int16_t, BSTR, BSTR, int32_t, int32_t* result) {
    if (!result) return plat::E_POINTER;
    *result = 0;
    return S_OK;
}

HRESULT CSVXMethodEditorCtrl::XEditManager::CancelEdit(int32_t) {
    ui::ManageState state(App());
    Control().CancelEdit();
    return S_OK;
}

// A rejected field still returns S_OK; the host recognises it by the null string. The caller owns
// a string that is returned.
HRESULT CSVXMethodEditorCtrl::XEditManager::ValidateAndReturn(int32_t, BSTR* method) {
    if (!method) return plat::E_POINTER;
    ui::ManageState state(App());
    *method = Control().ValidateAndReturn();
    return S_OK;
}

HRESULT CSVXMethodEditorCtrl::XEditManager::IsModified(int32_t* modified) {
    if (!modified) return plat::E_POINTER;
    ui::ManageState state(App());
    *modified = Control().IsModified();
    return S_OK;
}

}  // namespace editor
