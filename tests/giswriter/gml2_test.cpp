// SPDX-License-Identifier: MIT
// The GML 2 writer: a highways layer against golden files, values, regions and points, the patched
// box, and files checked with xmllint and read back with ogrinfo.
#include "giswriter/kelvo_giswriter_gml2.h"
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
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using Points = std::vector<TFloatPoint>;

// HEXMOOR_TEST_DATA is a build-time folder; the golden files sit in its giswriter subfolder.
const std::string DataFolder = std::string(HEXMOOR_TEST_DATA) + "/giswriter/";

void AddObject(TGISWriter& Writer, const std::string& Attrib,
               const std::vector<std::pair<std::int32_t, Points>>& Parts)
{
    // Every object is sent as not multi-part, with one part per entry in Parts.
    Writer.AddObject(static_cast<std::int32_t>(Parts.size()), false, Attrib);
    for (const auto& [index, points] : Parts)
    {
        // Count must equal the number of points, so it is taken from the vector's size.
        TFloatPointArrayEx section{points, static_cast<std::int32_t>(points.size())};
        Writer.AddSection(index, section);
    }
}

// The road layer's shape: a polyline layer named "highways" with a field of every type.
void WriteHighways(TGISWriter& Writer, const std::string& FileName)
{
    Writer.FileName = FileName;
    Writer.epsg = EPSG_BNG;
    // The count of 9 matches the nine AddField calls that follow, one field of each type.
    Writer.StartHeader(9, otPline);
    Writer.AddField("ID", gfInteger, 0, 0);
    Writer.AddField("roadName", gfChar, 40, 0);
    Writer.AddField("length", gfFloat, 0, 0);
    Writer.AddField("limit", gfSmallInt, 0, 0);
    Writer.AddField("validFrom", gfDate, 0, 0);
    Writer.AddField("primary", gfLogical, 0, 0);
    Writer.AddField("at", gfTime, 0, 0);
    Writer.AddField("stamp", gfDateTime, 0, 0);
    Writer.AddField("big", gfInt64, 0, 0);
    // The first object's text holds each of the five XML special characters plus a non-ASCII
    // letter, and every field is filled.
    AddObject(Writer,
              "17,\"Bront\xC3\xAB & <Sons> \"\"Way\"\" "
              "'x'\",31.4,30,20221201,T,123456789,"
              "20221201123456789,9007199254740993",
              {{0, {{530000, 180000}, {530010.5, 180020}}}});
    // Short values show the nil rules. The 7-digit date 2022121, the time 1234 and the stamp 2022
    // become xsi:nil elements, while the empty small integer becomes an empty <limit></limit>. The
    // second part, from (1,2) to (5,6), gives the box its lower corner.
    AddObject(Writer, "18,\"\",0.5,,2022121,,1234,2022,-1",
              {{0, {{529990.25, 179999}, {530001, 180001}}}, {1, {{1, 2}, {3, 4}, {5, 6}}}});
    // With no parts the feature still gets an empty _SHAPE_ element.
    AddObject(Writer, "19,\"no geometry\",0,0,20230102,F,000000000,20230102000000000,0", {});
    Writer.Close();
}

TEST(TGISWriterGML2, FactoryReturnsGMLWriter)
{
    auto writer = TGISWriter::GetGISObject(gfGML2);
    EXPECT_NE(dynamic_cast<TGISWriterGML2*>(writer.get()), nullptr);
}

// Document and schema byte for byte: UTF-8 with mark, one line each, box patched at Close.
TEST(TGISWriterGML2, HighwaysLayerMatchesGoldenFiles)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    WriteHighways(writer, folder / "highways");
    // Close must leave no file in the folder open.
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
    EXPECT_EQ(ReadBytes(folder / "highways.xml"), ReadBytes(DataFolder + "gml2_highways.xml"));
    EXPECT_EQ(ReadBytes(folder / "highways.xsd"), ReadBytes(DataFolder + "gml2_highways.xsd"));
}

TEST(TGISWriterGML2, SingleLineUtf8WithMark)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    WriteHighways(writer, folder / "highways");
    for (const char* extension : {".xml", ".xsd"})
    {
        SCOPED_TRACE(extension);
        const std::string text = ReadBytes(folder / ("highways" + std::string(extension)));
        // Each file starts with the UTF-8 byte-order mark right before the XML declaration, and
        // neither has a line break.
        EXPECT_THAT(text, StartsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\""));
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }
}

TEST(TGISWriterGML2, AttributeValues)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    WriteHighways(writer, folder / "highways");
    const std::string xml = ReadBytes(folder / "highways.xml");
    // The expected text shows that the five XML specials become entities, dates become YYYY-MM-DD,
    // times gain colons and a decimal point, and T and F become 1 and 0.
    for (const char* expected :
         {"<roadName>Bront\xC3\xAB &amp; &lt;Sons&gt; &quot;Way&quot; "
          "&apos;x&apos;</roadName>",
          "<validFrom>2022-12-01</validFrom>", "<validFrom xsi:nil=\"true\"/>",
          "<primary>1</primary>", "<primary>0</primary>", "<at>12:34:56.789</at>",
          "<at xsi:nil=\"true\"/>", "<stamp>2022-12-01T12:34:56.789</stamp>",
          "<stamp xsi:nil=\"true\"/>", "<limit></limit>", "<big>9007199254740993</big>",
          "<_SHAPE_></_SHAPE_></highways></gml:featureMember>"})
        EXPECT_THAT(xml, HasSubstr(expected));
}

TEST(TGISWriterGML2, BoundingBoxPatchedAtClose)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    WriteHighways(writer, folder / "highways");
    const std::string xml = ReadBytes(folder / "highways.xml");
    // The minimum (1,2) comes from the second object's second part and the maximum
    // (530010.5,180020) from the first object. Both are printed with 15 significant digits:
    // 1.00000000000000 and 530010.500000000.
    EXPECT_THAT(xml, HasSubstr("<gml:boundedBy><gml:Box>"
                               "<gml:coord><gml:X>1.00000000000000</gml:X>"
                               "<gml:Y>2.00000000000000</gml:Y></gml:coord>"
                               "<gml:coord><gml:X>530010.500000000</gml:X>"
                               "<gml:Y>180020.000000000</gml:Y></gml:coord>"
                               "</gml:Box></gml:boundedBy>"));
}

TEST(TGISWriterGML2, EmptyLayerKeepsPlaceholders)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    writer.FileName = folder / "empty";
    writer.StartHeader(1, otPline);
    writer.AddField("ID", gfInteger, 0, 0);
    writer.Close();
    const std::string xml = ReadBytes(folder / "empty.xml");
    // With no features the box keeps both placeholder corners at zero.
    const std::string corner = "<gml:coord><gml:X>0.00000000000000</gml:X>"
                               "<gml:Y>0.00000000000000</gml:Y></gml:coord>";
    EXPECT_THAT(xml, HasSubstr("<gml:Box>" + corner + corner + "</gml:Box>"));
    // The document closes directly after boundedBy when no feature was added.
    EXPECT_THAT(xml, EndsWith("</gml:boundedBy></Features>"));
    // xmllint is run unconditionally here, so this test needs it installed.
    EXPECT_EQ(RunCommand("xmllint --noout " + Quoted(folder / "empty.xml")).Status, 0);
}

TEST(TGISWriterGML2, RegionsWithHolesAndSeveralPolygons)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    writer.FileName = folder / "areas";
    writer.epsg = EPSG_BNG;
    writer.StartHeader(1, otRegion);
    writer.AddField("ID", gfInteger, 0, 0);
    const Points outer{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Points hole{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
    const Points second{{20, 0}, {20, 5}, {25, 5}, {20, 0}};
    // The first index 0 opens a polygon, index 1 adds an inner boundary to it, and the second 0
    // opens another polygonMember.
    AddObject(writer, "1", {{0, outer}, {1, hole}, {0, second}});
    writer.Close();
    const std::string xml = ReadBytes(folder / "areas.xml");
    // Each coordinate pair is written as x,y followed by a space, and srsName comes from epsg.
    EXPECT_THAT(xml, HasSubstr("<gml:featureMember><areas><ID>1</ID><_SHAPE_>"
                               "<gml:MultiPolygon srsName = 'epsg:27700'>"
                               "<gml:polygonMember><gml:Polygon><gml:outerBoundaryIs><gml:"
                               "LinearRing>"
                               "<gml:coordinates>0,0 0,10 10,10 10,0 0,0 </gml:coordinates>"
                               "</gml:LinearRing></gml:outerBoundaryIs>"
                               "<gml:innerBoundaryIs><gml:LinearRing>"
                               "<gml:coordinates>2,2 4,2 4,4 2,4 2,2 </gml:coordinates>"
                               "</gml:LinearRing></gml:innerBoundaryIs></gml:Polygon></"
                               "gml:polygonMember>"
                               "<gml:polygonMember><gml:Polygon><gml:outerBoundaryIs><gml:"
                               "LinearRing>"
                               "<gml:coordinates>20,0 20,5 25,5 20,0 </gml:coordinates>"
                               "</gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></"
                               "gml:polygonMember>"
                               "</gml:MultiPolygon></_SHAPE_></areas></gml:featureMember></"
                               "Features>"));
    // A region layer is declared in the schema as MultiPolygon.
    EXPECT_THAT(ReadBytes(folder / "areas.xsd"),
                HasSubstr("<element name=\"_SHAPE_\" type=\"gml:MultiPolygonPropertyType\"/>"));
    EXPECT_EQ(RunCommand("xmllint --noout " + Quoted(folder / "areas.xml")).Status, 0);
}

TEST(TGISWriterGML2, PointsAndAttributeTables)
{
    TTempFolder folder;
    {
        TGISWriterGML2 writer;
        writer.FileName = folder / "pts";
        writer.epsg = EPSG_BNG;
        writer.StartHeader(1, otPoint);
        writer.AddField("ID", gfInteger, 0, 0);
        // Point coordinates use the shortest form, 1.5,-2, unlike the fixed 15-digit box corners.
        writer.AddPoint(1.5, -2, "1");
        writer.Close();
    }
    EXPECT_THAT(ReadBytes(folder / "pts.xml"),
                HasSubstr("<gml:featureMember><pts><ID>1</ID><_SHAPE_>"
                          "<gml:Point srsName = 'epsg:27700'><gml:coordinates>1.5,-2"
                          "</gml:coordinates></gml:Point></_SHAPE_></pts></"
                          "gml:featureMember>"));
    {
        TGISWriterGML2 writer;
        writer.FileName = folder / "table";
        // With otNone neither the feature nor the schema gets a _SHAPE_ element.
        writer.StartHeader(1, otNone);
        writer.AddField("ID", gfInteger, 0, 0);
        AddObject(writer, "1", {});
        writer.Close();
    }
    const std::string table = ReadBytes(folder / "table.xml");
    EXPECT_THAT(table, HasSubstr("<gml:featureMember><table><ID>1</ID></table>"
                                 "</gml:featureMember></Features>"));
    EXPECT_THAT(ReadBytes(folder / "table.xsd"),
                EndsWith("<element name=\"ID\" type=\"integer\"/>"
                         "</sequence></extension></complexContent></complexType></schema>"));
    for (const char* file : {"pts.xml", "pts.xsd", "table.xml", "table.xsd"})
        EXPECT_EQ(RunCommand("xmllint --noout " + Quoted(folder / file)).Status, 0) << file;
}

TEST(TGISWriterGML2, SecondCloseAndDrop)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    WriteHighways(writer, folder / "highways");
    const std::string closed = ReadBytes(folder / "highways.xml");
    // A second Close must leave the finished document byte for byte as it was.
    writer.Close();
    EXPECT_EQ(ReadBytes(folder / "highways.xml"), closed);

    TGISWriterGML2 dropped;
    dropped.FileName = folder / "gone";
    dropped.StartHeader(1, otPline);
    dropped.AddField("ID", gfInteger, 0, 0);
    AddObject(dropped, "1", {{0, {{0, 0}, {1, 1}}}});
    // Drop removes all three of the layer's files: .xml, .xsd and .gfs.
    dropped.Drop();
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.xsd"));
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.gfs"));
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);

    // A Drop whose Close fails (the box cannot be patched: the document's name is gone) still
    // deletes the layer's files, then reports the failure.
    TGISWriterGML2 failing;
    failing.FileName = folder / "failing";
    failing.StartHeader(1, otPline);
    failing.AddField("ID", gfInteger, 0, 0);
    AddObject(failing, "1", {{0, {{0, 0}, {1, 1}}}});
    // Deleting the document first makes the box patch in Close fail.
    std::filesystem::remove(folder / "failing.xml");
    // Drop still throws, but only after removing the schema.
    EXPECT_THROW(failing.Drop(), std::exception);
    EXPECT_FALSE(std::filesystem::exists(folder / "failing.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder / "failing.xsd"));
}

// xmllint finds both files well-formed; GDAL reads the features back through the schema.
TEST(TGISWriterGML2, IndependentReadersAgree)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    WriteHighways(writer, folder / "highways");
    for (const char* file : {"highways.xml", "highways.xsd"})
    {
        const CommandResult lint = RunCommand("xmllint --noout " + Quoted(folder / file));
        EXPECT_EQ(lint.Status, 0) << file << lint.Output;
    }
    // -q drops the summary lines, so the output holds the features themselves.
    const CommandResult info = RunCommand("ogrinfo -ro -al -q " + Quoted(folder / "highways.xml"));
    ASSERT_EQ(info.Status, 0) << info.Output;
    for (const char* expected :
         {"ID (Integer) = 17", "roadName (String) = Bront\xC3\xAB & <Sons> \"Way\" 'x'",
          "length (Real) = 31.4", "validFrom (Date) = 2022/12/01",
          "MULTILINESTRING ((530000 180000,530010.5 180020", "ID (Integer) = 19"})
        EXPECT_THAT(info.Output, HasSubstr(expected));
    // Any GDAL error while parsing would show up in this output.
    EXPECT_THAT(info.Output, Not(HasSubstr("ERROR")));
}

// The .gfs beside the document gives GDAL the layer as declared, so nothing is guessed: British
// National Grid, the feature count, and each field's type, subtype and width (the schema alone
// would make the small integer an Integer and the text's width unknown).
TEST(TGISWriterGML2, FeatureSchemaDeclaresReferenceSystemAndFieldTypes)
{
    TTempFolder folder;
    TGISWriterGML2 writer;
    WriteHighways(writer, folder / "highways");
    // The .gfs file is XML as well and must be well-formed.
    EXPECT_EQ(RunCommand("xmllint --noout " + Quoted(folder / "highways.gfs")).Status, 0);
    const CommandResult info =
        RunCommand("ogrinfo -ro -so " + Quoted(folder / "highways.xml") + " highways");
    ASSERT_EQ(info.Status, 0) << info.Output;
    EXPECT_THAT(info.Output, Not(HasSubstr("ERROR")));
    // The reference system reads as British National Grid, EPSG 27700.
    EXPECT_THAT(info.Output, HasSubstr("ID[\"EPSG\",27700]]"));
    for (const char* expected :
         {"Geometry: Multi Line String\n", "Feature Count: 3\n", "\nID: Integer (0.0)\n",
          "\nroadName: String (40.0)\n", "\nlength: Real (0.0)\n",
          "\nlimit: Integer(Int16) (0.0)\n", "\nvalidFrom: Date (0.0)\n",
          "\nprimary: Integer(Boolean) (1.0)\n", "\nat: Time (0.0)\n", "\nstamp: DateTime (0.0)\n",
          "\nbig: Integer64 (0.0)\n"})
        EXPECT_THAT(info.Output, HasSubstr(expected));
}
TEST(TGISWriterGML2, MissingFolderFailsCleanly)
{
    // The shared helper checks a writer whose target folder does not exist, using the .xml
    // extension.
    ExpectMissingFolderFailsCleanly<TGISWriterGML2>(otPline, ".xml");
}
} // namespace
} // namespace hexmoor
