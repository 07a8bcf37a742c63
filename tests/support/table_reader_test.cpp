// SPDX-License-Identifier: MIT
// The table readers on GeoPackages written by GDAL (ogr2ogr) and on CSV text, and their geometry
// parsers on hand-made values: well-known text, and GeoPackage blobs in both byte orders.
#include "support/table_reader.h"
#include "support/table_reader_internal.h"
#include "support/test_files.h"
#include "test_support/temp_folder.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace hexmoor
{
namespace
{
using test::WriteBytes;
using test_support::TTempFolder;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Runs a shell command line; its exit status, standard output and standard error go to Output.
int RunCommand(const std::string& Command, std::string& Output)
{
    // popen runs Command through the shell. Appending 2>&1 sends standard error into the same
    // pipe, so a failing tool's messages land in Output.
    FILE* Pipe = ::popen((Command + " 2>&1").c_str(), "r");
    if (Pipe == nullptr)
        return -1;
    char Buffer[4096];
    std::size_t Count = 0;
    // Reads chunks of up to 4096 bytes until end of file, so output of any length is kept whole.
    while ((Count = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
        Output.append(Buffer, Count);
    const int Status = ::pclose(Pipe);
    // pclose waits for the shell. A normal exit yields the exit code, and an end by signal yields
    // -1, as does a failed popen above.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Fails with the command and its output unless the command exits with 0. The ASSERT in this void
// helper returns only from the helper, so the calling test carries on after a failure.
void RunTool(const std::string& Command)
{
    std::string Output;
    ASSERT_EQ(RunCommand(Command, Output), 0) << Command << "\n" << Output;
}

// Single quotes make the shell take spaces and other special characters in the path literally.
std::string Quoted(const std::string& Path)
{
    return "'" + Path + "'";
}

// std::to_chars without a format gives the shortest text that reads back as the same double. So
// 400000.5 stays "400000.5", 10 becomes "10" and 1e20 becomes "1e+20".
std::string Number(double Value)
{
    char Buffer[32];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    return std::string(Buffer, Result.ptr);
}

// The geometry as well-known text with the shortest numbers: "LINESTRING Z (1 2 3, 4 5 6)",
// "EMPTY" for tgNone, "OTHER <name>" for tgOther. Also checks the vectors agree.
std::string Describe(const TTableGeometry& Geometry)
{
    // A tgNone geometry that still holds points or parts is reported as such, so a reused geometry
    // that was not cleared fails the comparison.
    if (Geometry.Kind == TTableGeometry::tgNone)
        return Geometry.X.empty() && Geometry.PartStarts.empty() ? "EMPTY" : "EMPTY with points";
    if (Geometry.Kind == TTableGeometry::tgOther)
        return "OTHER " + Geometry.OtherType;
    // Checks the vectors: Y must be as long as X, Z as long as X only when HasZ is set, and the
    // first part must start at point 0.
    if (Geometry.X.size() != Geometry.Y.size() ||
        Geometry.Z.size() != (Geometry.HasZ ? Geometry.X.size() : 0) ||
        Geometry.PartStarts.empty() || Geometry.PartStarts[0] != 0)
        return "inconsistent vectors";
    // Any kind other than a point or a line string prints as a multi line string, because tgNone
    // and tgOther have already returned above.
    std::string Text = Geometry.Kind == TTableGeometry::tgPoint        ? "POINT"
                       : Geometry.Kind == TTableGeometry::tgLineString ? "LINESTRING"
                                                                       : "MULTILINESTRING";
    Text += Geometry.HasZ ? " Z (" : " (";
    const bool Multi = Geometry.Kind == TTableGeometry::tgMultiLineString;
    // Each part runs from its start to the next part's start, or to the end of X. With PartStarts
    // {0, 2} and five points, the parts are points 0-1 and 2-4.
    for (std::size_t Part = 0; Part < Geometry.PartStarts.size(); ++Part)
    {
        const std::size_t End = Part + 1 < Geometry.PartStarts.size()
                                    ? Geometry.PartStarts[Part + 1]
                                    : Geometry.X.size();
        Text += Part > 0 ? ", " : "";
        // Only a multi line string wraps each part in its own parentheses.
        Text += Multi ? "(" : "";
        for (std::size_t I = Geometry.PartStarts[Part]; I < End; ++I)
        {
            Text += I > Geometry.PartStarts[Part] ? ", " : "";
            Text += Number(Geometry.X[I]) + " " + Number(Geometry.Y[I]);
            if (Geometry.HasZ)
                Text += " " + Number(Geometry.Z[I]);
        }
        Text += Multi ? ")" : "";
    }
    return Text + ")";
}

// Every value of the current row as text, NULL as "<null>".
std::vector<std::string> RowTexts(const TTableReader& Table)
{
    std::vector<std::string> Texts;
    // The geometry column is left out, so rows compare on attributes only. When GeometryColumn is
    // -1, every column is kept.
    for (int Column = 0; Column < static_cast<int>(Table.Columns().size()); ++Column)
        if (Column != Table.GeometryColumn())
            Texts.push_back(Table.IsNull(Column) ? "<null>" : std::string(Table.Text(Column)));
    return Texts;
}

// ---- GeoPackage through GDAL ----------------------------------------------------------------

constexpr const char* RoadLinksJson = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"osid": "a1", "n": 42, "big": 9007199254740993, "r": 12.5,
  "t": "say \"hi\", twice", "e": null},
 "geometry": {"type": "LineString", "coordinates": [[400000.5, 100000.25, 12.5], [400010, 100020, -3]]}},
{"type": "Feature", "properties": {"osid": "a2", "n": -7, "big": 0, "r": 1e20, "t": "Ünïcode", "e": "x"},
 "geometry": null},
{"type": "Feature", "properties": {"osid": "a3", "n": 0, "big": -1, "r": 0.1, "t": "", "e": null},
 "geometry": {"type": "LineString", "coordinates": [[1, 2, 3], [4, 5, 6], [7, 8, 9]]}}]})";

// One restriction whose two-dimensional multi line has parts of two and three points.
constexpr const char* RestrictionsJson = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"osid": "r1", "restriction": "No Turn"},
 "geometry": {"type": "MultiLineString", "coordinates": [[[1, 2], [3, 4]], [[5, 6], [7, 8], [9, 10]]]}}]})";

// ogr2ogr reads this as an attribute table. Its rows link restriction r1 to road links a1 and a3.
constexpr const char* ReferencesCsv = "restrictionid,networkreferenceid,roadlinksequence\n"
                                      "r1,a1,1\n"
                                      "r1,a3,2\n";

// A GeoPackage as ogr2ogr writes it: road links (3-D lines, EPSG:7405), restrictions (2-D multi
// lines, EPSG:27700) and their references (an attribute table).
std::string WriteGeoPackage(const TTempFolder& Folder, bool SpatialIndex = true)
{
    // The GeoJSON and CSV inputs are written into Folder first, where ogr2ogr reads them.
    WriteBytes(Folder / "links.geojson", RoadLinksJson);
    WriteBytes(Folder / "restrictions.geojson", RestrictionsJson);
    WriteBytes(Folder / "references.csv", ReferencesCsv);
    const std::string File = Folder / "supply.gpkg";
    // GEOMETRY_NAME names the geometry column "geometry". SPATIAL_INDEX=NO leaves out the spatial
    // index and the triggers that come with it.
    const std::string Options = std::string(" -lco GEOMETRY_NAME=geometry") +
                                (SpatialIndex ? "" : " -lco SPATIAL_INDEX=NO");
    // This first call creates the GeoPackage, and the two -update calls add layers to it, so these
    // calls must run in this order.
    RunTool("ogr2ogr -f GPKG " + Quoted(File) + " " + Quoted(Folder / "links.geojson") +
            " -nln trn_ntwk_roadlink -a_srs EPSG:7405" + Options);
    RunTool("ogr2ogr -update " + Quoted(File) + " " + Quoted(Folder / "restrictions.geojson") +
            " -nln trn_rami_restriction -a_srs EPSG:27700" + Options);
    // The CSV layer gets neither -a_srs nor the geometry options, so it becomes a table without a
    // geometry column. AUTODETECT_TYPE asks GDAL to guess column types from the values.
    RunTool("ogr2ogr -update " + Quoted(File) + " " + Quoted(Folder / "references.csv") +
            " -nln trn_rami_restriction_restrictntwkref -oo AUTODETECT_TYPE=YES");
    return File;
}

TEST(TGeoPackageTableReader, ReadsTheLayersAndTablesGdalWrites)
{
    const TTempFolder Folder("gpkg");
    const std::string File = WriteGeoPackage(Folder);

    const auto Links = OpenGeoPackageTable(File, "trn_ntwk_roadlink");
    EXPECT_EQ(Links->FileName(), File);
    EXPECT_EQ(Links->TableName(), "trn_ntwk_roadlink");
    // GDAL puts fid first and the geometry column before the properties.
    EXPECT_THAT(Links->Columns(),
                ElementsAre("fid", "geometry", "osid", "n", "big", "r", "t", "e"));
    EXPECT_EQ(Links->GeometryColumn(), 1);
    // Column lookup ignores case, and an unknown name gives -1.
    EXPECT_EQ(Links->ColumnIndex("OSID"), 2);
    EXPECT_EQ(Links->ColumnIndex("osid2"), -1);
    EXPECT_EQ(Links->SrsId(), 7405);
    // For a GeoPackage the size hint is the whole file's size, which BytesRead reaches after the
    // last row.
    EXPECT_EQ(Links->SizeHint(), std::filesystem::file_size(File));
    // The first value of each row is the fid. 9007199254740993 is 2^53 + 1, which no double can
    // hold, so reading it back exactly shows that integers are not passed through floating point.
    const std::vector<std::vector<std::string>> Rows{
        {"1", "a1", "42", "9007199254740993", "12.5", "say \"hi\", twice", "<null>"},
        {"2", "a2", "-7", "0", "1e+20", "Ünïcode", "x"},
        {"3", "a3", "0", "-1", "0.1", "", "<null>"}};
    // Feature a2 has a null geometry, which reads as an empty one.
    const std::vector<std::string> Geometries{
        "LINESTRING Z (400000.5 100000.25 12.5, 400010 100020 -3)", "EMPTY",
        "LINESTRING Z (1 2 3, 4 5 6, 7 8 9)"};
    for (std::size_t Row = 0; Row < Rows.size(); ++Row)
    {
        ASSERT_TRUE(Links->Next());
        EXPECT_EQ(Links->RowNumber(), static_cast<std::int64_t>(Row + 1));
        EXPECT_EQ(RowTexts(*Links), Rows[Row]);
        EXPECT_EQ(Describe(Links->Geometry()), Geometries[Row]);
        EXPECT_LE(Links->BytesRead(), Links->SizeHint());
    }
    // Next keeps returning false once the rows are done.
    EXPECT_FALSE(Links->Next());
    EXPECT_FALSE(Links->Next());
    EXPECT_EQ(Links->BytesRead(), Links->SizeHint());

    // The table name matches in any case.
    const auto Restriction = OpenGeoPackageTable(File, "TRN_RAMI_RESTRICTION");
    EXPECT_EQ(Restriction->SrsId(), 27700);
    ASSERT_TRUE(Restriction->Next());
    // The restriction layer has fid, osid and restriction around its geometry column.
    EXPECT_EQ(RowTexts(*Restriction), (std::vector<std::string>{"1", "r1", "No Turn"}));
    EXPECT_EQ(Describe(Restriction->Geometry()), "MULTILINESTRING ((1 2, 3 4), (5 6, 7 8, 9 10))");
    EXPECT_FALSE(Restriction->Next());

    const auto References = OpenGeoPackageTable(File, "trn_rami_restriction_restrictntwkref");
    EXPECT_THAT(References->Columns(),
                ElementsAre("fid", "restrictionid", "networkreferenceid", "roadlinksequence"));
    // An attribute table has no geometry column and reports srs 0. Geometry still answers with an
    // empty geometry on every row.
    EXPECT_EQ(References->GeometryColumn(), -1);
    EXPECT_EQ(References->SrsId(), 0);
    std::vector<std::vector<std::string>> Read;
    while (References->Next())
    {
        EXPECT_EQ(Describe(References->Geometry()), "EMPTY");
        Read.push_back(RowTexts(*References));
    }
    EXPECT_EQ(Read, (std::vector<std::vector<std::string>>{{"1", "r1", "a1", "1"},
                                                           {"2", "r1", "a3", "2"}}));

    for (const char* Table :
         {"trn_ntwk_roadlink", "trn_rami_restriction", "trn_rami_restriction_restrictntwkref"})
        EXPECT_TRUE(GeoPackageHasTable(File, Table)) << Table;
    EXPECT_FALSE(GeoPackageHasTable(File, "trn_ntwk_ferrylink"));
    // gpkg_contents exists in every GeoPackage, but as a metadata table it is not one of the
    // tables it lists, so it is not found.
    EXPECT_FALSE(GeoPackageHasTable(File, "gpkg_contents"));
}

TEST(TGeoPackageTableReader, RefusesWhatIsNoGeoPackageNamingTheFile)
{
    const TTempFolder Folder("gpkg");
    const std::string Supply = WriteGeoPackage(Folder);
    // Text in a file with a GeoPackage name, which SQLite refuses as a database.
    const std::string Text = Folder / "text.gpkg";
    WriteBytes(Text, "osid,geometry\na1,POINT (1 2)\n");
    const std::string Sqlite = Folder / "plain.sqlite";
    // A plain SQLite database made from the same CSV, without the GeoPackage metadata tables.
    RunTool("ogr2ogr -f SQLite " + Quoted(Sqlite) + " " + Quoted(Folder / "references.csv"));
    const std::string Missing = Folder / "missing.gpkg";

    const struct
    {
        std::string File;
        std::string Message;
    } Cases[] = {
        {Text, Text + ": not a GeoPackage: file is not a database"},
        {Sqlite, Sqlite + ": not a GeoPackage: an SQLite database without a gpkg_contents table"},
        {Missing, Missing + ": cannot open the GeoPackage: unable to open database file"},
        {Folder.Path().string(), Folder.Path().string() + ": a folder, not a GeoPackage"},
        {Supply, Supply + ": the GeoPackage has no table trn_ntwk_ferrylink"},
    };
    // Each failure is an ETableError whose message starts with the file. For the same files,
    // GeoPackageHasTable answers false instead of throwing.
    for (const auto& Case : Cases)
    {
        EXPECT_THAT([&] { OpenGeoPackageTable(Case.File, "trn_ntwk_ferrylink"); },
                    ThrowsMessage<ETableError>(StrEq(Case.Message)));
        EXPECT_FALSE(GeoPackageHasTable(Case.File, "trn_ntwk_ferrylink")) << Case.File;
    }
}

// The srs_id of gpkg_geometry_columns is looked up in gpkg_spatial_ref_sys; only an EPSG code
// (or the GeoPackage's undefined systems 0 and -1) is given out.
TEST(TGeoPackageTableReader, GivesTheSrsAsItsEpsgCode)
{
    const TTempFolder Folder("gpkg");
    const std::string File = WriteGeoPackage(Folder);
    // Every error message shares this prefix, which names the file, the table and the srs_id.
    const std::string At = File + ", table trn_rami_restriction: srs_id ";
    // The steps edit the same file in turn, so each step sees the earlier edits. A lowercase
    // "epsg" organisation is accepted and an ESRI code is refused. srs_id 0 is then accepted as
    // undefined, and srs_id 4, which gpkg_spatial_ref_sys lacks, is refused.
    const struct
    {
        std::string Sql;
        std::int32_t SrsId;
        std::string Message;
    } Steps[] = {
        {"UPDATE gpkg_spatial_ref_sys SET organization = 'epsg' WHERE srs_id = 27700", 27700, ""},
        {"UPDATE gpkg_spatial_ref_sys SET organization = 'ESRI', organization_coordsys_id = 102100 "
         "WHERE srs_id = 27700",
         0, At + "27700 of column geometry is code 102100 of \"ESRI\", not an EPSG code"},
        {"UPDATE gpkg_geometry_columns SET srs_id = 0 WHERE table_name = 'trn_rami_restriction'", 0,
         ""},
        {"UPDATE gpkg_geometry_columns SET srs_id = 4 WHERE table_name = 'trn_rami_restriction'", 0,
         At + "4 of column geometry is not defined in gpkg_spatial_ref_sys"},
    };
    for (const auto& Step : Steps)
    {
        // ogrinfo -sql runs the statement against the GeoPackage's SQLite tables.
        RunTool("ogrinfo -q " + Quoted(File) + " -sql \"" + Step.Sql + "\"");
        // An empty message means the table must open and report the expected srs.
        if (Step.Message.empty())
            EXPECT_EQ(OpenGeoPackageTable(File, "trn_rami_restriction")->SrsId(), Step.SrsId)
                << Step.Sql;
        else
            EXPECT_THAT([&] { OpenGeoPackageTable(File, "trn_rami_restriction"); },
                        ThrowsMessage<ETableError>(StrEq(Step.Message)))
                << Step.Sql;
    }
}

TEST(TGeoPackageTableReader, NamesFileTableRowAndColumnOfABadGeometry)
{
    const TTempFolder Folder("gpkg");
    // Without the spatial index, whose triggers would parse the blobs the update spoils.
    const std::string File = WriteGeoPackage(Folder, false);
    // Cutting row three's blob to 70 bytes leaves its points short. The 8 header bytes, a 48-byte
    // envelope, the 5-byte WKB header and the 4-byte count put the points at byte 65. Three xyz
    // points need 72 bytes, but only 70 - 65 = 5 remain.
    RunTool("ogrinfo -q " + Quoted(File) +
            " -sql \"UPDATE trn_ntwk_roadlink SET geometry = substr(geometry, 1, 70) WHERE osid = "
            "'a3'\"");
    // Row two gets a text value where a geometry blob belongs.
    RunTool("ogrinfo -q " + Quoted(File) +
            " -sql \"UPDATE trn_ntwk_roadlink SET geometry = 'LINESTRING (1 2, 3 4)' WHERE osid = "
            "'a2'\"");
    const auto Links = OpenGeoPackageTable(File, "trn_ntwk_roadlink");
    ASSERT_TRUE(Links->Next());
    // The untouched first blob still parses.
    EXPECT_EQ(Describe(Links->Geometry()),
              "LINESTRING Z (400000.5 100000.25 12.5, 400010 100020 -3)");
    ASSERT_TRUE(Links->Next());
    // Next succeeds on a bad row. The error comes only when Geometry is called, and it names the
    // row's number and osid.
    EXPECT_THAT([&] { Links->Geometry(); },
                ThrowsMessage<ETableError>(StrEq(
                    File + ", table trn_ntwk_roadlink, row 2 (osid a2), column geometry: a text, "
                           "not a geometry blob")));
    ASSERT_TRUE(Links->Next());
    EXPECT_THAT([&] { Links->Geometry(); },
                ThrowsMessage<ETableError>(StrEq(
                    File + ", table trn_ntwk_roadlink, row 3 (osid a3), column geometry: "
                           "truncated geometry blob: points at byte 65 needs 72 bytes, 5 left")));
    // The attributes stay readable.
    EXPECT_EQ(Links->Text(3), "0");
    // The damaged rows do not stop iteration, and after row three the table ends normally.
    EXPECT_FALSE(Links->Next());
}

// ---- GeoPackage geometry blobs ------------------------------------------------------------

// Bytes in either byte order.
class TBytes
{
public:
    // FLittle sets the byte order of every multi-byte value appended afterwards.
    explicit TBytes(bool Little) : FLittle(Little) {}
    TBytes& U8(std::uint8_t Value)
    {
        FBytes += static_cast<char>(Value);
        return *this;
    }
    TBytes& U32(std::uint32_t Value)
    {
        // Little-endian appends the lowest byte first (shifts 0, 8, 16, 24), and big-endian
        // appends the highest byte first.
        for (int I = 0; I < 4; ++I)
            FBytes += static_cast<char>(Value >> (8 * (FLittle ? I : 3 - I)));
        return *this;
    }
    TBytes& F64(std::initializer_list<double> Values)
    {
        for (const double Value : Values)
        {
            // bit_cast takes the IEEE 754 bits of the double, which are then laid out like a
            // 64-bit integer.
            const auto Bits = std::bit_cast<std::uint64_t>(Value);
            for (int I = 0; I < 8; ++I)
                FBytes += static_cast<char>(Bits >> (8 * (FLittle ? I : 7 - I)));
        }
        return *this;
    }
    // A WKB geometry header: the byte-order byte (1 for little-endian, 0 for big-endian), then the
    // 32-bit type code.
    TBytes& Wkb(std::uint32_t Type) { return U8(FLittle ? 1 : 0).U32(Type); }
    TBytes& Raw(const std::string& Bytes)
    {
        FBytes += Bytes;
        return *this;
    }
    std::string Str() const { return FBytes; }

private:
    bool FLittle;
    std::string FBytes;
};

// "GP", version 1, flags, srs_id 7405, an envelope of Envelope's size (its values are not read).
std::string GpHeader(bool Little, unsigned Envelope, bool Empty = false, bool Extended = false)
{
    // The flag bits follow the GeoPackage binary header: bit 0 is the byte order, bits 1-3 the
    // envelope indicator, 0x10 empty and 0x20 extended. Envelope is shifted without a mask, so
    // indicator 5 reaches the header for the refusal test.
    const std::uint8_t Flags = static_cast<std::uint8_t>(
        (Little ? 1 : 0) | Envelope << 1 | (Empty ? 0x10 : 0) | (Extended ? 0x20 : 0));
    TBytes Header(Little);
    // A version byte of 0 stands for version 1. The refusal test shows this, where byte 1 is
    // reported as "version 2".
    Header.Raw("GP").U8(0).U8(Flags).U32(7405);
    // The number of doubles for each envelope indicator: none, xy 4, xyz 6, xym 6, xyzm 8. An
    // invalid indicator gets no envelope at all.
    const int Doubles[] = {0, 4, 6, 6, 8};
    for (int I = 0; I < (Envelope < 5 ? Doubles[Envelope] : 0); ++I)
        Header.F64({-1});
    return Header.Str();
}

TEST(ParseGeoPackageGeometry, ReadsPointsLinesAndMultiLinesInBothByteOrders)
{
    const std::string LineZ = "LINESTRING Z (1 2 3, 4 5 6)";
    // Type codes follow ISO WKB (1000 added for Z, 2000 for M, 3000 for ZM) and extended WKB
    // (0x80000000 for Z, 0x40000000 for M, 0x20000000 for an SRID after the type). M values are
    // read and dropped, and the header's and the WKB's byte orders are independent. Empty results
    // come from the empty flag, zero points, a NaN point or only empty parts.
    const struct
    {
        std::string Name;
        std::string Blob;
        std::string Expected;
    } Cases[] = {
        {"ISO line Z, little-endian, xyz envelope",
         GpHeader(true, 2) + TBytes(true).Wkb(1002).U32(2).F64({1, 2, 3, 4, 5, 6}).Str(), LineZ},
        {"extended line Z, big-endian, xy envelope",
         GpHeader(false, 1) + TBytes(false).Wkb(0x80000002).U32(2).F64({1, 2, 3, 4, 5, 6}).Str(),
         LineZ},
        {"big-endian header, little-endian WKB, xyzm envelope",
         GpHeader(false, 4) + TBytes(true).Wkb(1002).U32(2).F64({1, 2, 3, 4, 5, 6}).Str(), LineZ},
        {"line ZM: M dropped",
         GpHeader(true, 0) + TBytes(true).Wkb(3002).U32(2).F64({1, 2, 3, 9, 4, 5, 6, 9}).Str(),
         LineZ},
        {"line M: M dropped",
         GpHeader(true, 3) + TBytes(false).Wkb(0x40000002).U32(1).F64({1, 2, 9}).Str(),
         "LINESTRING (1 2)"},
        {"2-D multi line",
         GpHeader(true, 1) + TBytes(true)
                                 .Wkb(5)
                                 .U32(2)
                                 .Wkb(2)
                                 .U32(2)
                                 .F64({1, 2, 3, 4})
                                 .Wkb(2)
                                 .U32(3)
                                 .F64({5, 6, 7, 8, 9, 10})
                                 .Str(),
         "MULTILINESTRING ((1 2, 3 4), (5 6, 7 8, 9 10))"},
        {"multi line Z with a big-endian part and an empty part",
         GpHeader(true, 0) + TBytes(true).Wkb(1005).U32(2).Wkb(1002).U32(0).Str() +
             TBytes(false).Wkb(1002).U32(1).F64({1, 2, 3}).Str(),
         "MULTILINESTRING Z ((1 2 3))"},
        {"point Z", GpHeader(true, 0) + TBytes(true).Wkb(1001).F64({1, 2, 3}).Str(),
         "POINT Z (1 2 3)"},
        {"extended point with SRID",
         GpHeader(true, 0) + TBytes(false).Wkb(0x20000001).U32(27700).F64({1.5, -2.25}).Str(),
         "POINT (1.5 -2.25)"},
        {"empty flag", GpHeader(true, 0, true) + TBytes(true).Wkb(2).U32(0).Str(), "EMPTY"},
        {"line without points", GpHeader(true, 0) + TBytes(true).Wkb(1002).U32(0).Str(), "EMPTY"},
        {"point of NaN", GpHeader(true, 0) + TBytes(true).Wkb(1).F64({NAN, NAN}).Str(), "EMPTY"},
        {"multi line of empty lines",
         GpHeader(true, 0) + TBytes(true).Wkb(5).U32(1).Wkb(2).U32(0).Str(), "EMPTY"},
        {"polygon", GpHeader(true, 0) + TBytes(true).Wkb(1003).U32(0).Str(), "OTHER POLYGON"},
        {"collection", GpHeader(true, 0) + TBytes(true).Wkb(7).U32(0).Str(),
         "OTHER GEOMETRYCOLLECTION"},
        {"unknown type", GpHeader(true, 0) + TBytes(true).Wkb(99).Str(), "OTHER WKB type 99"},
        {"extended blob", GpHeader(true, 0, false, true) + "anything",
         "OTHER extended GeoPackage geometry"},
    };
    TTableGeometry Geometry;
    for (const auto& Case : Cases)
    {
        ParseGeoPackageGeometry(Case.Blob, Geometry); // reused: every parse starts afresh
        EXPECT_EQ(Describe(Geometry), Case.Expected) << Case.Name;
    }
}

TEST(ParseGeoPackageGeometry, RefusesMalformedBlobs)
{
    // Offsets count from the blob's start: an 8-byte header, a 5-byte WKB header, 4-byte counts
    // and 16 bytes per xy point. With 0xFFFFFFFF points, 4294967295 × 16 = 68719476720 bytes are
    // needed. In the last case, the second part's header would start at 8 + 9 + 9 + 16 = 42.
    const struct
    {
        std::string Blob;
        std::string Message;
    } Cases[] = {
        {"XP" + GpHeader(true, 0).substr(2),
         "not a GeoPackage geometry blob (no \"GP\" at its start)"},
        {GpHeader(true, 0).substr(0, 5),
         "truncated geometry blob: header at byte 0 needs 8 bytes, 5 left"},
        {"GP\x01\x01" + std::string(20, '\0'), "GeoPackage geometry blob of version 2, not 1"},
        {GpHeader(true, 5), "GeoPackage geometry blob with the invalid envelope indicator 5"},
        {GpHeader(true, 1).substr(0, 24),
         "truncated geometry blob: envelope at byte 8 needs 32 bytes, 16 left"},
        {GpHeader(true, 0) + std::string("\x02\x02\0\0\0", 5),
         "invalid WKB byte order 2 at byte 8"},
        {GpHeader(true, 0) + TBytes(true).Wkb(2).Str(),
         "truncated geometry blob: point count at byte 13 needs 4 bytes, 0 left"},
        {GpHeader(true, 0) + TBytes(true).Wkb(2).U32(0xFFFFFFFF).F64({1, 2}).Str(),
         "truncated geometry blob: points at byte 17 needs 68719476720 bytes, 16 left"},
        {GpHeader(true, 0) + TBytes(true).Wkb(1001).F64({1, 2}).Str(),
         "truncated geometry blob: points at byte 13 needs 24 bytes, 16 left"},
        {GpHeader(true, 0) + TBytes(true).Wkb(5).U32(1).Wkb(1).F64({1, 2}).Str(),
         "a MULTILINESTRING holds a POINT"},
        {GpHeader(true, 0) + TBytes(true).Wkb(1005).U32(1).Wkb(2).U32(1).F64({1, 2}).Str(),
         "a MULTILINESTRING holds a line of other dimensions"},
        {GpHeader(true, 0) + TBytes(true).Wkb(5).U32(2).Wkb(2).U32(1).F64({1, 2}).Str(),
         "truncated geometry blob: WKB header at byte 42 needs 5 bytes, 0 left"},
    };
    TTableGeometry Geometry;
    for (const auto& Case : Cases)
        EXPECT_THAT([&] { ParseGeoPackageGeometry(Case.Blob, Geometry); },
                    ThrowsMessage<EGeometryError>(StrEq(Case.Message)))
            << Case.Message;
}

// ---- Well-known text ------------------------------------------------------------------------

TEST(ParseWkt, ReadsPointsLinesAndMultiLines)
{
    // The first case reads back as written. The others show case-insensitive keywords, Z written
    // apart or joined, Z inferred from three coordinates, signs, exponents, leading points and any
    // whitespace. They also show M values dropped, an SRID prefix ignored and empty parts skipped
    // in a multi line.
    const struct
    {
        std::string Text;
        std::string Expected;
    } Cases[] = {
        {"LINESTRING Z (400000.5 100000.25 12.5, 400010 100020 -3)",
         "LINESTRING Z (400000.5 100000.25 12.5, 400010 100020 -3)"},
        {"LINESTRING (1 2, 3 4)", "LINESTRING (1 2, 3 4)"},
        {"linestring z(1 2 3,4 5 6)", "LINESTRING Z (1 2 3, 4 5 6)"},
        {"LINESTRINGZ (1 2 3, 4 5 6)", "LINESTRING Z (1 2 3, 4 5 6)"},
        {"LINESTRING (1 2 3, 4 5 6)", "LINESTRING Z (1 2 3, 4 5 6)"},
        {"  LINESTRING\t( -1.5e3  +2 , .5 1E-2 )\r\n", "LINESTRING (-1500 2, 0.5 0.01)"},
        {"LINESTRING M (1 2 9, 3 4 9)", "LINESTRING (1 2, 3 4)"},
        {"LINESTRING ZM (1 2 3 9, 4 5 6 9)", "LINESTRING Z (1 2 3, 4 5 6)"},
        {"POINT Z (1 2 3)", "POINT Z (1 2 3)"},
        {"POINT(1 2)", "POINT (1 2)"},
        {"SRID=27700;POINT (1 2)", "POINT (1 2)"},
        {"MULTILINESTRING ((1 2, 3 4), (5 6, 7 8, 9 10))",
         "MULTILINESTRING ((1 2, 3 4), (5 6, 7 8, 9 10))"},
        {"MULTILINESTRING Z ((1 2 3, 4 5 6), EMPTY, (7 8 9, 1 2 3))",
         "MULTILINESTRING Z ((1 2 3, 4 5 6), (7 8 9, 1 2 3))"},
        {"LINESTRING EMPTY", "EMPTY"},
        {"POINT Z EMPTY", "EMPTY"},
        {"MULTILINESTRING (EMPTY)", "EMPTY"},
        {"POLYGON ((0 0, 1 0, 1 1, 0 0))", "OTHER POLYGON"},
        {"multipolygon z (((0 0 0, 1 0 0, 1 1 0, 0 0 0)))", "OTHER MULTIPOLYGON"},
    };
    TTableGeometry Geometry;
    for (const auto& Case : Cases)
    {
        ParseWkt(Case.Text, Geometry);
        EXPECT_EQ(Describe(Geometry), Case.Expected) << Case.Text;
    }
}

TEST(ParseWkt, RefusesMalformedText)
{
    // Character positions count from 1 at the point of the error. A number followed by letters is
    // refused at its first character, and nan does not count as a number. The long text appears as
    // its first 60 characters and "...", while its error lies at character 94 (12 + 80 digits, a
    // space, then x).
    const struct
    {
        std::string Text;
        std::string Message;
    } Cases[] = {
        {"", "bad WKT: expected a geometry type at character 1 of \"\""},
        {"CIRCLE (1 2)",
         "bad WKT: unknown geometry type \"CIRCLE\" at character 7 of \"CIRCLE (1 2)\""},
        {"LINESTRING (1 2, 3)",
         "bad WKT: a point with 1 coordinates where the geometry has 2 at character 19 of "
         "\"LINESTRING (1 2, 3)\""},
        {"LINESTRING Z (1 2, 3 4)",
         "bad WKT: a point with 2 coordinates where the geometry has 3 at character 18 of "
         "\"LINESTRING Z (1 2, 3 4)\""},
        {"LINESTRING (1 2, 3 4",
         "bad WKT: expected \")\" at character 21 of \"LINESTRING (1 2, 3 4\""},
        {"LINESTRING (1 2, 3 4) x", "bad WKT: unexpected text after the geometry at character 23 "
                                    "of \"LINESTRING (1 2, 3 4) x\""},
        {"POINT (1 x)", "bad WKT: expected a number at character 10 of \"POINT (1 x)\""},
        {"POINT (1 2x)", "bad WKT: expected a number at character 10 of \"POINT (1 2x)\""},
        {"POINT (nan 1)", "bad WKT: expected a number at character 8 of \"POINT (nan 1)\""},
        {"POINT (1 2 3 4 5)",
         "bad WKT: more than 4 coordinates in a point at character 16 of \"POINT (1 2 3 4 5)\""},
        {"POINT ()", "bad WKT: a point with 0 coordinates at character 8 of \"POINT ()\""},
        {"POINT Q (1 2)", "bad WKT: unexpected word \"Q\" at character 7 of \"POINT Q (1 2)\""},
        {"MULTILINESTRING (1 2, 3 4)",
         "bad WKT: expected \"(\" at character 18 of \"MULTILINESTRING (1 2, 3 4)\""},
        {"SRID=27700 POINT (1 2)",
         "bad WKT: \"SRID=\" without \";\" at character 1 of \"SRID=27700 POINT (1 2)\""},
        {"LINESTRING (" + std::string(80, '1') + " x)",
         "bad WKT: expected a number at character 94 of \"LINESTRING (" + std::string(48, '1') +
             "...\""},
    };
    TTableGeometry Geometry;
    for (const auto& Case : Cases)
        EXPECT_THAT([&] { ParseWkt(Case.Text, Geometry); },
                    ThrowsMessage<EGeometryError>(StrEq(Case.Message)))
            << Case.Text;
}

// ---- CSV ------------------------------------------------------------------------------------

TEST(TCsvTableReader, ReadsQuotedFieldsNullsAndWkt)
{
    const TTempFolder Folder("csv");
    const std::string File = Folder / "trn_rami_restriction.csv";
    // The text starts with a UTF-8 byte order mark and a quoted header name. It mixes CRLF and LF,
    // holds a blank line, a quoted field with line breaks and doubled quotes, and ends with a
    // record that has no line end.
    WriteBytes(File, "\xEF\xBB\xBF\"osid\",description,inclusion,note,geometry\r\n"
                     "r1,\"Turn, Restriction\",\"Buses,Heavy Goods Vehicles\",\"say \"\"hi\"\"\","
                     "\"MULTILINESTRING ((1 2, 3 4), (5 6, 7 8))\"\r\n"
                     "\r\n"
                     "r2,,\"\",\"two\nlines\r\nhere\",LINESTRING Z (1 2 3)\n"
                     "r3,\"\"\"\",x,,\n"
                     "r4,a,b,c,POINT Z (1 2 3)");
    // With no third argument, the geometry column is the one named geometry.
    const auto Table = OpenCsvTable(File, "trn_rami_restriction");
    EXPECT_EQ(Table->FileName(), File);
    EXPECT_EQ(Table->TableName(), "trn_rami_restriction");
    EXPECT_THAT(Table->Columns(),
                ElementsAre("osid", "description", "inclusion", "note", "geometry"));
    EXPECT_EQ(Table->GeometryColumn(), 4);
    EXPECT_EQ(Table->SrsId(), 0);
    // An empty unquoted field reads as NULL, while a quoted empty field is an empty string, and
    // four quotes give one quote. Row numbers count records, so the blank line is not counted.
    const std::vector<std::vector<std::string>> Rows{
        {"r1", "Turn, Restriction", "Buses,Heavy Goods Vehicles", "say \"hi\""},
        {"r2", "<null>", "", "two\nlines\r\nhere"},
        {"r3", "\"", "x", "<null>"},
        {"r4", "a", "b", "c"}};
    // A line string of one point is accepted, and an empty geometry field reads as an empty
    // geometry.
    const std::vector<std::string> Geometries{"MULTILINESTRING ((1 2, 3 4), (5 6, 7 8))",
                                              "LINESTRING Z (1 2 3)", "EMPTY", "POINT Z (1 2 3)"};
    for (std::size_t Row = 0; Row < Rows.size(); ++Row)
    {
        ASSERT_TRUE(Table->Next());
        EXPECT_EQ(Table->RowNumber(), static_cast<std::int64_t>(Row + 1));
        EXPECT_EQ(RowTexts(*Table), Rows[Row]) << Row;
        EXPECT_EQ(Describe(Table->Geometry()), Geometries[Row]);
    }
    // Column indexes outside the header, whether below 0 or past the last, read as NULL.
    EXPECT_TRUE(Table->IsNull(-1));
    EXPECT_TRUE(Table->IsNull(5));
    EXPECT_FALSE(Table->Next());
    // After the last record, BytesRead has reached the file size, byte order mark included.
    EXPECT_EQ(Table->BytesRead(), Table->SizeHint());
    EXPECT_EQ(Table->SizeHint(), std::filesystem::file_size(File));

    // Another geometry column name; a table without one.
    WriteBytes(File, "osid,wkt\na,POINT (1 2)\n");
    // The third argument names the geometry column, matched here in another case ("WKT" against
    // "wkt").
    const auto Named = OpenCsvTable(File, "t", "WKT");
    EXPECT_EQ(Named->GeometryColumn(), 1);
    ASSERT_TRUE(Named->Next());
    EXPECT_EQ(Describe(Named->Geometry()), "POINT (1 2)");
    // Without that argument no column is taken as geometry, so "wkt" stays an attribute and
    // Geometry is empty.
    const auto Plain = OpenCsvTable(File, "t");
    EXPECT_EQ(Plain->GeometryColumn(), -1);
    ASSERT_TRUE(Plain->Next());
    EXPECT_EQ(Describe(Plain->Geometry()), "EMPTY");
}

// Records longer than the read buffer, and quotes, line breaks and field ends on both sides of
// every block boundary.
TEST(TCsvTableReader, ReadsRecordsAcrossReadBlocks)
{
    const TTempFolder Folder("csv");
    const std::string File = Folder / "big.csv";
    std::string Text = "osid,note,geometry\n";
    std::vector<std::string> Notes;
    // 40000 rows of short records make records cross block boundaries at many different positions.
    for (int Row = 0; Row < 40000; ++Row)
    {
        // Note lengths run from 0 to 96, with one letter per row. For example, row 5 gives 39595 %
        // 97 = 19 letters 'f'.
        std::string Note(static_cast<std::size_t>(Row * 7919 % 97), 'a' + Row % 26);
        // Each note holds a quote, a line break or a comma in its middle, which only quoting keeps
        // inside the field.
        Note.insert(Note.size() / 2, Row % 3 == 0 ? "\"" : Row % 3 == 1 ? "\n" : ",");
        // Row 20000 gets a note of 3 MiB of x, two quotes and 1 MiB of y, so the quoted field
        // holds four quote characters there.
        if (Row == 20000)
            Note = std::string(3 << 20, 'x') + "\"\"" + std::string(1 << 20, 'y');
        Notes.push_back(Note);
        std::string QuotedNote;
        // Quotes are doubled inside the quoted field, as CSV requires.
        for (const char C : Note)
            QuotedNote += C == '"' ? std::string("\"\"") : std::string(1, C);
        // Even rows end with CRLF and odd rows with LF. The geometry's first x is the row number,
        // so a shifted row shows up.
        Text += std::to_string(Row) + ",\"" + QuotedNote + "\",\"LINESTRING (" +
                std::to_string(Row) + " 1, 2 3)\"" + (Row % 2 == 0 ? "\r\n" : "\n");
    }
    WriteBytes(File, Text);

    const auto Table = OpenCsvTable(File, "big");
    std::int64_t Rows = 0;
    while (Table->Next())
    {
        const auto Row = static_cast<std::size_t>(Rows++);
        ASSERT_EQ(Table->Text(0), std::to_string(Row));
        // ASSERT stops at the first mismatch instead of reporting thousands of them.
        ASSERT_EQ(Table->Text(1), Notes[Row]) << Row;
        ASSERT_EQ(Describe(Table->Geometry()), "LINESTRING (" + std::to_string(Row) + " 1, 2 3)");
    }
    EXPECT_EQ(Rows, 40000);
    // BytesRead counts every byte of the text written.
    EXPECT_EQ(Table->BytesRead(), Text.size());
}

TEST(TCsvTableReader, ErrorsNameFileTableLineAndOsid)
{
    const TTempFolder Folder("csv");
    const std::string File = Folder / "links.csv";
    // Every message names the file and the table. Record errors add the line and, where the record
    // has one, its osid.
    const std::string At = File + ", table trn_ntwk_roadlink, ";
    const struct
    {
        std::string Text;
        std::string Message;
    } Cases[] = {
        {"osid,name,geometry\na1,x,\nb2,\"two\nlines\",extra,\n",
         At + "line 3 (osid b2): 4 fields where the header has 3"},
        {"name,osid,geometry\nx,a1,\ny\n", At + "line 3: 1 field where the header has 3"},
        {"osid,name,geometry\na1,x,\nb2,\"cut off", At + "line 3 (osid b2): truncated row: a "
                                                         "quoted field is not closed at the end of "
                                                         "the file"},
        {"osid,name,geometry\n\"a1\"x,y,\n",
         At + "line 2 (osid a1): text after the closing quote of field 1"},
        {"osid,name,geometry\na1,x,\"LINESTRING (1 2, 3)\"\n",
         At + "line 2 (osid a1), column geometry: bad WKT: a point with 1 coordinates where the "
              "geometry has 2 at character 19 of \"LINESTRING (1 2, 3)\""},
        {"", File + ", table trn_ntwk_roadlink: no header row"},
        {"\n\r\n", File + ", table trn_ntwk_roadlink: no header row"},
    };
    for (const auto& Case : Cases)
        EXPECT_THAT(
            [&]
            {
                // Each case rewrites the same file before opening it, inside the checked call.
                WriteBytes(File, Case.Text);
                const auto Table = OpenCsvTable(File, "trn_ntwk_roadlink");
                // Geometry is called on each row so that bad WKT in the geometry field is parsed
                // and reported as well.
                while (Table->Next())
                    Table->Geometry();
            },
            ThrowsMessage<ETableError>(StrEq(Case.Message)))
            << Case.Text;

    const std::string Missing = Folder / "missing.csv";
    // A missing CSV file is reported in the same words as a file stream's open error, but as an
    // ETableError.
    EXPECT_THAT([&] { OpenCsvTable(Missing, "trn_ntwk_roadlink"); },
                ThrowsMessage<ETableError>(
                    StrEq("Cannot open file \"" + Missing + "\". No such file or directory")));
    // A folder is refused with its own message naming it.
    EXPECT_THAT(
        [&] { OpenCsvTable(Folder.Path().string(), "trn_ntwk_roadlink"); },
        ThrowsMessage<ETableError>(StrEq(Folder.Path().string() + ": a folder, not a CSV file")));
}
} // namespace
} // namespace hexmoor
