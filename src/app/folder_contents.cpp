// SPDX-License-Identifier: MIT
// An input folder described through the product table, without reading a feature or a row.
#include "app/folder_contents.h"

#include "network/run_progress.h"

#include <filesystem>
#include <system_error>

namespace hexmoor
{
namespace
{
// Path without the leading Folder (which ends in "/"); Path itself when it lies elsewhere.
std::string Relative(const std::string& Path, const std::string& Folder)
{
    return Path.starts_with(Folder) ? Path.substr(Folder.size()) : Path;
}

void MakeRelative(TProductFolder& Files, const std::string& Folder)
{
    for (std::string& Change : Files.ChangeFolders)
        Change = Relative(Change, Folder);
    for (TStageFiles& Stage : Files.Stages)
        for (TFolderFile& File : Stage.Files)
            File.Path = Relative(File.Path, Folder);
    for (TSpeedTableFile& Table : Files.SpeedTables)
        Table.File.Path = Relative(Table.File.Path, Folder);
}
} // namespace

std::vector<TInspectedProduct> InspectFolder(const std::string& InputFolder)
{
    std::string Folder = InputFolder;
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
    std::error_code Error;
    if (!std::filesystem::is_directory(Folder, Error))
        throw EInputFileError("input folder \"" + InputFolder + "\" is not a folder");
    std::vector<TInputProduct> Found = ProductsInFolder(Folder);
    const bool None = Found.empty();
    if (None)
        Found.push_back(InputProducts().front().Product); // its description names what it sought
    std::vector<TInspectedProduct> Products;
    for (const TInputProduct Product : Found)
    {
        const TInputProductInfo& Row = InputProductInfo(Product);
        TInspectedProduct& Inspected = Products.emplace_back(TInspectedProduct{Product, {}, {}});
        try
        {
            Inspected.Files = Row.Describe(Folder);
        }
        catch (const EInputFileError& Refused)
        {
            if (!None)
                throw;
            throw EInputFileError(Refused.what() + OtherProductsNotFound(Product));
        }
        MakeRelative(Inspected.Files, Folder);
        Inspected.Unfillable = Row.Unfillable(Folder);
    }
    return Products;
}
} // namespace hexmoor
