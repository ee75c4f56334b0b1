// Method and configuration texts shared by the document tests.
#pragma once

#include <string>

namespace svxxmltest {

// A method with every item set and two timed relay events, as the documents
// write it.
inline const std::wstring kFullMethod =
    L"<HSMethod>"
    L"<RunVial><FirstVial>1</FirstVial><LastVial>110</LastVial></RunVial>"
    L"<Temperatures><Needle>150</Needle><VialOven>80</VialOven><TransferLine>160</TransferLine>"
    L"<TrapHi>280</TrapHi><TrapLo>40</TrapLo><TrackOvenStatus>0</TrackOvenStatus></Temperatures>"
    L"<Times><GCCycle>30.0</GCCycle><Thermostat>15.0</Thermostat><Inject>0.05</Inject>"
    L"<InjectVolume>1.00</InjectVolume><DryPurge>5.0</DryPurge><TrapHold>5.0</TrapHold>"
    L"<Withdraw>0.2</Withdraw><Desorb>0.5</Desorb><Pressurize>1.0</Pressurize>"
    L"<NumberOfCycle>1</NumberOfCycle><TrapPressurize>1.0</TrapPressurize><Decay>0.5</Decay>"
    L"<EventRelays><EventRelay><Time>0.50</Time><Relay>1</Relay><Status>1</Status></EventRelay>"
    L"<EventRelay><Time>1.00</Time><Relay>2</Relay><Status>0</Status></EventRelay></EventRelays></Times>"
    L"<Options><InjectionMode>0</InjectionMode><HSMode>1</HSMode><InjectionNumber>1</InjectionNumber>"
    L"<ShakerStatus>0</ShakerStatus><InternalStandardStatus>0</InternalStandardStatus>"
    L"<HighPressureInjectStatus>0</HighPressureInjectStatus><DryPurgeStatus>1</DryPurgeStatus>"
    L"<OutletSplitStatus>0</OutletSplitStatus><VialVentStatus>1</VialVentStatus>"
    L"<EconomyModeStatus>0</EconomyModeStatus></Options>"
    L"<Pneumatics><Column>25.0</Column><Injection>25.0</Injection><Vial>25.0</Vial>"
    L"<PneuDesorb>25.0</PneuDesorb></Pneumatics>"
    L"<InstrInfo><Name>HS Heron</Name><SerialNo>SN-1042</SerialNo><FirmwareVersion>2.10</FirmwareVersion></InstrInfo>"
    L"<Accessories><TrapStatus>1</TrapStatus><PPCStatus>1</PPCStatus><ShakerStatus>0</ShakerStatus>"
    L"<InternalStdStatus>0</InternalStdStatus><EventRelays_BCDStatus>1</EventRelays_BCDStatus>"
    L"<VialPressSensorStatus>1</VialPressSensorStatus></Accessories>"
    L"<Config><CarrierGas>0</CarrierGas><PressureUnit>1</PressureUnit><ColumnFlowRate>20</ColumnFlowRate>"
    L"<HeatRate>40</HeatRate><MaxTrapTemp>350</MaxTrapTemp></Config>"
    L"<Setup><StopOnVialErrorStatus>1</StopOnVialErrorStatus><PriorityVials>0</PriorityVials><Alarm>1</Alarm>"
    L"<VentTime>0.5</VentTime><EconomyModeStatus>0</EconomyModeStatus><ActiveDuration>60</ActiveDuration>"
    L"<IdleTime>30</IdleTime><WakeUpDay>1</WakeUpDay><WakeUpTime>07:30</WakeUpTime></Setup>"
    L"<DateTime><Date>2023-03-07</Date><InstrTime>09:05:03</InstrTime></DateTime>"
    L"<ControlStatus><VialsCtrl>1</VialsCtrl><TemperaturesCtrl>63</TemperaturesCtrl><TimesCtrl>4095</TimesCtrl>"
    L"<OptionsCtrl>1023</OptionsCtrl><PneumaticsCtrl>15</PneumaticsCtrl><AccessoriesCtrl>0</AccessoriesCtrl>"
    L"<ConfigCtrl>0</ConfigCtrl><SetupCtrl>0</SetupCtrl></ControlStatus>"
    L"</HSMethod>";

// A new method document, written at once.
inline const std::wstring kFreshMethod =
    L"<HSMethod><RunVial><FirstVial></FirstVial><LastVial></LastVial></RunVial>"
    L"<Temperatures></Temperatures><Times><EventRelays></EventRelays></Times><Options></Options>"
    L"<Pneumatics></Pneumatics><InstrInfo></InstrInfo><Accessories></Accessories><Config></Config>"
    L"<Setup></Setup><DateTime></DateTime>"
    L"<ControlStatus><VialsCtrl></VialsCtrl><TemperaturesCtrl></TemperaturesCtrl><TimesCtrl></TimesCtrl>"
    L"<OptionsCtrl></OptionsCtrl><PneumaticsCtrl></PneumaticsCtrl><AccessoriesCtrl></AccessoriesCtrl>"
    L"<ConfigCtrl></ConfigCtrl><SetupCtrl></SetupCtrl></ControlStatus></HSMethod>";

// The configuration sections of kFullMethod as a configuration document.
inline const std::wstring kFullConfig =
    L"<HSConfiguration>"
    L"<InstrInfo><Name>HS Heron</Name><SerialNo>SN-1042</SerialNo><FirmwareVersion>2.10</FirmwareVersion></InstrInfo>"
    L"<Accessories><TrapStatus>1</TrapStatus><PPCStatus>1</PPCStatus><ShakerStatus>0</ShakerStatus>"
    L"<InternalStdStatus>0</InternalStdStatus><EventRelays_BCDStatus>1</EventRelays_BCDStatus>"
    L"<VialPressSensorStatus>1</VialPressSensorStatus></Accessories>"
    L"<Config><CarrierGas>0</CarrierGas><PressureUnit>1</PressureUnit><ColumnFlowRate>20</ColumnFlowRate>"
    L"<HeatRate>40</HeatRate><MaxTrapTemp>350</MaxTrapTemp></Config>"
    L"<Setup><StopOnVialErrorStatus>1</StopOnVialErrorStatus><PriorityVials>0</PriorityVials><Alarm>1</Alarm>"
    L"<VentTime>0.5</VentTime><EconomyModeStatus>0</EconomyModeStatus><ActiveDuration>60</ActiveDuration>"
    L"<IdleTime>30</IdleTime><WakeUpDay>1</WakeUpDay><WakeUpTime>07:30</WakeUpTime></Setup>"
    L"<DateTime><Date>2023-03-07</Date><InstrTime>09:05:03</InstrTime></DateTime>"
    L"</HSConfiguration>";

// A configuration document with no item set: the same five sections in the same order as
// kFullConfig, all empty. Unlike kFreshMethod, it has no child elements inside any section.
inline const std::wstring kFreshConfig =
    L"<HSConfiguration><InstrInfo></InstrInfo><Accessories></Accessories><Config></Config>"
    L"<Setup></Setup><DateTime></DateTime></HSConfiguration>";

// `text` with the first element `name` (and everything in it) removed.
inline std::wstring WithoutElement(const std::wstring& text, const std::wstring& name) {
    // The brackets are part of the search, so "Time" does not stop at Times or TimesCtrl. A start
    // tag with attributes would not be found. Where a name occurs more than once, only the first
    // one counts: ShakerStatus in kFullMethod is the one under Options, not the one under
    // Accessories.
    const size_t start = text.find(L"<" + name + L">");
    const std::wstring close = L"</" + name + L">";
    // Searching from `start` skips end tags that lie before the element. If the start tag was not
    // found, `start` is npos and this search gives npos as well. The first end tag after the start
    // is taken, so an element nested in another of the same name would be cut at the inner end
    // tag.
    const size_t end = text.find(close, start);
    // A name that does not occur returns the text unchanged and without any signal, so a misspelt
    // name in a test leaves the full document in place.
    if (start == std::wstring::npos || end == std::wstring::npos) return text;
    // For FirstVial in kFullMethod, `start` is 19 and `end` is 31, and the end tag has 12
    // characters. The result joins the first 19 characters to everything from 43 on, so LastVial
    // directly follows the start tag of RunVial.
    return text.substr(0, start) + text.substr(end + close.size());
}

// `text` with the text of the first element `name` replaced by `value`.
inline std::wstring WithValue(const std::wstring& text, const std::wstring& name, const std::wstring& value) {
    // Kept as a variable because its length is needed again below to find where the old value
    // begins.
    const std::wstring open = L"<" + name + L">";
    const size_t start = text.find(open);
    const size_t end = text.find(L"</" + name + L">", start);
    // As in WithoutElement, a missing element means an unchanged copy, so the value is not added
    // anywhere.
    if (start == std::wstring::npos || end == std::wstring::npos) return text;
    // The end tag stays in the tail, so its length is not skipped here. For LastVial in
    // kFullMethod, `start` is 43, the tag has 10 characters and `end` is 56: the old 110 at 53 to
    // 55 gives way to `value`. The value goes in as it stands, so a caller has to write "&" or "<"
    // as an entity to keep the text well formed. An empty value leaves an empty element, which
    // differs from the missing one that WithoutElement produces.
    return text.substr(0, start + open.size()) + value + text.substr(end);
}

}  // namespace svxxmltest
