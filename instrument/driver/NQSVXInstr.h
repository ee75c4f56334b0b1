// CNQSVXInstr: the driver object that the data system creates by ProgID
// "SVXInstrument.NQSVXInstr". It serves the host's instrument, autosampler and
// detector interfaces and the control panel's INQSVXInstr, and works with one
// instrument through one system object from Identify to Terminate.
//
// Every host method that does more than an idle reply runs in the frame of
// HostFrame.h under the object's method lock, so one system object and its
// serial link are used by one thread at a time. The status mutex is only ever
// taken inside the method lock.
//
// A stop request from another thread: Stop notes it before it waits for the
// method lock, so a ReleaseExclusive that holds the lock while it waits for the
// sampler to return to standby ends that wait at its next poll; Stop then runs
// once the lock is free.
//
// The host methods live in one file per concern: Identify.cpp (Identify,
// AtMethodConditions, Terminate), ErrorQueue.cpp (GetErrorInfo and the message
// queues), Status.cpp, MethodSetup.cpp, Runs.cpp, Exclusive.cpp,
// Configuration.cpp, Printing.cpp and Idle.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "ErrorQueue.h"
#include "SVXInstrumentLib.h"
#include "hostapi/HostInterfaces.h"
#include "platform/Com.h"
#include "platform/ComObject.h"
#include "platform/Sync.h"

class CNQXSVXSystemBase;
struct HostOp;
class FrameResult;

class CNQSVXInstr : public plat::ComObjectRoot<CNQSVXInstr>,
                    public plat::DispatchImpl<CNQSVXInstr, INQSVXInstr>,
                    public hostapi::IAutoSampler,
                    public hostapi::IInstrument2,
                    public hostapi::IDetector {
public:
    using HRESULT = plat::HRESULT;
    using BSTR = plat::BSTR;

    static constexpr plat::CLSID kClsid = CLSID_NQSVXInstr;
    static const plat::InterfaceEntry kInterfaces[6];
    static plat::ComModule& Module();
    static HRESULT UpdateRegistry(bool registering);
    static std::span<const plat::DispatchMember> DispatchMembers();

    CNQSVXInstr();
    ~CNQSVXInstr() override;
    HRESULT FinalConstruct() { return plat::S_OK; }
    void FinalRelease() {}

    // ---- IInstrument ----
    HRESULT Identify(BSTR address, int32_t unused) override;
    HRESULT RetrieveMethod(BSTR* method) override;
    HRESULT PrintMethod(BSTR method, BSTR configuration, hostapi::_InstrPrintType type, BSTR* printable) override;
    HRESULT SetupMethod(BSTR method, char arg1, char arg2, BSTR arg3) override;
    HRESULT SupplyMethodParameters(BSTR parameters) override;
    HRESULT PrintMethodParameters(BSTR parameters, hostapi::_InstrPrintType type, BSTR* printable) override;
    HRESULT AtMethodConditions(char* ready) override;
    HRESULT PrintFunction(BSTR function, BSTR arg, hostapi::_InstrPrintType type, BSTR* printable) override;
    HRESULT RunFunctions(BSTR functions) override;
    HRESULT EnableRun(char unused, float runTime) override;
    HRESULT TriggerMethod() override;
    HRESULT Stop(hostapi::_InstrStopType type) override;
    HRESULT Describe(hostapi::_InstrDescription* description, int16_t* count, plat::GUID** ids) override;
    HRESULT GetStatusDetail(hostapi::_InstrStatus* status, char* pending, BSTR* detail) override;
    HRESULT GetStatus(hostapi::_InstrStatus* status, char* pending) override;
    HRESULT GetErrorInfo(int32_t* count, hostapi::_InstrErrorInfo** errors) override;
    HRESULT ShowControlPanel(char show) override;
    HRESULT GetPostRunReport(BSTR* report) override;
    HRESULT PrintPostRunReport(BSTR report, hostapi::_InstrPrintType type, BSTR* printable) override;
    HRESULT GetConfiguration(BSTR* configuration) override;
    HRESULT PrintConfiguration(BSTR configuration, BSTR* printable) override;
    HRESULT GetFunctions(int32_t* count, hostapi::_InstrFunction** functions) override;
    HRESULT GetInstrumentImages(hostapi::_InstrImageType type, int32_t* size, hostapi::BYTE** image) override;
    HRESULT Terminate() override;
    HRESULT RequestExclusive(BSTR sampleSet, char* granted, BSTR* holder) override;
    HRESULT ReleaseExclusive() override;

    // ---- IInstrument2 ----
    HRESULT GetSolventRequired(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6) override;
    HRESULT SetSystemComponents(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
    HRESULT SetContext(int32_t a1) override;
    HRESULT SampleQueueChanged(int32_t count, hostapi::_InstrSampleRecord* sample,
                               int32_t samplesRemainingInSampletSet, int32_t samplesRemainingInQueue,
                               int32_t injectionsRemainingInSampletSet, int32_t injectionsRemainingInQueue) override;

    // ---- IAutoSampler ----
    HRESULT IsNumeric(char* supported, int32_t* capacity) override;
    HRESULT ValidateSampleParameters(int32_t a1, int32_t a2, BSTR vial, int32_t a4, char* valid) override;
    HRESULT SetBedLayout(int32_t a1) override;
    HRESULT GetBedLayout(int32_t a1) override;
    HRESULT DrawSample(float volume, BSTR vial, char nextVialGiven, int32_t unused, BSTR nextVial) override;
    HRESULT GetInjectReport(int32_t a1) override;

    // ---- IDetector ----
    HRESULT GetChannels(int32_t a1, int32_t* channels, int32_t* count) override;
    HRESULT SpecifyChannels(int32_t a1, int32_t a2) override;
    HRESULT GetData(int32_t a1, int32_t* data, int32_t a3) override;
    HRESULT SetDataFormat(int32_t a1) override;

    // ---- INQSVXInstr ----
    // Each first makes the library's resources current
    // (ScopedResourceModule(ControllerResources())), so look-ups read this
    // library or its language library.
    HRESULT get_SVXStatusDetail(BSTR* detail) override;
    HRESULT put_pressureUnit(BSTR unit) override;
    HRESULT get_controlPanelHTML(BSTR* page) override;

    // ---- operator messages (ErrorQueue.cpp) ----
    // Queues a message into the error queue and the report queue: `text`, or
    // the string of `messageId` when `text` is empty. False when it could not
    // be queued (written to the execution error log). Sets no mark.
    plat::BOOL PutErrorMessage(int32_t messageId, int32_t severity, std::wstring text);
    // Queues `message` by its id, writes its text as a trace line and, with
    // Mark::Yes, sets the failure mark.
    void Report(const OperatorMessage& message, Mark mark);
    // Clears the failure and reported marks.
    void ClearFailureMarks();

    // ---- for diagnostics and the tests (inline, so a test host may read them
    // through the object it created) ----
    const CNQXSVXSystemBase* System() const { return m_pSystem.get(); }
    bool FailureRaised() const { return m_bErrorRaised; }
    bool FailureReported() const { return m_bErrorReported; }
    int32_t InjectionCount() const { return m_nInjectionCount; }
    int16_t StatusCalls() const { return m_nStatusCalls; }
    bool SampleDrawn() const { return m_bSampleDrawn; }
    bool RunTriggered() const { return m_bRunTriggered; }
    bool Exclusive() const { return m_bExclusive != 0; }
    const std::wstring& SampleSet() const { return m_strSampleSet; }
    int16_t DrawnVial() const { return m_nDrawnVial; }
    int32_t MHEInjections() const { return m_nMHEInjections; }
    bool MHEMismatch() const { return m_bMHEMismatch; }
    bool VolumeCheckArmed() const { return m_bVolumeCheck; }
    int32_t LinkFailures() const { return m_nLinkFailures; }

private:
    // ---- the frame (HostFrame.h) ----
    template <class Body>
    HRESULT InFrame(const HostOp& op, Body&& body);
    HRESULT Idle(const HostOp& op);
    // The end of a method that an exception left.
    HRESULT FailFrame(const HostOp& op) noexcept;
    // One diagnosis-log line for this object's instrument.
    void Diagnose(const std::wstring& message, const std::wstring& function) const;
    std::wstring LogPrefix() const;
    void SetLogPrefix(std::wstring prefix);
    // SetupMethod's check of the sample set's injection volume (MethodSetup.cpp).
    void CheckInjectionVolume();

    std::unique_ptr<CNQXSVXSystemBase> m_pSystem;     // the instrument system object; none until Identify
    CErrorQueue m_errorQueue;                         // messages waiting for GetErrorInfo
    std::vector<_errorReportInfo> m_reportQueue;      // messages waiting for the post-run report
    bool m_bQueueChangeSeen = false;                  // SampleQueueChanged took the current sample's queue state
    int32_t m_nQueueCountDuringRun = 0;               // queue count reported while m_bQueueChangeSeen was set
    bool m_bSampleDrawn = false;                      // DrawSample handed a vial to the instrument
    bool m_bRunTriggered = false;                     // TriggerMethod started a run
    int16_t m_nStatusCalls = 0;                       // GetStatus calls since the last draw or trigger
    plat::BOOL m_bExclusive = 0;                      // the instrument is reserved by RequestExclusive
    int32_t m_nInjectionCount = 0;                    // injection count that InjectSample advances
    float m_fRunTime = 0.0f;                          // sample run time given to EnableRun
    std::wstring m_strSampleSet;                      // the sample set given to RequestExclusive
    std::wstring m_strLogPrefix;                      // the instrument's log prefix (under m_prefixGuard)
    int16_t m_nDrawnVial = 0;                         // vial number last drawn
    std::wstring m_strLastStatusXML;                  // last complete status text
    int32_t m_nLinkFailures = 0;                      // status polls in a row that could not reach the instrument
    int32_t m_nSampleInjections = 0;                  // injection count of the current sample
    int32_t m_nMHEInjections = 0;                     // the method's MHE injections; InjectSample's remaining count
    bool m_bMHEMismatch = false;                      // an MHE injection-count mismatch was reported
    int32_t m_nQueueCount = 0;                        // count of the last sample-queue change
    bool m_bNewSample = false;                        // the sample queue has moved to a new sample
    bool m_bMHEInProgress = false;                    // an MHE sample is being injected
    bool m_bErrorRaised = false;                      // failure mark: a failure's message is queued
    bool m_bErrorReported = false;                    // reported mark: GetErrorInfo handed out failures
    plat::Mutex m_statusMutex;                        // serialises the status reads; only inside m_methodLock
    float m_fSetVolume = 0.0f;                        // injection volume of the sample set
    int32_t m_nVolumeQueueCount = 0;                  // queue count that came with that volume
    std::wstring m_strSetVial;                        // vial text that came with that volume
    bool m_bVolumeCheck = false;                      // SetupMethod's volume check is due
    plat::RecursiveLock m_methodLock;                 // held by every host method for its whole run
    std::atomic<bool> m_bStopRequested{false};        // a Stop waits for the method lock (set outside it)

    mutable std::mutex m_prefixGuard;                 // the prefix is also read by idle methods, which take no lock
};
