#include "simulator/ComPortRegistration.h"

#include "platform/SerialPortOwner.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <cerrno>

namespace svxsim {

const wchar_t* const kSerialCommKey = plat::kSerialCommKey;

namespace {

namespace reg = plat::reg;
constexpr reg::Root kRoot = reg::Root::LocalMachine;
// The keys above the entries and their marks, deepest first.
constexpr const wchar_t* kCreatedKeys[] = {
    plat::kSerialCommKey, L"HARDWARE\\DEVICEMAP", L"HARDWARE", plat::kSerialCommOwnersKey, L"SOFTWARE\\SVX",
};

// Only a path that is certainly gone counts as gone; a device we may not look
// at is taken to exist.
bool DeviceIsGone(const std::wstring& device)
{
    struct stat st;
    return stat(plat::ToUtf8(device).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::vector<std::wstring> ValueNames(const wchar_t* key)
{
    std::vector<std::wstring> names;
    reg::EnumValues(kRoot, key, names);
    return names;
}

struct Entry {
    std::wstring device;
    std::wstring port;  // trimmed, as the port's resolver compares it
    bool ownerGone;     // marked, and its owner is no longer running
};

// The string entries of the serial-port list, with what their marks say.
std::vector<Entry> Entries()
{
    std::vector<Entry> entries;
    for (const std::wstring& device : ValueNames(kSerialCommKey)) {
        std::wstring port, mark;
        if (reg::QueryString(kRoot, kSerialCommKey, device, port) != reg::Status::Ok)
            continue;
        const bool marked = reg::QueryString(kRoot, plat::kSerialCommOwnersKey, device, mark) == reg::Status::Ok;
        entries.push_back(Entry{device, plat::Trim(port), marked && !plat::OwnerIsAlive(mark)});
    }
    return entries;
}

reg::Status RemoveEntry(const std::wstring& device)
{
    reg::Status status = reg::DeleteValue(kRoot, kSerialCommKey, device);
    if (status != reg::Status::Ok && status != reg::Status::NotFound)
        return status;
    status = reg::DeleteValue(kRoot, plat::kSerialCommOwnersKey, device);
    if (status != reg::Status::Ok && status != reg::Status::NotFound)
        return status;
    // The keys a registration created go with their last entry.
    for (const wchar_t* key : kCreatedKeys)
        if (status = reg::DeleteKeyIfEmpty(kRoot, key); status != reg::Status::Ok)
            return status;
    return reg::Status::Ok;
}

// The sweep of RemoveEntriesOfGoneOwners, inside a transaction; entries of
// `keep` are left to the caller.
reg::Status Sweep(std::vector<Entry>& entries, const std::wstring& keep, std::vector<std::string>& removed)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (!it->ownerGone || plat::EqualsNoCase(it->device, keep)) {
            ++it;
            continue;
        }
        if (reg::Status status = RemoveEntry(it->device); status != reg::Status::Ok)
            return status;
        removed.push_back(plat::ToUtf8(it->device + L" (" + it->port + L")"));
        it = entries.erase(it);
    }
    for (const std::wstring& device : ValueNames(plat::kSerialCommOwnersKey)) {
        std::wstring port;
        if (reg::QueryString(kRoot, kSerialCommKey, device, port) == reg::Status::Ok)
            continue;
        if (reg::Status status = RemoveEntry(device); status != reg::Status::Ok)
            return status;
    }
    return reg::Status::Ok;
}

// Registers `devicePath` as the first port of [first, last] that no other
// entry holds; the port, or 0.
int Register(const std::string& devicePath, int first, int last, ComPortClaim& found)
{
    const std::wstring device = plat::FromUtf8(devicePath);
    int chosen = 0;
    auto body = [&]() {
        found = ComPortClaim{};
        chosen = 0;
        std::vector<Entry> entries = Entries();
        if (reg::Status status = Sweep(entries, device, found.gone); status != reg::Status::Ok)
            return status;
        for (int port = first; port <= last && chosen == 0; ++port) {
            const std::wstring portName = L"COM" + std::to_wstring(port);
            // The same comparison as the port's resolver: every entry it could
            // take for the port.
            std::vector<std::wstring> unusable;
            found.holder.clear();
            for (const Entry& entry : entries) {
                if (plat::EqualsNoCase(entry.device, device) || !plat::EqualsNoCase(entry.port, portName))
                    continue;
                if (!DeviceIsGone(entry.device) && plat::MayOpenAsPort(entry.device)) {
                    found.holder = plat::ToUtf8(entry.device);
                    break;
                }
                unusable.push_back(entry.device);
            }
            if (!found.holder.empty())
                continue;
            for (const std::wstring& stale : unusable) {
                if (reg::Status status = RemoveEntry(stale); status != reg::Status::Ok)
                    return status;
                found.stale.push_back(plat::ToUtf8(stale));
            }
            reg::Status status = reg::SetString(kRoot, kSerialCommKey, device, portName);
            if (status == reg::Status::Ok)
                status = reg::SetString(kRoot, plat::kSerialCommOwnersKey, device, plat::OwnerMarkOfThisProcess());
            if (status != reg::Status::Ok)
                return status;
            chosen = port;
        }
        return chosen != 0 ? reg::Status::Ok : reg::Status::AccessDenied;
    };
    if (reg::Transaction(body) == reg::Status::Ok)
        return chosen;
    found.stale.clear();
    return 0;
}

}  // namespace

bool RegisterComPort(const std::string& devicePath, int port, ComPortClaim* claim)
{
    return RegisterFirstFreeComPort(devicePath, port, port, claim) != 0;
}

int RegisterFirstFreeComPort(const std::string& devicePath, int first, int last, ComPortClaim* claim)
{
    ComPortClaim local;
    ComPortClaim& found = claim ? *claim : local;
    found = ComPortClaim{};
    if (first < 1 || last > 255 || first > last || devicePath.empty())
        return 0;
    return Register(devicePath, first, last, found);
}

bool UnregisterComPort(const std::string& devicePath)
{
    const std::wstring device = plat::FromUtf8(devicePath);
    return reg::Transaction([&] { return RemoveEntry(device); }) == reg::Status::Ok;
}

reg::Status RemoveEntriesOfGoneOwners(std::vector<std::string>& removed)
{
    removed.clear();
    return reg::Transaction([&] {
        removed.clear();
        std::vector<Entry> entries = Entries();
        return Sweep(entries, std::wstring(), removed);
    });
}

}  // namespace svxsim
