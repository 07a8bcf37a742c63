// SPDX-License-Identifier: MIT
// The GeoPackage writer: the database and its tables, geometry blobs, the insert thread and the
// packed R-tree index.
#include "giswriter/kelvo_giswriter_gpkg.h"

#include "giswriter/database_encoding.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_io.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <unordered_map>

namespace hexmoor
{
namespace
{
constexpr std::uint16_t UTF8CodePage = 65001;
// "GPKG" in the application id of the database header, and version 1.3.0 in its user version.
constexpr std::int32_t GeoPackageApplicationId = 0x47504B47;
constexpr std::int32_t GeoPackageVersion = 10300;

constexpr std::string_view GeometryColumn = "geom";

// Geometry blob: the GeoPackage header, then ISO WKB, all little-endian.
//   0  'G' 'P'
//   2  version 0
//   3  flags: bit 0 byte order (1: little-endian), bits 1-3 envelope (0 none, 1 xy, 2 xyz)
//   4  srs_id (int32)
//   8  envelope: minx maxx miny maxy [minz maxz] (doubles)
//   .. WKB (database_encoding.h)
constexpr std::size_t HeaderSize = 8;
constexpr std::uint8_t FlagLittleEndian = 0x01;
constexpr int EnvelopeShift = 1;

constexpr std::string_view WktBNG =
    "PROJCS[\"OSGB36 / British National Grid\",GEOGCS[\"OSGB36\",DATUM[\"Ordnance_Survey_of_"
    "Great_Britain_1936\",SPHEROID[\"Airy 1830\",6377563.396,299.3249646,AUTHORITY[\"EPSG\","
    "\"7001\"]],AUTHORITY[\"EPSG\",\"6277\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],"
    "UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],AUTHORITY[\"EPSG\",\"4277\"]]"
    ","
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

// The message of a failed write to the file FileName.
std::string FailureText(const std::string& FileName, std::string_view What, std::string_view Reason)
{
    return "Cannot write the GeoPackage \"" + FileName + "\" (" + std::string(What) +
           "): " + std::string(Reason);
}

// The failure of an SQLite call on the file FileName, as a write error that names it.
[[noreturn]] void Fail(sqlite3* Db, const std::string& FileName, std::string_view What)
{
    throw EWriteError(
        FailureText(FileName, What, Db != nullptr ? sqlite3_errmsg(Db) : "out of memory"));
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
    const int Flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (Create ? SQLITE_OPEN_CREATE : 0);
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

void PutBE16(std::uint8_t* At, std::uint16_t Value)
{
    At[0] = static_cast<std::uint8_t>(Value >> 8);
    At[1] = static_cast<std::uint8_t>(Value);
}

void PutBE32(std::uint8_t* At, std::uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        At[i] = static_cast<std::uint8_t>(Value >> (24 - 8 * i));
}

void PutBE64(std::uint8_t* At, std::uint64_t Value)
{
    for (int i = 0; i < 8; ++i)
        At[i] = static_cast<std::uint8_t>(Value >> (56 - 8 * i));
}

// A bound as the R-tree keeps it: in single precision, rounded outwards so that the box still
// holds the geometry.
float RoundDown(double Value)
{
    float Result = static_cast<float>(Value);
    if (static_cast<double>(Result) > Value)
        Result = std::nextafter(Result, -std::numeric_limits<float>::infinity());
    return Result;
}

float RoundUp(double Value)
{
    float Result = static_cast<float>(Value);
    if (static_cast<double>(Result) < Value)
        Result = std::nextafter(Result, std::numeric_limits<float>::infinity());
    return Result;
}

void Step(sqlite3* Db, const std::string& FileName, sqlite3_stmt* Statement, std::string_view What)
{
    if (sqlite3_step(Statement) != SQLITE_DONE)
        Fail(Db, FileName, What);
    sqlite3_reset(Statement);
}

// The triggers that keep the R-tree of Table's geometry in step with later edits, and its row
// of gpkg_extensions (the R-tree itself is created and filled before).
std::string SpatialIndexTriggersSql(const std::string& Table)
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

// Starts Blob as the geometry header, then the WKB header of a geometry of WkbType; Dimensions 0:
// no envelope (a point), 2: xy, 3: xyz. The envelope is filled in afterwards; the WKB body
// follows.
void StartGeometry(std::vector<std::uint8_t>& Blob, std::uint32_t WkbType, std::int32_t Dimensions,
                   std::int32_t SrsId)
{
    const int Envelope = Dimensions == 0 ? 0 : Dimensions == 2 ? 1 : 2;
    Blob.assign(HeaderSize + static_cast<std::size_t>(Dimensions) * 16, 0);
    Blob[0] = 'G';
    Blob[1] = 'P';
    Blob[2] = 0;
    Blob[3] = static_cast<std::uint8_t>(FlagLittleEndian | (Envelope << EnvelopeShift));
    PutWkbUInt32(Blob.data() + 4, static_cast<std::uint32_t>(SrsId));
    AppendWkbHeader(Blob, WkbType);
}

// Text of a number field without blanks around it nor a leading '+', which from_chars does not
// take.
std::string_view NumberText(std::string_view Value)
{
    while (!Value.empty() && Value.front() == ' ')
        Value.remove_prefix(1);
    while (!Value.empty() && Value.back() == ' ')
        Value.remove_suffix(1);
    if (Value.size() > 1 && Value.front() == '+')
        Value.remove_prefix(1);
    return Value;
}
} // namespace

// A record as it is bound to the INSERT: the field values converted (texts in one buffer), the
// geometry blob, its bounds for the spatial index. Reused from record to record.
struct TGISWriterGPKG::TRecord
{
    enum TKind : std::uint8_t
    {
        vkNull,
        vkInteger,
        vkReal,
        vkText
    };
    struct TValue
    {
        TKind Kind = vkNull;
        std::uint32_t TextAt = 0, TextSize = 0; // vkText: the bytes of Texts
        std::int64_t Integer = 0;
        double Real = 0;
    };
    std::vector<TValue> Values; // field i is Values[i - 1]
    std::string Texts;
    std::vector<std::uint8_t> Blob; // the geometry when HasGeometry
    bool HasGeometry = false;
    TIndexEntry Bounds{};    // with HasGeometry; the id is the fid, known once inserted
    std::int32_t Number = 0; // 1 for the first record of the layer

    void AddText(TValue& Value, std::string_view Text)
    {
        Value.Kind = vkText;
        Value.TextAt = static_cast<std::uint32_t>(Texts.size());
        Value.TextSize = static_cast<std::uint32_t>(Text.size());
        Texts.append(Text);
    }
    std::size_t Bytes() const { return Texts.size() + Blob.size(); }
};

// The records between the writer and the INSERT: a ring of Slots records that the writer packs
// and hands over in order, and the thread that binds, steps and resets the statement for each.
// The writer waits while the ring is full or holds MaxPendingBytes; the thread sleeps while it is
// empty. The first failure ends the thread and is thrown to the writer by its next Acquire or
// by Finish.
//
// Memory: the records' buffers, each kept up to KeptBytes (a larger one is freed once its
// record is in) and MaxPendingBytes of records waiting, whatever the layer's size.
class TGISWriterGPKG::TInsertThread
{
public:
    static constexpr std::size_t Slots = 512;
    static constexpr std::size_t MaxPendingBytes = std::size_t{4} << 20;
    static constexpr std::size_t KeptBytes = 4096;
    // The writer, once blocked, is let go when this many slots are free again; the thread,
    // once asleep, is woken when as many records wait (or at the end).
    static constexpr std::size_t Batch = 64;

    // Index receives the bounds of the records with geometry as they go in; the writer reads
    // it only once Finish or Stop has returned.
    TInsertThread(sqlite3* Db, sqlite3_stmt* Insert, std::string FileName, std::int32_t NumFields,
                  std::vector<TIndexEntry>& Index)
        : FDb(Db), FInsert(Insert), FFileName(std::move(FileName)), FIndex(Index), FRecords(Slots)
    {
        for (TRecord& Record : FRecords)
            Record.Values.resize(static_cast<std::size_t>(std::max(NumFields, 0)));
        FThread = std::thread([this] { Run(); });
    }
    ~TInsertThread() { Stop(); }
    TInsertThread(const TInsertThread&) = delete;
    TInsertThread& operator=(const TInsertThread&) = delete;

    // The record to pack next, emptied of geometry; the same one again while it has not been
    // handed over. Waits for room; throws the thread's failure as an EWriteError.
    TRecord& Acquire()
    {
        std::unique_lock Lock(FMutex);
        if (FFailure.empty() && !HasRoom())
        {
            FWriterWaits = true;
            FRecordsWaiting.notify_one();
            FRoomFree.wait(Lock, [this] { return !FFailure.empty() || HasRoomAgain(); });
            FWriterWaits = false;
        }
        if (!FFailure.empty())
            throw EWriteError(FFailure);
        TRecord& Record = FRecords[FHandedOver % Slots];
        Lock.unlock();
        Record.Texts.clear();
        Record.Blob.clear();
        Record.HasGeometry = false;
        return Record;
    }

    // Hands over the record that Acquire returned last.
    void HandOver()
    {
        std::unique_lock Lock(FMutex);
        FPendingBytes += FRecords[FHandedOver % Slots].Bytes();
        ++FHandedOver;
        const bool Wake = FThreadSleeps && FHandedOver - FInserted >= Batch;
        Lock.unlock();
        if (Wake)
            FRecordsWaiting.notify_one();
    }

    // Waits until every record handed over is in (or the first failure) and ends the thread;
    // throws its failure as an EWriteError.
    void Finish()
    {
        {
            const std::lock_guard Lock(FMutex);
            FFinishing = true;
        }
        FRecordsWaiting.notify_one();
        if (FThread.joinable())
            FThread.join();
        if (!FFailure.empty())
            throw EWriteError(FFailure);
    }

    // Ends the thread after the record it is inserting, if any; the rest is left out.
    void Stop() noexcept
    {
        {
            const std::lock_guard Lock(FMutex);
            FStopping = true;
        }
        FRecordsWaiting.notify_one();
        if (FThread.joinable())
            FThread.join();
    }

private:
    // With FMutex held: the writer may pack one more record.
    bool HasRoom() const
    {
        return FHandedOver - FInserted < Slots && FPendingBytes < MaxPendingBytes;
    }
    // With FMutex held: a writer waiting for room may go on.
    bool HasRoomAgain() const
    {
        return FHandedOver - FInserted <= Slots - Batch && FPendingBytes <= MaxPendingBytes / 2;
    }

    void Run() noexcept
    {
        std::unique_lock Lock(FMutex);
        while (!FStopping)
        {
            if (FInserted == FHandedOver)
            {
                if (FFinishing)
                    return;
                FThreadSleeps = true;
                // A writer waiting for room has handed records over: it is woken only once
                // they are in.
                FRecordsWaiting.wait(Lock,
                                     [this]
                                     {
                                         const std::uint64_t Waiting = FHandedOver - FInserted;
                                         return FStopping || FFinishing ||
                                                Waiting >= (FWriterWaits ? 1 : Batch);
                                     });
                FThreadSleeps = false;
                continue;
            }
            TRecord& Record = FRecords[FInserted % Slots];
            Lock.unlock();
            const std::size_t Bytes = Record.Bytes();
            std::string Failure = Insert(Record);
            if (Record.Texts.capacity() > KeptBytes)
                std::string().swap(Record.Texts);
            if (Record.Blob.capacity() > KeptBytes)
                std::vector<std::uint8_t>().swap(Record.Blob);
            Lock.lock();
            if (!Failure.empty())
            {
                FFailure = std::move(Failure);
                Lock.unlock();
                FRoomFree.notify_one();
                return;
            }
            ++FInserted;
            FPendingBytes -= Bytes;
            if (FWriterWaits && HasRoomAgain())
                FRoomFree.notify_one();
        }
    }

    // Binds Record, steps and resets the INSERT, notes the bounds under the new fid; the
    // failure's message, or nothing.
    std::string Insert(const TRecord& Record) noexcept
    {
        try
        {
            for (std::size_t i = 0; i < Record.Values.size(); ++i)
            {
                const TRecord::TValue& Value = Record.Values[i];
                const int Parameter = static_cast<int>(i) + 2;
                switch (Value.Kind)
                {
                case TRecord::vkNull:
                    sqlite3_bind_null(FInsert, Parameter);
                    break;
                case TRecord::vkInteger:
                    sqlite3_bind_int64(FInsert, Parameter, Value.Integer);
                    break;
                case TRecord::vkReal:
                    sqlite3_bind_double(FInsert, Parameter, Value.Real);
                    break;
                case TRecord::vkText:
                    sqlite3_bind_text(FInsert, Parameter, Record.Texts.data() + Value.TextAt,
                                      static_cast<int>(Value.TextSize), SQLITE_STATIC);
                    break;
                }
            }
            if (Record.HasGeometry)
                sqlite3_bind_blob(FInsert, 1, Record.Blob.data(),
                                  static_cast<int>(Record.Blob.size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(FInsert, 1);
            if (sqlite3_step(FInsert) != SQLITE_DONE)
                return FailureText(FFileName, "record " + std::to_string(Record.Number),
                                   sqlite3_errmsg(FDb));
            sqlite3_reset(FInsert);
            if (Record.HasGeometry)
            {
                FIndex.push_back(Record.Bounds);
                FIndex.back().Id = sqlite3_last_insert_rowid(FDb);
            }
            return {};
        }
        catch (const std::exception& Error)
        {
            return FailureText(FFileName, "record " + std::to_string(Record.Number), Error.what());
        }
    }

    sqlite3* const FDb;
    sqlite3_stmt* const FInsert;
    const std::string FFileName;
    std::vector<TIndexEntry>& FIndex; // the thread's until it has ended
    std::vector<TRecord> FRecords;    // the ring: record n in slot n % Slots
    std::mutex FMutex;
    std::condition_variable FRecordsWaiting; // to the thread: records, or the end
    std::condition_variable FRoomFree;       // to the writer: room, or the failure
    // Guarded by FMutex:
    std::uint64_t FHandedOver = 0; // records handed over so far
    std::uint64_t FInserted = 0;   // of those, the records in the table
    std::size_t FPendingBytes = 0; // the buffers' bytes of the records not in yet
    bool FThreadSleeps = false;
    bool FWriterWaits = false;
    bool FFinishing = false;
    bool FStopping = false;
    std::string FFailure; // set once, by the thread; then it ends
    std::thread FThread;  // last: started once the rest is in place
};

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
    FColumns += ", " + Quoted(FieldName) + " " +
                SqlColumnType(TSqlDialect::GeoPackage, Field, Width, decimals);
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

    const char* GeometryType = FObjectTypes == otPoint ? "POINT" : "LINESTRING";
    const bool Spatial = FObjectTypes != otNone;
    std::string Sql = "PRAGMA application_id = " + std::to_string(GeoPackageApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(GeoPackageVersion) + "; BEGIN;" +
                      CoreTables;
    Sql += "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84 geodetic', 4326, 'EPSG', 4326, " +
           Literal(WktWGS84) +
           ", 'longitude/latitude coordinates in decimal degrees on the "
           "WGS 84 spheroid');";
    if (Spatial && epsg != 4326 && epsg > 0)
        Sql += "INSERT INTO gpkg_spatial_ref_sys VALUES (" +
               Literal(epsg == 27700 ? "OSGB36 / British National Grid"
                                     : "EPSG:" + std::to_string(epsg)) +
               ", " + std::to_string(epsg) + ", 'EPSG', " + std::to_string(epsg) + ", " +
               Literal(epsg == 27700 ? WktBNG : std::string_view(PRJ)) + ", NULL);";
    const std::string SrsId = std::to_string(epsg > 0 ? epsg : -1);
    Sql += "CREATE TABLE " + Quoted(FTable) + " (fid INTEGER PRIMARY KEY NOT NULL";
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
    FInserts = std::make_unique<TInsertThread>(FDb, FInsert, Path, FNumFields, FIndex);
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
    FRecord = nullptr;
    ParseValues(Attrib);
    TRecord& Record = FInserts->Acquire();
    PackValues(Record);
    FRecord = &Record;
    if (NumParts <= 0 || FObjectTypes == otNone)
    {
        FNumParts = 0; // no section follows
        HandOver();
    }
}

void TGISWriterGPKG::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    if (FRecord == nullptr)
        throw EGISWriterError("Section sent for a record whose values were refused (" + FileName +
                              ".gpkg, record " + std::to_string(FWrittenRecords + 1) + ")");
    const std::int32_t Count = SegList.Count;
    const double* Heights = FSectionHeights;
    if (FObjectTypes == otPoint)
    {
        if (Count != 1)
            throw EGISWriterError("A GeoPackage point object must have exactly one point; this "
                                  "one has " +
                                  std::to_string(Count) + " (" + FileName + ".gpkg)");
        WritePoint(SegList.Pnt[0].x, SegList.Pnt[0].y);
        return;
    }
    const std::int32_t Dimensions = Heights != nullptr ? 3 : 2;
    std::vector<std::uint8_t>& Blob = FRecord->Blob;
    StartGeometry(Blob, WkbLineString + (Heights != nullptr ? WkbZ : 0), Dimensions,
                  epsg > 0 ? epsg : -1);
    AppendWkbLinePoints(
        Blob, std::span<const TFloatPoint>(SegList.Pnt.data(), static_cast<std::size_t>(Count)),
        Heights);
    // The envelope.
    const std::size_t EnvelopeAt = HeaderSize;
    double MinX = SegList.Pnt[0].x, MaxX = MinX, MinY = SegList.Pnt[0].y, MaxY = MinY;
    double MinZ = Heights != nullptr ? Heights[0] : 0, MaxZ = MinZ;
    for (std::int32_t i = 0; i < Count; ++i)
    {
        const TFloatPoint& P = SegList.Pnt[static_cast<std::size_t>(i)];
        MinX = std::min(MinX, P.x);
        MaxX = std::max(MaxX, P.x);
        MinY = std::min(MinY, P.y);
        MaxY = std::max(MaxY, P.y);
        if (Heights != nullptr)
        {
            MinZ = std::min(MinZ, Heights[i]);
            MaxZ = std::max(MaxZ, Heights[i]);
        }
    }
    PutWkbDouble(Blob.data() + EnvelopeAt, MinX);
    PutWkbDouble(Blob.data() + EnvelopeAt + 8, MaxX);
    PutWkbDouble(Blob.data() + EnvelopeAt + 16, MinY);
    PutWkbDouble(Blob.data() + EnvelopeAt + 24, MaxY);
    if (Heights != nullptr)
    {
        PutWkbDouble(Blob.data() + EnvelopeAt + 32, MinZ);
        PutWkbDouble(Blob.data() + EnvelopeAt + 40, MaxZ);
        ++FRecordsWithZ;
    }
    ExtendBounds(MinX, MinY);
    ExtendBounds(MaxX, MaxY);
    ++FRecordsWithGeometry;
    NoteBounds(MinX, MaxX, MinY, MaxY);
    HandOver();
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
    std::vector<std::uint8_t>& Blob = FRecord->Blob;
    StartGeometry(Blob, WkbPoint, 0, epsg > 0 ? epsg : -1);
    AppendWkbPoint(Blob, X, Y);
    ExtendBounds(X, Y);
    ++FRecordsWithGeometry;
    NoteBounds(X, X, Y, Y);
    HandOver();
}

void TGISWriterGPKG::NoteBounds(double MinX, double MaxX, double MinY, double MaxY)
{
    FRecord->HasGeometry = true;
    FRecord->Bounds =
        TIndexEntry{0, RoundDown(MinX), RoundUp(MaxX), RoundDown(MinY), RoundUp(MaxY)};
}

// SQLite's R-tree module keeps its nodes as rows of NAME_node (node 1 is the root), which leaf
// holds a record in NAME_rowid and the parent of every other node in NAME_parent. A node is a
// blob of the size the module chose when it created the root:
//   0  depth of the tree below the root (big-endian 16 bits; read from the root only)
//   2  number of cells (big-endian 16 bits)
//   4  cells of 24 bytes: id (the record's fid in a leaf, a child's node number above; big-endian
//      64 bits), then minx maxx miny maxy (big-endian single precision); the rest zeros.
// The entries are packed sort-tile-recursive: sorted by the centre's x into vertical slices of
// whole nodes, each slice by the centre's y, cut into full nodes; the nodes' boxes are packed
// the same way, level by level, until one node, the root, holds the rest.
void TGISWriterGPKG::WriteSpatialIndex(const std::string& Path)
{
    const std::string Name = "rtree_" + FTable + "_" + std::string(GeometryColumn);
    Execute(FDb, Path,
            "CREATE VIRTUAL TABLE " + Quoted(Name) + " USING rtree(id, minx, maxx, miny, maxy)");
    std::vector<TIndexEntry> Level = std::move(FIndex);
    FIndex = {};
    if (Level.empty())
        return;

    sqlite3_stmt* Size = Prepare(
        FDb, Path, "SELECT length(data) FROM " + Quoted(Name + "_node") + " WHERE nodeno = 1");
    const int NodeSize = sqlite3_step(Size) == SQLITE_ROW ? sqlite3_column_int(Size, 0) : 0;
    sqlite3_finalize(Size);
    constexpr std::size_t CellSize = 24;
    const std::size_t Fanout =
        NodeSize > 4 ? (static_cast<std::size_t>(NodeSize) - 4) / CellSize : 0;
    if (Fanout < 2)
        Fail(FDb, Path, "spatial index node size " + std::to_string(NodeSize));

    struct TStatements
    {
        sqlite3_stmt* Node = nullptr;
        sqlite3_stmt* Rowid = nullptr;
        sqlite3_stmt* Parent = nullptr;
        ~TStatements()
        {
            sqlite3_finalize(Node);
            sqlite3_finalize(Rowid);
            sqlite3_finalize(Parent);
        }
    } Insert;
    Insert.Node =
        Prepare(FDb, Path, "INSERT OR REPLACE INTO " + Quoted(Name + "_node") + " VALUES (?, ?)");
    Insert.Rowid = Prepare(FDb, Path, "INSERT INTO " + Quoted(Name + "_rowid") + " VALUES (?, ?)");
    Insert.Parent =
        Prepare(FDb, Path, "INSERT INTO " + Quoted(Name + "_parent") + " VALUES (?, ?)");

    std::vector<std::uint8_t> Node(static_cast<std::size_t>(NodeSize));
    std::vector<TIndexEntry> Above;
    std::int64_t NextNode = 2;
    for (std::uint16_t Depth = 0;; ++Depth)
    {
        const bool Root = Level.size() <= Fanout;
        if (!Root)
        {
            const auto CentreX = [](const TIndexEntry& A, const TIndexEntry& B)
            { return A.MinX + A.MaxX < B.MinX + B.MaxX; };
            const auto CentreY = [](const TIndexEntry& A, const TIndexEntry& B)
            { return A.MinY + A.MaxY < B.MinY + B.MaxY; };
            std::sort(Level.begin(), Level.end(), CentreX);
            const std::size_t Nodes = (Level.size() + Fanout - 1) / Fanout;
            const auto Slices =
                static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(Nodes))));
            const std::size_t SliceSize = Slices * Fanout;
            for (std::size_t Start = 0; Start < Level.size(); Start += SliceSize)
                std::sort(Level.begin() + static_cast<std::ptrdiff_t>(Start),
                          Level.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(Start + SliceSize, Level.size())),
                          CentreY);
        }
        Above.clear();
        for (std::size_t Start = 0; Start < Level.size(); Start += Fanout)
        {
            const std::size_t End = Root ? Level.size() : std::min(Start + Fanout, Level.size());
            const std::int64_t NodeNo = Root ? 1 : NextNode++;
            std::fill(Node.begin(), Node.end(), 0);
            PutBE16(Node.data(), Root ? Depth : 0);
            PutBE16(Node.data() + 2, static_cast<std::uint16_t>(End - Start));
            TIndexEntry Box{NodeNo, Level[Start].MinX, Level[Start].MaxX, Level[Start].MinY,
                            Level[Start].MaxY};
            std::uint8_t* Cell = Node.data() + 4;
            for (std::size_t i = Start; i < End; ++i, Cell += CellSize)
            {
                const TIndexEntry& E = Level[i];
                PutBE64(Cell, static_cast<std::uint64_t>(E.Id));
                PutBE32(Cell + 8, std::bit_cast<std::uint32_t>(E.MinX));
                PutBE32(Cell + 12, std::bit_cast<std::uint32_t>(E.MaxX));
                PutBE32(Cell + 16, std::bit_cast<std::uint32_t>(E.MinY));
                PutBE32(Cell + 20, std::bit_cast<std::uint32_t>(E.MaxY));
                Box.MinX = std::min(Box.MinX, E.MinX);
                Box.MaxX = std::max(Box.MaxX, E.MaxX);
                Box.MinY = std::min(Box.MinY, E.MinY);
                Box.MaxY = std::max(Box.MaxY, E.MaxY);
                sqlite3_stmt* Map = Depth == 0 ? Insert.Rowid : Insert.Parent;
                sqlite3_bind_int64(Map, 1, E.Id);
                sqlite3_bind_int64(Map, 2, NodeNo);
                Step(FDb, Path, Map, "spatial index");
            }
            sqlite3_bind_int64(Insert.Node, 1, NodeNo);
            sqlite3_bind_blob(Insert.Node, 2, Node.data(), NodeSize, SQLITE_STATIC);
            Step(FDb, Path, Insert.Node, "spatial index");
            Above.push_back(Box);
        }
        if (Root)
            return;
        std::swap(Level, Above);
    }
}

void TGISWriterGPKG::PackValues(TRecord& Record)
{
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& Info = FFieldInfo[static_cast<std::size_t>(i)];
        const std::string& Value = FSL[static_cast<std::size_t>(i - 1)];
        TRecord::TValue& Packed = Record.Values[static_cast<std::size_t>(i - 1)];
        if (Info.FieldType == gfChar || Info.FieldType == gfTime)
        {
            Record.AddText(Packed, Value);
            continue;
        }
        const std::string_view Text = NumberText(Value);
        Packed.Kind = TRecord::vkNull;
        if (Text.empty())
            continue;
        bool Parsed = true;
        switch (Info.FieldType)
        {
        case gfLogical:
            Packed.Kind = TRecord::vkInteger;
            Packed.Integer = IsTrueValue(Text) ? 1 : 0;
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
                    Packed.Kind = TRecord::vkInteger;
                    Packed.Integer = Number;
                    break;
                }
            }
            [[fallthrough]];
        case gfFloat:
        {
            double Number = 0;
            const auto [End, Error] =
                std::from_chars(Text.data(), Text.data() + Text.size(), Number);
            Parsed = Error == std::errc() && End == Text.data() + Text.size();
            if (Parsed && Info.FieldType == gfDecimal && Info.decimals == 0)
            {
                // A fraction in a field declared without decimals: the whole number that the
                // declaration leaves, rounded as the fixed-width formats round it.
                char Whole[48];
                Float2Field(Whole, 40, 0, Number);
                const std::string_view Digits = NumberText(std::string_view(Whole, 40));
                std::int64_t Integer = 0;
                std::from_chars(Digits.data(), Digits.data() + Digits.size(), Integer);
                Packed.Kind = TRecord::vkInteger;
                Packed.Integer = Integer;
                break;
            }
            if (Parsed)
            {
                Packed.Kind = TRecord::vkReal;
                Packed.Real = Number;
            }
            break;
        }
        case gfDate:
        case gfDateTime:
            Record.AddText(Packed, Info.FieldType == gfDate ? MidDateToXml(Value)
                                                            : MidDateTimeToXml(Value) + "Z");
            break;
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

void TGISWriterGPKG::HandOver()
{
    FRecord->Number = FWrittenRecords + 1;
    FRecord = nullptr;
    FInserts->HandOver();
    ++FWrittenRecords;
}

void TGISWriterGPKG::FinishFile()
{
    const std::string Path = FileName + ".gpkg";
    FRecord = nullptr; // a record still waiting for its section is left out
    if (FInserts)
    {
        FInserts->Finish();
        FInserts.reset();
    }
    sqlite3_finalize(FInsert);
    FInsert = nullptr;
    std::string Sql;
    if (FObjectTypes != otNone)
    {
        const std::int32_t Z = FRecordsWithZ == 0                      ? 0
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
    }
    Execute(FDb, Path, Sql);
    if (FObjectTypes != otNone)
    {
        WriteSpatialIndex(Path);
        Execute(FDb, Path, SpatialIndexTriggersSql(FTable));
    }
    Execute(FDb, Path, "COMMIT;");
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
    FRecord = nullptr;
    FInserts.reset(); // stops the thread: the statement and the database are the writer's again
    sqlite3_finalize(FInsert);
    FInsert = nullptr;
    sqlite3_close_v2(FDb);
    FDb = nullptr;
}

namespace
{
// The related tables extension, as gpkg_extensions names it.
constexpr std::string_view RelatedTablesExtension =
    "'related_tables', 'http://www.geopackage.org/18-000.html', 'read-write'";

struct TFinalize
{
    sqlite3_stmt* Statement = nullptr;
    ~TFinalize() { sqlite3_finalize(Statement); }
};

} // namespace

TGeoPackageAddedTable::TGeoPackageAddedTable(const std::string& FileName,
                                             const std::string& CreateSql,
                                             const std::string& InsertSql)
    : FFileName(FileName)
{
    FDb = OpenForWriting(FileName, false);
    try
    {
        Execute(FDb, FileName, "BEGIN; " + CreateSql);
        FInsert = Prepare(FDb, FileName, InsertSql);
    }
    catch (...)
    {
        sqlite3_close_v2(FDb);
        throw;
    }
}

TGeoPackageAddedTable::~TGeoPackageAddedTable()
{
    sqlite3_finalize(FInsert);
    sqlite3_close_v2(FDb);
}

void TGeoPackageAddedTable::InsertRow(std::string_view Row)
{
    if (sqlite3_step(FInsert) != SQLITE_DONE)
        Fail(FDb, FFileName, Row);
    sqlite3_reset(FInsert);
}

void TGeoPackageAddedTable::Commit(const std::string& Sql)
{
    if (FDb == nullptr)
        return;
    sqlite3_finalize(FInsert);
    FInsert = nullptr;
    Execute(FDb, FFileName, Sql + "COMMIT;");
    sqlite3* Closing = FDb;
    FDb = nullptr;
    if (sqlite3_close(Closing) != SQLITE_OK)
    {
        sqlite3_close_v2(Closing);
        throw EWriteError("Cannot close the GeoPackage \"" + FFileName + "\"");
    }
}

TGeoPackageTurnTable::TGeoPackageTurnTable(const std::string& FileName, std::string_view Layer,
                                           std::string_view RecordColumn)
    : FFile(FileName,
            "CREATE TABLE turns (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
            "kind INTEGER NOT NULL, seq INTEGER NOT NULL, records TEXT NOT NULL); "
            "INSERT INTO gpkg_contents (table_name, data_type, identifier, description) "
            "VALUES ('turns', 'attributes', 'turns', 'turn restrictions: 0 prohibited turn, "
            "3 mandatory turn, 5 prohibited sequence; records in the order of travel'); "
            "CREATE TABLE turn_records (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
            "base_id INTEGER NOT NULL, position INTEGER NOT NULL, related_id INTEGER NOT NULL); "
            "INSERT INTO gpkg_contents (table_name, data_type, identifier, description) "
            "VALUES ('turn_records', 'attributes', 'turn_records', 'the records of each turn: "
            "base_id its fid in turns, position 1, 2, ... in the order of travel, related_id "
            "the fid of the record in " +
                std::string(Layer) + "');",
            "INSERT INTO turns (kind, seq, records) VALUES (?, ?, ?)"),
      FLayer(Layer), FRecordColumn(RecordColumn)
{
}

void TGeoPackageTurnTable::AddRow(std::int32_t Kind, std::span<const std::string_view> Records)
{
    FRecords.clear();
    for (const std::string_view Record : Records)
        FRecords.append(FRecords.empty() ? "" : " ").append(Record);
    sqlite3_stmt* Insert = FFile.Insert();
    sqlite3_bind_int(Insert, 1, Kind);
    sqlite3_bind_int64(Insert, 2, ++FSeq);
    sqlite3_bind_text(Insert, 3, FRecords.data(), static_cast<int>(FRecords.size()), SQLITE_STATIC);
    FFile.InsertRow("turn " + std::to_string(FSeq));
    const std::int64_t Turn = sqlite3_last_insert_rowid(FFile.Db());
    std::int32_t Position = 0;
    for (const std::string_view Record : Records)
    {
        FTurnRecords.push_back({Turn, ++Position, static_cast<std::uint32_t>(FNames.size()),
                                static_cast<std::uint32_t>(Record.size())});
        FNames.append(Record);
    }
}

void TGeoPackageTurnTable::Close()
{
    sqlite3* Db = FFile.Db();
    if (Db == nullptr)
        return;
    const std::string& FileName = FFile.FileName();
    const auto NameOf = [this](const TTurnRecord& Record)
    { return std::string_view(FNames).substr(Record.NameAt, Record.NameSize); };

    // The layer's row of every record named, in one pass over the layer; the first row of a name
    // when several have it.
    constexpr std::int64_t NotFound = std::numeric_limits<std::int64_t>::min();
    std::unordered_map<std::string_view, std::int64_t> Fids;
    for (const TTurnRecord& Record : FTurnRecords)
        Fids.emplace(NameOf(Record), NotFound);
    if (!Fids.empty())
    {
        TFinalize Scan{Prepare(Db, FileName,
                               "SELECT fid, CAST(" + Quoted(FRecordColumn) + " AS TEXT) FROM " +
                                   Quoted(FLayer) + " ORDER BY fid")};
        int Status = SQLITE_ROW;
        while ((Status = sqlite3_step(Scan.Statement)) == SQLITE_ROW)
        {
            const auto* Text =
                reinterpret_cast<const char*>(sqlite3_column_text(Scan.Statement, 1));
            if (Text == nullptr)
                continue;
            const auto Found = Fids.find(std::string_view(
                Text, static_cast<std::size_t>(sqlite3_column_bytes(Scan.Statement, 1))));
            if (Found != Fids.end() && Found->second == NotFound)
                Found->second = sqlite3_column_int64(Scan.Statement, 0);
        }
        if (Status != SQLITE_DONE)
            Fail(Db, FileName, "reading " + FLayer);
    }

    {
        TFinalize Insert{Prepare(Db, FileName,
                                 "INSERT INTO turn_records (base_id, position, related_id) "
                                 "VALUES (?, ?, ?)")};
        for (const TTurnRecord& Record : FTurnRecords)
        {
            const std::int64_t Fid = Fids.at(NameOf(Record));
            if (Fid == NotFound)
                throw EWriteError(FailureText(
                    FileName, "turn_records",
                    "turn " + std::to_string(Record.Turn) + " names the record " +
                        std::string(NameOf(Record)) + ", which " + FLayer + " does not hold"));
            sqlite3_bind_int64(Insert.Statement, 1, Record.Turn);
            sqlite3_bind_int(Insert.Statement, 2, Record.Position);
            sqlite3_bind_int64(Insert.Statement, 3, Fid);
            Step(Db, FileName, Insert.Statement, "turn_records");
        }
    }

    // The relation from a turn to the layer's records through turn_records.
    FFile.Commit(
        "CREATE TABLE IF NOT EXISTS gpkgext_relations (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "base_table_name TEXT NOT NULL, base_primary_column TEXT NOT NULL DEFAULT 'id', "
        "related_table_name TEXT NOT NULL, related_primary_column TEXT NOT NULL DEFAULT "
        "'id', relation_name TEXT NOT NULL, mapping_table_name TEXT NOT NULL UNIQUE); "
        "INSERT INTO gpkgext_relations (base_table_name, base_primary_column, "
        "related_table_name, related_primary_column, relation_name, mapping_table_name) "
        "VALUES ('turns', 'fid', " +
        Literal(FLayer) +
        ", 'fid', 'features', 'turn_records'); "
        "INSERT INTO gpkg_extensions VALUES ('gpkgext_relations', NULL, " +
        std::string(RelatedTablesExtension) + "), ('turn_records', NULL, " +
        std::string(RelatedTablesExtension) + ");");
}

namespace
{
// The statements that create an attribute table of Columns (texts) and insert a row into it.
std::pair<std::string, std::string> TextTableSql(std::string_view Table,
                                                 std::string_view Description,
                                                 std::span<const std::string_view> Columns)
{
    std::string Create =
        "CREATE TABLE " + Quoted(Table) + " (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";
    std::string Insert = "INSERT INTO " + Quoted(Table) + " (";
    std::string Parameters;
    for (const std::string_view Column : Columns)
    {
        Create += ", " + Quoted(Column) + " TEXT NOT NULL";
        Insert += (Parameters.empty() ? "" : ", ") + Quoted(Column);
        Parameters += Parameters.empty() ? "?" : ", ?";
    }
    Create += "); INSERT INTO gpkg_contents (table_name, data_type, identifier, description) "
              "VALUES (" +
              Literal(Table) + ", 'attributes', " + Literal(Table) + ", " + Literal(Description) +
              ");";
    return {Create, Insert + ") VALUES (" + Parameters + ")"};
}
} // namespace

TGeoPackageTextTable::TGeoPackageTextTable(const std::string& FileName, std::string_view Table,
                                           std::string_view Description,
                                           std::span<const std::string_view> Columns)
    : FTable(Table), FFile(FileName, TextTableSql(Table, Description, Columns).first,
                           TextTableSql(Table, Description, Columns).second)
{
}

void TGeoPackageTextTable::AddRow(std::span<const std::string_view> Values)
{
    int Index = 0;
    for (const std::string_view Value : Values)
        sqlite3_bind_text(FFile.Insert(), ++Index, Value.empty() ? "" : Value.data(),
                          static_cast<int>(Value.size()), SQLITE_STATIC);
    FFile.InsertRow(FTable + " row " + std::to_string(++FRows));
}

void TGeoPackageTextTable::Close()
{
    FFile.Commit();
}
} // namespace hexmoor
