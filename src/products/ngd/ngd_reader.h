// SPDX-License-Identifier: MIT
// The reader of OS NGD Transport: one table per file in the input folder ("<table>.gpkg", a
// GeoPackage whose layer has the table's name, or "<table>.csv" with WKT geometry) and change-only
// updates as CSV tables in its change folders "COU1", "COU2", ... (applied in number order).
// Every row is mapped onto the same network calls the Highways reader makes, so both products
// give the same layer and "turns.txt".
#pragma once

#include "network/product_reader.h"
#include "network/run_progress.h"
#include "products/ngd/ngd_product.h"
#include "products/ngd/ngd_references.h"
#include "support/flat_hash_map.h"
#include "support/table_reader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hexmoor
{
class TTextFileWriter;

// The tables of the product as the reader knows them.
inline constexpr std::string_view NgdRoadLinkTable = "trn_ntwk_roadlink";
inline constexpr std::string_view NgdPathLinkTable = "trn_ntwk_pathlink";
inline constexpr std::string_view NgdConnectingLinkTable = "trn_ntwk_connectinglink";
inline constexpr std::string_view NgdConnectingNodeTable = "trn_ntwk_connectingnode";
inline constexpr std::string_view NgdFerryLinkTable = "trn_ntwk_ferrylink";
inline constexpr std::string_view NgdRestrictionTable = "trn_rami_restriction";
// The network references of the restrictions: an attribute table of the restriction's
// GeoPackage, or a CSV file of its own.
inline constexpr std::string_view NgdRestrictionReferenceTable =
    "trn_rami_restriction_restrictntwkref";
inline constexpr std::string_view NgdSpeedTable = "trn_rami_averageandindicativespeed";

// The identifier of the first link without toid; the others follow in osid order.
inline constexpr std::int64_t NgdFirstNumberedToid = 9000000000000001;

// The fourteen time bands of the average speeds: the band in the column names
// ("averagespeed_mf4to7indirection_kph") and the layer's field name.
struct TNgdSpeedBand
{
    std::string_view Column; // "mf4to7"
    std::string_view Field;  // "MF0407"
};
extern const std::array<TNgdSpeedBand, 14> NgdSpeedBands;

// Where the NGD reader gets its tables: the product's folder in a run, tables in memory in tests.
class TNgdSupply
{
public:
    virtual ~TNgdSupply() = default;
    // The change folders to read: 1 .. ChangeFolderCount(), in that order (0: none).
    virtual std::int32_t ChangeFolderCount() const = 0;
    // Opens Table of the full supply (Folder 0) or of change folder Folder; nullptr when that
    // folder does not hold the table.
    virtual std::unique_ptr<TTableReader> Open(std::string_view Table, std::int32_t Folder) = 0;
};

// The product's folder: "<table>.gpkg" or "<table>.csv" in the input folder (both present is
// refused), and "<table>.csv" in the change folders "COU1", "COU2", ... (letter case ignored).
// The restriction references are looked for in "trn_rami_restriction.gpkg" too.
class TNgdFolder final : public TNgdSupply
{
public:
    // Throws EInputFileError naming the folder when it holds no road link table.
    TNgdFolder(const std::string& InputFolder, bool ChangeFolders);

    std::int32_t ChangeFolderCount() const override
    {
        return static_cast<std::int32_t>(FChangeFolders.size());
    }
    std::unique_ptr<TTableReader> Open(std::string_view Table, std::int32_t Folder) override;

private:
    std::string FInputFolder;
    std::vector<std::string> FChangeFolders; // COU1/, COU2/, ... in number order, full paths
};

// Rows held in memory behind the table interface: the current versions of changed features, and
// the tables of tests.
class TNgdMemoryTable final : public TTableReader
{
public:
    TNgdMemoryTable(std::string FileName, std::string TableName, std::vector<std::string> Columns,
                    std::int32_t SrsId = 0);

    // A row: one value per column (std::nullopt for NULL) and the geometry column's value. File
    // and Number (optional) name where the row came from: FileName() and RowNumber() then
    // answer them while it is the current row, for messages.
    void AddRow(std::vector<std::optional<std::string>> Values, TTableGeometry Geometry = {},
                std::string File = {}, std::int64_t Number = 0);
    std::size_t RowCount() const { return FRows.size(); }
    // Starts reading from the first row again.
    void Rewind() { FCurrent = 0; }

    const std::string& FileName() const override
    {
        return FCurrent > 0 && !Row().File.empty() ? Row().File : FFileName;
    }
    const std::string& TableName() const override { return FTableName; }
    const std::vector<std::string>& Columns() const override { return FColumns; }
    int GeometryColumn() const override { return FGeometryColumn; }
    std::int32_t SrsId() const override { return FSrsId; }
    bool Next() override;
    std::int64_t RowNumber() const override
    {
        return FCurrent > 0 && Row().Number > 0 ? Row().Number
                                                : static_cast<std::int64_t>(FCurrent);
    }
    bool IsNull(int Column) const override;
    std::string_view Text(int Column) const override;
    const TTableGeometry& Geometry() override { return Row().Geometry; }
    std::uint64_t BytesRead() const override { return 0; }
    std::uint64_t SizeHint() const override { return 0; }

private:
    struct TRow
    {
        std::vector<std::optional<std::string>> Values;
        TTableGeometry Geometry;
        std::string File;
        std::int64_t Number = 0;
    };
    const TRow& Row() const { return FRows[FCurrent - 1]; }

    std::string FFileName;
    std::string FTableName;
    std::vector<std::string> FColumns;
    int FGeometryColumn = -1;
    std::int32_t FSrsId = 0;
    std::vector<TRow> FRows;
    std::size_t FCurrent = 0; // 1-based number of the current row; 0 before the first
};

// The NGD product behind the product reader seam.
class TNgdReader final : public TProductReader
{
public:
    // Log receives the path of every table file just before it is read; Progress (optional) the
    // position of the run. Options.outputFolder receives NgdIdentifierFileName.
    TNgdReader(TNgdSupply& Supply, const TNetworkOptions& Options, LogSink& Log,
               TProgressSink* Progress, const TCancelToken* Cancel = nullptr);
    // The same, owning Supply (the product's folder in a run).
    TNgdReader(std::unique_ptr<TNgdSupply> Supply, const TNetworkOptions& Options, LogSink& Log,
               TProgressSink* Progress, const TCancelToken* Cancel = nullptr);
    ~TNgdReader() override;

    std::string_view ProductName() const override { return NgdProductName; }
    void ReadVehicleRestrictions(TVehicleRestrictions& Restrictions) override;
    void ReadConnectingNodes(TTurnRestrictionData& Turns) override;
    void ReadTurnRestrictions(TTurnRestrictionData& Turns) override;
    void ReadSpeedTables(TSpeedTables& Speeds, bool ShortFieldNames) override;
    bool ReadPathLinks(TNetworkBuilder& Network) override;
    bool ReadConnectingLinks(TNetworkBuilder& Network) override;
    bool ReadRoadLinks(TNetworkBuilder& Network) override;
    bool ReadFerryLinks(TNetworkBuilder& Network) override;

    // Completes NgdIdentifierFileName after the link stages (throws EWriteError) and notes in
    // Network the rows of every link table that change-only updates replaced (ReplacedRows).
    TProductCounts Finish(TNetworkBuilder& Network) override;

    // Speed rows whose osid is no road link's: counted, not written.
    std::int32_t SpeedRowsWithoutLink() const { return FSpeedRowsWithoutLink; }
    // Rows of Type's table in the full supply that a change-only update replaced or removed, as
    // the link stages met them.
    std::int64_t ReplacedRows(TFeatureType Type) const;

    // An osid as 128 bits.
    struct TOsid
    {
        std::uint64_t High = 0;
        std::uint64_t Low = 0;
        friend bool operator==(const TOsid&, const TOsid&) = default;
        friend auto operator<=>(const TOsid&, const TOsid&) = default;
    };
    struct TOsidHash
    {
        std::size_t operator()(const TOsid& Id) const noexcept
        {
            return static_cast<std::size_t>(Id.High ^ (Id.Low * 0x9E3779B97F4A7C15ULL));
        }
    };
    // Osids as keys of a flat table; the all-ones osid marks a free slot.
    struct TOsidKeyTraits
    {
        static constexpr TOsid Empty{~std::uint64_t{0}, ~std::uint64_t{0}};
        static std::uint64_t Hash(const TOsid& Id) { return MixHash(Id.High ^ MixHash(Id.Low)); }
    };
    using TOsidSet = TFlatHashMap<TOsid, TNoValue, TOsidKeyTraits>;

    void NoteMemory(TMemoryReport& Report) const override;

    // One table as a stage reads it: its name, the stage, its columns.
    struct TTableDef;
    // The network references of the supply (TNgdReference), by restriction.
    struct TReferenceTable;

private:
    // The osids of every link table's current rows, the numbers of links without toid and the
    // identifiers of road links; read once, before the first stage.
    void BuildIndex();
    // The changed rows of Table: the current version of every feature some change folder holds,
    // by osid; removed features are marked. Read once per table.
    struct TChanges;
    TChanges& ChangesOf(const TTableDef& Def);
    // Calls Body(Row, Columns) for every current row of Def's table: the changed rows first
    // (newest change folder first, then in row order), then the rows of the full supply that
    // no change replaced or removed. Log: the files are named as they are read. Returns false
    // when Body returned false (the layer is full). Without the table in the full supply and in
    // every change folder, Body is never called; Present (optional) says whether it was found.
    template <typename TBody>
    bool ForEachRow(const TTableDef& Def, bool Log, TBody Body, bool* Present = nullptr);

    // The network references of the restrictions (the child table, full supply and change
    // folders together), by restriction osid; read once.
    TReferenceTable& References();
    // Calls Body(Row, Columns, References) for every current restriction row with its
    // references in roadlinksequence order; Found runs first when the table is there.
    template <typename TBody, typename TFound> void ForEachRestriction(TBody Body, TFound Found);

    // The link identifier of the current row: toid without its four-character prefix, else its
    // number.
    const std::string& LinkToid(TTableReader& Row, int ToidColumn, const TOsid& Osid);
    // The road link identifier for a reference by osid; the osid text itself when no road link
    // has it (a reference to a link that is not there, which the run then drops).
    std::string RoadLinkToid(std::string_view OsidText) const;
    // A line of "identifiers.csv"; the osid also goes to the network for an output that writes it.
    void WriteIdentifier(TNetworkBuilder& Network, const std::string& Toid, std::string_view Osid);
    void AddRoadLink(const TOsid& Osid, std::string_view Toid);
    // The TOID of the road link Osid into Toid; false when no road link has it.
    bool FindRoadLink(const TOsid& Osid, std::string& Toid) const;
    // Whether the full supply or a change folder holds Table.
    bool HasTable(std::string_view Table);

    std::unique_ptr<TNgdSupply> FOwnedSupply; // null when the caller owns the supply
    TNgdSupply& FSupply;
    const TNetworkOptions& FOptions;
    LogSink& FLog;
    TProgressSink* FProgress;
    const TCancelToken* FCancel; // polled at every row
    bool FIndexed = false;
    std::vector<TOsid> FNumbered; // osids of links without toid, sorted
    // Road link osid -> TOID, kept only when restrictions, connecting nodes or speeds refer to
    // road links: a TOID of digits (every delivered and every numbered one) as its PackToid
    // number, any other as text.
    bool FKeepRoadLinks = false;
    TFlatHashMap<TOsid, std::uint64_t, TOsidKeyTraits> FRoadLinkNumbers;
    std::unordered_map<TOsid, std::string, TOsidHash> FRoadLinkTexts;
    TMemoryReport FMemory; // the osid sets of the duplicate checks, at their largest
    std::unordered_map<std::string_view, std::unique_ptr<TChanges>> FChanges; // by table
    std::unordered_set<std::string_view> FCheckedTables; // full supplies checked for duplicates
    std::unique_ptr<TReferenceTable> FReferences;
    std::vector<std::string> FLinks;               // road links of a restriction, reused
    std::string FToid;                             // reused
    std::unique_ptr<TTextFileWriter> FIdentifiers; // open from the first link written
    std::string FLine;                             // reused
    std::int32_t FSpeedRowsWithoutLink = 0;
};
} // namespace hexmoor
