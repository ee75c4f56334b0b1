// CMethodSnapshot: every value of a method document, taken before a new method
// is loaded into it and put back when that method is rejected, so that the
// document keeps the method last uploaded to the instrument.
#pragma once

#include <string>
#include <vector>

class CSVXHSMethodXML;

class CMethodSnapshot {
public:
    // Takes every item of `method` (nothing when null).
    explicit CMethodSnapshot(CSVXHSMethodXML* method);
    // Puts the items back unless Keep() was called.
    ~CMethodSnapshot();
    CMethodSnapshot(const CMethodSnapshot&) = delete;
    CMethodSnapshot& operator=(const CMethodSnapshot&) = delete;

    // The document's new content stays.
    void Keep() { m_method = nullptr; }

private:
    void Restore() noexcept;

    CSVXHSMethodXML* m_method;
    std::vector<std::wstring> m_values;
};
