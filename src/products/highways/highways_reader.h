// SPDX-License-Identifier: MIT
// The reader of the OS MasterMap Highways Network product: gzip-compressed GML files in the input
// folder (full supply) and in its change folders "COU1", "COU2", ... (change-only updates, the
// highest number the newest), plus the optional speed tables (CSV, or for speed limits the
// shapefile they are delivered as).
#pragma once

#include "network/product_reader.h"
#include "network/run_progress.h"
#include "products/highways/decompress_stream.h"
#include "products/highways/gml_walk.h"
#include "products/highways/input_files.h"
#include "xml/xml_node_pipe.h"
#include "xml/xml_pull_reader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// Where the Highways reader gets its files and their bytes: the product's folder in a run, bytes
// in memory in tests and fuzzing.
class THighwaysSupply
{
public:
    virtual ~THighwaysSupply() = default;
    // The files of Stage in processing order: newest change folder first, the full supply last.
    virtual std::vector<std::string> StageFiles(TStage Stage) = 0;
    // Starts reading Path and returns its decompressed bytes; valid until Close().
    virtual TXmlByteSource& Open(const std::string& Path) = 0;
    // Ends reading the file opened last, also when the walk stopped before its end.
    virtual void Close() = 0;
    // Decompressed bytes of the file opened last read so far; may be asked while another thread
    // reads the file.
    virtual std::uint64_t BytesRead() const = 0;
    // The size of Path's content as recorded in the file; only a hint for progress.
    virtual std::uint64_t SizeHint(const std::string& Path) const = 0;
    // The path of the speed table Name (AverageSpeedFileName...); "" when the supply has none.
    virtual std::string SpeedTable(std::string_view Name) const = 0;
    // The attribute tables (.dbf) of the shapefiles beside the product's files, by path.
    virtual std::vector<std::string> ShapefileTables() const = 0;
};

// The product's folder: files found by their masks, decompressed on a second thread as the walk
// reads them.
class THighwaysFolder final : public THighwaysSupply
{
public:
    // ChangeFolders: read the change folders; Paths: the path theme's ferry files belong to the
    // ferry stage. Throws EInputFileError, naming the folder, the file names looked for and the
    // ".gml"/".gz" files that match none, when no road link file is found. Cancel (optional):
    // a read waiting for the decompressor gives up with ERunCancelled when it is requested.
    THighwaysFolder(const std::string& InputFolder, bool ChangeFolders, bool Paths,
                    const TCancelToken* Cancel = nullptr);

    std::vector<std::string> StageFiles(TStage Stage) override;
    TXmlByteSource& Open(const std::string& Path) override;
    void Close() override { FStream.Stop(); }
    std::uint64_t BytesRead() const override { return FStream.BytesRead(); }
    std::uint64_t SizeHint(const std::string& Path) const override;
    std::string SpeedTable(std::string_view Name) const override;
    // Every "NAME.shp" of the input folder (not of its change folders) that has a table
    // "NAME.dbf" or "NAME.DBF" beside it.
    std::vector<std::string> ShapefileTables() const override;

private:
    std::string FInputFolder;
    std::int32_t FChangeFolderCount = 0;
    bool FPaths;
    TDecompressStream FStream;
};

// Uncompressed documents held in memory, by stage: for tests and fuzzing. A stage without
// documents has no files; there are no speed tables.
class THighwaysMemory final : public THighwaysSupply
{
public:
    // Adds a document named Name (used in messages) to Stage's files.
    void Add(TStage Stage, std::string Name, std::string Bytes);

    std::vector<std::string> StageFiles(TStage Stage) override;
    TXmlByteSource& Open(const std::string& Path) override;
    void Close() override {}
    std::uint64_t BytesRead() const override
    {
        return FSource.Position.load(std::memory_order_relaxed);
    }
    std::uint64_t SizeHint(const std::string& Path) const override;
    std::string SpeedTable(std::string_view) const override { return {}; }
    std::vector<std::string> ShapefileTables() const override { return {}; }

private:
    struct TSource final : public TXmlByteSource
    {
        std::size_t Read(char* Dest, std::size_t Capacity) override;
        std::string_view Bytes;
        std::atomic<std::size_t> Position{0}; // read by the walk's progress
    };
    std::map<std::string, std::string> FDocuments;              // by name
    std::map<TStage, std::vector<std::string>> FStageDocuments; // names, by stage
    TSource FSource;
};

// The one shapefile table of Supply that holds speed limits; "" when none does. Throws when several
// do: which one is meant is not for hexmoor to guess.
std::string SpeedLimitShapefile(const THighwaysSupply& Supply);

// The Highways product behind the product reader seam: walks every file of a stage with the
// stage's feature reader, applying the change rule of change-only updates.
class THighwaysReader final : public TProductReader, private TWalkState::TFeatureProgress
{
public:
    // Log receives the path of every file just before it is read; Progress (optional) the
    // position of the run. Cancel (optional) stops the walk at the next feature with
    // ERunCancelled.
    THighwaysReader(THighwaysSupply& Supply, const TNetworkOptions& Options, LogSink& Log,
                    TProgressSink* Progress, const TCancelToken* Cancel = nullptr);
    // The same, owning Supply (the product's folder in a run).
    THighwaysReader(std::unique_ptr<THighwaysSupply> Supply, const TNetworkOptions& Options,
                    LogSink& Log, TProgressSink* Progress, const TCancelToken* Cancel = nullptr);

    std::string_view ProductName() const override;
    void ReadVehicleRestrictions(TVehicleRestrictions& Restrictions) override;
    void ReadConnectingNodes(TTurnRestrictionData& Turns) override;
    void ReadTurnRestrictions(TTurnRestrictionData& Turns) override;
    void ReadSpeedTables(TSpeedTables& Speeds, bool ShortFieldNames) override;
    bool ReadPathLinks(TNetworkBuilder& Network) override;
    bool ReadConnectingLinks(TNetworkBuilder& Network) override;
    bool ReadRoadLinks(TNetworkBuilder& Network) override;
    bool ReadFerryLinks(TNetworkBuilder& Network) override;

    // Road and ferry links delivered again in another theme's file (a Roads and a RAMI order)
    // and skipped: each link is written once, from the first file that holds it.
    std::int32_t DuplicateLinksSkipped() const { return FDuplicateLinks; }
    // DuplicateLinksSkipped in the counts.
    TProductCounts Finish(TNetworkBuilder& Network) override;
    void NoteMemory(TMemoryReport& Report) const override;

private:
    // Declares the speed limits of the CSV or, without one, the speed limit shapefile, and adds
    // the read of its rows to Rows; false when the input folder holds neither.
    bool DeclareSpeedLimitTable(TSpeedTables& Speeds,
                                std::vector<std::function<void()>>& Rows) const;
    // Reads Files (the files of Stage) with Reader; BeforeFile (optional) runs before each. Returns
    // false when the reader stopped the walk (the layer is full): the remaining files are then
    // not read.
    template <typename TBeforeFile>
    bool ProcessStage(TStage Stage, const std::vector<std::string>& Files, TFeatureReader& Reader,
                      TBeforeFile BeforeFile);
    bool ProcessFile(const std::string& Path, TFeatureReader& Reader, bool PumpAfterLoad,
                     TProgress& Progress);

    // The progress of the file being read, told every few thousand features of a long file.
    void OnFeatures() override;

    std::unique_ptr<THighwaysSupply> FOwnedSupply; // null when the caller owns the supply
    THighwaysSupply& FSupply;
    const TNetworkOptions& FOptions;
    LogSink& FLog;
    TProgressSink* FProgress;
    TXmlPullReader FXml; // the current file's nodes, read from the supply as the walk goes
    TXmlNodePipe FPipe;  // FXml read ahead on a second thread; stopped before FXml goes
    TWalkState FWalk;
    TProgress* FFileProgress = nullptr; // the stage's progress while a file is read
    // Identifiers whose older versions newer "delete" and "replace" operations hide, shared by
    // the link and turn restriction stages. Vehicle restrictions are keyed by the road link they
    // belong to; a re-measured or withdrawn restriction must not hide that road link from the
    // road-link stage, so they keep their own set. Connecting nodes share the TOIDs of road
    // nodes, another kind of feature, and keep theirs apart too.
    TSupersededIds FSuperseded;
    TSupersededIds FRestrictionSuperseded;
    TSupersededIds FNodeSuperseded;
    std::int32_t FDuplicateLinks = 0;
    TMemoryReport FLinkIdMemory; // the sets of links taken, at their largest
};
} // namespace hexmoor
