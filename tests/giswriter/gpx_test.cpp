// SPDX-License-Identifier: MIT
// The GPX writer: waypoints and routes, the refused regions, and files read back with ogrinfo and
// checked with xmllint.
#include "giswriter/formats_test_util.h"
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_gpx.h"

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
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Tests the GPX writer obtained from the factory. StartGpx opens a layer with a text, a decimal, a
// time and a logical field. Each test then adds points or lines, and either closes or drops the
// layer. The bytes read back are compared with HeaderLines followed by bounds, extensions and
// points, or the file is handed to xmllint and ogrinfo. A record's values are comma-separated in
// field order, so "\"A & B\",12.5,235959123,Y" fills NAME, SPEED, SEEN and OK in turn.
std::unique_ptr<TGISWriter> StartGpx(const std::string& FileName, TObjectTypes Kind)
{
    auto Writer = TGISWriter::GetGISObject(gfGPX);
    Writer->FileName = FileName;
    Writer->StartHeader(4, Kind);
    Writer->AddField("NAME", gfChar, 30, 0);
    Writer->AddField("SPEED", gfDecimal, 6, 1);
    Writer->AddField("SEEN", gfTime, 9, 0);
    Writer->AddField("OK", gfLogical, 1, 0);
    return Writer;
}

// The exact opening of every file: a UTF-8 byte order mark, the XML declaration, and the gpx
// element carrying the extension namespace, each line ended by CR LF.
const std::string HeaderLines =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<gpx version=\"1.1\" creator=\"kelvo4\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:kelvo4=\"" +
    std::string(GPXExtensionNamespace()) +
    "\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
    "http://www.topografix.com/GPX/1/1/gpx.xsd\">\r\n";

TEST(TGISWriterGPX, FactoryGivesTheGpxWriter)
{
    EXPECT_NE(dynamic_cast<TGISWriterGPX*>(TGISWriter::GetGISObject(gfGPX).get()), nullptr);
}

TEST(TGISWriterGPX, ExtensionNamespaceIsAWebAddressEndingInKelvo4)
{
    const std::string Namespace(GPXExtensionNamespace());
    // rfind from position 0 only matches a prefix, so this checks that the namespace starts with
    // "http".
    EXPECT_EQ(Namespace.rfind("http", 0), 0u) << Namespace;
    // Guards the substr below, which would throw on a namespace shorter than seven characters.
    ASSERT_GE(Namespace.size(), 7u);
    EXPECT_EQ(Namespace.substr(Namespace.size() - 7), "/kelvo4") << Namespace;
}

TEST(TGISWriterGPX, RegionLayerIsRefusedWithoutAFile)
{
    TTempFolder Folder;
    const std::string Base = Folder / "areas";
    auto Writer = TGISWriter::GetGISObject(gfGPX);
    Writer->FileName = Base;
    EXPECT_THAT([&] { Writer->StartHeader(1, otRegion); },
                ThrowsMessage<EGISWriterError>(StrEq("GPX format do not support polygon output")));
    EXPECT_FALSE(std::filesystem::exists(Base + ".gpx"));
    // Close after the refused StartHeader must not create the file.
    Writer->Close(); // nothing to finish, and no crash
    EXPECT_FALSE(std::filesystem::exists(Base + ".gpx"));
}

// A two-part object writes nothing at all (not even its values); a one-part object is one
// route with its extensions before its points; the bounds are patched in at Close.
TEST(TGISWriterGPX, OnlySinglePartObjectsBecomeRoutes)
{
    TTempFolder Folder;
    const std::string Base = Folder / "routes";
    auto Writer = StartGpx(Base, otPline);
    TFloatPointArrayEx First = Section({{0, 0}, {1, 1}});
    TFloatPointArrayEx Second = Section({{2, 2}, {3, 3}});
    // Two parts: this object and its values are skipped entirely, so WrittenRecords() counts only
    // the route below.
    Writer->AddObject(2, false, "\"skipped\",1.5,120000000,T");
    Writer->AddSection(0, First);
    Writer->AddSection(1, Second);
    // A record without geometry writes nothing either.
    Writer->AddObject(0, false, "\"no geometry\",,,F");
    TFloatPointArrayEx Route = Section({{-1.5, 52.25}, {-1.25, 52.5}, {-0.75, 51.75}});
    Writer->AddObject(1, false, "\"A & B\",12.5,235959123,Y");
    Writer->AddSection(0, Route);
    Writer->Close();
    EXPECT_EQ(Writer->WrittenRecords(), 1);

    // Each bound is padded to sixteen characters (-1.5 gives -1.5000000000000), while rtept
    // coordinates take their shortest form. SEEN 235959123 is read as hhmmssmmm, giving
    // 23:59:59.123, and Y is written as True.
    EXPECT_EQ(ReadBytes(Base + ".gpx"),
              HeaderLines +
                  "<metadata><bounds minlon=\"-1.5000000000000\" minlat=\"51.7500000000000\" "
                  "maxlon=\"-0.7500000000000\" maxlat=\"52.5000000000000\"/></metadata>\r\n"
                  "<rte>\r\n"
                  "  <extensions>\r\n"
                  "    <kelvo4:NAME>A &amp; B</kelvo4:NAME>\r\n"
                  "    <kelvo4:SPEED>12.5</kelvo4:SPEED>\r\n"
                  "    <kelvo4:SEEN>23:59:59.123</kelvo4:SEEN>\r\n"
                  "    <kelvo4:OK>True</kelvo4:OK>\r\n"
                  "  </extensions>\r\n"
                  "  <rtept lon=\"-1.5\" lat=\"52.25\">\r\n  </rtept>\r\n"
                  "  <rtept lon=\"-1.25\" lat=\"52.5\">\r\n  </rtept>\r\n"
                  "  <rtept lon=\"-0.75\" lat=\"51.75\">\r\n  </rtept>\r\n"
                  "</rte>\r\n"
                  "</gpx>");
}

TEST(TGISWriterGPX, LayerWithoutCoordinatesKeepsThePlaceholders)
{
    TTempFolder Folder;
    const std::string Base = Folder / "empty";
    auto Writer = StartGpx(Base, otPoint);
    Writer->Close();
    // With no coordinates the bounds stay at the zeros written before any record.
    EXPECT_EQ(ReadBytes(Base + ".gpx"),
              HeaderLines +
                  "<metadata><bounds minlon=\"0.00000000000000\" minlat=\"0.00000000000000\" "
                  "maxlon=\"0.00000000000000\" maxlat=\"0.00000000000000\"/></metadata>\r\n"
                  "</gpx>");
}

TEST(TGISWriterGPX, WaypointsAreReadBackByOgrAndXmllint)
{
    TTempFolder Folder;
    const std::string Base = Folder / "points";
    auto Writer = StartGpx(Base, otPoint);
    // The name holds a UTF-8 é and angle brackets. These must appear escaped as &lt; and &gt; in
    // the file and plain in ogrinfo's output. SEEN 083000000 becomes 08:30:00.000.
    Writer->AddPoint(-0.125, 51.5, "\"Caf\xC3\xA9 <1>\",30,083000000,N");
    // Empty SPEED and SEEN values.
    Writer->AddPoint(2.25, 48.75, "\"Gare\",,,T");
    Writer->Close();

    const std::string Gpx = ReadBytes(Base + ".gpx");
    EXPECT_THAT(Gpx, HasSubstr("<wpt lon=\"-0.125\" lat=\"51.5\">\r\n  <extensions>\r\n"
                               "    <kelvo4:NAME>Caf\xC3\xA9 &lt;1&gt;</kelvo4:NAME>\r\n"));
    EXPECT_THAT(Gpx, HasSubstr("<kelvo4:SEEN>08:30:00.000</kelvo4:SEEN>"));
    // The bounds span both waypoints: minimum longitude from the first, minimum latitude from the
    // second.
    EXPECT_THAT(Gpx, HasSubstr("minlon=\"-0.1250000000000\" minlat=\"48.7500000000000\" "
                               "maxlon=\"2.25000000000000\" maxlat=\"51.5000000000000\""));

    ExpectWellFormedXml(Base + ".gpx");
    // Only the ogrinfo checks are skipped when the tool is absent; the byte and xmllint checks
    // above always run.
    if (!HaveTool("ogrinfo --version"))
        GTEST_SKIP() << "ogrinfo is not installed";
    const CommandResult Info = RunCommand("ogrinfo -ro -al " + Quoted(Base + ".gpx"));
    ASSERT_EQ(Info.Status, 0) << Info.Output;
    // GDAL reads wpt elements as its waypoints layer.
    EXPECT_THAT(Info.Output, HasSubstr("Layer name: waypoints"));
    EXPECT_THAT(Info.Output, HasSubstr("Feature Count: 2"));
    EXPECT_THAT(Info.Output, HasSubstr("POINT (-0.125 51.5)"));
    EXPECT_THAT(Info.Output, HasSubstr("POINT (2.25 48.75)"));
    EXPECT_THAT(Info.Output, HasSubstr("= Caf\xC3\xA9 <1>"));
    EXPECT_THAT(Info.Output, HasSubstr("= 08:30:00.000"));
}

TEST(TGISWriterGPX, RoutesAreReadBackByOgrAndXmllint)
{
    TTempFolder Folder;
    const std::string Base = Folder / "routes";
    auto Writer = StartGpx(Base, otPline);
    // Each call writes one two-point route from the first coordinate pair to the second.
    Writer->AddLine(-1.5, 52.25, -1.25, 52.5, "\"first\",1,000000000,T");
    Writer->AddLine(0, 0, 1, 1, "\"second\",2,000000000,F");
    Writer->Close();

    ExpectWellFormedXml(Base + ".gpx");
    if (!HaveTool("ogrinfo --version"))
        GTEST_SKIP() << "ogrinfo is not installed";
    // Naming the routes layer limits ogrinfo to the rte elements.
    const CommandResult Info = RunCommand("ogrinfo -ro -al " + Quoted(Base + ".gpx") + " routes");
    ASSERT_EQ(Info.Status, 0) << Info.Output;
    EXPECT_THAT(Info.Output, HasSubstr("Feature Count: 2"));
    EXPECT_THAT(Info.Output, HasSubstr("LINESTRING (-1.5 52.25,-1.25 52.5)"));
    EXPECT_THAT(Info.Output, HasSubstr("= second"));
}

TEST(TGISWriterGPX, DropDeletesTheFile)
{
    TTempFolder Folder;
    const std::string Base = Folder / "gone";
    auto Writer = StartGpx(Base, otPoint);
    Writer->AddPoint(1, 2, "\"a\",1,000000000,T");
    // Drop before Close must remove the file that StartHeader created.
    Writer->Drop();
    EXPECT_FALSE(std::filesystem::exists(Base + ".gpx"));
}
} // namespace
} // namespace hexmoor
