/*
 * Pins down the code page and UTF-8 conversions and the string helpers of platform/Text.h, mostly
 * by running tables of inputs and expected results through them. The conversion tests cover both
 * directions, including what happens to input that the target cannot hold. They rely on a wchar_t
 * wide enough for a whole code point, so U+1F600 is one character and yields one replacement.
 * Strings with an embedded NUL are built with an explicit length, because a plain literal would
 * end at the NUL.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::FromAnsi;
using plat::FromUtf8;
using plat::ToAnsi;
using plat::ToUtf8;

// The 0x80..0x9F block of Windows-1252, as Windows maps it.
constexpr wchar_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Takes ints because values above 127, such as 0xC2, cannot be put in a braced list of signed char
// without a narrowing error; the cast turns each into one byte.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

TEST(AnsiText, EveryByteMapsAsWindows1252AndBack) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::wstring wide = FromAnsi(byte);
        // Stops the test here on a wrong size, since wide[0] is read below.
        ASSERT_EQ(wide.size(), 1u) << b;
        // Only 0x80 to 0x9F goes through the table: byte 0x80 takes index 0 and becomes U+20AC,
        // while 0xE9 is outside the block and stays U+00E9. Entries such as 0x81, which map to the
        // control character of the same number, let all 256 bytes make the round trip.
        const wchar_t expected = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<wchar_t>(b);
        EXPECT_EQ(wide[0], expected) << "byte " << b;
        EXPECT_EQ(ToAnsi(wide), byte) << "byte " << b;
        EXPECT_TRUE(plat::IsAnsiRepresentable(wide)) << "byte " << b;
    }
}

TEST(AnsiText, CharactersOutsideTheCodePageBecomeTheReplacement) {
    struct Case {
        std::wstring text;
        std::string expected;
    };
    // The last row is the counterpart, text that fits the code page. Its literal is split before
    // the C because a hex escape takes in every hex digit that follows, and C is one.
    const Case cases[] = {
        {L"\u0100", "?"},             // Latin Extended-A, not in 1252
        {L"\u0080", "?"},             // C1 0x80 is not a 1252 byte (0x80 is the euro sign)
        {L"\u009F", "?"},             // nor 0x9F (U+0178)
        {L"\u4E2D", "?"},
        {L"a\U0001F600b", "a?b"},     // beyond the BMP
        {std::wstring(1, static_cast<wchar_t>(-1)), "?"},
        {L"\u20AC 5\u00B0C", "\x80 5\xB0" "C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToAnsi(c.text), c.expected);
    }
    // The second argument takes the place of the default question mark.
    EXPECT_EQ(ToAnsi(L"x\u0100y", '_'), "x_y");
    EXPECT_FALSE(plat::IsAnsiRepresentable(L"ok\u0100"));
    EXPECT_TRUE(plat::IsAnsiRepresentable(L""));
}

TEST(AnsiText, EmbeddedNulSurvives) {
    const std::string bytes("a\0b", 3);
    EXPECT_EQ(FromAnsi(bytes), std::wstring(L"a\0b", 3));
    EXPECT_EQ(ToAnsi(std::wstring(L"a\0b", 3)), bytes);
}

TEST(Utf8Text, ValidSequencesDecode) {
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    // Most rows sit on the edge of a range. C2 80 and DF BF are the first and last two-byte forms,
    // E0 A0 80 and EF BF BF the same for three bytes, F0 90 80 80 and F4 8F BF BF for four. ED 9F
    // BF and EE 80 80 lie just below and just above the surrogates. The row with 40 letters has a
    // long ASCII run after a multi-byte character.
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {Bytes({0xC2, 0x80}), L"\u0080"},
        {Bytes({0xDF, 0xBF}), L"\u07FF"},
        {Bytes({0xE0, 0xA0, 0x80}), L"\u0800"},
        {Bytes({0xED, 0x9F, 0xBF}), L"\uD7FF"},
        {Bytes({0xEE, 0x80, 0x80}), L"\uE000"},
        {Bytes({0xEF, 0xBF, 0xBF}), L"\uFFFF"},
        {Bytes({0xF0, 0x90, 0x80, 0x80}), L"\U00010000"},
        {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), L"\U0010FFFF"},
        {Bytes({0xEF, 0xBB, 0xBF, 'x'}), L"\uFEFFx"},  // the byte-order mark is kept
        {"5 \xC2\xB5L", L"5 \u00B5L"},
        {"\xC2\xB5" + std::string(40, 'a'), L"\u00B5" + std::wstring(40, L'a')},
    };
    for (const Case& c : cases) {
        // Starts with the opposite of the expected answer, so a FromUtf8 that never wrote the flag
        // would fail the check.
        bool valid = false;
        EXPECT_EQ(FromUtf8(c.bytes, &valid), c.expected);
        EXPECT_TRUE(valid);
    }
}

TEST(Utf8Text, MalformedSequencesBecomeReplacementCharacters) {
    // One U+FFFD per maximal ill-formed subpart; decoding resumes at the byte
    // that broke the sequence.
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring expected;
    };
    // Two rows show how the replacements are counted. E2 82 is a correct start of a three-byte
    // sequence, so when it is cut off the two bytes give one U+FFFD. E0 80 80 gives three, because
    // 80 may not follow E0 and each byte then fails by itself. In C3 C3 A9 the second C3 breaks
    // the first sequence but begins a new one, hence U+FFFD and then U+00E9.
    const Case cases[] = {
        {"lone continuation", Bytes({'a', 0x80, 'b'}), L"a\uFFFDb"},
        {"after a long ASCII start", std::string(40, 'a') + Bytes({0xC3}), std::wstring(40, L'a') + L"\uFFFD"},
        {"two continuations", Bytes({0x80, 0xBF}), L"\uFFFD\uFFFD"},
        {"overlong 2-byte", Bytes({0xC0, 0x80}), L"\uFFFD\uFFFD"},
        {"overlong 2-byte C1", Bytes({0xC1, 0xBF}), L"\uFFFD\uFFFD"},
        {"overlong 3-byte", Bytes({0xE0, 0x80, 0x80}), L"\uFFFD\uFFFD\uFFFD"},
        {"overlong 4-byte", Bytes({0xF0, 0x80, 0x80, 0x80}), L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"high surrogate", Bytes({0xED, 0xA0, 0x80}), L"\uFFFD\uFFFD\uFFFD"},
        {"low surrogate", Bytes({0xED, 0xBF, 0xBF}), L"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"F5 lead", Bytes({0xF5, 0x80}), L"\uFFFD\uFFFD"},
        {"FF byte", Bytes({0xFF}), L"\uFFFD"},
        {"truncated at end", Bytes({'x', 0xE2, 0x82}), L"x\uFFFD"},
        {"truncated 4-byte", Bytes({0xF0, 0x9F, 0x98}), L"\uFFFD"},
        {"truncated then ASCII", Bytes({0xE2, 0x82, 'A'}), L"\uFFFDA"},
        {"truncated then lead", Bytes({0xC3, 0xC3, 0xA9}), L"\uFFFD\u00E9"},
        {"Windows-1252 text", "caf\xE9!", L"caf\uFFFD!"},
    };
    for (const Case& c : cases) {
        // Starts as true here, since the decoder has to clear it.
        bool valid = true;
        EXPECT_EQ(FromUtf8(c.bytes, &valid), c.expected) << c.what;
        EXPECT_FALSE(valid) << c.what;
    }
    EXPECT_EQ(FromUtf8(Bytes({0x80})), L"\uFFFD");  // no flag asked for
}

TEST(Utf8Text, EncodesAndRejectsWhatUtf8CannotHold) {
    struct Case {
        std::wstring text;
        std::string expected;
    };
    // The UTF-8 form of U+FFFD, expected for a lone surrogate and for a value past U+10FFFF.
    const std::string replacement = Bytes({0xEF, 0xBF, 0xBD});
    // The pair D83D DE00 combines as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which takes the
    // four bytes F0 9F 98 80. It appears alone and after an ASCII start, and must give the same
    // bytes in both places.
    const Case cases[] = {
        {L"A", "A"},
        {std::wstring(1, L'\0'), std::string(1, '\0')},
        // An ASCII start, then the rest character by character.
        {L"ab\u00E9c", "ab" + Bytes({0xC3, 0xA9}) + "c"},
        {std::wstring{L'x', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'y'},
         "x" + Bytes({0xF0, 0x9F, 0x98, 0x80}) + "y"},
        {L"\u007F", "\x7F"},
        {L"\u0080", Bytes({0xC2, 0x80})},
        {L"\u07FF", Bytes({0xDF, 0xBF})},
        {L"\u0800", Bytes({0xE0, 0xA0, 0x80})},
        {L"\uFFFF", Bytes({0xEF, 0xBF, 0xBF})},
        {L"\U00010000", Bytes({0xF0, 0x90, 0x80, 0x80})},
        {L"\U0010FFFF", Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), replacement},
        {std::wstring(1, static_cast<wchar_t>(0xDFFF)), replacement},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), replacement},
        {std::wstring(1, static_cast<wchar_t>(-1)), replacement},
        // A UTF-16 pair that reached a wide string is one character.
        {std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}, Bytes({0xF0, 0x9F, 0x98, 0x80})},
        // Low before high is two lone surrogates.
        {std::wstring{static_cast<wchar_t>(0xDE00), static_cast<wchar_t>(0xD83D)}, replacement + replacement},
        {std::wstring{static_cast<wchar_t>(0xD83D), L'x'}, replacement + "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf8(c.text), c.expected);
    }
}

TEST(Utf8Text, RoundTripsEveryScalarValue) {
    std::wstring all;
    // Takes each value up to 0x3000 and from there every 97th, which keeps the string short but
    // still reaches all four encoded lengths. Zero is left to the table in the test above.
    for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 97)) {
        // A lone surrogate would come back as U+FFFD and spoil the comparison.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        all += static_cast<wchar_t>(c);
    }
    bool valid = false;
    EXPECT_EQ(FromUtf8(ToUtf8(all), &valid), all);
    EXPECT_TRUE(valid);
}

TEST(TextOperations, TrimRemovesOnlyCWhiteSpace) {
    struct Case {
        std::wstring text, both, left, right;
    };
    // In the last row the text begins with a NUL, which is not white space, so trimming stops
    // there and the space behind it stays.
    const Case cases[] = {
        {L"", L"", L"", L""},
        {L" \t\r\n\v\f", L"", L"", L""},
        {L"  a b  ", L"a b", L"a b  ", L"  a b"},
        {L"\r\nOK\r\n", L"OK", L"OK\r\n", L"\r\nOK"},
        // No-break space and ideographic space are not C white space.
        {L"\u00A0x\u3000", L"\u00A0x\u3000", L"\u00A0x\u3000", L"\u00A0x\u3000"},
        {std::wstring(L"\0 x", 3), std::wstring(L"\0 x", 3), std::wstring(L"\0 x", 3), std::wstring(L"\0 x", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::Trim(c.text), c.both);
        EXPECT_EQ(plat::TrimLeft(c.text), c.left);
        EXPECT_EQ(plat::TrimRight(c.text), c.right);
    }
    EXPECT_FALSE(plat::IsSpace(L'\0'));
    // U+0085 is a line break to Unicode but not white space in the C sense.
    EXPECT_FALSE(plat::IsSpace(static_cast<wchar_t>(0x85)));
}

TEST(TextOperations, ReplaceAllWorksLeftToRightWithoutRescanning) {
    struct Case {
        std::wstring text, from, to, expected;
    };
    // Matches are taken from the left: in aaa the first two letters become b and the third is left
    // over, giving ba and not ab.
    const Case cases[] = {
        {L"HS Lark@3", L"@", L"_At_", L"HS Lark_At_3"},
        {L"a@b@", L"@", L"_At_", L"a_At_b_At_"},
        {L"aaa", L"aa", L"b", L"ba"},
        {L"aa", L"a", L"aa", L"aaaa"},  // the inserted text is not searched again
        {L"abc", L"", L"x", L"abc"},    // empty pattern: unchanged
        {L"", L"a", L"b", L""},
        {L"abc", L"abc", L"", L""},
    };
    for (const Case& c : cases) {
        // The message needs narrow text; copying character by character is enough because the
        // inputs are plain ASCII.
        EXPECT_EQ(plat::ReplaceAll(c.text, c.from, c.to), c.expected) << std::string(c.text.begin(), c.text.end());
    }
    // Spaces inside the text go as well, unlike with Trim.
    EXPECT_EQ(plat::RemoveAll(L" HS Lark @ 3 ", L' '), L"HSLark@3");
    EXPECT_EQ(plat::RemoveAll(L"", L' '), L"");
}

TEST(TextOperations, SplitKeepsEmptyPieces) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> expected;
    };
    // The number of pieces is the number of separators plus one: the empty text gives one empty
    // piece, and the last row has three commas and four pieces. Spaces around a piece are kept.
    const Case cases[] = {
        {L"", {L""}},
        {L"a", {L"a"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L",", {L"", L""}},
        {L"1, 2 ,3,", {L"1", L" 2 ", L"3", L""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::Split(c.text, L','), c.expected);
    }
}

TEST(TextOperations, CaseMappingTouchesOnlyAscii) {
    EXPECT_EQ(plat::ToUpperAscii(L"Software\\Classes {a0-f9}"), L"SOFTWARE\\CLASSES {A0-F9}");
    EXPECT_EQ(plat::ToLowerAscii(L"HKEY_Local_MACHINE"), L"hkey_local_machine");
    EXPECT_EQ(plat::ToUpperAscii(L"\u00E9\u00FF"), L"\u00E9\u00FF");
    // The signs @ and [ stand just outside A to Z, at 0x40 and 0x5B. A range check that is one too
    // wide would turn them into ` and {.
    EXPECT_EQ(plat::ToLowerAscii(L"\u00C9@[`{"), L"\u00C9@[`{");
    EXPECT_TRUE(plat::EqualsNoCase(L"Instruments", L"iNSTRUMENTS"));
    EXPECT_TRUE(plat::EqualsNoCase(L"", L""));
    EXPECT_FALSE(plat::EqualsNoCase(L"\u00E9", L"\u00C9"));
    // A shared beginning is not enough; the lengths must agree too.
    EXPECT_FALSE(plat::EqualsNoCase(L"abc", L"abcd"));
    EXPECT_FALSE(plat::EqualsNoCase(L"@", L"`"));  // 0x40 / 0x60 differ only in the case bit
}

TEST(TextOperations, WidenCopiesEachByte) {
    EXPECT_EQ(plat::Widen("SVX 1.0"), L"SVX 1.0");
    EXPECT_EQ(plat::Widen(""), L"");
    // Where char is signed this byte is -75, and converting it directly would give 0xFFFFFFB5 in a
    // 32-bit wchar_t.
    EXPECT_EQ(plat::Widen("\xB5"), L"\u00B5");  // never sign-extended
}

}  // namespace
