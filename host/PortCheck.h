// PortCheck: whether a serial port named by the user can be had before the
// driver is pointed at it, so that a port that another program holds, or that
// does not exist, is reported as such and not as a silent instrument.
#pragma once

#include <string>

namespace svxhost {

// "" when "COMn" opens (it is closed again at once); otherwise the reason.
std::string PortProblem(const std::wstring& port);

}  // namespace svxhost
