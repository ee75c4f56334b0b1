// Registering a device as a COM port the way Windows lists its serial ports:
// under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM one string value per
// device, named by the device path and holding the port name
// ("/dev/pts/3"="COM3"). The driver's port resolves "\\.\COMn" through these.
#pragma once

#include <string>

namespace svxsim {

extern const wchar_t* const kSerialCommKey;  // "HARDWARE\DEVICEMAP\SERIALCOMM"

// Writes the value for `devicePath` with "COM<port>", replacing any other
// value that already names that port, so the port leads to one device. False
// when the port number is not 1 to 255 or the registry refuses the write.
bool RegisterComPort(const std::string& devicePath, int port);

// Removes the value of `devicePath`; true also when there was none.
bool UnregisterComPort(const std::string& devicePath);

}  // namespace svxsim
