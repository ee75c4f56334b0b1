/*
 * Serves the editor with what depends on the installation: the model folder, default files, help
 * file and decimal point. Construction registers the object for Instance, and InitInstance then
 * sets the locale and loads the language library. Help runs from ShowHelp through the path search
 * to the language folder, and an empty path ends it without a help window.
 */
#include "SVXMethodEditorApp.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "hostapi/HostInstallation.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/MessageBox.h"
#include "xmlmodel/NQXSVXCommon.h"

namespace editor {

namespace ui = plat::ui;

namespace {

// Does not own the object; the constructor sets it and the destructor clears it.
std::atomic<CSVXMethodEditorApp*> g_instance{nullptr};

}  // namespace

std::locale UserDefaultLocale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

CSVXMethodEditorApp::CSVXMethodEditorApp(const ModelProfile& profile, plat::ResourceModule& resources)
    : ui::ControlModuleApp(resources, profile.deliverable), m_profile(profile) {
    // The exchange succeeds only while nothing is registered, so a second object leaves the first
    // in place. The profile is kept by reference and must outlive the application.
    CSVXMethodEditorApp* expected = nullptr;
    g_instance.compare_exchange_strong(expected, this);
}

CSVXMethodEditorApp::~CSVXMethodEditorApp() {
    // Clears the pointer only if it names this object, so destroying an unregistered one does not
    // hide the registered one.
    CSVXMethodEditorApp* expected = this;
    g_instance.compare_exchange_strong(expected, nullptr);
}

CSVXMethodEditorApp* CSVXMethodEditorApp::Instance() { return g_instance.load(); }

bool CSVXMethodEditorApp::InitInstance() {
    // The result is returned at the end, so the locale and language library are set up even if the
    // framework reports failure.
    const bool started = plat::ModuleApp::InitInstance();
    SetLocale(UserDefaultLocale());
    hostapi::LoadHostLanguageLibrary(Resources());
    return started;
}

std::wstring CSVXMethodEditorApp::GetModelFolderPath() const {
    // Upper-casing first makes the search independent of case. A match at index 8 keeps eight
    // characters, such as D:\APPS\; without a match nothing is kept and the result is the model
    // folder alone.
    std::wstring folder = plat::ToUpperAscii(plat::HostProgramFolder());
    const size_t at = folder.find(L"EMPOWER");
    folder.resize(at == std::wstring::npos ? 0 : at);
    return folder + plat::ToUpperAscii(m_profile.modelFolder);
}

std::wstring CSVXMethodEditorApp::FindDefaultFile(const wchar_t* name, const wchar_t* missingText) const {
    // The name is appended without a separator, so the model folder has to end with one.
    const std::wstring path = GetModelFolderPath() + name;
    if (!plat::FileExists(path))
        ui::MessageBox(nullptr, missingText, kDefaultFileCaption, ui::MB_OK | ui::MB_ICONINFORMATION);
    return path;
}

std::wstring CSVXMethodEditorApp::FindXMLFilePath() const {
    return FindDefaultFile(kDefaultConfigFile, L"Wrong ConfigXML file path");
}

std::wstring CSVXMethodEditorApp::FindMethodXMLFilePath() const {
    return FindDefaultFile(kDefaultMethodFile, L"Wrong MethodXML file path");
}

std::wstring CSVXMethodEditorApp::HelpLanguageFolder(const std::wstring& base, std::wstring_view setupVersion) {
    if (setupVersion.size() == 4) return base + L"en\\";
    // Guards the index 5 below: five characters give an empty result, while "1.23 J" has J in
    // sixth place and selects ja\.
    if (setupVersion.size() < 6) return L"";
    switch (setupVersion[5]) {
        case L'C': case L'c': return base + L"zh-CHS\\";
        case L'J': case L'j': return base + L"ja\\";
        case L'K': case L'k': return base + L"ko\\";
        default: return L"";
    }
}

std::wstring CSVXMethodEditorApp::FindMethodHTMLFilePath() const {
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Start Of: CSVXMethodEditorApp::FindMethodHTMLFilePath()");
    const std::wstring base = CNQXSVXCommon::GetHTMLPath() + m_profile.helpSubFolder;
    std::wstring version;
    if (!hostapi::ReadSetupVersion(version, kSetupVersionBytes)) {
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"HELPFILE");
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"ENd Of: CSVXMethodEditorApp::FindMethodHTMLFilePath()");
        return L"";
    }
    const std::wstring path = HelpLanguageFolder(base, version) + kHelpFile;
    if (plat::FileExists(path)) return path;
    // Makes this library's resources current for the scope, so the two strings are loaded from
    // them.
    plat::ScopedResourceModule state(Resources());
    ui::MessageBox(ui::GetActiveWindow(), plat::LoadString(812), plat::LoadString(m_profile.modelNameId),
                   ui::MB_OK | ui::MB_ICONINFORMATION | ui::MB_TASKMODAL);
    return L"";
}

void CSVXMethodEditorApp::ShowHelp(unsigned int dialogId) const {
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Start Of:  CSVXMethodEditorApp::ShowHelp()");
    const std::wstring path = FindMethodHTMLFilePath();
    if (path.empty()) return;
    const bool window = ui::HtmlHelp(nullptr, path, ui::HH_HELP_CONTEXT, dialogId) != nullptr;
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(window ? L"HELPWINDOW NOT NULL" : L"HELPWINDOW is NULL");
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"END Of:  CSVXMethodEditorApp::ShowHelp()");
}

void CSVXMethodEditorApp::SetLocale(const std::locale& locale) {
    // Only the decimal point is taken from the locale; the locale object itself is not kept.
    m_decimalPoint = std::use_facet<std::numpunct<wchar_t>>(locale).decimal_point();
}

bool CSVXMethodEditorApp::IsDecimalNumber(std::wstring_view text, wchar_t decimalPoint) {
    int points = 0;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') continue;
        // The count rises only at a decimal point, so the second one fails. With a point as
        // separator, "1.5" and "." pass, while "1.5.2" and "-1" do not.
        if (c != decimalPoint || ++points > 1) return false;
    }
    return true;
}

std::wstring CSVXMethodEditorApp::LocalizeDecimalPoint(std::wstring_view text) const {
    std::wstring out(text);
    // With a comma as decimal point "1.5" becomes "1,5"; with a point the text stays the same.
    std::replace(out.begin(), out.end(), L'.', m_decimalPoint);
    return out;
}

std::wstring CSVXMethodEditorApp::DelocalizeDecimalPoint(std::wstring_view text) const {
    std::wstring out(text);
    std::replace(out.begin(), out.end(), m_decimalPoint, L'.');
    return out;
}

}  // namespace editor
