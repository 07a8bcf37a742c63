// SPDX-License-Identifier: MIT
// The Highways wing's entry points: whether a folder holds Highways files, the reader over a
// folder, the files a run reads there and the options its files cannot fill.
#include "products/highways/highways_product.h"

#include "products/highways/highways_reader.h"
#include "products/highways/input_files.h"
#include "products/highways/speed_files.h"
#include "support/file_masks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace hexmoor
{
// Found is handed to every search, so a "*.gml.gz" match in Folder itself or in any "COU*" entry
// beside it makes the result true.
bool HoldsHighwaysFiles(const std::string& Folder)
{
    std::vector<std::string> Found;
    FindFiles(Folder, "*.gml.gz", Found);
    std::vector<std::string> ChangeFolders;
    FindFiles(Folder, "COU*", ChangeFolders);
    for (const std::string& ChangeFolder : ChangeFolders)
        FindFiles(ChangeFolder + "/", "*.gml.gz", Found);
    return !Found.empty();
}

std::unique_ptr<TProductReader> CreateHighwaysReader(const TProductInput& Input)
{
    // The supply's constructor throws when no road link file is found, so no reader is built then;
    // the reader takes ownership of the supply.
    auto Supply = std::make_unique<THighwaysFolder>(Input.InputFolder, Input.Options.changeFolders,
                                                    Input.Options.paths, Input.Cancel);
    return std::make_unique<THighwaysReader>(std::move(Supply), Input.Options, Input.Log,
                                             Input.Progress, Input.Cancel);
}

TProductFolder DescribeHighwaysFolder(const std::string& InputFolder)
{
    // Change folders and paths are both on and no cancel token is given, as in a default run.
    THighwaysFolder Supply(InputFolder, true, true);
    TProductFolder Folder;
    Folder.ChangeFolders = ChangeFolderPaths(InputFolder, CountChangeFolders(InputFolder));
    // Every stage gets an entry in run order, even one with no files.
    for (const TStage Stage : StagesInRunOrder)
    {
        TStageFiles& Files = Folder.Stages.emplace_back(TStageFiles{Stage, {}});
        for (const std::string& Path : Supply.StageFiles(Stage))
            Files.Files.push_back(FolderFileAt(Path));
    }
    if (const std::string Path = Supply.SpeedTable(AverageSpeedFileName); !Path.empty())
        Folder.SpeedTables.push_back({FolderFileAt(Path), "average speeds"});
    // The CSV export of the speed limits is read in place of the shapefile when both are there.
    std::string Limits = Supply.SpeedTable(SpeedLimitFileName);
    // SpeedLimitShapefile throws when several shapefile tables hold speed limits, and returns
    // empty when none does.
    if (Limits.empty())
        Limits = SpeedLimitShapefile(Supply);
    if (!Limits.empty())
        Folder.SpeedTables.push_back({FolderFileAt(Limits), "speed limits"});
    return Folder;
}

TUnfillableOptions UnfillableHighwaysOptions(const std::string& InputFolder)
{
    TUnfillableOptions Result;
    // Counts anything present but a folder, as THighwaysFolder::SpeedTable does; a status error
    // leaves Status non-existent, so the file counts as absent. Names are joined by concatenation,
    // so InputFolder needs its trailing separator.
    const auto HoldsFile = [&InputFolder](const char* Name)
    {
        std::error_code Error;
        const std::filesystem::file_status Status =
            std::filesystem::status(InputFolder + Name, Error);
        return std::filesystem::exists(Status) && !std::filesystem::is_directory(Status);
    };
    if (!HoldsFile(AverageSpeedFileName))
        Result.AverageSpeeds = "The input folder holds no " + std::string(AverageSpeedFileName);
    else
        Result.AverageSpeedsSource = AverageSpeedFileName;
    if (HoldsFile(SpeedLimitFileName))
        Result.SpeedLimitsSource = SpeedLimitFileName;
    else
    {
        // A shapefile's table: its .dbf beside the .shp, as the reader looks for it.
        std::vector<std::string> Shapes;
        FindFiles(InputFolder, "*.shp", Shapes);
        // Sorted so that, of several shapefiles with speed limits, the first by name is the one
        // reported.
        std::sort(Shapes.begin(), Shapes.end());
        for (const std::string& Shape : Shapes)
            for (const char* Extension : {".dbf", ".DBF"})
            {
                // Drops the four characters of ".shp" to form the table's path; ".dbf" is tried
                // before ".DBF".
                const std::string Table = Shape.substr(0, Shape.size() - 4) + Extension;
                std::error_code Error;
                if (!std::filesystem::is_regular_file(Table, Error))
                    continue;
                // A table that cannot be read is not treated as holding speed limits, so the
                // option stays unfillable unless another shapefile qualifies.
                try
                {
                    if (Result.SpeedLimitsSource.empty() && HoldsSpeedLimits(Table))
                        Result.SpeedLimitsSource =
                            std::filesystem::path(Table).filename().string() +
                            " (the table of the shapefile " +
                            std::filesystem::path(Shape).filename().string() + ")";
                }
                catch (const std::exception&)
                {
                    // the run names the table it cannot read
                }
                // Only the first existing table of a shape is examined, so ".DBF" is tried only
                // when ".dbf" is absent.
                break;
            }
        // Unlike DescribeHighwaysFolder, several qualifying shapefiles raise no error here.
        if (Result.SpeedLimitsSource.empty())
            Result.SpeedLimits = "The input folder holds neither " +
                                 std::string(SpeedLimitFileName) +
                                 " nor a shapefile with the fields " + SpeedLimitIdField + " and " +
                                 SpeedLimitSpeedField;
    }
    // Looks with paths on and through all change folders, as a default run reads them.
    if (FindStageFiles(TStage::TurnRestrictions, InputFolder, CountChangeFolders(InputFolder), true)
            .empty())
        Result.Turns = "The input folder holds no turn restriction files";
    return Result;
}
} // namespace hexmoor
