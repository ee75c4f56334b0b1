// The documents the report tests print, made by the XML model itself: a fresh
// and a filled one of each kind, and the fixed clock of their "Printed" line.
#pragma once

#include <string>

#include "platform/Com.h"
#include "platform/Time.h"
#include "testsupport/SampleMethod.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSReportXML.h"

namespace hsreporttest {

// The clock of every printout in the tests: 2026-03-07, 09:05:03.
class FixedClock : public plat::Clock {
public:
    FixedClock() { plat::SetClockForTest(this); }
    ~FixedClock() override { plat::SetClockForTest(nullptr); }
    plat::LocalTime Now() override { return {2026, 3, 7, 9, 5, 3, 0}; }
    uint32_t TickCount() override { return 0; }
};

inline std::wstring Take(plat::BSTR text) {
    std::wstring s = plat::BstrText(text);
    plat::SysFreeString(text);
    return s;
}

template <class Doc>
std::wstring TextOf(Doc& doc) {
    std::wstring out;
    return doc.TranslateToXML(&out, L"") ? out : L"<untranslatable>";
}

// The sample method with two timed relay events.
inline std::wstring FilledMethod() {
    CSVXHSMethodXML method;
    method.Initialize(svxtest::kSampleMethod, L"");
    method.SetTimesEventItem(0, L"0.50", L"1", L"1");
    method.SetTimesEventItem(1, L"12.25", L"2", L"0");
    return TextOf(method);
}

inline std::wstring FreshMethod() {
    CSVXHSMethodXML method;
    return TextOf(method);
}

// The configuration sections of the sample method.
inline std::wstring FilledConfiguration() {
    CSVXHSMethodXML method;
    method.Initialize(svxtest::kSampleMethod, L"");
    CSVXHSConfigXML config;
    config = method;
    return TextOf(config);
}

inline std::wstring FreshConfiguration() {
    CSVXHSConfigXML config;
    return TextOf(config);
}

// A report as the parser builds it: the run-log summary (vial line, CR, closing
// line) and two error lines of the driver ("RunTime  %.1f", six blanks, text, CR).
inline std::wstring FilledReport() {
    CSVXHSReportXML report;
    report.SetItemValue(CSVXHSReportXML::kFirmwareVersion, L"2.10");
    report.SetItemValue(CSVXHSReportXML::kSerialNumber, L"HSH10042");
    report.SetItemValue(CSVXHSReportXML::kICSVersion, L"3.3.1.0420");
    report.SetItemValue(CSVXHSReportXML::kLog, L"Vial 12 A\rRun completed 09:04 <ok> & logged");
    report.SetItemValue(CSVXHSReportXML::kError,
                        L"RunTime  1.2      Vial 13 not found\rRunTime  13.5      Pressure out of range\r");
    return TextOf(report);
}

inline std::wstring FreshReport() {
    CSVXHSReportXML report;
    return TextOf(report);
}

}  // namespace hsreporttest
