// Dialogs: templates as data, the dialog object (CDialog) and data exchange.
//
// A dialog template lists the dialog's style, size (dialog units) and controls
// (id, class, style, place, text; an ActiveX control names its class identifier
// in place of a text). A module registers its templates for its resource module;
// Create(id) finds the template in the current resource module's table.
//
// Copied from the platform:
// - Create builds the window and every control of the template (an ActiveX
//   control through the container, ControlContainer.h; when one cannot be
//   created the dialog is not created), sends WM_INITDIALOG, which runs
//   OnInitDialog inside Create, and shows the dialog when its template has
//   WS_VISIBLE. The default OnInitDialog runs UpdateData(false).
// - A modeless dialog may be the child of any window, an ActiveX control's
//   included: its template then has WS_CHILD.
// - UpdateData runs DoDataExchange with the dialog's notifications locked out:
//   a control's WM_COMMAND to this dialog is dropped while it runs (so the
//   EN_CHANGE that DDX_Text's SetWindowText sends reaches no handler).
// - DDX_Control attaches a control object to the dialog's item once (an object
//   attached already stays as it is); DDX_Text moves the window text.
// - GetDlgItem looks at the dialog's own children only.
// - IsDialogMessage: Tab and Shift+Tab move the focus to the next or previous
//   shown and enabled WS_TABSTOP control among the dialog's descendants
//   (controls of shown child dialogs included), wrapping round; an edit reached
//   this way has its whole text selected.
// - Dialog units: x * 6 / 4 and y * 13 / 8 pixels ("MS Shell Dlg" 8 point).
// Not reproduced: modal dialogs (DoModal, EndDialog), default and cancel buttons
// (Enter, Esc), mnemonics, group navigation with the arrow keys, DDV range
// functions, dialog templates from a language library (a language library holds
// strings only).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/Exception.h"
#include "platform/ui/Window.h"

namespace plat::ui {

struct DialogItem {
    int id;
    WindowClass kind;
    uint32_t style;  // WS_VISIBLE, WS_DISABLED, WS_TABSTOP and the class's styles
    Rect place;      // x, y, right, bottom in dialog units
    const wchar_t* text = L"";  // ControlSite: the control's class identifier or ProgID
};

struct DialogTemplate {
    UINT id;
    uint32_t style;
    int32_t width, height;  // dialog units
    const wchar_t* font = L"MS Shell Dlg";
    const wchar_t* caption = L"";
    std::span<const DialogItem> items = {};
};

// A place in dialog units as x, y, width and height.
constexpr Rect Place(int32_t x, int32_t y, int32_t width, int32_t height) {
    return {x, y, x + width, y + height};
}
Rect MapDialogRect(const Rect& dialogUnits);

// The module's dialog templates (static tables that outlive the module).
void RegisterDialogTemplates(const ResourceModule& module, std::span<const DialogTemplate> templates);
// The template `id` of the current resource module; nullptr when none.
const DialogTemplate* FindDialogTemplate(UINT id);

// Thrown by DDX_Control when a control object cannot be attached (the item is
// missing or held by another object).
class DataExchangeError : public NotSupportedException {
public:
    using NotSupportedException::NotSupportedException;
};

class Dialog;

struct DataExchange {
    bool m_bSaveAndValidate;  // true: controls -> variables
    Dialog* m_pDlgWnd;
};

class Dialog : public Wnd {
public:
    Dialog() = default;
    // Remembers the template and the parent for Create().
    explicit Dialog(UINT templateId, Wnd* parent = nullptr)
        : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

    // A modeless dialog from the template `templateId` of the current module.
    bool Create(UINT templateId, Wnd* parent = nullptr);
    bool Create() { return Create(m_nIDTemplate, m_pParentWnd); }
    bool CreateIndirect(const DialogTemplate& dialogTemplate, Wnd* parent = nullptr);

    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange* dx) {}
    // Exchanges the dialog's data; false when the exchange failed.
    bool UpdateData(bool saveAndValidate = true);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* msg) override;
    // Tab navigation among the dialog's controls; true when the message was used.
    bool IsDialogMessage(MSG* msg);

    UINT m_nIDTemplate = 0;
    Wnd* m_pParentWnd = nullptr;

protected:
    // Builds the window under `parent` (nullptr: top level); used by pages too.
    bool CreateFromTemplate(const DialogTemplate& dialogTemplate, HWND parent);
};

void DDX_Control(DataExchange* dx, int id, Wnd& control);
void DDX_Text(DataExchange* dx, int id, std::wstring& value);
// Check state of a button (BST_CHECKED / BST_UNCHECKED).
void DDX_Check(DataExchange* dx, int id, int& value);
// Selection index of a list (CB_ERR for none).
void DDX_CBIndex(DataExchange* dx, int id, int& value);

// Tab navigation, shared by dialogs and property sheets.
// True when `msg` is a Tab key press (Shift+Tab included) in `root` or below it.
bool IsTabKeyIn(const MSG* msg, HWND root);
// The shown and enabled WS_TABSTOP controls among the descendants of `root`.
std::vector<HWND> TabStops(HWND root);
// The focus to the stop after the focused one (`backwards`: before it), wrapping
// round; from outside the stops to the first (last). An edit reached this way
// has its whole text selected. Nothing without stops.
void MoveTabFocus(const std::vector<HWND>& stops, bool backwards);

// The keyboard pre-translation walk: from msg->hwnd up through its parents, each
// attached object's PreTranslateMessage until one handles the message.
bool WalkPreTranslateTree(MSG* msg);

}  // namespace plat::ui
