// A checked formatter for format texts that come from outside the code: string
// resources (possibly from a language library) and the like.
//
// Placeholders:  %s  text        %d / %i  integer     %u  unsigned integer
//                %x / %X  hex    %f  fixed-point number  %%  a percent sign
// Each may carry the flags "-" (left-align) and "0" (pad numbers with zeros), a
// width and a precision, as printf reads them: "%.1f", "%0.2f", "%5.1f", "%02d",
// "%04d", "%.3s" (at most 3 characters). Widths and precisions above 256 count as
// 256 (a %f precision above 17 as 17). The length modifiers "l", "ll", "h"
// ("%ld", "%lf") are accepted and change nothing. Numbers never follow the
// process locale.
// Arguments are typed and consumed left to right. Whatever the format text holds,
// the result is defined and nothing past the arguments is ever read:
//  - a placeholder with no argument left is replaced by nothing;
//  - an argument of another type is converted (a number for %s is written as %d
//    or %g would write it; a text for %d or %f is read as Wtoi / Wtof reads it;
//    a number for %d is truncated toward zero, NaN giving 0; a negative number
//    for %u / %x is its 32-bit pattern as printf shows it);
//  - an unknown or incomplete placeholder ("%q", "%", "%l", "%e") is
//    copied unchanged and uses no argument;
//  - arguments left over are ignored.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace plat {

class FormatArg {
public:
    FormatArg(std::wstring_view text) : m_value(std::wstring(text)) {}
    FormatArg(const std::wstring& text) : m_value(text) {}
    FormatArg(const wchar_t* text) : m_value(std::wstring(text ? text : L"")) {}
    FormatArg(int value) : m_value(static_cast<int64_t>(value)) {}
    FormatArg(long value) : m_value(static_cast<int64_t>(value)) {}
    FormatArg(long long value) : m_value(static_cast<int64_t>(value)) {}
    FormatArg(unsigned value) : m_value(static_cast<int64_t>(value)) {}
    FormatArg(unsigned long value) : m_value(static_cast<int64_t>(value)) {}
    FormatArg(double value) : m_value(value) {}
    FormatArg(float value) : m_value(static_cast<double>(value)) {}

    const std::variant<std::wstring, int64_t, double>& Value() const { return m_value; }

private:
    std::variant<std::wstring, int64_t, double> m_value;
};

std::wstring FormatText(std::wstring_view format, std::initializer_list<FormatArg> args);

}  // namespace plat
