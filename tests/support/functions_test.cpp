// SPDX-License-Identifier: MIT
// The shared helpers and types: number texts (checked against the standard library's conversion,
// and under a comma locale), XML escaping, great-circle angles, code pages, UTF-8 prefixes, exact
// points and the empty box.
#include "support/kelvo_functions.h"
#include "support/kelvo_types.h"
#include "support/test_files.h"
#include "test_support/comma_locale.h"
#include "test_support/temp_folder.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
struct TFloat2StrCase
{
    double Value;
    const char* Text;
};

const TFloat2StrCase Float2StrCases[] = {
    {0.0, "0"},
    {-0.0, "0"},
    {1.0, "1"},
    {-0.5, "-0.5"},
    {100.0, "100"},
    {1234.5, "1234.5"},
    {0.1 + 0.2, "0.3"},
    {1.0 / 3.0, "0.333333333333333"},
    {2.0 / 3.0, "0.666666666666667"},
    {0.0001, "0.0001"},
    {0.00012345, "0.00012345"},
    {0.00001, "1E-5"},
    {0.000015, "1.5E-5"},
    {-0.000015, "-1.5E-5"},
    {123456789012345.0, "123456789012345"},
    {999999999999999.0, "999999999999999"},
    {1e15, "1E15"},
    {1234567890123456.0, "1.23456789012346E15"},
    {1e20, "1E20"},
    {-2.5e100, "-2.5E100"},
    {5e-324, "4.94065645841247E-324"},
    {530010.5, "530010.5"},
    {-2.123456789012345678, "-2.12345678901235"},
    {9.999999680285692E37, "9.99999968028569E37"},
    {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {std::numeric_limits<double>::infinity(), "INF"},
    {-std::numeric_limits<double>::infinity(), "-INF"},
};

struct TFloat2FieldCase
{
    std::int32_t Width;
    std::int32_t Decimals;
    double Value;
    const char* Field; // exactly Width characters
};

const TFloat2FieldCase Float2FieldCases[] = {
    {8, 2, 3.14159, "    3.14"}, {5, 2, 123456.0, "12345"},           {3, 0, -7.4, " -7"},
    {10, 0, 42.0, "        42"}, {6, 3, -0.0004, " 0.000"},           {4, 1, 5.24, " 5.2"},
    {4, 1, 99.96, "100."},       {12, 3, 530010.125, "  530010.125"}, {1, 0, 123.0, "1"},
};

std::string Field(std::int32_t Width, std::int32_t Decimals, double Value)
{
    std::string Dest(32, '#');
    Float2Field(Dest.data(), Width, Decimals, Value);
    return Dest.substr(0, Dest.find('#'));
}

TEST(Float2Str, GeneralFormatWith15Digits)
{
    for (const TFloat2StrCase& Case : Float2StrCases)
        EXPECT_EQ(Float2Str(Case.Value), Case.Text) << Case.Text;
    std::string Line = "x=";
    AppendFloat2Str(Line, -0.000015);
    EXPECT_EQ(Line, "x=-1.5E-5");
}

// "-d.ddd e x" with the significant digits of a number text, whatever its notation.
std::string CanonicalNumber(std::string_view Text)
{
    std::string Sign;
    if (Text.starts_with('-'))
    {
        Sign = "-";
        Text.remove_prefix(1);
    }
    int Exponent = 0;
    const std::size_t Mark = Text.find_first_of("eE");
    if (Mark != std::string_view::npos)
    {
        std::string_view Digits = Text.substr(Mark + 1);
        if (Digits.starts_with('+'))
            Digits.remove_prefix(1);
        std::from_chars(Digits.data(), Digits.data() + Digits.size(), Exponent);
        Text = Text.substr(0, Mark);
    }
    const std::size_t Point = std::min(Text.find('.'), Text.size());
    std::string Digits;
    for (char c : Text)
        if (c != '.')
            Digits += c;
    const std::size_t First = Digits.find_first_not_of('0');
    if (First == std::string::npos)
        return "0";
    Digits = Digits.substr(First);
    Digits.erase(Digits.find_last_not_of('0') + 1);
    return Sign + Digits + "e" +
           std::to_string(static_cast<int>(Point) - 1 - static_cast<int>(First) + Exponent);
}

// Float2Str must equal the value rounded to 15 significant digits for all kinds of values:
// decimals as they come from files, and arbitrary bit patterns of every magnitude.
TEST(Float2Str, AlwaysTheValueRoundedTo15Digits)
{
    std::mt19937_64 Random(20261212);
    std::vector<double> Values;
    for (int k = 0; k < 20000; ++k)
    {
        Values.push_back(static_cast<double>(Random() % 100000000) / 100.0);
        // Thousandths of every magnitude up to 10^15 thousandths, and their neighbours.
        const double Thousandths =
            static_cast<double>(Random() % (std::uint64_t{1} << (k % 50 + 1))) / 1000.0;
        Values.push_back(-Thousandths);
        Values.push_back(std::nextafter(Thousandths, 1e300));
        Values.push_back(static_cast<double>(999999999999999 - k) / 1000.0);
        Values.push_back(static_cast<double>(1000000000000000 + k) / 1000.0);
        double Bits;
        const std::uint64_t Pattern = Random() & 0x7FEFFFFFFFFFFFFFu; // no NaN or infinity
        std::memcpy(&Bits, &Pattern, sizeof Bits);
        Values.push_back(Bits);
        Values.push_back(-Bits * 1e-5);
        // Subnormals with few significant bits have short texts that are not 15-digit roundings.
        Values.push_back((k % 3000) * std::numeric_limits<double>::denorm_min());
    }
    for (double Value : Values)
    {
        char Reference[40];
        const auto End = std::to_chars(Reference, Reference + sizeof Reference, Value,
                                       std::chars_format::scientific, 14);
        const std::string_view Expected(Reference, static_cast<std::size_t>(End.ptr - Reference));
        const std::string Text = Float2Str(Value);
        ASSERT_EQ(CanonicalNumber(Text), CanonicalNumber(Expected)) << Text << " for " << Expected;
    }
}

TEST(Float2Field, FixedWidthFields)
{
    for (const TFloat2FieldCase& Case : Float2FieldCases)
        EXPECT_EQ(Field(Case.Width, Case.Decimals, Case.Value), Case.Field)
            << Case.Width << "." << Case.Decimals << " " << Case.Value;
    EXPECT_EQ(Field(12, 4, 1e10), "10000000000."); // cut on the right
    EXPECT_EQ(Field(0, 2, 1.0), "");               // nothing copied, no terminator
    EXPECT_EQ(Field(-3, 2, 1.0), "");
    EXPECT_EQ(Field(25, 0, 1e20), "    100000000000000000000");
}

// Field texts of values with few decimals take a short way; it must give the text of the
// general conversion for every precision, at the 2^52-unit border and around it.
TEST(Float2Field, EveryPrecisionAsTheGeneralConversion)
{
    std::mt19937_64 Random(20261213);
    for (int k = 0; k < 40000; ++k)
    {
        const int Decimals = k % 17;
        const int ValueDecimals = static_cast<int>(Random() % 5);
        double Value = static_cast<double>(Random() % (std::uint64_t{1} << (k % 54))) /
                       std::pow(10.0, ValueDecimals);
        if (k % 7 == 0)
            Value = std::nextafter(Value, 1e300);
        if (k % 2 == 0)
            Value = -Value;
        if (k % 11 == 0)
            Value = 4503599627370496.0 / std::pow(10.0, Decimals) + (k % 3 - 1);
        char Reference[448];
        const auto End = std::to_chars(Reference, Reference + sizeof Reference, Value,
                                       std::chars_format::fixed, Decimals);
        std::string Expected(Reference, End.ptr);
        if (Expected.find_first_not_of("-0.") == std::string::npos && Expected[0] == '-')
            Expected.erase(0, 1);
        std::string Written(Expected.size(), '#');
        Float2Field(Written.data(), static_cast<std::int32_t>(Written.size()), Decimals, Value);
        ASSERT_EQ(Written, Expected) << Value << " to " << Decimals;
    }
}

TEST(Float2Str, IgnoresACommaDecimalLocale)
{
    test_support::TCommaLocale Locale;
    if (!Locale.Active())
        GTEST_SKIP() << "no locale with a comma as decimal separator can be made here";
    char Printed[32];
    std::snprintf(Printed, sizeof Printed, "%.1f", 1.5);
    ASSERT_STREQ(Printed, "1,5"); // the locale is in force
    for (const TFloat2StrCase& Case : Float2StrCases)
        EXPECT_EQ(Float2Str(Case.Value), Case.Text) << Case.Text;
    for (const TFloat2FieldCase& Case : Float2FieldCases)
        EXPECT_EQ(Field(Case.Width, Case.Decimals, Case.Value), Case.Field);
}

TEST(EscapeXML, ReplacesTheFiveSpecialCharacters)
{
    EXPECT_EQ(EscapeXML("a<b & \"c\" d"), "a&lt;b &amp; &quot;c&quot; d");
    EXPECT_EQ(EscapeXML("it's > \x01\t\xC3\xA9"), "it&apos;s &gt; \x01\t\xC3\xA9");
    EXPECT_EQ(EscapeXML("plain text"), "plain text");
    EXPECT_EQ(EscapeXML(""), "");
    const std::string Long(1000, '&');
    EXPECT_EQ(EscapeXML(Long).size(), 5000u);
}

TEST(GreatCircleAngle, Haversine)
{
    EXPECT_EQ(GreatCircleAngle({1.5, 52.0}, {1.5, 52.0}), 0.0);
    EXPECT_DOUBLE_EQ(GreatCircleAngle({0, 0}, {180, 0}), std::numbers::pi);
    EXPECT_DOUBLE_EQ(GreatCircleAngle({0, 0}, {90, 0}), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(GreatCircleAngle({10, -90}, {-70, 90}), std::numbers::pi);
    // London to Edinburgh, about 534 km on a sphere of EarthRadius.
    EXPECT_NEAR(GreatCircleAngle({-0.1276, 51.5072}, {-3.1883, 55.9533}) * EarthRadius, 534.5, 1.0);
}

TEST(FileSize64, SizeOrMinusOne)
{
    test_support::TTempFolder Dir;
    const std::string Name = Dir / "f.bin";
    EXPECT_EQ(FileSize64(Name), -1);
    test::WriteBytes(Name, std::string(12345, 'x'));
    EXPECT_EQ(FileSize64(Name), 12345);
}

TEST(CodePages, ConversionBothWays)
{
    const std::string Name = "\xC3\x86thelred Stra\xC3\x9F"
                             "e \xE2\x82\xAC";
    const std::string Bytes1252 = "\xC6thelred Stra\xDF"
                                  "e \x80";
    EXPECT_EQ(Str2CodePage(Name, 1252), Bytes1252);
    EXPECT_EQ(CodePage2Str(Bytes1252, 1252), Name);
    EXPECT_EQ(Str2CodePage(Name, 65001), Name);
    // Every byte survives a 1252 round trip, the five unassigned ones included.
    std::string AllBytes;
    for (int Byte = 1; Byte < 256; ++Byte)
        AllBytes += static_cast<char>(Byte);
    EXPECT_EQ(Str2CodePage(CodePage2Str(AllBytes, 1252), 1252), AllBytes);
    EXPECT_EQ(CodePage2Str("\x81", 1252), "\xC2\x81");
    EXPECT_EQ(Str2CodePage("\xD0\x96\xC3\xA9", 1251), "\xC6?");
    EXPECT_EQ(Str2CodePage("ab", 1200), std::string("a\0b\0", 4));
    EXPECT_EQ(Str2CodePage("\xC3\xA9", 1200), std::string("\xE9\0", 2));
    EXPECT_EQ(CodePage2Str(std::string("\xE9\0", 2), 1200), "\xC3\xA9");
    EXPECT_EQ(Str2CodePage("\xE4\xB8\xAD", 936), "\xD6\xD0");
    EXPECT_EQ(CodePage2Str("\xD6\xD0", 936), "\xE4\xB8\xAD");
    EXPECT_EQ(Str2CodePage("x\xC3\xA9", 12345), "x?"); // unknown code page: ASCII survives
    EXPECT_EQ(UTF8Length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 10);
    EXPECT_TRUE(IsUTF8CodePage(65001));
    EXPECT_FALSE(IsUTF8CodePage(1252));
    EXPECT_TRUE(IsUTF16CodePage(1200));
    EXPECT_FALSE(IsUTF16CodePage(65001));
}

// The system code page comes from the locale environment; UTF-8 and unknown locales give 1252.
// The count of characters a code page could not hold, which the run's warning reports: only
// real characters count, not bytes that are no UTF-8, and nothing in UTF-8 or in ASCII.
TEST(CodePages, AppendCountsTheCharactersReplaced)
{
    const struct
    {
        const char* Text;
        std::uint16_t CodePage;
        const char* Bytes;
        std::size_t Replaced;
    } Rows[] = {
        {"HIGH STREET", 1252, "HIGH STREET", 0},
        {"Ffordd T\xC5\xB7 G\xC5\xB5yn", 1252, "Ffordd T? G?yn", 2},
        {"\xC5\xB4\xC5\xB6 \xC3\xA9\xE2\x82\xAC", 1252, "?? \xE9\x80", 2},
        {"\xF0\x9F\x98\x80", 1252, "?", 1},       // outside the basic plane
        {"H\xE9GH \xFF\xC3", 1252, "H?GH ??", 0}, // not UTF-8: replaced, not counted
        {"\xC2\x81", 1252, "\x81", 0},            // an unassigned byte kept
        {"\xD0\x96\xC5\xB5", 1251, "\xC6?", 1},   // Cyrillic holds Zhe, not w
        {"x\xC5\xB5", 12345, "x?", 1},            // a code page iconv lacks
        {"Ffordd T\xC5\xB7 G\xC5\xB5yn", 65001, "Ffordd T\xC5\xB7 G\xC5\xB5yn", 0},
    };
    for (const auto& Row : Rows)
    {
        std::string Out = "<";
        EXPECT_EQ(AppendStr2CodePage(Row.Text, Row.CodePage, Out), Row.Replaced) << Row.Text;
        EXPECT_EQ(Out, std::string("<") + Row.Bytes) << Row.Text;
    }
}

// A field a given number of bytes wide cut at a UTF-8 character boundary.
TEST(UTF8PrefixLength, NeverEndsInsideACharacter)
{
    const std::string Text = "a\xC5\xB5\xE2\x82\xAC\xF0\x9F\x98\x80"; // 1, 2, 3 and 4 bytes
    const std::size_t Expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (std::size_t Width = 0; Width < std::size(Expected); ++Width)
        EXPECT_EQ(UTF8PrefixLength(Text, Width), Expected[Width]) << Width;
}

TEST(SystemCodePage, FromTheLocaleEnvironment)
{
    struct TCase
    {
        const char* LcAll;
        const char* LcCtype;
        const char* Lang;
        std::uint16_t CodePage;
    };
    const TCase Cases[] = {
        {nullptr, nullptr, nullptr, 1252},
        {nullptr, nullptr, "C", 1252},
        {nullptr, nullptr, "en_GB.UTF-8", 1252},
        {nullptr, nullptr, "ru_RU.CP1251", 1251},
        {nullptr, nullptr, "de_DE.ISO-8859-15@euro", 28605},
        {nullptr, "pl_PL.ISO8859-2", "ru_RU.CP1251", 28592},
        {"el_GR.cp1253", "pl_PL.ISO8859-2", "ru_RU.CP1251", 1253},
        {"", "", "ru_RU.KOI8-R", 20866},
        {nullptr, nullptr, "xx_XX.NO-SUCH-SET", 1252},
        {nullptr, nullptr, "en_US", 1252},
    };
    const auto Set = [](const char* Variable, const char* Value)
    {
        if (Value == nullptr)
            ::unsetenv(Variable);
        else
            ::setenv(Variable, Value, 1);
    };
    for (const TCase& Case : Cases)
    {
        Set("LC_ALL", Case.LcAll);
        Set("LC_CTYPE", Case.LcCtype);
        Set("LANG", Case.Lang);
        EXPECT_EQ(SystemCodePage(), Case.CodePage) << (Case.Lang ? Case.Lang : "(none)");
    }
    Set("LC_ALL", nullptr);
    Set("LC_CTYPE", nullptr);
    Set("LANG", nullptr);
}

TEST(Types, ExactPointsAndTheEmptyBox)
{
    const TFloatPoint A{530000.25, 180000.0};
    TFloatPoint B = A;
    EXPECT_EQ(A, B);
    B.x = std::nextafter(A.x, 1e9);
    EXPECT_FALSE(A == B);
    EXPECT_EQ(EmptyBox, 9.999999680285692E37);
    EXPECT_NE(EmptyBox, 1.0E38);
    EXPECT_EQ(PRJ_BNG.find('\n'), std::string_view::npos);
    EXPECT_NE(PRJ_BNG.find("PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\""),
              std::string_view::npos);
    EXPECT_EQ(CoordSysBNG, "CoordSys Earth Projection 8, 79, \"m\", -2, 49, 0.9996012717, "
                           "400000, -100000 Bounds (0, -100000) (2000000, 1900000)");
}
} // namespace
} // namespace hexmoor
