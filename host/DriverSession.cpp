/*
 * Creates the driver's COM object, holds three interfaces of it, fetches its waiting operator
 * messages and reads or writes its automation properties. Create has to succeed first: with the
 * pointers still empty, CollectMessages returns an empty list and the property calls return
 * E_POINTER. Each collected message goes to the progress, to the caller and into m_messages, which
 * FailureCount later reads.
 */
#include "host/DriverSession.h"

#include "platform/Registry.h"
#include "platform/Text.h"

namespace svxhost {

bool CDriverSession::Create(std::string* error) {
    plat::CLSID clsid;
    // hr carries the first failure through the chain, since each later step runs only after a
    // success.
    plat::HRESULT hr = plat::CLSIDFromProgID(kDriverProgId, &clsid);
    if (plat::SUCCEEDED(hr))
        hr = plat::CoCreateInstance(clsid, nullptr, 0x17, hostapi::IID_IInstrument2,
                                    m_instrument.PutVoid());
    if (plat::SUCCEEDED(hr)) hr = m_instrument.As(m_sampler);
    if (plat::SUCCEEDED(hr)) hr = m_instrument.As(m_automation);
    if (plat::FAILED(hr)) {
        // The registry file is looked at first, because setup refuses an unusable one and the
        // advice to run it would lead nowhere.
        if (error && plat::reg::CheckFile() != plat::reg::Status::Ok)
            *error = "the registry file cannot be used: " + plat::ToUtf8(plat::reg::LastError());
        else if (error)
            *error = "the driver \"SVXInstrument.NQSVXInstr\" cannot be created (" +
                     plat::ToUtf8(plat::FormatHResult(hr)) + "); run 'svxhost setup' first";
        return false;
    }
    return true;
}

std::vector<OperatorMessage> CDriverSession::CollectMessages() {
    std::vector<OperatorMessage> got;
    if (!m_instrument) return got;
    int32_t count = 0;
    hostapi::_InstrErrorInfo* errors = nullptr;
    if (plat::FAILED(m_instrument->GetErrorInfo(&count, &errors))) return got;
    for (int32_t i = 0; errors && i < count; ++i) {
        OperatorMessage message{errors[i].severity, errors[i].messageId,
                                errors[i].text ? std::wstring(errors[i].text, plat::SysStringLen(errors[i].text))
                                               : std::wstring()};
        // The caller owns what GetErrorInfo returns: each text is copied above and then freed, the
        // array after the loop.
        plat::SysFreeString(errors[i].text);
        m_progress.Message(message.severity, message.id, message.text);
        got.push_back(message);
        m_messages.push_back(std::move(message));
    }
    plat::CoTaskMemFree(errors);
    return got;
}

int CDriverSession::FailureCount() const {
    int failures = 0;
    // Each comparison adds 0 or 1: severities 2, 3 and 4 give 2.
    for (const OperatorMessage& message : m_messages) failures += message.severity >= 3;
    return failures;
}

plat::HRESULT CDriverSession::GetProperty(plat::DISPID id, std::wstring& out) {
    if (!m_automation) return plat::E_POINTER;
    plat::DISPPARAMS none;
    plat::VARIANT result;
    const plat::HRESULT hr = m_automation->Invoke(id, plat::GUID_NULL, 0, plat::DISPATCH_PROPERTYGET,
                                                  &none, &result, nullptr, nullptr);
    // `out` keeps its old value when the result is not text, even though hr reports success.
    if (plat::SUCCEEDED(hr) && result.vt == plat::VT_BSTR && result.bstrVal)
        out.assign(result.bstrVal, plat::SysStringLen(result.bstrVal));
    plat::VariantClear(&result);
    return hr;
}

plat::HRESULT CDriverSession::PutProperty(plat::DISPID id, const std::wstring& value) {
    if (!m_automation) return plat::E_POINTER;
    plat::VARIANT argument;
    argument.vt = plat::VT_BSTR;
    argument.bstrVal = plat::SysAllocString(value);
    // Invoke expects the new value of a property put as an argument named DISPID_PROPERTYPUT.
    plat::DISPID named = plat::DISPID_PROPERTYPUT;
    plat::DISPPARAMS params{&argument, &named, 1, 1};
    const plat::HRESULT hr = m_automation->Invoke(id, plat::GUID_NULL, 0, plat::DISPATCH_PROPERTYPUT,
                                                  &params, nullptr, nullptr, nullptr);
    plat::VariantClear(&argument);
    return hr;
}

}  // namespace svxhost
