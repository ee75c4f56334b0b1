// SerialPortOwner: who owns the pseudo-terminal of a serial-port entry.
//
// A simulated instrument (svxsim, svxhost's built-in sampler, a test playing
// the instrument) registers its pseudo-terminal as a COM port under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM and marks the entry with
// its owner: a value of HKEY_LOCAL_MACHINE\SOFTWARE\SVX\SerialCommOwners named
// by the same device path, holding "<process id> <start time> <boot id>" of
// the process that holds the terminal. When that process is gone (killed, so
// it could not remove its entry) the terminal's number is soon given to some
// other program: the port stand-in never opens a pseudo-terminal whose entry
// has no live owner, and the next registration removes such entries. Other
// devices (real serial ports, USB adapters) need no mark and are never touched.
#pragma once

#include <string>
#include <string_view>

namespace plat {

extern const wchar_t kSerialCommKey[];        // "HARDWARE\DEVICEMAP\SERIALCOMM"
extern const wchar_t kSerialCommOwnersKey[];  // "SOFTWARE\SVX\SerialCommOwners"

// The mark of the calling process.
std::wstring OwnerMarkOfThisProcess();

// Whether `mark` names a process that is still running (the same process: its
// id, start time and boot). A mark that cannot be read names none.
bool OwnerIsAlive(std::wstring_view mark);

// Whether `device` is the slave of a pseudo-terminal (following links).
bool IsPseudoTerminal(const std::string& device);

// Whether the port stand-in may open `device` for its entry: any device that
// is not a pseudo-terminal; a pseudo-terminal only when its entry's mark
// names a live owner. Reads the registry.
bool MayOpenAsPort(const std::wstring& device);

}  // namespace plat
