/*
 * Start runs the simulator, reads which COM numbers the registry already lists and registers the
 * simulator's path under a number outside that set; m_port stays 0 until this succeeds, and the
 * destructor goes by it.
 */
#include "host/BuiltInSampler.h"

#include <set>
#include <vector>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "simulator/ComPortRegistration.h"

namespace svxhost {

namespace {

// The COM numbers that the registry's serial-port list already names.
std::set<int> TakenPorts() {
    namespace reg = plat::reg;
    std::set<int> taken;
    std::vector<std::wstring> names;
    if (reg::EnumValues(reg::Root::LocalMachine, svxsim::kSerialCommKey, names) != reg::Status::Ok)
        return taken;
    for (const std::wstring& name : names) {
        reg::Value value;
        if (reg::QueryValue(reg::Root::LocalMachine, svxsim::kSerialCommKey, name, value) !=
                reg::Status::Ok ||
            value.type != reg::ValueType::String)
            continue;
        const std::wstring& text = value.text;
        // The number starts after three characters, so "COM7" gives 7; a text without digits there
        // gives 0, which the search from 200 does not meet.
        if (text.size() > 3 && (text[0] == L'C' || text[0] == L'c'))
            taken.insert(static_cast<int>(std::wcstol(text.c_str() + 3, nullptr, 10)));
    }
    return taken;
}

}  // namespace

CBuiltInSampler::CBuiltInSampler(svxsim::Model model) : m_simulator(model) {}

CBuiltInSampler::~CBuiltInSampler() {
    // Unregistering needs the simulator's path, so it comes before Stop; m_port is 0 when nothing
    // was registered.
    if (m_port != 0) svxsim::UnregisterComPort(m_simulator.SlavePath());
    m_simulator.Stop();
}

bool CBuiltInSampler::Start(std::string* error) {
    if (!m_simulator.Start(error)) return false;
    const std::set<int> taken = TakenPorts();
    for (int port = 200; port <= 255; ++port) {
        if (taken.count(port)) continue;
        // A failed registration ends the search; only a number already taken moves it on.
        if (!svxsim::RegisterComPort(m_simulator.SlavePath(), port)) break;
        m_port = port;
        return true;
    }
    if (error) *error = "no free COM port could be registered for the simulator";
    m_simulator.Stop();
    return false;
}

}  // namespace svxhost
