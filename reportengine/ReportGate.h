// ReportGate: the report engine's entry object. It turns the sampler's
// document texts into printable texts and writes its trace lines into the
// execution trace. It is disposable; a disposed gate refuses further work.
//
// The engine's trace follows the host's switch "SVXHSExecutionTraceLog" on its
// own, read when a gate is made (the print bridge makes one per request), so
// its lines reach the trace in any process that prints, a driver's included.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/Managed.h"
#include "reportengine/IReportGate.h"

namespace hsreport {

class ReportGate final : public plat::clr::Object, public IReportGate, public plat::clr::IDisposable {
public:
    ReportGate();

    void* Cast(std::string_view interfaceName) noexcept override;

    std::wstring GetPrintableMethod(const std::wstring& xml) override;
    std::wstring GetPrintablePostRunReport(const std::wstring& xml) override;
    std::wstring GetPrintableConfiguration(const std::wstring& xml) override;
    void PrintToTrace(const std::wstring& text) override;

    void Dispose() override;

private:
    void ThrowIfDisposed() const;

    std::atomic<bool> m_disposed{false};
    const bool m_traceOn;  // the trace switch as the gate was made
};

}  // namespace hsreport
