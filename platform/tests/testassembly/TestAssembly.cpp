/*
 * Supplies the exports through which the managed run-time tests name the assembly, create its
 * objects by type name and read two counters. The counters are atomic globals shared by the
 * Greeter objects, so they can be read without holding an object.
 */
#include "platform/tests/testassembly/TestAssembly.h"

#include <atomic>
#include <stdexcept>

#include "platform/Managed.h"

namespace svxtestassembly {
namespace {

std::atomic<int> g_live{0};
std::atomic<int> g_disposals{0};

class Greeter final : public plat::clr::Object, public IGreeter, public plat::clr::IDisposable {
public:
    Greeter() { ++g_live; }
    ~Greeter() override { --g_live; }
    // Converts to the interface before the result becomes void*, because each base may lie at its
    // own address inside the object.
    void* Cast(std::string_view name) noexcept override {
        if (name == IGreeter::kTypeName) return static_cast<IGreeter*>(this);
        if (name == IDisposable::kTypeName) return static_cast<IDisposable*>(this);
        return nullptr;
    }
    std::wstring Greet(const std::wstring& name) override { return L"Hello, " + name; }
    // Counts calls, not objects; the greeter stays alive.
    void Dispose() override { ++g_disposals; }
};

class Throwing final : public plat::clr::Object {
public:
    Throwing() { throw std::runtime_error("the constructor fails"); }
};

}  // namespace
}  // namespace svxtestassembly

using namespace svxtestassembly;

SVX_COM_EXPORT const wchar_t* SvxAssemblyName() { return kFullName; }

SVX_COM_EXPORT plat::clr::Object* SvxAssemblyCreateInstance(const wchar_t* type) {
    // A string view must not be built from a null pointer.
    const std::wstring_view name = type ? type : L"";
    if (name == kGreeterType) return new Greeter;
    if (name == kThrowingType) return new Throwing;
    return nullptr;
}

SVX_COM_EXPORT int SvxTestAssemblyLiveObjects() { return g_live; }
SVX_COM_EXPORT int SvxTestAssemblyDisposals() { return g_disposals; }
