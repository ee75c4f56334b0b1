// The identifiers of the SVXInstrument type library and the driver's own dual
// automation interface INQSVXInstr, as the type library describes them.
#pragma once

#include "platform/Com.h"

inline constexpr plat::GUID LIBID_SVXInstrumentLib = plat::MakeGuid("{24694652-9916-48D3-8D18-78EBA48AF927}");
inline constexpr plat::CLSID CLSID_NQSVXInstr = plat::MakeGuid("{C2226051-4AD7-4A12-9C37-0F53A35EBCFA}");
inline constexpr plat::IID IID_INQSVXInstr = plat::MakeGuid("{FEAEBE61-5CED-456E-8252-046D1A770E5F}");

// Dispatch ids of INQSVXInstr's properties.
inline constexpr plat::DISPID kDispidSVXStatusDetail = 1;   // read
inline constexpr plat::DISPID kDispidPressureUnit = 2;      // write
inline constexpr plat::DISPID kDispidControlPanelHTML = 3;  // read

// The control panel's interface: the status detail, the pressure unit of the
// status detail and the panel page.
class INQSVXInstr : public plat::IDispatch {
public:
    static constexpr plat::IID kIid = IID_INQSVXInstr;
    virtual plat::HRESULT get_SVXStatusDetail(plat::BSTR* detail) = 0;
    virtual plat::HRESULT put_pressureUnit(plat::BSTR unit) = 0;
    virtual plat::HRESULT get_controlPanelHTML(plat::BSTR* page) = 0;

protected:
    ~INQSVXInstr() = default;
};
