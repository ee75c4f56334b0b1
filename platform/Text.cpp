/*
 * Converts wide strings to and from Windows-1252 and UTF-8 bytes, and provides trimming,
 * splitting, replacing and ASCII case folding for wide strings. Decoding puts one whole code point
 * into each wchar_t, while encoding also accepts surrogate pairs. Input that cannot be converted
 * does not stop a conversion: a replacement takes its place, and separate results tell the caller
 * whether that happens. The functions keep no state between calls and return new strings, so they
 * need no order of calls.
 */
#include "platform/Text.h"

#include <cstdint>

namespace plat {

namespace {

// Windows-1252 0x80..0x9F; the five undefined bytes keep their C1 value.
constexpr char32_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

// The Windows-1252 byte of `c`, or -1.
int AnsiByte(char32_t c) {
    // Outside 0x80..0x9F a character is its own byte. Inside, the table decides: U+20AC is entry 0
    // and gives 0x80, U+0081 is entry 1 and gives 0x81, but U+0080 is in no entry and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i) {
        if (kAnsiHigh[i] == c) return 0x80 + i;
    }
    return -1;
}

// Where wchar_t is signed, a negative value becomes a huge one here, so the tests for c < 0x80
// cannot take it for ASCII.
char32_t CodePoint(wchar_t c) { return static_cast<char32_t>(static_cast<std::uint32_t>(c)); }

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Expects a code point up to 0x10FFFF that is no surrogate; ToUtf8 replaces the others before it
// calls.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC gives 0xE2, 0x82, 0xAC: the top 4 bits, then twice 6 bits.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the run of ASCII bytes that `bytes` starts with.
std::size_t AsciiPrefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

std::wstring FromAnsi(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would miss the table range
        // without this cast.
        const auto u = static_cast<unsigned char>(b);
        out += static_cast<wchar_t>((u >= 0x80 && u < 0xA0) ? kAnsiHigh[u - 0x80] : u);
    }
    return out;
}

std::string ToAnsi(std::wstring_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const int b = AnsiByte(CodePoint(c));
        out += b < 0 ? replacement : static_cast<char>(static_cast<unsigned char>(b));
    }
    return out;
}

// True exactly when ToAnsi would need no replacement, so also for an empty text.
bool IsAnsiRepresentable(std::wstring_view text) {
    for (wchar_t c : text) {
        if (AnsiByte(CodePoint(c)) < 0) return false;
    }
    return true;
}

// Decodes with the "maximal subpart" rule: a sequence that breaks off gives one
// U+FFFD for the bytes read so far, and decoding resumes at the offending byte.
std::wstring FromUtf8(std::string_view bytes, bool* valid) {
    const std::size_t n = bytes.size();
    // The ASCII run at the start (most texts are ASCII throughout) is widened in
    // one pass into a string sized once.
    std::size_t i = AsciiPrefix(bytes);
    std::wstring out(i, L'\0');
    for (std::size_t k = 0; k < i; ++k) out[k] = static_cast<wchar_t>(bytes[k]);
    if (i == n) {
        if (valid) *valid = true;
        return out;
    }
    // Enough for any input, as each wchar_t produced uses up at least one byte.
    out.reserve(n);
    bool ok = true;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out += static_cast<wchar_t>(b0);
            ++i;
            continue;
        }
        int more = 0;
        char32_t c = 0;
        unsigned char lo = 0x80;  // allowed range of the second byte
        unsigned char hi = 0xBF;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            more = 1;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            more = 2;
            c = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;  // overlong
            if (b0 == 0xED) hi = 0x9F;  // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            more = 3;
            c = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;  // overlong
            if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
        } else {
            // A stray continuation byte or an impossible lead byte gives one U+FFFD of its own.
            out += static_cast<wchar_t>(kReplacement);
            ok = false;
            ++i;
            continue;
        }
        // The lead byte is consumed even if the sequence then breaks off, so the outer loop always
        // advances.
        ++i;
        bool complete = true;
        // A break skips ++i, so the offending byte is decoded afresh: 0xE2 0x82 0x41 gives U+FFFD
        // and then "A".
        for (int k = 0; k < more; ++k, ++i) {
            if (i >= n) {
                complete = false;
                break;
            }
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < lo || b > hi) {
                complete = false;
                break;
            }
            // The narrowed range holds for the second byte only; later ones may be any
            // continuation byte.
            lo = 0x80;
            hi = 0xBF;
            c = (c << 6) | (b & 0x3F);
        }
        if (!complete) {
            out += static_cast<wchar_t>(kReplacement);
            ok = false;
            continue;
        }
        out += static_cast<wchar_t>(c);
    }
    if (valid) *valid = ok;
    return out;
}

std::string ToUtf8(std::wstring_view text) {
    // The ASCII run at the start is narrowed in one pass into a string sized once.
    std::size_t i = 0;
    while (i < text.size() && static_cast<std::uint32_t>(text[i]) < 0x80) ++i;
    std::string out(i, '\0');
    for (std::size_t k = 0; k < i; ++k) out[k] = static_cast<char>(text[k]);
    if (i == text.size()) return out;
    // Room for the ASCII prefix plus four bytes, the longest form, for each remaining character.
    out.reserve(text.size() + (text.size() - i) * 3);
    for (; i < text.size(); ++i) {
        char32_t c = CodePoint(text[i]);
        // 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A high half at the
        // end of the text stays unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = CodePoint(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // A UTF-16 pair that came in from outside: one code point.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Catches halves left without a partner and values beyond Unicode.
        if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacement;
        AppendUtf8(out, c);
    }
    return out;
}

bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

std::wstring TrimLeft(std::wstring_view text) {
    std::size_t b = 0;
    while (b < text.size() && IsSpace(text[b])) ++b;
    return std::wstring(text.substr(b));
}

std::wstring TrimRight(std::wstring_view text) {
    std::size_t e = text.size();
    while (e > 0 && IsSpace(text[e - 1])) --e;
    return std::wstring(text.substr(0, e));
}

std::wstring Trim(std::wstring_view text) {
    std::size_t b = 0;
    // The second loop stops at b, so a text of spaces alone gives an empty string.
    std::size_t e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    return std::wstring(text.substr(b, e - b));
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to) {
    // An empty pattern matches at every position without moving pos, so the loop would never end.
    if (from.empty()) return std::wstring(text);
    std::wstring out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::wstring_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Inserted text is not searched again: replacing "aa" by "a" in "aaa" gives "aa".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::wstring RemoveAll(std::wstring_view text, wchar_t c) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t t : text) {
        if (t != c) out += t;
    }
    return out;
}

// Keeps empty parts: "a,,b" gives three, and an empty text gives one empty part.
std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator) {
    std::vector<std::wstring> parts;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(separator, pos);
        if (hit == std::wstring_view::npos) break;
        parts.emplace_back(text.substr(pos, hit - pos));
        pos = hit + 1;
    }
    parts.emplace_back(text.substr(pos));
    return parts;
}

std::wstring ToUpperAscii(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = AsciiUpper(c);
    return out;
}

std::wstring ToLowerAscii(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = AsciiLower(c);
    return out;
}

// Folding keeps the length, so differing sizes settle it; letters outside A to Z must match
// exactly.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Each byte keeps its value: 0x80 becomes U+0080, where FromAnsi gives U+20AC.
std::wstring Widen(std::string_view ascii) {
    std::wstring out;
    out.reserve(ascii.size());
    for (char c : ascii) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

}  // namespace plat
