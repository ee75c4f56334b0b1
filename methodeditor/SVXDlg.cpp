#include "SVXDlg.h"

#include <new>

#include "platform/ui/App.h"
#include "xmlmodel/NQXSVXCommon.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"

#include "HSControls.h"
#include "HSPage.h"
#include "OptionsPage.h"
#include "PneumaticsPage.h"
#include "SVXHSSheet.h"
#include "SVXMethodEditorApp.h"
#include "SVXMethodEditorCtrl.h"
#include "TemperaturesPage.h"
#include "TimesPage.h"

namespace editor {

namespace ui = plat::ui;

namespace {

void Trace(const wchar_t* line) { CNQXSVXCommon::WriteSVXHSExecutionTraceLog(line); }

// Keys for PageOf, not tab positions: OnInitDialog adds the options page first, so it is tab 0
// although kOptions is 2.
enum PageIndex : int { kTemperatures, kTimes, kOptions, kPneumatics };

// Which message the final check shows for a rejected field.
enum class Message : uint8_t {
    String,        // the row's string
    FromValidator, // the text the validator hands back
    FirstVial,     // FirstVialError
    LastVial,      // LastVialError
    Pressure,      // string 411 for kPa, 410 for psi
};

// One row tells how to check an edit again, which page holds it and what to show on rejection.
// stringId counts only with Message::String and is 0 in the other rows.
struct FinalCheck {
    int edit;
    PageIndex page;
    bool (*validate)(CSVXDlg& dlg, std::wstring& message);
    Message message;
    unsigned stringId;
    int restoreFrom;  // the edit whose last accepted text goes back into the field
};

// Gives a page's check the signature the table needs. The message parameter stays untouched, and a
// missing page counts as a rejection.
template <class Page, bool (Page::*F)()>
bool Run(Page* page, std::wstring&) {
    return page && (page->*F)();
}

// The lambdas capture nothing, so they convert to the plain function pointers that a row stores;
// the member function is fixed as a template argument.
#define SVX_TEMPS(F) [](CSVXDlg& d, std::wstring& m) { return Run<CTemperaturesPage, &CTemperaturesPage::F>(d.m_pTemperaturesPage.get(), m); }
#define SVX_TIMES(F) [](CSVXDlg& d, std::wstring& m) { return Run<CTimesPage, &CTimesPage::F>(d.m_pTimesPage.get(), m); }
#define SVX_OPTIONS(F) [](CSVXDlg& d, std::wstring& m) { return Run<COptionsPage, &COptionsPage::F>(d.m_pOptionsPage.get(), m); }
#define SVX_PNEU(F) [](CSVXDlg& d, std::wstring& m) { return Run<CPneumaticsPage, &CPneumaticsPage::F>(d.m_pPneumaticsPage.get(), m); }

const FinalCheck kFinalChecks[] = {
    {0, kTemperatures, SVX_TEMPS(ValidateEditTempsNeedle), Message::String, 109, 0},
    {1, kTemperatures, SVX_TEMPS(ValidateEditTempsTransferLine), Message::String, 109, 1},
    {2, kTemperatures,
     [](CSVXDlg& d, std::wstring& m) { return d.m_pTemperaturesPage && d.m_pTemperaturesPage->ValidateEditTempsVialOven(m); },
     Message::FromValidator, 0, 2},
    {3, kTemperatures, SVX_TEMPS(ValidateEditTempsTrapHi), Message::String, 110, 3},
    {4, kTemperatures, SVX_TEMPS(ValidateEditTempsTrapLo), Message::String, 111, 4},
    // The injection: its time in time mode, its volume otherwise.
    {7, kTimes,
     [](CSVXDlg& d, std::wstring&) {
         if (!d.m_pTimesPage) return false;
         return d.m_pControls->m_Combo[0].m_nSel == 0 ? d.m_pTimesPage->ValidateEditTimesInject()
                                                      : d.m_pTimesPage->ValidateEditTimesInjectVolume();
     },
     Message::String, 216, 7},
    {8, kTimes, SVX_TIMES(ValidateEditTimesPressurize), Message::String, 220, 8},
    {9, kTimes, SVX_TIMES(ValidateEditTimesWithdraw), Message::String, 217, 9},
    {10, kTimes, SVX_TIMES(ValidateEditTimesThermostat), Message::String, 218, 10},
    {11, kTimes, SVX_TIMES(ValidateEditTimesDryPurge), Message::String, 223, 11},
    {12, kTimes, SVX_TIMES(ValidateEditTimesTrapHold), Message::String, 221, 12},
    {13, kTimes, SVX_TIMES(ValidateEditTimesGccycle), Message::String, 219, 13},
    {14, kTimes, SVX_TIMES(ValidateEditTimesDesorb), Message::String, 222, 14},
    {15, kTimes, SVX_TIMES(ValidateEditTimesNoOfCycles), Message::String, 224, 15},
    {16, kTimes, SVX_TIMES(ValidateEditTimesPresTime), Message::String, 225, 16},
    {17, kTimes, SVX_TIMES(ValidateEditTimesDecayTime), Message::String, 226, 17},
    {20, kOptions, SVX_OPTIONS(ValidateEditOptionsInjection), Message::String, 320, 20},
    {21, kOptions, SVX_OPTIONS(ValidateEditOptionsFirstVial), Message::FirstVial, 0, 5},
    {22, kOptions, SVX_OPTIONS(ValidateEditOptionsLastVial), Message::LastVial, 0, 6},
    {23, kPneumatics, SVX_PNEU(ValidateEditPneumaticsInjection), Message::Pressure, 0, 23},
    {24, kPneumatics, SVX_PNEU(ValidateEditPneumaticsVial), Message::Pressure, 0, 24},
    {25, kPneumatics, SVX_PNEU(ValidateEditPneumaticsDesorb), Message::Pressure, 0, 25},
    {26, kPneumatics, SVX_PNEU(ValidateEditPneumaticsColumn), Message::Pressure, 0, 26},
    {33, kTimes, SVX_TIMES(ValidateEditTimesInjectVolume), Message::String, 216, 33},
};

#undef SVX_TEMPS
#undef SVX_TIMES
#undef SVX_OPTIONS
#undef SVX_PNEU

// Searches by the edit number, so row order does not matter. Edits without a row, such as 5 or 18,
// give nullptr.
const FinalCheck* FinalCheckOf(int edit) {
    for (const FinalCheck& check : kFinalChecks)
        if (check.edit == edit) return &check;
    return nullptr;
}

}  // namespace

CSVXDlg::CSVXDlg(CSVXMethodEditorCtrl* ctrl, CSVXHSMethodXML* method, CSVXHSConfigXML* config)
    : Dialog(kTemplateId, ctrl), m_pCtrl(ctrl), m_hook(ui::AfxGetApp()) {
    // Exceptions are swallowed, so the dialog is constructed even when a step fails. Pointers not
    // reached by then stay null, which is why OnInitDialog and CompleteEdit test them.
    try {
        m_pApp = CSVXMethodEditorApp::Instance();
        m_pControls = std::make_unique<CHSControls>(m_pApp ? m_pApp->Profile() : kHeron);
        // Fields start as accepted, so CompleteEdit looks only at those whose mark was cleared
        // afterwards.
        for (CHSEdit& edit : m_pControls->m_Edit) edit.m_bValid = 1;
        for (CHSDTPicker& picker : m_pControls->m_DTPicker) picker.m_bValid = 1;
        // The pages receive a raw pointer to the store, so the store has to be built before them.
        m_pTemperaturesPage = std::make_unique<CTemperaturesPage>(m_pControls.get());
        m_pTimesPage = std::make_unique<CTimesPage>(m_pControls.get());
        m_pOptionsPage = std::make_unique<COptionsPage>(m_pControls.get());
        m_pPneumaticsPage = std::make_unique<CPneumaticsPage>(m_pControls.get());
        m_pSheet = std::make_unique<CSVXHSSheet>(this, 0);
        m_pMethodXML = method;
        m_pConfigXML = config;
        // Comes before the load, so the reset cannot discard what the documents put into the
        // store. The load also needs the Times page, already built above.
        m_pControls->ResetEventTables();
        if (m_pMethodXML && m_pConfigXML) LoadMethodIntoControls(*m_pMethodXML, *m_pConfigXML);
    } catch (const std::bad_alloc&) {
    } catch (...) {
    }
}

CSVXDlg::~CSVXDlg() {
    try {
        // Saves while the store and the Times page still exist. The catch is needed because an
        // exception leaving a destructor ends the process.
        if (m_pMethodXML && m_pConfigXML) SaveControlsToMethod(*m_pMethodXML, *m_pConfigXML);
    } catch (...) {
    }
    // The hook goes before the pages, so no keyboard message is passed on to a page being
    // destroyed.
    m_hook.Remove();
    if (m_pSheet) {
        // A page is in the sheet only after OnInitDialog added it, hence the index test. Removing
        // it first leaves the sheet no pointer to a deleted page.
        for (CHSPage* page : {PageOf(kTemperatures), PageOf(kTimes), PageOf(kOptions), PageOf(kPneumatics)})
            if (page && m_pSheet->GetPageIndex(page) >= 0) m_pSheet->RemovePage(page);
    }
    // Explicit resets fix the order. Left to the language, members die in reverse order of
    // declaration, and the store would go before the pages that point to it.
    m_pTemperaturesPage.reset();
    m_pTimesPage.reset();
    m_pOptionsPage.reset();
    m_pPneumaticsPage.reset();
    m_pControls.reset();
    m_pSheet.reset();
}

CHSPage* CSVXDlg::PageOf(int page) const {
    switch (page) {
    case kTemperatures: return m_pTemperaturesPage.get();
    case kTimes: return m_pTimesPage.get();
    case kOptions: return m_pOptionsPage.get();
    case kPneumatics: return m_pPneumaticsPage.get();
    }
    return nullptr;
}

wchar_t CSVXDlg::DecimalPoint() const { return m_pApp ? m_pApp->DecimalPoint() : L'.'; }

std::wstring CSVXDlg::LocalizeDecimalPoint(const std::wstring& text) const {
    // The qualifier is needed: inside the class the bare name finds this one-argument member
    // instead of the free function.
    return editor::LocalizeDecimalPoint(text, DecimalPoint());
}

std::wstring CSVXDlg::DelocalizeDecimalPoint(const std::wstring& text) const {
    return editor::DelocalizeDecimalPoint(text, DecimalPoint());
}

// ---- window ----

bool CSVXDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    if (!m_pCtrl || !m_pControls || !m_pSheet) return false;
    ui::Rect place;
    // The position is 0, 0 because the dialog is a child of the control and coordinates are
    // relative to the parent. Without a rectangle the dialog is neither moved nor shown here.
    if (m_pCtrl->GetRectInContainer(&place)) {
        MoveWindow(0, 0, place.Width(), place.Height());
        ShowWindow(ui::SW_SHOW);
    }
    try {
        ui::Rect client;
        GetClientRect(&client);
        ui::StatusBar& bar = m_pControls->m_StatusBar;
        bar.Create(this, ui::WS_CHILD | ui::WS_VISIBLE, kStatusBarId);
        const ui::UINT indicators[] = {kStatusIndicator};
        bar.SetIndicators(indicators);
        bar.SetPaneInfo(0, kStatusIndicator, ui::SBPS_STRETCH, client.Width() - 10);

        // This order sets the tab positions 0 to 3 that CompleteEdit walks through.
        for (int page : {kOptions, kTemperatures, kTimes, kPneumatics}) m_pSheet->AddPage(PageOf(page));
        m_pSheet->Create(this, ui::WS_CHILD | ui::WS_VISIBLE);
        ui::Rect sheet;
        // The size is read after Create, when the sheet has its window. GetWindowRect gives screen
        // coordinates, while MoveWindow expects those of the parent, hence the conversion.
        m_pSheet->GetWindowRect(&sheet);
        ScreenToClient(&sheet);
        m_pSheet->MoveWindow(client.left, client.top, sheet.Width(), sheet.Height());
        m_pSheet->ShowWindow(ui::SW_SHOW);

        // Read again because the sheet has moved. A sheet at 0, 0 measuring 500 by 300 puts the
        // bar at 6, 300 with width 490 and height 22.
        m_pSheet->GetWindowRect(&sheet);
        ScreenToClient(&sheet);
        bar.MoveWindow(sheet.left + 6, sheet.bottom, sheet.Width() - 10, 22);
    } catch (const std::bad_alloc&) {
    } catch (...) {
    }
    RedrawWindow();
    m_hook.Install();
    return true;
}

// ---- the final check ----

bool CSVXDlg::CompleteEdit() {
    Trace(L"Start Of: CSVXDlg::CompleteEdit()");
    if (!m_pTemperaturesPage || !m_pTimesPage || !m_pOptionsPage || !m_pPneumaticsPage || !m_pControls)
        return false;
    try {
        for (int edit = 0; edit < kEditCount; ++edit) {
            if (m_pControls->m_Edit[edit].m_bValid != 0 || !IsFieldChecked(edit)) continue;
            const FinalCheck* check = FinalCheckOf(edit);
            if (!check) break;
            CHSPage* page = PageOf(check->page);
            page->SetReportArmed(1);
            std::wstring message;
            if (check->validate(*this, message)) break;
            page->SetReportArmed(0);
            m_pControls->m_Edit[edit].m_bValid = 0;
            switch (check->message) {
            case Message::String: message = plat::LoadString(check->stringId); break;
            case Message::FromValidator: break;
            case Message::FirstVial: message = FirstVialError(); break;
            case Message::LastVial: message = LastVialError(); break;
            case Message::Pressure:
                message = plat::LoadString(m_pControls->m_Combo[3].m_nSel == 0 ? 411 : 410);
                break;
            }
            m_pControls->ShowMessage(message, ui::MB_ICONEXCLAMATION);
            if (ui::HWND item = page->m_hWnd ? ui::GetDlgItem(page->m_hWnd, kEditBindings[edit].control) : nullptr)
                ui::SetWindowText(item, LocalizeDecimalPoint(m_pControls->m_Edit[check->restoreFrom].m_strLastValid));
            page->SetReportArmed(1);
            return false;
        }
        // Every page exchanges its controls into the store once; a page that
        // refuses to be left keeps the user, and nothing is saved.
        const int active = m_pSheet ? m_pSheet->GetActiveIndex() : -1;
        if (m_pSheet) {
            for (int index : {3, 2, 1, 0, active}) {
                if (index >= 0 && !m_pSheet->SetActivePage(index)) return false;
            }
        }
        m_wControlStatus = ComputeControlStatus(*m_pControls);
        if (m_pMethodXML && m_pConfigXML) SaveControlsToMethod(*m_pMethodXML, *m_pConfigXML);
    } catch (const std::bad_alloc& e) {
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(plat::Widen(e.what()));
        return false;
    } catch (...) {
        return false;
    }
    Trace(L"End Of: CSVXDlg::CompleteEdit()");
    return true;
}

bool CSVXDlg::IsFieldChecked(int edit) const {
    // In time mode the inject volume is the computed display of the time.
    if (edit == CTimesPage::kInjectVolume && m_pControls->m_Combo[0].m_nSel == 0) return false;
    return IsFieldShown(*m_pControls, edit);
}

std::wstring CSVXDlg::FirstVialError() {
    Trace(L"Start Of: CSVXDlg::FirstVialError()");
    std::wstring text = m_pControls ? m_pControls->GetFirstVialRangeText(m_pControls->m_Combo[5].m_nSel) : L"";
    Trace(L"End Of: CSVXDlg::FirstVialError()");
    return text;
}

std::wstring CSVXDlg::LastVialError() {
    Trace(L"Start Of: CSVXDlg::LastVialError()");
    std::wstring text = m_pControls ? m_pControls->GetLastVialRangeText(m_pControls->m_Combo[5].m_nSel) : L"";
    Trace(L"End Of: CSVXDlg::LastVialError()");
    return text;
}

// ---- documents ----

bool CSVXDlg::SaveMethod(std::wstring& out) {
    Trace(L"Start Of: CSVXDlg::SaveMethod()");
    std::wstring text;
    const bool built = m_pMethodXML && m_pMethodXML->TranslateToXML(&text, L"");
    // A failed translation may leave partial text, so it is dropped before reaching the caller.
    if (!built) text.clear();
    out = text;
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(text);
    Trace(L"End Of: CSVXDlg::SaveMethod()");
    return built;
}

bool CSVXDlg::IsChanged() {
    if (!m_pCtrl || !m_pControls) return false;
    if (AnyWidgetChanged(*m_pControls)) return true;
    if (m_pTimesPage && m_pTimesPage->IsGridChanged(1)) return true;
    // Asked last, so a changed widget or grid returns earlier and leaves the mark pending.
    // SaveControlsToMethod calls this method too, so a save can use up the mark.
    if (m_pCtrl->m_bModifiedPending) {
        m_pCtrl->m_bModifiedPending = 0;
        return true;
    }
    return false;
}

void CSVXDlg::LoadMethodIntoControls(CSVXHSMethodXML& method, CSVXHSConfigXML& config) {
    if (!m_pCtrl || !m_pControls) return;
    try {
        TransferContext context;
        context.newMethod = m_pCtrl->m_bNewMethod;
        context.pressureUnitChanged = m_pCtrl->m_bPressureUnitChanged;
        context.decimalPoint = DecimalPoint();
        LoadDocumentsIntoStore(*m_pControls, method, config, context);
        // The page takes its events from the store's table, so the documents must be loaded first.
        if (m_pTimesPage) m_pTimesPage->LoadEventsFromTable();
    } catch (const std::bad_alloc&) {
    } catch (...) {
    }
}

bool CSVXDlg::SaveControlsToMethod(CSVXHSMethodXML& method, CSVXHSConfigXML&) {
    if (!m_pControls) return false;
    try {
        // An unchanged method is left untouched and counts as success, unless the store marks it
        // as new. A false result from this method means just that there is no store.
        if (!IsChanged() && m_pControls->m_bNewMethod == 0) return true;
        SaveStoreIntoMethod(*m_pControls, method, DecimalPoint());
        if (m_pTimesPage) {
            // Events travel from the grid to the store's table and from there into the method, so
            // this call comes first.
            m_pTimesPage->StoreEventsToTable();
            SaveEventsIntoMethod(*m_pControls, method, m_pTimesPage->m_events);
        }
        // Writes the words from the last CompleteEdit; if none has run, as can happen in the
        // destructor, the initial zeros.
        SaveControlStatus(method, m_wControlStatus);
    } catch (const std::bad_alloc&) {
    } catch (...) {
    }
    return true;
}

}  // namespace editor
