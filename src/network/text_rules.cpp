// SPDX-License-Identifier: MIT
// The text rules: UTF-8 lower-casing through the C library's C.UTF-8 locale, title case,
// case-insensitive keys, the TOID prefix, and decimal numbers read without the locale.
#include "network/text_rules.h"

#include "support/kelvo_functions.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>

namespace hexmoor
{
namespace
{
// Removes only the four IsWhiteSpace characters from both ends; a text of nothing but those comes
// back as an empty view.
std::string_view Trim(std::string_view Text)
{
    while (!Text.empty() && IsWhiteSpace(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsWhiteSpace(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// Full Unicode lower-casing comes from the C.UTF-8 locale of the C library; without it only
// ASCII letters are lowered.
locale_t Utf8Locale()
{
    // The static local makes newlocale run once, on the first call. If C.UTF-8 is unavailable it
    // yields the null locale_t{}, which LowerCaseUtf8 tests before using it.
    static const locale_t Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return Locale;
}

// Decodes one UTF-8 sequence at Text[Pos]; malformed bytes come back one by one as themselves.
char32_t DecodeUtf8(std::string_view Text, std::size_t& Pos)
{
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = Byte(Pos);
    std::size_t Length = 0;
    char32_t Code = 0;
    if (Lead < 0x80)
    {
        ++Pos;
        return Lead;
    }
    if ((Lead & 0xE0) == 0xC0)
    {
        Length = 2;
        Code = Lead & 0x1F;
    }
    else if ((Lead & 0xF0) == 0xE0)
    {
        Length = 3;
        Code = Lead & 0x0F;
    }
    else if ((Lead & 0xF8) == 0xF0)
    {
        Length = 4;
        Code = Lead & 0x07;
    }
    // An unknown lead byte (a continuation byte or 0xF8 and up) or a sequence cut off by the end
    // of Text consumes just one byte. The caller can then copy that byte and resume at the next
    // one.
    if (Length == 0 || Pos + Length > Text.size())
    {
        ++Pos;
        // 0xFFFFFFFF lies above every code point, so it cannot be mistaken for a decoded
        // character.
        return 0xFFFFFFFF; // marks a raw byte
    }
    for (std::size_t I = 1; I < Length; ++I)
    {
        if ((Byte(Pos + I) & 0xC0) != 0x80)
        {
            ++Pos;
            return 0xFFFFFFFF;
        }
        // Each continuation byte adds six bits. For "é" (C3 A9) the lead leaves 0x03, then (0x03
        // << 6) | 0x29 gives 0xE9.
        Code = (Code << 6) | (Byte(Pos + I) & 0x3F);
    }
    Pos += Length;
    return Code;
}

// The reverse of DecodeUtf8: 0xE9 is below 0x800, so it becomes C3 A9.
void EncodeUtf8(char32_t Code, std::string& Out)
{
    if (Code < 0x80)
        Out += static_cast<char>(Code);
    else if (Code < 0x800)
    {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
    else if (Code < 0x10000)
    {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
    else
    {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

std::string LowerCaseUtf8(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    const locale_t Locale = Utf8Locale();
    std::size_t Pos = 0;
    while (Pos < Text.size())
    {
        const std::size_t Start = Pos;
        const char32_t Code = DecodeUtf8(Text, Pos);
        // Malformed bytes are copied unchanged, so such text keeps its bytes. ASCII needs no
        // locale. Without the locale, other characters keep their original bytes.
        if (Code == 0xFFFFFFFF)
            Out += Text[Start];
        else if (Code < 0x80)
            Out += AsciiLower(static_cast<char>(Code));
        else if (Locale != locale_t{})
            EncodeUtf8(static_cast<char32_t>(towlower_l(static_cast<wint_t>(Code), Locale)), Out);
        else
            Out.append(Text.substr(Start, Pos - Start));
    }
    return Out;
}
} // namespace

std::size_t TCaseInsensitiveHash::operator()(std::string_view Text) const
{
    // Mixing each byte after the same AsciiLower that TCaseInsensitiveEqual applies gives keys
    // that compare equal the same hash.
    std::size_t Hash = 14695981039346656037ULL; // FNV-1a over the lower-cased bytes
    for (const char C : Text)
    {
        Hash ^= static_cast<unsigned char>(AsciiLower(C));
        Hash *= 1099511628211ULL;
    }
    return Hash;
}

bool TCaseInsensitiveEqual::operator()(std::string_view A, std::string_view B) const noexcept
{
    // Texts of different lengths never match, whatever their letters.
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (AsciiLower(A[I]) != AsciiLower(B[I]))
            return false;
    return true;
}

std::string_view DropToidPrefix(std::string_view Value)
{
    // Whatever the first four characters are, they are dropped. substr clips to 16 characters, so
    // a rest shorter than 16 comes back whole and a longer one is cut.
    if (Value.size() <= 4)
        return {};
    return Value.substr(4, 16);
}

std::string TitleCase(std::string_view Text)
{
    std::string Result = LowerCaseUtf8(Text);
    bool AtWordStart = true;
    for (char& C : Result)
    {
        // Bytes of multi-byte characters fail the a-z test, so only ASCII letters are raised.
        // Every byte resets AtWordStart, and only a blank sets it again.
        if (AtWordStart && C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
        AtWordStart = C == ' ';
    }
    return Result;
}

std::int32_t ParseInteger(std::string_view Text, std::string_view What)
{
    std::string_view Digits = Trim(Text);
    // The '+' is removed because from_chars does not accept it; a '-' is left for from_chars to
    // read.
    if (!Digits.empty() && Digits.front() == '+')
        Digits.remove_prefix(1);
    std::int32_t Value = 0;
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    // A value beyond int32 fails with an error here, and trailing characters fail the End test. "
    // +42 " gives 42; "42x" throws.
    if (Digits.empty() || Error != std::errc() || End != Digits.data() + Digits.size())
        throw EConvertError("'" + std::string(Text) + "' is not a valid integer value for " +
                            std::string(What));
    return Value;
}

// Such a number is a whole number below 10^15 (exact in a double) over a power of ten up to
// 10^15 (exact too), so one correctly rounded division gives the double nearest to it: the
// value the general conversion gives.
bool TryParsePlainDecimal(std::string_view Text, double& Value)
{
    // Decimals never exceeds Digits, which is at most 15 once checked, so the index stays in
    // range.
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t I = 0;
    const std::size_t N = Text.size();
    const bool Negative = N > 0 && Text[0] == '-';
    if (Negative)
        ++I;
    std::uint64_t Whole = 0;
    std::size_t Digits = 0;
    std::size_t Decimals = 0;
    bool Point = false;
    for (; I < N; ++I)
    {
        const char C = Text[I];
        if (C >= '0' && C <= '9')
        {
            // With more than 15 digits Whole may wrap, which unsigned arithmetic allows. Such text
            // is rejected below anyway.
            Whole = Whole * 10 + static_cast<std::uint64_t>(C - '0');
            ++Digits;
            Decimals += Point ? 1 : 0;
        }
        else if (C == '.' && !Point && Digits > 0)
            Point = true;
        else
            return false;
    }
    // "5." has no decimals and is rejected. Leading zeros count toward the 15 digits.
    if (Digits == 0 || Digits > 15 || (Point && Decimals == 0))
        return false;
    // For "-12.50": Whole is 1250 and Decimals is 2, so 1250 / 100 gives 12.5, negated to -12.5.
    const double Magnitude = static_cast<double>(Whole) / PowersOfTen[Decimals];
    Value = Negative ? -Magnitude : Magnitude;
    return true;
}

bool TryParseDecimal(std::string_view Text, double& Value)
{
    if (TryParsePlainDecimal(Text, Value))
        return true;
    // The general reading also takes surrounding white space, a '+', exponents such as "1e3", and
    // longer digit strings.
    std::string_view Number = Trim(Text);
    if (!Number.empty() && Number.front() == '+')
        Number.remove_prefix(1);
    double Parsed = 0;
    const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Parsed,
                                              std::chars_format::general);
    // from_chars accepts "inf" and "nan", which isfinite then rejects; values out of range fail on
    // Error. On failure Value is not touched.
    if (Number.empty() || Error != std::errc() || End != Number.data() + Number.size() ||
        !std::isfinite(Parsed))
        return false;
    Value = Parsed;
    return true;
}

double ParseDecimal(std::string_view Text)
{
    double Value = 0;
    // "abc" and "0" both give 0 here; TryParseDecimal tells them apart.
    return TryParseDecimal(Text, Value) ? Value : 0;
}
} // namespace hexmoor
