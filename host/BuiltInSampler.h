// BuiltInSampler: the simulated sampler that `svxhost run` starts when no port
// is given: the simulator on a pseudo-terminal of this process, registered as a
// free COM port for the run and unregistered again afterwards, or by a second
// stop request that ends svxhost at once.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/StopRequest.h"
#include "simulator/Faults.h"
#include "simulator/Simulator.h"

namespace svxhost {

class CBuiltInSampler {
public:
    explicit CBuiltInSampler(svxsim::Model model);
    ~CBuiltInSampler();  // unregisters the port, stops the simulator
    CBuiltInSampler(const CBuiltInSampler&) = delete;
    CBuiltInSampler& operator=(const CBuiltInSampler&) = delete;

    // Starts the simulator and registers its device under the first free COM
    // number from 200 to 255, choosing and registering it in one step under the
    // registry file's lock (runs started at once get different numbers), and
    // with no exit at once between the registration and its exit action. False
    // with `*error` set when either fails.
    bool Start(std::string* error);
    int Port() const { return m_port; }
    svxsim::Simulator& Simulator() { return m_simulator; }

private:
    static constexpr int kFirstPort = 200;
    static constexpr int kLastPort = 255;

    svxsim::Simulator m_simulator;
    int m_port = 0;
    std::optional<CExitAction> m_unregister;  // while the port is registered
};

}  // namespace svxhost
