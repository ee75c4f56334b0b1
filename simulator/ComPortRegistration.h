// Registering a device as a COM port the way Windows lists its serial ports:
// under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM one string value per
// device, named by the device path and holding the port name
// ("/dev/pts/3"="COM3"). The driver's port resolves "\\.\COMn" through these.
// Each entry registered here is marked with the registering process as its
// owner (platform/SerialPortOwner.h); an entry whose owner is gone is removed
// by the next registration, and the port never opens its pseudo-terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"

namespace svxsim {

extern const wchar_t* const kSerialCommKey;  // "HARDWARE\DEVICEMAP\SERIALCOMM"

// What a registration found besides the device's own entry.
struct ComPortClaim {
    // The device of another entry that names the port and that the port would
    // open: the port is taken and it was not registered.
    std::string holder;
    // Devices of entries that named the port but that the port would never
    // open (the device is gone, or it is a pseudo-terminal that no live
    // simulator owns): removed, the port taken over.
    std::vector<std::string> stale;
    // Entries of other ports whose owner is gone, as "<device> (COMn)": removed.
    std::vector<std::string> gone;
};

// Writes the value for `devicePath` with "COM<port>" (replacing the device's
// own entry for any port) and its owner mark. False when the port number is
// not 1 to 255, when another entry holds the port (`claim->holder` says
// which), or when the registry refuses the write (`holder` empty). The check
// and the write are one transaction, so of two simulators claiming one port
// at once exactly one gets it.
bool RegisterComPort(const std::string& devicePath, int port, ComPortClaim* claim = nullptr);

// Registers `devicePath` as the first port from `first` to `last` that no
// other entry holds, choosing and writing in one transaction: processes that
// start at once on one registry file get different ports. The port, or 0 when
// none is free or the registry refuses the write (LastError() says why).
int RegisterFirstFreeComPort(const std::string& devicePath, int first, int last, ComPortClaim* claim = nullptr);

// Removes the value of `devicePath` and its mark; true also when there was none.
bool UnregisterComPort(const std::string& devicePath);

// Removes every entry whose owner is gone (with its mark) and every mark
// whose entry is gone; `removed` gets the entries as "<device> (COMn)".
plat::reg::Status RemoveEntriesOfGoneOwners(std::vector<std::string>& removed);

}  // namespace svxsim
