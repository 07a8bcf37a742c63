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
// Whether the NGD supply (the full supply or a change folder) holds Table.
bool NgdHoldsTable(TNgdFolder& Supply, std::string_view Table)
{
    for (std::int32_t Folder = 0; Folder <= Supply.ChangeFolderCount(); ++Folder)
        if (Supply.Open(Table, Folder))
            return true;
    return false;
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
        if (!NgdHoldsTable(Supply, NgdSpeedTable))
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
        if (!NgdHoldsTable(Supply, NgdRestrictionTable))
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
