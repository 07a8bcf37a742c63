// SPDX-License-Identifier: MIT
// The NGD reader over tables held in memory: every mapping rule is checked by converting an NGD
// row and the Highways feature it stands for, and comparing the layers written.
#include "app/conversion_run.h"
#include "network/links_test_support.h"
#include "products/highways/highways_reader.h"
#include "products/ngd/ngd_reader.h"
#include "test_support/temp_folder.h"

#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace hexmoor
{
namespace
{
using test_support::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using TValues = std::map<std::string, std::optional<std::string>>;

// Reads a whole file as bytes. A file the run did not write reads as "" instead of raising an
// error, because nothing is copied from the unopened stream.
std::string ReadText(const std::string& Path)
{
    std::ostringstream Text;
    Text << std::ifstream(Path, std::ios::binary).rdbuf();
    return Text.str();
}

// A line string from x y z triples.
TTableGeometry LineZ(const std::vector<double>& Coordinates)
{
    // Coordinates are taken in x, y, z threes, and one or two trailing values are ignored. The
    // line has a single part starting at index 0.
    TTableGeometry Line;
    Line.Kind = TTableGeometry::tgLineString;
    Line.HasZ = true;
    for (std::size_t Index = 0; Index + 2 < Coordinates.size(); Index += 3)
    {
        Line.X.push_back(Coordinates[Index]);
        Line.Y.push_back(Coordinates[Index + 1]);
        Line.Z.push_back(Coordinates[Index + 2]);
    }
    Line.PartStarts.push_back(0);
    return Line;
}

// "x y z x y z" for the Highways posList of the same line.
std::string PosList3(const std::vector<double>& Coordinates)
{
    // std::to_string prints six decimals, so 1000 becomes "1000.000000". Values are separated by
    // one blank, with none leading.
    std::string Text;
    for (const double Value : Coordinates)
        Text += (Text.empty() ? "" : " ") + std::to_string(Value);
    return Text;
}

// An osid made from a number: "00000000-0000-0000-0000-00000000000N".
std::string Osid(int Number)
{
    // The number is padded with zeros to twelve digits after a fixed prefix, so Osid(12) is
    // "00000000-0000-4000-8000-000000000012". Distinct numbers give distinct osids whose text
    // order matches their numeric order.
    std::string Tail = std::to_string(Number);
    return "00000000-0000-4000-8000-" + std::string(12 - Tail.size(), '0') + Tail;
}

// Tables in memory by name and folder (0 the full supply).
class TNgdMemory final : public TNgdSupply
{
public:
    struct TTable
    {
        std::vector<std::string> Columns;
        std::vector<std::pair<TValues, TTableGeometry>> Rows;
        // Srs 0 is the default.
        std::int32_t Srs = 0;
    };

    // Creates the table under Name and Folder on first use. Later calls replace only its columns
    // and keep the rows already added. The refused-input cases rely on this to reach the row added
    // before them. The folder count is the highest folder number any table was given.
    TTable& Table(std::string_view Name, std::vector<std::string> Columns, std::int32_t Folder = 0)
    {
        TTable& Result = FTables[{std::string(Name), Folder}];
        Result.Columns = std::move(Columns);
        FFolders = std::max(FFolders, Folder);
        return Result;
    }
    std::int32_t ChangeFolderCount() const override { return FFolders; }
    // Returns null for a table that was not supplied. The file is named "COU<n>/<name>.csv" for
    // change folder n and "<name>.csv" for the full supply. Each row is built in column order: a
    // column the row lacks is null, and a value under a name not in Columns is left out, so
    // erasing a column also hides its values.
    std::unique_ptr<TTableReader> Open(std::string_view Name, std::int32_t Folder) override
    {
        const auto Entry = FTables.find({std::string(Name), Folder});
        if (Entry == FTables.end())
            return nullptr;
        const TTable& Data = Entry->second;
        const std::string File =
            (Folder > 0 ? "COU" + std::to_string(Folder) + "/" : std::string()) +
            std::string(Name) + ".csv";
        auto Table =
            std::make_unique<TNgdMemoryTable>(File, std::string(Name), Data.Columns, Data.Srs);
        for (const auto& [Values, Geometry] : Data.Rows)
        {
            std::vector<std::optional<std::string>> Row;
            for (const std::string& Column : Data.Columns)
            {
                const auto Value = Values.find(Column);
                Row.push_back(Value == Values.end() ? std::nullopt : Value->second);
            }
            Table->AddRow(std::move(Row), Geometry);
        }
        return Table;
    }

private:
    // Keyed by table name and folder number, with 0 for the full supply.
    std::map<std::pair<std::string, std::int32_t>, TTable> FTables;
    std::int32_t FFolders = 0;
};

// The road link table's columns. Tables in change folders append ChangeColumns to them.
const std::vector<std::string> RoadColumns{"osid",
                                           "toid",
                                           "description",
                                           "roadclassification",
                                           "routehierarchy",
                                           "trunkroad",
                                           "primaryroute",
                                           "roadclassificationnumber",
                                           "name1_text",
                                           "name2_text",
                                           "operationalstate",
                                           "directionality",
                                           "startgradeseparation",
                                           "endgradeseparation",
                                           "cyclefacility",
                                           "geometry"};
const std::vector<std::string> ChangeColumns{"changetype", "versionavailablefromdate"};

// A road link row with the values of test::RoadLink, overridden by Values.
TValues RoadRow(int Number, const std::string& Toid, TValues Values = {})
{
    // An empty Toid leaves toid null; any other Toid is given the "osgb" prefix. Entries in Values
    // replace or add to the defaults, so a case states only what it changes.
    TValues Row{{"osid", Osid(Number)},
                {"toid", Toid.empty() ? std::optional<std::string>() : "osgb" + Toid},
                {"description", "Single Carriageway"},
                {"roadclassification", "Unclassified"},
                {"routehierarchy", "Local Road"},
                {"trunkroad", "false"},
                {"primaryroute", "false"},
                {"operationalstate", "Open"},
                {"directionality", "Both Directions"},
                {"startgradeseparation", "0"},
                {"endgradeseparation", "0"}};
    for (auto& [Column, Value] : Values)
        Row[Column] = Value;
    return Row;
}

// The files one run wrote: the layer (MIF and MID), turns.txt, identifiers.csv.
struct TRunFiles
{
    std::string Mif, Mid, Turns, Identifiers;
    std::vector<std::string> Log;
    std::vector<std::string> Warnings;
};

// Keeps every log line and warning of a run, in order, for Collect.
class TWarningLog final : public LogSink
{
public:
    void AppendLogLine(std::string_view Text) override { Lines.emplace_back(Text); }
    void OnWarning(std::string_view Text) override { Warnings.emplace_back(Text); }
    std::vector<std::string> Lines, Warnings;
};

// The four files are read from the output folder after the run, and any file not written reads as
// "".
TRunFiles Collect(const TTempFolder& Output, const TWarningLog& Log)
{
    return {ReadText(Output / "highways.mif"),
            ReadText(Output / "highways.mid"),
            ReadText(Output / "turns.txt"),
            ReadText(Output / "identifiers.csv"),
            Log.Lines,
            Log.Warnings};
}

// Each run writes MIF into its own temporary folder, and Settings is taken by value, so the
// caller's copy is left unchanged. The NGD product's Finish is called after the stages, and the
// count of speed rows without a link is read only after that; a null pointer skips the count.
TRunFiles RunNgd(TNgdMemory& Supply, ConversionSettings Settings = {},
                 std::int32_t* SpeedRowsWithoutLink = nullptr)
{
    TTempFolder Output("ngd-reader");
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    TWarningLog Log;
    ConversionContext Context(Settings, Log);
    TNgdReader Product(Supply, Context.Settings, Log, nullptr);
    RunStages(Context, Product);
    Product.Finish(Context.Builder);
    if (SpeedRowsWithoutLink != nullptr)
        *SpeedRowsWithoutLink = Product.SpeedRowsWithoutLink();
    return Collect(Output, Log);
}

// The same run for the Highways product, on documents held in memory.
TRunFiles RunHighways(THighwaysMemory& Supply, ConversionSettings Settings = {})
{
    TTempFolder Output("ngd-reader-highways");
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    TWarningLog Log;
    ConversionContext Context(Settings, Log);
    THighwaysReader Product(Supply, Context.Settings, Log, nullptr);
    RunStages(Context, Product);
    return Collect(Output, Log);
}

// The message of the failure of an NGD run; "" when it succeeded.
std::string FailureOf(TNgdMemory& Supply, ConversionSettings Settings = {})
{
    // Catches any std::exception and returns its message; a run that succeeds gives "".
    try
    {
        RunNgd(Supply, std::move(Settings));
    }
    catch (const std::exception& Error)
    {
        return Error.what();
    }
    return {};
}

// ---- road link mapping: each NGD row against the Highways feature it stands for

struct TRoadCase
{
    const char* Name;
    // The NGD column values that override RoadRow's defaults.
    TValues Ngd;          // columns overriding RoadRow's
    std::string Highways; // properties added to test::RoadLink's
    bool CycleFacility;   // run with the CycleFacility field
};

TEST(NgdReader, RoadLinkColumnsGiveTheRecordsOfTheirHighwaysNamesakes)
{
    // Three points with Z values, given alike to both products so that only the attributes differ.
    const std::vector<double> Line{1000, 2000, 10, 1030, 2040, 14.5, 1100, 2040, 12};
    const TRoadCase Cases[] = {
        {"in direction",
         {{"directionality", "In Direction"}},
         "<highway:directionality xlink:title=\"in direction\"/>",
         false},
        {"in opposite direction",
         {{"directionality", "In Opposite Direction"}},
         "<highway:directionality xlink:title=\"in opposite direction\"/>",
         false},
        {"both directions",
         {{"directionality", "Both Directions"}},
         "<highway:directionality xlink:title=\"both directions\"/>",
         false},
        {"second name wins",
         {{"name1_text", "HIGH STREET"}, {"name2_text", "STRYD FAWR"}},
         "<highway:roadName>HIGH STREET</highway:roadName>"
         "<highway:roadName>STRYD FAWR</highway:roadName>",
         false},
        {"first name alone",
         {{"name1_text", "ST. MARY'S ROAD"}},
         "<highway:roadName>ST. MARY'S ROAD</highway:roadName>",
         false},
        {"classified trunk road (GeoPackage booleans)",
         {{"roadclassification", "A Road"},
          {"routehierarchy", "A Road Primary"},
          {"trunkroad", "1"},
          {"primaryroute", "1"},
          {"roadclassificationnumber", "A3077"}},
         "<highway:roadClassification>A Road</highway:roadClassification>"
         "<highway:routeHierarchy>A Road Primary</highway:routeHierarchy>"
         "<highway:trunkRoad>true</highway:trunkRoad><highway:primaryRoute>true</"
         "highway:primaryRoute>"
         "<highway:roadClassificationNumber>A3077</highway:roadClassificationNumber>",
         false},
        {"motorway (CSV booleans)",
         {{"roadclassification", "Motorway"},
          {"routehierarchy", "Motorway"},
          {"trunkroad", "true"},
          {"description", "Dual Carriageway"}},
         "<highway:roadClassification>Motorway</highway:roadClassification>"
         "<highway:routeHierarchy>Motorway</highway:routeHierarchy>"
         "<highway:trunkRoad>true</highway:trunkRoad>"
         "<highway:formOfWay>Dual Carriageway</highway:formOfWay>",
         false},
        {"roundabout",
         {{"description", "Roundabout"}},
         "<highway:formOfWay>Roundabout</highway:formOfWay>",
         false},
        {"grade separation",
         {{"startgradeseparation", "1"}, {"endgradeseparation", "2"}},
         "<highway:startGradeSeparation>1</highway:startGradeSeparation>"
         "<highway:endGradeSeparation>2</highway:endGradeSeparation>",
         false},
        {"cycle facility",
         {{"cyclefacility", "Advisory Cycle Lane Along Road"}},
         "<highway:cycleFacility><highway:CycleFacilityType><highway:cycleFacility>Advisory "
         "Cycle Lane Along Road</highway:cycleFacility></highway:CycleFacilityType></"
         "highway:cycleFacility>",
         true},
    };
    for (const TRoadCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        ConversionSettings Settings;
        // Turns are off because neither supply holds restriction tables.
        Settings.cycleFacility = Case.CycleFacility;
        Settings.turns = false;

        TNgdMemory Ngd;
        Ngd.Table(NgdRoadLinkTable, RoadColumns)
            .Rows.emplace_back(RoadRow(1, "4000000000000001", Case.Ngd), LineZ(Line));
        THighwaysMemory Highways;
        Highways.Add(
            TStage::RoadLinks, "roads.gml",
            test::Document({test::RoadLink("4000000000000001", PosList3(Line), Case.Highways, 3)}));
        const TRunFiles FromNgd = RunNgd(Ngd, Settings);
        const TRunFiles FromHighways = RunHighways(Highways, Settings);
        EXPECT_EQ(FromNgd.Mif, FromHighways.Mif);
        EXPECT_EQ(FromNgd.Mid, FromHighways.Mid);
        // Identifiers pair each TOID, written without its prefix, with its osid.
        EXPECT_EQ(FromNgd.Identifiers, "TOID,osid\r\n4000000000000001," + Osid(1) + "\r\n");
    }
}

TEST(NgdReader, LinksWithoutToidAreNumberedInOsidOrderAcrossTables)
{
    const std::vector<double> Line{0, 0, 0, 10, 0, 0};
    TNgdMemory Ngd;
    auto& Roads = Ngd.Table(NgdRoadLinkTable, RoadColumns);
    // The road rows without a toid have osids 7 and 5. The ferry, osid 3, has no toid value
    // either.
    Roads.Rows.emplace_back(RoadRow(7, ""), LineZ(Line));
    Roads.Rows.emplace_back(RoadRow(2, "4000000000000002"), LineZ(Line));
    Roads.Rows.emplace_back(RoadRow(5, ""), LineZ(Line));
    Ngd.Table(NgdFerryLinkTable, {"osid", "toid", "vehicularferry", "geometry"})
        .Rows.emplace_back(TValues{{"osid", Osid(3)}, {"vehicularferry", "true"}}, LineZ(Line));
    ConversionSettings Settings;
    Settings.turns = false;
    // Toid-less links are numbered in osid order across the tables. The identifiers file keeps
    // table and row order: the road rows come first, then the ferry.
    const TRunFiles Files = RunNgd(Ngd, Settings);
    // osids 3 (ferry), 5 and 7 (roads) have no toid: 9000000000000001, ...02, ...03.
    EXPECT_EQ(Files.Identifiers, "TOID,osid\r\n"
                                 "9000000000000003," +
                                     Osid(7) +
                                     "\r\n"
                                     "4000000000000002," +
                                     Osid(2) +
                                     "\r\n"
                                     "9000000000000002," +
                                     Osid(5) +
                                     "\r\n"
                                     "9000000000000001," +
                                     Osid(3) + "\r\n");
}

// ---- paths, connecting links and nodes, ferries, restrictions against the Highways form

TEST(NgdReader, PathsConnectingLinksFerriesAndTurnsGiveTheHighwaysLayerAndTurns)
{
    // A and B are road links, P a path, CL a connecting link, CN a connecting node and F a ferry.
    const std::string A = "4000000000000001";
    const std::string B = "4000000000000002";
    const std::string P = "5000000000000001";
    const std::string CL = "5000000000000002";
    const std::string CN = "5000000000000003";
    const std::string F = "5000000000000004";
    // RoadA ends where RoadB starts (100 0 3). Path ends at 50 20 4, where Connecting starts, and
    // Connecting ends on RoadA at 50 0 2. Ferry starts at RoadB's far end, x 200, at height 0.
    const std::vector<double> RoadA{0, 0, 1, 50, 0, 2, 100, 0, 3};
    const std::vector<double> RoadB{100, 0, 3, 200, 0, 4};
    const std::vector<double> Path{50, 50, 5, 50, 20, 4};
    const std::vector<double> Connecting{50, 20, 4, 50, 0, 2};
    const std::vector<double> Ferry{200, 0, 0, 300, 0, 0};

    THighwaysMemory Highways;
    // A restriction file, if without vehicle restrictions: the NGD restriction table holds both
    // kinds, and its presence declares the restriction fields.
    Highways.Add(TStage::VehicleRestrictions, "vehicles.gml", test::Document({}));
    Highways.Add(TStage::ConnectingNodes, "nodes.gml",
                 test::Document({test::ConnectingNode(CN, A)}));
    // A No Turn from A to B and a Mandatory Turn from B to A.
    Highways.Add(
        TStage::TurnRestrictions, "turns.gml",
        test::Document({test::TurnRestriction("6000000000000001", "No Turn", {A, B}),
                        test::TurnRestriction("6000000000000002", "Mandatory Turn", {B, A})}));
    Highways.Add(TStage::PathLinks, "paths.gml",
                 test::Document({test::Feature(
                     "highway:PathLink", P,
                     test::Geometry("net:centrelineGeometry", PosList3(Path), 3) +
                         "<highway:formOfWay>Path With Steps</highway:formOfWay>"
                         "<highway:pathName>CHURCH STEPS</highway:pathName>"
                         "<highway:startGradeSeparation>1</highway:startGradeSeparation>")}));
    Highways.Add(TStage::ConnectingLinks, "connecting.gml",
                 test::Document({test::Feature(
                     "highway:ConnectingLink", CL,
                     "<highway:connectingNode xlink:href=\"#osgb" + CN + "\"/>" +
                         test::Geometry("highway:geometry", PosList3(Connecting), 3))}));
    Highways.Add(TStage::RoadLinks, "roads.gml",
                 test::Document({test::RoadLink(A, PosList3(RoadA), "", 3),
                                 test::RoadLink(B, PosList3(RoadB), "", 3)}));
    Highways.Add(
        TStage::FerryLinks, "ferries.gml",
        test::Document({test::Feature("hwtn:FerryLink", F,
                                      test::Geometry("net:centrelineGeometry", PosList3(Ferry), 3) +
                                          "<hwtn:vehicularFerry>false</hwtn:vehicularFerry>")}));

    TNgdMemory Ngd;
    Ngd.Table(NgdRoadLinkTable, RoadColumns).Rows = {{RoadRow(1, A), LineZ(RoadA)},
                                                     {RoadRow(2, B), LineZ(RoadB)}};
    Ngd.Table(NgdPathLinkTable, {"osid", "toid", "description", "pathname1_text",
                                 "startgradeseparation", "endgradeseparation", "geometry"})
        .Rows.emplace_back(TValues{{"osid", Osid(11)},
                                   {"toid", "osgb" + P},
                                   {"description", "Path With Steps"},
                                   {"pathname1_text", "CHURCH STEPS"},
                                   {"startgradeseparation", "1"},
                                   {"endgradeseparation", "0"}},
                           LineZ(Path));
    // Connecting node 13 names road link osid 1, that is A, as the Highways node names A. It has
    // no toid and an empty geometry.
    Ngd.Table(NgdConnectingNodeTable, {"osid", "toid", "roadlinkid", "geometry"})
        .Rows.emplace_back(TValues{{"osid", Osid(13)}, {"roadlinkid", Osid(1)}}, TTableGeometry{});
    // The connecting link names its node by osid 13, not by toid.
    Ngd.Table(NgdConnectingLinkTable, {"osid", "toid", "connectingnodeid", "geometry"})
        .Rows.emplace_back(
            TValues{{"osid", Osid(12)}, {"toid", "osgb" + CL}, {"connectingnodeid", Osid(13)}},
            LineZ(Connecting));
    // "0" stands for false, as in the Highways ferry.
    Ngd.Table(NgdFerryLinkTable, {"osid", "toid", "vehicularferry", "geometry"})
        .Rows.emplace_back(
            TValues{{"osid", Osid(14)}, {"toid", "osgb" + F}, {"vehicularferry", "0"}},
            LineZ(Ferry));
    // Restrictions 21 and 22 mirror the two Highways turns. Row 23, a one-way restriction, has no
    // counterpart in the Highways documents, and because the outputs are compared whole it must
    // add nothing to them.
    Ngd.Table(NgdRestrictionTable, {"osid", "description", "restriction", "versiondate",
                                    "measure1_value", "measure1_unitofmeasure", "geometry"})
        .Rows = {{TValues{{"osid", Osid(21)},
                          {"description", "Turn Restriction"},
                          {"restriction", "No Turn"},
                          {"versiondate", "2024-01-01"}},
                  {}},
                 {TValues{{"osid", Osid(22)},
                          {"description", "Turn Restriction"},
                          {"restriction", "Mandatory Turn"},
                          {"versiondate", "2024-01-01"}},
                  {}},
                 {TValues{{"osid", Osid(23)},
                          {"description", "One Way"},
                          {"restriction", "One Way"},
                          {"versiondate", "2024-01-01"}},
                  {}}};
    // The references out of sequence order: the sequence orders them.
    auto Reference = [](int Restriction, int Link, int Sequence)
    {
        return std::pair{TValues{{"restrictionid", Osid(Restriction)},
                                 {"restrictionversiondate", "2024-01-01"},
                                 {"networkreferenceid", Osid(Link)},
                                 {"networkfeaturetype", "Road Link"},
                                 {"roadlinksequence", std::to_string(Sequence)}},
                         TTableGeometry{}};
    };
    // Restriction 21 has A at sequence 1 and B at sequence 2, so it reads A then B, like the No
    // Turn. Restriction 22 has B at 1 and A at 2, like the Mandatory Turn.
    Ngd.Table(NgdRestrictionReferenceTable,
              {"restrictionid", "restrictionversiondate", "networkreferenceid",
               "networkfeaturetype", "roadlinkdirection", "roadlinksequence"})
        .Rows = {Reference(21, 2, 2), Reference(21, 1, 1), Reference(22, 1, 2), Reference(22, 2, 1),
                 Reference(23, 1, 1)};

    const TRunFiles FromHighways = RunHighways(Highways);
    const TRunFiles FromNgd = RunNgd(Ngd);
    EXPECT_EQ(FromNgd.Mif, FromHighways.Mif);
    EXPECT_EQ(FromNgd.Mid, FromHighways.Mid);
    EXPECT_EQ(FromNgd.Turns, FromHighways.Turns);
    // The turns file must hold an entry naming A, with the suffix "_2", and then B, so the equal
    // outputs cannot both be empty.
    EXPECT_THAT(FromNgd.Turns, HasSubstr(A + "_2 " + B));
    // Identifiers come in the order path, connecting link, road links, ferry. The connecting node
    // has none.
    EXPECT_EQ(FromNgd.Identifiers, "TOID,osid\r\n" + P + "," + Osid(11) + "\r\n" + CL + "," +
                                       Osid(12) + "\r\n" + A + "," + Osid(1) + "\r\n" + B + "," +
                                       Osid(2) + "\r\n" + F + "," + Osid(14) + "\r\n");

    // Without paths the foot ferry goes with the path network, as in the Highways product.
    ConversionSettings NoPaths;
    NoPaths.paths = false;
    // A copy, because RunNgd takes a non-const reference to its supply.
    TNgdMemory NgdNoPaths = Ngd;
    EXPECT_THAT(RunNgd(NgdNoPaths, NoPaths).Identifiers, ::testing::Not(HasSubstr(F)));
}

// ---- change-only updates

TEST(NgdReader, ChangeFoldersKeepTheLatestVersionOfEveryFeature)
{
    const std::vector<double> Old{0, 0, 0, 10, 0, 0};
    const std::vector<double> Moved{0, 0, 0, 10, 5, 0};
    // A road row with a change type and the date its version became available; Values override the
    // defaults as in RoadRow.
    const auto Changed = [](int Number, const std::string& Toid, const char* Type, const char* From,
                            TValues Values = {})
    {
        TValues Row = RoadRow(Number, Toid, std::move(Values));
        Row["changetype"] = Type;
        Row["versionavailablefromdate"] = From;
        return Row;
    };
    std::vector<std::string> Columns = RoadColumns;
    Columns.insert(Columns.end(), ChangeColumns.begin(), ChangeColumns.end());
    TNgdMemory Ngd;
    // The full supply holds links 1, 2, 3 and 6. Its table uses RoadColumns alone, so its rows
    // carry no change columns.
    Ngd.Table(NgdRoadLinkTable, RoadColumns).Rows = {{RoadRow(1, "4000000000000001"), LineZ(Old)},
                                                     {RoadRow(2, "4000000000000002"), LineZ(Old)},
                                                     {RoadRow(3, "4000000000000003"), LineZ(Old)},
                                                     {RoadRow(6, "4000000000000006"), LineZ(Old)}};
    // COU1 ends link 2, gives link 3 the Moved line, adds link 4, and moves link 6 to another
    // feature type. Links 2 and 6 must vanish from the output, and link 3 must take the moved
    // line.
    Ngd.Table(NgdRoadLinkTable, Columns, 1).Rows = {
        {Changed(2, "4000000000000002", "End Of Life", "2024-02-01T00:00:00.000Z"), {}},
        {Changed(3, "4000000000000003", "Modified Geometry", "2024-02-01T00:00:00.000Z"),
         LineZ(Moved)},
        {Changed(4, "4000000000000004", "New", "2024-02-01T00:00:00.000Z"), LineZ(Old)},
        {Changed(6, "4000000000000006", "Moved To A Different Feature Type",
                 "2024-02-01T00:00:00.000Z"),
         {}}};
    // COU2: link 4 edited twice in one file (the later version wins, wherever its row is), an
    // older version of link 3 that loses to COU1's, and a tie on link 5 that the later row wins.
    Ngd.Table(NgdRoadLinkTable, Columns, 2).Rows = {
        {Changed(4, "4000000000000004", "Modified Attributes", "2024-03-02T00:00:00.000Z",
                 {{"name1_text", "SECOND"}}),
         LineZ(Old)},
        {Changed(4, "4000000000000004", "Modified Attributes", "2024-03-01T00:00:00.000Z",
                 {{"name1_text", "FIRST"}}),
         LineZ(Old)},
        {Changed(3, "4000000000000003", "Modified Attributes", "2024-01-15T00:00:00.000Z",
                 {{"name1_text", "STALE"}}),
         LineZ(Old)},
        {Changed(5, "4000000000000005", "New", "2024-03-01T00:00:00.000Z",
                 {{"name1_text", "EARLIER ROW"}}),
         LineZ(Old)},
        {Changed(5, "4000000000000005", "Modified Attributes", "2024-03-01T00:00:00.000Z",
                 {{"name1_text", "LATER ROW"}}),
         LineZ(Old)}};
    ConversionSettings Settings;
    Settings.turns = false;
    // Expected: links 4 and 5 as COU2 left them, link 3 as COU1 left it, and link 1 untouched;
    // links 2 and 6 are absent.
    const TRunFiles Files = RunNgd(Ngd, Settings);
    // Newest folder first, then the full supply's rows that no change touched.
    EXPECT_EQ(Files.Identifiers, "TOID,osid\r\n"
                                 "4000000000000004," +
                                     Osid(4) +
                                     "\r\n"
                                     "4000000000000005," +
                                     Osid(5) +
                                     "\r\n"
                                     "4000000000000003," +
                                     Osid(3) +
                                     "\r\n"
                                     "4000000000000001," +
                                     Osid(1) + "\r\n");
    EXPECT_THAT(Files.Mid, HasSubstr("\"SECOND\""));
    EXPECT_THAT(Files.Mid, HasSubstr("\"LATER ROW\""));
    EXPECT_THAT(Files.Mid, ::testing::Not(HasSubstr("STALE")));
    // "10 5" is the end point of Moved, which only the COU1 version of link 3 has.
    EXPECT_THAT(Files.Mif, HasSubstr("10 5"));
    // The files are logged as read: the change folders in number order, then the full supply.
    EXPECT_THAT(Files.Log, ElementsAre("COU1/trn_ntwk_roadlink.csv", "COU2/trn_ntwk_roadlink.csv",
                                       "trn_ntwk_roadlink.csv"));
}

// ---- restrictions and speeds

TEST(NgdReader, VehicleRestrictionsAtPointsAndNodesFillTheRestrictionFields)
{
    const std::vector<double> Line{0, 0, 0, 10, 0, 0};
    TNgdMemory Ngd;
    Ngd.Table(NgdRoadLinkTable, RoadColumns).Rows = {{RoadRow(1, "4000000000000001"), LineZ(Line)},
                                                     {RoadRow(2, "4000000000000002"), LineZ(Line)},
                                                     {RoadRow(3, "4000000000000003"), LineZ(Line)}};
    // A vehicle restriction row with one measure and its unit.
    const auto Restriction = [](int Number, const char* Type, const char* Value, const char* Unit)
    {
        return std::pair{TValues{{"osid", Osid(Number)},
                                 {"description", "Restriction For Vehicles"},
                                 {"restriction", Type},
                                 {"versiondate", "2024-01-01"},
                                 {"measure1_value", Value},
                                 {"measure1_unitofmeasure", Unit}},
                         TTableGeometry{}};
    };
    auto& Table = Ngd.Table(NgdRestrictionTable,
                            {"osid", "description", "restriction", "versiondate", "measure1_value",
                             "measure1_unitofmeasure", "restrictionnetworkreference"});
    Table.Rows = {Restriction(21, "Maximum Height", "12", "ft"),       // 3.6576 m on link 1
                  Restriction(22, "Maximum Height", "4.2", "m"),       // at a node: links 2, 3
                  Restriction(23, "Maximum Total Weight", "7.5", "t"), // JSON form: link 3
                  Restriction(24, "Maximum Width", "2", "m")};         // a node and no link
    // Restriction 23 carries its link in the restrictionnetworkreference column as a JSON array,
    // and the reference table names no link for it. The other rows leave that column null.
    Table.Rows[2].first["restrictionnetworkreference"] =
        "[{\"restrictionid\": \"" + Osid(23) +
        "\", \"restrictionversiondate\": \"2024-01-01\", "
        "\"networkreferenceid\": \"" +
        Osid(3) +
        "\", \"networkfeaturetype\": \"Road Link\", "
        "\"roadlinkdirection\": \"Both Directions\", \"roadlinksequence\": 1}]";
    const auto Reference = [](int Owner, int Target, const char* Type)
    {
        return std::pair{TValues{{"restrictionid", Osid(Owner)},
                                 {"restrictionversiondate", "2024-01-01"},
                                 {"networkreferenceid", Osid(Target)},
                                 {"networkfeaturetype", Type},
                                 {"roadlinksequence", "1"}},
                         TTableGeometry{}};
    };
    // Restriction 21 applies to link 1. Restriction 22 applies to node 90 and to links 2 and 3.
    // Restriction 24 applies only to node 91. The node osids 90 and 91 belong to no table.
    Ngd.Table(NgdRestrictionReferenceTable,
              {"restrictionid", "restrictionversiondate", "networkreferenceid",
               "networkfeaturetype", "roadlinksequence"})
        .Rows = {Reference(21, 1, "Road Link"), Reference(22, 90, "Road Node"),
                 Reference(22, 2, "Road Link"), Reference(22, 3, "Road Link"),
                 Reference(24, 91, "Road Node")};
    ConversionSettings Settings;
    Settings.turns = false;
    Settings.paths = false;                                  // the supply has no path tables
    Settings.restrictionFormat = TRestrictionFormat::Metric; // metres and tonnes
    const TRunFiles Files = RunNgd(Ngd, Settings);
    // vrHeight .. vrLength after the link's own values, one record per line.
    EXPECT_THAT(Files.Mid, HasSubstr(",3.65,0,0,0,0,0,0"));
    EXPECT_THAT(Files.Mid, HasSubstr(",4.2,0,0,0,0,0,0"));
    EXPECT_THAT(Files.Mid, HasSubstr(",4.2,0,7.5,0,0,0,0"));
    // Restriction 24 is the only one warned about, because its node names no link.
    EXPECT_THAT(Files.Warnings,
                ElementsAre(HasSubstr("(osid " + Osid(24) +
                                      "): the Maximum Width restriction at a road node names no "
                                      "road link it applies to and is skipped")));
}

TEST(NgdReader, SpeedsComeFromTheRowOfTheRoadLinksOsid)
{
    const std::vector<double> Line{0, 0, 0, 10, 0, 0};
    TNgdMemory Ngd;
    Ngd.Table(NgdRoadLinkTable, RoadColumns).Rows = {{RoadRow(1, "4000000000000001"), LineZ(Line)}};
    std::vector<std::string> Columns{"osid", "indicativespeedlimit_mph"};
    TValues Speeds{{"osid", Osid(1)}, {"indicativespeedlimit_mph", "30"}};
    // Each band has an in-direction and an against-direction column in km/h. The MF0407 band has
    // no against value.
    for (const TNgdSpeedBand& Band : NgdSpeedBands)
    {
        const std::string In = "averagespeed_" + std::string(Band.Column) + "indirection_kph";
        const std::string Against =
            "averagespeed_" + std::string(Band.Column) + "againstdirection_kph";
        Columns.push_back(In);
        Columns.push_back(Against);
        Speeds[In] = "48.3";
        Speeds[Against] = Band.Field == "MF0407" ? std::optional<std::string>() : "32.2";
    }
    // Osid 99 matches no road link, so its row is counted by SpeedRowsWithoutLink and written
    // nowhere.
    TValues Orphan = Speeds;
    Orphan["osid"] = Osid(99);
    Ngd.Table(NgdSpeedTable, Columns).Rows = {{Speeds, {}}, {Orphan, {}}};

    ConversionSettings Settings;
    Settings.turns = false;
    Settings.speedLimits = true;
    Settings.averageSpeeds = TAverageSpeeds::Average;
    std::int32_t WithoutLink = 0;
    const TRunFiles Average = RunNgd(Ngd, Settings, &WithoutLink);
    EXPECT_EQ(WithoutLink, 1);
    EXPECT_THAT(Average.Mif, HasSubstr("MF0407 Decimal(4,1)"));
    EXPECT_THAT(Average.Mif, HasSubstr("SS2204 Decimal(4,1)"));
    // 48.3 km/h alone is 30.0 mph; the mean of 48.3 and 32.2 km/h is 25.0 mph.
    std::string Expected = ",30,30.0";
    // After the speed limit 30 come fourteen band values: MF0407's value first, then thirteen
    // means.
    for (int Band = 1; Band < 14; ++Band)
        Expected += ",25.0";
    EXPECT_THAT(Average.Mid, HasSubstr(Expected + "\r\n"));

    Settings.averageSpeeds = TAverageSpeeds::Both;
    const TRunFiles Both = RunNgd(Ngd, Settings);
    EXPECT_THAT(Both.Mif, HasSubstr("MF0407A Decimal(4,1)"));
    EXPECT_THAT(Both.Mif, HasSubstr("SS2204B Decimal(4,1)"));
    // In both mode MF0407 gives A 30.0 and, for its null B, " 0.0". The next band gives A 30.0,
    // and B 32.2 km/h becomes 20.0 mph.
    EXPECT_THAT(Both.Mid, HasSubstr(",30,30.0, 0.0,30.0,20.0,"));
}

// ---- refused input

TEST(NgdReader, UnexpectedInputIsRefusedNamingTableRowAndColumn)
{
    const std::vector<double> Line{0, 0, 0, 10, 0, 0};
    struct TCase
    {
        const char* Name;
        std::function<void(TNgdMemory&)> Spoil;
        std::string Message;
    };
    // The prefix each road link error carries: file, table, row number and osid, then the column.
    const std::string Where =
        "trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 1 (osid " + Osid(1) + "), column ";
    const TCase Cases[] = {
        {"unknown directionality",
         [](TNgdMemory& Ngd)
         { Ngd.Table(NgdRoadLinkTable, RoadColumns).Rows[0].first["directionality"] = "Sideways"; },
         Where + "directionality: \"Sideways\" is none of Both Directions, In Direction, In "
                 "Opposite Direction"},
        {"missing column",
         [](TNgdMemory& Ngd)
         {
             // Open drops the values of columns not listed, so the row loses directionality and
             // the table is refused as a whole, with no row named.
             auto& Table = Ngd.Table(NgdRoadLinkTable, RoadColumns);
             Table.Columns.erase(
                 std::find(Table.Columns.begin(), Table.Columns.end(), "directionality"));
         },
         "trn_ntwk_roadlink.csv, table trn_ntwk_roadlink: the table has no column directionality"},
        {"foreign coordinate system",
         [](TNgdMemory& Ngd) { Ngd.Table(NgdRoadLinkTable, RoadColumns).Srs = 4326; },
         "trn_ntwk_roadlink.csv, table trn_ntwk_roadlink: the geometry is in EPSG:4326; only "
         "British National Grid (EPSG:27700 or EPSG:7405) is read"},
        {"null geometry",
         [](TNgdMemory& Ngd)
         { Ngd.Table(NgdRoadLinkTable, RoadColumns).Rows[0].second = TTableGeometry{}; },
         Where + "geometry: the geometry is NULL or empty; a link needs a line string"},
        {"point geometry",
         [](TNgdMemory& Ngd)
         {
             TTableGeometry& Point = Ngd.Table(NgdRoadLinkTable, RoadColumns).Rows[0].second;
             // Only the kind changes, so the row keeps its line coordinates and is refused for
             // being a point.
             Point.Kind = TTableGeometry::tgPoint;
         },
         Where + "geometry: the geometry is a point; a link needs a line string"},
        {"duplicate osid",
         [&Line](TNgdMemory& Ngd)
         {
             // The second row repeats osid 1 with another toid, and the error names row 2.
             Ngd.Table(NgdRoadLinkTable, RoadColumns)
                 .Rows.emplace_back(RoadRow(1, "4000000000000009"), LineZ(Line));
         },
         "trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 2 (osid " + Osid(1) +
             "), column osid: the osid is delivered twice in the full supply"},
        {"unknown change type",
         [&Line](TNgdMemory& Ngd)
         {
             std::vector<std::string> Columns = RoadColumns;
             Columns.insert(Columns.end(), ChangeColumns.begin(), ChangeColumns.end());
             TValues Row = RoadRow(1, "4000000000000001");
             Row["changetype"] = "Renamed";
             Row["versionavailablefromdate"] = "2024-01-01T00:00:00.000Z";
             // The change row lives in folder 1, so the message names the COU1 file.
             Ngd.Table(NgdRoadLinkTable, Columns, 1).Rows.emplace_back(Row, LineZ(Line));
         },
         "COU1/trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 1 (osid " + Osid(1) +
             "), column changetype: \"Renamed\" is no change type (New, Modified Attributes, "
             "Modified Geometry, Modified Geometry And Attributes, End Of Life, Moved To A "
             "Different Feature Type, Moved From A Different Feature Type)"},
        {"unknown unit",
         [](TNgdMemory& Ngd)
         {
             Ngd.Table(NgdRestrictionTable, {"osid", "description", "restriction", "versiondate",
                                             "measure1_value", "measure1_unitofmeasure"})
                 .Rows.emplace_back(TValues{{"osid", Osid(21)},
                                            {"description", "Restriction For Vehicles"},
                                            {"restriction", "Maximum Height"},
                                            {"versiondate", "2024-01-01"},
                                            {"measure1_value", "4"},
                                            {"measure1_unitofmeasure", "yd"}},
                                    TTableGeometry{});
         },
         "trn_rami_restriction.csv, table trn_rami_restriction, row 1 (osid " + Osid(21) +
             "), column measure1_unitofmeasure: \"yd\" is no unit of the Maximum Height "
             "restriction (m, ft or in for heights, widths and lengths; t for weights)"},
        {"unreadable JSON array of vehicle types",
         [](TNgdMemory& Ngd)
         {
             // The JSON position counts from 1 at "[". Character 11 is the T of Taxis, which is
             // not quoted.
             Ngd.Table(NgdRestrictionTable,
                       {"osid", "description", "restriction", "versiondate", "measure1_value",
                        "measure1_unitofmeasure", "exemption"})
                 .Rows.emplace_back(TValues{{"osid", Osid(21)},
                                            {"description", "Turn Restriction"},
                                            {"restriction", "No Turn"},
                                            {"versiondate", "2024-01-01"},
                                            {"exemption", "[\"Buses\", Taxis]"}},
                                    TTableGeometry{});
         },
         "trn_rami_restriction.csv, table trn_rami_restriction, row 1 (osid " + Osid(21) +
             "), column exemption: the JSON array is not readable at character 11: '\"' "
             "expected"},
        {"broken osid",
         [](TNgdMemory& Ngd)
         { Ngd.Table(NgdRoadLinkTable, RoadColumns).Rows[0].first["osid"] = "road-1"; },
         "trn_ntwk_roadlink.csv, table trn_ntwk_roadlink, row 1, column osid: \"road-1\" is not "
         "a UUID"},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        TNgdMemory Ngd;
        // Each case starts from one valid road row. The spoilers call Table again, which keeps
        // that row, and then change it or add beside it.
        Ngd.Table(NgdRoadLinkTable, RoadColumns)
            .Rows.emplace_back(RoadRow(1, "4000000000000001"), LineZ(Line));
        Case.Spoil(Ngd);
        // The whole message must match, so the file, table, row, osid and column are all checked.
        EXPECT_EQ(FailureOf(Ngd), Case.Message);
    }
}
} // namespace
} // namespace hexmoor
