// SPDX-License-Identifier: MIT
#include "app/conversion.h"
#include "app/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
TEST(LayerFormats, OneRowPerFormatWithItsNamesWriterAndFieldNameRule)
{
    struct TRow
    {
        TLayerFormat Format;
        const char* CommandName;
        const char* Caption;
        TGISFormat WriterFormat;
        bool ShortFieldNames;
        bool DatabaseOutput;
    };
    const TRow Expected[] = {
        {TLayerFormat::MIF, "mif", "MIF", gfMIF, false, false},
        {TLayerFormat::SHP, "shp", "SHP", gfSHP, true, false},
        {TLayerFormat::TAB, "tab", "TAB", gfMITAB, false, false},
        {TLayerFormat::GML2, "gml2", "GML2", gfGML2, false, false},
        {TLayerFormat::GPKG, "gpkg", "GPKG", gfGPKG, false, false},
        {TLayerFormat::PgRouting, "pgrouting", "pgRouting", gfPgRouting, false, true}};
    ASSERT_EQ(LayerFormats().size(), std::size(Expected));
    for (const TRow& Row : Expected)
    {
        SCOPED_TRACE(Row.Caption);
        const TLayerFormatInfo& Info = LayerFormatInfo(Row.Format);
        EXPECT_EQ(Info.Format, Row.Format);
        EXPECT_EQ(Info.CommandName, Row.CommandName);
        EXPECT_EQ(Info.Caption, Row.Caption);
        EXPECT_EQ(Info.WriterFormat, Row.WriterFormat);
        EXPECT_EQ(Info.ShortFieldNames, Row.ShortFieldNames);
        EXPECT_EQ(Info.DatabaseOutput, Row.DatabaseOutput);
        EXPECT_TRUE(IsLayerFormat(Row.Format));
        EXPECT_EQ(LayerFormatByName(Row.CommandName), Row.Format);
        EXPECT_EQ(LayerFormatByName(Row.Caption), Row.Format); // letter case ignored
        EXPECT_EQ(LayerFormatOfWriter(Row.WriterFormat), Row.Format);
    }
    EXPECT_EQ(LayerFormatByName("gml"), std::nullopt);
    EXPECT_EQ(LayerFormatByName(""), std::nullopt);
    EXPECT_EQ(LayerFormatOfWriter(gfKML2), std::nullopt);
    EXPECT_FALSE(IsLayerFormat(static_cast<TLayerFormat>(200)));
    EXPECT_THROW(LayerFormatInfo(static_cast<TLayerFormat>(200)), std::out_of_range);
}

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
        EXPECT_EQ(OutputCharsetByName(Row.Caption), Row.Charset); // letter case ignored
    }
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
    EXPECT_EQ(RestrictionFormatByName("metre"), std::nullopt);
    EXPECT_EQ(AverageSpeedsByName("1"), std::nullopt);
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
