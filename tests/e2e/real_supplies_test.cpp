// SPDX-License-Identifier: MIT
// Whole conversions of supplies as customers hold them: height limits delivered at road nodes, a
// Roads and a RAMI order side by side, and change-only updates of every feature type.
#include "app/conversion.h"
#include "e2e/fixtures.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace hexmoor;
using test_support::TTempFolder;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::SizeIs;

namespace
{
const std::string A = "4000000000000001";
const std::string B = "4000000000000002";
const std::string C = "4000000000000003";
const std::string D = "4000000000000004";
const std::string E = "5000000000000005";
const std::string Line3D = "100 200 10 150 200 12 150 250 11";

class TSilentLog final : public LogSink
{
public:
    void AppendLogLine(std::string_view) override {}
};

ConversionSettings MifSettings(const TTempFolder& Input, const TTempFolder& Output)
{
    ConversionSettings Settings;
    Settings.inputFolder = Input.Folder();
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    Settings.paths = false;
    Settings.turns = false;
    Settings.ferries = false;
    return Settings;
}

// Value Index (0: the record ID, 1: the TOID, ...) of every line of a MID file.
std::vector<std::string> MidColumn(const std::string& MidPath, std::size_t Index)
{
    std::vector<std::string> Column;
    for (const std::string& Line : fixtures::Lines(fixtures::ReadText(MidPath)))
    {
        std::size_t Start = 0;
        for (std::size_t I = 0; I < Index; ++I)
            Start = Line.find(',', Start) + 1;
        std::string Value = Line.substr(Start, Line.find(',', Start) - Start);
        if (!Value.empty() && Value.front() == '"')
            Value = Value.substr(1, Value.size() - 2);
        Column.push_back(Value);
    }
    return Column;
}

std::vector<std::string> MidToids(const std::string& MidPath)
{
    return MidColumn(MidPath, 1);
}

// The road name (value 12 of a road link record of the default layout).
std::vector<std::string> MidNames(const std::string& MidPath)
{
    return MidColumn(MidPath, 11);
}
} // namespace

// A low bridge: the restriction names road node N and, of the links there, only the road under
// the bridge (A and B); the flyover C meets N at level 1 and keeps no height limit. Restrictions
// whose links are never written are counted for the summary.
TEST(RealSupplies, AHeightLimitAtARoadNodeReachesTheLinksItNames)
{
    TTempFolder Input("real_node_in");
    TTempFolder Output("real_node_out");
    const std::string N = "4000000000000777";
    const std::string M = "4000000000000778";
    fixtures::WriteGzip(
        Input / "Highways_Rrami_RestrictionForVehicles_FULL_001.gml.gz",
        fixtures::Document(
            fixtures::NodeRestriction("featureMember", "5000000000000901", N, {A, B}, "4.5") +
            fixtures::PointRestriction("featureMember", "5000000000000902", C, "2.5",
                                       "maximum width") +
            fixtures::NodeRestriction("featureMember", "5000000000000903", M, {E}, "3.0") +
            fixtures::PointRestriction("featureMember", "5000000000000904", E, "7.5",
                                       "maximum total weight")));
    fixtures::WriteGzip(Input / "Highways_Rrami_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D, "A") +
                                           fixtures::RoadLink("featureMember", B, Line3D, "B") +
                                           fixtures::RoadLink("featureMember", C, Line3D, "C")));
    TSilentLog Log;
    ConversionSettings Settings = MifSettings(Input, Output);
    Settings.restrictionFormat = TRestrictionFormat::Metric;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    EXPECT_THAT(MidToids(Output / "highways.mid"), ElementsAre(A, B, C));
    const auto Records = fixtures::Lines(fixtures::ReadText(Output / "highways.mid"));
    ASSERT_THAT(Records, SizeIs(3));
    // The seven restriction values close the record: height, width, weights, length.
    EXPECT_THAT(Records[0], EndsWith(",4.5,0,0,0,0,0,0"));
    EXPECT_THAT(Records[1], EndsWith(",4.5,0,0,0,0,0,0"));
    EXPECT_THAT(Records[2], EndsWith(",0,2.5,0,0,0,0,0"));
    EXPECT_EQ(Summary.RestrictionsWithoutRecord, 2); // both on E, which no file holds
    EXPECT_EQ(Summary.DuplicateLinksSkipped, 0);
}

// A Roads and a RAMI order: every road and ferry link, and every update of one, comes in both
// themes. Each is written once, from the first file in the reading order (newest change folder
// first, the Roads theme before the RAMI theme); the older versions that updates hide stay
// hidden in both themes.
TEST(RealSupplies, ALinkInBothThemesIsWrittenOnce)
{
    TTempFolder Input("real_themes_in");
    TTempFolder Output("real_themes_out");
    using fixtures::RoadLink;
    const std::string F = "5000005150011122";
    const std::string Ferry = "296010 80750 0 296420 80611 0";
    fixtures::WriteGzip(Input / "Highways_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(RoadLink("featureMember", A, Line3D, "ROADS A") +
                                           RoadLink("featureMember", B, Line3D, "ROADS B") +
                                           RoadLink("featureMember", D, Line3D, "ROADS D")));
    fixtures::WriteGzip(Input / "Highways_Rrami_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(RoadLink("featureMember", A, Line3D, "RRAMI A") +
                                           RoadLink("featureMember", B, Line3D, "RRAMI B") +
                                           RoadLink("featureMember", C, Line3D, "RRAMI C") +
                                           RoadLink("featureMember", D, Line3D, "RRAMI D")));
    for (const std::string Theme : {"Roads", "Rrami"})
    {
        fixtures::WriteGzip(Input / ("COU1/Highways_" + Theme + "_RoadLink_COU_001.gml.gz"),
                            fixtures::Document(RoadLink("replace", B, Line3D, "COU1 " + Theme) +
                                                   RoadLink("insert", E, Line3D, "NEW " + Theme),
                                               true));
        fixtures::WriteGzip(Input / ("Highways_" + Theme + "_FerryLink_FULL_001.gml.gz"),
                            fixtures::Document(fixtures::FerryLink("featureMember", F, Ferry)));
    }
    fixtures::WriteGzip(Input / "COU1/Highways_Rrami_RoadLink_COU_Delete_001.gml.gz",
                        fixtures::Document(RoadLink("delete", D, Line3D, "GONE"), true));
    TSilentLog Log;
    ConversionSettings Settings = MifSettings(Input, Output);
    Settings.ferries = true;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    EXPECT_THAT(MidToids(Output / "highways.mid"), ElementsAre(B, E, A, C, F));
    EXPECT_THAT(MidNames(Output / "highways.mid"),
                ElementsAre("COU1 Roads", "NEW Roads", "ROADS A", "RRAMI C", ""));
    EXPECT_EQ(Summary.Records.Road, 4);
    EXPECT_EQ(Summary.Records.Ferry, 1);
    EXPECT_EQ(Summary.DuplicateLinksSkipped, 3); // E, A and the ferry from the RAMI files

    // Without the change folders: the supplies alone, still each link once.
    Settings.changeFolders = false;
    const TConversionSummary Supplies = RunConversion(Settings, Log);
    EXPECT_THAT(MidToids(Output / "highways.mid"), ElementsAre(A, B, D, C, F));
    EXPECT_EQ(Supplies.DuplicateLinksSkipped, 4);
}

// A Roads-only customer's road link updates and every Paths update are read, newest first,
// under the change rule: the path replaced and the one deleted, and the connecting link (with
// its connecting node) deleted, so its road link is no longer split.
TEST(RealSupplies, UpdatesOfTheRoadsAndPathsThemesAreRead)
{
    TTempFolder Input("real_paths_in");
    TTempFolder Output("real_paths_out");
    const std::string P1 = "5000000000000101";
    const std::string P2 = "5000000000000102";
    const std::string P3 = "5000000000000103";
    const std::string N1 = "5000000000000201";
    const std::string L1 = "5000000000000301";
    const std::string Path = "120 180 10 130 185 10";
    fixtures::WriteGzip(Input / "Highways_Roads_RoadLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("featureMember", A, Line3D, "OLD") +
                                           fixtures::RoadLink("featureMember", B, Line3D, "B")));
    fixtures::WriteGzip(Input / "COU1/Highways_Roads_RoadLink_COU_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("replace", A, Line3D, "NEW"), true));
    fixtures::WriteGzip(Input / "COU1/Highways_Roads_RoadLink_COU_Delete_001.gml.gz",
                        fixtures::Document(fixtures::RoadLink("delete", B, Line3D, "B"), true));
    fixtures::WriteGzip(Input / "Highways_Paths_PathLink_FULL_001.gml.gz",
                        fixtures::Document(fixtures::PathLink("featureMember", P1, Path, "ONE") +
                                           fixtures::PathLink("featureMember", P2, Path, "TWO") +
                                           fixtures::PathLink("featureMember", P3, Path, "THREE")));
    fixtures::WriteGzip(
        Input / "COU1/Highways_Paths_PathLink_COU_001.gml.gz",
        fixtures::Document(fixtures::PathLink("replace", P2, Path, "RENAMED"), true));
    fixtures::WriteGzip(Input / "COU1/Highways_Paths_PathLink_COU_Delete_001.gml.gz",
                        fixtures::Document(fixtures::PathLink("delete", P3, Path, "THREE"), true));
    const std::string Node = fixtures::ConnectingNode("featureMember", N1, A, "150 200 12");
    const std::string Link =
        fixtures::ConnectingLink("featureMember", L1, N1, "150 190 11 150 200 12");
    fixtures::WriteGzip(Input / "Highways_Paths_ConnectingNode_FULL_001.gml.gz",
                        fixtures::Document(Node));
    fixtures::WriteGzip(Input / "Highways_Paths_ConnectingLink_FULL_001.gml.gz",
                        fixtures::Document(Link));
    fixtures::WriteGzip(
        Input / "COU1/Highways_Paths_ConnectingNode_COU_Delete_001.gml.gz",
        fixtures::Document(fixtures::ConnectingNode("delete", N1, A, "150 200 12"), true));
    fixtures::WriteGzip(
        Input / "COU1/Highways_Paths_ConnectingLink_COU_Delete_001.gml.gz",
        fixtures::Document(fixtures::ConnectingLink("delete", L1, N1, "150 190 11 150 200 12"),
                           true));
    TSilentLog Log;
    ConversionSettings Settings = MifSettings(Input, Output);
    Settings.paths = true;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    EXPECT_THAT(MidToids(Output / "highways.mid"), ElementsAre(P2, P1, A));
    EXPECT_THAT(MidNames(Output / "highways.mid"), ElementsAre("Renamed", "One", "NEW"));
    EXPECT_EQ(Summary.Records.Connecting, 0);

    // Without the change folders the supply is converted as it always was: the connecting link
    // splits A at its second vertex.
    Settings.changeFolders = false;
    RunConversion(Settings, Log);
    EXPECT_THAT(MidToids(Output / "highways.mid"),
                ElementsAre(P1, P2, P3, L1, A + "_1", A + "_2", B));
}

// The sample data set holds each case as a customer would receive it (tools/make_sample_data.py
// --list names the features): height limits at road nodes, a Roads order of part of the town
// beside the RAMI order, and a Paths update in COU2.
TEST(RealSupplies, TheSampleDataSetShowsEachCase)
{
    const std::string Samples = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";
    if (!std::filesystem::is_directory(Samples))
        GTEST_SKIP() << "no sample data set";
    TTempFolder Output("real_samples_out");
    ConversionSettings Settings;
    Settings.inputFolder = Samples;
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    TSilentLog Log;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    const std::string Mid = Output / "highways.mid";
    const std::vector<std::string> Toids = MidToids(Mid);
    const std::vector<std::string> Names = MidNames(Mid);
    const std::vector<std::string> Heights = MidColumn(Mid, 19); // vrHeight, decimetres
    const auto Record = [&](const std::string& Toid)
    { return std::find(Toids.begin(), Toids.end(), Toid) - Toids.begin(); };
    const auto Has = [&](const std::string& Toid)
    { return static_cast<std::size_t>(Record(Toid)) < Toids.size(); };

    // Height limits at road nodes: 4.2 m on the two links of the road under the flyover, 4.9 m
    // on the two links of the B road at a junction; the other links there carry none.
    struct Row
    {
        std::string Toid;
        std::string Height;
    };
    const Row Rows[] = {{"4000000025313027", "42"},
                        {"4000000025313459", "42"},
                        {"4000000025314869", "49"},
                        {"4000000025315456", "49"}};
    for (const Row& R : Rows)
    {
        ASSERT_TRUE(Has(R.Toid)) << R.Toid;
        EXPECT_EQ(Heights[static_cast<std::size_t>(Record(R.Toid))], R.Height) << R.Toid;
    }
    EXPECT_EQ(Summary.RestrictionsWithoutRecord, 0);

    // The Roads order's links are also in the RAMI order: every record names another TOID, and
    // the link renamed in both themes' updates carries the newest name.
    EXPECT_EQ(std::set<std::string>(Toids.begin(), Toids.end()).size(), Toids.size());
    EXPECT_EQ(Summary.DuplicateLinksSkipped, 18);
    ASSERT_TRUE(Has("4000000025311101"));
    EXPECT_EQ(Names[static_cast<std::size_t>(Record("4000000025311101"))], "STATION APPROACH");

    // COU2 of the Paths order: the park circuit renamed, a footpath closed with its connecting
    // link, so the street it met is written whole.
    ASSERT_TRUE(Has("5000005318704287_1"));
    EXPECT_EQ(Names[static_cast<std::size_t>(Record("5000005318704287_1"))], "Park Circuit");
    EXPECT_FALSE(Has("5000005318702461"));
    EXPECT_FALSE(Has("5000005318702539"));
    EXPECT_TRUE(Has("4000000025313361"));
    EXPECT_FALSE(Has("4000000025313361_1"));
    EXPECT_EQ(Summary.Records.Path, 28);
    EXPECT_EQ(Summary.Records.Connecting, 19);
    EXPECT_EQ(Summary.Records.Road, 245);
    EXPECT_EQ(Summary.Records.Ferry, 2);
}
