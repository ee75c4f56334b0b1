// DriverSession: one driver object as the data system holds it: created by
// ProgID, its host interfaces, and the collection of its operator messages.
#pragma once

#include <string>
#include <vector>

#include "host/Progress.h"
#include "hostapi/HostInterfaces.h"
#include "platform/Com.h"

namespace svxhost {

inline constexpr wchar_t kDriverProgId[] = L"SVXInstrument.NQSVXInstr";

struct OperatorMessage {
    int32_t severity = 0;
    int32_t id = 0;
    std::wstring text;
};

class CDriverSession {
public:
    explicit CDriverSession(CProgress& progress) : m_progress(progress) {}

    // Creates the driver by ProgID; false with `*error` set when it cannot.
    bool Create(std::string* error);

    hostapi::IInstrument2* Instrument() const { return m_instrument.Get(); }
    hostapi::IAutoSampler* Sampler() const { return m_sampler.Get(); }
    plat::IDispatch* Automation() const { return m_automation.Get(); }

    // GetErrorInfo: every message waiting, told to the progress as it comes.
    std::vector<OperatorMessage> CollectMessages();
    // All messages collected so far.
    const std::vector<OperatorMessage>& Messages() const { return m_messages; }
    int FailureCount() const;

    // A property of the driver's automation interface read through Invoke.
    plat::HRESULT GetProperty(plat::DISPID id, std::wstring& out);
    plat::HRESULT PutProperty(plat::DISPID id, const std::wstring& value);

private:
    CProgress& m_progress;
    plat::ComPtr<hostapi::IInstrument2> m_instrument;
    plat::ComPtr<hostapi::IAutoSampler> m_sampler;
    plat::ComPtr<plat::IDispatch> m_automation;
    std::vector<OperatorMessage> m_messages;
};

}  // namespace svxhost
