/*
 * Claims a COM port by writing the device's entry into the registry's serial port list, and
 * removes it again. A claim first looks through the entries of other devices: one whose device
 * still exists refuses the port, while those whose device is gone are deleted before the new value
 * is written. All of this runs in one registry transaction, whose status decides the result.
 */
#include "simulator/ComPortRegistration.h"

#include "platform/Registry.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <cerrno>

namespace svxsim {

const wchar_t* const kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

namespace {

constexpr plat::reg::Root kRoot = plat::reg::Root::LocalMachine;

// Only a path that is certainly gone counts as gone; a device we may not look
// at is taken to exist.
bool DeviceIsGone(const std::wstring& device)
{
    struct stat st;
    return stat(plat::ToUtf8(device).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

bool RegisterComPort(const std::string& devicePath, int port, ComPortClaim* claim)
{
    ComPortClaim local;
    // Lets the code below fill a claim even when the caller passed none.
    ComPortClaim& found = claim ? *claim : local;
    found = ComPortClaim{};
    if (port < 1 || port > 255 || devicePath.empty())
        return false;
    const std::wstring device = plat::FromUtf8(devicePath);
    const std::wstring portName = L"COM" + std::to_wstring(port);
    auto body = [&]() {
        // Each run of the body starts from an empty claim, so a repeated run cannot list a device
        // twice.
        found = ComPortClaim{};
        std::vector<std::wstring> names;
        plat::reg::Status status = plat::reg::EnumValues(kRoot, kSerialCommKey, names);
        if (status != plat::reg::Status::Ok && status != plat::reg::Status::NotFound)
            return status;
        // The same comparison as the port's resolver: every entry it could
        // take for the port.
        std::vector<std::wstring> gone;
        for (const std::wstring& name : names) {
            std::wstring value;
            if (plat::EqualsNoCase(name, device) ||
                plat::reg::QueryString(kRoot, kSerialCommKey, name, value) != plat::reg::Status::Ok ||
                !plat::EqualsNoCase(plat::Trim(value), portName))
                continue;
            if (!DeviceIsGone(name)) {
                found.holder = plat::ToUtf8(name);
                return plat::reg::Status::AccessDenied;
            }
            // Only collected here and deleted after the loop, so a living holder found later still
            // leaves every entry in place.
            gone.push_back(name);
        }
        for (const std::wstring& name : gone) {
            status = plat::reg::DeleteValue(kRoot, kSerialCommKey, name);
            if (status != plat::reg::Status::Ok)
                return status;
            found.stale.push_back(plat::ToUtf8(name));
        }
        // The list may not exist yet, as NotFound was accepted above.
        status = plat::reg::CreateKey(kRoot, kSerialCommKey);
        if (status != plat::reg::Status::Ok)
            return status;
        return plat::reg::SetString(kRoot, kSerialCommKey, device, portName);
    };
    if (plat::reg::Transaction(body) == plat::reg::Status::Ok)
        return true;
    // A failed claim reports no removals; `holder` stays, to tell a taken port from a refused
    // write.
    found.stale.clear();
    return false;
}

bool UnregisterComPort(const std::string& devicePath)
{
    plat::reg::Status status = plat::reg::DeleteValue(kRoot, kSerialCommKey, plat::FromUtf8(devicePath));
    return status == plat::reg::Status::Ok || status == plat::reg::Status::NotFound;
}

}  // namespace svxsim
