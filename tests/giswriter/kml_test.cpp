// SPDX-License-Identifier: MIT
// The KML writer: a polyline layer against a golden file, regions with holes, points, and files
// checked with xmllint and read back with ogrinfo.
#include "giswriter/formats_test_util.h"
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_kml.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
using namespace formats_test;
using ::testing::HasSubstr;
using ::testing::Not;

// Count of non-overlapping occurrences of Needle.
int Occurrences(const std::string& Text, const std::string& Needle)
{
    // Each search resumes just past the previous match, so overlapping matches count once: Needle
    // "aa" in "aaaa" gives 2, and in "aaa" gives 1.
    int Count = 0;
    for (std::size_t At = Text.find(Needle); At != std::string::npos;
         At = Text.find(Needle, At + Needle.size()))
        ++Count;
    return Count;
}

// StartHeader(5, Kind) is followed by five fields. Every record string in these tests therefore
// carries five comma-separated values in the order NAME, LANES, OPENED, ONEWAY, AT. FileName has
// no extension, and the output is read back from FileName plus ".kml".
std::unique_ptr<TGISWriter> StartKml(const std::string& FileName, TObjectTypes Kind)
{
    auto Writer = TGISWriter::GetGISObject(gfKML2);
    Writer->FileName = FileName;
    Writer->StartHeader(5, Kind);
    Writer->AddField("NAME", gfChar, 30, 0);
    Writer->AddField("LANES", gfInteger, 2, 0);
    Writer->AddField("OPENED", gfDate, 8, 0);
    Writer->AddField("ONEWAY", gfLogical, 1, 0);
    Writer->AddField("AT", gfDateTime, 17, 0);
    return Writer;
}

TEST(TGISWriterKML2, FactoryGivesTheKmlWriter)
{
    // The cast yields null unless the factory's object is a TGISWriterKML2 or derives from it. The
    // temporary unique_ptr lives until the end of the full expression, so the pointer is still
    // valid when it is compared.
    EXPECT_NE(dynamic_cast<TGISWriterKML2*>(TGISWriter::GetGISObject(gfKML2).get()), nullptr);
}

// The whole document of a small polyline layer, byte for byte: BOM, header, shared style,
// placemarks with their descriptions, the pen colour of the second object, CR LF.
TEST(TGISWriterKML2, PolylineLayerMatchesGoldenFile)
{
    TTempFolder Folder;
    const std::string Base = Folder / "lines";
    auto Writer = StartKml(Base, otPline);
    // The first placemark is a two-point line. Its quoted NAME holds the XML-special characters &,
    // < and >, and its AT value carries milliseconds.
    Writer->AddLine(-1.5, 52.25, -1.25, 52.5, "\"A & B <road>\",2,20240131,T,20240131235959123");
    Writer->Pen.Color = 0x0000FF; // red, held as 0x00BBGGRR
    TFloatPointArrayEx First = Section({{0, 0}, {1, 1}});
    TFloatPointArrayEx Second = Section({{2, 2}, {3, 3.5}});
    // Two parts are announced, so this placemark is finished only by the two AddSection calls that
    // follow. Its record leaves LANES and AT empty and gives OPENED only four digits.
    Writer->AddObject(2, false, "\"x\",,2024,F,");
    Writer->AddSection(0, First);
    Writer->AddSection(1, Second);
    // With zero parts the placemark carries its description but no geometry.
    Writer->AddObject(0, false, "\"no geometry\",1,20240101,N,20240101000000000");
    Writer->Close();

    // The comparison is byte for byte, so any change to spacing, number format or line endings in
    // the writer needs lines.kml updated to match.
    EXPECT_EQ(ReadBytes(Base + ".kml"), ReadFixture("lines.kml"));
}

// Parts with Index 0, 1, 0: two Polygon elements, the hole inside the first.
TEST(TGISWriterKML2, RegionWithHoleAndSecondPolygon)
{
    TTempFolder Folder;
    const std::string Base = Folder / "regions";
    auto Writer = StartKml(Base, otRegion);
    TFloatPointArrayEx Outer = Square(0, 0, 10);
    TFloatPointArrayEx Hole = Square(2, 2, 2);
    TFloatPointArrayEx Island = Square(20, 0, 5);
    Writer->AddObject(3, true, "\"park\",0,20200101,T,20200101120000000");
    Writer->AddSection(0, Outer);
    Writer->AddSection(1, Hole);
    // This third section is written as a separate Polygon, not as a second hole. The park
    // therefore holds two Polygon elements and the lake one, three in all, with a single
    // innerBoundaryIs.
    Writer->AddSection(-2, Island);
    Writer->Brush.fg_color = 0x00FF00; // green: the object gets its own style
    Writer->AddObject(1, false, "\"lake\",0,20200101,F,20200101120000000");
    Writer->AddSection(0, Outer);
    Writer->Close();

    const std::string Kml = ReadBytes(Base + ".kml");
    EXPECT_EQ(Occurrences(Kml, "<Polygon>"), 3);
    EXPECT_EQ(Occurrences(Kml, "</Polygon>"), 3);
    EXPECT_EQ(Occurrences(Kml, "<innerBoundaryIs>"), 1);
    // Square(0, 0, 10) comes out as the closed ring 0,0 10,0 10,10 0,10 0,0. Each vertex is
    // written as x,y plus a height of 0.00000 and a trailing space.
    EXPECT_THAT(Kml, HasSubstr("<Polygon>\r\n<outerBoundaryIs>\r\n<LinearRing>\r\n<coordinates>0,0,"
                               "0.00000 10,0,0.00000 10,10,0.00000 0,10,0.00000 0,0,0.00000 "
                               "</coordinates>\r\n</LinearRing>\r\n</outerBoundaryIs>\r\n"
                               "<innerBoundaryIs>\r\n<LinearRing>\r\n<coordinates>2,2,"));
    // The hole is closed before the island's Polygon opens, which keeps the island out of the
    // first Polygon.
    EXPECT_THAT(Kml,
                HasSubstr("</innerBoundaryIs>\r\n</Polygon>\r\n<Polygon>\r\n<outerBoundaryIs>"));
    // The park was written before the brush changed, so it refers to the shared style. The lake's
    // own style holds 7F00FF00 in KML's aabbggrr order: alpha 7F, blue 00, green FF, red 00.
    EXPECT_THAT(Kml, HasSubstr("<styleUrl>#region</styleUrl>"));
    EXPECT_THAT(Kml, HasSubstr("<color>7F00FF00</color>"));

    // The skip comes after the file checks, so those checks still count when ogrinfo is absent.
    if (!HaveTool("ogrinfo --version"))
        GTEST_SKIP() << "ogrinfo is not installed";
    const CommandResult Info = RunCommand("ogrinfo -ro -al " + Quoted(Base + ".kml"));
    ASSERT_EQ(Info.Status, 0) << Info.Output;
    EXPECT_THAT(Info.Output, HasSubstr("Feature Count: 2"));
    EXPECT_THAT(Info.Output, HasSubstr("Record: 0"));
    EXPECT_THAT(Info.Output, HasSubstr("Record: 1"));
    // GDAL reads the park's two Polygon elements as one MULTIPOLYGON, with the written heights as
    // Z = 0.
    EXPECT_THAT(Info.Output, HasSubstr("MULTIPOLYGON Z (((0 0 0,10 0 0,10 10 0,0 10 0,0 0 0),"
                                       "(2 2 0,4 2 0,4 4 0,2 4 0,2 2 0)),"
                                       "((20 0 0,25 0 0,25 5 0,20 5 0,20 0 0)))"));
    // ogrinfo prints the colour as RRGGBBAA, so the file's 7F00FF00 reads back as #00FF007F.
    EXPECT_THAT(Info.Output, HasSubstr("BRUSH(fc:#00FF007F)")); // the green brush, half opaque
    // Descriptions write each field as "NAME: value" followed by <br>, and the date 20200101 is
    // shown as 2020-01-01.
    EXPECT_THAT(Info.Output, HasSubstr("NAME: park<br>LANES: 0<br>OPENED: 2020-01-01<br>"));
}

TEST(TGISWriterKML2, PointLayerNamesRecordsFromZero)
{
    TTempFolder Folder;
    const std::string Base = Folder / "points";
    auto Writer = StartKml(Base, otPoint);
    // Y becomes True, 20240131 becomes 2024-01-31, and the 17-digit 20240131235959123 becomes
    // 2024-01-31T23:59:59.123. The point's coordinates are written as sent with a height of 0,
    // unlike the 0.00000 of ring vertices.
    Writer->AddPoint(-0.125, 51.5, "\"Caf\xC3\xA9\",1,20240131,Y,20240131235959123");
    Writer->AddPoint(1, 2, "\"second\",2,,F,");
    Writer->Close();

    const std::string Kml = ReadBytes(Base + ".kml");
    EXPECT_THAT(Kml, HasSubstr("<Placemark>\r\n<name>Record: 0</name>\r\n<description>\r\n"
                               "<![CDATA[NAME: Caf\xC3\xA9<br>LANES: 1<br>OPENED: 2024-01-31<br>"
                               "ONEWAY: True<br>AT: 2024-01-31T23:59:59.123<br>]]>\r\n"
                               "</description>\r\n<styleUrl>#point</styleUrl>\r\n<Point>\r\n"
                               "<coordinates>-0.125,51.5,0</coordinates>\r\n</Point>\r\n"
                               "</Placemark>\r\n"));
    // Placemark names count records from zero, so the second point is Record: 1.
    EXPECT_THAT(Kml, HasSubstr("<name>Record: 1</name>"));
    // Empty date and time values stay empty, and F becomes False.
    EXPECT_THAT(Kml, HasSubstr("OPENED: <br>ONEWAY: False<br>AT: <br>"));
    EXPECT_THAT(Kml, HasSubstr("<href>http://maps.google.com/mapfiles/kml/shapes/"
                               "placemark_circle.png</href>"));

    if (!HaveTool("ogrinfo --version"))
        GTEST_SKIP() << "ogrinfo is not installed";
    const CommandResult Info = RunCommand("ogrinfo -ro -al " + Quoted(Base + ".kml"));
    ASSERT_EQ(Info.Status, 0) << Info.Output;
    EXPECT_THAT(Info.Output, HasSubstr("Feature Count: 2"));
    EXPECT_THAT(Info.Output, HasSubstr("POINT Z (-0.125 51.5 0)"));
    // The name's non-ASCII bytes survive the round trip through GDAL unchanged.
    EXPECT_THAT(Info.Output, HasSubstr("Caf\xC3\xA9"));
}

// Every file the writer produces is well-formed XML, including awkward names and values.
TEST(TGISWriterKML2, XmllintAcceptsEveryKind)
{
    if (!HaveTool("xmllint --version"))
        GTEST_SKIP() << "xmllint is not installed";
    TTempFolder Folder;
    // otNone is included, so a layer without geometry must still give a well-formed file.
    for (const TObjectTypes Kind : {otPline, otRegion, otPoint, otNone})
    {
        // The file name itself holds & and <, so this also covers any place where the writer
        // copies the name into the document.
        const std::string Base = Folder / ("R&D <" + std::to_string(Kind) + ">");
        auto Writer = StartKml(Base, Kind);
        TFloatPointArrayEx Ring = Square(0, 0, 1);
        if (Kind == otPoint)
            Writer->AddPoint(1, 2, "\"]]> & <b>\",1,20240101,T,");
        // Every kind then gets a one-part object and an object with no geometry.
        Writer->AddObject(1, false, "\"]]> & <b>\",1,20240101,T,");
        Writer->AddSection(0, Ring);
        Writer->AddObject(0, false, "\"none\",1,20240101,T,");
        Writer->Close();
        ExpectWellFormedXml(Base + ".kml");
    }
}

TEST(TGISWriterKML2, DropDeletesTheFile)
{
    TTempFolder Folder;
    const std::string Base = Folder / "gone";
    auto Writer = StartKml(Base, otPoint);
    Writer->AddPoint(1, 2, "\"a\",1,20240101,T,");
    // Drop after a record has been written still leaves no file behind.
    Writer->Drop();
    EXPECT_FALSE(std::filesystem::exists(Base + ".kml"));
}
} // namespace
} // namespace hexmoor
