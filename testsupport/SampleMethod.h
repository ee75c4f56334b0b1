// A method text with every item set, shared by the instrument link's tests and
// benchmarks: vials 1 to 3, constant mode, 1.00 ml, every ControlStatus bit set.
#pragma once

namespace svxtest {

// Gives tests one complete method document as a wide string literal; adjacent pieces join at
// compile time, so the text has no whitespace between elements. Child names have to match the name
// tables of the section classes, since an element not found there is simply not read. The masks
// under ControlStatus follow the item counts: 6 temperatures give 2^6 - 1 = 63, 12 times without
// EventRelays give 4095, 10 options give 1023 and 4 pressures give 15. Adding an item to one of
// these sections therefore means widening its mask too. EventRelays is present but empty, so the
// sample carries no relay events.
inline constexpr const wchar_t kSampleMethod[] =
    L"<HSMethod>"
    L"<RunVial><FirstVial>1</FirstVial><LastVial>3</LastVial></RunVial>"
    L"<Temperatures><Needle>150</Needle><VialOven>80</VialOven><TransferLine>160</TransferLine>"
    L"<TrapHi>280</TrapHi><TrapLo>40</TrapLo><TrackOvenStatus>0</TrackOvenStatus></Temperatures>"
    L"<Times><GCCycle>30.0</GCCycle><Thermostat>15.0</Thermostat><Inject>0.05</Inject>"
    L"<InjectVolume>1.00</InjectVolume><DryPurge>5.0</DryPurge><TrapHold>5.0</TrapHold>"
    L"<Withdraw>0.2</Withdraw><Desorb>0.5</Desorb><Pressurize>1.0</Pressurize>"
    L"<NumberOfCycle>1</NumberOfCycle><TrapPressurize>1.0</TrapPressurize><Decay>0.5</Decay>"
    L"<EventRelays></EventRelays></Times>"
    L"<Options><InjectionMode>0</InjectionMode><HSMode>0</HSMode><InjectionNumber>1</InjectionNumber>"
    L"<ShakerStatus>0</ShakerStatus><InternalStandardStatus>0</InternalStandardStatus>"
    L"<HighPressureInjectStatus>0</HighPressureInjectStatus><DryPurgeStatus>1</DryPurgeStatus>"
    L"<OutletSplitStatus>0</OutletSplitStatus><VialVentStatus>1</VialVentStatus>"
    L"<EconomyModeStatus>0</EconomyModeStatus></Options>"
    L"<Pneumatics><Column>25.0</Column><Injection>25.0</Injection><Vial>25.0</Vial>"
    L"<PneuDesorb>25.0</PneuDesorb></Pneumatics>"
    L"<InstrInfo><Name>HS Heron</Name><SerialNo>HSH10042</SerialNo><FirmwareVersion>2.10</FirmwareVersion></InstrInfo>"
    L"<Accessories><TrapStatus>1</TrapStatus><PPCStatus>1</PPCStatus><ShakerStatus>0</ShakerStatus>"
    L"<InternalStdStatus>0</InternalStdStatus><EventRelays_BCDStatus>0</EventRelays_BCDStatus>"
    L"<VialPressSensorStatus>1</VialPressSensorStatus></Accessories>"
    L"<Config><CarrierGas>0</CarrierGas><PressureUnit>1</PressureUnit><ColumnFlowRate>20</ColumnFlowRate>"
    L"<HeatRate>0</HeatRate><MaxTrapTemp>350</MaxTrapTemp></Config>"
    L"<Setup><StopOnVialErrorStatus>1</StopOnVialErrorStatus><PriorityVials>0</PriorityVials><Alarm>1</Alarm>"
    L"<VentTime>0.5</VentTime><EconomyModeStatus>0</EconomyModeStatus><ActiveDuration>60</ActiveDuration>"
    L"<IdleTime>30</IdleTime><WakeUpDay>1</WakeUpDay><WakeUpTime>07:30</WakeUpTime></Setup>"
    L"<DateTime><Date>26/01/01</Date><InstrTime>00:00:00</InstrTime></DateTime>"
    L"<ControlStatus><VialsCtrl>1</VialsCtrl><TemperaturesCtrl>63</TemperaturesCtrl><TimesCtrl>4095</TimesCtrl>"
    L"<OptionsCtrl>1023</OptionsCtrl><PneumaticsCtrl>15</PneumaticsCtrl><AccessoriesCtrl>0</AccessoriesCtrl>"
    L"<ConfigCtrl>0</ConfigCtrl><SetupCtrl>0</SetupCtrl></ControlStatus>"
    L"</HSMethod>";

}  // namespace svxtest
