/*
 * Puts a simulated sampler behind a COM number: Start runs the simulator, then registers its
 * device, and the destructor undoes both in reverse.
 */
#include "host/BuiltInSampler.h"

#include "platform/Registry.h"
#include "platform/Text.h"
#include "simulator/ComPortRegistration.h"

namespace svxhost {

CBuiltInSampler::CBuiltInSampler(svxsim::Model model) : m_simulator(model) {}

CBuiltInSampler::~CBuiltInSampler() {
    // The unregistering lambda asks m_simulator for its path, so it goes before the stop.
    m_unregister.reset();
    m_simulator.Stop();
}

bool CBuiltInSampler::Start(std::string* error) {
    if (!m_simulator.Start(error)) return false;
    CExitAction::Exclusive([this] {
        m_port = svxsim::RegisterFirstFreeComPort(m_simulator.SlavePath(), kFirstPort, kLastPort);
        if (m_port != 0) m_unregister.emplace([this] { svxsim::UnregisterComPort(m_simulator.SlavePath()); });
    });
    if (m_port != 0) return true;
    // Port 0 has two causes; checking the registry file tells an unusable registry from a full
    // range.
    if (error)
        *error = plat::reg::CheckFile(true) != plat::reg::Status::Ok
                     ? "it cannot be registered as a COM port: " + plat::ToUtf8(plat::reg::LastError())
                     : "COM" + std::to_string(kFirstPort) + " to COM" + std::to_string(kLastPort) +
                           " are all held by other devices; stop some of them";
    m_simulator.Stop();
    return false;
}

}  // namespace svxhost
