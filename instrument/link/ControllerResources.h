// The instrument controller's own (English) string table: instrument state names
// and report texts (5001..5033), operator messages (10000..10315) and the
// control-panel labels (20000..20014). A language library loaded into the module
// replaces these texts for every later look-up.
#pragma once

#include <cstdint>

#include "platform/Resources.h"

namespace svxres {

// String ids the link uses by name.
constexpr uint32_t kStateNameBase = 5001;       // + state code 0..26
constexpr uint32_t kRunTimeFormat = 5032;       // "RunTime  %.1f"
constexpr uint32_t kVolumeMismatch = 5033;
constexpr uint32_t kPanelTitle = 20000;
constexpr uint32_t kPanelCurrentVial = 20001;
constexpr uint32_t kPanelPressureUnit = 20002;
constexpr uint32_t kPanelPsi = 20003;
constexpr uint32_t kPanelKPa = 20004;
constexpr uint32_t kPanelCarrierPressure = 20005;
constexpr uint32_t kPanelVialPressure = 20006;
constexpr uint32_t kPanelOvenTemperature = 20007;
constexpr uint32_t kPanelNeedleTemperature = 20008;
constexpr uint32_t kPanelTransferLineTemperature = 20009;
constexpr uint32_t kPanelTrapTemperature = 20010;
constexpr uint32_t kPanelPII = 20011;
constexpr uint32_t kPanelStatus = 20012;
constexpr uint32_t kPanelMinutes = 20013;
constexpr uint32_t kPanelDegreesC = 20014;

}  // namespace svxres

// The controller module ("SVXInstrument"), created on first use.
plat::ResourceModule& ControllerResources();

// A text of the controller's table (the language library's when one is loaded
// into ControllerResources()); "" when the id has no text.
std::wstring ControllerString(uint32_t id);
