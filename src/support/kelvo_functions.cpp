// SPDX-License-Identifier: MIT
// The helpers of kelvo_functions.h. Code page conversion goes through iconv, with one descriptor
// per conversion cached for the thread's lifetime.
#include "support/kelvo_functions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iconv.h>
#include <limits>
#include <system_error>
#include <vector>

namespace hexmoor
{
namespace
{
// Keeps one iconv descriptor per conversion for the thread's lifetime: opening one is costly
// and the writers convert millions of short texts.
class TIconvCache
{
public:
    TIconvCache() = default;
    TIconvCache(const TIconvCache&) = delete;
    TIconvCache& operator=(const TIconvCache&) = delete;
    ~TIconvCache()
    {
        for (const TEntry& Entry : FEntries)
            if (Entry.Descriptor != Invalid())
                iconv_close(Entry.Descriptor);
    }

    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

    // ToUTF8 false: UTF-8 to the code page; true: the code page to UTF-8. Invalid() when the
    // code page is unknown to iconv.
    iconv_t Get(std::uint16_t CodePage, bool ToUTF8);

private:
    struct TEntry
    {
        std::uint32_t Key;
        iconv_t Descriptor;
    };
    std::vector<TEntry> FEntries;
};

std::string IconvName(std::uint16_t CodePage)
{
    switch (CodePage)
    {
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 10000:
        return "MACINTOSH";
    case 20932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    if (CodePage >= 28591 && CodePage <= 28599)
        return "ISO-8859-" + std::to_string(CodePage - 28590);
    return "CP" + std::to_string(CodePage);
}

iconv_t TIconvCache::Get(std::uint16_t CodePage, bool ToUTF8)
{
    const std::uint32_t Key = (ToUTF8 ? 0x10000u : 0u) | CodePage;
    for (const TEntry& Entry : FEntries)
        if (Entry.Key == Key)
            return Entry.Descriptor;
    const std::string Name = IconvName(CodePage);
    const iconv_t Descriptor =
        ToUTF8 ? iconv_open("UTF-8", Name.c_str()) : iconv_open(Name.c_str(), "UTF-8");
    FEntries.push_back(TEntry{Key, Descriptor});
    return Descriptor;
}

iconv_t CachedIconv(std::uint16_t CodePage, bool ToUTF8)
{
    thread_local TIconvCache Cache;
    return Cache.Get(CodePage, ToUTF8);
}

// Length of the well-formed UTF-8 sequence at the start of S, or 0 when it is not one.
std::size_t UTF8SequenceLength(std::string_view S)
{
    const auto Byte = [&S](std::size_t k) { return static_cast<unsigned char>(S[k]); };
    const unsigned char Lead = Byte(0);
    std::size_t Length;
    std::uint32_t Code;
    if (Lead < 0x80)
        return 1;
    if (Lead >= 0xC2 && Lead <= 0xDF)
    {
        Length = 2;
        Code = Lead & 0x1Fu;
    }
    else if (Lead >= 0xE0 && Lead <= 0xEF)
    {
        Length = 3;
        Code = Lead & 0x0Fu;
    }
    else if (Lead >= 0xF0 && Lead <= 0xF4)
    {
        Length = 4;
        Code = Lead & 0x07u;
    }
    else
        return 0;
    if (S.size() < Length)
        return 0;
    for (std::size_t k = 1; k < Length; ++k)
    {
        if ((Byte(k) & 0xC0u) != 0x80u)
            return 0;
        Code = (Code << 6) | (Byte(k) & 0x3Fu);
    }
    const bool Overlong = (Length == 3 && Code < 0x800) || (Length == 4 && Code < 0x10000);
    const bool Surrogate = Code >= 0xD800 && Code <= 0xDFFF;
    if (Overlong || Surrogate || Code > 0x10FFFF)
        return 0;
    return Length;
}

// Runs Input through Descriptor, appending to Out. At each input position the converter
// rejects, OnReject appends a replacement and returns how many input bytes to skip.
template <typename TOnReject>
void IconvAppend(iconv_t Descriptor, std::string_view Input, std::string& Out, TOnReject OnReject)
{
    iconv(Descriptor, nullptr, nullptr, nullptr, nullptr);
    std::array<char, 4096> Chunk;
    char* In = const_cast<char*>(Input.data());
    std::size_t InLeft = Input.size();
    while (true)
    {
        char* Dest = Chunk.data();
        std::size_t DestLeft = Chunk.size();
        const std::size_t Result = InLeft > 0
                                       ? iconv(Descriptor, &In, &InLeft, &Dest, &DestLeft)
                                       : iconv(Descriptor, nullptr, nullptr, &Dest, &DestLeft);
        const int Error = errno;
        Out.append(Chunk.data(), static_cast<std::size_t>(Dest - Chunk.data()));
        if (Result != static_cast<std::size_t>(-1))
        {
            // Input done: loop until the reset call has nothing more to write.
            if (InLeft == 0 && Dest == Chunk.data())
                return;
            continue;
        }
        if (Error == E2BIG)
            continue;
        // EILSEQ (not convertible) or EINVAL (incomplete sequence at the end).
        const std::size_t Skip = std::min(InLeft, OnReject(std::string_view(In, InLeft)));
        In += Skip;
        InLeft -= Skip;
    }
}

// Appends the code page's default character, as the converter itself encodes "?".
void AppendDefaultChar(iconv_t Descriptor, std::string& Out)
{
    iconv(Descriptor, nullptr, nullptr, nullptr, nullptr);
    char Question[] = "?";
    char* In = Question;
    std::size_t InLeft = 1;
    std::array<char, 16> Bytes;
    char* Dest = Bytes.data();
    std::size_t DestLeft = Bytes.size();
    if (iconv(Descriptor, &In, &InLeft, &Dest, &DestLeft) == static_cast<std::size_t>(-1))
        Out += '?';
    else
        Out.append(Bytes.data(), static_cast<std::size_t>(Dest - Bytes.data()));
}

// Code page 1252 leaves 81, 8D, 8F, 90 and 9D unassigned; Windows maps them to and from the
// C1 controls U+0081... so that any byte survives a round trip. iconv rejects them. Given the
// UTF-8 bytes of a character, returns the 1252 byte for such a control, else 0.
char Unassigned1252(char Lead, char Trail)
{
    if (static_cast<unsigned char>(Lead) != 0xC2)
        return '\0';
    switch (static_cast<unsigned char>(Trail))
    {
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
        return Trail;
    default:
        return '\0';
    }
}

std::uint16_t CodesetToCodePage(std::string Codeset)
{
    std::string Name;
    for (char c : Codeset)
    {
        if (c == '-' || c == '_')
            continue;
        Name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const auto Number = [](std::string_view Digits) -> std::uint16_t
    {
        unsigned Value = 0;
        const auto [End, Error] =
            std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
        if (Error != std::errc() || End != Digits.data() + Digits.size() || Value == 0 ||
            Value > 65535)
            return 0;
        return static_cast<std::uint16_t>(Value);
    };
    if (Name == "UTF8")
        return 65001;
    if (Name.starts_with("ISO8859"))
    {
        const std::uint16_t Part = Number(std::string_view(Name).substr(7));
        return (Part >= 1 && Part <= 15) ? static_cast<std::uint16_t>(28590 + Part) : 0;
    }
    if (Name.starts_with("WINDOWS"))
        return Number(std::string_view(Name).substr(7));
    if (Name.starts_with("CP") || Name.starts_with("IBM"))
        return Number(std::string_view(Name).substr(Name[0] == 'C' ? 2 : 3));
    if (Name == "KOI8R")
        return 20866;
    if (Name == "KOI8U")
        return 21866;
    if (Name == "GBK" || Name == "GB2312")
        return 936;
    if (Name == "GB18030")
        return 54936;
    if (Name == "BIG5" || Name == "BIG5HKSCS")
        return 950;
    if (Name == "SJIS" || Name == "SHIFTJIS")
        return 932;
    if (Name == "EUCJP")
        return 20932;
    if (Name == "EUCKR")
        return 949;
    return 0;
}

// dBase language driver table: code page by driver byte. Lookups take the first match, so
// 1250 resolves to 0x9B although 0xC8 lists it as well.
constexpr std::array<std::uint16_t, 256> LanguageDrivers = []
{
    std::array<std::uint16_t, 256> Table{};
    Table[0x01] = 437;
    Table[0x02] = 850;
    Table[0x03] = 1252;
    Table[0x04] = 10000;
    Table[0x08] = 865;
    Table[0x13] = 932;
    Table[0x1C] = 863;
    Table[0x1F] = 852;
    Table[0x20] = 867;
    Table[0x24] = 860;
    Table[0x26] = 866;
    Table[0x4D] = 936;
    Table[0x4E] = 949;
    Table[0x4F] = 950;
    Table[0x50] = 874;
    Table[0x67] = 861;
    Table[0x68] = 895;
    Table[0x69] = 620;
    Table[0x6A] = 737;
    Table[0x6B] = 857;
    Table[0x7D] = 1255;
    Table[0x7E] = 1256;
    Table[0x85] = 862;
    Table[0x8E] = 868;
    Table[0x96] = 10007;
    Table[0x97] = 10029;
    Table[0x98] = 10006;
    Table[0x9B] = 1250;
    Table[0xC8] = 1250;
    Table[0xC9] = 1251;
    Table[0xCA] = 1254;
    Table[0xCB] = 1253;
    return Table;
}();
} // namespace

namespace
{
// Writes the value 0.Digits x 10^E (Digits without trailing zeros) in the general format.
void AppendGeneralFormat(std::string& Out, bool Negative, std::string_view Digits, int E)
{
    if (Negative)
        Out += '-';
    if (E > 15 || E < -3)
    {
        Out += Digits[0];
        if (Digits.size() > 1)
        {
            Out += '.';
            Out += Digits.substr(1);
        }
        Out += 'E';
        Out += std::to_string(E - 1);
        return;
    }
    if (E <= 0)
    {
        Out += "0.";
        Out.append(static_cast<std::size_t>(-E), '0');
        Out += Digits;
        return;
    }
    const auto IntegerDigits = static_cast<std::size_t>(E);
    if (Digits.size() <= IntegerDigits)
    {
        Out += Digits;
        Out.append(IntegerDigits - Digits.size(), '0');
        return;
    }
    Out += Digits.substr(0, IntegerDigits);
    Out += '.';
    Out += Digits.substr(IntegerDigits);
}

// Most values written have at most three decimals and magnitudes from 0.001 to below 10^12
// (coordinates in metres, measures). For those, Whole = |Value| x 1000 is a whole number below
// 10^15, and when Whole / 1000 (one correctly rounded division) gives |Value| back, the decimal
// Whole/1000 reads as Value; as it has at most 15 significant digits, it is the only such
// decimal of at most 15 digits, so its digits are those of the general conversion. False, and
// nothing written, for any other value.
bool AppendThousandths(std::string& Out, double Value)
{
    const double Magnitude = std::fabs(Value);
    if (!(Magnitude >= 1e-3 && Magnitude < 1e12))
        return false;
    const auto Whole = static_cast<std::uint64_t>(Magnitude * 1000.0 + 0.5);
    if (static_cast<double>(Whole) / 1000.0 != Magnitude)
        return false;
    std::array<char, 20> Buffer;
    char* const End = Buffer.data() + Buffer.size();
    char* First = End;
    for (std::uint64_t Rest = Whole; Rest > 0; Rest /= 10)
        *--First = static_cast<char>('0' + Rest % 10);
    const auto Length = static_cast<int>(End - First);
    const char* Last = End;
    while (Last - First > 1 && Last[-1] == '0')
        --Last;
    AppendGeneralFormat(Out, Value < 0,
                        std::string_view(First, static_cast<std::size_t>(Last - First)),
                        Length - 3);
    return true;
}
} // namespace

void AppendFloat2Str(std::string& Out, double Value)
{
    if (std::isnan(Value))
    {
        Out += "NAN";
        return;
    }
    if (std::isinf(Value))
    {
        Out += Value > 0 ? "INF" : "-INF";
        return;
    }
    if (Value == 0.0)
    {
        Out += '0';
        return;
    }
    if (AppendThousandths(Out, Value))
        return;

    // The value's digits as [-]d.ddde[+-]x: the shortest text that reads back as the value
    // when it has at most 15 significant digits (then rounding to 15 digits gives the same
    // digits: a normal double's ulp is below the spacing of 15-digit decimals; not so for
    // subnormals), else the value correctly rounded to 15 digits. The shortest form is faster.
    std::array<char, 40> Scientific;
    auto Result = std::to_chars(Scientific.data(), Scientific.data() + Scientific.size(), Value,
                                std::chars_format::scientific);
    std::string_view Text(Scientific.data(),
                          static_cast<std::size_t>(Result.ptr - Scientific.data()));
    const bool Negative = Text[0] == '-';
    std::size_t Mark = Text.find('e');
    const bool HasPoint = Text.find('.') < Mark;
    const std::size_t Significant = Mark - (Negative ? 1 : 0) - (HasPoint ? 1 : 0);
    if (Significant > 15 || std::fabs(Value) < std::numeric_limits<double>::min())
    {
        Result = std::to_chars(Scientific.data(), Scientific.data() + Scientific.size(), Value,
                               std::chars_format::scientific, 14);
        Text = std::string_view(Scientific.data(),
                                static_cast<std::size_t>(Result.ptr - Scientific.data()));
        Mark = Text.find('e');
    }
    std::array<char, 16> DigitBuffer;
    std::size_t DigitCount = 0;
    for (char c : Text.substr(Negative ? 1 : 0, Mark - (Negative ? 1 : 0)))
        if (c != '.')
            DigitBuffer[DigitCount++] = c;
    while (DigitCount > 1 && DigitBuffer[DigitCount - 1] == '0')
        --DigitCount;
    const std::string_view Digits(DigitBuffer.data(), DigitCount);
    int Exponent = 0;
    std::string_view ExponentText = Text.substr(Mark + 1);
    if (ExponentText[0] == '+')
        ExponentText.remove_prefix(1);
    std::from_chars(ExponentText.data(), ExponentText.data() + ExponentText.size(), Exponent);
    AppendGeneralFormat(Out, Negative, Digits, Exponent + 1); // the value is 0.d1d2... x 10^E
}

std::string Float2Str(double Value)
{
    std::string Out;
    AppendFloat2Str(Out, Value);
    return Out;
}

namespace
{
// The fixed text of Value with Precision decimals written into Out without the general
// conversion, for a value that is a whole number of units of 10^-Precision below 2^52 units:
// Whole / 10^Precision (one correctly rounded division) gives Value back, so Value lies within
// half its ulp of that decimal, and the ulp of a value below 2^52 units is less than one unit,
// so the decimal is Value correctly rounded to Precision decimals. Returns the length, or 0
// (nothing written) for any other value. Out holds at least 40 characters.
std::size_t FixedUnits(char* Out, double Value, int Precision)
{
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (Precision < 0 || Precision > 15)
        return 0;
    const double Scale = PowersOfTen[Precision];
    const double Magnitude = std::fabs(Value);
    const double Scaled = Magnitude * Scale;
    if (!(Scaled < 4503599627370496.0)) // 2^52
        return 0;
    const auto Whole = static_cast<std::uint64_t>(Scaled + 0.5);
    if (static_cast<double>(Whole) / Scale != Magnitude)
        return 0;
    std::array<char, 24> Digits;
    char* const DigitsEnd = Digits.data() + Digits.size();
    char* First = DigitsEnd;
    std::uint64_t Rest = Whole;
    do
    {
        *--First = static_cast<char>('0' + Rest % 10);
        Rest /= 10;
    } while (Rest > 0);
    const auto Decimals = static_cast<std::size_t>(Precision);
    while (static_cast<std::size_t>(DigitsEnd - First) < Decimals + 1)
        *--First = '0';
    const auto Count = static_cast<std::size_t>(DigitsEnd - First);
    char* P = Out;
    if (Whole > 0 && Value < 0) // a value that rounds to zero is written without a sign
        *P++ = '-';
    P = std::copy_n(First, Count - Decimals, P);
    if (Decimals > 0)
    {
        *P++ = '.';
        P = std::copy_n(First + (Count - Decimals), Decimals, P);
    }
    return static_cast<std::size_t>(P - Out);
}
} // namespace

char* Float2Field(char* Dest, std::int32_t Width, std::int32_t Decimals, double Value)
{
    if (Width <= 0)
        return Dest;
    // Enough for the 309 integer digits of the largest double, a sign, a point and the decimals.
    std::array<char, 448> Text;
    std::size_t Length;
    if (std::isnan(Value) || std::isinf(Value))
    {
        const std::string_view Special = std::isnan(Value) ? "NAN" : (Value > 0 ? "INF" : "-INF");
        Length = Special.copy(Text.data(), Special.size());
    }
    else if (const std::size_t Short = FixedUnits(Text.data(), Value, Decimals); Short > 0)
        Length = Short;
    else
    {
        const int Precision = std::clamp(Decimals, 0, 100);
        const auto Result = std::to_chars(Text.data(), Text.data() + Text.size(), Value,
                                          std::chars_format::fixed, Precision);
        Length = static_cast<std::size_t>(Result.ptr - Text.data());
        // A value that rounds to zero is written without a sign.
        if (Text[0] == '-' &&
            std::all_of(Text.data() + 1, Result.ptr, [](char c) { return c == '0' || c == '.'; }))
        {
            std::copy(Text.data() + 1, Result.ptr, Text.data());
            --Length;
        }
    }
    const auto FieldWidth = static_cast<std::size_t>(Width);
    const std::size_t Padding = Length < FieldWidth ? FieldWidth - Length : 0;
    std::fill_n(Dest, Padding, ' ');
    std::copy_n(Text.data(), FieldWidth - Padding, Dest + Padding);
    return Dest;
}

std::string EscapeXML(std::string_view S)
{
    std::string Out;
    Out.reserve(S.size());
    AppendEscapeXML(Out, S);
    return Out;
}

void AppendEscapeXML(std::string& Out, std::string_view S)
{
    // Runs without a special character are appended in one piece.
    std::size_t Start = 0;
    for (std::size_t i = 0; i < S.size(); ++i)
    {
        const char c = S[i];
        if (c != '&' && c != '\'' && c != '"' && c != '<' && c != '>')
            continue;
        Out.append(S.substr(Start, i - Start));
        Start = i + 1;
        switch (c)
        {
        case '&':
            Out += "&amp;";
            break;
        case '\'':
            Out += "&apos;";
            break;
        case '"':
            Out += "&quot;";
            break;
        case '<':
            Out += "&lt;";
            break;
        case '>':
            Out += "&gt;";
            break;
        default:
            break;
        }
    }
    Out.append(S.substr(Start));
}

std::uint16_t SystemCodePage()
{
    const char* Locale = nullptr;
    for (const char* Variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    {
        const char* Value = std::getenv(Variable);
        if (Value != nullptr && *Value != '\0')
        {
            Locale = Value;
            break;
        }
    }
    if (Locale == nullptr)
        return 1252;
    std::string_view Name(Locale);
    const std::size_t Dot = Name.find('.');
    if (Dot == std::string_view::npos)
        return 1252;
    std::string_view Codeset = Name.substr(Dot + 1);
    Codeset = Codeset.substr(0, Codeset.find('@'));
    const std::uint16_t CodePage = CodesetToCodePage(std::string(Codeset));
    if (CodePage == 0 || CodePage == 65001 || !IsASCIICompatibleCodePage(CodePage) ||
        CachedIconv(CodePage, false) == TIconvCache::Invalid())
        return 1252;
    return CodePage;
}

bool IsASCIICompatibleCodePage(std::uint16_t CodePage)
{
    // Windows ANSI, DOS OEM, ISO 8859, Mac, KOI8 and UTF-8 code pages; not UTF-16, UTF-7 or
    // the EBCDIC pages (37, 500, 875, 1026, 1140 to 1149, 20273 to 20871...).
    return CodePage == 65001 || (CodePage >= 1250 && CodePage <= 1258) ||
           (CodePage >= 437 && CodePage <= 874 && CodePage != 500) || CodePage == 932 ||
           CodePage == 936 || CodePage == 949 || CodePage == 950 ||
           (CodePage >= 28591 && CodePage <= 28605) || (CodePage >= 10000 && CodePage <= 10082) ||
           CodePage == 20127 || CodePage == 20866 || CodePage == 21866 || CodePage == 20932 ||
           CodePage == 51949 || CodePage == 54936;
}

std::size_t AppendStr2CodePage(std::string_view S, std::uint16_t CodePage, std::string& Out)
{
    if (CodePage == 0)
        CodePage = SystemCodePage();
    if (IsUTF8CodePage(CodePage) || (IsASCIICompatibleCodePage(CodePage) && IsASCIIText(S)))
    {
        Out.append(S);
        return 0;
    }
    std::size_t Replaced = 0;
    const iconv_t Descriptor = CachedIconv(CodePage, false);
    if (Descriptor == TIconvCache::Invalid())
    {
        // A code page the converter does not know: keep ASCII, replace everything else.
        for (std::size_t k = 0; k < S.size();)
        {
            const std::size_t Length = UTF8SequenceLength(S.substr(k));
            Out += Length == 1 ? S[k] : '?';
            Replaced += Length > 1 ? 1 : 0;
            k += Length == 0 ? 1 : Length;
        }
        return Replaced;
    }
    std::string Replacement;
    AppendDefaultChar(Descriptor, Replacement);
    IconvAppend(Descriptor, S, Out,
                [&Replacement, &Out, &Replaced, CodePage](std::string_view Rest)
                {
                    const std::size_t Length = UTF8SequenceLength(Rest);
                    const char Unassigned =
                        Length == 2 && CodePage == 1252 ? Unassigned1252(Rest[0], Rest[1]) : '\0';
                    if (Unassigned != '\0')
                        Out += Unassigned;
                    else
                    {
                        Out += Replacement;
                        // A byte that is not valid UTF-8 is no character the input held.
                        Replaced += Length > 0 ? 1 : 0;
                    }
                    return Length == 0 ? std::size_t{1} : Length;
                });
    return Replaced;
}

std::size_t UTF8PrefixLength(std::string_view S, std::size_t MaxBytes)
{
    if (S.size() <= MaxBytes)
        return S.size();
    // Back off over continuation bytes (10xxxxxx) to the start of the character that would be cut.
    std::size_t Length = MaxBytes;
    while (Length > 0 && (static_cast<unsigned char>(S[Length]) & 0xC0) == 0x80)
        --Length;
    return Length;
}

std::string Str2CodePage(std::string_view S, std::uint16_t CodePage)
{
    std::string Out;
    AppendStr2CodePage(S, CodePage, Out);
    return Out;
}

std::string CodePage2Str(std::string_view Bytes, std::uint16_t CodePage)
{
    if (CodePage == 0)
        CodePage = SystemCodePage();
    if (IsUTF8CodePage(CodePage) || (IsASCIICompatibleCodePage(CodePage) && IsASCIIText(Bytes)))
        return std::string(Bytes);
    static constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
    std::string Out;
    Out.reserve(Bytes.size());
    const iconv_t Descriptor = CachedIconv(CodePage, true);
    if (Descriptor == TIconvCache::Invalid())
    {
        for (char c : Bytes)
            if (static_cast<unsigned char>(c) < 0x80)
                Out += c;
            else
                Out += ReplacementCharacter;
        return Out;
    }
    IconvAppend(Descriptor, Bytes, Out,
                [&Out, CodePage](std::string_view Rest)
                {
                    const auto Byte = static_cast<unsigned char>(Rest[0]);
                    if (CodePage == 1252 && Unassigned1252(static_cast<char>(0xC2), Rest[0]))
                    {
                        Out += static_cast<char>(0xC2); // U+0081 etc.: C2 xx in UTF-8
                        Out += static_cast<char>(Byte);
                    }
                    else
                        Out += ReplacementCharacter;
                    return std::size_t{1};
                });
    return Out;
}

std::string AsciiLower(std::string_view Text)
{
    std::string Result(Text);
    for (char& C : Result)
        C = AsciiLower(C);
    return Result;
}

bool IsASCIIText(std::string_view S)
{
    // Eight bytes at a time: any high bit set means a byte from 0x80 up.
    std::size_t k = 0;
    for (; k + 8 <= S.size(); k += 8)
    {
        std::uint64_t Word;
        std::memcpy(&Word, S.data() + k, 8);
        if ((Word & 0x8080808080808080u) != 0)
            return false;
    }
    for (; k < S.size(); ++k)
        if (static_cast<unsigned char>(S[k]) >= 0x80)
            return false;
    return true;
}

std::int32_t UTF8Length(std::string_view S)
{
    return static_cast<std::int32_t>(S.size());
}

double GreatCircleAngle(const TFloatPoint& P1, const TFloatPoint& P2)
{
    constexpr double DegToRad = 0.017453292519943295;
    const double Lat1 = P1.y * DegToRad;
    const double Lat2 = P2.y * DegToRad;
    const double Lon1 = P1.x * DegToRad;
    const double Lon2 = P2.x * DegToRad;
    const double SinLat = std::sin((Lat1 - Lat2) / 2);
    const double SinLon = std::sin((Lon1 - Lon2) / 2);
    const double h = SinLat * SinLat + std::cos(Lat1) * std::cos(Lat2) * SinLon * SinLon;
    return 2 * std::asin(std::clamp(std::sqrt(h), -1.0, 1.0));
}

std::int64_t FileSize64(const std::string& FileName)
{
    std::error_code Error;
    const std::uintmax_t Size = std::filesystem::file_size(FileName, Error);
    if (Error)
        return -1;
    return static_cast<std::int64_t>(Size);
}

std::uint8_t CodePage2LanguageDriver(std::uint16_t CodePage)
{
    if (CodePage == 0)
        return 0;
    for (std::size_t k = 0; k < LanguageDrivers.size(); ++k)
        if (LanguageDrivers[k] == CodePage)
            return static_cast<std::uint8_t>(k);
    return 0;
}
} // namespace hexmoor
