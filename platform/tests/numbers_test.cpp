/*
 * Checks number parsing and formatting in two ways: tables of edge cases with exact results, and
 * seeded random input compared with the C library's strtod and snprintf. The random runs rely on
 * the process being in the "C" locale, because the reference functions follow the locale while the
 * tested ones must not. The last fixture therefore switches the process to a comma-decimal locale,
 * repeats a few checks and puts the old locales back. Results are compared exactly, without a
 * tolerance.
 */
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <random>
#include <string>

#include "platform/Format.h"

namespace {

using plat::FormatFixed;
using plat::Wtof;
using plat::Wtoi;

// Widens byte by byte, which is right for ASCII only. The callers pass generated digits and printf
// output.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(Wtoi, ReadsAsTheCRunTimeDoes) {
    struct Case {
        std::wstring text;
        int32_t expected;
    };
    // White space is skipped, one sign is taken, and digits are read up to the first other
    // character, so "0x1A" stops at the x and gives 0. A value out of range sticks at the nearer
    // limit instead of wrapping: "2147483648" gives 2147483647.
    const Case cases[] = {
        {L"", 0},
        {L"   ", 0},
        {L"42", 42},
        {L"  \t\n\v\f\r42", 42},
        {L"-17xyz", -17},
        {L"+5", 5},
        {L"- 5", 0},
        {L"--1", 0},
        {L"+-1", 0},
        {L"12.7", 12},
        {L"1e3", 1},
        {L"0x1A", 0},
        {L"007", 7},
        {L"3 4", 3},
        {L"\u00A05", 0},           // no-break space is not white space
        {L"\uFF15", 0},            // a full-width digit is not a digit
        {L"2147483647", 2147483647},
        {L"2147483648", INT32_MAX},
        {L"-2147483648", INT32_MIN},
        {L"-2147483649", INT32_MIN},
        {L"99999999999999999999999999", INT32_MAX},
        {L"-99999999999999999999999999", INT32_MIN},
        {L"00000000000000000000000000012", 12},
        {L"-0", 0},
    };
    for (const Case& c : cases) {
        // The narrowing here serves the failure message only and may garble the non-ASCII rows.
        EXPECT_EQ(Wtoi(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(Wtof, ReadsTheLongestNumberPrefix) {
    struct Case {
        std::wstring text;
        double expected;
    };
    // An exponent without digits is dropped and the mantissa kept, so "1e+" is 1. Hex, "inf" and
    // "nan" give 0, although strtod would read them. Range is judged on the whole number and not
    // on the exponent alone: forty decimal places with e40 come to 1, while "100000e-330" is
    // 1e-325, less than half the smallest subnormal, and rounds to 0.
    const Case cases[] = {
        {L"", 0.0},
        {L"1.5", 1.5},
        {L"  -2.25e2", -225.0},
        {L"+.5", 0.5},
        {L"5.", 5.0},
        {L".", 0.0},
        {L"-.", 0.0},
        {L"e5", 0.0},
        {L".e5", 0.0},
        {L"1e", 1.0},
        {L"1e+", 1.0},
        {L"1E-2", 0.01},
        {L"1e2.5", 100.0},
        {L"1.2.3", 1.2},
        {L"1,5", 1.0},
        {L"0x1p3", 0.0},
        {L"inf", 0.0},
        {L"-infinity", 0.0},
        {L"nan", 0.0},
        {L"\u00A01", 0.0},
        {L"12abc", 12.0},
        {L"0.1", 0.1},
        {L"999.9", 999.9},
        {L"1.7976931348623157e308", DBL_MAX},
        {L"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {L"2.2250738585072014e-308", DBL_MIN},
        {L"1e400", HUGE_VAL},
        {L"-1e400", -HUGE_VAL},
        {L"1e99999999999999999999", HUGE_VAL},
        {L"1e-400", 0.0},
        {L"100000e-330", 0.0},
        {L"0e99999", 0.0},
        {L"0.0000000000000000000000000000000000000001e40", 1.0},
        {L"00000000000000000000000000000000000000000000000000000000000000000000000000000000001.25", 1.25},
        {L"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Wtof(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
    // Negative and positive zero compare equal, so the table cannot tell them apart and the sign
    // needs its own check. It must survive underflow too.
    EXPECT_TRUE(std::signbit(Wtof(L"-0")));
    EXPECT_TRUE(std::signbit(Wtof(L"-1e-400")));
    EXPECT_FALSE(std::signbit(Wtof(L"0")));
}

TEST(Wtof, MatchesStrtodOnGeneratedNumbers) {
    // The test process runs in the "C" locale, where strtod is the reference.
    std::mt19937 random(1252);
    // Without "i" and "n" the alphabet cannot spell "inf" or "nan", which strtod accepts and Wtof
    // does not.
    const char alphabet[] = "0123456789.eE+- z";  // no "x": hex is not read
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 14);
        // The array's size includes its terminating zero, and the subtraction keeps that character
        // out of the text.
        for (int k = 0; k < length; ++k) text += alphabet[random() % (sizeof alphabet - 1)];
        const double expected = std::strtod(text.c_str(), nullptr);
        const double actual = Wtof(Wide(text));
        ASSERT_EQ(actual, expected) << '"' << text << '"';
        ASSERT_EQ(std::signbit(actual), std::signbit(expected)) << '"' << text << '"';
    }
    // Long mantissas and exponents around the ends of the range (overflow,
    // underflow, subnormals).
    for (int round = 0; round < 20000; ++round) {
        std::string text = round % 2 ? "-" : "";
        // Up to 30 digits is more than a double can hold, so correct rounding of the surplus
        // digits is tested as well.
        const int digits = 1 + static_cast<int>(random() % 30);
        // The point may fall before any digit or after the last. With three digits, 0 gives
        // ".123", and 3 is never reached by the loop, so the text has no point.
        const int point = static_cast<int>(random() % (digits + 1));
        for (int k = 0; k < digits; ++k) {
            if (k == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        // The exponent runs from -400 to 399, past both ends of the range of a double.
        text += 'e' + std::to_string(static_cast<int>(random() % 800) - 400);
        const double expected = std::strtod(text.c_str(), nullptr);
        const double actual = Wtof(Wide(text));
        ASSERT_EQ(actual, expected) << '"' << text << '"';
        ASSERT_EQ(std::signbit(actual), std::signbit(expected)) << '"' << text << '"';
    }
}

TEST(Numbers, IsPlainDecimal) {
    struct Case {
        std::wstring text;
        bool expected;
    };
    // The whole text must be a number here, unlike Wtof, which takes a prefix. One sign and one
    // point are allowed and at least one digit is needed; blanks and exponents are refused.
    const Case cases[] = {
        {L"0", true}, {L"-1.5", true}, {L"+.5", true}, {L"5.", true}, {L"007", true},
        {L"", false}, {L".", false}, {L"-", false}, {L"1.2.3", false}, {L" 1", false},
        {L"1 ", false}, {L"1e3", false}, {L"1,5", false}, {L"--1", false}, {L"0x10", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::IsPlainDecimal(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(Numbers, FormatIntAndHex) {
    EXPECT_EQ(plat::FormatInt(0), L"0");
    EXPECT_EQ(plat::FormatInt(-1), L"-1");
    // The magnitude is one more than INT64_MAX, so code that negated the value before printing it
    // would overflow.
    EXPECT_EQ(plat::FormatInt(INT64_MIN), L"-9223372036854775808");
    EXPECT_EQ(plat::FormatInt(INT64_MAX), L"9223372036854775807");
    EXPECT_EQ(plat::FormatHex(0), L"0");
    EXPECT_EQ(plat::FormatHex(0xABCDEF), L"abcdef");
    EXPECT_EQ(plat::FormatHex(0xFFFFFFFFu), L"ffffffff");
}

TEST(FormatFixed, RoundsAsPrintfDoes) {
    struct Case {
        double value;
        int decimals;
        std::wstring expected;
    };
    // Rounding goes by the exact binary value. 0.125 and 0.375 are true ties and go to the even
    // digit, 0.12 and 0.38, while 1.005 is stored slightly below the tie and goes down. A negative
    // value that rounds to zero keeps its sign.
    const Case cases[] = {
        {0.125, 2, L"0.12"},    // exact tie: to even
        {0.375, 2, L"0.38"},
        {2.675, 2, L"2.67"},    // binary value is below the tie
        {1.005, 2, L"1.00"},
        {0.5, 0, L"0"},
        {1.5, 0, L"2"},
        {2.5, 0, L"2"},
        {30.0, 0, L"30"},
        {-0.04, 1, L"-0.0"},
        {-0.0, 2, L"-0.00"},
        {0.0, 3, L"0.000"},
        {12.25, 1, L"12.2"},
        {static_cast<double>(0.3f), 3, L"0.300"},
        {static_cast<double>(1.0004f), 3, L"1.000"},
        {1e20, 2, L"100000000000000000000.00"},
        {1.0 / 3.0, 17, L"0.33333333333333331"},
        {1.0 / 3.0, 40, L"0.33333333333333331"},  // clamped to 17
        {2.5, -3, L"2"},                          // clamped to 0
        {HUGE_VAL, 2, L"inf"},
        {-HUGE_VAL, 2, L"-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 2, L"nan"},
        {-std::numeric_limits<double>::quiet_NaN(), 2, L"-nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
    }
    const std::wstring largest = FormatFixed(DBL_MAX, 17);
    // The largest double has 309 digits before the point, so 327 characters must come back without
    // being cut.
    EXPECT_EQ(largest.size(), 309u + 1u + 17u);
    EXPECT_EQ(largest.substr(0, 6), L"179769");
}

TEST(FormatFixed, MatchesPrintfOnGeneratedValues) {
    std::mt19937_64 random(4253);
    std::uniform_real_distribution<double> exponent(-12.0, 22.0);
    for (int round = 0; round < 20000; ++round) {
        double value = std::pow(10.0, exponent(random));
        if (round % 2) value = -value;
        // Rounds to three decimals and adds half a unit of the third: 1.2344 becomes 1.234 and
        // then 1.2345, almost halfway when three decimals are asked for.
        if (round % 5 == 0) value = std::round(value * 1000.0) / 1000.0 + 0.0005;  // near a tie
        // Stays within 0 to 17, where FormatFixed does not clamp and so can agree with printf.
        const int decimals = static_cast<int>(random() % 18);
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        ASSERT_EQ(FormatFixed(value, decimals), Wide(expected)) << value << " " << decimals;
    }
}

// Sets a comma-decimal locale for the C library and for C++ streams, and puts
// both back afterwards.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null name this only asks for the current setting. The text is copied because
        // later setlocale calls may overwrite it.
        m_savedC = std::setlocale(LC_ALL, nullptr);
        // Systems spell locale names differently, so several are tried until one works for both C
        // and C++.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
            if (std::setlocale(LC_ALL, name) == nullptr) continue;
            if (std::string(std::localeconv()->decimal_point) != ",") continue;
            try {
                // The locale constructor throws if the C++ library does not know the name, and the
                // loop then tries the next one. On success the previous global locale is kept for
                // TearDown.
                m_savedCpp = std::locale::global(std::locale(name));
                m_active = true;
                return;
            } catch (const std::runtime_error&) {
            }
        }
        // A rejected candidate may already have changed the C locale, so it is put back before
        // skipping.
        std::setlocale(LC_ALL, m_savedC.c_str());
        GTEST_SKIP() << "no comma-decimal locale is installed";
    }
    void TearDown() override {
        // Setting a named C++ global locale also sets the C one, so the saved C setting is
        // restored last.
        if (m_active) std::locale::global(m_savedCpp);
        std::setlocale(LC_ALL, m_savedC.c_str());
    }

private:
    std::string m_savedC;
    std::locale m_savedCpp;
    bool m_active = false;
};

TEST_F(CommaDecimalLocale, ParsingAndFormattingIgnoreTheLocale) {
    // The locale really is in force for the C library.
    char probe[16];
    // Without this proof that the comma is in force, the checks below could pass without testing
    // anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    EXPECT_EQ(Wtof(L"1.5"), 1.5);
    EXPECT_EQ(Wtof(L"1,5"), 1.0);
    EXPECT_EQ(Wtof(L" -2.25e2"), -225.0);
    EXPECT_EQ(Wtoi(L"1.234"), 1);
    EXPECT_EQ(Wtoi(L"1234567"), 1234567);
    EXPECT_TRUE(plat::IsPlainDecimal(L"1.5"));
    EXPECT_FALSE(plat::IsPlainDecimal(L"1,5"));
    EXPECT_EQ(FormatFixed(1.5, 2), L"1.50");
    EXPECT_EQ(FormatFixed(1234567.125, 2), L"1234567.12");
    EXPECT_EQ(plat::FormatInt(1234567), L"1234567");
    EXPECT_EQ(plat::FormatText(L"RunTime  %.1f", {12.25}), L"RunTime  12.2");
    // The text "0.5" is read as a number for %f, also with a point. 3.25 is a tie, goes to 3.2 and
    // is padded to five characters.
    EXPECT_EQ(plat::FormatText(L"%s|%5.1f|%f", {2.5, 3.25, L"0.5"}), L"2.5|  3.2|0.500000");
}

}  // namespace
