// SPDX-License-Identifier: MIT
// The GeoJSON writer: properties by field type, geometry by object kind, escaping, and files
// checked as JSON and read back with ogrinfo.
#include "giswriter/formats_test_util.h"
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_geojson.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
using namespace formats_test;
using ::testing::HasSubstr;

// An in-memory layer (empty FileName, WGS 84) of one text field.
std::unique_ptr<TGISWriterGeoJSON> StartMemory(TObjectTypes Kind)
{
    // StartHeader comes before AddField; FileName stays empty, so the text is built in memory.
    auto Writer = GetGISObjectAs<TGISWriterGeoJSON>(gfGeoJSON);
    Writer->StartHeader(1, Kind);
    Writer->AddField("N", gfChar, 10, 0);
    return Writer;
}

std::string GeometryOf(const std::string& Json)
{
    // Everything after the "geometry": key, whose 11 characters are skipped. That is the geometry
    // plus the brackets closing the feature, the features array and the collection, or an empty
    // string when no feature has that key.
    const std::size_t At = Json.find("\"geometry\":");
    return At == std::string::npos ? std::string() : Json.substr(At + 11);
}

TEST(TGISWriterGeoJSON, FactoryGivesTheGeoJsonWriter)
{
    EXPECT_NE(dynamic_cast<TGISWriterGeoJSON*>(TGISWriter::GetGISObject(gfGeoJSON).get()), nullptr);
}

TEST(TGISWriterGeoJSON, EmptyLayerInMemory)
{
    auto Writer = StartMemory(otPline);
    // Before Close GeoJSON() is still empty; the collection text appears only once Close has run.
    EXPECT_EQ(Writer->GeoJSON(), "");
    Writer->Close();
    // With the default coordinate system the collection has no "crs" member.
    EXPECT_EQ(Writer->GeoJSON(), "{\"type\":\"FeatureCollection\",\"features\":[]}");
}

TEST(TGISWriterGeoJSON, OtherCoordinateSystemsAreNamed)
{
    auto Writer = GetGISObjectAs<TGISWriterGeoJSON>(gfGeoJSON);
    // A non-default epsg adds a named crs member ahead of the features array.
    Writer->epsg = 27700;
    Writer->StartHeader(1, otPoint);
    Writer->AddField("N", gfChar, 10, 0);
    Writer->Close();
    EXPECT_EQ(Writer->GeoJSON(), "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\","
                                 "\"properties\":{\"name\":\"EPSG:27700\"}},\"features\":[]}");
}

TEST(TGISWriterGeoJSON, JsonEscapesTextValues)
{
    struct Row
    {
        std::string Text;
        std::string Json;
    };
    const Row Rows[] = {
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\nb", "a\\nb"},
        {"caf\xC3\xA9", "caf\\u00E9"},
        {"\b\t\f\r/\\", "\\b\\t\\f\\r\\/\\\\"},
        {std::string("\x01\x1F\x7F", 3), "\\u0001\\u001F\\u007F"},
        {"\xE2\x82\xAC", "\\u20AC"},            // euro sign
        {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"}, // outside the basic plane
        {"\xFF", "\\uFFFD"},                    // not UTF-8
        {"plain text 123", "plain text 123"},
    };
    for (const Row& R : Rows)
        EXPECT_EQ(JsonEscape(R.Text), R.Json) << R.Json;
}

TEST(TGISWriterGeoJSON, PropertiesFollowTheFieldTypes)
{
    auto Writer = GetGISObjectAs<TGISWriterGeoJSON>(gfGeoJSON);
    // otNone makes every feature's geometry null.
    Writer->StartHeader(8, otNone);
    Writer->AddField("T", gfChar, 10, 0);
    Writer->AddField("I", gfInteger, 5, 0);
    Writer->AddField("F", gfFloat, 5, 2);
    Writer->AddField("D", gfDate, 8, 0);
    Writer->AddField("H", gfTime, 9, 0);
    Writer->AddField("S", gfDateTime, 17, 0);
    Writer->AddField("L", gfLogical, 1, 0);
    Writer->AddField("Q\"", gfInt64, 12, 0);
    // The values are one CSV row, and quoted text doubles its quotes. Numbers pass through as
    // written, 1.5E-5 included. 20240131 becomes "2024-01-31", 235959123 becomes "23:59:59.123",
    // and T becomes the string "true". The quote in the field name Q" is escaped in the key.
    Writer->AddObject(0, false,
                      "\"x \"\"y\"\"\",-12,1.5E-5,20240131,235959123,20240131235959123,T,"
                      "9000000000");
    // Empty values become null, except quoted empty text, which stays "". F becomes "false", and
    // the Int64 value 007 is written as the string "007" rather than a number.
    Writer->AddObject(0, false, "\"\",,,,,,F,007");
    Writer->Close();
    EXPECT_EQ(Writer->GeoJSON(),
              "{\"type\":\"FeatureCollection\",\"features\":["
              "{\"type\":\"Feature\",\"properties\":{\"T\":\"x \\\"y\\\"\",\"I\":-12,"
              "\"F\":1.5E-5,\"D\":\"2024-01-31\",\"H\":\"23:59:59.123\","
              "\"S\":\"2024-01-31T23:59:59.123\",\"L\":\"true\",\"Q\\\"\":9000000000},"
              "\"geometry\":null},"
              "{\"type\":\"Feature\",\"properties\":{\"T\":\"\",\"I\":null,\"F\":null,\"D\":null,"
              "\"H\":null,\"S\":null,\"L\":\"false\",\"Q\\\"\":\"007\"},\"geometry\":null}]}");
}

// One row per object shape: kind, parts (Index and ring), multi-polygon flag, geometry text.
TEST(TGISWriterGeoJSON, GeometryNestingByKind)
{
    const TFloatPointArrayEx A = Square(0, 0, 4);
    const TFloatPointArrayEx B = Square(1, 1, 1);
    const TFloatPointArrayEx C = Square(10, 0, 2);
    const std::string RingA = "[[0,0],[4,0],[4,4],[0,4],[0,0]]";
    const std::string RingB = "[[1,1],[2,1],[2,2],[1,2],[1,1]]";
    const std::string RingC = "[[10,0],[12,0],[12,2],[10,2],[10,0]]";
    struct Part
    {
        std::int32_t Index;
        TFloatPointArrayEx Ring;
    };
    struct Row
    {
        TObjectTypes Kind;
        bool Multi;
        std::vector<Part> Parts;
        std::string Geometry;
    };
    const TFloatPointArrayEx L1 = Section({{0, 0}, {1, 1}});
    const TFloatPointArrayEx L2 = Section({{2, 2}, {3, 3}});
    // Expected shapes: one polyline part gives LineString and two give MultiLineString. For
    // regions, Index 0 opens a polygon and a positive Index adds an inner ring to it. In a
    // multi-polygon, a ring numbered 0 or negative after the first opens another polygon, while
    // without Multi such a ring is only appended to the same Polygon.
    const Row Rows[] = {
        {otPline, false, {{0, L1}}, "{\"type\":\"LineString\",\"coordinates\":[[0,0],[1,1]]}}"},
        {otPline,
         false,
         {{0, L1}, {1, L2}},
         "{\"type\":\"MultiLineString\",\"coordinates\":[[[0,0],[1,1]],[[2,2],[3,3]]]}}"},
        {otRegion, false, {{0, A}}, "{\"type\":\"Polygon\",\"coordinates\":[" + RingA + "]}}"},
        {otRegion,
         true,
         {{0, A}},
         "{\"type\":\"MultiPolygon\",\"coordinates\":[[" + RingA + "]]}}"},
        {otRegion,
         false,
         {{0, A}, {1, B}},
         "{\"type\":\"Polygon\",\"coordinates\":[" + RingA + "," + RingB + "]}}"},
        {otRegion,
         true,
         {{0, A}, {0, C}},
         "{\"type\":\"MultiPolygon\",\"coordinates\":[[" + RingA + "],[" + RingC + "]]}}"},
        {otRegion,
         true,
         {{0, A}, {1, B}, {-2, C}},
         "{\"type\":\"MultiPolygon\",\"coordinates\":[[" + RingA + "," + RingB + "],[" + RingC +
             "]]}}"},
        // A second outer ring in an object not announced as a multi-polygon, and a first ring
        // numbered like a hole, still give balanced brackets.
        {otRegion,
         false,
         {{0, A}, {-1, C}},
         "{\"type\":\"Polygon\",\"coordinates\":[" + RingA + "," + RingC + "]}}"},
        {otRegion,
         true,
         {{1, A}, {1, B}},
         "{\"type\":\"MultiPolygon\",\"coordinates\":[[" + RingA + "," + RingB + "]]}}"},
    };
    for (const Row& R : Rows)
    {
        auto Writer = StartMemory(R.Kind);
        // The part count passed to AddObject matches the number of AddSection calls that follow.
        Writer->AddObject(static_cast<std::int32_t>(R.Parts.size()), R.Multi, "\"x\"");
        for (Part P : R.Parts)
            Writer->AddSection(P.Index, P.Ring);
        Writer->Close();
        // "]}" closes the features array and the collection; each Geometry string already ends
        // with the "}" that closes its feature.
        EXPECT_EQ(GeometryOf(Writer->GeoJSON()), R.Geometry + "]}") << R.Geometry;
    }
}

TEST(TGISWriterGeoJSON, PointsOfAnyLayerAndRecordSeparators)
{
    // A point added to a polyline layer is still written as a Point geometry.
    auto Writer = StartMemory(otPline);
    Writer->AddPoint(-0.125, 51.5, "\"p\"");
    // An object with no sections gets a null geometry and is separated from the point by a single
    // comma.
    Writer->AddObject(0, false, "\"q\"");
    Writer->Close();
    EXPECT_EQ(Writer->GeoJSON(),
              "{\"type\":\"FeatureCollection\",\"features\":["
              "{\"type\":\"Feature\",\"properties\":{\"N\":\"p\"},\"geometry\":{\"type\":\"Point\","
              "\"coordinates\":[-0.125,51.5]}},"
              "{\"type\":\"Feature\",\"properties\":{\"N\":\"q\"},\"geometry\":null}]}");
}

// A file layer: UTF-8 without byte-order mark, valid JSON, read back by GDAL.
TEST(TGISWriterGeoJSON, FileIsValidJsonAndReadByOgr)
{
    TTempFolder Folder;
    const std::string Base = Folder / "layer";
    auto Writer = GetGISObjectAs<TGISWriterGeoJSON>(gfGeoJSON);
    Writer->FileName = Base;
    Writer->StartHeader(3, otRegion);
    Writer->AddField("NAME", gfChar, 20, 0);
    Writer->AddField("AREA", gfDecimal, 10, 2);
    Writer->AddField("WET", gfLogical, 1, 0);
    TFloatPointArrayEx Outer = Square(0, 0, 4);
    TFloatPointArrayEx Hole = Square(1, 1, 1);
    TFloatPointArrayEx Island = Square(10, 0, 2);
    // The first object, outer ring 0 plus hole 1 without Multi, becomes a POLYGON. The second,
    // with Multi and rings 0 and -1, becomes a two-part MULTIPOLYGON, as checked below.
    Writer->AddObject(2, false, "\"Caf\xC3\xA9 \"\"Park\"\"\",15,F");
    Writer->AddSection(0, Outer);
    Writer->AddSection(1, Hole);
    Writer->AddObject(2, true, "\"Isles\",,T");
    Writer->AddSection(0, Outer);
    Writer->AddSection(-1, Island);
    Writer->Close();
    EXPECT_EQ(Writer->GeoJSON(), ""); // the text went to the file

    const std::string Json = ReadBytes(Base + ".geojson");
    // rfind starting at position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(Json.rfind("{\"type\":\"FeatureCollection\",\"features\":[", 0), 0u);
    // The whole collection is written on one line.
    EXPECT_EQ(Json.find('\n'), std::string::npos);
    if (HaveTool("python3 --version"))
    {
        const CommandResult Parse =
            RunCommand("python3 -m json.tool " + Quoted(Base + ".geojson") + " > /dev/null");
        EXPECT_EQ(Parse.Status, 0) << Parse.Output;
    }
    if (!HaveTool("ogrinfo --version"))
        GTEST_SKIP() << "ogrinfo is not installed";
    const CommandResult Info = RunCommand("ogrinfo -ro -al " + Quoted(Base + ".geojson"));
    ASSERT_EQ(Info.Status, 0) << Info.Output;
    EXPECT_THAT(Info.Output, HasSubstr("Feature Count: 2"));
    EXPECT_THAT(Info.Output, HasSubstr("NAME (String) = Caf\xC3\xA9 \"Park\""));
    // GDAL infers the type from the values, so the decimal field holding 15 reads back as Integer.
    EXPECT_THAT(Info.Output, HasSubstr("AREA (Integer) = 15"));
    // Logical values are written as the JSON strings "true" and "false", so GDAL reports a String
    // field.
    EXPECT_THAT(Info.Output, HasSubstr("WET (String) = true"));
    EXPECT_THAT(Info.Output, HasSubstr("POLYGON ((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 2,1 1))"));
    EXPECT_THAT(Info.Output,
                HasSubstr("MULTIPOLYGON (((0 0,4 0,4 4,0 4,0 0)),((10 0,12 0,12 2,10 2,10 0)))"));
}

TEST(TGISWriterGeoJSON, DropRemovesTheFile)
{
    TTempFolder Folder;
    const std::string Base = Folder / "gone";
    auto Writer = GetGISObjectAs<TGISWriterGeoJSON>(gfGeoJSON);
    Writer->FileName = Base;
    Writer->StartHeader(1, otPoint);
    Writer->AddField("N", gfChar, 10, 0);
    Writer->AddPoint(1, 2, "\"a\"");
    // Drop is called without Close and must remove the file already started.
    Writer->Drop();
    EXPECT_FALSE(std::filesystem::exists(Base + ".geojson"));
}

TEST(TFlexWriter, BufferAppendsClearsAndFileStaysEmpty)
{
    // An empty path makes the writer buffer in memory, so ToString returns what has been appended.
    TFlexWriter Memory("");
    Memory.append("ab");
    Memory.append("c");
    EXPECT_EQ(Memory.ToString(), "abc");
    Memory.clear();
    EXPECT_EQ(Memory.ToString(), "");

    TTempFolder Folder;
    const std::string Path = Folder / "out.txt";
    {
        TFlexWriter File(Path);
        File.append("x\xC3\xA9");
        // With a path, ToString stays empty; the bytes are on disk once the writer goes out of
        // scope at the closing brace.
        EXPECT_EQ(File.ToString(), "");
    }
    EXPECT_EQ(ReadBytes(Path), "x\xC3\xA9"); // UTF-8, no byte-order mark
}
} // namespace
} // namespace hexmoor
