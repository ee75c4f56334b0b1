// PrintMethod, PrintPostRunReport and PrintConfiguration: the driver formats
// nothing itself. Each request creates the print-report object named by the
// registry value HSReportDriverCLSID, hands it the host's document text, passes
// the printable text it makes straight back to the host and releases it.
#include "HostFrame.h"
#include "NQSVXInstr.h"
#include "instrument/link/TraceLog.h"
#include "platform/Format.h"

using namespace plat;
using namespace hostapi;

namespace {

constexpr HostOp kPrintMethod{L"PrintMethod", kFull};
constexpr HostOp kPrintConfiguration{L"PrintConfiguration", kFull};
// Its start and end lines name it "PrintPostrun".
constexpr HostOp kPrintPostRunReport{L"PrintPostRunReport", kDiag | kSwitch};
constexpr wchar_t kPostRunStart[] = L"Start Of: CNQSVXInstr::PrintPostrun()";
constexpr wchar_t kPostRunEnd[] = L"End Of: CNQSVXInstr::PrintPostrun()";

// Every kind of server the host's COM may start; only in-process ones exist here.
constexpr DWORD kPrintReportContext = 0x17;

// The class identifier in HSReportDriverCLSID; GUID_NULL, which no class has,
// when the text is missing or malformed.
CLSID ReportDriverClsid(std::wstring& text)
{
    text = ReadReportDriverClsid();
    CLSID clsid = GUID_NULL;
    if (FAILED(CLSIDFromString(text.c_str(), &clsid)))
        clsid = GUID_NULL;
    return clsid;
}

// The print-report object of one request. A class identifier that names the
// driver itself is refused: each request would create another driver.
ComPtr<IInstrument> CreatePrintReport(const CLSID& clsid)
{
    ComPtr<IInstrument> object;
    if (clsid == CNQSVXInstr::kClsid)
        return object;
    if (CoCreateInstance(clsid, nullptr, kPrintReportContext, IID_IInstrument, object.PutVoid()) != S_OK)
        object.Reset();
    return object;
}

// The identifier's last eight bytes as one hexadecimal number.
std::wstring LastBytes(const CLSID& clsid)
{
    std::wstring text;
    for (uint8_t byte : clsid.Data4)
        text += FormatText(L"%02x", {int(byte)});
    return text;
}

}  // namespace

HRESULT CNQSVXInstr::PrintMethod(BSTR method, BSTR, _InstrPrintType type, BSTR* printable)
{
    return InFrame(kPrintMethod, [&]() -> FrameResult {
        std::wstring text;
        const CLSID clsid = ReportDriverClsid(text);
        ComPtr<IInstrument> report = CreatePrintReport(clsid);
        if (!printable || !report) {
            Report(svxmsg::kInvalidParameters, Mark::Yes);
            return Leave{S_OK};
        }
        // The object's result is not looked at: whatever it left goes to the host,
        // never a text the host did not get from it.
        *printable = nullptr;
        report->PrintMethod(method, nullptr, type, printable);
        WriteExecutionTrace(BstrText(*printable));
        return S_OK;
    });
}

HRESULT CNQSVXInstr::PrintPostRunReport(BSTR reportText, _InstrPrintType type, BSTR* printable)
{
    return InFrame(kPrintPostRunReport, [&]() -> FrameResult {
        WriteExecutionTrace(kPostRunStart);
        std::wstring text;
        const CLSID clsid = ReportDriverClsid(text);
        ComPtr<IInstrument> report = CreatePrintReport(clsid);
        if (!reportText || !printable || !report) {
            Report(svxmsg::kInvalidParameters, Mark::Yes);
            return Leave{S_OK};
        }
        WriteExecutionTrace(BstrText(reportText));
        *printable = nullptr;
        report->PrintPostRunReport(reportText, type, printable);
        WriteExecutionTrace(BstrText(*printable));
        WriteExecutionTrace(kPostRunEnd);
        return S_OK;
    });
}

HRESULT CNQSVXInstr::PrintConfiguration(BSTR configuration, BSTR* printable)
{
    return InFrame(kPrintConfiguration, [&]() -> FrameResult {
        std::wstring text;
        const CLSID clsid = ReportDriverClsid(text);
        WriteExecutionTrace(FormatText(L"Within: CNQSVXInstr::PrintConfiguration() - regVal=%s clsid=%x-%x-%x-%s",
                                       {text, clsid.Data1, unsigned(clsid.Data2), unsigned(clsid.Data3),
                                        LastBytes(clsid)}));
        ComPtr<IInstrument> report = CreatePrintReport(clsid);
        if (!configuration || !printable || !report) {
            Report(svxmsg::kInvalidParameters, Mark::Yes);
            return Leave{S_OK};
        }
        *printable = nullptr;
        report->PrintConfiguration(configuration, printable);
        WriteExecutionTrace(BstrText(*printable));
        return S_OK;
    });
}
