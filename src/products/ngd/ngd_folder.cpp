// SPDX-License-Identifier: MIT
// The NGD product's folder: which file holds which table.
#include "products/ngd/ngd_reader.h"
#include "support/file_masks.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_io.h"

#include <algorithm>
#include <filesystem>

namespace hexmoor
{
namespace
{
// The entry of Folder named Name, letter case ignored (the first in name order); "" when none.
std::string FindEntry(const std::string& Folder, std::string_view Name)
{
    // Collects every match of Name in Folder; only the first is used, so a second entry differing
    // only in letter case is ignored.
    std::vector<std::string> Found;
    FindFiles(Folder, Name, Found);
    return Found.empty() ? std::string() : Found.front();
}

// Refuses a table file that is a FIFO or a device before it is opened.
void RequireFile(const std::string& Path)
{
    // An empty kind lets the path through; a non-empty one is put into the message.
    if (const std::string_view Kind = SpecialFileKind(Path); !Kind.empty())
        throw EInputFileError(Path + ": is " + std::string(Kind) +
                              ", not a file; a table must be a file");
}

// The change folders "COU1", "COU2", ... of InputFolder in number order (letter case ignored).
std::vector<std::string> ChangeFolders(const std::string& InputFolder)
{
    std::vector<std::pair<long, std::string>> Numbered;
    std::error_code Error;
    // With the error_code overload, a missing or unreadable InputFolder gives no entries instead
    // of throwing, so the result is an empty list.
    for (const auto& Entry : std::filesystem::directory_iterator(InputFolder, Error))
    {
        const std::string Name = Entry.path().filename().string();
        // "COU" alone is skipped because at least one character must follow the prefix.
        if (Name.size() < 4 || AsciiLower(Name.substr(0, 3)) != "cou" || !Entry.is_directory(Error))
            continue;
        const std::string Digits = Name.substr(3);
        // At most nine digits keeps std::stol inside the range of a 32-bit long, so it cannot
        // throw; the size check above makes Digits non-empty.
        if (Digits.find_first_not_of("0123456789") != std::string::npos || Digits.size() > 9)
            continue;
        // The path is built by plain concatenation, so InputFolder must already end in a
        // separator.
        Numbered.emplace_back(std::stol(Digits), InputFolder + Name + "/");
    }
    // Pairs sort by number first, so "COU2" comes before "COU10"; "COU1" and "cou01" both give 1
    // and are then ordered by path.
    std::sort(Numbered.begin(), Numbered.end());
    std::vector<std::string> Folders;
    for (auto& [Number, Folder] : Numbered)
        Folders.push_back(std::move(Folder));
    return Folders;
}
} // namespace

bool HoldsNgdTables(const std::string& Folder)
{
    std::vector<std::string> Found;
    FindFiles(Folder, "trn_*.gpkg", Found);
    FindFiles(Folder, "trn_*.csv", Found);
    std::error_code Error;
    // is_directory gives false on error, so an entry that cannot be checked still counts as a
    // table.
    return std::any_of(Found.begin(), Found.end(),
                       [&Error](const std::string& Path)
                       { return !std::filesystem::is_directory(Path, Error); });
}

TNgdFolder::TNgdFolder(const std::string& InputFolder, bool ChangeFolders)
    : FInputFolder(InputFolder)
{
    // Without change folders FChangeFolders stays empty, and Open with a Folder above zero then
    // throws std::out_of_range from at().
    if (ChangeFolders)
        FChangeFolders = hexmoor::ChangeFolders(InputFolder);
    const std::string Table(NgdRoadLinkTable);
    // Only the road link table is required here; a missing other table makes Open return null.
    if (FindEntry(FInputFolder, Table + ".gpkg").empty() &&
        FindEntry(FInputFolder, Table + ".csv").empty())
        throw EInputFileError("No road link table in the input folder \"" + InputFolder +
                              "\": expected " + Table + ".gpkg or " + Table + ".csv");
}

std::unique_ptr<TTableReader> TNgdFolder::Open(std::string_view Table, std::int32_t Folder)
{
    const std::string Name(Table);
    // Folder 1 is the first change folder; zero or a negative number reads the full supply.
    if (Folder > 0)
    {
        // Change-only updates come as CSV only.
        const std::string& Path = FChangeFolders.at(static_cast<std::size_t>(Folder - 1));
        // The GeoPackage is refused even when a CSV of the same table lies beside it.
        if (const std::string Package = FindEntry(Path, Name + ".gpkg"); !Package.empty())
            throw EInputFileError(Package + ": change-only updates are read as CSV tables (" +
                                  Name + ".csv), not as GeoPackage");
        const std::string Csv = FindEntry(Path, Name + ".csv");
        if (Csv.empty())
            return nullptr;
        RequireFile(Csv);
        return OpenCsvTable(Csv, Name);
    }
    const std::string Package = FindEntry(FInputFolder, Name + ".gpkg");
    const std::string Csv = FindEntry(FInputFolder, Name + ".csv");
    // Finding both formats throws rather than picking one.
    if (!Package.empty() && !Csv.empty())
        throw EInputFileError(Package + ": the input folder holds the table " + Name +
                              " twice, also as " + Csv + "; leave only one of them");
    if (!Package.empty())
    {
        RequireFile(Package);
        return OpenGeoPackageTable(Package, Name);
    }
    if (!Csv.empty())
    {
        RequireFile(Csv);
        return OpenCsvTable(Csv, Name);
    }
    // The restriction references of a GeoPackage supply: a table of the restriction's file.
    if (Table == NgdRestrictionReferenceTable)
    {
        const std::string Restrictions =
            FindEntry(FInputFolder, std::string(NgdRestrictionTable) + ".gpkg");
        if (!Restrictions.empty() && GeoPackageHasTable(Restrictions, Name))
            return OpenGeoPackageTable(Restrictions, Name);
    }
    return nullptr;
}
} // namespace hexmoor
