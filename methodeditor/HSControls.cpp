/*
 * Holds the behaviour the editor's pages share: the event tables' starting values, status bar
 * texts, message boxes titled with the model name, vial range texts and the error log. The
 * constructor loads the model name, keeps the profile that the range texts are later built from,
 * and resets the event tables. The status methods do nothing until the status bar has a window.
 */
#include "HSControls.h"

#include <new>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/ui/MessageBox.h"
#include "xmlmodel/NQXSVXCommon.h"


namespace editor {

namespace ui = plat::ui;

namespace {

constexpr uint32_t kFirstVialRuleId = 813;
constexpr uint32_t kLastVialRuleId = 814;
constexpr const wchar_t* kStars = L"************************************";  // 36

std::wstring ErrorLogStamp(const plat::LocalTime& t) {
    static constexpr const wchar_t* kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                 L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    // A month outside 1 to 12 is shown as Jan, which keeps the index inside the table.
    const int month = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
    return plat::FormatText(L"%02d-%s-%02d %02d:%02d:%02d",
                            {t.day, kMonths[month], t.year % 100, t.hour, t.minute, t.second});
}

}  // namespace

CHSControls::CHSControls(const ModelProfile& profile)
    : m_strModelName(plat::LoadString(profile.modelNameId)), m_profile(profile) {
    ResetEventTables();
}

// Each row takes three consecutive cells, so row 2 fills cells 6, 7 and 8, with the values of a
// default CEventItem. Both tables are reset together, so they hold equal texts afterwards.
void CHSControls::ResetEventTables() {
    for (int row = 0; row < kEventRows; ++row) {
        for (auto* table : {&m_strEvents, &m_strLoadedEvents}) {
            (*table)[3 * row] = L"-1";
            (*table)[3 * row + 1] = L"-1";
            (*table)[3 * row + 2] = L"0";
        }
    }
}

void CHSControls::ShowStatusText(uint32_t stringId) {
    if (m_StatusBar.m_hWnd) m_StatusBar.SetPaneText(0, plat::LoadString(stringId), true);
}

void CHSControls::ShowStatusRange(uint32_t stringId, double low, double high, int decimals) {
    if (m_StatusBar.m_hWnd)
        m_StatusBar.SetPaneText(0, CNQXSVXCommon::GenerateRangeMessage(stringId, low, high, decimals), true);
}

int CHSControls::ShowMessage(const std::wstring& text, uint32_t style) const {
    return ui::MessageBox(ui::GetActiveWindow(), text, m_strModelName, style | ui::MB_TASKMODAL);
}

// The mode is checked before it indexes the profile's range texts; an unknown mode gives an empty
// text.
std::wstring CHSControls::VialRangeText(int vialMode, uint32_t ruleId) const {
    if (!IsVialMode(vialMode)) return L"";
    return plat::LoadString(m_profile.vialRangeIds[vialMode]) + plat::LoadString(ruleId);
}

std::wstring CHSControls::GetFirstVialRangeText(int vialMode) const {
    return VialRangeText(vialMode, kFirstVialRuleId);
}

std::wstring CHSControls::GetLastVialRangeText(int vialMode) const {
    return VialRangeText(vialMode, kLastVialRuleId);
}

std::string CHSControls::ErrorLogRecord(const std::wstring& stamp, const std::wstring& message,
                                        const std::wstring& fileName, const std::wstring& functionName) {
    // Only the part after the last backslash is logged; a name without one is kept whole.
    const size_t slash = fileName.rfind(L'\\');
    const std::wstring file = slash == std::wstring::npos ? fileName : fileName.substr(slash + 1);
    std::wstring record;
    record += L"\n" + std::wstring(kStars) + L"\n";
    record += L" Date Time :" + stamp + L"\n";
    record += L" Error Message : " + message + L"\n";
    record += L" File Name : " + file + L"\n";
    record += L" Function Name : " + functionName + L"\n";
    record += L"\n" + std::wstring(kStars) + L"\n";
    return plat::ToUtf8(record);
}

// Returns the result of the append. Running out of memory while building or writing the record
// shows a message and gives false; other exceptions reach the caller.
bool CHSControls::WriteErrorLog(const std::wstring& message, const std::wstring& fileName,
                                const std::wstring& functionName) const {
    try {
        return plat::AppendToFile(kErrorLogFile,
                                  ErrorLogRecord(ErrorLogStamp(plat::Now()), message, fileName, functionName));
    } catch (const std::bad_alloc&) {
        ui::AfxMessageBox(L"Cannot be logged");
        return false;
    }
}

// An empty text passes, so a caller that needs a number must reject it first, as FieldAccepts
// does. Signs, spaces and decimal points fail.
bool CHSControls::IsAllDigits(std::wstring_view text) {
    for (const wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

}  // namespace editor
