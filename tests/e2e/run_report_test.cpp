// SPDX-License-Identifier: MIT
// The run's statistics and its report, from whole conversions: the sample's numbers, small
// fixtures for each reason a feature is dropped or a turn restriction purged, and the page as an
// XML reader sees it.
#include "app/conversion.h"
#include "app/run_report.h"
#include "e2e/fixtures.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

using namespace hexmoor;
using test_support::TTempFolder;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
const std::string A = "4000000000000001";
const std::string B = "4000000000000002";
const std::string Line3D = "100 200 10 150 200 12 150 250 11";
const std::string Next3D = "150 250 11 300 250 11";

class TQuietLog final : public LogSink
{
public:
    void AppendLogLine(std::string_view) override {}
    void PumpMessages() override {}
};

std::string Samples()
{
    return std::string(HEXMOOR_SOURCE_DIR) + "/samples/";
}

// Everything a shell command writes to standard output and standard error.
std::string CommandOutput(const std::string& Command)
{
    std::string Out;
    FILE* Pipe = ::popen((Command + " 2>&1").c_str(), "r");
    if (Pipe == nullptr)
        return "popen failed";
    char Buffer[4096];
    std::size_t Read = 0;
    while ((Read = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
        Out.append(Buffer, Read);
    ::pclose(Pipe);
    return Out;
}

std::int64_t Dropped(const TRunStatistics& S, TFeatureType Type, TDropReason Reason)
{
    return S.Of(Type).Dropped[static_cast<std::size_t>(Reason)];
}

std::int64_t Sum(const TTextCounts& Counts)
{
    std::int64_t Total = 0;
    for (const auto& Item : Counts.Items())
        Total += Item.second;
    return Total;
}

// One turn restriction over Links (TOIDs without "osgb"), of Type.
std::string TurnRestriction(const std::string& Toid, const std::vector<std::string>& Links,
                            const std::string& Type = "No Turn")
{
    std::string Feature = "<os:featureMember>\n<ram:TurnRestriction gml:id=\"osgb" + Toid + "\">\n";
    for (const std::string& Link : Links)
        Feature += "        <net:networkRef>\n          <net:LinkReference>\n"
                   "            <net:element xlink:href=\"#osgb" +
                   Link + "\"/>\n          </net:LinkReference>\n        </net:networkRef>\n";
    return Feature + "        <ram:restriction>" + Type +
           "</ram:restriction>\n      </ram:TurnRestriction>\n</os:featureMember>\n";
}

std::string WithState(std::string Link, const std::string& State)
{
    const std::string Open = ">Open<";
    return Link.replace(Link.find(Open), Open.size(), ">" + State + "<");
}

std::string AsTrack(std::string Link)
{
    const std::string Form = "Single Carriageway";
    return Link.replace(Link.find(Form), Form.size(), "Track");
}
} // namespace

// The sample's numbers: 28 path, 19 connecting, 245 road and 2 ferry link records, 12 lines of
// turns.txt, 18 duplicate links; every count of the report agrees with the summary's and with
// the others.
TEST(RunReport, TheSampleCountsAgreeWithTheSummary)
{
    TTempFolder Output("e2e_report_out");
    ConversionSettings Settings;
    Settings.inputFolder = Samples();
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    Settings.report = true;
    TQuietLog Log;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    const TRunStatistics& S = Summary.Statistics;

    EXPECT_EQ(Summary.Records.Path, 28);
    EXPECT_EQ(Summary.Records.Connecting, 19);
    EXPECT_EQ(Summary.Records.Road, 245);
    EXPECT_EQ(Summary.Records.Ferry, 2);
    EXPECT_EQ(Summary.TurnLinesWritten, 12);
    EXPECT_EQ(Summary.DuplicateLinksSkipped, 18);
    EXPECT_EQ(Dropped(S, TFeatureType::RoadLink, TDropReason::DuplicateLink) +
                  Dropped(S, TFeatureType::FerryLink, TDropReason::DuplicateLink),
              18);
    // Records per classification are the road records; per form of way road and path records.
    EXPECT_EQ(Sum(S.RoadClassifications), 245);
    EXPECT_EQ(Sum(S.FormsOfWay), 245 + 28);
    // A link written whole or in pieces is one feature; each kind wrote as many links as the
    // layer holds of it at most, and every link read is written or dropped for a reason.
    EXPECT_EQ(S.Of(TFeatureType::ConnectingLink).Written, 19);
    EXPECT_EQ(S.Of(TFeatureType::FerryLink).Written, 2);
    EXPECT_LE(S.Of(TFeatureType::RoadLink).Written, 245);
    EXPECT_LE(S.Of(TFeatureType::PathLink).Written, 28);
    for (std::size_t t = 0; t < FeatureTypeCount; ++t)
        EXPECT_EQ(S.Features[t].Read(), S.Features[t].Written + S.Features[t].DroppedTotal());
    // The sample's change folders replace links and it holds closed roads and tracks.
    EXPECT_GT(Dropped(S, TFeatureType::RoadLink, TDropReason::ChangeOnlyUpdate), 0);
    EXPECT_GT(Dropped(S, TFeatureType::RoadLink, TDropReason::OperationalState), 0);
    EXPECT_GT(Dropped(S, TFeatureType::RoadLink, TDropReason::FormOfWay), 0);

    // Turn restrictions: read = written + purged; each purged one names the link it lacks.
    EXPECT_EQ(S.TurnRestrictionsRead,
              S.TurnRestrictionsWritten + static_cast<std::int64_t>(S.PurgedTurns.size()));
    EXPECT_GE(S.TurnRestrictionsWritten, 1);
    for (const TPurgedTurn& Turn : S.PurgedTurns)
        EXPECT_THAT(Turn.Links, HasSubstr(Turn.MissingLink));
    EXPECT_EQ(S.VehicleRestrictionsNotPlaced, Summary.RestrictionsWithoutRecord);
    EXPECT_GT(S.VehicleRestrictionsApplied, 0);

    // Every record is in the connectivity; the largest part holds most of the network.
    const TConnectivityResult& C = S.Connectivity;
    EXPECT_EQ(C.Records, 28 + 19 + 245 + 2);
    EXPECT_GE(C.Parts, 1);
    ASSERT_FALSE(C.Largest.empty());
    EXPECT_GT(C.Largest.front(), C.Records / 2);
    EXPECT_LE(std::accumulate(C.Largest.begin(), C.Largest.end(), std::int64_t{0}), C.Records);
    EXPECT_GT(C.DanglingEnds, 0);

    // The stages name the files they read, with their sizes on disk.
    const auto Roads =
        std::find_if(S.Stages.begin(), S.Stages.end(),
                     [](const TStageStatistics& Stage) { return Stage.Name == "road links"; });
    ASSERT_NE(Roads, S.Stages.end());
    ASSERT_FALSE(Roads->Files.empty());
    for (const auto& [Path, Size] : Roads->Files)
    {
        EXPECT_THAT(Path, HasSubstr("RoadLink"));
        EXPECT_EQ(Size, std::filesystem::file_size(Path));
    }

    // The marks: one per written turn restriction, a dropped one at least per purged one.
    ASSERT_NE(Summary.Sketch, nullptr);
    const auto Marks = Summary.Sketch->MarkersPerKind();
    EXPECT_EQ(Marks[static_cast<std::size_t>(TSketchMarkerKind::TurnRestriction)],
              S.TurnRestrictionsWritten);
    EXPECT_GE(Marks[static_cast<std::size_t>(TSketchMarkerKind::Dropped)],
              static_cast<std::int64_t>(S.PurgedTurns.size()));
    EXPECT_GT(Marks[static_cast<std::size_t>(TSketchMarkerKind::VehicleRestriction)], 0);

    // The report is published with the layer, named in the summary, well-formed XML.
    EXPECT_EQ(Summary.ReportFile, Output / "report.html");
    EXPECT_THAT(Summary.OutputFiles, Contains("report.html"));
    EXPECT_EQ(CommandOutput("xmllint --noout " + Summary.ReportFile), "");
    const std::string Html = fixtures::ReadText(Summary.ReportFile);
    const std::string Line = SummaryLine(Summary, true);
    EXPECT_THAT(Html, HasSubstr(Line.substr(0, Line.find(" written in "))));
    EXPECT_THAT(Html, HasSubstr(WrittenFormatMessage(Summary)));
    EXPECT_THAT(Html, HasSubstr("id=\"records-road\">245<"));
    EXPECT_THAT(Html, HasSubstr("id=\"turns-lines\">12<"));

    // A run without a report removes the earlier one: it would describe another layer.
    Settings.report = false;
    const TConversionSummary Plain = RunConversion(Settings, Log);
    EXPECT_EQ(Plain.ReportFile, "");
    EXPECT_FALSE(std::filesystem::exists(Output / "report.html"));
    EXPECT_EQ(Plain.Statistics.Connectivity.Records, 0); // kept only for a report
    EXPECT_EQ(Plain.Statistics.Of(TFeatureType::RoadLink).Written,
              S.Of(TFeatureType::RoadLink).Written);
}

// With the speed tables, the written road links with and without a speed.
TEST(RunReport, SpeedTableCoverageCountsEveryWrittenRoadLink)
{
    TTempFolder Output("e2e_report_speeds");
    ConversionSettings Settings;
    Settings.inputFolder = Samples();
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    Settings.report = true;
    Settings.speedLimits = true;
    Settings.averageSpeeds = TAverageSpeeds::Average;
    TQuietLog Log;
    const TRunStatistics S = RunConversion(Settings, Log).Statistics;
    const std::int64_t Roads = S.Of(TFeatureType::RoadLink).Written;
    EXPECT_TRUE(S.SpeedLimitField);
    EXPECT_TRUE(S.AverageSpeedFields);
    EXPECT_EQ(S.RoadLinksWithSpeedLimit + S.RoadLinksWithoutSpeedLimit, Roads);
    EXPECT_EQ(S.RoadLinksWithAverageSpeeds + S.RoadLinksWithoutAverageSpeeds, Roads);
    EXPECT_GT(S.RoadLinksWithSpeedLimit, 0);
    EXPECT_GT(S.RoadLinksWithAverageSpeeds, 0);
}

// Each reason a road link is dropped, from the smallest supply that shows it; the mark of a
// dropped link sits at its first vertex (100 200) when its geometry was at hand.
TEST(RunReport, DroppedFeaturesAreCountedByReason)
{
    using fixtures::RoadLink;
    const auto Full = [](const TTempFolder& In, const std::string& Body)
    { fixtures::WriteGzip(In / "H_Rrami_RoadLink_FULL_001.gml.gz", fixtures::Document(Body)); };
    struct TRow
    {
        const char* Name;
        std::function<void(const TTempFolder&)> Make;
        TDropReason Reason;
        std::int64_t Dropped;
        std::int64_t Written;
        std::int64_t Marks; // dropped marks in the sketch
    };
    const std::vector<TRow> Rows{
        {"a closed road",
         [&](const TTempFolder& In)
         { Full(In, WithState(RoadLink("featureMember", A, Line3D), "Temporarily Closed")); },
         TDropReason::OperationalState, 1, 0, 1},
        {"a track",
         [&](const TTempFolder& In) {
             Full(In, AsTrack(RoadLink("featureMember", A, Line3D)) +
                          RoadLink("featureMember", B, Next3D));
         },
         TDropReason::FormOfWay, 1, 1, 1},
        {"replaced by a change-only update",
         [&](const TTempFolder& In)
         {
             Full(In, RoadLink("featureMember", A, Line3D));
             fixtures::WriteGzip(In / "COU1/H_Rrami_RoadLink_COU_001.gml.gz",
                                 fixtures::Document(RoadLink("replace", A, Line3D), true));
         },
         TDropReason::ChangeOnlyUpdate, 1, 1, 0},
        {"deleted by a change-only update",
         [&](const TTempFolder& In)
         {
             Full(In, RoadLink("featureMember", A, Line3D) + RoadLink("featureMember", B, Next3D));
             fixtures::WriteGzip(In / "COU1/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
                                 fixtures::Document(RoadLink("delete", A, Line3D), true));
         },
         TDropReason::ChangeOnlyUpdate, 1, 1, 0},
        {"delivered in two themes",
         [&](const TTempFolder& In)
         {
             for (const std::string Theme : {"Roads", "Rrami"})
                 fixtures::WriteGzip(In / ("H_" + Theme + "_RoadLink_FULL_001.gml.gz"),
                                     fixtures::Document(RoadLink("featureMember", A, Line3D)));
         },
         TDropReason::DuplicateLink, 1, 1, 0},
    };
    for (const TRow& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        TTempFolder Input("e2e_report_drop_in");
        TTempFolder Output("e2e_report_drop_out");
        Row.Make(Input);
        ConversionSettings Settings;
        Settings.inputFolder = Input.Folder();
        Settings.outputFolder = Output.Folder();
        Settings.outputFormat = TLayerFormat::MIF;
        Settings.paths = Settings.turns = Settings.ferries = false;
        Settings.report = true;
        TQuietLog Log;
        const TConversionSummary Summary = RunConversion(Settings, Log);
        const TFeatureCounts& Roads = Summary.Statistics.Of(TFeatureType::RoadLink);
        EXPECT_EQ(Roads.Dropped[static_cast<std::size_t>(Row.Reason)], Row.Dropped);
        EXPECT_EQ(Roads.DroppedTotal(), Row.Dropped);
        EXPECT_EQ(Roads.Written, Row.Written);
        std::vector<TSketchMarker> Marks = Summary.Sketch->Markers();
        std::erase_if(Marks, [](const TSketchMarker& Mark)
                      { return Mark.Kind != TSketchMarkerKind::Dropped; });
        ASSERT_EQ(static_cast<std::int64_t>(Marks.size()), Row.Marks);
        if (Row.Marks > 0)
        {
            const TFloatPoint Origin = Summary.Sketch->Origin();
            EXPECT_EQ(Marks[0].Kind, TSketchMarkerKind::Dropped);
            EXPECT_DOUBLE_EQ(Origin.x + Marks[0].At.x, 100.0);
            EXPECT_DOUBLE_EQ(Origin.y + Marks[0].At.y, 200.0);
        }
        EXPECT_EQ(CommandOutput("xmllint --noout " + Summary.ReportFile), "");
    }
}

// A turn restriction over a link the layer lacks is purged and listed with that link; its mark
// sits at the end of its written neighbour that faces the missing link. A written one is marked
// where its first two links meet.
TEST(RunReport, PurgedTurnRestrictionsNameTheMissingLink)
{
    using fixtures::RoadLink;
    const std::string C = "4000000000000003";
    TTempFolder Input("e2e_report_turn_in");
    TTempFolder Output("e2e_report_turn_out");
    fixtures::WriteGzip(
        Input / "H_Rrami_RoadLink_FULL_001.gml.gz",
        fixtures::Document(RoadLink("featureMember", A, Line3D) +
                           RoadLink("featureMember", B, Next3D) +
                           WithState(RoadLink("featureMember", C, "300 250 11 300 400 11"),
                                     "Temporarily Closed")));
    fixtures::WriteGzip(Input / "H_Rrami_TurnRestriction_FULL_001.gml.gz",
                        fixtures::Document(TurnRestriction("5000000000000001", {A, B}) +
                                           TurnRestriction("5000000000000002", {B, C})));
    ConversionSettings Settings;
    Settings.inputFolder = Input.Folder();
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    Settings.paths = Settings.ferries = false;
    Settings.report = true;
    TQuietLog Log;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    const TRunStatistics& S = Summary.Statistics;
    EXPECT_EQ(S.TurnRestrictionsRead, 2);
    EXPECT_EQ(S.TurnRestrictionsWritten, 1);
    EXPECT_EQ(Summary.TurnLinesWritten, 1);
    ASSERT_EQ(S.PurgedTurns.size(), 1u);
    EXPECT_EQ(S.PurgedTurns[0].Kind, "No turn");
    EXPECT_EQ(S.PurgedTurns[0].Links, B + " " + C);
    EXPECT_EQ(S.PurgedTurns[0].MissingLink, C);

    const TNetworkSketch& Sketch = *Summary.Sketch;
    const TFloatPoint Origin = Sketch.Origin();
    std::vector<std::pair<TSketchMarkerKind, TFloatPoint>> Marks;
    for (const TSketchMarker& Mark : Sketch.Markers())
        if (Mark.Kind != TSketchMarkerKind::DanglingEnd &&
            Mark.Kind != TSketchMarkerKind::OtherPart)
            Marks.push_back({Mark.Kind, {Origin.x + Mark.At.x, Origin.y + Mark.At.y}});
    // C is closed: marked at its first vertex; the purged B-C beside B's end at C (300 250); the
    // written A-B where A and B meet (150 250).
    using TMark = std::pair<TSketchMarkerKind, TFloatPoint>;
    EXPECT_THAT(Marks, ::testing::UnorderedElementsAre(
                           TMark{TSketchMarkerKind::Dropped, {300, 250}},
                           TMark{TSketchMarkerKind::Dropped, {300, 250}},
                           TMark{TSketchMarkerKind::TurnRestriction, {150, 250}}));
    const std::string Html = fixtures::ReadText(Summary.ReportFile);
    EXPECT_THAT(Html, HasSubstr("<td>No turn</td><td>" + B + " " + C + "</td><td>" + C + "</td>"));
}

// The command line writes the report only when asked, and says where it is.
TEST(RunReport, TheCommandLineWritesTheReportWithReport)
{
    TTempFolder Output("e2e_report_cli");
    const std::string Command = std::string(HEXMOOR_CLI) + " convert '" + Samples() + "' '" +
                                Output.Folder() + "' --format mif";
    EXPECT_THAT(CommandOutput(Command), Not(HasSubstr("the report is")));
    EXPECT_FALSE(std::filesystem::exists(Output / "report.html"));
    EXPECT_THAT(CommandOutput(Command + " --report"),
                HasSubstr("hexmoor: the report is " + Output / "report.html" + "\n"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Output / "report.html"));
}

// The OS NGD Transport form of the sample is the same network: its report counts the same
// links, turn restrictions and connectivity as the Highways run's; only the duplicates of the
// two Highways themes have no counterpart.
TEST(RunReport, BothProductsFillTheSameCounts)
{
    const auto Run = [](const std::string& Input)
    {
        TTempFolder Output("e2e_report_products");
        ConversionSettings Settings;
        Settings.inputFolder = Input;
        Settings.outputFolder = Output.Folder();
        Settings.outputFormat = TLayerFormat::MIF;
        Settings.report = true;
        TQuietLog Log;
        return RunConversion(Settings, Log).Statistics;
    };
    const TRunStatistics Highways = Run(Samples());
    const TRunStatistics Ngd = Run(Samples() + "ngd/");
    for (std::size_t t = 0; t < FeatureTypeCount; ++t)
    {
        SCOPED_TRACE(FeatureTypeName(static_cast<TFeatureType>(t)));
        EXPECT_EQ(Ngd.Features[t].Written, Highways.Features[t].Written);
        for (const TDropReason Reason : {TDropReason::OperationalState, TDropReason::FormOfWay})
            EXPECT_EQ(Ngd.Features[t].Dropped[static_cast<std::size_t>(Reason)],
                      Highways.Features[t].Dropped[static_cast<std::size_t>(Reason)]);
    }
    EXPECT_GT(Dropped(Ngd, TFeatureType::RoadLink, TDropReason::ChangeOnlyUpdate), 0);
    EXPECT_EQ(Sum(Ngd.RoadClassifications), Sum(Highways.RoadClassifications));
    EXPECT_EQ(Sum(Ngd.FormsOfWay), Sum(Highways.FormsOfWay));
    EXPECT_EQ(Ngd.TurnRestrictionsRead, Highways.TurnRestrictionsRead);
    EXPECT_EQ(Ngd.TurnRestrictionsWritten, Highways.TurnRestrictionsWritten);
    EXPECT_EQ(Ngd.PurgedTurns.size(), Highways.PurgedTurns.size());
    // Highways matches an update of a vehicle restriction by the link it applies to, NGD by the
    // restriction: what the Highways update left out at that link NGD applies.
    EXPECT_GT(Ngd.VehicleRestrictionsApplied, 0);
    EXPECT_EQ(Ngd.VehicleRestrictionsApplied,
              Highways.VehicleRestrictionsApplied +
                  Highways.VehicleRestrictionsLeftOutByUpdateAtTheirPlace);
    EXPECT_EQ(Ngd.VehicleRestrictionsLeftOutByUpdateAtTheirPlace, 0);
    EXPECT_EQ(Ngd.Connectivity.Records, Highways.Connectivity.Records);
    EXPECT_EQ(Ngd.Connectivity.Parts, Highways.Connectivity.Parts);
    EXPECT_EQ(Ngd.Connectivity.DanglingEnds, Highways.Connectivity.DanglingEnds);
    const auto Road =
        std::find_if(Ngd.Stages.begin(), Ngd.Stages.end(),
                     [](const TStageStatistics& Stage) { return Stage.Name == "road links"; });
    ASSERT_NE(Road, Ngd.Stages.end());
    EXPECT_FALSE(Road->Files.empty());
}
