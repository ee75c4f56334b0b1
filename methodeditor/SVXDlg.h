// CSVXDlg: the editor dialog that the control opens for each edit, as its
// child window. It owns the control store, the four method pages and the sheet
// that shows them, and borrows the control and the two documents. Built, it
// holds every document item in the store; on request it validates the fields
// (CompleteEdit), writes the store back into the method and serialises it
// (SaveMethod), and tells whether anything changed (IsChanged). While its
// window is open, a message hook of its own passes the thread's keyboard
// messages to the module's pre-translation (Tab, Delete and the like reach the
// pages); the hook goes with the dialog. Destroying the dialog writes the store
// into the method once more.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"

#include "EditorMessageHook.h"
#include "HSControls.h"
#include "StoreTransfer.h"

namespace editor {

class CHSPage;
class CSVXHSSheet;
class CSVXMethodEditorApp;
class CSVXMethodEditorCtrl;
class CTemperaturesPage;
class CTimesPage;
class COptionsPage;
class CPneumaticsPage;

class CSVXDlg : public plat::ui::Dialog {
public:
    static constexpr unsigned kTemplateId = 205;
    static constexpr int kStatusBarId = 0xE801;
    static constexpr unsigned kStatusIndicator = 205;  // "Relay Events"

    // Builds the store, the pages and the sheet and loads both documents into
    // the store. The control is the parent window.
    CSVXDlg(CSVXMethodEditorCtrl* ctrl, CSVXHSMethodXML* method, CSVXHSConfigXML* config);
    ~CSVXDlg() override;

    bool OnInitDialog() override;
    // Checks the first field not validated since it was edited, turns every
    // page once (each exchanges its controls into the store) and writes the
    // store into the method. False, with nothing saved, when the field is
    // rejected (its message shown, its last accepted text back) or a page
    // refuses to be left (the user stays on it).
    bool CompleteEdit();
    // The method document as XML text; false (and `out` empty) without a
    // method document or when its text cannot be built.
    bool SaveMethod(std::wstring& out);
    // Whether any value differs from the one loaded (or the control's modified
    // mark was pending, which this clears).
    bool IsChanged();
    // The vial range text of the current vial mode.
    std::wstring FirstVialError();
    std::wstring LastVialError();
    void LoadMethodIntoControls(CSVXHSMethodXML& method, CSVXHSConfigXML& config);
    bool SaveControlsToMethod(CSVXHSMethodXML& method, CSVXHSConfigXML& config);
    CHSControls* Controls() const { return m_pControls.get(); }
    std::wstring LocalizeDecimalPoint(const std::wstring& text) const;
    std::wstring DelocalizeDecimalPoint(const std::wstring& text) const;

    CSVXHSMethodXML* m_pMethodXML = nullptr;
    CSVXHSConfigXML* m_pConfigXML = nullptr;
    CSVXMethodEditorCtrl* m_pCtrl = nullptr;
    std::unique_ptr<CSVXHSSheet> m_pSheet;
    std::unique_ptr<CTemperaturesPage> m_pTemperaturesPage;
    std::unique_ptr<CTimesPage> m_pTimesPage;
    std::unique_ptr<COptionsPage> m_pOptionsPage;
    std::unique_ptr<CPneumaticsPage> m_pPneumaticsPage;
    CSVXMethodEditorApp* m_pApp = nullptr;
    ControlStatusWords m_wControlStatus{};
    std::unique_ptr<CHSControls> m_pControls;

    // The dialog's own message hook, installed with its window.
    CEditorMessageHook m_hook;

private:
    CHSPage* PageOf(int page) const;
    // Whether the final check tests the field: one the layout shows, and the
    // inject volume only in volume mode.
    bool IsFieldChecked(int edit) const;
    wchar_t DecimalPoint() const;
};

}  // namespace editor
