// SPDX-License-Identifier: MIT
// Small helpers shared by the readers and the writers: number texts that do not depend on the
// locale, XML escaping, code page conversion, UTF-8 lengths, great-circle angles.
#pragma once

#include "support/kelvo_types.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hexmoor
{
// A text that should hold a value of some type (a number, a date, a time) does not; the message
// says which text and what it was for. Shared by the readers and the writers.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// General format with 15 significant digits, "." as decimal separator whatever the locale:
// fixed notation for magnitudes in [1E-4, 1E15), otherwise d.dddE[-]x ("1E20", "1.5E-5").
std::string Float2Str(double Value);
// The same, appended to Out: no allocation once Out has room (for hot paths).
void AppendFloat2Str(std::string& Out, double Value);

// Fixed-point text with Decimals digits, right-aligned in Width characters ("%*.*f" in the C
// locale). Copies exactly the first Width characters into Dest (a longer text is cut on the
// right; Width <= 0 copies nothing); writes no terminator. Returns Dest.
char* Float2Field(char* Dest, std::int32_t Width, std::int32_t Decimals, double Value);

// & ' " < > become &amp; &apos; &quot; &lt; &gt;; everything else is copied unchanged.
std::string EscapeXML(std::string_view S);
// EscapeXML appended to Out, for writers that build a record in a reused buffer.
void AppendEscapeXML(std::string& Out, std::string_view S);

// The system's default 8-bit code page, from the locale environment (LC_ALL, LC_CTYPE, LANG).
// 1252 when it cannot be determined or is UTF-8.
std::uint16_t SystemCodePage();
inline bool IsUTF8CodePage(std::uint16_t CodePage)
{
    return CodePage == 65001;
}
inline bool IsUTF16CodePage(std::uint16_t CodePage)
{
    return CodePage == 1200;
}

// Converts UTF-8 text to bytes in CodePage (0: the system's default code page; 65001: the UTF-8
// bytes unchanged). Each character the code page cannot hold, and each byte that is not valid
// UTF-8, becomes the code page's default character "?".
std::string Str2CodePage(std::string_view S, std::uint16_t CodePage);
// The same, appending to Out (reuses Out's storage on hot paths). Returns the number of
// characters the code page cannot hold, replaced by "?" (bytes that are not valid UTF-8 are
// replaced too but not counted); ASCII text costs one scan.
std::size_t AppendStr2CodePage(std::string_view S, std::uint16_t CodePage, std::string& Out);
// Decodes bytes in CodePage (0: system default; 1200 UTF-16LE) to UTF-8. Bytes that cannot be
// decoded become U+FFFD. 65001 passes the bytes through unchanged.
std::string CodePage2Str(std::string_view Bytes, std::uint16_t CodePage);
// True when CodePage encodes the 128 ASCII characters as their own single bytes, so ASCII text
// needs no conversion.
bool IsASCIICompatibleCodePage(std::uint16_t CodePage);

// C with the letters A-Z as a-z; every other byte as it is (no locale).
constexpr char AsciiLower(char C)
{
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}
// Text with the letters A-Z as a-z.
std::string AsciiLower(std::string_view Text);

// True when every byte is below 0x80.
bool IsASCIIText(std::string_view S);

// The length of the longest prefix of UTF-8 text S that has at most MaxBytes bytes and ends on a
// character boundary: a field MaxBytes wide cut there holds no half character.
std::size_t UTF8PrefixLength(std::string_view S, std::size_t MaxBytes);

// Bytes of the text's UTF-8 form. Text in memory is already UTF-8, so this is its length.
std::int32_t UTF8Length(std::string_view S);

// Central angle in radians between two points given as x = longitude, y = latitude in degrees
// (haversine). Multiply by an earth radius for a distance.
double GreatCircleAngle(const TFloatPoint& P1, const TFloatPoint& P2);

// Size of the file in bytes, or -1 when it cannot be queried (missing, no access).
std::int64_t FileSize64(const std::string& FileName);

// dBase language driver byte of a code page; 0 when the table has none.
std::uint8_t CodePage2LanguageDriver(std::uint16_t CodePage);
} // namespace hexmoor
