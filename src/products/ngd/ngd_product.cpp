// SPDX-License-Identifier: MIT
// The NGD wing's entry points: whether a folder holds NGD tables, the reader over a folder, the
// files a run reads there and the options its tables cannot fill.
#include "products/ngd/ngd_product.h"

#include "products/ngd/ngd_reader.h"

#include <algorithm>
#include <initializer_list>
#include <strings.h>

namespace hexmoor
{
namespace
{
// Where the NGD supply (the full supply or a change folder) holds Table: "table T in F", F the
// file's name inside InputFolder; empty when it holds none.
std::string NgdTableSource(TNgdFolder& Supply, std::string_view Table,
                           const std::string& InputFolder)
{
    for (std::int32_t Folder = 0; Folder <= Supply.ChangeFolderCount(); ++Folder)
        if (const std::unique_ptr<TTableReader> Reader = Supply.Open(Table, Folder))
        {
            std::string File = Reader->FileName();
            if (File.starts_with(InputFolder))
                File.erase(0, InputFolder.size());
            return "table " + std::string(Table) + " in " + File;
        }
    return {};
}

// Which of a table's files: those of the change folders, in number order, or that of the full
// supply.
enum class TTableFiles
{
    Changes,
    Full
};

// The files that hold Table in Parts, one after the other, added to Files unless already there.
void AddTableFiles(TNgdFolder& Supply, std::string_view Table,
                   std::initializer_list<TTableFiles> Parts, std::vector<TFolderFile>& Files)
{
    std::vector<std::int32_t> Folders;
    for (const TTableFiles Part : Parts)
        if (Part == TTableFiles::Full)
            Folders.push_back(0);
        else
            for (std::int32_t Folder = 1; Folder <= Supply.ChangeFolderCount(); ++Folder)
                Folders.push_back(Folder);
    for (const std::int32_t Folder : Folders)
    {
        const std::unique_ptr<TTableReader> Reader = Supply.Open(Table, Folder);
        if (!Reader)
            continue;
        const std::string& Path = Reader->FileName();
        if (std::none_of(Files.begin(), Files.end(),
                         [&Path](const TFolderFile& File) { return File.Path == Path; }))
            Files.push_back(FolderFileAt(Path));
    }
}

// The table Stage reads (the vehicle restrictions read the references too).
std::string_view StageTable(TStage Stage)
{
    switch (Stage)
    {
    case TStage::VehicleRestrictions:
    case TStage::TurnRestrictions:
        return NgdRestrictionTable;
    case TStage::ConnectingNodes:
        return NgdConnectingNodeTable;
    case TStage::PathLinks:
        return NgdPathLinkTable;
    case TStage::ConnectingLinks:
        return NgdConnectingLinkTable;
    case TStage::RoadLinks:
        return NgdRoadLinkTable;
    case TStage::FerryLinks:
        break;
    }
    return NgdFerryLinkTable;
}

// The files Stage reads, in the reader's order: of a table, the changes first (they are held
// in memory), then the full supply. The vehicle restrictions read the restrictions' references
// (full supply first) between the two; they serve the turn restrictions too.
std::vector<TFolderFile> NgdStageFiles(TNgdFolder& Supply, TStage Stage)
{
    std::vector<TFolderFile> Files;
    if (Stage == TStage::VehicleRestrictions)
    {
        AddTableFiles(Supply, NgdRestrictionTable, {TTableFiles::Changes}, Files);
        AddTableFiles(Supply, NgdRestrictionReferenceTable,
                      {TTableFiles::Full, TTableFiles::Changes}, Files);
        AddTableFiles(Supply, NgdRestrictionTable, {TTableFiles::Full}, Files);
    }
    else
        AddTableFiles(Supply, StageTable(Stage), {TTableFiles::Changes, TTableFiles::Full}, Files);
    return Files;
}
} // namespace

TProductFolder DescribeNgdFolder(const std::string& InputFolder)
{
    TNgdFolder Supply(InputFolder, true);
    TProductFolder Folder;
    Folder.ChangeFolders = Supply.ChangeFolderPaths();
    for (const TStage Stage : StagesInRunOrder)
        Folder.Stages.push_back({Stage, NgdStageFiles(Supply, Stage)});
    std::vector<TFolderFile> Speeds;
    AddTableFiles(Supply, NgdSpeedTable, {TTableFiles::Changes, TTableFiles::Full}, Speeds);
    for (TFolderFile& File : Speeds)
        Folder.SpeedTables.push_back({std::move(File), "speed limits and average speeds"});
    return Folder;
}

std::unique_ptr<TProductReader> CreateNgdReader(const TProductInput& Input)
{
    auto Supply = std::make_unique<TNgdFolder>(Input.InputFolder, Input.Options.changeFolders);
    return std::make_unique<TNgdReader>(std::move(Supply), Input.Options, Input.Log, Input.Progress,
                                        Input.Cancel);
}

TUnfillableOptions UnfillableNgdOptions(const std::string& InputFolder)
{
    TUnfillableOptions Result;
    try
    {
        TNgdFolder Supply(InputFolder, true);
        const std::string Speeds = NgdTableSource(Supply, NgdSpeedTable, InputFolder);
        Result.SpeedLimitsSource = Speeds;
        Result.AverageSpeedsSource = Speeds;
        if (Speeds.empty())
        {
            const std::string Why = "The input folder holds no table " +
                                    std::string(NgdSpeedTable) + " (.gpkg or .csv)";
            Result.SpeedLimits = Why;
            Result.AverageSpeeds = Why;
        }
        // Schema 5 dropped the column; a change folder cannot bring it back, as its rows only
        // replace rows of the full supply.
        const std::unique_ptr<TTableReader> Roads = Supply.Open(NgdRoadLinkTable, 0);
        const std::vector<std::string>& Columns = Roads->Columns();
        if (std::none_of(Columns.begin(), Columns.end(),
                         [](const std::string& Column)
                         { return ::strcasecmp(Column.c_str(), "cyclefacility") == 0; }))
            Result.CycleFacility = "The table " + std::string(NgdRoadLinkTable) +
                                   " has no column cyclefacility (schema 5 and later)";
        if (NgdTableSource(Supply, NgdRestrictionTable, InputFolder).empty())
            Result.Turns = "The input folder holds no table " + std::string(NgdRestrictionTable) +
                           " (.gpkg or .csv)";
    }
    catch (const std::exception&)
    {
        return {}; // the run reports what is wrong with the folder
    }
    return Result;
}
} // namespace hexmoor
