// SPDX-License-Identifier: MIT
// What the command line says of a run, in its closing summary, the report and the summary file:
// the same words for the same numbers, what the input lacks, and the gaps of the network.
#include "e2e/fixtures.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using test_support::TTempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
std::string Samples()
{
    return std::string(HEXMOOR_SOURCE_DIR) + "/samples/";
}

std::string Quoted(const std::string& Path)
{
    return "'" + Path + "'";
}

struct TRun
{
    int Status = -1;
    std::string Err;
};

// Runs a shell command; returns its exit status and what it wrote to standard error.
TRun Shell(const std::string& Command, const TTempFolder& Scratch)
{
    const std::string ErrPath = Scratch / "stderr.txt";
    TRun Run;
    const int Result = std::system((Command + " >/dev/null 2>" + Quoted(ErrPath)).c_str());
    Run.Status = WIFEXITED(Result) ? WEXITSTATUS(Result) : -1;
    Run.Err = fixtures::ReadText(ErrPath);
    return Run;
}

TRun Convert(const std::string& Input, const std::string& Output, const std::string& Options,
             const TTempFolder& Scratch)
{
    return Shell(std::string(HEXMOOR_CLI) + " convert " + Quoted(Input) + " " + Quoted(Output) +
                     " " + Options,
                 Scratch);
}

// Every value of a JSON file as Python's json module reads it, by path: "records.road_link" ->
// "245", "status" -> "succeeded", lists joined by "|".
std::map<std::string, std::string> JsonValues(const std::string& Path)
{
    const std::string Script = "import json, sys\n"
                               "def walk(prefix, value):\n"
                               "    if isinstance(value, dict):\n"
                               "        for k, v in value.items(): walk(prefix + k + \".\", v)\n"
                               "    else:\n"
                               "        if isinstance(value, list): value = \"|\".join(value)\n"
                               "        if not isinstance(value, str): value = json.dumps(value)\n"
                               "        print(prefix[:-1] + \"=\" + value)\n"
                               "walk(\"\", json.load(open(sys.argv[1])))\n";
    std::map<std::string, std::string> Values;
    FILE* Pipe = ::popen(("python3 -c " + Quoted(Script) + " " + Quoted(Path)).c_str(), "r");
    if (Pipe == nullptr)
        return Values;
    char Line[4096];
    while (std::fgets(Line, sizeof Line, Pipe) != nullptr)
    {
        std::string Text(Line);
        if (!Text.empty() && Text.back() == '\n')
            Text.pop_back();
        const std::size_t Equals = Text.find('=');
        Values[Text.substr(0, Equals)] = Text.substr(Equals + 1);
    }
    EXPECT_EQ(::pclose(Pipe), 0) << "python3 could not read " << Path;
    return Values;
}

// The number in the report's cell of that id.
std::string Cell(const std::string& Html, const std::string& Id)
{
    std::smatch Match;
    if (!std::regex_search(Html, Match, std::regex("id=\"" + Id + "\">([0-9]+)<")))
        return "(no cell " + Id + ")";
    return Match[1];
}

std::size_t LineCount(const std::string& Path)
{
    return fixtures::Lines(fixtures::ReadText(Path)).size();
}

// A copy of a sample without the files (of every change folder too) whose names contain one of
// Left.
void CopyWithout(const std::string& From, const TTempFolder& To,
                 const std::vector<std::string>& Left)
{
    namespace fs = std::filesystem;
    fs::copy(From, To.Folder(), fs::copy_options::recursive);
    for (const auto& Entry : fs::recursive_directory_iterator(To.Folder()))
        for (const std::string& Name : Left)
            if (Entry.is_regular_file() &&
                Entry.path().filename().string().find(Name) != std::string::npos)
                fs::remove(Entry.path());
}
} // namespace

// The sample's turn restrictions: 14 read, 11 written, 3 purged, 12 lines of turns.txt (a
// restriction over a closed link written in pieces is two). The closing summary, the report
// and the summary file say so in the same words, and the file reads back as the others.
TEST(RunSummary, TheSummaryTheReportAndTheSummaryFileNameTheSameNumbers)
{
    TTempFolder Output("e2e_summary_out");
    TTempFolder Scratch("e2e_summary_scratch");
    const std::string Json = Scratch / "summary.json";
    const TRun Run = Convert(Samples(), Output.Folder(),
                             "--format mif --report --summary-json " + Quoted(Json), Scratch);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const std::size_t Lines = LineCount(Output / "turns.txt");
    EXPECT_EQ(Lines, 12u);
    EXPECT_THAT(Run.Err, HasSubstr("245 road and 2 ferry link records and 11 turn restrictions "
                                   "(12 lines of turns.txt) written in "));
    EXPECT_THAT(Run.Err, HasSubstr(" s; 3 turn restrictions purged; 18 duplicate links skipped\n"));

    const std::string Html = fixtures::ReadText(Output / "report.html");
    const auto Values = JsonValues(Json);
    const struct
    {
        const char* Cell;
        const char* Key;
        const char* Value;
    } Rows[] = {
        {"turns-read", "turn_restrictions.read", "14"},
        {"turns-written", "turn_restrictions.written", "11"},
        {"turns-purged", "turn_restrictions.purged", "3"},
        {"turns-lines", "turn_restrictions.lines_of_turns_txt", "12"},
        {"records-road", "records.road_link", "245"},
        {"records-all", "records.all", "294"},
        {"vehicle-applied", "vehicle_restrictions.applied", "12"},
        {"vehicle-left-out", "vehicle_restrictions.left_out_with_an_update_at_their_place", "1"},
        {"connectivity-parts", "connectivity.connected_parts", "2"},
        {"connectivity-dangling", "connectivity.dangling_ends", nullptr},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Key);
        ASSERT_TRUE(Values.contains(Row.Key));
        EXPECT_EQ(Values.at(Row.Key), Cell(Html, Row.Cell));
        if (Row.Value != nullptr)
        {
            EXPECT_EQ(Values.at(Row.Key), Row.Value);
        }
    }
    EXPECT_EQ(Values.at("status"), "succeeded");
    EXPECT_EQ(Values.at("exit_status"), "0");
    EXPECT_EQ(Values.at("report"), Output / "report.html");
    EXPECT_THAT(Run.Err, HasSubstr("hexmoor: " + Values.at("summary") + "\n"));
    EXPECT_THAT(Values.at("output_files"), HasSubstr("turns.txt"));

    // The legend's colour for several road classifications names them with the chart's counts.
    EXPECT_THAT(Html, HasSubstr("Not classified: 65 records (Not Classified 34, Unknown 31)"));
    EXPECT_THAT(Html, HasSubstr("<td>Not Classified</td><td class=\"n\">34</td>"));
    EXPECT_THAT(Html, HasSubstr("<td>Unknown</td><td class=\"n\">31</td>"));
}

// The NGD form of the sample applies 13 vehicle restrictions, the Highways form 12: Highways
// matches a change-only update by the link a restriction applies to, so the update of one of
// the two height limits on link 4000000025313389 leaves the other out. The report says so;
// with that row the two agree.
TEST(RunSummary, VehicleRestrictionsOfBothProductsAgreeWithWhatTheHighwaysUpdateLeftOut)
{
    TTempFolder Scratch("e2e_summary_vehicle");
    std::map<std::string, std::map<std::string, std::string>> Counts;
    std::map<std::string, std::string> Pages;
    for (const std::string Product : {"highways", "ngd"})
    {
        TTempFolder Output("e2e_summary_vehicle_out");
        const std::string Json = Scratch / (Product + ".json");
        const std::string Input = Samples() + (Product == "ngd" ? "ngd/" : "");
        ASSERT_EQ(
            Convert(Input, Output.Folder(), "--format mif --report --summary-json " + Json, Scratch)
                .Status,
            0);
        Counts[Product] = JsonValues(Json);
        Pages[Product] = fixtures::ReadText(Output / "report.html");
    }
    const std::string Applied = "vehicle_restrictions.applied";
    const std::string LeftOut = "vehicle_restrictions.left_out_with_an_update_at_their_place";
    EXPECT_EQ(Counts["highways"][Applied], "12");
    EXPECT_EQ(Counts["highways"][LeftOut], "1");
    EXPECT_EQ(Counts["ngd"][Applied], "13");
    EXPECT_EQ(Counts["ngd"][LeftOut], "0");
    EXPECT_THAT(Pages["highways"], HasSubstr("OS NGD Transport matches each restriction by its "
                                             "own osid"));
    EXPECT_THAT(Pages["ngd"], Not(HasSubstr("vehicle-left-out")));
}

// A supply without turn restrictions or without its path theme is converted, with a warning
// naming what it lacks, on standard error and in the report.
TEST(RunSummary, WhatTheInputLacksIsSaidInTheLogAndTheReport)
{
    const struct
    {
        const char* Name;
        std::string Input;
        std::vector<std::string> Left; // the files taken out of the sample
        std::string Warning;
        std::string Summary; // in the closing summary
    } Rows[] = {
        {"HighwaysWithoutTurnRestrictions",
         Samples(),
         {"_TurnRestriction_"},
         "the input folder holds no turn restriction file (*_Rrami_TurnRestriction_*.gml.gz, of a "
         "RAMI order): turns.txt is empty",
         "and 0 turn restrictions (0 lines of turns.txt) written"},
        {"HighwaysWithoutThePathsTheme",
         Samples(),
         {"_Paths_"},
         "the input folder holds no file of the Paths theme (*_Paths_PathLink_*, "
         "*_Paths_ConnectingLink_*, *_Paths_ConnectingNode_*.gml.gz): the layer has no path or "
         "connecting links",
         "0 path, 0 connecting, "},
        {"NgdWithoutTheRestrictionTable",
         Samples() + "ngd/",
         {"trn_rami_restriction"},
         "the input folder holds no table trn_rami_restriction (.gpkg or .csv, of the RAMI "
         "theme): turns.txt is empty",
         "and 0 turn restrictions (0 lines of turns.txt) written"},
        {"NgdWithoutThePathTables",
         Samples() + "ngd/",
         {"trn_ntwk_pathlink", "trn_ntwk_connectinglink", "trn_ntwk_connectingnode"},
         "the input folder holds none of the path tables trn_ntwk_pathlink, "
         "trn_ntwk_connectinglink and trn_ntwk_connectingnode (.gpkg or .csv): the layer has no "
         "path or connecting links",
         "0 path, 0 connecting, "},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        TTempFolder Input("e2e_summary_lacks_in");
        TTempFolder Output("e2e_summary_lacks_out");
        CopyWithout(Row.Input, Input, Row.Left);
        const TRun Run = Convert(Input.Folder(), Output.Folder(), "--format mif --report", Output);
        ASSERT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_THAT(Run.Err, HasSubstr("hexmoor: warning: " + Row.Warning + "\n"));
        EXPECT_THAT(Run.Err, HasSubstr(Row.Summary));
        EXPECT_THAT(fixtures::ReadText(Output / "report.html"),
                    HasSubstr("<li>" + Row.Warning + "</li>"));
        // Only the lacking theme is warned of.
        EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 4) << Run.Err;
    }
}

// The report marks every connected part but the largest and the dangling ends of the largest,
// and lists them: the sample has two parts.
TEST(RunSummary, TheReportMarksAndListsTheGapsOfTheNetwork)
{
    TTempFolder Output("e2e_summary_gaps");
    ASSERT_EQ(Convert(Samples(), Output.Folder(), "--format mif --report", Output).Status, 0);
    const std::string Html = fixtures::ReadText(Output / "report.html");
    EXPECT_EQ(Cell(Html, "connectivity-parts"), "2");
    std::smatch Part;
    ASSERT_TRUE(std::regex_search(
        Html, Part,
        std::regex("<tr id=\"part-2\"><td>Part 2</td><td class=\"n\">([0-9]+)</td><td "
                   "class=\"n\">([0-9]+)</td><td class=\"n\">([0-9]+)</td><td>([0-9 ]+)</td>")));
    // Its first links are records of the layer.
    const std::string Mid = fixtures::ReadText(Output / "highways.mid");
    std::istringstream Links(Part[4].str());
    for (std::string Link; Links >> Link;)
        EXPECT_THAT(Mid, HasSubstr("," + Link)) << Link;
    // Marked on the map where the table says, and so is every listed dangling end.
    const std::string Mark = "Other connected part at E " + Part[2].str() + ", N " + Part[3].str();
    EXPECT_THAT(Html, HasSubstr("<title>" + Mark + "</title>"));
    std::size_t Dangling = 0;
    for (std::size_t At = Html.find("<title>Dangling end at E "); At != std::string::npos;
         At = Html.find("<title>Dangling end at E ", At + 1))
        ++Dangling;
    EXPECT_GT(Dangling, 0u);
    EXPECT_THAT(Html, HasSubstr(std::to_string(Dangling) +
                                " of the dangling ends belong to the largest part"));
}

// The real Exeter supply (a Roads order only) where this machine holds it: no turn restriction
// file, no Paths theme; 13 connected parts, of which the 12 small ones are listed.
TEST(RunSummary, TheRoadsOnlyExeterSupplySaysWhatItLacksAndWhereItsPartsAre)
{
    const std::string Exeter = "/work/shared/realdata/ostranslator-hn-exeter-2018/";
    if (!std::filesystem::is_directory(Exeter))
        GTEST_SKIP() << "the real Exeter supply is not on this machine";
    TTempFolder Output("e2e_summary_exeter");
    const std::string Json = Output / "summary.json";
    const TRun Run =
        Convert(Exeter, Output.Folder(), "--format mif --report --summary-json " + Json, Output);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_THAT(Run.Err, HasSubstr("warning: the input folder holds no turn restriction file"));
    EXPECT_THAT(Run.Err, HasSubstr("warning: the input folder holds no file of the Paths theme"));
    EXPECT_EQ(LineCount(Output / "turns.txt"), 0u);
    const std::string Html = fixtures::ReadText(Output / "report.html");
    const auto Values = JsonValues(Json);
    EXPECT_EQ(Values.at("connectivity.connected_parts"), "13");
    EXPECT_EQ(Values.at("warnings"), "2");
    EXPECT_THAT(Html, HasSubstr("<tr id=\"part-13\">"));
    EXPECT_THAT(Html, Not(HasSubstr("<tr id=\"part-14\">")));
}

// The summary file is written whole or not at all: replaced in one step, with the run's
// status also when it failed, and a file that cannot be made ends the run before anything is
// read.
TEST(RunSummary, TheSummaryFileIsWrittenWholeOrNotAtAll)
{
    const struct
    {
        const char* Name;
        bool InputExists;
        bool FolderExists; // the summary file's folder
        int Status;
        const char* JsonStatus; // nullptr: no file
        const char* Said;
    } Rows[] = {
        {"AConversion", true, true, 0, "succeeded", " ferry link records and "},
        {"AFailedRun", false, true, 1, "failed", "is not a folder"},
        {"AFolderThatCannotBeWritten", true, false, 1, nullptr, "cannot write the summary file"},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        TTempFolder Output("e2e_summary_file_out");
        TTempFolder Files("e2e_summary_file");
        const std::string Json =
            Row.FolderExists ? Files / "summary.json" : Files / "no such folder/summary.json";
        if (Row.FolderExists)
            fixtures::WriteBytes(Json, "an earlier summary");
        const std::string Input = Row.InputExists ? Samples() : Files / "missing";
        const TRun Run = Convert(Input, Output.Folder(),
                                 "--format mif --no-paths --summary-json " + Quoted(Json), Output);
        EXPECT_EQ(Run.Status, Row.Status) << Run.Err;
        EXPECT_THAT(Run.Err, HasSubstr(Row.Said));
        // Nothing else beside it: the temporary file was renamed.
        std::size_t Entries = 0;
        for ([[maybe_unused]] const auto& Entry :
             std::filesystem::directory_iterator(Files.Folder()))
            ++Entries;
        EXPECT_EQ(Entries, Row.FolderExists ? 1u : 0u);
        if (Row.JsonStatus == nullptr)
        {
            EXPECT_FALSE(std::filesystem::exists(Json));
            EXPECT_FALSE(std::filesystem::exists(Output / "highways.mif"));
            continue;
        }
        const auto Values = JsonValues(Json);
        EXPECT_EQ(Values.at("status"), Row.JsonStatus);
        EXPECT_EQ(Values.at("exit_status"), std::to_string(Row.Status));
        if (Row.Status != 0)
        {
            EXPECT_THAT(Values.at("error"), HasSubstr(Row.Said));
        }
    }
}
