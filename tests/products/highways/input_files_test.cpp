// SPDX-License-Identifier: MIT
// Which Highways files each stage reads, in which order, and which files match no stage.
#include "e2e/fixtures.h"
#include "products/highways/input_files.h"
#include "test_support/temp_folder.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hexmoor;
using test_support::TTempFolder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace
{
// Writes a one-byte file at Path. Only the file's name and its folder matter to these tests; the
// content is never read.
void Touch(const std::string& Path)
{
    fixtures::WriteBytes(Path, "x");
}

// The file names (without folders above the input folder) of a list.
std::vector<std::string> Relative(const std::vector<std::string>& List, const std::string& Root)
{
    // Each path loses its first Root.size() characters, so every path in List is taken to begin
    // with Root. Since the expected names such as "COU1/H_..." have no leading slash, and the
    // missing-folder check below appends "missing/" directly, Folder() evidently ends in a
    // separator: "/tmp/x/COU1/a.gml.gz" with Root "/tmp/x/" becomes "COU1/a.gml.gz".
    std::vector<std::string> Result;
    for (const std::string& Path : List)
        Result.push_back(Path.substr(Root.size()));
    return Result;
}
} // namespace

// Expected order for RoadLinks: change folders from the highest number down (COU2 before COU1).
// Within a folder, the Roads theme's updates come first, then the Delete file, then the numbered
// updates in ascending order. After that come the FULL files and then the INITIAL files. Not
// listed are COU1's FULL_009, which is a full supply inside a change folder, and FULL_01, which
// has a two-digit number.
TEST(InputFiles, ChangeFoldersAreReadNewestFirstDeleteFilesBeforeUpdates)
{
    TTempFolder Input("stage_files");
    const std::string In = Input.Folder();
    for (const char* Name :
         {"COU1/H_Rrami_RoadLink_COU_001.gml.gz", "COU1/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
          "COU2/H_Rrami_RoadLink_COU_002.gml.gz", "COU2/H_Rrami_RoadLink_COU_001.gml.gz",
          "COU2/H_Rrami_RoadLink_COU_Delete_001.gml.gz", "COU2/H_Roads_RoadLink_COU_001.gml.gz",
          "H_Rrami_RoadLink_INITIAL_001.gml.gz", "H_Rrami_RoadLink_FULL_001.gml.gz",
          "H_Roads_RoadLink_INITIAL_001.gml.gz", "H_Roads_RoadLink_FULL_002.gml.gz",
          "H_Roads_RoadLink_FULL_001.gml.gz", "H_Roads_RoadLink_FULL_01.gml.gz",
          "COU1/H_Roads_RoadLink_FULL_009.gml.gz"})
        Touch(Input / Name);
    // The third argument of FindStageFiles below is this folder count, and the fourth switches the
    // Paths theme on or off, as the FerryLinks cases further down show.
    ASSERT_EQ(CountChangeFolders(In), 2);
    // In each folder the Roads theme's updates come first, as its supply does.
    EXPECT_THAT(
        Relative(FindStageFiles(TStage::RoadLinks, In, 2, true), In),
        ElementsAre("COU2/H_Roads_RoadLink_COU_001.gml.gz",
                    "COU2/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
                    "COU2/H_Rrami_RoadLink_COU_001.gml.gz", "COU2/H_Rrami_RoadLink_COU_002.gml.gz",
                    "COU1/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
                    "COU1/H_Rrami_RoadLink_COU_001.gml.gz", "H_Roads_RoadLink_FULL_001.gml.gz",
                    "H_Roads_RoadLink_FULL_002.gml.gz", "H_Rrami_RoadLink_FULL_001.gml.gz",
                    "H_Roads_RoadLink_INITIAL_001.gml.gz", "H_Rrami_RoadLink_INITIAL_001.gml.gz"));
    // With change folders off (count 0) nothing of COU1 or COU2 is read.
    EXPECT_THAT(Relative(FindStageFiles(TStage::RoadLinks, In, 0, true), In),
                ElementsAre("H_Roads_RoadLink_FULL_001.gml.gz", "H_Roads_RoadLink_FULL_002.gml.gz",
                            "H_Rrami_RoadLink_FULL_001.gml.gz",
                            "H_Roads_RoadLink_INITIAL_001.gml.gz",
                            "H_Rrami_RoadLink_INITIAL_001.gml.gz"));
}

// The count is taken from the root's entries, while the folders read are numbered from the count
// down to 1. So a folder numbered above the count is ignored, and a number with no folder is
// skipped without error.
TEST(InputFiles, TheCountDecidesWhichChangeFoldersAreRead)
{
    TTempFolder Input("change_count");
    const std::string In = Input.Folder();
    // cou1 is matched whatever its letter case.
    Touch(Input / "cou1/H_Rrami_TurnRestriction_COU_001.gml.gz"); // lower case counts
    Touch(Input / "COU3/H_Rrami_TurnRestriction_COU_001.gml.gz");
    // COUNT.TXT is a file, not a folder, yet it raises the count to 3, as the assertion below
    // shows.
    Touch(Input / "COUNT.TXT");
    // .COU9 is left out of the count.
    Touch(Input / ".COU9");
    // cou1, COU3 and COUNT.TXT: n = 3, so COU3 (found), COU2 (missing) and cou1 are read.
    ASSERT_EQ(CountChangeFolders(In), 3);
    // With n = 3, COU3 is read first, COU2 is missing and skipped, and cou1 is read last.
    EXPECT_THAT(Relative(FindStageFiles(TStage::TurnRestrictions, In, 3, true), In),
                ElementsAre("COU3/H_Rrami_TurnRestriction_COU_001.gml.gz",
                            "cou1/H_Rrami_TurnRestriction_COU_001.gml.gz"));
    std::filesystem::remove(Input / "COUNT.TXT");
    // With n = 2, only COU2 (missing) and cou1 are looked for, so COU3's file drops out.
    ASSERT_EQ(CountChangeFolders(In), 2); // COU3 is now out of reach
    EXPECT_THAT(Relative(FindStageFiles(TStage::TurnRestrictions, In, 2, true), In),
                ElementsAre("cou1/H_Rrami_TurnRestriction_COU_001.gml.gz"));
}

// One change folder is allowed in every call here. Each stage takes only its own feature type,
// whatever the theme.
TEST(InputFiles, EveryStageHasItsMasks)
{
    TTempFolder Input("masks");
    const std::string In = Input.Folder();
    for (const char* Name :
         {"COU1/H_Rrami_RestrictionForVehicles_COU_Delete_001.gml.gz",
          "H_Rrami_RestrictionForVehicles_INITIAL_001.gml.gz",
          "COU1/H_Paths_ConnectingNode_FULL_001.gml.gz", "H_Paths_ConnectingNode_FULL_001.gml.gz",
          "H_Paths_PathLink_INITIAL_001.gml.gz", "H_Paths_ConnectingLink_FULL_001.gml.gz",
          "COU1/H_Rrami_FerryLink_COU_001.gml.gz", "COU1/H_Roads_FerryLink_COU_Delete_001.gml.gz",
          "H_Paths_FerryLink_FULL_001.gml.gz", "H_Roads_FerryLink_FULL_001.gml.gz",
          "COU1/H_Paths_ConnectingNode_COU_001.gml.gz",
          "COU1/H_Paths_ConnectingNode_COU_Delete_001.gml.gz",
          "COU1/H_Paths_PathLink_COU_Delete_001.gml.gz", "COU1/H_Paths_PathLink_COU_001.gml.gz",
          "COU1/H_Paths_ConnectingLink_COU_001.gml.gz", "COU1/H_Paths_FerryLink_COU_001.gml.gz",
          "COU1/H_Roads_RoadLink_COU_Delete_001.gml.gz"})
        Touch(Input / Name);
    // The count is fixed at 1; only the stage and the Paths switch vary.
    const auto Files = [&](TStage Stage, bool Paths)
    { return Relative(FindStageFiles(Stage, In, 1, Paths), In); };
    // The Delete file in COU1 comes before the INITIAL supply in the root.
    EXPECT_THAT(Files(TStage::VehicleRestrictions, true),
                ElementsAre("COU1/H_Rrami_RestrictionForVehicles_COU_Delete_001.gml.gz",
                            "H_Rrami_RestrictionForVehicles_INITIAL_001.gml.gz"));
    // Every feature type's updates, whatever the theme; a full supply in a change folder is
    // not one.
    EXPECT_THAT(Files(TStage::ConnectingNodes, true),
                ElementsAre("COU1/H_Paths_ConnectingNode_COU_Delete_001.gml.gz",
                            "COU1/H_Paths_ConnectingNode_COU_001.gml.gz",
                            "H_Paths_ConnectingNode_FULL_001.gml.gz"));
    // The Delete file comes before the update in its folder, and both come before the root's
    // supply.
    EXPECT_THAT(Files(TStage::PathLinks, true),
                ElementsAre("COU1/H_Paths_PathLink_COU_Delete_001.gml.gz",
                            "COU1/H_Paths_PathLink_COU_001.gml.gz",
                            "H_Paths_PathLink_INITIAL_001.gml.gz"));
    EXPECT_THAT(Files(TStage::ConnectingLinks, true),
                ElementsAre("COU1/H_Paths_ConnectingLink_COU_001.gml.gz",
                            "H_Paths_ConnectingLink_FULL_001.gml.gz"));
    // The only RoadLink file here is a Roads Delete update, so the list holds just that one.
    EXPECT_THAT(Files(TStage::RoadLinks, true),
                ElementsAre("COU1/H_Roads_RoadLink_COU_Delete_001.gml.gz"));
    // The Roads Delete, then the Rrami and Paths updates of COU1, then the root's Roads and Paths
    // FULL files.
    EXPECT_THAT(Files(TStage::FerryLinks, true),
                ElementsAre("COU1/H_Roads_FerryLink_COU_Delete_001.gml.gz",
                            "COU1/H_Rrami_FerryLink_COU_001.gml.gz",
                            "COU1/H_Paths_FerryLink_COU_001.gml.gz",
                            "H_Roads_FerryLink_FULL_001.gml.gz",
                            "H_Paths_FerryLink_FULL_001.gml.gz"));
    // With Paths off, every file of the Paths theme drops out, both the update and the FULL
    // supply.
    EXPECT_THAT(Files(TStage::FerryLinks, false),
                ElementsAre("COU1/H_Roads_FerryLink_COU_Delete_001.gml.gz",
                            "COU1/H_Rrami_FerryLink_COU_001.gml.gz",
                            "H_Roads_FerryLink_FULL_001.gml.gz"));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_THAT(FindStageFiles(TStage::RoadLinks, In + "missing/", 1, true), IsEmpty());
}

// The theme is the second underscore-separated field of the file name, written in its usual
// capitalisation even when the name is all lower case. A name counts as a change file when it has
// the COU field. Folder names are ignored for both.
TEST(InputFiles, ThemesAndChangeFilesByName)
{
    struct Row
    {
        std::string_view Path;
        std::string_view Theme;
        bool Change;
    };
    // The last row has an unknown theme, so the empty string is expected, yet it is still a change
    // file. An INITIAL file inside COU1 is not a change file.
    const Row Rows[] = {
        {"/in/Highways_Roads_RoadLink_FULL_001.gml.gz", "Roads", false},
        {"/in/COU1/Highways_Rrami_RoadLink_COU_001.gml.gz", "Rrami", true},
        {"/in/COU1/highways_paths_pathlink_cou_delete_001.gml.gz", "Paths", true},
        {"/in/COU1/Highways_Rrami_RoadLink_INITIAL_001.gml.gz", "Rrami", false},
        {"/in/x_Roads_y/Highways_Rrami_FerryLink_FULL_001.gml.gz", "Rrami", false}, // the name only
        {"/in/x_COU_y/Highways_Rrami_FerryLink_FULL_001.gml.gz", "Rrami", false},
        {"fuzz.gml", "", false},
        {"Highways_RoadsAndRAM_RoadLink_COU_001.gml.gz", "", true},
    };
    for (const Row& R : Rows)
    {
        EXPECT_EQ(ThemeOf(R.Path), R.Theme) << R.Path;
        EXPECT_EQ(IsChangeFile(R.Path), R.Change) << R.Path;
    }
    using TFiles = std::vector<std::string>;
    // An empty list spans no themes.
    EXPECT_FALSE(SpansThemes(TFiles{}));
    // Theme names are compared without regard to case: Rrami and RRAMI are one theme.
    EXPECT_FALSE(SpansThemes(TFiles{"COU1/H_Rrami_RoadLink_COU_001.gml.gz",
                                    "H_Rrami_RoadLink_FULL_001.gml.gz",
                                    "H_RRAMI_RoadLink_FULL_002.gml.gz"}));
    EXPECT_TRUE(SpansThemes(
        TFiles{"H_Roads_RoadLink_FULL_001.gml.gz", "H_Rrami_RoadLink_FULL_001.gml.gz"}));
    // A file whose theme cannot be read, next to a Rrami file, counts as a second theme.
    EXPECT_TRUE(SpansThemes(TFiles{"H_Rrami_FerryLink_FULL_001.gml.gz", "fuzz.gml"}));
    EXPECT_FALSE(HasChangeFiles(TFiles{"H_Paths_PathLink_FULL_001.gml.gz"}));
    // One change file anywhere in the list is enough.
    EXPECT_TRUE(HasChangeFiles(
        TFiles{"COU2/H_Paths_PathLink_COU_Delete_001.gml.gz", "H_Paths_PathLink_FULL_001.gml.gz"}));
}
