// Registering a device as a COM port the way Windows lists its serial ports:
// under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM one string value per
// device, named by the device path and holding the port name
// ("/dev/pts/3"="COM3"). The driver's port resolves "\\.\COMn" through these.
#pragma once

#include <string>
#include <vector>

namespace svxsim {

extern const wchar_t* const kSerialCommKey;  // "HARDWARE\DEVICEMAP\SERIALCOMM"

// What RegisterComPort found besides the device's own entry.
struct ComPortClaim {
    // The device of another entry that names the port and still exists: the
    // port is taken and nothing was written.
    std::string holder;
    // Devices of entries that named the port but no longer exist (left behind
    // by a simulator that was killed): removed, the port taken over.
    std::vector<std::string> stale;
};

// Writes the value for `devicePath` with "COM<port>" (replacing the device's
// own entry for any port). False when the port number is not 1 to 255, when
// another existing device already holds the port (`claim->holder` says which),
// or when the registry refuses the write (`holder` empty). The check and the
// write are one transaction, so of two simulators claiming one port at once
// exactly one gets it.
bool RegisterComPort(const std::string& devicePath, int port, ComPortClaim* claim = nullptr);

// Removes the value of `devicePath`; true also when there was none.
bool UnregisterComPort(const std::string& devicePath);

}  // namespace svxsim
