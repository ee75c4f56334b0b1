// BSTR, task memory and VARIANT, with the allocation counters the tests read.
#include "platform/Com.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace plat {
namespace {

// One tracked allocator: the set of live blocks makes double and foreign frees
// harmless (counted, not executed).
class Tracker {
public:
    // True when the allocation may go ahead (no failure injected for it).
    bool BeginAllocation() {
        std::lock_guard lock(m_mutex);
        // Attempts are counted even when no failure is injected; InjectFailure restarts the count,
        // so `nth` is relative to that call.
        ++m_attempts;
        // From the chosen attempt on, each one fails until ClearFailure. After InjectFailure(3),
        // attempts 1 and 2 pass, and 3, 4 and later ones are refused.
        if (m_failFrom != 0 && m_attempts >= m_failFrom) {
            ++m_counters.injectedFailures;
            return false;
        }
        return true;
    }
    // Takes the pointer handed to the caller, not the start of the malloc block, because Remove
    // and Contains are asked about that same pointer.
    void Added(const void* block) {
        std::lock_guard lock(m_mutex);
        m_live.insert(block);
        ++m_counters.allocations;
        ++m_counters.live;
    }
    // True when `block` was live (and is now gone from the set).
    bool Remove(const void* block) {
        std::lock_guard lock(m_mutex);
        // Lookup and removal are one step under the lock, so when two threads free the same
        // pointer only one gets true and goes on to std::free.
        if (m_live.erase(block) == 0) {
            ++m_counters.invalidFrees;
            return false;
        }
        ++m_counters.frees;
        --m_counters.live;
        return true;
    }
    bool Contains(const void* block) {
        std::lock_guard lock(m_mutex);
        return m_live.count(block) != 0;
    }
    AllocationCounters Counters() {
        // Copied under the lock, so the counts agree with each other.
        std::lock_guard lock(m_mutex);
        return m_counters;
    }
    void InjectFailure(int nth) {
        std::lock_guard lock(m_mutex);
        m_attempts = 0;
        // Values below 1 become 1, the very next attempt, since 0 in m_failFrom means that
        // injection is off.
        m_failFrom = nth < 1 ? 1 : uint64_t(nth);
    }
    void ClearFailure() {
        std::lock_guard lock(m_mutex);
        m_failFrom = 0;
    }

private:
    std::mutex m_mutex;
    std::unordered_set<const void*> m_live;
    AllocationCounters m_counters;
    uint64_t m_attempts = 0;
    uint64_t m_failFrom = 0;  // 0: no failure injected
};

Tracker& BstrTracker() {
    static Tracker* tracker = new Tracker;  // never destroyed: used until the process ends
    return *tracker;
}
Tracker& TaskMemTracker() {
    static Tracker* tracker = new Tracker;
    return *tracker;
}

// BSTR block: [4 bytes unused][4 bytes byte length][text][NUL]; the BSTR points
// at the text, 8 bytes into the block, so the text stays aligned.
constexpr size_t kBstrHeader = 8;
// Keeps the byte length within its 32-bit field. With a 4-byte wchar_t the limit is 4294967231 / 4
// = 1073741807 characters.
constexpr uint32_t kMaxBstrChars = (0xFFFFFFFFu - 64u) / sizeof(wchar_t);

unsigned char* BlockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kBstrHeader; }

}  // namespace

// ---- BSTR ----
BSTR SysAllocStringLen(const wchar_t* text, uint32_t length) {
    // Tested before BeginAllocation, so an oversized request does not use up an attempt of an
    // injected failure.
    if (length > kMaxBstrChars) return nullptr;
    if (!BstrTracker().BeginAllocation()) return nullptr;
    const size_t bytes = size_t(length) * sizeof(wchar_t);
    // Header, text and terminator: 3 characters of 4 bytes take 8 + 12 + 4 = 24 bytes, and the
    // stored byte length is 12.
    auto* block = static_cast<unsigned char*>(std::malloc(kBstrHeader + bytes + sizeof(wchar_t)));
    if (!block) return nullptr;
    const uint32_t byteLength = uint32_t(bytes);
    std::memset(block, 0, kBstrHeader);
    std::memcpy(block + 4, &byteLength, sizeof byteLength);
    BSTR result = reinterpret_cast<BSTR>(block + kBstrHeader);
    // Exactly `length` characters are copied, embedded NULs included; a null `text` gives a
    // zero-filled string of that length to be written later.
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = L'\0';
    BstrTracker().Added(result);
    return result;
}

BSTR SysAllocString(const wchar_t* text) {
    if (!text) return nullptr;
    // The clamp to one past the limit makes SysAllocStringLen refuse an overlong string. A bare
    // cast would wrap: 2^32 + 5 characters would become 5.
    return SysAllocStringLen(text, uint32_t(std::min<size_t>(std::wcslen(text), size_t(kMaxBstrChars) + 1)));
}

BSTR SysAllocString(std::wstring_view text) {
    if (text.size() > kMaxBstrChars) return nullptr;
    return SysAllocStringLen(text.data() ? text.data() : L"", uint32_t(text.size()));
}

void SysFreeString(BSTR text) {
    if (!text) return;
    // Remove must come before free. Once freed, the address can be handed out again by another
    // thread, and a late Remove would then drop that new block from the set.
    if (BstrTracker().Remove(text)) std::free(BlockOf(text));
}

// Reads the prefix in front of the text without asking the tracker, so `text` must be null or a
// live BSTR from these functions.
uint32_t SysStringByteLen(BSTR text) {
    if (!text) return 0;
    uint32_t byteLength = 0;
    std::memcpy(&byteLength, BlockOf(text) + 4, sizeof byteLength);
    return byteLength;
}

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(wchar_t); }

BOOL SysReAllocString(BSTR* target, const wchar_t* text) {
    if (!target) return 0;
    // The copy is made before the old string is freed: `text` may point into *target, and a failed
    // allocation leaves *target as it was. Null text is stored as an empty string, not as null.
    BSTR copy = SysAllocString(text ? text : L"");
    if (!copy) return 0;
    SysFreeString(*target);
    *target = copy;
    return 1;
}

std::wstring BstrText(BSTR text) {
    if (!text) return std::wstring();
    // Built from the stored length, so embedded NULs survive.
    return std::wstring(text, SysStringLen(text));
}

// ---- task memory ----
// Each block carries its size in a 16-byte header so that realloc can copy.
namespace {
// More than the size field needs, so that the returned pointer keeps the 16-byte alignment malloc
// gives on common 64-bit systems.
constexpr size_t kTaskHeader = 16;
}

void* CoTaskMemAlloc(size_t bytes) {
    // The cap also keeps the header addition below from overflowing.
    if (bytes > (size_t(1) << 40)) return nullptr;
    if (!TaskMemTracker().BeginAllocation()) return nullptr;
    // A request for 0 bytes still gets a block of its own, to be freed like others; the header
    // records 0.
    auto* block = static_cast<unsigned char*>(std::malloc(kTaskHeader + (bytes ? bytes : 1)));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    void* result = block + kTaskHeader;
    TaskMemTracker().Added(result);
    return result;
}

void CoTaskMemFree(void* block) {
    if (!block) return;
    if (TaskMemTracker().Remove(block)) std::free(static_cast<unsigned char*>(block) - kTaskHeader);
}

void* CoTaskMemRealloc(void* block, size_t bytes) {
    if (!block) return CoTaskMemAlloc(bytes);
    // Here null means that the block was freed, not that the call failed.
    if (bytes == 0) {
        CoTaskMemFree(block);
        return nullptr;
    }
    // An unknown block is refused before its header is read; this does not count as an invalid
    // free.
    if (!TaskMemTracker().Contains(block)) return nullptr;
    // Shrinking takes a new block too, so each successful resize counts as one allocation and one
    // free, and an injected failure can hit it.
    void* fresh = CoTaskMemAlloc(bytes);
    if (!fresh) return nullptr;  // the old block stays valid, as realloc leaves it
    size_t old = 0;
    std::memcpy(&old, static_cast<unsigned char*>(block) - kTaskHeader, sizeof old);
    // Copies the smaller size: 100 to 40 bytes copies 40, and 40 to 100 also copies 40, leaving
    // the last 60 uninitialised.
    std::memcpy(fresh, block, std::min(old, bytes));
    CoTaskMemFree(block);
    return fresh;
}

// ---- counters ----
AllocationCounters GetAllocationCounters(Allocator which) {
    return (which == Allocator::Bstr ? BstrTracker() : TaskMemTracker()).Counters();
}

void InjectAllocationFailure(Allocator which, int nth) {
    (which == Allocator::Bstr ? BstrTracker() : TaskMemTracker()).InjectFailure(nth);
}

void ClearAllocationFailures() {
    BstrTracker().ClearFailure();
    TaskMemTracker().ClearFailure();
}

// ---- VARIANT ----
void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->reserved1 = v->reserved2 = v->reserved3 = 0;
    v->byref = nullptr;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // Only these three types own something here; for other types the value is simply dropped.
    switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
    case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
    default: break;
    }
    // Back to VT_EMPTY, so clearing the same variant again releases nothing.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
    if (!target || !source) return E_INVALIDARG;
    if (target == source) return S_OK;
    // A bitwise copy first; the branches below then give it its own string or reference where the
    // type needs one.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR && source->bstrVal) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (source->vt == VT_UNKNOWN && source->punkVal) {
        source->punkVal->AddRef();
    } else if (source->vt == VT_DISPATCH && source->pdispVal) {
        source->pdispVal->AddRef();
    }
    // The target is cleared only once the copy owns its value. A failed string allocation
    // therefore leaves the target untouched, and if both hold the same object its last reference
    // is not dropped in between.
    VariantClear(target);
    *target = copy;
    return S_OK;
}

}  // namespace plat
