// CSVXMethodEditorApp: the application object of a method editor build. One
// instance per library, constructed when the library is loaded with the
// build's model profile and string table. It finds the model folder with the
// default method and configuration files, the help file and its language, and
// keeps the editor's own locale, whose decimal point the fields show and
// accept (the process locale is never changed).
#pragma once

#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

#include "platform/Resources.h"
#include "platform/ui/App.h"

#include "ModelProfile.h"

namespace editor {

class CSVXMethodEditorApp : public plat::ui::ControlModuleApp {
public:
    static constexpr const wchar_t* kDefaultConfigFile = L"SVXHS-Default-Config.xml";
    static constexpr const wchar_t* kDefaultMethodFile = L"SVXHS-Default-Method.xml";
    static constexpr const wchar_t* kHelpFile = L"SVXHSHelp.chm";
    static constexpr const wchar_t* kDefaultFileCaption = L"SVXHSMethodEditor";
    static constexpr size_t kSetupVersionBytes = 8192;

    CSVXMethodEditorApp(const ModelProfile& profile, plat::ResourceModule& resources);
    ~CSVXMethodEditorApp() override;

    // The application object of this library; nullptr while none exists.
    static CSVXMethodEditorApp* Instance();

    // The framework's start-up; then the editor's locale (the user's default)
    // and the language library that SetupVersion chooses.
    bool InitInstance() override;

    const ModelProfile& Profile() const { return m_profile; }

    // The host program's folder, upper-cased and cut before its first
    // "EMPOWER", followed by the model folder upper-cased.
    std::wstring GetModelFolderPath() const;
    // The default configuration / method file in the model folder; when it does
    // not exist, "Wrong ConfigXML file path" / "Wrong MethodXML file path" is
    // shown first. The path is returned in either case.
    std::wstring FindXMLFilePath() const;
    std::wstring FindMethodXMLFilePath() const;
    // The help file of the installation's language, or "" (with "Help is not
    // installed !" shown when the file is missing, silently when SetupVersion
    // cannot be read).
    std::wstring FindMethodHTMLFilePath() const;
    // The language folder below `base` that SetupVersion selects: exactly four
    // characters "en\", a sixth character C / J / K (either case) "zh-CHS\",
    // "ja\", "ko\"; anything else "" (not even `base`).
    static std::wstring HelpLanguageFolder(const std::wstring& base, std::wstring_view setupVersion);
    // Opens context help for a dialog.
    void ShowHelp(unsigned int dialogId) const;

    // The editor's locale and its decimal point.
    void SetLocale(const std::locale& locale);
    wchar_t DecimalPoint() const { return m_decimalPoint; }

    // True when every character is a digit 0 to 9 or the locale's decimal
    // point, with at most one decimal point; the empty text gives true.
    bool IsDecimalNumber(std::wstring_view text) const { return IsDecimalNumber(text, m_decimalPoint); }
    static bool IsDecimalNumber(std::wstring_view text, wchar_t decimalPoint);
    // Every "." replaced by the locale's decimal point, and the reverse (stored
    // texts always hold ".").
    std::wstring LocalizeDecimalPoint(std::wstring_view text) const;
    std::wstring DelocalizeDecimalPoint(std::wstring_view text) const;

private:
    std::wstring FindDefaultFile(const wchar_t* name, const wchar_t* missingText) const;

    const ModelProfile& m_profile;
    wchar_t m_decimalPoint = L'.';
};

// The user's default locale, or the classic one when the environment names a
// locale that does not exist.
std::locale UserDefaultLocale();

}  // namespace editor
