// SPDX-License-Identifier: MIT
// The table of output formats: each row's names, files, fallback and where it is offered, and the
// refusal of a value that is no format.
#include "network/log_sink.h"
#include "outputs/network_output.h"
#include "outputs/output_formats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(LayerFormats, OneRowPerFormatWithItsNamesFilesFallbackAndFieldNameRule)
{
    struct TRow
    {
        TLayerFormat Format;
        const char* CommandName;
        const char* Caption;
        std::vector<std::string> Files;
        std::optional<TLayerFormat> Fallback;
        bool ShortFieldNames;
        bool InWindow;
        bool DatabaseOutput;
    };
    const TRow Expected[] = {
        {TLayerFormat::MIF, "mif", "MIF", {"highways.mif", "highways.mid"}, {}, false, true, false},
        {TLayerFormat::SHP,
         "shp",
         "SHP",
         {"highways.shp", "highways.shx", "highways.dbf", "highways.prj", "highways.cpg"},
         {},
         true,
         true,
         false},
        {TLayerFormat::TAB,
         "tab",
         "TAB",
         {"highways.tab", "highways.dat", "highways.map", "highways.id"},
         TLayerFormat::MIF,
         false,
         true,
         false},
        {TLayerFormat::GML2,
         "gml2",
         "GML2",
         {"highways.xml", "highways.xsd", "highways.gfs"},
         {},
         false,
         true,
         false},
        {TLayerFormat::GPKG, "gpkg", "GPKG", {"highways.gpkg"}, {}, false, true, false},
        {TLayerFormat::Osm, "osm", "OSM", {"highways.osm.pbf"}, {}, false, true, false},
        {TLayerFormat::OsmXml, "osm-xml", "OSM-XML", {"highways.osm"}, {}, false, true, false},
        {TLayerFormat::PgRouting, "pgrouting", "pgRouting", {}, {}, false, true, true}};
    ASSERT_EQ(LayerFormats().size(), std::size(Expected));
    for (const TRow& Row : Expected)
    {
        SCOPED_TRACE(Row.Caption);
        const TLayerFormatInfo& Info = LayerFormatInfo(Row.Format);
        EXPECT_EQ(Info.Format, Row.Format);
        EXPECT_EQ(Info.CommandName, Row.CommandName);
        EXPECT_EQ(Info.Caption, Row.Caption);
        EXPECT_THAT(LayerFileNames(Info), ElementsAreArray(Row.Files));
        EXPECT_EQ(Info.Fallback, Row.Fallback);
        EXPECT_EQ(Info.ShortFieldNames, Row.ShortFieldNames);
        EXPECT_EQ(Info.InWindow, Row.InWindow);
        EXPECT_EQ(Info.DatabaseOutput, Row.DatabaseOutput);
        EXPECT_TRUE(IsLayerFormat(Row.Format));
        EXPECT_EQ(LayerFormatByName(Row.CommandName), Row.Format);
        EXPECT_EQ(LayerFormatByName(Row.Caption), Row.Format); // letter case ignored
    }
    EXPECT_EQ(LayerFormatInfo(TLayerFormat::TAB).WriterFormat, gfMITAB);
    EXPECT_EQ(LayerFormatByName("gml"), std::nullopt);
    EXPECT_EQ(LayerFormatByName(""), std::nullopt);
}

// A value that is no format (an ordinal stored by a newer build) gets no output, not MIF.
TEST(CreateNetworkOutput, RefusesAValueThatIsNoFormat)
{
    class TNoLog final : public LogSink
    {
    public:
        void AppendLogLine(std::string_view) override {}
    } Log;
    const auto Unknown = static_cast<TLayerFormat>(200);
    EXPECT_FALSE(IsLayerFormat(Unknown));
    EXPECT_THAT([&] { CreateNetworkOutput(Unknown, TOutputOptions{}, Log); },
                ThrowsMessage<std::out_of_range>(StrEq("no layer format has the ordinal 200")));
}
} // namespace
} // namespace hexmoor
