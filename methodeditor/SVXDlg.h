// CSVXDlg: the modeless editor dialog that the control opens for each edit, as
// its child window. It owns the control store and borrows the control and the
// two documents: it loads the documents into the store when it is built and
// writes the store back into them when it is destroyed, so an edit's values
// always go to the documents it was given.
//
// This is the dialog's frame: the store, its load and save through the binding
// tables, the change test, the final check and the method text. The property
// sheet with the four pages and their field checks is built on top of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Dialog.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"

#include "HSControls.h"

namespace editor {

class CSVXMethodEditorApp;
class CSVXMethodEditorCtrl;

class CSVXDlg : public plat::ui::Dialog {
public:
    static constexpr plat::ui::UINT kTemplateId = 205;
    static constexpr plat::ui::UINT kStatusIndicator = 205;

    CSVXDlg(CSVXMethodEditorCtrl* ctrl, CSVXHSMethodXML* method, CSVXHSConfigXML* config);
    ~CSVXDlg() override;

    bool OnInitDialog() override;

    // Validates every field and, when all pass, writes the store into the
    // method; false when a field was rejected (its message shown).
    bool CompleteEdit();
    // The method as XML text; false (and `text` empty) when it cannot be built.
    bool SaveMethod(std::wstring& text);
    // Whether a value differs from the loaded one; with nothing changed, a
    // pending modification of the control counts once (and is cleared).
    bool IsChanged();

    void LoadMethodIntoControls(CSVXHSMethodXML& method, CSVXHSConfigXML& config);
    bool SaveControlsToMethod(CSVXHSMethodXML& method, CSVXHSConfigXML& config);

    CHSControls* Controls() const { return m_pControls.get(); }

    CSVXHSMethodXML* m_pMethodXML;   // borrowed
    CSVXHSConfigXML* m_pConfigXML;   // borrowed
    CSVXMethodEditorCtrl* m_pCtrl;   // borrowed
    CSVXMethodEditorApp* m_pApp;
    std::array<int16_t, 8> m_wControlStatus{};
    std::unique_ptr<CHSControls> m_pControls;

private:
    bool ValuesDiffer() const;
};

}  // namespace editor
