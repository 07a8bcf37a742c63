// SPDX-License-Identifier: MIT
// The NGD wing's entry points: whether a folder holds NGD tables, the reader over a folder, and the
// options its tables cannot fill.
#include "products/ngd/ngd_product.h"

#include "products/ngd/ngd_reader.h"

#include <algorithm>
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
} // namespace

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
