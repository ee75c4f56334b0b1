// Faults: the ways the simulated sampler can misbehave when it answers.
//
// Faults are flags and combine: Fault::CrLf | Fault::Delay answers late with
// CR LF endings. Each applies to the answer of one command keyword, or of every
// command ("*"), see Sampler::SetFault.
#pragma once

#include <string>
#include <string_view>

namespace svxsim {

enum class Fault : unsigned {
    None = 0,
    Silence = 1u << 0,          // no answer at all
    WrongFieldCount = 1u << 1,  // every reply line loses its last field (a one-field line gains one)
    CnError = 1u << 2,          // "CN ERROR" instead of the reply (also to a command that has none)
    CrLf = 1u << 3,             // every line ends with CR LF instead of CR
    Garbage = 1u << 4,          // noise bytes instead of the reply (also to a command that has none)
    NulByte = 1u << 5,          // a NUL byte inside the first reply line, before its first comma
    Oversize = 1u << 6,         // 10240 filler bytes after the keyword: the reply exceeds 10240 bytes
    Delay = 1u << 7,            // the answer goes out after the sampler's reply delay
};

constexpr Fault operator|(Fault a, Fault b)
{
    return static_cast<Fault>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr Fault operator&(Fault a, Fault b)
{
    return static_cast<Fault>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool Has(Fault set, Fault f)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(f)) != 0;
}

// Fault names joined by "+": "silence", "fields", "cnerror", "crlf", "garbage",
// "nul", "oversize", "delay" ("none" for no fault). False for an unknown name.
bool ParseFaults(std::string_view text, Fault& out);

// The names of the set flags joined by "+"; "none" when empty.
std::string FaultNames(Fault faults);

}  // namespace svxsim
