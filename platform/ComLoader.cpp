// The module loader of the in-process servers (rule in Com.h).
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace plat {
namespace {

class LoadedServer final : public InprocServer {
public:
    LoadedServer(std::wstring path, void* handle, const link_map* map)
        : m_path(std::move(path)), m_handle(handle), m_map(map) {}
    ~LoadedServer() override = default;

    const std::wstring& Path() const override { return m_path; }

    void* Export(const char* name) const override { return OwnSymbol(m_handle, m_map, name); }

    // dlsym searches the library's dependencies too; only a symbol that lies in
    // the library itself counts.
    static void* OwnSymbol(void* handle, const link_map* map, const char* name) {
        if (!name) return nullptr;
        dlerror();
        void* symbol = dlsym(handle, name);
        if (!symbol) return nullptr;
        Dl_info info;
        link_map* owner = nullptr;
        if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return nullptr;
        return owner == map ? symbol : nullptr;
    }

private:
    std::wstring m_path;
    void* m_handle;
    const link_map* m_map;
};

struct Loader {
    std::recursive_mutex mutex;  // a load hook may load another server
    std::map<std::string, std::unique_ptr<LoadedServer>> servers;  // by resolved native path
};

Loader& TheLoader() {
    static Loader* loader = new Loader;  // kept for the life of the process, like the libraries
    return *loader;
}

std::string Resolved(const std::string& native) {
    char buffer[PATH_MAX];
    return realpath(native.c_str(), buffer) ? std::string(buffer) : native;
}

void SetError(std::wstring* error, std::wstring text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::wstring InprocServerFilePath(std::wstring_view path) {
    if (path.size() >= 4 && EqualsNoCase(path.substr(path.size() - 4), L".dll"))
        return ReplaceExtension(path, L".so");
    return std::wstring(path);
}

HRESULT LoadInprocServer(std::wstring_view path, InprocServer** server, std::wstring* error) {
    if (!server) return E_POINTER;
    *server = nullptr;
    if (path.empty() || !IsAbsolutePath(path)) {
        SetError(error, L"not an absolute path: \"" + std::wstring(path) + L"\"");
        return CO_E_DLLNOTFOUND;
    }
    // A path no system call could take names nothing; refused before it is mapped.
    if (path.size() > PATH_MAX) {
        SetError(error, L"the path is longer than the system allows");
        return HRESULT_MOD_NOT_FOUND;
    }
    const std::wstring filePath = InprocServerFilePath(path);
    const std::string native = ToNativePath(filePath);
    if (native.empty()) {  // an embedded NUL: dlopen("") would hand back the program itself
        SetError(error, L"not a valid path: \"" + filePath + L"\"");
        return HRESULT_MOD_NOT_FOUND;
    }
    const std::string key = Resolved(native);

    Loader& loader = TheLoader();
    std::lock_guard lock(loader.mutex);
    if (auto it = loader.servers.find(key); it != loader.servers.end()) {
        *server = it->second.get();
        return S_OK;
    }
    // Only a regular file is opened: dlopen of a FIFO or a terminal waits for a writer.
    struct stat st {};
    if (stat(key.c_str(), &st) != 0) {
        SetError(error, filePath + L": " + FromUtf8(std::strerror(errno)));
        return HRESULT_MOD_NOT_FOUND;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(error, filePath + L": not a regular file");
        return HRESULT_MOD_NOT_FOUND;
    }
    dlerror();
    void* handle = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        SetError(error, FromUtf8(why ? why : "cannot be loaded"));
        return HRESULT_MOD_NOT_FOUND;
    }
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        dlclose(handle);
        SetError(error, L"no link map for \"" + filePath + L"\"");
        return CO_E_ERRORINDLL;
    }
    if (auto hook = reinterpret_cast<SvxModuleLoadFn>(
            LoadedServer::OwnSymbol(handle, map, kModuleLoadHookName))) {
        if (hook() == 0) {
            dlclose(handle);
            SetError(error, L"the library refused to load: \"" + filePath + L"\"");
            return CO_E_ERRORINDLL;
        }
    }
    auto loaded = std::make_unique<LoadedServer>(filePath, handle, map);
    *server = loaded.get();
    loader.servers.emplace(key, std::move(loaded));
    return S_OK;
}

}  // namespace plat
