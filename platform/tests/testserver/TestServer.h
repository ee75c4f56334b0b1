// The small in-process server the COM tests load: its interfaces, identifiers
// and the test-only exports they steer it with.
#pragma once

#include "platform/Com.h"

namespace svxtestserver {

using plat::BSTR;
using plat::HRESULT;

constexpr plat::GUID kLibId = plat::MakeGuid("{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A01}");
constexpr plat::GUID kAppId = plat::MakeGuid("{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A02}");
constexpr plat::CLSID kClsidWidget = plat::MakeGuid("{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A10}");
constexpr plat::CLSID kClsidPart = plat::MakeGuid("{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A20}");
constexpr plat::CLSID kClsidUnserved = plat::MakeGuid("{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9AFF}");

constexpr const wchar_t* kWidgetProgId = L"SvxTest.Widget.1";
constexpr const wchar_t* kWidgetIndependentProgId = L"SvxTest.Widget";  // CurVer only
constexpr const wchar_t* kPartProgId = L"SvxTest.Part.1";

// Dual interface of the widget: property Name (DISPID 1), method Add (DISPID 2).
class ITestWidget : public plat::IDispatch {
public:
    static constexpr plat::IID kIid = plat::MakeGuid("{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A11}");
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Add(int32_t a, int32_t b, int32_t* sum) = 0;

protected:
    ~ITestWidget() = default;
};

// Interface of the aggregatable part.
class ITestPart : public plat::IUnknown {
public:
    static constexpr plat::IID kIid = plat::MakeGuid("{6A0E3C71-52D4-4B8E-9E0A-3B1F7C2D9A21}");
    virtual HRESULT GetValue(int32_t* value) = 0;

protected:
    ~ITestPart() = default;
};

// Test-only exports.
extern "C" {
// The result the next FinalConstruct of a widget returns (once).
using SetNextFinalConstructFn = void (*)(HRESULT);
// Widgets alive, and FinalRelease calls so far.
using CountFn = int (*)();
}
constexpr const char* kSetNextFinalConstruct = "SvxTestSetNextFinalConstruct";
constexpr const char* kLiveWidgets = "SvxTestLiveWidgets";
constexpr const char* kFinalReleases = "SvxTestFinalReleases";
constexpr const char* kLoadCount = "SvxTestLoadCount";

// The load hook refuses when this file exists beside the library: "<library>.refuse".
constexpr const wchar_t* kRefuseSuffix = L".refuse";

}  // namespace svxtestserver
