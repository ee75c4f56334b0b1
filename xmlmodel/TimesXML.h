// CTimesXML: the method section "Times" (12 items, and the 16 timed relay events).
#pragma once

#include <array>
#include <string>

class CXMLDocument;

// One timed relay event of the Times section.
struct CEventRelayEntry {
    std::wstring m_strTime;
    std::wstring m_strRelay;
    std::wstring m_strStatus;
};

class CTimesXML {
public:
    enum Item : int {
        kGCCycle = 0,
        kThermostat = 1,
        kInject = 2,
        kInjectVolume = 3,
        kDryPurge = 4,
        kTrapHold = 5,
        kWithdraw = 6,
        kDesorb = 7,
        kPressurize = 8,
        kNumberOfCycle = 9,
        kTrapPressurize = 10,
        kDecay = 11,
        kCount = 12
    };
    static constexpr const wchar_t* kElementName = L"Times";
    static constexpr const wchar_t* kXPath = L"/HSMethod/Times";

    explicit CTimesXML(CXMLDocument* pXMLDoc);
    virtual ~CTimesXML();
    CTimesXML(const CTimesXML&) = delete;
    CTimesXML& operator=(const CTimesXML&) = delete;

    // The value at `index`; "" outside 0 .. kCount-1.
    std::wstring GetItem(int index) const;
    // Stores `value` and returns 0; -1 (nothing stored) outside the range.
    int SetItem(int index, std::wstring value);
    int GetCount() const { return kCount; }

    // The timed relay events, 0 <= index < kEventCount; another index reads and
    // changes nothing.
    static constexpr int kEventCount = 16;
    // out = { Time, Relay, Status } of the entry.
    void GetEventItem(int index, std::array<std::wstring, 3>& out) const;
    void SetEventItem(int index, std::wstring time, std::wstring relay, std::wstring status);
    // Every text of every entry becomes the empty text (not the marker).
    void ResetEventItems();

    // Reads the section from the loaded method text; false when the section
    // element is missing. Items without an element keep their values.
    bool Initialize();
    // Writes the section, leaving out the items that hold the marker; false on a
    // text overflow.
    bool TranslateToXML();

private:
    void ReadEvents();
    void WriteEvents();  // raises the overflow

    std::wstring m_values[kCount];
    CEventRelayEntry m_events[kEventCount];
    CXMLDocument* m_pXMLDoc;
};
