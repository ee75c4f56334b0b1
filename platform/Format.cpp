/*
 * Expands printf-like format texts without calling printf, so a malformed text or a mismatched
 * argument still gives a defined result. FormatText copies the literal text and passes each
 * placeholder to ParseSpec, which fills a Spec; AppendArg then converts the next argument to what
 * the conversion needs, and Append lays out sign, padding and body. The read position is shared by
 * reference and moves past a placeholder only when ParseSpec accepts it, which is what lets
 * FormatText copy a rejected one as it stands. No state outlives a call.
 */
#include "platform/Format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/Numbers.h"

namespace plat {

namespace {

// Widths and precisions come from outside texts: keep them to a sane size.
constexpr int kMaxWidth = 256;

// Needs a fresh instance for each placeholder: ParseSpec sets the flags but never clears them, and
// may leave them half filled when it fails.
struct Spec {
    bool left = false;      // '-'
    bool zero = false;      // '0'
    int width = 0;
    int precision = -1;     // -1: none given
    wchar_t conversion = 0;
};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Reads a run of digits, clamped to kMaxWidth.
int ReadNumber(std::wstring_view format, std::size_t& i) {
    int value = 0;
    for (; i < format.size() && IsDigit(format[i]); ++i) {
        // Clamping at each digit keeps the value at or below 2569 before the test, so a digit run
        // of any length cannot overflow. "99999" goes 9, 99, 256, 256, 256.
        value = value * 10 + (format[i] - L'0');
        if (value > kMaxWidth) value = kMaxWidth;
    }
    return value;
}

// Parses the placeholder that starts after the '%' at `i`. On success `i` is past
// the conversion character.
bool ParseSpec(std::wstring_view format, std::size_t& i, Spec& spec) {
    // Work on a copy, so that a failure leaves `i` just after the '%'.
    std::size_t j = i;
    // Zeros are taken here, before the width, or ReadNumber would swallow them as leading digits:
    // "%05d" gives the zero flag and width 5.
    for (; j < format.size(); ++j) {
        if (format[j] == L'-') spec.left = true;
        else if (format[j] == L'0') spec.zero = true;
        else break;
    }
    spec.width = ReadNumber(format, j);
    if (j < format.size() && format[j] == L'.') {
        ++j;
        // A '.' without digits gives precision 0, not -1, so "%.f" prints no decimals.
        spec.precision = ReadNumber(format, j);
    }
    // Length modifiers ("%ld", "%lld", "%hd", "%lf") change nothing here.
    std::size_t modifiers = 0;
    // Two modifiers at most; in "%llld" the third 'l' is taken for the conversion and the
    // placeholder is rejected.
    while (j < format.size() && (format[j] == L'l' || format[j] == L'h') && modifiers < 2) {
        ++j;
        ++modifiers;
    }
    if (j >= format.size()) return false;
    const wchar_t c = format[j];
    const bool known = c == L'd' || c == L'i' || c == L'u' || c == L'x' || c == L'X' || c == L's' || c == L'f';
    if (!known) return false;
    spec.conversion = c;
    i = j + 1;
    return true;
}

int64_t ToInteger(const FormatArg& arg) {
    return std::visit(
        [](const auto& v) -> int64_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::wstring>) {
                return Wtoi(v);
            } else if constexpr (std::is_same_v<T, double>) {
                if (std::isnan(v)) return 0;
                // 2^63 is exact as a double while the largest int64_t is not. Both bounds are
                // tested before the cast, which is undefined for a value out of range: 1e19 gives
                // the maximum.
                constexpr double kTwo63 = 9223372036854775808.0;
                if (v >= kTwo63) return std::numeric_limits<int64_t>::max();
                if (v <= -kTwo63) return std::numeric_limits<int64_t>::min();
                return static_cast<int64_t>(v);
            } else {
                return v;
            }
        },
        arg.Value());
}

double ToDouble(const FormatArg& arg) {
    return std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::wstring>) {
                return Wtof(v);
            } else {
                return static_cast<double>(v);
            }
        },
        arg.Value());
}

// Widens char by char, which is right only for ASCII such as std::to_chars writes.
std::wstring Ascii(const char* first, const char* last) { return std::wstring(first, last); }

// "%g" of printf in the "C" locale.
std::wstring FormatGeneral(double value) {
    // NaN compares false with everything, so its sign has to come from signbit.
    if (std::isnan(value)) return std::signbit(value) ? L"-nan" : L"nan";
    if (std::isinf(value)) return value < 0 ? L"-inf" : L"inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return result.ec == std::errc{} ? Ascii(buffer, result.ptr) : std::wstring();
}

std::wstring ToText(const FormatArg& arg) {
    return std::visit(
        [](const auto& v) -> std::wstring {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::wstring>) {
                return v;
            } else if constexpr (std::is_same_v<T, double>) {
                return FormatGeneral(v);
            } else {
                return FormatInt(v);
            }
        },
        arg.Value());
}

// Digits of an integer placeholder, without sign; the sign goes to `sign`.
std::wstring IntegerDigits(const Spec& spec, int64_t value, std::wstring& sign) {
    // Room for the longest result, the 20 decimal digits of the largest uint64_t.
    char buffer[24];
    std::to_chars_result result{};
    if (spec.conversion == L'd' || spec.conversion == L'i') {
        // Negated as unsigned, because the magnitude of the smallest int64_t does not fit in an
        // int64_t.
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        if (value < 0) sign = L"-";
        result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    } else {
        // As printf reads a negative int for %u / %x: its 32-bit pattern.
        const uint64_t bits = (value < 0 && value >= std::numeric_limits<int32_t>::min())
                                  ? static_cast<uint32_t>(value)
                                  : static_cast<uint64_t>(value);
        // -1 gives "ffffffff" for %x, while -2147483649 no longer fits 32 bits and gives
        // "ffffffff7fffffff".
        result = std::to_chars(buffer, buffer + sizeof buffer, bits, spec.conversion == L'u' ? 10 : 16);
        if (spec.conversion == L'X') {
            for (char* p = buffer; p != result.ptr; ++p) {
                if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
            }
        }
    }
    std::wstring digits = Ascii(buffer, result.ptr);
    // Precision is a minimum digit count: 7 with "%.3d" gives "007", and 0 with "%.0d" gives no
    // digits at all.
    if (spec.precision >= 0) {
        if (spec.precision == 0 && value == 0) digits.clear();
        if (digits.size() < static_cast<std::size_t>(spec.precision)) digits.insert(0, spec.precision - digits.size(), L'0');
    }
    return digits;
}

// The sign comes apart from the body so that zeros can go between them: -42 gives "-0042" for
// "%05d", "  -42" for "%5d" and "-42  " for "%-5d". Left alignment wins over zero padding, and a
// body wider than the width is never cut.
void Append(std::wstring& out, const Spec& spec, std::wstring_view sign, std::wstring_view body, bool zeroPad) {
    const std::size_t length = sign.size() + body.size();
    const std::size_t pad = static_cast<std::size_t>(spec.width) > length ? spec.width - length : 0;
    if (spec.left) {
        out += sign;
        out += body;
        out.append(pad, L' ');
    } else if (zeroPad) {
        out += sign;
        out.append(pad, L'0');
        out += body;
    } else {
        out.append(pad, L' ');
        out += sign;
        out += body;
    }
}

void AppendArg(std::wstring& out, const Spec& spec, const FormatArg& arg) {
    std::wstring sign;
    switch (spec.conversion) {
    case L's': {
        // A text argument is viewed in place; any other is converted into a local that must
        // outlive the view.
        const auto* held = std::get_if<std::wstring>(&arg.Value());
        const std::wstring converted = held ? std::wstring() : ToText(arg);
        std::wstring_view text = held ? *held : converted;
        if (spec.precision >= 0) text = text.substr(0, spec.precision);
        Append(out, spec, sign, text, false);
        return;
    }
    case L'f': {
        const double value = ToDouble(arg);
        std::wstring body = FormatFixed(value, spec.precision < 0 ? 6 : spec.precision);
        // Split off the minus so that zero padding follows it: a body of "-1.50" under "%07.2f"
        // becomes "-001.50".
        if (!body.empty() && body[0] == L'-') {
            sign = L"-";
            body.erase(0, 1);
        }
        // Infinities and NaN are padded with spaces even when the zero flag is set.
        Append(out, spec, sign, body, spec.zero && std::isfinite(value));
        return;
    }
    // The integer conversions; ParseSpec lets no unknown character get this far.
    default: {
        const std::wstring digits = IntegerDigits(spec, ToInteger(arg), sign);
        // A given precision turns the zero flag off, as in printf: 7 with "%05.2d" gives three
        // spaces and "07".
        Append(out, spec, sign, digits, spec.zero && spec.precision < 0);
        return;
    }
    }
}

}  // namespace

std::wstring FormatText(std::wstring_view format, std::initializer_list<FormatArg> args) {
    std::wstring out;
    out.reserve(format.size() + 16 * args.size());
    const FormatArg* next = args.begin();
    const FormatArg* const end = args.end();
    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find(L'%', i);
        if (percent == std::wstring_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        i = percent + 1;
        // Tested before ParseSpec, which does not know '%' as a conversion and would reject it.
        if (i < format.size() && format[i] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        Spec spec;
        if (!ParseSpec(format, i, spec)) {
            out += L'%';  // copied unchanged; the text after it follows as it stands
            continue;
        }
        // Without an argument the placeholder vanishes whole, its width included.
        if (next != end) AppendArg(out, spec, *next++);
    }
    return out;
}

}  // namespace plat
