#include "reportengine/ReportGate.h"

#include "reportengine/Printables.h"
#include "xmlmodel/NQXSVXCommon.h"

namespace hsreport {

ReportGate::ReportGate() : m_traceOn(CNQXSVXCommon::ReadSVXHSExecutionTraceLogRegKey()) {}

// Each cast yields the address of that base within the object, so the caller must convert the void
// pointer back to exactly the interface it named.
void* ReportGate::Cast(std::string_view interfaceName) noexcept {
    if (interfaceName == IReportGate::kTypeName) return static_cast<IReportGate*>(this);
    if (interfaceName == IDisposable::kTypeName) return static_cast<IDisposable*>(this);
    return nullptr;
}

std::wstring ReportGate::GetPrintableMethod(const std::wstring& xml) {
    ThrowIfDisposed();
    return PrintableMethod(xml);
}

std::wstring ReportGate::GetPrintablePostRunReport(const std::wstring& xml) {
    ThrowIfDisposed();
    return PrintablePostRunReport(xml);
}

std::wstring ReportGate::GetPrintableConfiguration(const std::wstring& xml) {
    ThrowIfDisposed();
    return PrintableConfiguration(xml);
}

void ReportGate::PrintToTrace(const std::wstring& text) {
    if (m_traceOn) CNQXSVXCommon::AppendSVXHSExecutionTraceLine(L"HSReportEngine: " + text);
}

void ReportGate::Dispose() { m_disposed = true; }

void ReportGate::ThrowIfDisposed() const {
    if (m_disposed) throw plat::clr::Exception(L"Cannot access a disposed object. Object name: 'ReportGate'.");
}

}  // namespace hsreport
