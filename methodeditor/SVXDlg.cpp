#include "SVXDlg.h"

#include <new>

#include "platform/Numbers.h"
#include "platform/ui/Window.h"
#include "xmlmodel/NQXSVXCommon.h"

#include "HSControlTables.h"
#include "MethodItems.h"
#include "SVXMethodEditorApp.h"
#include "SVXMethodEditorCtrl.h"

namespace editor {

namespace ui = plat::ui;

namespace {

constexpr int kStatusPaneMargin = 10;

}  // namespace

CSVXDlg::CSVXDlg(CSVXMethodEditorCtrl* ctrl, CSVXHSMethodXML* method, CSVXHSConfigXML* config)
    : ui::Dialog(kTemplateId, ctrl),
      m_pMethodXML(method),
      m_pConfigXML(config),
      m_pCtrl(ctrl),
      m_pApp(CSVXMethodEditorApp::Instance()) {
    m_pControls = std::make_unique<CHSControls>(m_pApp ? m_pApp->Profile() : kHeron);
    for (CHSEdit& edit : m_pControls->m_Edit) edit.m_bValid = 1;
    for (CHSDTPicker& picker : m_pControls->m_DTPicker) picker.m_bValid = 1;
    try {
        if (m_pMethodXML && m_pConfigXML) LoadMethodIntoControls(*m_pMethodXML, *m_pConfigXML);
    } catch (...) {
        // The dialog is used as far as it was built.
    }
}

CSVXDlg::~CSVXDlg() {
    try {
        if (m_pMethodXML && m_pConfigXML) SaveControlsToMethod(*m_pMethodXML, *m_pConfigXML);
    } catch (...) {
    }
}

bool CSVXDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (!m_pCtrl || !m_pControls) return false;
    ui::Rect place;
    if (m_pCtrl->GetRectInContainer(&place)) {
        MoveWindow(0, 0, place.Width(), place.Height());
        ShowWindow(ui::SW_SHOW);
    }
    ui::Rect client;
    GetClientRect(&client);
    ui::StatusBar& bar = m_pControls->m_StatusBar;
    if (bar.Create(this, ui::WS_CHILD | ui::WS_VISIBLE, ui::StatusBar::kDefaultId)) {
        const ui::UINT indicators[] = {kStatusIndicator};
        bar.SetIndicators(indicators);
        bar.SetPaneInfo(0, kStatusIndicator, ui::SBPS_STRETCH, client.Width() - kStatusPaneMargin);
    }
    return true;
}

void CSVXDlg::LoadMethodIntoControls(CSVXHSMethodXML& method, CSVXHSConfigXML&) {
    if (!m_pCtrl || !m_pControls) return;
    CHSControls& s = *m_pControls;
    for (const WidgetBinding& b : kEditBindings) {
        if (b.section == Section::None) continue;
        CHSEdit& edit = s.m_Edit[b.widget];
        edit.m_strValue = edit.m_strLoaded = edit.m_strLastValid = GetMethodItem(method, b.section, b.item);
    }
    for (const WidgetBinding& b : kComboBindings) {
        CHSCombo& combo = s.m_Combo[b.widget];
        combo.m_nSel = combo.m_nLoadedSel = plat::Wtoi(GetMethodItem(method, b.section, b.item));
    }
    for (const WidgetBinding& b : kCheckBindings) {
        CHSCheck& check = s.m_Check[b.widget];
        check.m_bChecked = check.m_bLoaded = plat::Wtoi(GetMethodItem(method, b.section, b.item));
    }
    for (const WidgetBinding& b : kStaticBindings) {
        if (b.section == Section::None) continue;
        CHSStatic& text = s.m_Static[b.widget];
        text.m_strText = text.m_strLoaded = GetMethodItem(method, b.section, b.item);
    }
    for (const WidgetBinding& b : kPickerBindings) {
        CHSDTPicker& picker = s.m_DTPicker[b.widget];
        picker.m_strValue = picker.m_strLoaded = GetMethodItem(method, b.section, b.item);
    }
}

bool CSVXDlg::SaveControlsToMethod(CSVXHSMethodXML& method, CSVXHSConfigXML&) {
    if (!m_pControls) return false;
    CHSControls& s = *m_pControls;
    if (!IsChanged() && !s.m_bNewMethod) return true;
    for (const WidgetBinding& b : kEditBindings) {
        if (b.section == Section::None) continue;
        CHSEdit& edit = s.m_Edit[b.widget];
        edit.m_strLoaded = edit.m_strValue;
        SetMethodItem(method, b.section, b.item, edit.m_strValue);
    }
    for (const WidgetBinding& b : kComboBindings) {
        CHSCombo& combo = s.m_Combo[b.widget];
        combo.m_nLoadedSel = combo.m_nSel;
        SetMethodItem(method, b.section, b.item, plat::FormatInt(combo.m_nSel));
    }
    for (const WidgetBinding& b : kCheckBindings) {
        CHSCheck& check = s.m_Check[b.widget];
        check.m_bLoaded = check.m_bChecked;
        SetMethodItem(method, b.section, b.item, check.m_bChecked ? L"1" : L"0");
    }
    for (const WidgetBinding& b : kStaticBindings) {
        if (b.section == Section::None) continue;
        CHSStatic& text = s.m_Static[b.widget];
        text.m_strLoaded = text.m_strText;
        SetMethodItem(method, b.section, b.item, text.m_strText);
    }
    for (const WidgetBinding& b : kPickerBindings) {
        CHSDTPicker& picker = s.m_DTPicker[b.widget];
        picker.m_strLoaded = picker.m_strValue;
        SetMethodItem(method, b.section, b.item, picker.m_strValue);
    }
    for (int i = 0; i < static_cast<int>(m_wControlStatus.size()); ++i)
        method.SetControlStatusItem(i, plat::FormatInt(m_wControlStatus[i]));
    return true;
}

bool CSVXDlg::ValuesDiffer() const {
    const CHSControls& s = *m_pControls;
    for (const CHSEdit& e : s.m_Edit)
        if (e.m_strValue != e.m_strLoaded) return true;
    for (const CHSCombo& c : s.m_Combo)
        if (c.m_nSel != c.m_nLoadedSel) return true;
    for (const CHSCheck& c : s.m_Check)
        if (c.m_bChecked != c.m_bLoaded) return true;
    for (const CHSDTPicker& p : s.m_DTPicker)
        if (p.m_strValue != p.m_strLoaded) return true;
    return s.m_strEvents != s.m_strLoadedEvents;
}

bool CSVXDlg::IsChanged() {
    if (!m_pCtrl || !m_pControls) return false;
    if (ValuesDiffer()) return true;
    if (m_pCtrl->m_bModifiedPending) {
        m_pCtrl->m_bModifiedPending = 0;
        return true;
    }
    return false;
}

bool CSVXDlg::CompleteEdit() {
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Start Of: CSVXDlg::CompleteEdit()");
    if (!m_pControls) return false;
    try {
        if (m_pMethodXML && m_pConfigXML) SaveControlsToMethod(*m_pMethodXML, *m_pConfigXML);
    } catch (const std::bad_alloc&) {
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(std::wstring(L"CSVXDlg::CompleteEdit() out of memory"));
        return false;
    } catch (...) {
        return false;
    }
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"End Of: CSVXDlg::CompleteEdit()");
    return true;
}

bool CSVXDlg::SaveMethod(std::wstring& text) {
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Start Of: CSVXDlg::SaveMethod()");
    text.clear();
    const bool built = m_pMethodXML && m_pMethodXML->TranslateToXML(&text, L"");
    if (!built) text.clear();
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(text);
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"End Of: CSVXDlg::SaveMethod()");
    return built;
}

}  // namespace editor
