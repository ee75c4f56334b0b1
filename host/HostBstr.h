// HostBstr: a BSTR that the host owns and frees, as the data system keeps the
// texts that the driver hands out.
#pragma once

#include <string>
#include <string_view>

#include "platform/Com.h"

namespace svxhost {

class CHostBstr {
public:
    CHostBstr() = default;
    explicit CHostBstr(std::wstring_view text) : m_p(plat::SysAllocString(text)) {}
    ~CHostBstr() { plat::SysFreeString(m_p); }
    CHostBstr(const CHostBstr&) = delete;
    CHostBstr& operator=(const CHostBstr&) = delete;

    plat::BSTR Get() const { return m_p; }
    // The address for an out-argument; frees what it held.
    plat::BSTR* Put() {
        plat::SysFreeString(m_p);
        m_p = nullptr;
        return &m_p;
    }
    std::wstring Text() const { return m_p ? std::wstring(m_p, plat::SysStringLen(m_p)) : L""; }

private:
    plat::BSTR m_p = nullptr;
};

}  // namespace svxhost
