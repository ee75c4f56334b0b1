// CCustomException: the failure object of the XML library.
#pragma once

#include <exception>
#include <string>

// An integer code and, where given, the name of the operation that failed. The
// library raises only code 0 (the XML text would overflow its buffer) and
// catches it itself; it never reaches a caller of the documents.
class CCustomException : public std::exception {
public:
    enum Code : int {
        kFunctionName = -1,     // the function name alone
        kDocSizeOverflow = 0,   // "XML Doc Size Overflow."
        kHResultFailed = 1,     // "HRESULT Failed For<name>"
        kHResultFalse = 2,      // "HRESULT False For<name>"
        kHResultInvalidArg = 3, // "HRESULT Invalid Arg For<name>"
        kNodeAddressNull = 4,   // "Node Address NULL For<name>"
        kFileException = 5,     // "File Exception For<name>"
    };

    explicit CCustomException(int code);
    CCustomException(int code, std::wstring functionName);
    ~CCustomException() override;

    int GetCode() const { return m_nCode; }
    const std::wstring& GetFunctionName() const { return m_strFunctionName; }

    // The exception carries no message of its own.
    const char* what() const noexcept override { return ""; }

    // The line that ReportToTrace writes for this code.
    std::wstring TraceLine() const;
    // Writes TraceLine() to the execution trace.
    void ReportToTrace() const;

private:
    int m_nCode;
    std::wstring m_strFunctionName;
};
