// SPDX-License-Identifier: MIT
// The shapefile writer: records and index entries at their byte offsets, the layer box, the .prj
// and .cpg files, the size limit, and layers read back with ogrinfo, shpdump and dbfdump.
#include "giswriter/kelvo_giswriter_shp.h"
#include "reopen_helpers.h"
#include "support/kelvo_types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
using namespace hexmoor::testing;
using test_support::TTempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

using Points = std::vector<TFloatPoint>;

// A shapefile writer with one integer field "ID", started for the given object kind.
struct ShapeLayer
{
    // Everything StartHeader needs (file name, projection text, EPSG code, code page) is set
    // before it; the one field is added after it, matching the single field that StartHeader
    // announces.
    explicit ShapeLayer(const TTempFolder& Folder, TObjectTypes Kind = otPline,
                        std::uint16_t CodePage = 1252)
    {
        Writer.FileName = Folder / "layer";
        Writer.PRJ = PRJ_BNG;
        Writer.epsg = EPSG_BNG;
        Writer.SetCodepage(CodePage);
        Writer.StartHeader(1, Kind);
        Writer.AddField("ID", gfInteger, 0, 0);
    }

    // One object whose parts are the given point lists.
    void Add(const std::string& Attrib, const std::vector<Points>& Parts)
    {
        // An empty Parts list gives an object with no sections, which the tests use for a null
        // shape or a table-only row.
        Writer.AddObject(static_cast<std::int32_t>(Parts.size()), false, Attrib);
        for (std::size_t i = 0; i < Parts.size(); ++i)
        {
            // Count is set to the list's size so the section carries exactly the points given.
            TFloatPointArrayEx section{Parts[i], static_cast<std::int32_t>(Parts[i].size())};
            Writer.AddSection(static_cast<std::int32_t>(i), section);
        }
    }

    TGISWriterSHP Writer;
};

// Size in bytes of the fixed main header that opens both the .shp and the .shx; the first record
// or index entry starts right after it.
constexpr std::size_t Header = 100;

// Checks the main header that .shp and .shx share: a big-endian file code and length, then a
// little-endian version, shape type and XY box. LengthInWords counts 16-bit words, so it must be
// half the file's byte size.
void ExpectMainHeader(const std::string& File, std::uint32_t LengthInWords, std::uint32_t Type,
                      double XMin, double YMin, double XMax, double YMax)
{
    ASSERT_GE(File.size(), Header);
    // The fixed four-byte file code that opens every shapefile, followed by twenty unused zero
    // bytes.
    EXPECT_EQ(File.substr(0, 4), std::string("\x00\x00\x27\x0A", 4));
    EXPECT_EQ(File.substr(4, 20), std::string(20, '\0'));
    EXPECT_EQ(BE32(File, 24), LengthInWords);
    EXPECT_EQ(File.size(), 2 * LengthInWords);
    EXPECT_EQ(LE32(File, 28), 1000u);
    EXPECT_EQ(LE32(File, 32), Type);
    EXPECT_EQ(LEDouble(File, 36), XMin);
    EXPECT_EQ(LEDouble(File, 44), YMin);
    EXPECT_EQ(LEDouble(File, 52), XMax);
    EXPECT_EQ(LEDouble(File, 60), YMax);
    // The Z and M ranges, bytes 68 to 99, stay zero.
    EXPECT_EQ(File.substr(68, 32), std::string(32, '\0'));
}

// For gfSHP the factory must return an object whose dynamic type is TGISWriterSHP.
TEST(TGISWriterSHP, FactoryReturnsShapefileWriter)
{
    auto writer = TGISWriter::GetGISObject(gfSHP);
    EXPECT_NE(dynamic_cast<TGISWriterSHP*>(writer.get()), nullptr);
}

TEST(TGISWriterSHP, ThreePointPolylineRecordAndIndexEntry)
{
    TTempFolder folder;
    ShapeLayer layer(folder);
    layer.Add("7", {{{530000, 180000}, {530010.5, 180020}, {529990, 180005.25}}});
    layer.Writer.Close();

    const std::string shp = ReadBytes(folder / "layer.shp");
    const std::string shx = ReadBytes(folder / "layer.shx");
    // The record is an 8-byte header plus 96 content bytes (type 4, box 32, counts 8, one part
    // index 4, three points 48). That makes the .shp 204 bytes, or 102 words, and the .shx one
    // 8-byte entry, or 54 words.
    ExpectMainHeader(shp, (100 + 8 + 96) / 2, 3, 529990, 180000, 530010.5, 180020);
    ExpectMainHeader(shx, (100 + 8) / 2, 3, 529990, 180000, 530010.5, 180020);

    EXPECT_EQ(BE32(shp, Header), 1u);      // record number
    EXPECT_EQ(BE32(shp, Header + 4), 48u); // content length in words: 44 + 4 + 48 bytes
    EXPECT_EQ(LE32(shp, Header + 8), 3u);  // PolyLine
    EXPECT_EQ(LEDouble(shp, Header + 12), 529990);
    EXPECT_EQ(LEDouble(shp, Header + 20), 180000);
    EXPECT_EQ(LEDouble(shp, Header + 28), 530010.5);
    EXPECT_EQ(LEDouble(shp, Header + 36), 180020);
    EXPECT_EQ(LE32(shp, Header + 44), 1u); // parts
    EXPECT_EQ(LE32(shp, Header + 48), 3u); // points
    EXPECT_EQ(LE32(shp, Header + 52), 0u); // first point of part 0
    const double xy[] = {530000, 180000, 530010.5, 180020, 529990, 180005.25};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(LEDouble(shp, Header + 56 + 8 * i), xy[i]) << i;

    // The index entry gives the record's offset in words. The record sits right after the 100-byte
    // header, at word 50, and the entry repeats its content length of 48 words.
    EXPECT_EQ(BE32(shx, Header), 50u);
    EXPECT_EQ(BE32(shx, Header + 4), 48u);
}

TEST(TGISWriterSHP, TwoPartPolylineIndexesItsParts)
{
    TTempFolder folder;
    ShapeLayer layer(folder);
    layer.Add("1", {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}, {4, 5}}});
    layer.Writer.Close();
    const std::string shp = ReadBytes(folder / "layer.shp");
    // A second part adds a second part index: 44 + 8 + 80 bytes for five points is 132 bytes, or
    // 66 words.
    EXPECT_EQ(BE32(shp, Header + 4), (44 + 8 + 80) / 2u);
    EXPECT_EQ(LE32(shp, Header + 44), 2u);
    EXPECT_EQ(LE32(shp, Header + 48), 5u);
    EXPECT_EQ(LE32(shp, Header + 52), 0u);
    EXPECT_EQ(LE32(shp, Header + 56), 2u);
    // The points start 60 bytes into the record (8 header, 44 fixed, 8 for the part indices);
    // point 4 is 64 bytes further on and its y another 8.
    EXPECT_EQ(LEDouble(shp, Header + 60 + 16 * 4 + 8), 5.0); // y of the last point
}

// An object with no sections is written as a null shape: a 12-byte record holding only shape type
// 0, which must not widen the layer box.
TEST(TGISWriterSHP, NullRecordLeavesLayerBoxAlone)
{
    TTempFolder folder;
    ShapeLayer layer(folder);
    layer.Add("1", {{{10, 20}, {30, 40}}});
    layer.Add("2", {});
    layer.Add("3", {{{11, 21}, {12, 22}}});
    layer.Writer.Close();

    const std::string shp = ReadBytes(folder / "layer.shp");
    const std::string shx = ReadBytes(folder / "layer.shx");
    // Byte size of each two-point polyline record: header, fixed part, one part index and two
    // points, 88 in all.
    const std::size_t first = 8 + 44 + 4 + 32;
    // The .shp is 100 + 88 + 12 + 88 = 288 bytes, or 144 words. The third object's points lie
    // inside the first object's box, so the box stays 10,20 to 30,40.
    ExpectMainHeader(shp, (100 + 2 * first + 12) / 2, 3, 10, 20, 30, 40);
    ExpectMainHeader(shx, (100 + 3 * 8) / 2, 3, 10, 20, 30, 40);
    EXPECT_EQ(BE32(shp, Header + first), 2u);
    // The null record's content is its 4-byte type, 2 words.
    EXPECT_EQ(BE32(shp, Header + first + 4), 2u);
    EXPECT_EQ(LE32(shp, Header + first + 8), 0u);
    EXPECT_EQ(BE32(shp, Header + first + 12), 3u);
    // The second index entry points to word (100 + 88) / 2 = 94; the third record starts 12 bytes
    // later, at word 100.
    EXPECT_EQ(BE32(shx, Header + 8), (Header + first) / 2);
    EXPECT_EQ(BE32(shx, Header + 12), 2u);
    EXPECT_EQ(BE32(shx, Header + 16), (Header + first + 12) / 2);
}

TEST(TGISWriterSHP, EmptyLayerHeader)
{
    TTempFolder folder;
    ShapeLayer layer(folder);
    layer.Writer.Close();
    // With no records, both files are 50 words (header only). The box is written with this value
    // as its minimum and its negation as its maximum, so each minimum exceeds its maximum.
    const double empty = 9.999999680285692E37;
    ExpectMainHeader(ReadBytes(folder / "layer.shp"), 50, 3, empty, empty, -empty, -empty);
    ExpectMainHeader(ReadBytes(folder / "layer.shx"), 50, 3, empty, empty, -empty, -empty);
    // ogrinfo must still open a header-only layer and report no features.
    const CommandResult info = RunCommand("ogrinfo -ro -al -so " + Quoted(folder / "layer.shp"));
    EXPECT_EQ(info.Status, 0) << info.Output;
    EXPECT_THAT(info.Output, HasSubstr("Feature Count: 0"));
}

TEST(TGISWriterSHP, PointAndPolygonRecords)
{
    TTempFolder folder;
    {
        ShapeLayer layer(folder, otPoint);
        layer.Writer.AddPoint(1.5, -2.5, "1");
        layer.Writer.AddPoint2(TFloatPoint{3, 4}, "2");
        layer.Writer.Close();
    }
    const std::string points = ReadBytes(folder / "layer.shp");
    // Each point record is an 8-byte header plus 20 content bytes (type 4, x 8, y 8), so 28 bytes
    // with a content length of 10 words. AddPoint and AddPoint2 give the same layout.
    ExpectMainHeader(points, (100 + 2 * 28) / 2, 1, 1.5, -2.5, 3, 4);
    EXPECT_EQ(BE32(points, Header + 4), 10u);
    EXPECT_EQ(LE32(points, Header + 8), 1u);
    EXPECT_EQ(LEDouble(points, Header + 12), 1.5);
    EXPECT_EQ(LEDouble(points, Header + 20), -2.5);
    EXPECT_EQ(BE32(points, Header + 28), 2u);
    EXPECT_EQ(LEDouble(points, Header + 28 + 12), 3.0);

    {
        // Uses the same file name as the point layer, so this layer replaces those files before
        // they are read again.
        ShapeLayer layer(folder, otRegion);
        layer.Add("1", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                        {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}});
        layer.Writer.Close();
    }
    const std::string polygons = ReadBytes(folder / "layer.shp");
    // A polygon record is an 8-byte header, 44 fixed bytes, 8 bytes for two ring indices and 160
    // bytes for ten points.
    ExpectMainHeader(polygons, (100 + 8 + 44 + 8 + 160) / 2, 5, 0, 0, 10, 10);
    EXPECT_EQ(LE32(polygons, Header + 8), 5u);
    EXPECT_EQ(LE32(polygons, Header + 56), 5u); // second ring starts at point 5
    const CommandResult info = RunCommand("ogrinfo -ro -al -q " + Quoted(folder / "layer.shp"));
    EXPECT_EQ(info.Status, 0) << info.Output;
    EXPECT_THAT(info.Output,
                HasSubstr("POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))"));
}

TEST(TGISWriterSHP, ProjectionAndCodePageFiles)
{
    TTempFolder folder;
    {
        ShapeLayer layer(folder);
        layer.Writer.Close();
    }
    EXPECT_EQ(ReadBytes(folder / "layer.prj"), std::string(PRJ_BNG));
    // The .cpg holds the code page number as bare text, with no line end.
    EXPECT_EQ(ReadBytes(folder / "layer.cpg"), "1252");
    const CommandResult srs = RunCommand("ogrinfo -ro -al -so " + Quoted(folder / "layer.shp"));
    EXPECT_THAT(srs.Output, HasSubstr("PROJCRS[\"OSGB36 / British National Grid\""));
    // gdalsrsinfo must recognise the written .prj text as the EPSG code shown.
    EXPECT_THAT(RunCommand("gdalsrsinfo -e " + Quoted(folder / "layer.prj")).Output,
                HasSubstr("EPSG:27700"));

    TTempFolder other;
    TGISWriterSHP writer;
    writer.FileName = other / "bare";
    // An empty PRJ and code page 0 leave out the .prj and the .cpg, while the shapes are still
    // written.
    writer.PRJ.clear();
    writer.SetCodepage(0);
    writer.StartHeader(1, otPline);
    writer.AddField("ID", gfInteger, 0, 0);
    writer.Close();
    EXPECT_FALSE(std::filesystem::exists(other / "bare.prj"));
    EXPECT_FALSE(std::filesystem::exists(other / "bare.cpg"));
    EXPECT_TRUE(std::filesystem::exists(other / "bare.shp"));
}

// otNone makes a table-only layer: after an object with no geometry, only the .dbf exists.
TEST(TGISWriterSHP, AttributeTableLayerWritesOnlyTable)
{
    TTempFolder folder;
    ShapeLayer layer(folder, otNone);
    layer.Add("1", {});
    layer.Writer.Close();
    EXPECT_TRUE(std::filesystem::exists(folder / "layer.dbf"));
    for (const char* extension : {".shp", ".shx", ".prj", ".cpg"})
        EXPECT_FALSE(std::filesystem::exists(folder / ("layer" + std::string(extension))))
            << extension;
}

TEST(TGISWriterSHP, FullWhenMainFileExceedsSizeLimit)
{
    TTempFolder folder;
    // Each record below takes 8 + 44 + 4 + 32 bytes of the .shp and only 12 of the .dbf.
    SetDBFMaxFileSizeForTesting(100 + 2 * 88);
    // The limit is 276 bytes. After two records the .shp is exactly 276, and that is not yet full;
    // the third record brings it to 364 and reports full. The limit is reset right after
    // StartHeader, yet it still applies, so the value in force when the layer starts is the one
    // used.
    ShapeLayer layer(folder);
    SetDBFMaxFileSizeForTesting(0);
    std::vector<bool> full;
    for (int i = 0; i < 3; ++i)
    {
        layer.Add(std::to_string(i), {{{0, 0}, {1, 1}}});
        full.push_back(layer.Writer.FileIsFull());
    }
    layer.Writer.Close();
    // FileIsFull only signals; the third object is still written, so readers find three features.
    EXPECT_EQ(full, (std::vector<bool>{false, false, true}));
    // What was written is a complete layer.
    const CommandResult info = RunCommand("ogrinfo -ro -al -so " + Quoted(folder / "layer.shp"));
    EXPECT_THAT(info.Output, HasSubstr("Feature Count: 3"));
}

TEST(TGISWriterSHP, DropDeletesEveryFile)
{
    TTempFolder folder;
    ShapeLayer layer(folder);
    layer.Add("1", {{{0, 0}, {1, 1}}});
    layer.Writer.Drop();
    // Drop removes every file of the layer and closes their descriptors, leaving the folder empty.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
}

// The layer as GIS software sees it: GDAL and shapelib read the same records, the text in the
// table's code page comes back as the original thanks to the .cpg.
TEST(TGISWriterSHP, IndependentReadersAgree)
{
    TTempFolder folder;
    {
        TGISWriterSHP writer;
        writer.FileName = folder / "highways";
        writer.PRJ = PRJ_BNG;
        writer.SetCodepage(1252);
        writer.StartHeader(3, otPline);
        writer.AddField("ID", gfInteger, 0, 0);
        // Text and decimal fields let ogrinfo show the converted text and the declared two
        // decimals (31.4 reads back as 31.40).
        writer.AddField("roadName1", gfChar, 40, 0);
        writer.AddField("length", gfDecimal, 11, 2);
        // Attribute values are comma-separated with text in quotes; the name must come back from
        // ogrinfo unchanged, which depends on the .cpg.
        writer.AddObject(1, false, "1,\"Bront\xC3\xAB Way\",31.4");
        TFloatPointArrayEx first{{{530000, 180000}, {530010.5, 180020}}, 2};
        writer.AddSection(0, first);
        writer.AddObject(2, false, "2,\"High Street\",7");
        TFloatPointArrayEx second{{{1, 2}, {3, 4}}, 2};
        writer.AddSection(0, second);
        // The same section given twice makes a two-part object, read back as a MULTILINESTRING;
        // the single-part first object reads back as a LINESTRING.
        writer.AddSection(1, second);
        writer.Close();
        // Close must release every descriptor on the layer's files.
        EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
    }
    const CommandResult info = RunCommand("ogrinfo -ro -al -q " + Quoted(folder / "highways.shp"));
    ASSERT_EQ(info.Status, 0) << info.Output;
    for (const char* expected :
         {"ID (Integer64) = 1", "roadName1 (String) = Bront\xC3\xAB Way", "length (Real) = 31.40",
          "LINESTRING (530000 180000,530010.5 180020", "ID (Integer64) = 2",
          "MULTILINESTRING ((1 2,3 4),(1 2,3 4))"})
        EXPECT_THAT(info.Output, HasSubstr(expected));
    EXPECT_THAT(info.Output, Not(HasSubstr("ERROR")));
    EXPECT_THAT(info.Output, Not(HasSubstr("Warning")));

    const CommandResult shapes = RunCommand("shpdump " + Quoted(folder / "highways.shp"));
    EXPECT_EQ(shapes.Status, 0) << shapes.Output;
    EXPECT_THAT(shapes.Output, HasSubstr("Shapefile Type: Arc   # of Shapes: 2"));
    // "rror" matches both "Error" and "error" in shpdump's output.
    EXPECT_THAT(shapes.Output, Not(HasSubstr("rror")));
    const CommandResult table = RunCommand("dbfdump " + Quoted(folder / "highways.dbf"));
    EXPECT_EQ(table.Status, 0) << table.Output;
    EXPECT_THAT(table.Output, HasSubstr("High Street"));
}
TEST(TGISWriterSHP, MissingFolderFailsCleanly)
{
    // The failure at StartHeader names the layer's .dbf file.
    ExpectMissingFolderFailsCleanly<TGISWriterSHP>(otPline, ".dbf");
}
} // namespace
} // namespace hexmoor
