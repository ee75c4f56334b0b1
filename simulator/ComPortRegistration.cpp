#include "simulator/ComPortRegistration.h"

#include "platform/Registry.h"
#include "platform/Text.h"

#include <vector>

namespace svxsim {

const wchar_t* const kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

namespace {

constexpr plat::reg::Root kRoot = plat::reg::Root::LocalMachine;

}  // namespace

bool RegisterComPort(const std::string& devicePath, int port)
{
    if (port < 1 || port > 255 || devicePath.empty())
        return false;
    const std::wstring device = plat::FromUtf8(devicePath);
    const std::wstring portName = L"COM" + std::to_wstring(port);
    auto body = [&]() {
        std::vector<std::wstring> names;
        plat::reg::Status status = plat::reg::EnumValues(kRoot, kSerialCommKey, names);
        if (status != plat::reg::Status::Ok && status != plat::reg::Status::NotFound)
            return status;
        for (const std::wstring& name : names) {
            plat::reg::Value value;
            // The same comparison as the port's resolver, so no other entry
            // still leads the port elsewhere.
            if (name != device && plat::reg::QueryValue(kRoot, kSerialCommKey, name, value) == plat::reg::Status::Ok &&
                value.type == plat::reg::ValueType::String &&
                plat::EqualsNoCase(plat::Trim(value.text), portName)) {
                status = plat::reg::DeleteValue(kRoot, kSerialCommKey, name);
                if (status != plat::reg::Status::Ok)
                    return status;
            }
        }
        status = plat::reg::CreateKey(kRoot, kSerialCommKey);
        if (status != plat::reg::Status::Ok)
            return status;
        return plat::reg::SetString(kRoot, kSerialCommKey, device, portName);
    };
    return plat::reg::Transaction(body) == plat::reg::Status::Ok;
}

bool UnregisterComPort(const std::string& devicePath)
{
    plat::reg::Status status = plat::reg::DeleteValue(kRoot, kSerialCommKey, plat::FromUtf8(devicePath));
    return status == plat::reg::Status::Ok || status == plat::reg::Status::NotFound;
}

}  // namespace svxsim
