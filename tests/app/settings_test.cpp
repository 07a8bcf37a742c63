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

TEST(WrittenFormatMessage, NamesTheFormatWrittenAndWhyTABFellBack)
{
    struct TCase
    {
        TLayerFormat Requested;
        TLayerFormat Written;
        const char* Message;
    };
    const TCase Cases[] = {
        {TLayerFormat::TAB, TLayerFormat::TAB, "the layer was written as TAB"},
        {TLayerFormat::TAB, TLayerFormat::MIF,
         "the layer was written as MIF (no MapInfo library found)"},
        {TLayerFormat::MIF, TLayerFormat::MIF, "the layer was written as MIF"},
        {TLayerFormat::SHP, TLayerFormat::SHP, "the layer was written as SHP"},
        {TLayerFormat::GML2, TLayerFormat::GML2, "the layer was written as GML2"}};
    for (const TCase& Case : Cases)
    {
        TConversionSummary Summary;
        Summary.RequestedFormat = Case.Requested;
        Summary.WrittenFormat = Case.Written;
        EXPECT_EQ(WrittenFormatMessage(Summary), Case.Message);
    }
}
} // namespace
} // namespace hexmoor
