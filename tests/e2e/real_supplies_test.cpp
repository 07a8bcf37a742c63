// SPDX-License-Identifier: MIT
// Whole conversions of supplies as customers hold them: height limits delivered at road nodes.
#include "app/conversion.h"
#include "e2e/fixtures.h"
#include "test_support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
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
    Settings.restrictionFormat = 0;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    EXPECT_THAT(MidToids(Output / "highways.mid"), ElementsAre(A, B, C));
    const auto Records = fixtures::Lines(fixtures::ReadText(Output / "highways.mid"));
    ASSERT_THAT(Records, SizeIs(3));
    // The seven restriction values close the record: height, width, weights, length.
    EXPECT_THAT(Records[0], EndsWith(",4.5,0,0,0,0,0,0"));
    EXPECT_THAT(Records[1], EndsWith(",4.5,0,0,0,0,0,0"));
    EXPECT_THAT(Records[2], EndsWith(",0,2.5,0,0,0,0,0"));
    EXPECT_EQ(Summary.RestrictionsWithoutRecord, 2); // both on E, which no file holds
}
