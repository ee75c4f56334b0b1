// CSVXHSReportXML: the post-run report (root "SVXReport"), 5 items that start
// as the marker and are written only when set.
#pragma once

#include <memory>
#include <string>

#include "xmlmodel/XMLDocument.h"

class CSVXHSReportXML {
public:
    static constexpr const wchar_t* kRootName = L"SVXReport";

    enum Item : int {
        kFirmwareVersion = 0,
        kSerialNumber = 1,
        kICSVersion = 2,
        kLog = 3,
        kError = 4,
        kCount = 5
    };

    CSVXHSReportXML();
    ~CSVXHSReportXML();
    CSVXHSReportXML(const CSVXHSReportXML&) = delete;
    CSVXHSReportXML& operator=(const CSVXHSReportXML&) = delete;

    // The value at `index`; "" outside 0..4.
    std::wstring GetItemValue(int index) const;
    // Stores `value` and returns 0; -1 outside 0..4.
    int SetItemValue(int index, std::wstring value);

    // Reads the report text, or the file at `path` when `xml` is null or empty;
    // false when it does not parse or has no SVXReport root.
    bool Initialize(const wchar_t* xml, const std::wstring& path);
    // Builds the text into `*out` (and saves it when `path` is not empty); false
    // and `*out` untouched on an overflow (a run log too long for the text).
    bool TranslateToXML(std::wstring* out, const std::wstring& path);

    static const wchar_t* const* GetNames();

private:
    std::unique_ptr<CXMLDocument> m_pXMLDoc;
    std::wstring m_values[kCount];
};
