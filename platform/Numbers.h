// Numbers: reading and writing numbers exactly as the C run time does in the
// "C" locale, whatever locale the process is in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// _wtoi: leading white space, an optional sign, decimal digits up to the first
// non-digit; 0 when there are none; clamped to INT32_MIN / INT32_MAX on overflow.
int32_t Wtoi(std::wstring_view text);

// _wtof: leading white space, an optional sign, digits with at most one '.',
// an optional exponent ("e"/"E", sign, digits, only when digits follow); reads the
// longest such prefix, 0.0 when there is none. No hex, no "inf", no "nan".
// Out-of-range values give +/-HUGE_VAL or 0 as strtod does.
double Wtof(std::wstring_view text);

// True when `text` holds the whole of such a number: an optional sign, digits and
// at most one '.', at least one digit, nothing else (no white space, no exponent).
bool IsPlainDecimal(std::wstring_view text);

// "%d"
std::wstring FormatInt(int64_t value);
// "%x" (lower case, no prefix)
std::wstring FormatHex(uint32_t value);
// "%.Nf" / "%0.Nf" (the same in printf): fixed notation with `decimals` digits
// after the point (0..17, clamped), rounded to nearest as printf rounds (the exact
// binary value decides: 0.125 -> "0.12", 2.675 -> "2.67"), "-" kept for negative
// values that round to zero ("-0.0"), "inf"/"nan" spelled as glibc does.
std::wstring FormatFixed(double value, int decimals);

}  // namespace plat
