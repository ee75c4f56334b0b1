// CSVXHSStatusXML: the status detail (root "HSStatus"), 14 items that start as
// "." and are always all written.
#pragma once

#include <memory>
#include <string>

#include "xmlmodel/XMLDocument.h"

class CSVXHSStatusXML {
public:
    static constexpr const wchar_t* kRootName = L"HSStatus";
    static constexpr const wchar_t* kInitialValue = L".";

    enum Item : int {
        kHSState = 0,
        kCurrentVial = 1,
        kStateTime = 2,
        kTempNeedle = 3,
        kTempTransferLine = 4,
        kTempOven = 5,
        kTempTrapHi = 6,
        kTimePII = 7,
        kPPCColumn = 8,
        kPPCInjection = 9,
        kPPCVial = 10,
        kPPCDesorb = 11,
        kPressureUnit = 12,
        kHSErrno = 13,
        kCount = 14
    };

    CSVXHSStatusXML();
    ~CSVXHSStatusXML();
    CSVXHSStatusXML(const CSVXHSStatusXML&) = delete;
    CSVXHSStatusXML& operator=(const CSVXHSStatusXML&) = delete;

    // The value at `index`; "" outside 0..13.
    std::wstring GetItemValue(int index) const;
    // Stores `value` and returns 0; -1 outside 0..13.
    int SetItemValue(int index, std::wstring value);

    // Reads the status text, or the file at `path` when `xml` is null or empty;
    // false when it does not parse or has no HSStatus root.
    bool Initialize(const wchar_t* xml, const std::wstring& path);
    // Builds the text into `*out` (and saves it when `path` is not empty); false
    // and `*out` untouched on an overflow.
    bool TranslateToXML(std::wstring* out, const std::wstring& path);

    static const wchar_t* const* GetNames();

private:
    std::wstring m_values[kCount];
    std::unique_ptr<CXMLDocument> m_pXMLDoc;
};
