/*
 * Turns fault flags into names joined by "+" and back, both through one table, so a name that is
 * printed can also be parsed.
 */
#include "simulator/Faults.h"

namespace svxsim {

namespace {

struct FaultName {
    Fault fault;
    const char* name;
};

constexpr FaultName kFaultNames[] = {
    {Fault::Silence, "silence"},   {Fault::WrongFieldCount, "fields"},
    {Fault::CnError, "cnerror"},   {Fault::CrLf, "crlf"},
    {Fault::Garbage, "garbage"},   {Fault::NulByte, "nul"},
    {Fault::Oversize, "oversize"}, {Fault::Delay, "delay"},
};

}  // namespace

bool ParseFaults(std::string_view text, Fault& out)
{
    Fault result = Fault::None;
    while (true) {
        size_t plus = text.find('+');
        std::string_view name = text.substr(0, plus);
        // "none" adds no flag, so "none+crlf" equals "crlf". An empty piece, as in "crlf+", is
        // unknown and fails the whole text.
        bool known = name == "none";
        for (const FaultName& f : kFaultNames) {
            if (name == f.name) {
                result = result | f.fault;
                known = true;
            }
        }
        if (!known)
            return false;
        if (plus == std::string_view::npos)
            break;
        text.remove_prefix(plus + 1);
    }
    // Written only when every name was known; on failure the caller's value stays as it was.
    out = result;
    return true;
}

std::string FaultNames(Fault faults)
{
    std::string names;
    for (const FaultName& f : kFaultNames) {
        if (Has(faults, f.fault)) {
            if (!names.empty())
                names += '+';
            names += f.name;
        }
    }
    return names.empty() ? "none" : names;
}

}  // namespace svxsim
