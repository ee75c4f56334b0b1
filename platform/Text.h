// Text: wide strings and the two 8-bit encodings the system meets.
//
// Inside the system every text is a std::wstring (UTF-32 here, UTF-16 on the
// original platform; only code points matter). Bytes meet text at three places:
// the serial line and 8-bit files use the ANSI code page (Windows-1252), and
// log files and XML files use UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Windows-1252 bytes -> text. Every byte maps to one character; the five bytes
// that Windows-1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the C1
// control with the same value, as Windows does.
std::wstring FromAnsi(std::string_view bytes);

// Text -> Windows-1252 bytes. A character the code page cannot hold becomes
// `replacement`.
std::string ToAnsi(std::wstring_view text, char replacement = '?');

// True when every character of `text` has a Windows-1252 byte.
bool IsAnsiRepresentable(std::wstring_view text);

// UTF-8 bytes -> text. A malformed sequence (overlong, surrogate, past U+10FFFF,
// broken off) becomes U+FFFD, one for each maximal ill-formed part as Unicode
// recommends, and `*valid` (when given) is set false; a leading byte-order mark
// is kept (callers drop it).
std::wstring FromUtf8(std::string_view bytes, bool* valid = nullptr);

// Text -> UTF-8. A lone surrogate or a value past U+10FFFF becomes U+FFFD; a high
// surrogate followed by a low one (UTF-16 text that reached a wide string) is
// written as the one character the pair stands for.
std::string ToUtf8(std::wstring_view text);

// White space as the C run time's iswspace sees it in the "C" locale:
// space, TAB, LF, VT, FF, CR.
bool IsSpace(wchar_t c);

std::wstring Trim(std::wstring_view text);
std::wstring TrimLeft(std::wstring_view text);
std::wstring TrimRight(std::wstring_view text);

// Every occurrence of `from` (non-empty) replaced by `to`, left to right.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to);

// `text` without any `c`.
std::wstring RemoveAll(std::wstring_view text, wchar_t c);

// Splits at every `separator`; "a,,b" gives {"a", "", "b"}, "" gives {""}.
std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator);

// ASCII-only case mapping and comparison (the registry, paths and GUIDs).
std::wstring ToUpperAscii(std::wstring_view text);
std::wstring ToLowerAscii(std::wstring_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// Narrow literal helper for ASCII texts: L"" without the prefix noise.
std::wstring Widen(std::string_view ascii);

}  // namespace plat
