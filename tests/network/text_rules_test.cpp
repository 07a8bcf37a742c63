// SPDX-License-Identifier: MIT
// The text rules every product's values share: letter case of names and decimal numbers.
#include "network/text_rules.h"

#include <charconv>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace hexmoor;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Each letter is lowered, and only an ASCII letter at the start or after a blank is raised. A full
// stop, apostrophe or hyphen does not count as a blank. The two-byte É and Ŵ are lowered but never
// raised, and repeated blanks are kept.
TEST(TextRules, TitleCaseRaisesAsciiLettersAfterBlanksOnly)
{
    EXPECT_EQ(TitleCase(""), "");
    EXPECT_EQ(TitleCase("A1 TRUNK ROAD"), "A1 Trunk Road");
    EXPECT_EQ(TitleCase("st. mary's-lane"), "St. Mary's-lane");
    EXPECT_EQ(TitleCase("\xC3\x89"
                        "COLE road"),
              "\xC3\xA9"
              "cole Road");                                             // ÉCOLE road
    EXPECT_EQ(TitleCase("FFORDD \xC5\xB4YLAN"), "Ffordd \xC5\xB5ylan"); // Ŵ lowered, not raised
    EXPECT_EQ(TitleCase("  two  blanks"), "  Two  Blanks");
}

TEST(Numbers, IntegersAreStrictAndNameWhatTheyAreFor)
{
    // Blanks around the number and a leading sign are accepted. A decimal point, an exponent, a
    // value too large and an inner blank all throw. The message quotes the text and names the
    // second argument.
    EXPECT_EQ(ParseInteger("3", "srsDimension"), 3);
    EXPECT_EQ(ParseInteger(" -2 ", "x"), -2);
    EXPECT_EQ(ParseInteger("+7", "x"), 7);
    EXPECT_THAT(
        [] { ParseInteger("3.0", "srsDimension"); },
        ThrowsMessage<EConvertError>(StrEq("'3.0' is not a valid integer value for srsDimension")));
    for (const char* Bad : {"", "x", "1e3", "99999999999", "2 3"})
        EXPECT_THROW(ParseInteger(Bad, "startGradeSeparation"), EConvertError) << Bad;
}

TEST(Numbers, DecimalsUseAFullStopAndFailSilently)
{
    struct Row
    {
        std::string_view Text;
        double Value;
    };
    // Blanks are trimmed and an exponent is read. A comma, nan, inf, an out-of-range value or
    // trailing text give 0 instead of throwing.
    const Row Rows[] = {{"4.4", 4.4},  {"-0.5", -0.5}, {"+2", 2},   {" 7.25 ", 7.25},
                        {"1e3", 1000}, {"4,4", 0},     {"abc", 0},  {"nan", 0},
                        {"inf", 0},    {"1e400", 0},   {"4.4x", 0}, {"", 0}};
    for (const Row& R : Rows)
        EXPECT_EQ(ParseDecimal(R.Text), R.Value) << R.Text;
}

// Plain decimals take a short way; it must give the bits the general conversion gives, for
// every count of digits and decimals, at the 15-digit border and beyond it.
TEST(Numbers, PlainDecimalsReadAsTheGeneralConversionReadsThem)
{
    // A fixed seed keeps the generated texts the same on every run.
    std::mt19937_64 Random(20261213);
    std::vector<std::string> Texts{"0",
                                   "-0",
                                   "007.50",
                                   "5.",
                                   ".5",
                                   "-.5",
                                   "1.5e",
                                   "1-2",
                                   "--1",
                                   "0.1",
                                   "9.999999999999999",
                                   "999999999999999",
                                   "9999999999999999",
                                   "123456.789012345"};
    for (int k = 0; k < 20000; ++k)
    {
        // Digit counts cycle from 1 to 17, crossing the 15-digit border, and every third text is
        // negative.
        const int Digits = 1 + k % 17;
        std::string Text = k % 3 == 0 ? "-" : "";
        for (int d = 0; d < Digits; ++d)
            Text += static_cast<char>('0' + Random() % 10);
        // The point goes Decimals places from the end; when Decimals equals Digits the text starts
        // with ".".
        if (const int Decimals = static_cast<int>(Random() % (Digits + 1)); Decimals > 0)
            Text.insert(Text.size() - static_cast<std::size_t>(Decimals), ".");
        Texts.push_back(Text);
    }
    for (const std::string& Text : Texts)
    {
        double Expected = 0;
        std::string_view Number = Text;
        const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(),
                                                  Expected, std::chars_format::general);
        // A text is valid only when from_chars reads all of it.
        const bool Valid = Error == std::errc() && End == Number.data() + Number.size();
        double Value = 0;
        ASSERT_EQ(TryParseDecimal(Text, Value), Valid) << Text;
        if (Valid)
        {
            // Comparing bits catches a difference that == would miss, such as "-0" read as +0.
            ASSERT_EQ(std::memcmp(&Value, &Expected, sizeof Value), 0) << Text;
        }
    }
}
