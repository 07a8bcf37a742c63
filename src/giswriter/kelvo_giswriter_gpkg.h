// SPDX-License-Identifier: MIT
// The GeoPackage writer: a layer as a feature table of an SQLite database, filled on a thread of
// its own.
#pragma once

#include "giswriter/kelvo_giswriter.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hexmoor
{
// A layer as a GeoPackage: FileName + ".gpkg", an SQLite database (application id "GPKG",
// version 1.3) holding one feature table named after the file (its last path component) with an
// INTEGER PRIMARY KEY "fid", the geometry column "geom" and one column per declared field, its
// spatial reference system, its extent and an R-tree spatial index. Texts are UTF-8; the code
// page cannot be changed.
//
// The file is created when the last field is declared and filled in one transaction without a
// rollback journal: it belongs to the run until Close() (Drop() removes it). The R-tree is
// built once, in Close(), from the bounds noted while the records went in: packed bottom-up
// (sort-tile-recursive) and written straight into the tables of SQLite's R-tree module, which is
// many times faster than inserting its entries one by one; its triggers are created afterwards.
// A GeoPackage has no size limit of its own: FileIsFull() stays false.
//
// The INSERTs run on a thread of the writer's own: a record's values are checked and converted
// and its geometry blob built on the calling thread, then handed over through a bounded ring of
// reused records (the calling thread waits while it is full) to the thread that binds and steps
// them, in order. A record that cannot be inserted ends the layer: the failure is thrown by the
// next record sent, or by Close(). Drop() and the destructor stop the thread and wait for it.
//
// Lines take one part; every point of a section may carry a height (SetSectionHeights), which
// makes that record a LineString Z. The geometry column's z flag says whether none, some or all
// records have heights.
class TGISWriterGPKG final : public TGISWriter
{
public:
    TGISWriterGPKG();
    ~TGISWriterGPKG() override;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    // Fills the spatial index, records the extent and closes the file; throws EWriteError when
    // the database cannot be finished.
    void Close() override;
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

private:
    // The bounds of one record's geometry for the spatial index, as the R-tree keeps them.
    struct TIndexEntry
    {
        std::int64_t Id;
        float MinX, MaxX, MinY, MaxY;
    };
    struct TRecord;      // one record as the writer thread inserts it
    class TInsertThread; // the ring of records and the thread that inserts them

    void CreateFile();
    void PackValues(TRecord& Record); // the values of FSL as they are bound
    void HandOver();                  // the record being packed goes to the writer thread
    void WritePoint(double X, double Y);
    void NoteBounds(double MinX, double MaxX, double MinY, double MaxY);
    void FinishFile();
    void CloseDatabase() noexcept;
    void WriteSpatialIndex(const std::string& Path);

    sqlite3* FDb = nullptr;
    sqlite3_stmt* FInsert = nullptr;
    // Filled by the writer thread: read only once it has ended.
    std::vector<TIndexEntry> FIndex;         // one entry per record with geometry, in fid order
    std::unique_ptr<TInsertThread> FInserts; // runs from the file's creation to Close or Drop
    TRecord* FRecord = nullptr;              // the record being packed, until it is handed over
    std::string FTable;                      // the feature table's name
    std::string FColumns;                    // column definitions, kept until the file is created
    std::int64_t FRecordsWithZ = 0;          // records written as LineString Z
    std::int64_t FRecordsWithGeometry = 0;
};

// A GeoPackage written by TGISWriterGPKG, opened again to add a table beside the layer: one
// transaction from the table's creation to Commit, and the prepared INSERT of its rows.
class TGeoPackageAddedTable
{
public:
    // Opens FileName (the whole path of the .gpkg), runs CreateSql in a new transaction and
    // prepares InsertSql; throws EWriteError naming the file when it cannot.
    TGeoPackageAddedTable(const std::string& FileName, const std::string& CreateSql,
                          const std::string& InsertSql);
    // Closes the file; what was not committed is lost. Never throws.
    ~TGeoPackageAddedTable();
    TGeoPackageAddedTable(const TGeoPackageAddedTable&) = delete;
    TGeoPackageAddedTable& operator=(const TGeoPackageAddedTable&) = delete;

    const std::string& FileName() const { return FFileName; }
    sqlite3* Db() const { return FDb; } // null once committed
    // The INSERT, to bind a row's values to.
    sqlite3_stmt* Insert() const { return FInsert; }
    // Steps the INSERT with the values bound; throws EWriteError naming the file and Row.
    void InsertRow(std::string_view Row);
    // Runs Sql (may be empty), commits and closes the file; throws EWriteError naming the file.
    void Commit(const std::string& Sql = {});

private:
    std::string FFileName;
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FInsert = nullptr;
};

// The attribute tables "turns" and "turn_records" of a GeoPackage written by TGISWriterGPKG.
// "turns" has one row per turn line: kind (0: prohibited turn, 3: mandatory turn, 5: prohibited
// sequence), seq (1, 2, ... in the order of the lines) and records (the identifiers of the
// records in the order of travel, separated by one blank). "turn_records" has one row per record
// of a line: base_id (the fid of the turn in "turns"), position (1, 2, ... in the order of
// travel) and related_id (the fid of the record in the layer). It is the mapping table of a
// relation of the related tables extension from "turns" to the layer, so that GDAL and QGIS offer
// a turn's records, and a record's turns, as related features. Opened on the closed file, filled
// in one transaction and closed.
class TGeoPackageTurnTable
{
public:
    // Opens FileName (the whole path of the .gpkg) and creates the tables; the records of the
    // lines are rows of its feature table Layer, named by the text of its column RecordColumn.
    // Throws EWriteError naming the file when it cannot.
    TGeoPackageTurnTable(const std::string& FileName, std::string_view Layer,
                         std::string_view RecordColumn);

    // A line of kind Kind naming Records (without padding), in the order of travel.
    void AddRow(std::int32_t Kind, std::span<const std::string_view> Records);
    // Finds the layer's row of every record named, fills "turn_records", declares the relation,
    // commits and closes the file. Throws EWriteError naming the file, and the record when the
    // layer holds none of that name.
    void Close();

private:
    TGeoPackageAddedTable FFile; // "turns"
    std::string FLayer;
    std::string FRecordColumn;
    std::int64_t FSeq = 0;
    std::string FRecords; // a row's records, reused
    // The records of the lines: turn fid, position and the name's place in FNames.
    struct TTurnRecord
    {
        std::int64_t Turn;
        std::int32_t Position;
        std::uint32_t NameAt, NameSize;
    };
    std::vector<TTurnRecord> FTurnRecords;
    std::string FNames;
};

// An attribute table of text columns added to a GeoPackage written by TGISWriterGPKG: an INTEGER
// PRIMARY KEY "fid" and one TEXT NOT NULL column per name of Columns, filled row by row. Opened on
// the closed file, filled in one transaction and closed.
class TGeoPackageTextTable
{
public:
    // Opens FileName (the whole path of the .gpkg) and creates the table Table, listed in
    // gpkg_contents with Description; throws EWriteError naming the file when it cannot.
    TGeoPackageTextTable(const std::string& FileName, std::string_view Table,
                         std::string_view Description, std::span<const std::string_view> Columns);

    // One value per column.
    void AddRow(std::span<const std::string_view> Values);
    // Commits the rows and closes the file; throws EWriteError naming the file.
    void Close();

private:
    std::string FTable;
    TGeoPackageAddedTable FFile;
    std::int64_t FRows = 0;
};
} // namespace hexmoor
