// CSVXHSMethodXML: the instrument method (root "HSMethod"): RunVial, the four
// method sections, a copy of the five configuration sections, ControlStatus.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "xmlmodel/OptionsXML.h"
#include "xmlmodel/PneumaticsXML.h"
#include "xmlmodel/SharedSectionsXML.h"
#include "xmlmodel/TemperaturesXML.h"
#include "xmlmodel/TimesXML.h"
#include "xmlmodel/XMLDocument.h"

class CSVXHSConfigXML;

class CSVXHSMethodXML {
public:
    static constexpr const wchar_t* kRootName = L"HSMethod";

    // RunVial values (GetItemValue / SetItemValue).
    enum RunVialItem : int { kFirstVial = 0, kLastVial = 1, kRunVialCount = 2 };
    // ControlStatus values (GetControlStatusItem / SetControlStatusItem).
    enum ControlStatusItem : int {
        kVialsCtrl = 0,
        kTemperaturesCtrl = 1,
        kTimesCtrl = 2,
        kOptionsCtrl = 3,
        kPneumaticsCtrl = 4,
        kAccessoriesCtrl = 5,
        kConfigCtrl = 6,
        kSetupCtrl = 7,
        kControlStatusCount = 8
    };

    CSVXHSMethodXML();
    ~CSVXHSMethodXML();
    // A method owns its sections: it is not copied. The configuration sections
    // are exchanged with a configuration document through the operator= pair.
    CSVXHSMethodXML(const CSVXHSMethodXML&) = delete;
    CSVXHSMethodXML& operator=(const CSVXHSMethodXML&) = delete;

    // Reads the method text `xml`, or the file at `path` when `xml` is null or
    // empty. False when the text does not parse or lacks one of RunVial,
    // Temperatures, Times, Options, Pneumatics, InstrInfo, Accessories, Config,
    // Setup, DateTime (ControlStatus is optional). Items are not reset first:
    // an item that the text lacks keeps its value.
    bool Initialize(const wchar_t* xml, const std::wstring& path);
    // Builds the method text into `*out` and, when `path` is not empty, saves it
    // to that file. False (and `*out` untouched) when the text would overflow or
    // does not parse back.
    bool TranslateToXML(std::wstring* out, const std::wstring& path);

    // Getters give "" and setters -1 for an index outside the range.
    std::wstring GetItemValue(int index) const;              // RunVial 0..1
    int SetItemValue(int index, std::wstring value);
    std::wstring GetControlStatusItem(int index) const;      // ControlStatus 0..7
    int SetControlStatusItem(int index, std::wstring value);

    std::wstring GetTemperaturesItem(int index) const;
    int SetTemperaturesItem(int index, std::wstring value);
    std::wstring GetTimesItem(int index) const;
    int SetTimesItem(int index, std::wstring value);
    std::wstring GetOptionsItem(int index) const;
    int SetOptionsItem(int index, std::wstring value);
    std::wstring GetPneumaticsItem(int index) const;
    int SetPneumaticsItem(int index, std::wstring value);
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

    // Timed relay events 0..15: out = { Time, Relay, Status }; another index
    // leaves `out` untouched / stores nothing.
    void GetTimesEventItem(int index, std::array<std::wstring, 3>& out) const;
    void SetTimesEventItem(int index, std::wstring time, std::wstring relay, std::wstring status);
    void ResetTimesEventItems();

    // Copies the five configuration sections, item by item, from `config`;
    // nothing else of the method changes.
    CSVXHSMethodXML& operator=(const CSVXHSConfigXML& config);

private:
    friend class CSVXHSConfigXML;

    bool HasAllParts() const;

    std::unique_ptr<CXMLDocument> m_pXMLDoc;
    std::unique_ptr<CTemperaturesXML> m_pTemperatures;
    std::unique_ptr<CTimesXML> m_pTimes;
    std::unique_ptr<COptionsXML> m_pOptions;
    std::unique_ptr<CPneumaticsXML> m_pPneumatics;
    CSharedSectionsXML m_sections;
    std::wstring m_runVial[kRunVialCount];
    std::wstring m_controlStatus[kControlStatusCount];
};
