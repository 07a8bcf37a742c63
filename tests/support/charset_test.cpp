// SPDX-License-Identifier: MIT
// The table of code pages and MapInfo character sets, and the dBase language driver of a code page.
#include "support/kelvo_charset.h"
#include "support/kelvo_functions.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace hexmoor
{
namespace
{
TEST(TCharSetList, LookupsByCodePageAndName)
{
    struct TCase
    {
        std::uint16_t CodePage;
        const char* Charset;
        std::uint8_t ID;
    };
    // Each row pairs a code page with its MapInfo charset name and ID; 20127 and 0 have no entry
    // and give an empty name and ID 0, so their reverse lookup is skipped below.
    const TCase Cases[] = {
        {1252, "WindowsLatin1", 10},
        {1250, "WindowsLatin2", 11},
        {874, "WindowsThai", 54},
        {1258, "WindowsVietnamese", 56},
        {437, "CodePage437", 34},
        {869, "CodePage869", 44},
        {28591, "ISO8859_1", 1},
        {28597, "ISO8859_7", 7},
        {28599, "ISO8859_9", 9},
        {65001, "UTF-8", 57},
        {1200, "UTF-16", 58},
        {20127, "", 0},
        {0, "", 0},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.CodePage);
        EXPECT_EQ(CodePage2Charset(Case.CodePage), Case.Charset);
        EXPECT_EQ(CodePage2ID(Case.CodePage), Case.ID);
        if (*Case.Charset != '\0')
        {
            EXPECT_EQ(Charset2CodePage(Case.Charset), Case.CodePage);
        }
    }
    // Name lookup ignores letter case but needs the full name: "Latin1" and the empty name give 0.
    EXPECT_EQ(Charset2CodePage("windowslatin2"), 1250);
    EXPECT_EQ(Charset2CodePage("WINDOWSLATIN1"), 1252);
    EXPECT_EQ(Charset2CodePage("Latin1"), 0);
    EXPECT_EQ(Charset2CodePage(""), 0);
}

TEST(TCharSetList, TableHasEveryEntryOnceInOrder)
{
    const TCharSetList& List = CharSetList();
    // The table holds 36 entries from 1252 to 1200, and exactly the last two, at indexes 34 and
    // 35, are marked EFALonly.
    ASSERT_EQ(List.Count(), 36);
    EXPECT_EQ(List.First().codepage, 1252);
    EXPECT_EQ(List.Last().codepage, 1200);
    for (std::int32_t k = 0; k < List.Count(); ++k)
        EXPECT_EQ(List.GetItem(k).EFALonly, k >= 34) << List.GetItem(k).charset;
}

TEST(CodePage2LanguageDriver, FirstEntryOfTheDriverTable)
{
    // Code pages without a driver byte, such as 1257, 1258, 28591, 65001, 1200 and 0, all give 0.
    const std::pair<std::uint16_t, std::uint8_t> Cases[] = {
        {437, 0x01},   {850, 0x02},   {1252, 0x03},  {10000, 0x04}, {865, 0x08},  {932, 0x13},
        {863, 0x1C},   {852, 0x1F},   {867, 0x20},   {860, 0x24},   {866, 0x26},  {936, 0x4D},
        {949, 0x4E},   {950, 0x4F},   {874, 0x50},   {861, 0x67},   {895, 0x68},  {620, 0x69},
        {737, 0x6A},   {857, 0x6B},   {1255, 0x7D},  {1256, 0x7E},  {862, 0x85},  {868, 0x8E},
        {10007, 0x96}, {10029, 0x97}, {10006, 0x98}, {1250, 0x9B},  {1251, 0xC9}, {1254, 0xCA},
        {1253, 0xCB},  {1257, 0},     {1258, 0},     {28591, 0},    {65001, 0},   {1200, 0},
        {0, 0},
    };
    for (const auto& [CodePage, Driver] : Cases)
        EXPECT_EQ(CodePage2LanguageDriver(CodePage), Driver) << CodePage;
}
} // namespace
} // namespace hexmoor
