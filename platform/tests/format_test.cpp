/*
 * Checks a printf-like formatter whose arguments carry their own types, so a format text that does
 * not fit them still gives a defined result. Tables pin the exact output for matching and
 * mismatching texts, snprintf supplies the expected output for ordinary ones, and random texts
 * probe the parser. Widths and precisions may come from outside, so the output size is checked
 * too.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

using plat::FormatText;

// Serves failure messages only. Characters outside printable ASCII become question marks, so an
// embedded NUL cannot cut a message short.
std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return out;
}

TEST(FormatText, SubstitutesTypedArguments) {
    struct Case {
        std::wstring format;
        std::initializer_list<plat::FormatArg> args;
        std::wstring expected;
    };
    // Exact ties go to the even digit: 12.25 prints as 12.2 and 2.5 as 2, while 1.005 is stored
    // slightly below its text and gives 1.00. An int of -1 prints as 32 bits under %X and %u. A
    // counted string keeps its NUL, and a null pointer prints as nothing.
    const Case cases[] = {
        {L"RunTime  %.1f", {12.25}, L"RunTime  12.2"},
        {L"Valid entry range is %s to %s", {L"0.0", L"999.9"}, L"Valid entry range is 0.0 to 999.9"},
        {L"COM%d opened successfully", {3}, L"COM3 opened successfully"},
        {L"\\\\.\\COM%i", {12}, L"\\\\.\\COM12"},
        {L"%0.2f|%.0f|%f", {1.005, 2.5, 0.1}, L"1.00|2|0.100000"},
        {L"%0.3f", {static_cast<double>(1.0004f)}, L"1.000"},
        {L"%5.1f|%-6.2f|%07.2f", {3.14159, 2.0, -1.5}, L"  3.1|2.00  |-001.50"},
        {L"%02d:%02d|%04d", {9, 5, -7}, L"09:05|-007"},
        {L"%5d|%-5d|%.3d", {42, 42, 7}, L"   42|42   |007"},
        {L"%x %X %u", {255, 0xBEEFu, 4000000000u}, L"ff BEEF 4000000000"},
        {L"Reasons = %X\n", {-1}, L"Reasons = FFFFFFFF\n"},
        {L"%u", {-1}, L"4294967295"},
        {L"%d", {-9223372036854775807LL - 1}, L"-9223372036854775808"},
        {L"%ld %lld %hd %lf %ls", {1L, 2LL, 3, 1.5, L"x"}, L"1 2 3 1.500000 x"},
        {L"[%6s][%-6s][%.2s]", {L"ab", L"ab", L"abcdef"}, L"[    ab][ab    ][ab]"},
        {L"100%% done, %%d", {}, L"100% done, %d"},
        {L"%s", {std::wstring(L"a\0b", 3)}, std::wstring(L"a\0b", 3)},
        {L"%s", {static_cast<const wchar_t*>(nullptr)}, L""},
        {L"", {1, 2}, L""},
        {L"no placeholders", {}, L"no placeholders"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << Narrow(c.format);
    }
}

TEST(FormatText, MismatchedTextsGiveADefinedResult) {
    struct Case {
        std::wstring format;
        std::initializer_list<plat::FormatArg> args;
        std::wstring expected;
    };
    // For %d a text yields its leading number, and a double loses its fraction and stops at the
    // 64-bit limits. In %q %s the unknown placeholder takes no argument, so x still reaches %s. In
    // %%%d the first two signs print one, then %d takes the 8.
    const Case cases[] = {
        // Too few arguments: the rest of the placeholders vanish.
        {L"Set %s from %s to %s minutes", {L"time"}, L"Set time from  to  minutes"},
        {L"%d%s%f", {}, L""},
        // Too many: ignored.
        {L"%s.", {L"a", L"b", 3}, L"a."},
        // Wrong types are converted, never reinterpreted.
        {L"%d|%d|%d", {L"12abc", 3.99, -3.99}, L"12|3|-3"},
        {L"%f|%.2f", {L" 1.5e1x", 7}, L"15.000000|7.00"},
        {L"%s|%s|%s|%s", {42, 1.5, 1e20, 0.0001}, L"42|1.5|1e+20|0.0001"},
        {L"%x|%u", {L"255", 2.9}, L"ff|2"},
        {L"%d|%d|%d", {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300},
         L"0|9223372036854775807|-9223372036854775808"},
        {L"%s|%s", {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN()},
         L"inf|-nan"},
        // Unknown or incomplete placeholders are copied unchanged and use no argument.
        {L"%q %s", {L"x"}, L"%q x"},
        {L"50%", {1}, L"50%"},
        {L"%l", {1}, L"%l"},
        {L"%lq %s", {L"x"}, L"%lq x"},
        {L"%5q", {1}, L"%5q"},
        {L"%.", {1}, L"%."},
        {L"%-", {1}, L"%-"},
        {L"%5%|%d", {4}, L"%5%|4"},
        {L"%c%n%p%e%g %s", {L"x", 1}, L"%c%n%p%e%g x"},
        {L"%%%", {}, L"%%"},
        {L"%%%d", {8}, L"%8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << Narrow(c.format);
    }
}

TEST(FormatText, HugeWidthsAndPrecisionsFromOutsideAreBounded) {
    // The width has 21 digits and fits no integer type, so it has to be limited while it is read.
    EXPECT_EQ(FormatText(L"%999999999999999999999d", {1}).size(), 256u);
    EXPECT_EQ(FormatText(L"%.99999999999f", {1.0}), L"1.00000000000000000");
    EXPECT_EQ(FormatText(L"%.99999999999s", {L"abc"}), L"abc");
    // For integers the precision is a minimum number of digits, so it can inflate the output just
    // as a width does.
    EXPECT_EQ(FormatText(L"%.999999d", {5}).size(), 256u);
}

TEST(FormatText, AgreesWithPrintfForWellFormedTexts) {
    struct Case {
        const char* format;
        double value;
    };
    // Several values sit on or near rounding ties, and -0.04 with one decimal has to keep its sign
    // as -0.0.
    const Case doubles[] = {
        {"%.1f", 0.05}, {"%.2f", 2.675}, {"%0.3f", -0.0005}, {"%5.1f", -0.04}, {"%08.3f", 3.14159},
        {"%-8.1f|", 2.25}, {"%f", 1e15}, {"%.0f", 0.5}, {"%12.4f", -123.45675},
    };
    for (const Case& c : doubles) {
        char expected[128];
        std::snprintf(expected, sizeof expected, c.format, c.value);
        const std::wstring format(c.format, c.format + std::char_traits<char>::length(c.format));
        const std::string e(expected);
        EXPECT_EQ(FormatText(format, {c.value}), std::wstring(e.begin(), e.end())) << c.format;
    }
    const char* const integers[] = {"%d", "%5d", "%-5d|", "%05d", "%.4d", "%8.4d", "%x", "%08X", "%u", "%i"};
    for (const char* f : integers) {
        for (int value : {0, 7, -42, 123456, std::numeric_limits<int>::min()}) {
            char expected[128];
            // printf wants an unsigned int for u, x and X, hence the cast. FormatText gets the
            // plain int and must print the same 32 bits: -42 under %x is ffffffd6.
            if (f[std::char_traits<char>::length(f) - 1] == 'u' || std::string(f).find_first_of("xX") != std::string::npos) {
                std::snprintf(expected, sizeof expected, f, static_cast<unsigned>(value));
            } else {
                std::snprintf(expected, sizeof expected, f, value);
            }
            const std::wstring format(f, f + std::char_traits<char>::length(f));
            const std::string e(expected);
            EXPECT_EQ(FormatText(format, {value}), std::wstring(e.begin(), e.end())) << f << " " << value;
        }
    }
}

TEST(FormatText, ArbitraryTextsNeverReadPastTheArguments) {
    // Random format texts built from the characters that matter; under the
    // sanitizers this shows that nothing out of bounds is touched.
    std::mt19937 random(3101);
    const wchar_t alphabet[] = L"%%%sdifuxX.0123456789-lhq f";
    for (int round = 0; round < 20000; ++round) {
        std::wstring format;
        const int length = static_cast<int>(random() % 12);
        // std::size counts the literal's terminating NUL; the - 1 keeps it from being drawn.
        for (int k = 0; k < length; ++k) format += alphabet[random() % (std::size(alphabet) - 1)];
        std::wstring result;
        switch (round % 4) {
        case 0: result = FormatText(format, {}); break;
        case 1: result = FormatText(format, {L"t"}); break;
        case 2: result = FormatText(format, {-5, 2.5}); break;
        // Under %f, 1e300 alone prints 301 digits, which is why the bound below allows 400
        // characters per argument.
        default: result = FormatText(format, {1e300, L"x", 7u}); break;
        }
        // Bounded: the text itself, three arguments of at most 256 characters
        // or of the widest number.
        ASSERT_LE(result.size(), format.size() + 3 * 400) << Narrow(format);
    }
}

}  // namespace
