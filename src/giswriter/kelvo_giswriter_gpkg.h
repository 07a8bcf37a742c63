// SPDX-License-Identifier: MIT
// The GeoPackage writer: a layer as a feature table of an SQLite database, filled on a thread of
// its own.
#pragma once

#include "giswriter/kelvo_giswriter.h"

#include <cstdint>
#include <memory>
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

// The attribute table "turns" of a GeoPackage written by TGISWriterGPKG: one row per turn line,
// kind (0: prohibited turn, 3: mandatory turn, 5: prohibited sequence), seq (1, 2, ... in the
// order of the lines) and records (the identifiers of the records in the order of travel,
// separated by one blank). Opened on the closed file, filled in one transaction and closed.
class TGeoPackageTurnTable
{
public:
    // Opens FileName (the whole path of the .gpkg) and creates the table; throws EWriteError
    // naming the file when it cannot.
    explicit TGeoPackageTurnTable(const std::string& FileName);
    ~TGeoPackageTurnTable();
    TGeoPackageTurnTable(const TGeoPackageTurnTable&) = delete;
    TGeoPackageTurnTable& operator=(const TGeoPackageTurnTable&) = delete;

    void AddRow(std::int32_t Kind, std::string_view Records);
    // Commits the rows and closes the file; throws EWriteError naming the file.
    void Close();

private:
    std::string FFileName;
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FInsert = nullptr;
    std::int64_t FSeq = 0;
};
} // namespace hexmoor
