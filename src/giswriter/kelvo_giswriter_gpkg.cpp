// SPDX-License-Identifier: MIT
#include "giswriter/kelvo_giswriter_gpkg.h"

#include "support/kelvo_io.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>

namespace hexmoor
{
namespace
{
constexpr std::uint16_t UTF8CodePage = 65001;
// "GPKG" in the application id of the database header, and version 1.3.0 in its user version.
constexpr std::int32_t GeoPackageApplicationId = 0x47504B47;
constexpr std::int32_t GeoPackageVersion = 10300;

constexpr std::string_view GeometryColumn = "geom";

// ISO WKB type codes; + 1000 for the Z variant.
constexpr std::uint32_t WkbPoint = 1;
constexpr std::uint32_t WkbLineString = 2;
constexpr std::uint32_t WkbZ = 1000;

// Geometry blob: the GeoPackage header, then ISO WKB, all little-endian.
//   0  'G' 'P'
//   2  version 0
//   3  flags: bit 0 byte order (1: little-endian), bits 1-3 envelope (0 none, 1 xy, 2 xyz)
//   4  srs_id (int32)
//   8  envelope: minx maxx miny maxy [minz maxz] (doubles)
//   .. WKB: byte order 1, type (uint32), point count (uint32, lines only), points x y [z]
constexpr std::size_t HeaderSize = 8;
constexpr std::uint8_t FlagLittleEndian = 0x01;
constexpr std::uint8_t FlagEmpty = 0x10;
constexpr int EnvelopeShift = 1;

constexpr std::string_view WktBNG =
    "PROJCS[\"OSGB36 / British National Grid\",GEOGCS[\"OSGB36\",DATUM[\"Ordnance_Survey_of_"
    "Great_Britain_1936\",SPHEROID[\"Airy 1830\",6377563.396,299.3249646,AUTHORITY[\"EPSG\","
    "\"7001\"]],AUTHORITY[\"EPSG\",\"6277\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],"
    "UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],AUTHORITY[\"EPSG\",\"4277\"]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",49],PARAMETER["
    "\"central_meridian\",-2],PARAMETER[\"scale_factor\",0.9996012717],PARAMETER[\"false_easting\","
    "400000],PARAMETER[\"false_northing\",-100000],UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],"
    "AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH],AUTHORITY[\"EPSG\",\"27700\"]]";
constexpr std::string_view WktWGS84 =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY["
    "\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\","
    "\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],AXIS[\"Latitude\","
    "NORTH],AXIS[\"Longitude\",EAST],AUTHORITY[\"EPSG\",\"4326\"]]";

// The tables every GeoPackage has, with the reference systems it must define.
constexpr const char* CoreTables = R"SQL(
CREATE TABLE gpkg_spatial_ref_sys (
  srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, organization TEXT NOT NULL,
  organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);
CREATE TABLE gpkg_contents (
  table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT UNIQUE,
  description TEXT DEFAULT '',
  last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER,
  CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id));
CREATE TABLE gpkg_geometry_columns (
  table_name TEXT NOT NULL, column_name TEXT NOT NULL, geometry_type_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL,
  CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name),
  CONSTRAINT uk_gc_table_name UNIQUE (table_name),
  CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name),
  CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id));
CREATE TABLE gpkg_extensions (
  table_name TEXT, column_name TEXT, extension_name TEXT NOT NULL, definition TEXT NOT NULL,
  scope TEXT NOT NULL, CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name));
INSERT INTO gpkg_spatial_ref_sys VALUES
  ('Undefined cartesian SRS', -1, 'NONE', -1, 'undefined', 'undefined cartesian coordinate reference system'),
  ('Undefined geographic SRS', 0, 'NONE', 0, 'undefined', 'undefined geographic coordinate reference system');
)SQL";

std::string Quoted(std::string_view Name)
{
    std::string Text = "\"";
    for (const char c : Name)
    {
        Text += c;
        if (c == '"')
            Text += '"';
    }
    return Text + "\"";
}

std::string Literal(std::string_view Text)
{
    std::string Result = "'";
    for (const char c : Text)
    {
        Result += c;
        if (c == '\'')
            Result += '\'';
    }
    return Result + "'";
}

std::string ColumnType(TGISField Field, std::uint8_t Width, std::uint8_t Decimals)
{
    switch (Field)
    {
    case gfChar:
        return Width > 0 ? "TEXT(" + std::to_string(Width) + ")" : "TEXT";
    case gfInteger:
    case gfInt64:
        return "INTEGER";
    case gfSmallInt:
        return "SMALLINT";
    case gfDecimal:
        return Decimals > 0 ? "REAL" : "INTEGER";
    case gfFloat:
        return "REAL";
    case gfDate:
        return "DATE";
    case gfLogical:
        return "BOOLEAN";
    case gfTime:
        return "TEXT(12)";
    case gfDateTime:
        return "DATETIME";
    }
    return "TEXT";
}

// The failure of an SQLite call on the file FileName, as a write error that names it.
[[noreturn]] void Fail(sqlite3* Db, const std::string& FileName, std::string_view What)
{
    const char* Reason = Db != nullptr ? sqlite3_errmsg(Db) : "out of memory";
    throw EWriteError("Cannot write the GeoPackage \"" + FileName + "\" (" + std::string(What) +
                      "): " + Reason);
}

void Execute(sqlite3* Db, const std::string& FileName, const std::string& Sql)
{
    if (sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(Db, FileName, Sql.substr(0, Sql.find_first_of("(\n")));
}

// Opens FileName (creating it when Create) for one writing session: no rollback journal, no
// waiting for the disk, nobody else reading (the file lies in the run's staging folder).
sqlite3* OpenForWriting(const std::string& FileName, bool Create)
{
    sqlite3* Db = nullptr;
    const int Flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (Create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(FileName.c_str(), &Db, Flags, nullptr) != SQLITE_OK)
    {
        const std::string Reason = Db != nullptr ? sqlite3_errmsg(Db) : "out of memory";
        sqlite3_close(Db);
        throw EWriteError("Cannot open the GeoPackage \"" + FileName + "\": " + Reason);
    }
    try
    {
        Execute(Db, FileName,
                "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -65536;");
    }
    catch (...)
    {
        sqlite3_close(Db);
        throw;
    }
    return Db;
}

sqlite3_stmt* Prepare(sqlite3* Db, const std::string& FileName, const std::string& Sql)
{
    sqlite3_stmt* Statement = nullptr;
    if (sqlite3_prepare_v3(Db, Sql.c_str(), static_cast<int>(Sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &Statement, nullptr) != SQLITE_OK)
        Fail(Db, FileName, "prepare");
    return Statement;
}

void PutUInt32(std::uint8_t* At, std::uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        At[i] = static_cast<std::uint8_t>(Value >> (8 * i));
}

void PutDouble(std::uint8_t* At, double Value)
{
    const auto Bits = std::bit_cast<std::uint64_t>(Value);
    for (int i = 0; i < 8; ++i)
        At[i] = static_cast<std::uint8_t>(Bits >> (8 * i));
}

double GetDouble(const std::uint8_t* At)
{
    std::uint64_t Bits = 0;
    for (int i = 7; i >= 0; --i)
        Bits = (Bits << 8) | At[i];
    return std::bit_cast<double>(Bits);
}

// The bounds of a geometry blob as the R-tree takes them (ST_MinX and friends: Which 0 minx,
// 1 maxx, 2 miny, 3 maxy): from the envelope, or the point of an envelope-less point. Null for
// anything else (no blob, an empty geometry, another layout).
void BlobBound(sqlite3_context* Context, int /*Count*/, sqlite3_value** Values)
{
    const int Which = static_cast<int>(reinterpret_cast<std::intptr_t>(sqlite3_user_data(Context)));
    const auto* Blob = static_cast<const std::uint8_t*>(sqlite3_value_blob(Values[0]));
    const int Size = sqlite3_value_bytes(Values[0]);
    if (Blob == nullptr || Size < static_cast<int>(HeaderSize) || Blob[0] != 'G' ||
        Blob[1] != 'P' || (Blob[3] & FlagLittleEndian) == 0 || (Blob[3] & FlagEmpty) != 0)
        return sqlite3_result_null(Context);
    const int Envelope = (Blob[3] >> EnvelopeShift) & 7;
    if (Envelope != 0)
    {
        if (Size < static_cast<int>(HeaderSize) + 32)
            return sqlite3_result_null(Context);
        return sqlite3_result_double(Context, GetDouble(Blob + HeaderSize + 8 * Which));
    }
    // A point without envelope: byte order, type, x, y.
    if (Size < static_cast<int>(HeaderSize) + 21 || Blob[HeaderSize] != 1 ||
        Blob[HeaderSize + 1] % 1000 != WkbPoint)
        return sqlite3_result_null(Context);
    sqlite3_result_double(Context, GetDouble(Blob + HeaderSize + 5 + (Which < 2 ? 0 : 8)));
}

void BlobIsEmpty(sqlite3_context* Context, int /*Count*/, sqlite3_value** Values)
{
    const auto* Blob = static_cast<const std::uint8_t*>(sqlite3_value_blob(Values[0]));
    if (Blob == nullptr || sqlite3_value_bytes(Values[0]) < static_cast<int>(HeaderSize))
        return sqlite3_result_null(Context);
    sqlite3_result_int(Context, (Blob[3] & FlagEmpty) != 0 ? 1 : 0);
}

// The functions the R-tree's triggers call, for this connection's own use of them.
void RegisterGeometryFunctions(sqlite3* Db, const std::string& FileName)
{
    const char* Names[4] = {"ST_MinX", "ST_MaxX", "ST_MinY", "ST_MaxY"};
    const int Flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    for (std::intptr_t i = 0; i < 4; ++i)
        if (sqlite3_create_function_v2(Db, Names[i], 1, Flags, reinterpret_cast<void*>(i),
                                       BlobBound, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(Db, FileName, Names[i]);
    if (sqlite3_create_function_v2(Db, "ST_IsEmpty", 1, Flags, nullptr, BlobIsEmpty, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        Fail(Db, FileName, "ST_IsEmpty");
}

// The R-tree of Table's geometry, filled from the table, then the triggers that keep it in step
// with later edits, and its row of gpkg_extensions.
std::string SpatialIndexSql(const std::string& Table)
{
    const std::string Column(GeometryColumn);
    const std::string Name = "rtree_" + Table + "_" + Column;
    const std::string T = Quoted(Table);
    const std::string C = Quoted(Column);
    const std::string R = Quoted(Name);
    const std::string Values = "VALUES (NEW.fid, ST_MinX(NEW." + C + "), ST_MaxX(NEW." + C +
                               "), ST_MinY(NEW." + C + "), ST_MaxY(NEW." + C + "))";
    const std::string Present = "(NEW." + C + " NOTNULL AND NOT ST_IsEmpty(NEW." + C + "))";
    const std::string Absent = "(NEW." + C + " ISNULL OR ST_IsEmpty(NEW." + C + "))";
    std::string Sql;
    Sql += "CREATE VIRTUAL TABLE " + R + " USING rtree(id, minx, maxx, miny, maxy);";
    Sql += "INSERT INTO " + R + " SELECT fid, ST_MinX(" + C + "), ST_MaxX(" + C + "), ST_MinY(" +
           C + "), ST_MaxY(" + C + ") FROM " + T + " WHERE " + C + " NOT NULL AND NOT ST_IsEmpty(" +
           C + ");";
    Sql += "CREATE TRIGGER " + Quoted(Name + "_insert") + " AFTER INSERT ON " + T + " WHEN " +
           Present + " BEGIN INSERT OR REPLACE INTO " + R + " " + Values + "; END;";
    Sql += "CREATE TRIGGER " + Quoted(Name + "_update1") + " AFTER UPDATE OF " + C + " ON " + T +
           " WHEN OLD.fid = NEW.fid AND " + Present + " BEGIN INSERT OR REPLACE INTO " + R + " " +
           Values + "; END;";
    Sql += "CREATE TRIGGER " + Quoted(Name + "_update2") + " AFTER UPDATE OF " + C + " ON " + T +
           " WHEN OLD.fid = NEW.fid AND " + Absent + " BEGIN DELETE FROM " + R +
           " WHERE id = OLD.fid; END;";
    Sql += "CREATE TRIGGER " + Quoted(Name + "_update3") + " AFTER UPDATE ON " + T +
           " WHEN OLD.fid != NEW.fid AND " + Present + " BEGIN DELETE FROM " + R +
           " WHERE id = OLD.fid; INSERT OR REPLACE INTO " + R + " " + Values + "; END;";
    Sql += "CREATE TRIGGER " + Quoted(Name + "_update4") + " AFTER UPDATE ON " + T +
           " WHEN OLD.fid != NEW.fid AND " + Absent + " BEGIN DELETE FROM " + R +
           " WHERE id IN (OLD.fid, NEW.fid); END;";
    Sql += "CREATE TRIGGER " + Quoted(Name + "_delete") + " AFTER DELETE ON " + T + " WHEN OLD." +
           C + " NOT NULL BEGIN DELETE FROM " + R + " WHERE id = OLD.fid; END;";
    Sql += "INSERT INTO gpkg_extensions VALUES (" + Literal(Table) + ", " + Literal(Column) +
           ", 'gpkg_rtree_index', 'http://www.geopackage.org/spec120/#extension_rtree', "
           "'write-only');";
    return Sql;
}

// Text of a number field without a leading '+', which from_chars does not take.
std::string_view NumberText(std::string_view Value)
{
    if (Value.size() > 1 && Value.front() == '+')
        Value.remove_prefix(1);
    return Value;
}
} // namespace

TGISWriterGPKG::TGISWriterGPKG()
{
    ApplyCodepage(UTF8CodePage);
    FCodepageRule = crFixed;
}

TGISWriterGPKG::~TGISWriterGPKG()
{
    CloseDatabase();
}

void TGISWriterGPKG::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    if (ObjectTypes == otRegion)
        throw EGISWriterError("A GeoPackage layer of this writer holds lines, points or no "
                              "geometry, not regions");
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    FColumns.clear();
    FRecordsWithZ = 0;
    FRecordsWithGeometry = 0;
    if (NumFields == 0)
        CreateFile();
}

void TGISWriterGPKG::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                              std::uint8_t decimals)
{
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    FColumns += ", " + Quoted(FieldName) + " " + ColumnType(Field, Width, decimals);
    if (FWrittenFields == FNumFields)
        CreateFile();
}

void TGISWriterGPKG::CreateFile()
{
    const std::string Path = FileName + ".gpkg";
    FTable = std::filesystem::path(FileName).filename().string();
    std::error_code Ignored;
    std::filesystem::remove(Path, Ignored); // a database is extended, never overwritten
    FDb = OpenForWriting(Path, true);
    RegisterGeometryFunctions(FDb, Path);

    const char* GeometryType = FObjectTypes == otPoint ? "POINT" : "LINESTRING";
    const bool Spatial = FObjectTypes != otNone;
    std::string Sql = "PRAGMA application_id = " + std::to_string(GeoPackageApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(GeoPackageVersion) +
                      "; BEGIN;" + CoreTables;
    Sql += "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84 geodetic', 4326, 'EPSG', 4326, " +
           Literal(WktWGS84) + ", 'longitude/latitude coordinates in decimal degrees on the "
                               "WGS 84 spheroid');";
    if (Spatial && epsg != 4326 && epsg > 0)
        Sql += "INSERT INTO gpkg_spatial_ref_sys VALUES (" +
               Literal(epsg == 27700 ? "OSGB36 / British National Grid"
                                     : "EPSG:" + std::to_string(epsg)) +
               ", " + std::to_string(epsg) + ", 'EPSG', " + std::to_string(epsg) + ", " +
               Literal(epsg == 27700 ? WktBNG : std::string_view(PRJ)) + ", NULL);";
    const std::string SrsId = std::to_string(epsg > 0 ? epsg : -1);
    Sql += "CREATE TABLE " + Quoted(FTable) + " (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";
    if (Spatial)
        Sql += ", " + Quoted(GeometryColumn) + " " + GeometryType;
    Sql += FColumns + ");";
    Sql += "INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES (" +
           Literal(FTable) + ", " + (Spatial ? "'features'" : "'attributes'") + ", " +
           Literal(FTable) + ", " + (Spatial ? SrsId : "NULL") + ");";
    if (Spatial)
        Sql += "INSERT INTO gpkg_geometry_columns VALUES (" + Literal(FTable) + ", " +
               Literal(GeometryColumn) + ", '" + GeometryType + "', " + SrsId + ", 0, 0);";
    Execute(FDb, Path, Sql);
    FColumns.clear();

    // INSERT INTO t (geom, field 1, ...) VALUES (?, ?, ...): the geometry is parameter 1, field
    // i parameter i + 1.
    std::string Insert = "INSERT INTO " + Quoted(FTable) + " (" + Quoted(GeometryColumn);
    std::string Parameters = "?";
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        Insert += ", " + Quoted(FFieldInfo[static_cast<std::size_t>(i)].Name);
        Parameters += ", ?";
    }
    if (!Spatial)
    {
        // An attribute table has no geometry column: parameter 1 is bound to a fid of NULL.
        Insert.replace(Insert.find(Quoted(GeometryColumn)), Quoted(GeometryColumn).size(), "fid");
    }
    FInsert = Prepare(FDb, Path, Insert + ") VALUES (" + Parameters + ")");
    FBlob.reserve(1024);
}

void TGISWriterGPKG::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    CheckRecordAllowed();
    if (FInsert == nullptr)
        throw EGISWriterError("A GeoPackage layer needs its fields declared before its first "
                              "record");
    if (FObjectTypes == otPline && NumParts > 1)
        throw EGISWriterError("A GeoPackage line takes one part; this object has " +
                              std::to_string(NumParts) + " (" + FileName + ".gpkg, record " +
                              std::to_string(FWrittenRecords + 1) + ")");
    TGISWriter::WriteObject(NumParts, Attrib);
    ParseValues(Attrib);
    BindValues();
    if (NumParts <= 0 || FObjectTypes == otNone)
    {
        FNumParts = 0; // no section follows
        sqlite3_bind_null(FInsert, 1);
        InsertRecord();
    }
}

void TGISWriterGPKG::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    const std::int32_t Count = SegList.Count;
    const double* Heights = FSectionHeights;
    if (FObjectTypes == otPoint)
    {
        if (Count != 1)
            throw EGISWriterError("A GeoPackage point object must have exactly one point; this "
                                  "one has " + std::to_string(Count) + " (" + FileName +
                                  ".gpkg)");
        WritePoint(SegList.Pnt[0].x, SegList.Pnt[0].y);
        return;
    }
    const std::int32_t Dimensions = Heights != nullptr ? 3 : 2;
    AppendGeometryHeader(WkbLineString + (Heights != nullptr ? WkbZ : 0), Dimensions);
    // Envelope (filled below), then count and points.
    const std::size_t EnvelopeAt = HeaderSize;
    const std::size_t PointsAt = FBlob.size() + 4;
    FBlob.resize(PointsAt + static_cast<std::size_t>(Count) * 8 * Dimensions);
    PutUInt32(FBlob.data() + PointsAt - 4, static_cast<std::uint32_t>(Count));
    double MinX = SegList.Pnt[0].x, MaxX = MinX, MinY = SegList.Pnt[0].y, MaxY = MinY;
    double MinZ = Heights != nullptr ? Heights[0] : 0, MaxZ = MinZ;
    std::uint8_t* At = FBlob.data() + PointsAt;
    for (std::int32_t i = 0; i < Count; ++i)
    {
        const TFloatPoint& P = SegList.Pnt[static_cast<std::size_t>(i)];
        MinX = std::min(MinX, P.x);
        MaxX = std::max(MaxX, P.x);
        MinY = std::min(MinY, P.y);
        MaxY = std::max(MaxY, P.y);
        PutDouble(At, P.x);
        PutDouble(At + 8, P.y);
        At += 16;
        if (Heights != nullptr)
        {
            MinZ = std::min(MinZ, Heights[i]);
            MaxZ = std::max(MaxZ, Heights[i]);
            PutDouble(At, Heights[i]);
            At += 8;
        }
    }
    PutDouble(FBlob.data() + EnvelopeAt, MinX);
    PutDouble(FBlob.data() + EnvelopeAt + 8, MaxX);
    PutDouble(FBlob.data() + EnvelopeAt + 16, MinY);
    PutDouble(FBlob.data() + EnvelopeAt + 24, MaxY);
    if (Heights != nullptr)
    {
        PutDouble(FBlob.data() + EnvelopeAt + 32, MinZ);
        PutDouble(FBlob.data() + EnvelopeAt + 40, MaxZ);
        ++FRecordsWithZ;
    }
    ExtendBounds(MinX, MinY);
    ExtendBounds(MaxX, MaxY);
    ++FRecordsWithGeometry;
    sqlite3_bind_blob(FInsert, 1, FBlob.data(), static_cast<int>(FBlob.size()), SQLITE_STATIC);
    InsertRecord();
}

void TGISWriterGPKG::AddPoint(double X, double Y, std::string_view Attrib)
{
    if (FObjectTypes != otPoint)
        return;
    WriteObject(1, Attrib);
    FWrittenParts = 1;
    WritePoint(X, Y);
}

void TGISWriterGPKG::WritePoint(double X, double Y)
{
    AppendGeometryHeader(WkbPoint, 0);
    const std::size_t At = FBlob.size();
    FBlob.resize(At + 16);
    PutDouble(FBlob.data() + At, X);
    PutDouble(FBlob.data() + At + 8, Y);
    ExtendBounds(X, Y);
    ++FRecordsWithGeometry;
    sqlite3_bind_blob(FInsert, 1, FBlob.data(), static_cast<int>(FBlob.size()), SQLITE_STATIC);
    InsertRecord();
}

void TGISWriterGPKG::AppendGeometryHeader(std::uint32_t WkbType, std::int32_t Dimensions)
{
    // Dimensions 0: no envelope (a point); 2: xy; 3: xyz.
    const int Envelope = Dimensions == 0 ? 0 : Dimensions == 2 ? 1 : 2;
    FBlob.resize(HeaderSize + static_cast<std::size_t>(Dimensions) * 16 + 5);
    FBlob[0] = 'G';
    FBlob[1] = 'P';
    FBlob[2] = 0;
    FBlob[3] = static_cast<std::uint8_t>(FlagLittleEndian | (Envelope << EnvelopeShift));
    PutUInt32(FBlob.data() + 4, static_cast<std::uint32_t>(epsg > 0 ? epsg : -1));
    const std::size_t Wkb = HeaderSize + static_cast<std::size_t>(Dimensions) * 16;
    FBlob[Wkb] = 1; // little-endian
    PutUInt32(FBlob.data() + Wkb + 1, WkbType);
}

void TGISWriterGPKG::BindValues()
{
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& Info = FFieldInfo[static_cast<std::size_t>(i)];
        const std::string& Value = FSL[static_cast<std::size_t>(i - 1)];
        const int Parameter = i + 1;
        if (Info.FieldType == gfChar || Info.FieldType == gfTime)
        {
            sqlite3_bind_text(FInsert, Parameter, Value.data(), static_cast<int>(Value.size()),
                              SQLITE_STATIC);
            continue;
        }
        if (Value.empty())
        {
            sqlite3_bind_null(FInsert, Parameter);
            continue;
        }
        const std::string_view Text = NumberText(Value);
        bool Parsed = true;
        switch (Info.FieldType)
        {
        case gfLogical:
            sqlite3_bind_int(FInsert, Parameter, IsTrueValue(Value) ? 1 : 0);
            break;
        case gfInteger:
        case gfSmallInt:
        case gfInt64:
        case gfDecimal:
            if (Info.FieldType != gfDecimal || Info.decimals == 0)
            {
                std::int64_t Number = 0;
                const auto [End, Error] =
                    std::from_chars(Text.data(), Text.data() + Text.size(), Number);
                if (Error == std::errc() && End == Text.data() + Text.size())
                {
                    sqlite3_bind_int64(FInsert, Parameter, Number);
                    break;
                }
            }
            [[fallthrough]];
        case gfFloat:
        {
            double Number = 0;
            const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
            Parsed = Error == std::errc() && End == Text.data() + Text.size();
            sqlite3_bind_double(FInsert, Parameter, Number);
            break;
        }
        case gfDate:
        case gfDateTime:
        {
            // Texts of their own: bound transient, which SQLite copies.
            const std::string Iso = Info.FieldType == gfDate ? MidDateToXml(Value)
                                                              : MidDateTimeToXml(Value) + "Z";
            sqlite3_bind_text(FInsert, Parameter, Iso.data(), static_cast<int>(Iso.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case gfChar:
        case gfTime:
            break;
        }
        if (!Parsed)
            throw EGISWriterError("Value \"" + Value + "\" of the number field " + Info.Name +
                                  " is no number (" + FileName + ".gpkg, record " +
                                  std::to_string(FWrittenRecords + 1) + ")");
    }
}

void TGISWriterGPKG::InsertRecord()
{
    if (sqlite3_step(FInsert) != SQLITE_DONE)
        Fail(FDb, FileName + ".gpkg", "record " + std::to_string(FWrittenRecords + 1));
    sqlite3_reset(FInsert);
    ++FWrittenRecords;
}

void TGISWriterGPKG::FinishFile()
{
    const std::string Path = FileName + ".gpkg";
    sqlite3_finalize(FInsert);
    FInsert = nullptr;
    std::string Sql;
    if (FObjectTypes != otNone)
    {
        const std::int32_t Z = FRecordsWithZ == 0                     ? 0
                               : FRecordsWithZ == FRecordsWithGeometry ? 1
                                                                       : 2;
        Sql += "UPDATE gpkg_geometry_columns SET z = " + std::to_string(Z) +
               " WHERE table_name = " + Literal(FTable) + ";";
        if (FRecordsWithGeometry > 0)
        {
            std::string Extent;
            for (const double Value : {FXMinG, FYMinG, FXMaxG, FYMaxG})
            {
                char Text[32];
                const auto End = std::to_chars(Text, Text + sizeof Text, Value).ptr;
                Extent.append(Extent.empty() ? "" : ", ").append(Text, End);
            }
            Sql += "UPDATE gpkg_contents SET (min_x, min_y, max_x, max_y) = (" + Extent +
                   ") WHERE table_name = " + Literal(FTable) + ";";
        }
        Sql += SpatialIndexSql(FTable);
    }
    Sql += "COMMIT;";
    Execute(FDb, Path, Sql);
    sqlite3* Db = FDb;
    FDb = nullptr;
    if (sqlite3_close(Db) != SQLITE_OK)
    {
        sqlite3_close_v2(Db);
        throw EWriteError("Cannot close the GeoPackage \"" + Path + "\"");
    }
}

void TGISWriterGPKG::Close()
{
    TGISWriter::Close();
    if (!Fopen)
        return;
    Fopen = false;
    if (FDb == nullptr)
        return;
    try
    {
        FinishFile();
    }
    catch (...)
    {
        CloseDatabase();
        throw;
    }
}

void TGISWriterGPKG::Drop()
{
    // The file is removed whatever its state: no need to finish it first.
    CloseDatabase();
    Fopen = false;
    DropFiles({".gpkg", ".gpkg-journal"});
}

void TGISWriterGPKG::CloseDatabase() noexcept
{
    sqlite3_finalize(FInsert);
    FInsert = nullptr;
    sqlite3_close_v2(FDb);
    FDb = nullptr;
}

TGeoPackageTurnTable::TGeoPackageTurnTable(const std::string& FileName) : FFileName(FileName)
{
    FDb = OpenForWriting(FileName, false);
    try
    {
        Execute(FDb, FileName,
                "BEGIN; CREATE TABLE turns (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                "kind INTEGER NOT NULL, seq INTEGER NOT NULL, records TEXT NOT NULL); "
                "INSERT INTO gpkg_contents (table_name, data_type, identifier, description) "
                "VALUES ('turns', 'attributes', 'turns', 'turn restrictions: 0 prohibited turn, "
                "3 mandatory turn, 5 prohibited sequence; records in the order of travel');");
        FInsert = Prepare(FDb, FileName, "INSERT INTO turns (kind, seq, records) VALUES (?, ?, ?)");
    }
    catch (...)
    {
        sqlite3_close_v2(FDb);
        throw;
    }
}

TGeoPackageTurnTable::~TGeoPackageTurnTable()
{
    sqlite3_finalize(FInsert);
    sqlite3_close_v2(FDb);
}

void TGeoPackageTurnTable::AddRow(std::int32_t Kind, std::string_view Records)
{
    sqlite3_bind_int(FInsert, 1, Kind);
    sqlite3_bind_int64(FInsert, 2, ++FSeq);
    sqlite3_bind_text(FInsert, 3, Records.data(), static_cast<int>(Records.size()), SQLITE_STATIC);
    if (sqlite3_step(FInsert) != SQLITE_DONE)
        Fail(FDb, FFileName, "turn " + std::to_string(FSeq));
    sqlite3_reset(FInsert);
}

void TGeoPackageTurnTable::Close()
{
    if (FDb == nullptr)
        return;
    sqlite3_finalize(FInsert);
    FInsert = nullptr;
    Execute(FDb, FFileName, "COMMIT;");
    sqlite3* Db = FDb;
    FDb = nullptr;
    if (sqlite3_close(Db) != SQLITE_OK)
    {
        sqlite3_close_v2(Db);
        throw EWriteError("Cannot close the GeoPackage \"" + FFileName + "\"");
    }
}
} // namespace hexmoor
