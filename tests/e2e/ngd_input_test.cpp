// SPDX-License-Identifier: MIT
// OS NGD Transport input through the command line: the NGD form of samples/ (GeoPackage in
// samples/ngd, CSV made by tools/make_ngd_data.py) converts to the same files as the Highways
// form, and bad input ends the run with one line naming table, row and column, leaving the output
// folder as it was.
#include "e2e/fixtures.h"
#include "e2e/ngd_csv_supply.h"
#include "e2e/process_runner.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using test_support::FolderEntries;
using test_support::TTempFolder;
using ::testing::HasSubstr;

namespace
{
// Ends with a separator, so Samples + "ngd/" names the NGD subfolder while Samples alone is the
// Highways form of the same data.
const std::string Samples = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";

// ogrinfo's summary of the layers of Path.
std::string OgrReport(const std::string& Path)
{
    // -ro opens read-only, -so prints only the summary and -al covers all layers. Standard error
    // is merged, so an ogrinfo failure lands in the report and shows up in the failing HasSubstr
    // message instead of vanishing.
    FILE* Pipe = ::popen(("ogrinfo -ro -so -al '" + Path + "' 2>&1").c_str(), "r");
    // An empty report makes the callers' substring checks fail rather than crash.
    if (Pipe == nullptr)
        return {};
    std::string Report;
    char Chunk[4096];
    std::size_t Read = 0;
    // fread returns 0 only once the pipe is exhausted; only the bytes actually read are appended,
    // so a short last chunk is not padded.
    while ((Read = std::fread(Chunk, 1, sizeof Chunk, Pipe)) > 0)
        Report.append(Chunk, Read);
    ::pclose(Pipe);
    return Report;
}

// One conversion through the command line: Input into a fresh folder, with Options.
struct TConversion
{
    // Members are built in declaration order, before the constructor body, so both folders exist
    // by the time the conversion writes into Output.
    TTempFolder Output{"ngd_out"};
    TTempFolder Logs{"ngd_logs"};
    // Filled by the constructor: a TConversion is finished once it has been built, and tests read
    // Result and Output right away.
    fixtures::TProcessResult Result;

    TConversion(const std::string& Input, const std::vector<std::string>& Options)
    {
        // Options go after the fixed arguments, so each test supplies the format and any switches.
        std::vector<std::string> Arguments{HEXMOOR_CLI, "convert", Input, Output.Folder(),
                                           "--quiet"};
        Arguments.insert(Arguments.end(), Options.begin(), Options.end());
        Result = fixtures::RunProcess(Arguments, Logs, {0, 120});
    }
};

// The CSV form of samples/, made once for the whole program.
const std::string& CsvSamples()
{
    // NgdCsvSamples keeps its folder in function-local statics, so the generator runs on the first
    // call only; tests that never call this never run the script.
    return fixtures::NgdCsvSamples();
}

// Every file the Highways run wrote, byte for byte, in the NGD run's output too; the NGD run
// adds identifiers.csv, one line per written link.
void ExpectSameOutput(const std::string& NgdInput, const std::vector<std::string>& Options)
{
    // The same Options and a fresh output folder for each run, so any difference comes from the
    // input product alone.
    const TConversion Highways(Samples, Options);
    const TConversion Ngd(NgdInput, Options);
    // In a void helper an ASSERT returns only from the helper; a caller looping over option sets
    // goes on with the next set.
    ASSERT_EQ(Highways.Result.Status, 0) << Highways.Result.Err;
    ASSERT_EQ(Ngd.Result.Status, 0) << Ngd.Result.Err;
    // The Highways listing plus identifiers.csv, sorted again so the added name sits in the same
    // order as the NGD listing it is compared with.
    std::vector<std::string> Expected = FolderEntries(Highways.Output.Folder());
    Expected.push_back("identifiers.csv");
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(FolderEntries(Ngd.Output.Folder()), Expected);
    for (const std::string& Name : FolderEntries(Highways.Output.Folder()))
        EXPECT_TRUE(fixtures::ReadText(Highways.Output / Name) ==
                    fixtures::ReadText(Ngd.Output / Name))
            << Name << " differs";
    const std::string Identifiers = fixtures::ReadText(Ngd.Output / "identifiers.csv");
    // 11 characters: the 9 of "TOID,osid" plus the CR LF that ends the header line.
    EXPECT_EQ(Identifiers.substr(0, 11), "TOID,osid\r\n");
}

TEST(NgdInput, IdentifiersJoinEveryWrittenLinkToItsOsid)
{
    // Options are only "--format mif", so paths, turns and ferries are all written.
    const TConversion Ngd(Samples + "ngd/", {"--format", "mif"});
    ASSERT_EQ(Ngd.Result.Status, 0) << Ngd.Result.Err;
    // 27 path, 19 connecting, 229 road and 2 ferry links (pieces share their link's line).
    const std::string Report = OgrReport(Ngd.Output / "identifiers.csv");
    // 27 + 19 + 229 + 2 = 277; ogrinfo reads the CSV as a layer and counts its data rows, not the
    // header.
    EXPECT_THAT(Report, HasSubstr("Feature Count: 277"));
    EXPECT_THAT(Report, HasSubstr("TOID: String"));
    EXPECT_THAT(Report, HasSubstr("osid: String"));
    // The vehicular ferry of the samples, by its TOID and the osid the generator gave it.
    EXPECT_THAT(fixtures::ReadText(Ngd.Output / "identifiers.csv"),
                HasSubstr("\r\n5000005150011122,"));
}

// The rows sqlite3 gives for Sql on Path, one line each, columns separated by '|'.
std::vector<std::string> SqliteRows(const std::string& Path, const std::string& Sql)
{
    // sqlite3 runs each semicolon-separated statement in turn and prints one line per result row.
    // Standard error is merged, so an SQL error shows up as a row and breaks the count check
    // visibly.
    FILE* Pipe = ::popen(("sqlite3 '" + Path + "' \"" + Sql + "\" 2>&1").c_str(), "r");
    std::vector<std::string> Rows;
    if (Pipe == nullptr)
        return Rows;
    char Line[4096];
    while (std::fgets(Line, sizeof Line, Pipe) != nullptr)
    {
        Rows.emplace_back(Line);
        // fgets keeps the newline; this drops it.
        Rows.back().pop_back();
    }
    ::pclose(Pipe);
    return Rows;
}

// In a GeoPackage the identifiers are also a table, one row per record written: a plain join on
// the layer's TOID (TOIDsplit in the ITN-style layout, an integer TOID without pieces) finds
// every record once, split ones included, and each row names the osid that identifiers.csv
// gives the record's link.
TEST(NgdInput, GeoPackageIdentifiersJoinEveryRecordToItsOsid)
{
    struct TRow
    {
        std::vector<std::string> Options;
        const char* Column;
        bool Pieces;
    };
    // The third row turns off paths and loop splitting, so no record is split into pieces.
    const TRow Rows[] = {{{"--format", "gpkg"}, "TOID", true},
                         {{"--format", "gpkg", "--itn"}, "TOIDsplit", true},
                         {{"--format", "gpkg", "--no-paths", "--no-split-loops"}, "TOID", false}};
    for (const TRow& Row : Rows)
    {
        // The last option tells the three rows apart in the trace: "gpkg", "--itn" and
        // "--no-split-loops".
        SCOPED_TRACE(Row.Options.back());
        const TConversion Ngd(Samples + "ngd/", Row.Options);
        ASSERT_EQ(Ngd.Result.Status, 0) << Ngd.Result.Err;
        const std::string Gpkg = Ngd.Output / "highways.gpkg";
        // Qualified with "h." because both tables have a TOID column.
        const std::string Column = std::string("h.") + Row.Column;
        // Four statements, one row each. 1: records in the layer. 2: identifier rows. 3: joined
        // rows and distinct layer records among them. 4: identifiers holding an underscore. In
        // LIKE, "_" matches any single character, so it is escaped to match a literal underscore
        // only.
        const std::vector<std::string> Counts = SqliteRows(
            Gpkg, "SELECT count(*) FROM highways; SELECT count(*) FROM identifiers; "
                  "SELECT count(*), count(DISTINCT h.fid) FROM highways h JOIN identifiers i ON "
                  "i.TOID = " +
                      Column +
                      "; SELECT count(*) FROM identifiers WHERE TOID LIKE '%\\_%' "
                      "ESCAPE '\\'");
        ASSERT_EQ(Counts.size(), 4u) << ::testing::PrintToString(Counts);
        // Guards against the join checks passing trivially on a near-empty layer.
        EXPECT_GT(std::stoi(Counts[0]), 200);
        EXPECT_EQ(Counts[1], Counts[0]);
        // Join rows equal to distinct fids equal to the record count means each record matched
        // exactly once. With N = 250, a record matching twice while another matched none would
        // give "250|249".
        EXPECT_EQ(Counts[2], Counts[0] + "|" + Counts[0]);
        // Underscored TOIDs appear exactly when the row expects pieces.
        EXPECT_EQ(Counts[3] != "0", Row.Pieces) << Counts[3];

        // Every row's osid is its link's in identifiers.csv (the TOID without the piece suffix).
        std::map<std::string, std::string> Links;
        std::istringstream Csv(fixtures::ReadText(Ngd.Output / "identifiers.csv"));
        std::string Line;
        while (std::getline(Csv, Line))
        {
            // identifiers.csv ends its lines with CR LF and getline strips only the LF. The header
            // line also lands in the map, under the key "TOID", and is never looked up.
            Line.pop_back(); // CR
            // Key: the TOID up to the first comma. Value: the rest of the line, the osid.
            Links[Line.substr(0, Line.find(','))] = Line.substr(Line.find(',') + 1);
        }
        const std::vector<std::string> Identifiers =
            SqliteRows(Gpkg, "SELECT TOID, osid FROM identifiers");
        ASSERT_EQ(Identifiers.size(), static_cast<std::size_t>(std::stoi(Counts[0])));
        for (const std::string& Identifier : Identifiers)
        {
            const std::string Toid = Identifier.substr(0, Identifier.find('|'));
            // The part before the first underscore. A TOID without one is kept whole, because find
            // gives npos and substr then takes everything.
            const std::string Link = Toid.substr(0, Toid.find('_'));
            // operator[] yields an empty string for a link missing from the CSV, so an unknown
            // TOID fails this comparison instead of throwing.
            EXPECT_EQ(Links[Link], Identifier.substr(Identifier.find('|') + 1)) << Toid;
        }
    }
}

TEST(NgdInput, SamplesConvertToTheFilesOfTheirHighwaysFormInEveryFormatAndOption)
{
    // 15 option sets over 4 formats make 60 comparisons, each running two conversions.
    const std::vector<std::vector<std::string>> OptionSets{
        {},
        {"--no-paths"},
        {"--no-turns"},
        {"--no-ferries"},
        {"--no-split-loops"},
        {"--tracks"},
        {"--no-slope"},
        {"--cycle-facility"},
        {"--no-hierarchy"},
        {"--itn"},
        {"--state", "Prospective", "--state", "Under Construction", "--state", "Temporarily Closed",
         "--state", "Permanently Closed"},
        {"--restriction-format", "metric"},
        {"--speed-limits"},
        {"--no-change-folders"},
        {"--itn", "--no-paths", "--speed-limits", "--tracks"},
    };
    for (const char* Format : {"mif", "shp", "gml2", "tab"})
        for (const std::vector<std::string>& Options : OptionSets)
        {
            std::vector<std::string> All{"--format", Format};
            All.insert(All.end(), Options.begin(), Options.end());
            std::string Trace;
            for (const std::string& Option : All)
                Trace += Option + " ";
            // The trace joins format and options, so a failure names the exact combination.
            SCOPED_TRACE(Trace);
            ExpectSameOutput(Samples + "ngd/", All);
        }
}

TEST(NgdInput, CsvFormOfTheSamplesConvertsToTheSameFiles)
{
    for (const std::vector<std::string>& Options :
         std::vector<std::vector<std::string>>{{"--format", "mif"},
                                               {"--format", "shp", "--speed-limits", "--itn"},
                                               {"--format", "mif", "--no-change-folders"},
                                               {"--format", "gml2", "--no-paths", "--tracks"}})
    {
        // Options[1] is the format name; the two "mif" sets give the same trace.
        SCOPED_TRACE(Options[1]);
        ExpectSameOutput(CsvSamples(), Options);
    }
}

TEST(NgdInput, AverageSpeedsFillTheFourteenBandsInBothModes)
{
    // The Highways file has six bands, NGD fourteen: the fields differ by nature.
    const TConversion Average(Samples + "ngd/", {"--format", "mif", "--average-speeds", "average"});
    ASSERT_EQ(Average.Result.Status, 0) << Average.Result.Err;
    const std::string Mif = fixtures::ReadText(Average.Output / "highways.mif");
    EXPECT_THAT(Mif, HasSubstr("  MF0407 Decimal(4,1)\r\n"));
    // "Data" right after SS2204 shows that it is the last column declared.
    EXPECT_THAT(Mif, HasSubstr("  SS2204 Decimal(4,1)\r\nData"));
    const TConversion Both(Samples + "ngd/", {"--format", "shp", "--average-speeds", "both"});
    ASSERT_EQ(Both.Result.Status, 0) << Both.Result.Err;
    // The shapefile is inspected through ogrinfo, so the field types appear in its own notation.
    const std::string Report = OgrReport(Both.Output / "highways.shp");
    EXPECT_THAT(Report, HasSubstr("MF0407A: Real (4.1)"));
    EXPECT_THAT(Report, HasSubstr("SS2204B: Real (4.1)"));
}

// ---- detection

TEST(NgdInput, AFolderHoldingBothProductsIsReadOnlyWhenTheProductIsNamed)
{
    TTempFolder Both("ngd_both");
    // One table of each product is enough for the folder to count as holding both.
    std::filesystem::copy(Samples + "ngd/trn_ntwk_roadlink.gpkg", Both / "trn_ntwk_roadlink.gpkg");
    std::filesystem::copy(Samples + "Highways_Rrami_RoadLink_FULL_001.gml.gz",
                          Both / "Highways_Rrami_RoadLink_FULL_001.gml.gz");
    const TConversion Refused(Both.Folder(), {"--format", "mif"});
    // Status 1 with an empty output folder: the refusal comes before anything is written.
    EXPECT_EQ(Refused.Result.Status, 1);
    EXPECT_EQ(Refused.Result.Err,
              "hexmoor: The input folder \"" + Both.Folder() +
                  "\" holds both OS MasterMap Highways Network files (*.gml.gz) and OS NGD "
                  "Transport tables (trn_*.gpkg, trn_*.csv): choose the product to read "
                  "(--product highways or --product ngd)\n");
    EXPECT_TRUE(FolderEntries(Refused.Output.Folder()).empty());
    // The folder has no turn restriction tables, so turns are left out.
    const TConversion Ngd(Both.Folder(), {"--format", "mif", "--product", "ngd", "--no-turns"});
    EXPECT_EQ(Ngd.Result.Status, 0) << Ngd.Result.Err;
    EXPECT_THAT(FolderEntries(Ngd.Output.Folder()),
                ::testing::ElementsAre("highways.mid", "highways.mif", "identifiers.csv"));
    // The upper-case "HIGHWAYS" makes the run succeed only if the product name is accepted
    // regardless of letter case.
    const TConversion Highways(Both.Folder(),
                               {"--format", "mif", "--product", "HIGHWAYS", "--no-turns"});
    EXPECT_EQ(Highways.Result.Status, 0) << Highways.Result.Err;
    EXPECT_THAT(FolderEntries(Highways.Output.Folder()),
                ::testing::ElementsAre("highways.mid", "highways.mif"));
}

// identifiers.csv names the records of the NGD layer beside it: a run of the other product into
// the same folder retires the one an earlier run left, as a run without turns retires "turns.txt".
TEST(NgdInput, ARunOfTheOtherProductRetiresTheIdentifiersOfAnEarlierRun)
{
    TTempFolder Output("ngd_retire_out");
    TTempFolder Logs("ngd_retire_logs");
    const auto Convert = [&](const std::string& Input)
    {
        return fixtures::RunProcess({HEXMOOR_CLI, "convert", Input, Output.Folder(), "--quiet",
                                     "--format", "mif", "--no-turns"},
                                    Logs, {0, 120});
    };
    // Both runs write into the same Output folder, so the second run meets the first run's
    // identifiers.csv.
    const fixtures::TProcessResult Ngd = Convert(Samples + "ngd/");
    ASSERT_EQ(Ngd.Status, 0) << Ngd.Err;
    ASSERT_THAT(FolderEntries(Output.Folder()),
                ::testing::ElementsAre("highways.mid", "highways.mif", "identifiers.csv"));
    const fixtures::TProcessResult Highways = Convert(Samples);
    ASSERT_EQ(Highways.Status, 0) << Highways.Err;
    EXPECT_THAT(FolderEntries(Output.Folder()),
                ::testing::ElementsAre("highways.mid", "highways.mif"));
}

// ---- bad input

const std::string RoadHeader =
    "osid,toid,versiondate,versionavailablefromdate,geometry,description,roadclassification,"
    "routehierarchy,trunkroad,primaryroute,roadclassificationnumber,name1_text,operationalstate,"
    "directionality,startgradeseparation,endgradeseparation";
// Two distinct osids; the cases only need them to differ and to appear in the expected messages.
const std::string Osid1 = "00000000-0000-4000-8000-000000000001";
const std::string Osid2 = "00000000-0000-4000-8000-000000000002";

// A road link line of RoadHeader.
std::string RoadLine(const std::string& Osid,
                     const std::string& Geometry = "\"LINESTRING Z (0 0 "
                                                   "1, 10 0 2)\"",
                     const std::string& Directionality = "Both Directions")
{
    // Sixteen fields in RoadHeader's order. The TOID is the same on every line. The default
    // geometry is quoted because its WKT holds commas.
    return Osid + ",osgb4000000000000001,2024-01-01,2024-01-01T00:00:00.000Z," + Geometry +
           ",Single Carriageway,Unclassified,Local Road,false,false,,,Open," + Directionality +
           ",0,0\r\n";
}

struct TBadCase
{
    const char* Name;
    // Each case writes into a fresh input folder.
    std::function<void(const TTempFolder&)> Prepare; // writes the supply
    // Appended straight after the input folder's path, so each message begins with the slash of
    // the file's relative name.
    std::string Message; // standard error after "hexmoor: ", or a part of it (Whole false)
    // False where only part of the message is fixed, e.g. an error text that depends on the
    // reader.
    bool Whole = true;
};

TEST(NgdInput, BadInputEndsTheRunNamingTableRowAndColumnAndLeavesTheOutputAlone)
{
    const auto Write =
        [](const TTempFolder& Folder, const std::string& Name, const std::string& Text)
    {
        // Creates the parent folder first, so names such as "COU1/trn_ntwk_roadlink.csv" can be
        // written.
        std::filesystem::create_directories(std::filesystem::path(Folder / Name).parent_path());
        fixtures::WriteBytes(Folder / Name, Text);
    };
    const std::string Roads = "trn_ntwk_roadlink.csv";
    const std::string Restrictions = "trn_rami_restriction.csv";
    const TBadCase Cases[] = {
        {"a table without a required column",
         [&](const TTempFolder& In)
         { Write(In, Roads, RoadHeader.substr(0, RoadHeader.rfind(',')) + "\r\n"); },
         "/trn_ntwk_roadlink.csv, table trn_ntwk_roadlink: the table has no column "
         "endgradeseparation"},
        {"a NULL geometry",
         [&](const TTempFolder& In)
         { Write(In, Roads, RoadHeader + "\r\n" + RoadLine(Osid1, "")); },
         "/trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 1 (osid " + Osid1 +
             "), column geometry: the geometry is NULL or empty; a link needs a line string"},
        {"a point geometry",
         [&](const TTempFolder& In)
         { Write(In, Roads, RoadHeader + "\r\n" + RoadLine(Osid1, "\"POINT Z (1 2 3)\"")); },
         "/trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 1 (osid " + Osid1 +
             "), column geometry: the geometry is a point; a link needs a line string"},
        {"an unknown directionality",
         [&](const TTempFolder& In)
         {
             // The error names row 2: rows are data rows counted from 1 after the header.
             Write(In, Roads,
                   RoadHeader + "\r\n" + RoadLine(Osid1) +
                       RoadLine(Osid2, "\"LINESTRING Z (0 0 1, 10 0 2)\"", "One Way"));
         },
         "/trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 2 (osid " + Osid2 +
             "), column directionality: \"One Way\" is none of Both Directions, In Direction, "
             "In Opposite Direction"},
        {"a duplicate osid",
         [&](const TTempFolder& In)
         { Write(In, Roads, RoadHeader + "\r\n" + RoadLine(Osid1) + RoadLine(Osid1)); },
         "/trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 2 (osid " + Osid1 +
             "), column osid: the osid is delivered twice in the full supply"},
        {"an unknown unit",
         [&](const TTempFolder& In)
         {
             Write(In, Roads, RoadHeader + "\r\n" + RoadLine(Osid1));
             // The restriction row's geometry is empty. The network reference table links
             // restriction Osid2 to road link Osid1, so the bad unit is reached through a valid
             // link.
             Write(In, Restrictions,
                   "osid,versiondate,description,restriction,measure1_value,"
                   "measure1_unitofmeasure,geometry\r\n" +
                       Osid2 + ",2024-01-01,Restriction For Vehicles,Maximum Height,14,yd,\r\n");
             Write(In, "trn_rami_restriction_restrictntwkref.csv",
                   "restrictionid,restrictionversiondate,networkreferenceid,networkfeaturetype,"
                   "roadlinkdirection,roadlinksequence\r\n" +
                       Osid2 + ",2024-01-01," + Osid1 + ",Road Link,Both Directions,1\r\n");
         },
         "/trn_rami_restriction.csv, table trn_rami_restriction, row 1 (osid " + Osid2 +
             "), column measure1_unitofmeasure: \"yd\" is no unit of the Maximum Height "
             "restriction (m, ft or in for heights, widths and lengths; t for weights)"},
        {"an unknown change type",
         [&](const TTempFolder& In)
         {
             Write(In, Roads, RoadHeader + "\r\n" + RoadLine(Osid1));
             // RoadLine minus its last 2 characters (CR LF), plus ",Renamed", fills the extra
             // changetype column.
             Write(In, "COU1/" + Roads,
                   RoadHeader + ",changetype\r\n" +
                       RoadLine(Osid1).substr(0, RoadLine(Osid1).size() - 2) + ",Renamed\r\n");
         },
         "/COU1/trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 1 (osid " + Osid1 +
             "), column changetype: \"Renamed\" is no change type (New, Modified Attributes, "
             "Modified Geometry, Modified Geometry And Attributes, End Of Life, Moved To A "
             "Different Feature Type, Moved From A Different Feature Type)"},
        {"a GeoPackage that is not SQLite",
         [&](const TTempFolder& In)
         { Write(In, "trn_ntwk_roadlink.gpkg", "this is no database, just some text\n"); },
         "/trn_ntwk_roadlink.gpkg", false},
        {"a truncated CSV row",
         [&](const TTempFolder& In)
         {
             const std::string Line = RoadLine(Osid1);
             // The 6 characters dropped are ",0,0\r\n", so the row stops two fields short (14 of
             // 16), and the CR LF is added back.
             Write(In, Roads, RoadHeader + "\r\n" + Line.substr(0, Line.size() - 6) + "\r\n");
         },
         "/trn_ntwk_roadlink.csv", false},
        {"a table delivered both as GeoPackage and as CSV",
         [&](const TTempFolder& In)
         {
             Write(In, Roads, RoadHeader + "\r\n" + RoadLine(Osid1));
             std::filesystem::copy(Samples + "ngd/trn_ntwk_roadlink.gpkg",
                                   In / "trn_ntwk_roadlink.gpkg");
         },
         "/trn_ntwk_roadlink.gpkg: the input folder holds the table trn_ntwk_roadlink twice, "
         "also as ",
         false},
        {"a change-only update as GeoPackage",
         [&](const TTempFolder& In)
         {
             Write(In, Roads, RoadHeader + "\r\n" + RoadLine(Osid1));
             std::filesystem::create_directories(In / "COU1");
             std::filesystem::copy(Samples + "ngd/trn_ntwk_roadlink.gpkg",
                                   In / "COU1/trn_ntwk_roadlink.gpkg");
         },
         "/COU1/trn_ntwk_roadlink.gpkg: change-only updates are read as CSV tables "
         "(trn_ntwk_roadlink.csv), not as GeoPackage"},
        {"a GeoPackage in another coordinate system",
         [&](const TTempFolder& In)
         {
             // A real GeoPackage copy, so only its declared coordinate system differs.
             std::filesystem::copy(Samples + "ngd/trn_ntwk_roadlink.gpkg",
                                   In / "trn_ntwk_roadlink.gpkg");
             const std::string Command =
                 "python3 -c \"import sqlite3; c = sqlite3.connect('" +
                 (In / "trn_ntwk_roadlink.gpkg") +
                 "'); c.execute('update gpkg_geometry_columns set srs_id = 4326'); "
                 "c.execute('update gpkg_contents set srs_id = 4326'); c.commit()\"";
             // Both metadata tables get srs_id 4326 and the coordinates stay as they were. An
             // ASSERT here returns only from the lambda.
             ASSERT_EQ(std::system(Command.c_str()), 0);
         },
         "/trn_ntwk_roadlink.gpkg, table trn_ntwk_roadlink: the geometry is in EPSG:4326; only "
         "British National Grid (EPSG:27700 or EPSG:7405) is read"},
    };
    for (const TBadCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        TTempFolder Input("ngd_bad_in");
        Case.Prepare(Input);
        TTempFolder Output("ngd_bad_out");
        TTempFolder Logs("ngd_bad_logs");
        // An earlier run's files, including identifiers.csv, must survive a failed run untouched:
        // neither retired nor overwritten.
        fixtures::WriteBytes(Output / "highways.mif", "highways.mif from an earlier run\r\n");
        fixtures::WriteBytes(Output / "identifiers.csv", "identifiers.csv from an earlier run\r\n");
        const fixtures::TProcessResult Result = fixtures::RunProcess(
            // Paths and turns left out: most cases hold neither, and the run would warn of them
            // (a bad restriction table fails as it is read for the vehicle restrictions).
            {HEXMOOR_CLI, "convert", Input.Folder(), Output.Folder(), "--quiet", "--format", "mif",
             "--no-paths", "--no-turns"},
            Logs, {0, 120});
        EXPECT_EQ(Result.Status, 1) << Result.Err;
        // One line, naming the file (in the input folder), the table, the row and the column.
        EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
        EXPECT_THAT(Result.Err, ::testing::StartsWith("hexmoor: " + Input.Path().string()));
        EXPECT_THAT(Result.Err, HasSubstr(Case.Message));
        if (Case.Whole)
        {
            // When Whole, the message must match exactly, not merely appear.
            EXPECT_EQ(Result.Err, "hexmoor: " + Input.Path().string() + Case.Message + "\n");
        }
        // No new file and no staging leftovers: exactly the two earlier files remain.
        EXPECT_THAT(FolderEntries(Output.Folder()),
                    ::testing::ElementsAre("highways.mif", "identifiers.csv"));
        EXPECT_EQ(fixtures::ReadText(Output / "highways.mif"),
                  "highways.mif from an earlier run\r\n");
        EXPECT_EQ(fixtures::ReadText(Output / "identifiers.csv"),
                  "identifiers.csv from an earlier run\r\n");
    }
}
} // namespace
