// Managed: the part of the managed run time that the print-report bridge uses.
//
// An assembly is a shared library that exports two functions:
//
//   SVX_COM_EXPORT const wchar_t* SvxAssemblyName();   // its identity, e.g.
//       "HSReportEngine, Version=3.3.1.420, Culture=neutral, PublicKeyToken=null"
//   SVX_COM_EXPORT plat::clr::Object* SvxAssemblyCreateInstance(const wchar_t* type);
//       // a new object of the type (its constructor without arguments), or
//       // nullptr when the assembly has no such type; the constructor's
//       // exceptions pass through
//
// Assemblies are loaded from an absolute path only, by the module loader of
// Com.h (a path ending in ".dll" opens the ".so" beside it; the library stays
// loaded for the life of the process). Loading an assembly by name consults the
// application domain's assembly-resolve handlers, in the order they were
// added; no folder is probed on its own (the host's folders hold no assembly of
// ours). As in the run time, a handler added twice is called twice, and
// handlers are never removed.
//
// Managed objects are shared: a handle (std::shared_ptr) keeps one alive, the
// last handle to go destroys it. Objects implement interfaces; Cast stands in
// for the run time's cast to an interface. Managed failures are C++ exceptions
// derived from clr::Exception.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Com.h"

namespace plat::clr {

// ---- objects ----
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;
    // The object as the interface of that name (`I::kTypeName`); nullptr when it
    // does not implement it.
    virtual void* Cast(std::string_view interfaceName) noexcept { return nullptr; }
};

// The interface `I` of `object`, or nullptr (a managed "as" cast).
template <class I>
I* As(Object* object) noexcept {
    return object ? static_cast<I*>(object->Cast(I::kTypeName)) : nullptr;
}

// The framework's disposable interface.
class IDisposable {
public:
    static constexpr std::string_view kTypeName = "System.IDisposable";
    virtual void Dispose() = 0;

protected:
    ~IDisposable() = default;
};

// ---- exceptions ----
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::wstring& message);
    const std::wstring& Message() const { return m_message; }

private:
    std::wstring m_message;
};
class FileNotFoundException : public Exception {  // no assembly of that name or path
public:
    using Exception::Exception;
};
class FileLoadException : public Exception {  // found, but not an assembly
public:
    using Exception::Exception;
};
class TypeLoadException : public Exception {  // the assembly has no such type
public:
    using Exception::Exception;
};

// ---- assemblies ----
class Assembly {
public:
    // Loads the assembly at `path` (Assembly.LoadFrom); the same file gives the
    // same assembly. FileNotFoundException for a relative path or a missing file,
    // FileLoadException for a file that is not a library or not an assembly.
    static const Assembly& LoadFrom(std::wstring_view path);

    const std::wstring& FullName() const { return m_fullName; }
    const std::wstring& Location() const { return m_location; }  // the file loaded
    // The simple name: the full name up to its first comma.
    std::wstring SimpleName() const;

    // A new object of `typeName`, held by the returned handle. TypeLoadException
    // when the assembly has no such type; the constructor's exceptions pass through.
    std::shared_ptr<Object> CreateInstance(std::wstring_view typeName) const;

    using Factory = Object* (*)(const wchar_t* typeName);
    Assembly(std::wstring fullName, std::wstring location, Factory factory)
        : m_fullName(std::move(fullName)), m_location(std::move(location)), m_factory(factory) {}

private:
    std::wstring m_fullName;
    std::wstring m_location;
    Factory m_factory;
};

// The simple name of an assembly name: up to its first comma, the whole name
// when it has none ("HSReportEngine, Version=3.3.1.420" -> "HSReportEngine").
std::wstring SimpleNameOf(std::wstring_view assemblyName);

// ---- the application domain ----
struct ResolveEventArgs {
    std::wstring Name;  // the requested assembly name, as the reference gives it
};

class AppDomain;
// An assembly-resolve handler: the assembly that answers the request, or nullptr
// to leave it to the next handler. Its exceptions pass to the loader's caller.
using ResolveEventHandler = const Assembly* (*)(const AppDomain* sender, const ResolveEventArgs& args);

class AppDomain {
public:
    // The one domain of the process.
    static AppDomain& CurrentDomain();

    // AppDomain.AssemblyResolve += handler
    void AddAssemblyResolve(ResolveEventHandler handler);
    // How many handlers are registered (a handler added twice counts twice).
    size_t AssemblyResolveHandlerCount() const;

    // Loads the assembly named `assemblyName` (Assembly.Load): the first handler
    // that answers with an assembly of the requested simple name (compared
    // without regard to case) gives it. FileNotFoundException when none does.
    const Assembly& Load(std::wstring_view assemblyName);

private:
    AppDomain() = default;
};

// Export names of an assembly library.
inline constexpr const char* kAssemblyNameExport = "SvxAssemblyName";
inline constexpr const char* kAssemblyFactoryExport = "SvxAssemblyCreateInstance";
using AssemblyNameFn = const wchar_t* (*)();

// Path.Combine: `file` when `folder` is empty or `file` is rooted ("\x", "/x",
// "C:x"); else the two joined by "\" unless `folder` already ends in a
// separator or a drive colon.
std::wstring PathCombine(std::wstring_view folder, std::wstring_view file);

// Console.WriteLine: one line of text on standard output (UTF-8).
void ConsoleWriteLine(std::wstring_view text);

}  // namespace plat::clr
