// Host methods not built yet. Each answers E_NOTIMPL until its concern file
// takes it over; the groups below are those files, so that each can be removed
// as one block.
#include "NQSVXInstr.h"

using namespace plat;
using namespace hostapi;

// ---- Status.cpp ----
HRESULT CNQSVXInstr::GetStatus(_InstrStatus*, char*) { return E_NOTIMPL; }                   // Status.cpp
HRESULT CNQSVXInstr::GetStatusDetail(_InstrStatus*, char*, BSTR*) { return E_NOTIMPL; }      // Status.cpp
HRESULT CNQSVXInstr::get_SVXStatusDetail(BSTR*) { return E_NOTIMPL; }                       // Status.cpp
// ---- end of Status.cpp ----

// ---- MethodSetup.cpp ----
HRESULT CNQSVXInstr::SetupMethod(BSTR, char, char, BSTR) { return E_NOTIMPL; }              // MethodSetup.cpp
// ---- end of MethodSetup.cpp ----

// ---- Runs.cpp ----
HRESULT CNQSVXInstr::EnableRun(char, float) { return E_NOTIMPL; }                           // Runs.cpp
HRESULT CNQSVXInstr::TriggerMethod() { return E_NOTIMPL; }                                  // Runs.cpp
HRESULT CNQSVXInstr::Stop(_InstrStopType) { return E_NOTIMPL; }                             // Runs.cpp
HRESULT CNQSVXInstr::IsNumeric(char*, int32_t*) { return E_NOTIMPL; }                       // Runs.cpp
HRESULT CNQSVXInstr::ValidateSampleParameters(int32_t, int32_t, BSTR, int32_t, char*)       // Runs.cpp
{
    return E_NOTIMPL;
}
HRESULT CNQSVXInstr::DrawSample(float, BSTR, char, int32_t, BSTR) { return E_NOTIMPL; }     // Runs.cpp
HRESULT CNQSVXInstr::SampleQueueChanged(int32_t, _InstrSampleRecord*, int32_t, int32_t,     // Runs.cpp
                                        int32_t, int32_t)
{
    return E_NOTIMPL;
}
// ---- end of Runs.cpp ----

// ---- Exclusive.cpp ----
HRESULT CNQSVXInstr::RequestExclusive(BSTR, char*, BSTR*) { return E_NOTIMPL; }             // Exclusive.cpp
HRESULT CNQSVXInstr::ReleaseExclusive() { return E_NOTIMPL; }                               // Exclusive.cpp
// ---- end of Exclusive.cpp ----

// ---- Configuration.cpp ----
HRESULT CNQSVXInstr::GetConfiguration(BSTR*) { return E_NOTIMPL; }                          // Configuration.cpp
HRESULT CNQSVXInstr::GetPostRunReport(BSTR*) { return E_NOTIMPL; }                          // Configuration.cpp
HRESULT CNQSVXInstr::Describe(_InstrDescription*, int16_t*, GUID**) { return E_NOTIMPL; }   // Configuration.cpp
// ---- end of Configuration.cpp ----
