/*
 * Turns a failure code and an optional operation name into one line of text and sends it to the
 * execution trace. The text comes from a table searched by code, so a new code needs a row there.
 */
#include "xmlmodel/CustomException.h"

#include <utility>

#include "xmlmodel/NQXSVXCommon.h"

namespace {

struct CodeLine {
    int code;
    const wchar_t* prefix;
    bool withName;
};

// The name follows the prefix with no space: code 1 with "Load" gives "HRESULT Failed ForLoad".
constexpr CodeLine kCodeLines[] = {
    {CCustomException::kFunctionName, L"", true},
    {CCustomException::kDocSizeOverflow, L"XML Doc Size Overflow.", false},
    {CCustomException::kHResultFailed, L"HRESULT Failed For", true},
    {CCustomException::kHResultFalse, L"HRESULT False For", true},
    {CCustomException::kHResultInvalidArg, L"HRESULT Invalid Arg For", true},
    {CCustomException::kNodeAddressNull, L"Node Address NULL For", true},
    {CCustomException::kFileException, L"File Exception For", true},
};

}  // namespace

CCustomException::CCustomException(int code) : m_nCode(code) {}

CCustomException::CCustomException(int code, std::wstring functionName)
    : m_nCode(code), m_strFunctionName(std::move(functionName)) {}

CCustomException::~CCustomException() = default;

std::wstring CCustomException::TraceLine() const {
    for (const CodeLine& entry : kCodeLines)
        if (entry.code == m_nCode)
            return entry.withName ? entry.prefix + m_strFunctionName : std::wstring(entry.prefix);
    return L"Unknown Error";
}

void CCustomException::ReportToTrace() const {
    // This runs inside catch handlers, where building the text may itself fail; that must not
    // replace the failure being handled.
    try {
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(TraceLine());
    } catch (...) {
    }
}
