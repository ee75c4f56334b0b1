// PrintCheck: why `svxhost print` got no printable text, as far as the
// registry tells: the value that names the print-report class, that class's
// registration and, for the print bridge, the report engine that it finds
// through the host's BinDirectory.
#pragma once

#include <string>

namespace svxhost {

// The first thing missing on the way to the report engine; "" when the
// registry shows nothing wrong.
std::string PrintProblem();

}  // namespace svxhost
