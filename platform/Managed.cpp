// The managed run time's assemblies, application domain and console.
#include "platform/Managed.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace plat::clr {
namespace {

// State shared by the whole process, with one mutex for both containers. Assemblies are added but
// never removed, so the references LoadFrom hands out stay valid.
struct Runtime {
    mutable std::mutex mutex;
    std::vector<ResolveEventHandler> handlers;
    std::map<std::wstring, std::unique_ptr<Assembly>> assemblies;  // by the file loaded
};

Runtime& TheRuntime() {
    static Runtime* runtime = new Runtime;  // lives as long as the libraries it loaded
    return *runtime;
}

}  // namespace

// Keeps the message twice: as UTF-8 for what(), and in its wide form.
Exception::Exception(const std::wstring& message)
    : std::runtime_error(ToUtf8(message)), m_message(message) {}

// "Foo, Version=1.0" gives "Foo"; without a comma, find returns npos and the whole name is kept.
std::wstring SimpleNameOf(std::wstring_view assemblyName) {
    return std::wstring(assemblyName.substr(0, assemblyName.find(L',')));
}

std::wstring Assembly::SimpleName() const { return SimpleNameOf(m_fullName); }

// The library is loaded before the mutex is taken, so two threads may load the same one; the
// lookup under the lock then gives both the same Assembly.
const Assembly& Assembly::LoadFrom(std::wstring_view path) {
    std::wstring why;
    InprocServer* library = nullptr;
    if (HRESULT hr = LoadInprocServer(path, &library, &why); FAILED(hr)) {
        const std::wstring text = L"Could not load file or assembly '" + std::wstring(path) + L"': " + why;
        // A file that is there but cannot be loaded is not a missing one.
        if (hr == CO_E_ERRORINDLL || (IsAbsolutePath(path) && FileExists(InprocServerFilePath(path))))
            throw FileLoadException(text);
        throw FileNotFoundException(text);
    }
    Runtime& runtime = TheRuntime();
    std::lock_guard lock(runtime.mutex);
    // Keyed by the library's own path, not the argument, so different spellings that lead to one
    // library share an entry.
    if (auto it = runtime.assemblies.find(library->Path()); it != runtime.assemblies.end())
        return *it->second;
    auto name = reinterpret_cast<AssemblyNameFn>(library->Export(kAssemblyNameExport));
    auto factory = reinterpret_cast<Factory>(library->Export(kAssemblyFactoryExport));
    // Runs with the mutex held, so the exported name function must not call back into code that
    // locks the runtime.
    const wchar_t* fullName = name ? name() : nullptr;
    if (!factory || !fullName || !*fullName)
        throw FileLoadException(L"'" + library->Path() + L"' is not an assembly");
    auto assembly = std::make_unique<Assembly>(fullName, library->Path(), factory);
    // Taken before the move; the object stays where it is when its unique_ptr moves into the map.
    const Assembly& result = *assembly;
    runtime.assemblies.emplace(library->Path(), std::move(assembly));
    return result;
}

// Takes ownership of what the factory returns and releases it with delete, so the factory must
// create the object with new. A null result means the type is unknown.
std::shared_ptr<Object> Assembly::CreateInstance(std::wstring_view typeName) const {
    const std::wstring type(typeName);
    Object* object = m_factory(type.c_str());
    if (!object)
        throw TypeLoadException(L"Could not load type '" + type + L"' from assembly '" + m_fullName + L"'");
    return std::shared_ptr<Object>(object);
}

AppDomain& AppDomain::CurrentDomain() {
    static AppDomain* domain = new AppDomain;
    return *domain;
}

// A null handler is ignored. Duplicates are kept, so a handler added twice can be asked twice.
void AppDomain::AddAssemblyResolve(ResolveEventHandler handler) {
    if (!handler) return;
    Runtime& runtime = TheRuntime();
    std::lock_guard lock(runtime.mutex);
    runtime.handlers.push_back(handler);
}

size_t AppDomain::AssemblyResolveHandlerCount() const {
    Runtime& runtime = TheRuntime();
    std::lock_guard lock(runtime.mutex);
    return runtime.handlers.size();
}

// Asks only the handlers, in the order they were added, and does not look through the assemblies
// already loaded. An exception from a handler ends the search.
const Assembly& AppDomain::Load(std::wstring_view assemblyName) {
    std::vector<ResolveEventHandler> handlers;
    {
        Runtime& runtime = TheRuntime();
        std::lock_guard lock(runtime.mutex);
        // Copied so that handlers run without the lock: one that calls LoadFrom or
        // AddAssemblyResolve would otherwise lock the same mutex again. A handler added meanwhile
        // is first asked by the next Load.
        handlers = runtime.handlers;
    }
    // Only the part before the comma is compared, so an answer with another version is accepted.
    const std::wstring wanted = SimpleNameOf(assemblyName);
    const ResolveEventArgs args{std::wstring(assemblyName)};
    for (ResolveEventHandler handler : handlers) {
        const Assembly* found = handler(this, args);
        // An answer of another name does not satisfy the reference.
        if (found && EqualsNoCase(found->SimpleName(), wanted)) return *found;
    }
    throw FileNotFoundException(L"Could not load file or assembly '" + std::wstring(assemblyName) +
                                L"' or one of its dependencies. The system cannot find the file specified.");
}

std::wstring PathCombine(std::wstring_view folder, std::wstring_view file) {
    const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (folder.empty()) return std::wstring(file);
    if (file.empty()) return std::wstring(folder);
    // A rooted or drive-qualified file replaces the folder: "C:\a" with "D:\b" gives "D:\b".
    if (isSeparator(file[0]) || (file.size() >= 2 && file[1] == L':')) return std::wstring(file);
    std::wstring path(folder);
    // No separator after a bare drive: "C:" with "x" gives "C:x", while "C:\a" with "x" gives
    // "C:\a\x".
    if (!isSeparator(path.back()) && path.back() != L':') path += L'\\';
    return path + std::wstring(file);
}

void ConsoleWriteLine(std::wstring_view text) {
    // The newline joins the text first, so one fwrite carries the whole line and other threads'
    // output cannot come between them.
    const std::string line = ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Redirected output is usually block buffered; flushing makes each line appear at once.
    std::fflush(stdout);
}

}  // namespace plat::clr
