// SPDX-License-Identifier: MIT
// "hexmoor inspect": what an input folder holds, told without converting it, held against what a
// conversion of the same folder reads.
#include "e2e/fixtures.h"
#include "e2e/ngd_csv_supply.h"
#include "e2e/process_runner.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using test_support::TTempFolder;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace
{
// The trailing slash matters: listed relative paths are appended to it, and log lines of a
// conversion are cut by its length.
const std::string Samples = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";

fixtures::TProcessResult Hexmoor(const std::vector<std::string>& Arguments,
                                 const TTempFolder& Scratch)
{
    // The program path comes first, so Arguments begin with the subcommand.
    std::vector<std::string> Line{HEXMOOR_CLI};
    Line.insert(Line.end(), Arguments.begin(), Arguments.end());
    return fixtures::RunProcess(Line, Scratch, {0, 120});
}

// The paths of the files the text of inspect lists under its stages, in its order.
std::vector<std::string> StageFiles(const std::string& Text)
{
    std::vector<std::string> Files;
    for (const std::string& Line : fixtures::Lines(Text))
    {
        // The stage list ends at the speed-table heading, with or without text after its colon;
        // the indented option lines below it ("  --speed-limits: ...") would otherwise be taken
        // for files.
        if (Line == "speed tables:" || Line.starts_with("speed tables: "))
            break;
        if (Line.starts_with("  "))
            Files.push_back(Line.substr(2, Line.find("  ", 2) - 2));
    }
    return Files;
}

// Lines in the order they first appear.
std::vector<std::string> FirstAppearances(const std::vector<std::string>& Lines)
{
    // Keeps each line's first occurrence and drops later repeats, so two lists compare by the
    // order files are first named, whatever repeats either side holds.
    std::vector<std::string> Seen;
    for (const std::string& Line : Lines)
        if (std::find(Seen.begin(), Seen.end(), Line) == Seen.end())
            Seen.push_back(Line);
    return Seen;
}

} // namespace

// The files inspect lists stage by stage are the files a conversion with the default options
// reads, in the order its log names them, with their sizes on disk; the JSON form, read by
// Python's json module, lists the same.
TEST(Inspect, ListsTheFilesAConversionReadsInItsOrder)
{
    // The lambdas compute each folder inside the loop, under its own trace; every folder ends with
    // "/".
    const std::function<std::string()> Folders[] = {
        [] { return Samples; },
        [] { return Samples + "ngd/"; },
        [] { return fixtures::NgdCsvSamples() + "/"; },
    };
    for (const auto& FolderOf : Folders)
    {
        const std::string Folder = FolderOf();
        SCOPED_TRACE(Folder);
        TTempFolder Scratch("inspect_log");
        const fixtures::TProcessResult Inspected = Hexmoor({"inspect", Folder}, Scratch);
        ASSERT_EQ(Inspected.Status, 0) << Inspected.Err;
        EXPECT_THAT(Inspected.Err, IsEmpty());
        const std::vector<std::string> Listed = StageFiles(Inspected.Out);
        ASSERT_FALSE(Listed.empty()) << Inspected.Out;
        // Folder + File is the file's path, so each listing must show its exact size on disk
        // followed by " bytes".
        for (const std::string& File : Listed)
            EXPECT_THAT(Inspected.Out,
                        HasSubstr("  " + File + "  " +
                                  std::to_string(std::filesystem::file_size(Folder + File)) +
                                  " bytes\n"));

        const fixtures::TProcessResult Converted =
            Hexmoor({"convert", Folder, Scratch / "out", "--format", "mif"}, Scratch);
        ASSERT_EQ(Converted.Status, 0) << Converted.Err;
        std::vector<std::string> Read;
        // Lines of the conversion's standard output that start with the input folder name files it
        // reads; cutting the folder off makes them relative, like inspect's.
        for (const std::string& Line : fixtures::Lines(Converted.Out))
            if (Line.starts_with(Folder))
                Read.push_back(Line.substr(Folder.size()));
        EXPECT_EQ(FirstAppearances(Listed), FirstAppearances(Read));

        const std::string Json = Scratch / "inspect.json";
        // The JSON output is saved and parsed by a separate Python process, so the check goes
        // through a standard JSON parser.
        fixtures::WriteBytes(Json, Hexmoor({"inspect", "--json", Folder}, Scratch).Out);
        TTempFolder Python("inspect_json");
        // The script prints the path of every file of every stage of the first product, in order,
        // one per line, so its output must equal Listed exactly, repeats included.
        const fixtures::TProcessResult FromJson =
            fixtures::RunProcess({"/usr/bin/python3", "-c",
                                  "import json, sys\n"
                                  "d = json.load(open(sys.argv[1]))\n"
                                  "for s in d['products'][0]['stages']:\n"
                                  "    for f in s['files']: print(f['path'])\n",
                                  Json},
                                 Python);
        ASSERT_EQ(FromJson.Status, 0) << FromJson.Err;
        EXPECT_EQ(fixtures::Lines(FromJson.Out), Listed);
    }
}

// Folders of every shape: what inspect says of each, and the refusals a conversion makes too.
TEST(Inspect, TellsWhatEachFolderHoldsAndCanFill)
{
    // One road-link document with three positions of three numbers each, written into every row
    // that needs a link file.
    const std::string Road = fixtures::Document(fixtures::RoadLink(
        "featureMember", "4000000000000001", "100 200 10 150 200 12 150 250 11"));
    const struct
    {
        std::string Name;
        std::function<void(const TTempFolder&)> Make;
        int Status;
        // For status 0 these are substrings of standard output, otherwise substrings of standard
        // error.
        std::vector<std::string> Said; // lines of standard output, or the start of the error
    } Rows[] = {
        {"one road link file",
         [&](const TTempFolder& In)
         { fixtures::WriteGzip(In / "H_Roads_RoadLink_FULL_001.gml.gz", Road); },
         0,
         {"product: OS MasterMap Highways Network (--product highways) in ",
          "change folders, in reading order: none", "vehicle restrictions: none",
          "road links:", "  H_Roads_RoadLink_FULL_001.gml.gz  ", "speed tables: none",
          "  --speed-limits: no (The input folder holds neither Highways_SpeedLimits_GB.csv nor a "
          "shapefile with the fields Os_link_id and Speed)",
          "  --average-speeds: no (The input folder holds no Highways_AverageSpeed_GB.csv)",
          "  --cycle-facility: yes",
          "  turns.txt: no (The input folder holds no turn restriction files)"}},
        {"change folders, newest first, letter case ignored",
         [&](const TTempFolder& In)
         {
             fixtures::WriteGzip(In / "H_Roads_RoadLink_FULL_001.gml.gz", Road);
             // The change folders "cou1" and "COU2" differ in letter case, and the row expects
             // "COU2/" to be read before "cou1/".
             fixtures::WriteGzip(In / "cou1/H_Roads_RoadLink_COU_001.gml.gz", Road);
             fixtures::WriteGzip(In / "COU2/H_Roads_RoadLink_COU_001.gml.gz", Road);
             // The turn restriction file holds a road-link document; the row expects inspect to
             // list it under turn restrictions and report turns.txt as possible.
             fixtures::WriteGzip(In / "COU2/H_Rrami_TurnRestriction_COU_001.gml.gz", Road);
             // "header\n" is 7 bytes, the size the row expects in the speed-table line.
             fixtures::WriteBytes(In / "Highways_AverageSpeed_GB.csv", "header\n");
         },
         0,
         {"change folders, in reading order: COU2/ cou1/",
          "turn restrictions:", "  COU2/H_Rrami_TurnRestriction_COU_001.gml.gz  ",
          "road links:", "  COU2/H_Roads_RoadLink_COU_001.gml.gz  ",
          "  cou1/H_Roads_RoadLink_COU_001.gml.gz  ", "  H_Roads_RoadLink_FULL_001.gml.gz  ",
          "speed tables:", "  Highways_AverageSpeed_GB.csv  7 bytes  average speeds",
          "  --average-speeds: yes", "  turns.txt: yes"}},
        {"both products",
         [&](const TTempFolder& In)
         {
             fixtures::WriteGzip(In / "H_Roads_RoadLink_FULL_001.gml.gz", Road);
             // "osid,toid,geometry\n" is 19 bytes, the size the row expects for this table.
             fixtures::WriteBytes(In / "trn_ntwk_roadlink.csv", "osid,toid,geometry\n");
         },
         0,
         {"product: OS MasterMap Highways Network (--product highways) in ",
          "product: OS NGD Transport (--product ngd) in ", "  trn_ntwk_roadlink.csv  19 bytes",
          "  --cycle-facility: no (The table trn_ntwk_roadlink has no column cyclefacility "
          "(schema 5 and later))"}},
        {"an NGD table twice",
         [&](const TTempFolder& In)
         {
             fixtures::WriteBytes(In / "trn_ntwk_roadlink.csv", "osid,toid,geometry\n");
             // An empty GeoPackage beside the CSV of the same table; the row expects status 1
             // naming the .gpkg file.
             fixtures::WriteBytes(In / "trn_ntwk_roadlink.gpkg", "");
         },
         1,
         {"hexmoor: ", "trn_ntwk_roadlink.gpkg: the input folder holds the table "
                       "trn_ntwk_roadlink twice"}},
        {"an empty folder",
         [](const TTempFolder&) {},
         1,
         {"hexmoor: No road link file in the input folder",
          "; no OS NGD Transport tables (trn_*.gpkg, trn_*.csv) either"}},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        TTempFolder In("inspect_in");
        TTempFolder Scratch("inspect_out");
        Row.Make(In);
        const fixtures::TProcessResult Result = Hexmoor({"inspect", In.Folder()}, Scratch);
        EXPECT_EQ(Result.Status, Row.Status) << Result.Err;
        // Successful runs are checked on standard output, refusals on standard error.
        const std::string& Said = Row.Status == 0 ? Result.Out : Result.Err;
        for (const std::string& Part : Row.Said)
            EXPECT_THAT(Said, HasSubstr(Part)) << Said;
        if (Row.Status != 0)
        {
            // A refusal must print nothing on standard output.
            EXPECT_THAT(Result.Out, IsEmpty());
        }
    }
    TTempFolder Scratch("inspect_missing");
    // A path under Scratch that was never created; the whole error line, trailing newline
    // included, is compared.
    const fixtures::TProcessResult Missing = Hexmoor({"inspect", Scratch / "nowhere"}, Scratch);
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_EQ(Missing.Err,
              "hexmoor: input folder \"" + (Scratch / "nowhere") + "\" is not a folder\n");
}
