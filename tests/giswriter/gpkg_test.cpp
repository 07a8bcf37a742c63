// SPDX-License-Identifier: MIT
// The GeoPackage writer: column types, values, geometry blobs decoded at their offsets, the
// z flag, the spatial index, the turn tables and a table of texts, read back with the sqlite3
// shell, GDAL's validator and ogrinfo; records through the writer thread in order, and its
// failures.
#include "giswriter/kelvo_giswriter_gpkg.h"
#include "giswriter/reopen_helpers.h"
#include "support/kelvo_io.h"

#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
using namespace hexmoor::testing;
using test_support::TTempFolder;
using ::testing::HasSubstr;

const std::string Validator = "/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_gpkg.py";

// What the sqlite3 shell prints for Sql on the file (one line per row, values separated by |).
std::string Query(const std::string& File, const std::string& Sql)
{
    const CommandResult result =
        RunCommand("sqlite3 -readonly " + Quoted(File) + " \"" + Sql + "\"");
    EXPECT_EQ(result.Status, 0) << result.Output;
    return result.Output;
}

// The bytes of a blob that the shell printed with hex().
std::string FromHex(const std::string& Hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < Hex.size() && Hex[i] != '\n'; i += 2)
        bytes.push_back(static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TFloatPointArrayEx Points(std::vector<TFloatPoint> List)
{
    TFloatPointArrayEx Result;
    Result.Count = static_cast<std::int32_t>(List.size());
    Result.Pnt = std::move(List);
    return Result;
}

// A layer of every field type: a line with heights, a line without, a record without geometry.
std::string WriteSampleLayer(const TTempFolder& Folder)
{
    TGISWriterGPKG writer;
    writer.FileName = Folder / "roads";
    writer.epsg = EPSG_BNG;
    writer.StartHeader(8, otPline);
    writer.AddField("Name", gfChar, 10, 0);
    writer.AddField("Count", gfInteger, 0, 0);
    writer.AddField("Small", gfSmallInt, 0, 0);
    writer.AddField("Toid", gfDecimal, 16, 0);
    writer.AddField("Length", gfDecimal, 8, 2);
    writer.AddField("Ratio", gfFloat, 0, 0);
    writer.AddField("Open", gfLogical, 0, 0);
    writer.AddField("Day", gfDate, 0, 0);

    TFloatPointArrayEx first = Points({{400000.5, 100000.25}, {400010, 100020}, {399990, 100005}});
    const double heights[] = {12.5, 14, 9.75};
    writer.AddObject(1, false, "\"Lôn \"\"Goch\"\"\",42,-7,4000000025307326,123.45,0.5,T,20240229");
    writer.SetSectionHeights(heights);
    writer.AddSection(0, first);
    TFloatPointArrayEx second = Points({{1, 2}, {3, 4}});
    writer.AddObject(1, false, "\"\",+3,0,5000005318704287,0,-1.25,F,20000101");
    writer.AddSection(0, second);
    writer.AddObject(0, false, "\"none\",,,,,,,");
    writer.Close();
    EXPECT_EQ(writer.WrittenRecords(), 3);
    EXPECT_EQ(OpenFilesIn(Folder.Path()), 0);
    return writer.FileName + ".gpkg";
}

TEST(TGISWriterGPKG, ColumnTypesValuesAndHeader)
{
    TTempFolder folder;
    const std::string file = WriteSampleLayer(folder);
    EXPECT_EQ(Query(file, "PRAGMA application_id; PRAGMA user_version"), "1196444487\n10300\n");
    EXPECT_EQ(Query(file, "SELECT name || ' ' || type FROM pragma_table_info('roads')"),
              "fid INTEGER\ngeom LINESTRING\nName TEXT(10)\nCount INTEGER\nSmall SMALLINT\n"
              "Toid INTEGER\nLength REAL\nRatio REAL\nOpen BOOLEAN\nDay DATE\n");
    EXPECT_EQ(Query(file, "SELECT fid, Name, Count, Small, Toid, Length, Ratio, Open, Day, "
                          "typeof(Toid), typeof(Length), geom IS NULL FROM roads ORDER BY fid"),
              "1|Lôn \"Goch\"|42|-7|4000000025307326|123.45|0.5|1|2024-02-29|integer|real|0\n"
              "2||3|0|5000005318704287|0.0|-1.25|0|2000-01-01|integer|real|0\n"
              "3|none||||||||null|null|1\n");
    // Some records have heights, some not: z is optional. The extent covers both lines.
    EXPECT_EQ(Query(file, "SELECT geometry_type_name, srs_id, z, m FROM gpkg_geometry_columns"),
              "LINESTRING|27700|2|0\n");
    EXPECT_EQ(Query(file, "SELECT data_type, min_x, min_y, max_x, max_y, srs_id FROM "
                          "gpkg_contents"),
              "features|1.0|2.0|400010.0|100020.0|27700\n");
    EXPECT_THAT(Query(file, "SELECT organization, definition FROM gpkg_spatial_ref_sys WHERE "
                            "srs_id = 27700"),
                HasSubstr("EPSG|PROJCS[\"OSGB36 / British National Grid\""));

    const CommandResult valid =
        RunCommand("python3 " + Validator + " --extra --warning-as-error " + Quoted(file));
    EXPECT_EQ(valid.Status, 0) << valid.Output;
    EXPECT_EQ(valid.Output, "");
    const CommandResult info = RunCommand("ogrinfo -ro -al -q " + Quoted(file));
    EXPECT_THAT(info.Output, HasSubstr("LINESTRING Z (400000.5 100000.25 12.5,400010 100020 14,"
                                       "399990 100005 9.75)"));
    EXPECT_THAT(info.Output, HasSubstr("LINESTRING (1 2,3 4)"));
    EXPECT_THAT(info.Output, HasSubstr("Name (String) = Lôn \"Goch\""));
}

TEST(TGISWriterGPKG, GeometryBlobsAtTheirOffsets)
{
    TTempFolder folder;
    const std::string file = WriteSampleLayer(folder);
    struct TCase
    {
        int Fid;
        std::uint8_t Flags;           // little-endian, envelope xyz (0x05) or xy (0x03)
        std::size_t Envelope;         // doubles in the envelope
        std::uint32_t WkbType;        // ISO: 1002 LineString Z, 2 LineString
        std::vector<double> Expected; // envelope, then the points
    };
    const TCase cases[] = {
        {1,
         0x05,
         6,
         1002,
         {399990, 400010, 100000.25, 100020, 9.75, 14, 400000.5, 100000.25, 12.5, 400010, 100020,
          14, 399990, 100005, 9.75}},
        {2, 0x03, 4, 2, {1, 3, 2, 4, 1, 2, 3, 4}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Fid);
        const std::string blob = FromHex(
            Query(file, "SELECT hex(geom) FROM roads WHERE fid = " + std::to_string(c.Fid)));
        ASSERT_GE(blob.size(), 8u);
        EXPECT_EQ(blob.substr(0, 3), std::string("GP\0", 3));
        EXPECT_EQ(Byte(blob, 3), c.Flags);
        EXPECT_EQ(LE32(blob, 4), 27700u);
        const std::size_t wkb = 8 + 8 * c.Envelope;
        EXPECT_EQ(Byte(blob, wkb), 1);
        EXPECT_EQ(LE32(blob, wkb + 1), c.WkbType);
        const std::size_t points = (c.Expected.size() - c.Envelope) / (c.WkbType > 1000 ? 3 : 2);
        EXPECT_EQ(LE32(blob, wkb + 5), points);
        ASSERT_EQ(blob.size(), wkb + 9 + 8 * (c.Expected.size() - c.Envelope));
        std::vector<double> values;
        for (std::size_t i = 0; i < c.Envelope; ++i)
            values.push_back(LEDouble(blob, 8 + 8 * i));
        for (std::size_t i = 0; i < c.Expected.size() - c.Envelope; ++i)
            values.push_back(LEDouble(blob, wkb + 9 + 8 * i));
        EXPECT_EQ(values, c.Expected);
    }
}

TEST(TGISWriterGPKG, SpatialIndexHoldsEveryGeometry)
{
    TTempFolder folder;
    const std::string file = WriteSampleLayer(folder);
    EXPECT_EQ(Query(file, "SELECT rtreecheck('rtree_roads_geom')"), "ok\n");
    // Bounds as 32-bit floats, rounded outwards.
    EXPECT_EQ(Query(file, "SELECT id, CASE id WHEN 1 THEN minx <= 399990 AND maxx >= 400010 AND "
                          "miny <= 100000.25 AND maxy >= 100020 AND maxx - minx < 20.1 ELSE "
                          "minx = 1 AND maxx = 3 AND miny = 2 AND maxy = 4 END "
                          "FROM rtree_roads_geom ORDER BY id"),
              "1|1\n2|1\n");
    EXPECT_EQ(Query(file, "SELECT extension_name, scope FROM gpkg_extensions WHERE "
                          "table_name = 'roads' AND column_name = 'geom'"),
              "gpkg_rtree_index|write-only\n");
    EXPECT_EQ(Query(file, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                          "name LIKE 'rtree_roads_geom_%'"),
              "6\n");
}

// Enough records for a tree of three levels: the index passes SQLite's own check and a window
// finds exactly the records whose boxes meet it.
TEST(TGISWriterGPKG, SpatialIndexOfThreeLevelsAnswersWindows)
{
    TTempFolder folder;
    TGISWriterGPKG writer;
    writer.FileName = folder / "grid";
    writer.epsg = EPSG_BNG;
    writer.StartHeader(1, otPline);
    writer.AddField("N", gfInteger, 0, 0);
    constexpr int Count = 3000; // more than 51 * 51 cells of two levels
    for (int i = 0; i < Count; ++i)
    {
        const double x = 100000 + (i * 7919 % 60) * 10.0, y = 200000 + (i / 60) * 10.0;
        TFloatPointArrayEx line = Points({{x, y}, {x + 5, y + 5}});
        writer.AddObject(1, false, std::to_string(i));
        writer.AddSection(0, line);
    }
    writer.Close();
    const std::string file = writer.FileName + ".gpkg";
    EXPECT_EQ(Query(file, "SELECT rtreecheck('rtree_grid_geom')"), "ok\n");
    EXPECT_EQ(Query(file, "SELECT count(*) FROM rtree_grid_geom"), std::to_string(Count) + "\n");
    struct TWindow
    {
        double MinX, MinY, MaxX, MaxY;
    };
    for (const TWindow& w : {TWindow{100002, 200002, 100021, 200013}, TWindow{0, 0, 1, 1},
                             TWindow{100300, 200100, 100300, 200100}})
    {
        int expected = 0;
        for (int i = 0; i < Count; ++i)
        {
            const double x = 100000 + (i * 7919 % 60) * 10.0, y = 200000 + (i / 60) * 10.0;
            expected += x <= w.MaxX && x + 5 >= w.MinX && y <= w.MaxY && y + 5 >= w.MinY;
        }
        const std::string where =
            "maxx >= " + std::to_string(w.MinX) + " AND minx <= " + std::to_string(w.MaxX) +
            " AND maxy >= " + std::to_string(w.MinY) + " AND miny <= " + std::to_string(w.MaxY);
        EXPECT_EQ(Query(file, "SELECT count(*) FROM rtree_grid_geom WHERE " + where),
                  std::to_string(expected) + "\n");
    }
    EXPECT_EQ(Query(file, "SELECT z FROM gpkg_geometry_columns"), "0\n");
}

// The turns in order, and turn_records leading from each to the layer's rows, found by the text
// of the record column (an integer column here), in the order of travel; the relation is
// declared for the related tables extension, which GDAL's validator checks. A record the layer
// does not hold is refused, naming it.
TEST(TGISWriterGPKG, TurnTablesRowsInOrderWithTheirRecords)
{
    TTempFolder folder;
    const std::string file = WriteSampleLayer(folder);
    TGeoPackageTurnTable turns(file, "roads", "Toid");
    const std::string_view first[] = {"4000000025307326", "5000005318704287"};
    const std::string_view second[] = {"5000005318704287", "4000000025307326", "5000005318704287"};
    turns.AddRow(0, first);
    turns.AddRow(5, second);
    turns.Close();
    EXPECT_EQ(Query(file, "SELECT kind, seq, records FROM turns ORDER BY fid"),
              "0|1|4000000025307326 5000005318704287\n"
              "5|2|5000005318704287 4000000025307326 5000005318704287\n");
    EXPECT_EQ(Query(file, "SELECT base_id, position, related_id FROM turn_records ORDER BY fid"),
              "1|1|1\n1|2|2\n2|1|2\n2|2|1\n2|3|2\n");
    EXPECT_EQ(Query(file, "SELECT table_name FROM gpkg_contents WHERE data_type = 'attributes' "
                          "ORDER BY table_name"),
              "turn_records\nturns\n");
    EXPECT_EQ(Query(file, "SELECT base_table_name, base_primary_column, related_table_name, "
                          "related_primary_column, relation_name, mapping_table_name FROM "
                          "gpkgext_relations"),
              "turns|fid|roads|fid|features|turn_records\n");
    const CommandResult valid =
        RunCommand("python3 " + Validator + " --extra --warning-as-error " + Quoted(file));
    EXPECT_EQ(valid.Status, 0) << valid.Output;
    EXPECT_EQ(valid.Output, "");
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);

    TTempFolder other;
    const std::string missingFile = WriteSampleLayer(other);
    TGeoPackageTurnTable missing(missingFile, "roads", "Toid");
    const std::string_view unknown[] = {"4000000025307326", "7"};
    missing.AddRow(0, unknown);
    EXPECT_THAT([&] { missing.Close(); },
                ::testing::ThrowsMessage<EWriteError>(::testing::StrEq(
                    "Cannot write the GeoPackage \"" + missingFile +
                    "\" (turn_records): turn 1 names the record 7, which roads does not hold")));
}

// A table of texts beside the layer: its rows as given (quotes and empty texts kept), listed as
// attributes, accepted by GDAL's validator.
TEST(TGISWriterGPKG, TextTableRowsAsGiven)
{
    TTempFolder folder;
    const std::string file = WriteSampleLayer(folder);
    const std::string_view columns[] = {"TOID", "osid"};
    TGeoPackageTextTable table(file, "identifiers", "it's a description", columns);
    const std::string_view first[] = {"5000005318704287_1", "f7a6'eef8"};
    const std::string_view second[] = {"4000000025307326", ""};
    table.AddRow(first);
    table.AddRow(second);
    table.Close();
    EXPECT_EQ(Query(file, "SELECT fid, TOID, osid FROM identifiers ORDER BY fid"),
              "1|5000005318704287_1|f7a6'eef8\n2|4000000025307326|\n");
    EXPECT_EQ(Query(file, "SELECT data_type, description FROM gpkg_contents WHERE table_name = "
                          "'identifiers'"),
              "attributes|it's a description\n");
    const CommandResult valid =
        RunCommand("python3 " + Validator + " --extra --warning-as-error " + Quoted(file));
    EXPECT_EQ(valid.Status, 0) << valid.Output;
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
}

TEST(TGISWriterGPKG, RefusesWhatItCannotHoldAndDropRemovesTheFile)
{
    TTempFolder folder;
    {
        TGISWriterGPKG writer;
        writer.FileName = folder / "regions";
        EXPECT_THROW(writer.StartHeader(1, otRegion), EGISWriterError);
    }
    TGISWriterGPKG writer;
    writer.FileName = folder / "lines";
    writer.epsg = EPSG_BNG;
    writer.StartHeader(1, otPline);
    writer.AddField("Count", gfInteger, 0, 0);
    EXPECT_TRUE(std::filesystem::exists(writer.FileName + ".gpkg"));
    EXPECT_THAT([&] { writer.AddObject(2, false, "1"); },
                ::testing::ThrowsMessage<EGISWriterError>(::testing::StartsWith(
                    "A GeoPackage line takes one part; this object has 2 (")));
    EXPECT_THAT([&] { writer.AddObject(0, false, "x"); },
                ::testing::ThrowsMessage<EGISWriterError>(
                    HasSubstr("Value \"x\" of the number field Count is no number (")));
    writer.Drop();
    EXPECT_FALSE(std::filesystem::exists(writer.FileName + ".gpkg"));
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
    // A GeoPackage has no size limit of its own.
    EXPECT_FALSE(writer.FileIsFull());
}

// The hex() of X and Y as little-endian doubles: a point at the end of a geometry blob.
std::string PointHex(double X, double Y)
{
    std::string hex;
    for (const double value : {X, Y})
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i)
        {
            char text[3];
            std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(bits >> (8 * i)) & 0xFF);
            hex += text;
        }
    }
    return hex;
}

// Many more records than the writer thread's ring holds, of every object kind, with texts and
// lines larger than the ring keeps (every few records, so that they meet reused slots): each
// record comes back in its place with its values and geometry, and the spatial index holds
// those with geometry.
TEST(TGISWriterGPKG, RecordsComeBackInOrderThroughTheWriterThread)
{
    constexpr int Count = 3000;
    for (const TObjectTypes kind : {otPline, otPoint, otNone})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        TTempFolder folder;
        TGISWriterGPKG writer;
        writer.FileName = folder / "ring";
        writer.epsg = EPSG_BNG;
        writer.StartHeader(4, kind);
        writer.AddField("N", gfInteger, 0, 0);
        writer.AddField("Name", gfChar, 40, 0);
        writer.AddField("Length", gfDecimal, 8, 2);
        writer.AddField("Day", gfDate, 0, 0);
        std::string expected;
        int withGeometry = 0;
        for (int i = 0; i < Count; ++i)
        {
            const std::string name = i % 97 == 0
                                         ? std::string(5000 + i, static_cast<char>('a' + i % 26))
                                         : "road " + std::to_string(i);
            char day[16];
            std::snprintf(day, sizeof day, "202402%02d", i % 28 + 1);
            const std::string values = (i % 11 == 0 ? "" : std::to_string(i)) + ",\"" + name +
                                       "\"," + std::to_string(i) + ".25," + day;
            const double x = 400000 + i, y = 100000 + (i % 50);
            std::string geometry = "|"; // length and last point of the blob; none
            if (kind == otPoint)
            {
                writer.AddPoint(x, y, values);
                geometry = "29|" + PointHex(x, y);
            }
            else if (kind == otPline && i % 5 != 0)
            {
                const int points = i % 250 == 1 ? 20000 : 2 + i % 7;
                TFloatPointArrayEx line;
                for (int j = 0; j < points; ++j)
                    line.Pnt.push_back({x + j, y - j * 0.5});
                line.Count = points;
                writer.AddObject(1, false, values);
                writer.AddSection(0, line);
                geometry = std::to_string(49 + 16 * points) + "|" +
                           PointHex(x + points - 1, y - (points - 1) * 0.5);
            }
            else
                writer.AddObject(0, false, values);
            withGeometry += geometry != "|";
            expected += std::to_string(i + 1) + "|" + (i % 11 == 0 ? "" : std::to_string(i)) + "|" +
                        std::to_string(name.size()) + "|" + name.substr(0, 12) + "|" +
                        std::to_string(i) + ".25|2024-02-" + std::string(day + 6) + "|" + geometry +
                        "\n";
        }
        writer.Close();
        EXPECT_EQ(writer.WrittenRecords(), Count);
        EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
        const std::string file = writer.FileName + ".gpkg";
        const std::string geometry =
            kind == otNone ? "'', ''" : "length(geom), hex(substr(geom, -16))";
        EXPECT_EQ(Query(file, "SELECT fid, N, length(Name), substr(Name, 1, 12), printf('%.2f', "
                              "Length), Day, " +
                                  geometry + " FROM ring ORDER BY fid"),
                  expected);
        if (kind != otNone)
        {
            EXPECT_EQ(Query(file, "SELECT rtreecheck('rtree_ring_geom')"), "ok\n");
            // Each box under the fid of its record: the record's first x is 400000 + fid - 1.
            EXPECT_EQ(Query(file, "SELECT count(*) FROM rtree_ring_geom"),
                      std::to_string(withGeometry) + "\n");
            EXPECT_EQ(Query(file, "SELECT count(*) FROM rtree_ring_geom WHERE minx = 399999 + id"),
                      std::to_string(withGeometry) + "\n");
        }
    }
}

// The disk runs full at Pages pages in every database opened meanwhile: a page limit set on
// each new connection (SQLite's max_page_count) makes the insert that needs a page more fail as
// on a full disk.
class TFullDisk
{
public:
    explicit TFullDisk(int Pages)
    {
        FPages = Pages;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Limit));
    }
    ~TFullDisk() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Limit)); }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

private:
    static int Limit(sqlite3* Db, const char** /*Error*/, const sqlite3_api_routines* /*Api*/)
    {
        const std::string Sql = "PRAGMA max_page_count = " + std::to_string(FPages);
        return sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr);
    }
    static inline int FPages = 0;
};

// An insert fails on the writer thread (record 10, whose text needs more pages than the disk
// has left): the failure, naming the file and the record, ends the layer at the next record
// sent, or at Close when none follows; Drop then removes the file. A layer dropped while
// records are still on their way stops as well.
TEST(TGISWriterGPKG, FailedInsertEndsTheLayerNamingFileAndRecord)
{
    enum TEnd
    {
        FailsAtClose,     // record 10 is the last one
        FailsAtALaterOne, // records keep coming after record 10
        DroppedInFlight   // no failure: the layer is dropped with records still queued
    };
    for (const TEnd end : {FailsAtClose, FailsAtALaterOne, DroppedInFlight})
    {
        SCOPED_TRACE(static_cast<int>(end));
        TTempFolder folder;
        const TFullDisk disk(end == DroppedInFlight ? 0 : 64); // 0: no limit
        TGISWriterGPKG writer;
        writer.FileName = folder / "full";
        writer.StartHeader(2, otPline);
        writer.AddField("N", gfInteger, 0, 0);
        writer.AddField("Name", gfChar, 0, 0);
        TFloatPointArrayEx line = Points({{1, 2}, {3, 4}});
        const auto send = [&](int N)
        {
            const std::string name = N == 10 ? std::string(1 << 20, 'x') : "small";
            writer.AddObject(1, false, std::to_string(N) + ",\"" + name + "\"");
            writer.AddSection(0, line);
        };
        const std::string message = "Cannot write the GeoPackage \"" + writer.FileName +
                                    ".gpkg\" (record 10): " + "database or disk is full";
        if (end == FailsAtClose)
        {
            for (int n = 1; n <= 10; ++n)
                send(n);
            EXPECT_THAT([&] { writer.Close(); },
                        ::testing::ThrowsMessage<EWriteError>(::testing::StrEq(message)));
        }
        else if (end == FailsAtALaterOne)
        {
            // However fast the thread is, a later record meets the failure: in the ring,
            // or while it waits for room.
            EXPECT_THAT(
                [&]
                {
                    for (int n = 1; n <= 100000; ++n)
                        send(n);
                },
                ::testing::ThrowsMessage<EWriteError>(::testing::StrEq(message)));
            EXPECT_THROW(writer.Close(), EWriteError);
        }
        else
        {
            for (int n = 1; n <= 3000; ++n)
                send(n);
        }
        writer.Drop();
        EXPECT_FALSE(std::filesystem::exists(writer.FileName + ".gpkg"));
        EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
    }
}

TEST(TGISWriterGPKG, FactoryHandsItOut)
{
    const auto writer = TGISWriter::GetGISObject(gfGPKG);
    EXPECT_EQ(writer->Format(), gfGPKG);
    EXPECT_NE(dynamic_cast<TGISWriterGPKG*>(writer.get()), nullptr);
}
} // namespace
} // namespace hexmoor
