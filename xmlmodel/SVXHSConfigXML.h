// CSVXHSConfigXML: the instrument configuration (root "HSConfiguration"):
// InstrInfo, Accessories, Config, Setup, DateTime.
#pragma once

#include <memory>
#include <string>

#include "xmlmodel/SharedSectionsXML.h"
#include "xmlmodel/XMLDocument.h"

class CSVXHSMethodXML;

class CSVXHSConfigXML {
public:
    static constexpr const wchar_t* kRootName = L"HSConfiguration";

    CSVXHSConfigXML();
    ~CSVXHSConfigXML();
    // A configuration owns its sections: it is not copied. It takes the
    // configuration sections of a method through operator=.
    CSVXHSConfigXML(const CSVXHSConfigXML&) = delete;
    CSVXHSConfigXML& operator=(const CSVXHSConfigXML&) = delete;

    // Reads the configuration text, or the file at `path` when `xml` is null or
    // empty. False when the text does not parse or lacks one of the five
    // sections. Items are not reset first.
    bool Initialize(const wchar_t* xml, const std::wstring& path);
    // Builds the text into `*out` and, when `path` is not empty, saves it. False
    // (and `*out` untouched) on an overflow or when the text does not parse back.
    bool TranslateToXML(std::wstring* out, const std::wstring& path);

    // Copies the five sections, item by item, from the method document.
    CSVXHSConfigXML& operator=(const CSVXHSMethodXML& method);

    // Getters give "" and setters -1 for an index outside the section.
    std::wstring GetInstrInfoItem(int index) const;
    int SetInstrInfoItem(int index, std::wstring value);
    std::wstring GetAccessoriesItem(int index) const;
    int SetAccessoriesItem(int index, std::wstring value);
    std::wstring GetConfigItem(int index) const;
    int SetConfigItem(int index, std::wstring value);
    std::wstring GetSetupItem(int index) const;
    int SetSetupItem(int index, std::wstring value);
    std::wstring GetDateTimeItem(int index) const;
    int SetDateTimeItem(int index, std::wstring value);

private:
    friend class CSVXHSMethodXML;

    std::unique_ptr<CXMLDocument> m_pXMLDoc;
    CSharedSectionsXML m_sections;
};
