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

// ---- Printing.cpp ----
HRESULT CNQSVXInstr::PrintMethod(BSTR, BSTR, _InstrPrintType, BSTR*) { return E_NOTIMPL; }  // Printing.cpp
HRESULT CNQSVXInstr::PrintPostRunReport(BSTR, _InstrPrintType, BSTR*) { return E_NOTIMPL; } // Printing.cpp
HRESULT CNQSVXInstr::PrintConfiguration(BSTR, BSTR*) { return E_NOTIMPL; }                  // Printing.cpp
// ---- end of Printing.cpp ----

// ---- Idle.cpp ----
HRESULT CNQSVXInstr::put_pressureUnit(BSTR) { return E_NOTIMPL; }                           // Idle.cpp
HRESULT CNQSVXInstr::get_controlPanelHTML(BSTR*) { return E_NOTIMPL; }                      // Idle.cpp
HRESULT CNQSVXInstr::GetChannels(int32_t, int32_t*, int32_t*) { return E_NOTIMPL; }         // Idle.cpp
HRESULT CNQSVXInstr::GetData(int32_t, int32_t*, int32_t) { return E_NOTIMPL; }              // Idle.cpp
HRESULT CNQSVXInstr::RetrieveMethod(BSTR*) { return E_NOTIMPL; }                            // Idle.cpp
HRESULT CNQSVXInstr::SupplyMethodParameters(BSTR) { return E_NOTIMPL; }                     // Idle.cpp
HRESULT CNQSVXInstr::PrintMethodParameters(BSTR, _InstrPrintType, BSTR*) { return E_NOTIMPL; } // Idle.cpp
HRESULT CNQSVXInstr::PrintFunction(BSTR, BSTR, _InstrPrintType, BSTR*) { return E_NOTIMPL; } // Idle.cpp
HRESULT CNQSVXInstr::RunFunctions(BSTR) { return E_NOTIMPL; }                               // Idle.cpp
HRESULT CNQSVXInstr::ShowControlPanel(char) { return E_NOTIMPL; }                           // Idle.cpp
HRESULT CNQSVXInstr::GetFunctions(int32_t*, _InstrFunction**) { return E_NOTIMPL; }         // Idle.cpp
HRESULT CNQSVXInstr::GetInstrumentImages(_InstrImageType, int32_t*, BYTE**) { return E_NOTIMPL; } // Idle.cpp
HRESULT CNQSVXInstr::GetSolventRequired(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) // Idle.cpp
{
    return E_NOTIMPL;
}
HRESULT CNQSVXInstr::SetSystemComponents(int32_t, int32_t, int32_t, int32_t) { return E_NOTIMPL; } // Idle.cpp
HRESULT CNQSVXInstr::SetContext(int32_t) { return E_NOTIMPL; }                              // Idle.cpp
HRESULT CNQSVXInstr::SetBedLayout(int32_t) { return E_NOTIMPL; }                            // Idle.cpp
HRESULT CNQSVXInstr::GetBedLayout(int32_t) { return E_NOTIMPL; }                            // Idle.cpp
HRESULT CNQSVXInstr::GetInjectReport(int32_t) { return E_NOTIMPL; }                         // Idle.cpp
HRESULT CNQSVXInstr::SpecifyChannels(int32_t, int32_t) { return E_NOTIMPL; }                // Idle.cpp
HRESULT CNQSVXInstr::SetDataFormat(int32_t) { return E_NOTIMPL; }                           // Idle.cpp
// ---- end of Idle.cpp ----
