// The values of the instrument's current method that the host methods read:
// the method document of the system object's parser, "" when there is none.
#pragma once

#include <string>

#include "instrument/link/CommadParser.h"
#include "instrument/link/SystemBase.h"
#include "xmlmodel/SVXHSMethodXML.h"

// The parser's method document; nullptr without system object or parser.
inline CSVXHSMethodXML* CurrentMethod(CNQXSVXSystemBase* system)
{
    CNQXSVXCommadParser* parser = system ? system->GetCommandParser() : nullptr;
    return parser ? parser->GetMethodXML() : nullptr;
}

// Options item 1 HSMode: "0" constant, "1" progressive, "2" MHE, "3" trap,
// "4" trap clean, "5" trap test.
inline std::wstring HeadspaceMode(CNQXSVXSystemBase* system)
{
    const CSVXHSMethodXML* method = CurrentMethod(system);
    return method ? method->GetOptionsItem(COptionsXML::kHSMode) : std::wstring();
}

inline std::wstring MethodTimesItem(CNQXSVXSystemBase* system, int index)
{
    const CSVXHSMethodXML* method = CurrentMethod(system);
    return method ? method->GetTimesItem(index) : std::wstring();
}

namespace svxmode {
inline constexpr wchar_t kConstant[] = L"0";
inline constexpr wchar_t kProgressive[] = L"1";
inline constexpr wchar_t kMHE[] = L"2";
inline constexpr wchar_t kTrapClean[] = L"4";
}  // namespace svxmode
