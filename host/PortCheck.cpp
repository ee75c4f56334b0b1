/*
 * Opens the port once as a probe and turns the open error into a sentence for the user, with an
 * empty string meaning success.
 */
#include "host/PortCheck.h"

#include "platform/SerialDevice.h"
#include "platform/Text.h"

namespace svxhost {

std::string PortProblem(const std::wstring& port) {
    plat::SerialDevice device;
    // Windows accepts port names above COM9 only with this device prefix.
    const uint32_t error = device.Open(L"\\\\.\\" + port);
    const std::string name = plat::ToUtf8(port);
    switch (error) {
        case 0:
            device.Close();
            return "";
        case plat::kErrorAccessDenied:
            return name + " is held by another program; stop it or choose another port";
        case plat::kErrorFileNotFound:
            return name + " does not exist (no device is registered or present for it)";
        default:
            return name + " cannot be opened (error " + std::to_string(error) + ")";
    }
}

}  // namespace svxhost
