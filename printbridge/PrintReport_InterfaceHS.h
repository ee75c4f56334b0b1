// CPrintReport_InterfaceHS: the print-report object. It implements the host's
// IInstrument for printing only: a method, a post-run report or a configuration
// goes to the report engine's ReportGate, and its printable text comes back.
// PrintMethodParameters and PrintFunction only trace; every other operation is
// not implemented. The object takes no lock: each one has its own report object.
#pragma once

#include <memory>

#include "hostapi/HostInterfaces.h"
#include "platform/ComObject.h"
#include "platform/Managed.h"
#include "reportengine/IReportGate.h"

// The class's own interface: no operations.
class IPrintReport_InterfaceHS : public plat::IUnknown {
public:
    static constexpr plat::IID kIid = plat::MakeGuid("{3A553101-D211-41E0-B18F-97BC2459A0DA}");

protected:
    ~IPrintReport_InterfaceHS() = default;
};

class CPrintReport_InterfaceHS : public plat::ComObjectRoot<CPrintReport_InterfaceHS>,
                                 public IPrintReport_InterfaceHS,
                                 public hostapi::IInstrument,
                                 public plat::ISupportErrorInfo {
public:
    using BSTR = plat::BSTR;

    static constexpr plat::CLSID kClsid = plat::MakeGuid("{84F3BB69-24C3-441E-BE9E-25D530377CDC}");
    static constexpr plat::InterfaceEntry kInterfaces[] = {
        plat::InterfaceEntryOf<CPrintReport_InterfaceHS, IPrintReport_InterfaceHS>(),
        plat::InterfaceEntryOf<CPrintReport_InterfaceHS, hostapi::IInstrument>(),
        plat::InterfaceEntryOf<CPrintReport_InterfaceHS, plat::ISupportErrorInfo>(),
    };
    static constexpr bool kAggregatable = true;
    // FinalConstruct's result when the report engine cannot be had.
    static constexpr plat::HRESULT kReportEngineUnavailable = plat::MakeHResult(0x8027025Bu);

    static plat::ComModule& Module();
    static plat::HRESULT UpdateRegistry(bool registering);

    // Adds the assembly resolver to the process's domain (once per process).
    CPrintReport_InterfaceHS();
    // Creates the report object; kReportEngineUnavailable when it cannot be had.
    plat::HRESULT FinalConstruct();
    // Traces and disposes the report object, when there is one.
    void FinalRelease();

    // ISupportErrorInfo: S_OK for IPrintReport_InterfaceHS only.
    plat::HRESULT InterfaceSupportsErrorInfo(plat::REFIID iid) override;

    // IInstrument
    plat::HRESULT Identify(BSTR address, int32_t unused) override;
    plat::HRESULT RetrieveMethod(BSTR* method) override;
    plat::HRESULT PrintMethod(BSTR method, BSTR configuration, hostapi::_InstrPrintType type,
                              BSTR* printable) override;
    plat::HRESULT SetupMethod(BSTR method, char arg1, char arg2, BSTR arg3) override;
    plat::HRESULT SupplyMethodParameters(BSTR parameters) override;
    plat::HRESULT PrintMethodParameters(BSTR parameters, hostapi::_InstrPrintType type, BSTR* printable) override;
    plat::HRESULT AtMethodConditions(char* ready) override;
    plat::HRESULT PrintFunction(BSTR function, BSTR arg, hostapi::_InstrPrintType type, BSTR* printable) override;
    plat::HRESULT RunFunctions(BSTR functions) override;
    plat::HRESULT EnableRun(char unused, float runTime) override;
    plat::HRESULT TriggerMethod() override;
    plat::HRESULT Stop(hostapi::_InstrStopType type) override;
    plat::HRESULT Describe(hostapi::_InstrDescription* description, int16_t* count, plat::GUID** ids) override;
    plat::HRESULT GetStatusDetail(hostapi::_InstrStatus* status, char* pending, BSTR* detail) override;
    plat::HRESULT GetStatus(hostapi::_InstrStatus* status, char* pending) override;
    plat::HRESULT GetErrorInfo(int32_t* count, hostapi::_InstrErrorInfo** errors) override;
    plat::HRESULT ShowControlPanel(char show) override;
    plat::HRESULT GetPostRunReport(BSTR* report) override;
    plat::HRESULT PrintPostRunReport(BSTR report, hostapi::_InstrPrintType type, BSTR* printable) override;
    plat::HRESULT GetConfiguration(BSTR* configuration) override;
    plat::HRESULT PrintConfiguration(BSTR configuration, BSTR* printable) override;
    plat::HRESULT GetFunctions(int32_t* count, hostapi::_InstrFunction** functions) override;
    plat::HRESULT GetInstrumentImages(hostapi::_InstrImageType type, int32_t* size, hostapi::BYTE** image) override;
    plat::HRESULT Terminate() override;
    plat::HRESULT RequestExclusive(BSTR sampleSet, char* granted, BSTR* holder) override;
    plat::HRESULT ReleaseExclusive() override;

private:
    using Printer = std::wstring (hsreport::IReportGate::*)(const std::wstring&);

    // One print operation: entry trace, the engine's printable text of `xml`
    // into `*printable`, exit trace. An exception of the engine gives E_FAIL and
    // leaves `*printable` as it was.
    plat::HRESULT Print(const wchar_t* entering, const wchar_t* leaving, Printer printer, BSTR xml,
                        BSTR* printable);
    // The two trace lines of an operation that only traces.
    plat::HRESULT TraceOnly(const wchar_t* entering, const wchar_t* leaving);

    // Keeps the managed report object alive; empty until FinalConstruct succeeds.
    std::shared_ptr<plat::clr::Object> m_gate;
    hsreport::IReportGate* m_reportGate = nullptr;  // m_gate's IReportGate
};
