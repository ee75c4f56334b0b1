/*
 * Converts between wide text and numbers in both directions and keeps no state between calls. The
 * readers step over white space and a sign by hand, take the longest numeric prefix and ignore
 * what follows it, so text without a number gives 0 instead of an error. IsPlainDecimal is the
 * strict test for callers that need to know whether the whole text is a number. The writers fill a
 * buffer on the stack and widen its ASCII characters.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "platform/Text.h"

// Everything here goes through std::from_chars / std::to_chars, which never look
// at the process locale, so a comma-decimal locale cannot change a number.

namespace plat {

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring WidenAscii(const char* first, const char* last) {
    return std::wstring(first, last);  // ASCII only: digits, sign, point, letters
}

}  // namespace

int32_t Wtoi(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulate the magnitude; stop growing once it is past any int32 value.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Later digits are still consumed but no longer added, so the 64-bit value cannot
        // overflow: "99999999999" stops at 9999999999 and is clamped below.
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - L'0');
    }
    // kLimit is one past INT32_MAX. As a positive number 2147483648 is clamped to 2147483647; with
    // a minus sign it is INT32_MIN itself.
    if (negative) {
        return magnitude >= kLimit ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
    }
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

double Wtof(std::wstring_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }

    // The longest prefix that is a number, copied as ASCII for from_chars. The
    // decimal exponent of the first significant digit tells overflow from
    // underflow when from_chars reports a range error.
    std::string number;
    bool point = false;
    long long intDigits = 0;
    long long fracDigits = 0;
    long long firstInt = -1;   // index of the first non-zero integer digit
    long long firstFrac = -1;  // index of the first non-zero fraction digit
    for (; i < n; ++i) {
        const wchar_t c = text[i];
        if (IsDigit(c)) {
            const bool first = c != L'0' && firstInt < 0 && firstFrac < 0;
            if (point) {
                if (first) firstFrac = fracDigits;
                ++fracDigits;
            } else {
                if (first) firstInt = intDigits;
                ++intDigits;
            }
            number += static_cast<char>(c);
        } else if (c == L'.' && !point) {
            point = true;
            number += '.';
        } else {
            break;
        }
    }
    // A lone sign or point has no digits and gives positive zero, even after "-".
    if (intDigits + fracDigits == 0) return 0.0;
    const bool significant = firstInt >= 0 || firstFrac >= 0;
    // "123.4" has intDigits 3 and firstInt 0, which gives 2; "0.001" has firstFrac 2, which gives
    // -3.
    const long long leadExponent = firstInt >= 0 ? intDigits - 1 - firstInt : -(firstFrac + 1);

    long long exponent = 0;
    if (i < n && (text[i] == L'e' || text[i] == L'E')) {
        // A separate index looks ahead, and nothing is appended until a digit is found, so "2e+"
        // still reads as 2.
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < n && (text[j] == L'+' || text[j] == L'-')) {
            expNegative = text[j] == L'-';
            ++j;
        }
        if (j < n && IsDigit(text[j])) {
            number += 'e';
            if (expNegative) number += '-';
            for (; j < n && IsDigit(text[j]); ++j) {
                number += static_cast<char>(text[j]);
                // The cap keeps this copy from overflowing; from_chars still receives all the
                // exponent digits.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[j] - L'0');
            }
            if (expNegative) exponent = -exponent;
        }
    }

    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // "1e400" gives 0 + 400, above zero, so it overflowed; "1e-400" gives -400 and becomes 0.
        value = (significant && leadExponent + exponent > 0) ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc{}) {
        value = 0.0;
    }
    // The sign is applied last because from_chars saw only the magnitude; "-0" therefore gives
    // negative zero.
    return negative ? -value : value;
}

bool IsPlainDecimal(std::wstring_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    bool anyDigit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            anyDigit = true;
        } else if (text[i] == L'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // "5." and ".5" pass, while "", "-" and "." do not.
    return anyDigit;
}

std::wstring FormatInt(int64_t value) {
    // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return WidenAscii(buffer, result.ptr);
}

std::wstring FormatHex(uint32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    return WidenAscii(buffer, result.ptr);
}

std::wstring FormatFixed(double value, int decimals) {
    if (std::isnan(value)) return std::signbit(value) ? L"-nan" : L"nan";
    if (std::isinf(value)) return value < 0 ? L"-inf" : L"inf";
    if (decimals < 0) decimals = 0;
    if (decimals > 17) decimals = 17;
    // Largest double: 309 integer digits, sign, point, 17 decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) return L"";
    return WidenAscii(buffer, result.ptr);
}

}  // namespace plat
