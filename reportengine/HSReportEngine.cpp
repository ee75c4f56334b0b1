// HSReportEngine: the report assembly. Its one public class is ReportGate.
#include <string_view>

#include "platform/Com.h"
#include "reportengine/IReportGate.h"
#include "reportengine/ReportGate.h"

SVX_COM_EXPORT const wchar_t* SvxAssemblyName() { return hsreport::kAssemblyName; }

SVX_COM_EXPORT plat::clr::Object* SvxAssemblyCreateInstance(const wchar_t* type) {
    if (type && std::wstring_view(type) == hsreport::kReportGateType) return new hsreport::ReportGate;
    return nullptr;
}
