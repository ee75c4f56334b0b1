// The small assembly the managed run-time tests load: a type with a greeting
// interface that is disposable, a type whose constructor throws, and counters
// of live and disposed objects.
#pragma once

#include <string>
#include <string_view>

namespace svxtestassembly {

inline constexpr wchar_t kFullName[] = L"SVXTestAssembly, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";
inline constexpr wchar_t kGreeterType[] = L"Greeter";
inline constexpr wchar_t kThrowingType[] = L"Throwing";  // its constructor throws std::runtime_error

class IGreeter {
public:
    static constexpr std::string_view kTypeName = "SVXTestAssembly.IGreeter";
    virtual std::wstring Greet(const std::wstring& name) = 0;

protected:
    ~IGreeter() = default;
};

// Exports: the number of Greeter objects alive and the number of Dispose calls.
using CountFn = int (*)();
inline constexpr const char* kLiveObjects = "SvxTestAssemblyLiveObjects";
inline constexpr const char* kDisposals = "SvxTestAssemblyDisposals";

}  // namespace svxtestassembly
