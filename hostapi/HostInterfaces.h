// The data system's instrument interfaces, records and enumerations.
//
// The host defines these; the driver object, the print-report object and the
// method editor implement them, and the stand-in host calls them. Slot order is
// the host's: a vtable built from these declarations matches the host's layout
// slot for slot (IUnknown's three methods first, no destructor in any slot; the
// vtable test in host/tests pins it). Every 32-bit `long` and `int`
// of the host is int32_t here; `char` is the host's 8-bit char.
//
// Arguments that the host passes but the implementations never examine are
// declared as 32-bit values (or pointers where they are out-parameters), which
// is all any implementation here may rely on.
#pragma once

#include <cstdint>

#include "platform/Com.h"

namespace hostapi {

using plat::BSTR;
using plat::GUID;
using plat::HRESULT;
using plat::IID;
using BYTE = uint8_t;

// ---- enumerations (32-bit; the member names are not the host's) ----
enum _InstrStatus : int32_t {};     // carries the driver's run-state number unchanged
enum _InstrStopType : int32_t {};   // 0 and 1 ask the instrument to stop
enum _InstrPrintType : int32_t {};  // passed on unexamined
enum _InstrImageType : int32_t {};  // unexamined

// ---- records ----
// Five texts, two integers, a flag, an integer, three texts.
struct _InstrDescription {
    BSTR text0;
    BSTR text1;
    BSTR text2;
    BSTR text3;
    BSTR text4;
    int32_t value0;
    int32_t value1;
    char flag;
    int32_t value2;
    BSTR text5;
    BSTR text6;
    BSTR text7;
};

// One operator message handed to the host by GetErrorInfo.
struct _InstrErrorInfo {
    int32_t severity;   // 1 advice, 2 invalid parameter, 3 failure
    int32_t messageId;  // id in the controller's string table; 0: the text says it all
    BSTR text;
};

// Never touched by the implementations here (16 bytes on the host).
struct _InstrFunction {
    int32_t reserved[4];
};

// The sample record that SampleQueueChanged carries, as far as the driver reads it.
struct _InstrSampleRecord {
    int32_t injections;      // number of injections of the current sample
    float volume;            // the sample set's injection volume, microlitres
    const wchar_t* vial;     // the vial position text
};

// ---- IInstrument: slots 3 to 28 ----
class IInstrument : public plat::IUnknown {
public:
    static constexpr IID kIid = plat::MakeGuid("{50ACE46A-C534-11D3-B8A2-005004D392BA}");
    virtual HRESULT Identify(BSTR address, int32_t unused) = 0;
    virtual HRESULT RetrieveMethod(BSTR* method) = 0;
    virtual HRESULT PrintMethod(BSTR method, BSTR configuration, _InstrPrintType type,
                                BSTR* printable) = 0;
    virtual HRESULT SetupMethod(BSTR method, char arg1, char arg2, BSTR arg3) = 0;
    virtual HRESULT SupplyMethodParameters(BSTR parameters) = 0;
    virtual HRESULT PrintMethodParameters(BSTR parameters, _InstrPrintType type,
                                          BSTR* printable) = 0;
    virtual HRESULT AtMethodConditions(char* ready) = 0;
    virtual HRESULT PrintFunction(BSTR function, BSTR arg, _InstrPrintType type,
                                  BSTR* printable) = 0;
    virtual HRESULT RunFunctions(BSTR functions) = 0;
    virtual HRESULT EnableRun(char unused, float runTime) = 0;
    virtual HRESULT TriggerMethod() = 0;
    virtual HRESULT Stop(_InstrStopType type) = 0;
    virtual HRESULT Describe(_InstrDescription* description, int16_t* count, GUID** ids) = 0;
    virtual HRESULT GetStatusDetail(_InstrStatus* status, char* pending, BSTR* detail) = 0;
    virtual HRESULT GetStatus(_InstrStatus* status, char* pending) = 0;
    virtual HRESULT GetErrorInfo(int32_t* count, _InstrErrorInfo** errors) = 0;
    virtual HRESULT ShowControlPanel(char show) = 0;
    virtual HRESULT GetPostRunReport(BSTR* report) = 0;
    virtual HRESULT PrintPostRunReport(BSTR report, _InstrPrintType type, BSTR* printable) = 0;
    virtual HRESULT GetConfiguration(BSTR* configuration) = 0;
    virtual HRESULT PrintConfiguration(BSTR configuration, BSTR* printable) = 0;
    virtual HRESULT GetFunctions(int32_t* count, _InstrFunction** functions) = 0;
    virtual HRESULT GetInstrumentImages(_InstrImageType type, int32_t* size, BYTE** image) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT RequestExclusive(BSTR sampleSet, char* granted, BSTR* holder) = 0;
    virtual HRESULT ReleaseExclusive() = 0;

protected:
    ~IInstrument() = default;
};

// ---- IInstrument2: IInstrument's 26 slots, then 29 to 32 ----
class IInstrument2 : public IInstrument {
public:
    static constexpr IID kIid = plat::MakeGuid("{B207B5BD-7003-47E8-807C-3ACB7DC7C352}");
    virtual HRESULT GetSolventRequired(int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                       int32_t a5, int32_t a6) = 0;
    virtual HRESULT SetSystemComponents(int32_t a1, int32_t a2, int32_t a3, int32_t a4) = 0;
    virtual HRESULT SetContext(int32_t a1) = 0;
    virtual HRESULT SampleQueueChanged(int32_t count, _InstrSampleRecord* sample,
                                       int32_t samplesRemainingInSampletSet,
                                       int32_t samplesRemainingInQueue,
                                       int32_t injectionsRemainingInSampletSet,
                                       int32_t injectionsRemainingInQueue) = 0;

protected:
    ~IInstrument2() = default;
};

// ---- IAutoSampler: slots 3 to 8 ----
class IAutoSampler : public plat::IUnknown {
public:
    static constexpr IID kIid = plat::MakeGuid("{50ACE46E-C534-11D3-B8A2-005004D392BA}");
    virtual HRESULT IsNumeric(char* supported, int32_t* capacity) = 0;
    virtual HRESULT ValidateSampleParameters(int32_t a1, int32_t a2, BSTR vial, int32_t a4,
                                             char* valid) = 0;
    virtual HRESULT SetBedLayout(int32_t a1) = 0;
    virtual HRESULT GetBedLayout(int32_t a1) = 0;
    virtual HRESULT DrawSample(float volume, BSTR vial, char nextVialGiven, int32_t unused,
                               BSTR nextVial) = 0;
    virtual HRESULT GetInjectReport(int32_t a1) = 0;

protected:
    ~IAutoSampler() = default;
};

// ---- IDetector: slots 3 to 6 ----
class IDetector : public plat::IUnknown {
public:
    static constexpr IID kIid = plat::MakeGuid("{50ACE46C-C534-11D3-B8A2-005004D392BA}");
    virtual HRESULT GetChannels(int32_t a1, int32_t* channels, int32_t* count) = 0;
    virtual HRESULT SpecifyChannels(int32_t a1, int32_t a2) = 0;
    virtual HRESULT GetData(int32_t a1, int32_t* data, int32_t a3) = 0;
    virtual HRESULT SetDataFormat(int32_t a1) = 0;

protected:
    ~IDetector() = default;
};

// ---- IEditManager: slots 7 to 11 after IDispatch ----
class IEditManager : public plat::IDispatch {
public:
    static constexpr IID kIid = plat::MakeGuid("{E144DB40-D904-11D3-B8AA-005004D392BA}");
    virtual HRESULT EditMethod(BSTR name, BSTR method, BSTR configuration, int32_t noContainer,
                               int32_t* result) = 0;
    virtual HRESULT EditFunction(int16_t function, BSTR arg1, BSTR arg2, int32_t arg3,
                                 int32_t* result) = 0;
    virtual HRESULT CancelEdit(int32_t unused) = 0;
    virtual HRESULT ValidateAndReturn(int32_t unused, BSTR* method) = 0;
    virtual HRESULT IsModified(int32_t* modified) = 0;

protected:
    ~IEditManager() = default;
};

inline constexpr IID IID_IInstrument = IInstrument::kIid;
inline constexpr IID IID_IInstrument2 = IInstrument2::kIid;
inline constexpr IID IID_IAutoSampler = IAutoSampler::kIid;
inline constexpr IID IID_IDetector = IDetector::kIid;
inline constexpr IID IID_IEditManager = IEditManager::kIid;

}  // namespace hostapi
