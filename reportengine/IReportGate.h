// The report engine's managed interface, as the print-report bridge calls it:
// XML text of a document in, its printable text out, and a trace line of the
// engine's own. The assembly HSReportEngine serves it as the class ReportGate,
// created through its constructor without arguments.
#pragma once

#include <string>
#include <string_view>

namespace hsreport {

inline constexpr wchar_t kAssemblyName[] =
    L"HSReportEngine, Version=3.3.1.420, Culture=neutral, PublicKeyToken=null";
inline constexpr wchar_t kReportGateType[] = L"ReportGate";

class IReportGate {
public:
    static constexpr std::string_view kTypeName = "HSReportEngine.IReportGate";

    // The printable form of a method, post-run report or configuration text.
    // A text that is not a document of its kind gives a short printable notice.
    virtual std::wstring GetPrintableMethod(const std::wstring& xml) = 0;
    virtual std::wstring GetPrintablePostRunReport(const std::wstring& xml) = 0;
    virtual std::wstring GetPrintableConfiguration(const std::wstring& xml) = 0;
    // One line in the engine's trace.
    virtual void PrintToTrace(const std::wstring& text) = 0;

protected:
    ~IReportGate() = default;
};

}  // namespace hsreport
