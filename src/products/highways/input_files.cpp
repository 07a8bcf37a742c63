// SPDX-License-Identifier: MIT
// The file masks of each stage, the change folders, the product-like files that match no mask, and
// the themes and change files of a stage's list.
#include "products/highways/input_files.h"

#include "support/file_masks.h"

#include <algorithm>
#include <filesystem>

namespace hexmoor
{
namespace
{
// The mask lists of one stage; the order inside each list is the order in which FindStageFiles
// appends the matching files.
struct TStageMasks
{
    std::vector<std::string_view> Change; // per change folder, in this order
    std::vector<std::string_view> Supply; // in the input folder, in this order
};

// Returns one of the static tables, built once. Paths only changes the ferry stage; every other
// stage ignores it.
const TStageMasks& MasksOf(TStage Stage, bool Paths)
{
    // In each change folder, a stage's "Delete" mask comes before its other change mask, and
    // "FULL" comes before "INITIAL" in the input folder, so the files are read in that order.
    static const TStageMasks VehicleRestrictions{
        {"*_Rrami_RestrictionForVehicles_COU_Delete_???.gml.gz",
         "*_Rrami_RestrictionForVehicles_COU_???.gml.gz"},
        {"*_Rrami_RestrictionForVehicles_FULL_???.gml.gz",
         "*_Rrami_RestrictionForVehicles_INITIAL_???.gml.gz"}};
    static const TStageMasks ConnectingNodes{
        {"*_Paths_ConnectingNode_COU_Delete_???.gml.gz", "*_Paths_ConnectingNode_COU_???.gml.gz"},
        {"*_Paths_ConnectingNode_FULL_???.gml.gz", "*_Paths_ConnectingNode_INITIAL_???.gml.gz"}};
    static const TStageMasks TurnRestrictions{
        {"*_Rrami_TurnRestriction_COU_Delete_???.gml.gz", "*_Rrami_TurnRestriction_COU_???.gml.gz"},
        {"*_Rrami_TurnRestriction_FULL_???.gml.gz", "*_Rrami_TurnRestriction_INITIAL_???.gml.gz"}};
    static const TStageMasks PathLinks{
        {"*_Paths_PathLink_COU_Delete_???.gml.gz", "*_Paths_PathLink_COU_???.gml.gz"},
        {"*_Paths_PathLink_FULL_???.gml.gz", "*_Paths_PathLink_INITIAL_???.gml.gz"}};
    static const TStageMasks ConnectingLinks{
        {"*_Paths_ConnectingLink_COU_Delete_???.gml.gz", "*_Paths_ConnectingLink_COU_???.gml.gz"},
        {"*_Paths_ConnectingLink_FULL_???.gml.gz", "*_Paths_ConnectingLink_INITIAL_???.gml.gz"}};
    // A customer with a Roads and a RAMI order gets every road link (and its updates) in both
    // themes; the reader keeps the first version it meets.
    static const TStageMasks RoadLinks{
        {"*_Roads_RoadLink_COU_Delete_???.gml.gz", "*_Roads_RoadLink_COU_???.gml.gz",
         "*_Rrami_RoadLink_COU_Delete_???.gml.gz", "*_Rrami_RoadLink_COU_???.gml.gz"},
        {"*_Roads_RoadLink_FULL_???.gml.gz", "*_Rrami_RoadLink_FULL_???.gml.gz",
         "*_Roads_RoadLink_INITIAL_???.gml.gz", "*_Rrami_RoadLink_INITIAL_???.gml.gz"}};
    static const TStageMasks FerryLinks{
        {"*_Roads_FerryLink_COU_Delete_???.gml.gz", "*_Roads_FerryLink_COU_???.gml.gz",
         "*_Rrami_FerryLink_COU_Delete_???.gml.gz", "*_Rrami_FerryLink_COU_???.gml.gz"},
        {"*_Roads_FerryLink_FULL_???.gml.gz", "*_Rrami_FerryLink_FULL_???.gml.gz",
         "*_Roads_FerryLink_INITIAL_???.gml.gz", "*_Rrami_FerryLink_INITIAL_???.gml.gz"}};
    // The same lists as FerryLinks, with the path theme's masks added last at each level, so Roads
    // and Rrami ferry files still come first.
    static const TStageMasks FerryLinksWithPaths{
        {"*_Roads_FerryLink_COU_Delete_???.gml.gz", "*_Roads_FerryLink_COU_???.gml.gz",
         "*_Rrami_FerryLink_COU_Delete_???.gml.gz", "*_Rrami_FerryLink_COU_???.gml.gz",
         "*_Paths_FerryLink_COU_Delete_???.gml.gz", "*_Paths_FerryLink_COU_???.gml.gz"},
        {"*_Roads_FerryLink_FULL_???.gml.gz", "*_Rrami_FerryLink_FULL_???.gml.gz",
         "*_Roads_FerryLink_INITIAL_???.gml.gz", "*_Rrami_FerryLink_INITIAL_???.gml.gz",
         "*_Paths_FerryLink_FULL_???.gml.gz", "*_Paths_FerryLink_INITIAL_???.gml.gz"}};
    switch (Stage)
    {
    case TStage::VehicleRestrictions:
        return VehicleRestrictions;
    case TStage::ConnectingNodes:
        return ConnectingNodes;
    case TStage::TurnRestrictions:
        return TurnRestrictions;
    case TStage::PathLinks:
        return PathLinks;
    case TStage::ConnectingLinks:
        return ConnectingLinks;
    case TStage::RoadLinks:
        return RoadLinks;
    case TStage::FerryLinks:
        // The ferry stage leaves the switch, because its table depends on Paths.
        break;
    }
    return Paths ? FerryLinksWithPaths : FerryLinks;
}

// Only '/' is taken as a separator; a path without one is returned whole, so "COU1/x.gml.gz" gives
// "x.gml.gz" and "x.gml.gz" gives itself.
std::string_view FileNameOf(std::string_view Path)
{
    const std::size_t Slash = Path.find_last_of('/');
    return Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
}

} // namespace

// This is a count of matching entries, not the highest number found: "COU1", "COU2" and "cou_old"
// give 3.
std::int32_t CountChangeFolders(const std::string& InputFolder)
{
    std::int32_t Count = 0;
    for (const std::string& Name : FolderEntryNames(InputFolder))
        if (!Name.starts_with('.') && MatchesMask(Name, "COU*"))
            ++Count;
    return Count;
}

// InputFolder must end in a separator, because entry names are appended to it directly.
std::vector<std::string> ChangeFolderPaths(const std::string& InputFolder,
                                           std::int32_t ChangeFolderCount)
{
    std::vector<std::string> Folders;
    const std::vector<std::string> Entries = FolderEntryNames(InputFolder);
    // Counting down puts the highest-numbered, newest folder first. With a count of 2 the result
    // is "COU2/" then "COU1/".
    for (std::int32_t Number = ChangeFolderCount; Number >= 1; --Number)
    {
        // "COU" + number, letter case ignored: a folder "cou1" counts as COU1.
        const std::string Wanted = "COU" + std::to_string(Number);
        // Every entry that matches is added, so two entries differing only in letter case would
        // both be listed.
        for (const std::string& Entry : Entries)
            if (MatchesMask(Entry, Wanted))
                Folders.push_back(InputFolder + Entry + "/");
    }
    return Folders;
}

// FindFiles appends to List, so the order of the loops is the order of the result. For RoadLinks
// with two change folders this gives the four masks in COU2, then the four in COU1, then the four
// supply masks.
std::vector<std::string> FindStageFiles(TStage Stage, const std::string& InputFolder,
                                        std::int32_t ChangeFolderCount, bool Paths)
{
    const TStageMasks& Masks = MasksOf(Stage, Paths);
    std::vector<std::string> List;
    // Skips listing the change folders when the stage has no change masks.
    if (!Masks.Change.empty())
        for (const std::string& Folder : ChangeFolderPaths(InputFolder, ChangeFolderCount))
            for (const std::string_view Mask : Masks.Change)
                FindFiles(Folder, Mask, List);
    for (const std::string_view Mask : Masks.Supply)
        FindFiles(InputFolder, Mask, List);
    return List;
}

std::vector<std::string_view> StageMasks(TStage Stage, bool Paths)
{
    const TStageMasks& Masks = MasksOf(Stage, Paths);
    // Change masks come first and supply masks after, matching the order FindStageFiles searches
    // them.
    std::vector<std::string_view> All(Masks.Change);
    All.insert(All.end(), Masks.Supply.begin(), Masks.Supply.end());
    return All;
}

std::vector<std::string> UnmatchedProductFiles(const std::string& InputFolder, bool ChangeFolders)
{
    // All seven stages, so a file that any stage would read counts as matched.
    static constexpr TStage Stages[] = {TStage::VehicleRestrictions, TStage::ConnectingNodes,
                                        TStage::TurnRestrictions,    TStage::PathLinks,
                                        TStage::ConnectingLinks,     TStage::RoadLinks,
                                        TStage::FerryLinks};
    const auto MatchesNone = [](std::string_view Name)
    {
        // Only names ending in ".gml" or ".gz" are candidates; other files are ignored.
        if (!MatchesMask(Name, "*.gml") && !MatchesMask(Name, "*.gz"))
            return false;
        // Well-named files of feature types hexmoor does not read (road nodes, path nodes) are
        // no mistake.
        for (const std::string_view Form : {"*_FULL_???.gml.gz", "*_INITIAL_???.gml.gz",
                                            "*_COU_???.gml.gz", "*_COU_Delete_???.gml.gz"})
            if (MatchesMask(Name, Form))
                return false;
        // Passing Paths as true means path-theme ferry files count as matched even in a run that
        // does not read them.
        for (const TStage Stage : Stages)
            for (const std::string_view Mask : StageMasks(Stage, true))
                if (MatchesMask(Name, Mask))
                    return false;
        return true;
    };
    std::vector<std::string> Unmatched;
    const std::vector<std::string> Entries = FolderEntryNames(InputFolder);
    for (const std::string& Name : Entries)
        if (MatchesNone(Name))
            Unmatched.push_back(Name);
    // Without change folders, only the input folder itself is checked.
    if (!ChangeFolders)
        return Unmatched;
    for (const std::string& Folder : Entries)
    {
        // The same filter as CountChangeFolders, so exactly the entries counted as change folders
        // are searched here.
        if (Folder.starts_with('.') || !MatchesMask(Folder, "COU*"))
            continue;
        for (const std::string& Name : FolderEntryNames(InputFolder + Folder + "/"))
            if (MatchesNone(Name))
                Unmatched.push_back(Folder + "/" + Name);
    }
    return Unmatched;
}

std::string_view ThemeOf(std::string_view Path)
{
    struct TTheme
    {
        std::string_view Name;
        std::string_view Mask;
    };
    // The first match wins, so a name holding both "_Roads_" and "_Paths_" is reported as "Roads".
    static constexpr TTheme Themes[] = {
        {"Roads", "*_Roads_*"}, {"Rrami", "*_Rrami_*"}, {"Paths", "*_Paths_*"}};
    const std::string_view Name = FileNameOf(Path);
    for (const TTheme& Theme : Themes)
        if (MatchesMask(Name, Theme.Mask))
            return Theme.Name;
    // An empty view marks a name without a theme.
    return {};
}

// An empty list spans no themes.
bool SpansThemes(const std::vector<std::string>& Files)
{
    if (Files.empty())
        return false;
    // Every file is compared with the first. An unthemed file counts as its own theme "", so a
    // Roads file next to an unthemed one spans themes.
    const std::string_view First = ThemeOf(Files.front());
    return std::any_of(Files.begin() + 1, Files.end(),
                       [First](const std::string& Path) { return ThemeOf(Path) != First; });
}

bool IsChangeFile(std::string_view Path)
{
    // Only the file name is tested, so a folder named "..._COU_..." does not make a supply file a
    // change file.
    return MatchesMask(FileNameOf(Path), "*_COU_*");
}

bool HasChangeFiles(const std::vector<std::string>& Files)
{
    // Stops at the first change file it finds.
    return std::any_of(Files.begin(), Files.end(),
                       [](const std::string& Path) { return IsChangeFile(Path); });
}
} // namespace hexmoor
