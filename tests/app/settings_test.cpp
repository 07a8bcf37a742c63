// SPDX-License-Identifier: MIT
// The settings' tables (character sets, restriction formats, average speed choices) and the message
// that names the format written.
#include "app/conversion.h"
#include "app/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
// Each row is checked by lookup from the enum and by both of its names.
TEST(OutputCharsets, OneRowPerCharacterSetWithItsNamesAndCodePage)
{
    struct TRow
    {
        TOutputCharset Charset;
        const char* CommandName;
        const char* Caption;
        std::uint16_t CodePage;
    };
    const TRow Expected[] = {{TOutputCharset::Windows1252, "windows-1252", "Windows-1252", 1252},
                             {TOutputCharset::UTF8, "utf-8", "UTF-8", 65001}};
    // Equal sizes, with one distinct row per check, mean no character set of the table goes
    // unchecked.
    ASSERT_EQ(OutputCharsets().size(), std::size(Expected));
    for (const TRow& Row : Expected)
    {
        SCOPED_TRACE(Row.Caption);
        const TOutputCharsetInfo& Info = OutputCharsetInfo(Row.Charset);
        EXPECT_EQ(Info.Charset, Row.Charset);
        EXPECT_EQ(Info.CommandName, Row.CommandName);
        EXPECT_EQ(Info.Caption, Row.Caption);
        EXPECT_EQ(Info.CodePage, Row.CodePage);
        EXPECT_EQ(OutputCharsetByName(Row.CommandName), Row.Charset);
        // The caption differs from the command name only in letter case, so this checks that
        // lookup ignores case.
        EXPECT_EQ(OutputCharsetByName(Row.Caption), Row.Charset); // letter case ignored
    }
    // Near misses, the name without its hyphen and the bare code page, give nullopt: apart from
    // letter case, lookup is exact.
    EXPECT_EQ(OutputCharsetByName("utf8"), std::nullopt);
    EXPECT_EQ(OutputCharsetByName("1252"), std::nullopt);
    EXPECT_EQ(ConversionSettings{}.outputCharset, TOutputCharset::Windows1252);
}

TEST(RestrictionFormatsAndAverageSpeeds, TheCommandLineNamesPickTheirRowsAndTheDefaults)
{
    const std::pair<const char*, TRestrictionFormat> Formats[] = {
        {"metric", TRestrictionFormat::Metric}, {"BYTE", TRestrictionFormat::Byte}};
    ASSERT_EQ(RestrictionFormats().size(), std::size(Formats));
    for (const auto& [Name, Format] : Formats)
    {
        EXPECT_EQ(RestrictionFormatByName(Name), Format) << Name;
        // The info found for each enum value must carry that same value back.
        EXPECT_EQ(RestrictionFormatInfo(Format).Format, Format) << Name;
    }
    const std::pair<const char*, TAverageSpeeds> Speeds[] = {{"skip", TAverageSpeeds::Skip},
                                                             {"Average", TAverageSpeeds::Average},
                                                             {"both", TAverageSpeeds::Both}};
    ASSERT_EQ(AverageSpeedChoices().size(), std::size(Speeds));
    for (const auto& [Name, Choice] : Speeds)
    {
        EXPECT_EQ(AverageSpeedsByName(Name), Choice) << Name;
        EXPECT_EQ(AverageSpeedsInfo(Choice).Choice, Choice) << Name;
    }
    // A near miss of "metric" and a bare number are both rejected.
    EXPECT_EQ(RestrictionFormatByName("metre"), std::nullopt);
    EXPECT_EQ(AverageSpeedsByName("1"), std::nullopt);
    // Default-constructed settings give Byte restrictions and skipped average speeds.
    const ConversionSettings Defaults;
    EXPECT_EQ(Defaults.restrictionFormat, TRestrictionFormat::Byte);
    EXPECT_EQ(Defaults.averageSpeeds, TAverageSpeeds::Skip);
}

TEST(WrittenFormatMessage, NamesTheFormatWrittenAndWhyTABFellBack)
{
    struct TCase
    {
        TLayerFormat Requested;
        TLayerFormat Written;
        const char* Reason;
        const char* Message;
    };
    // Only a TAB request written as MIF adds the fallback clause. Its text is the given reason, or
    // "its library is missing" when the reason is empty. Every other case names just the format
    // written.
    const TCase Cases[] = {
        {TLayerFormat::TAB, TLayerFormat::TAB, "", "the layer was written as TAB"},
        {TLayerFormat::TAB, TLayerFormat::MIF, "the MapInfo module \"m.so\" cannot be loaded: why",
         "the layer was written as MIF: TAB was asked for, but the MapInfo module \"m.so\" cannot "
         "be loaded: why"},
        {TLayerFormat::TAB, TLayerFormat::MIF, "",
         "the layer was written as MIF: TAB was asked for, but its library is missing"},
        {TLayerFormat::MIF, TLayerFormat::MIF, "", "the layer was written as MIF"},
        {TLayerFormat::SHP, TLayerFormat::SHP, "", "the layer was written as SHP"},
        {TLayerFormat::GML2, TLayerFormat::GML2, "", "the layer was written as GML2"},
        {TLayerFormat::GPKG, TLayerFormat::GPKG, "", "the layer was written as GPKG"}};
    // A fresh summary for each case, so no field carries over from the one before.
    for (const TCase& Case : Cases)
    {
        TConversionSummary Summary;
        Summary.RequestedFormat = Case.Requested;
        Summary.WrittenFormat = Case.Written;
        Summary.FallbackReason = Case.Reason;
        EXPECT_EQ(WrittenFormatMessage(Summary), Case.Message);
    }
}
} // namespace
} // namespace hexmoor
