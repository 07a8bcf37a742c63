// SPDX-License-Identifier: MIT
// The stages of a run over Highways documents held in memory: the real reader, the real stage
// order and the real layer, without gzip files.
#include "app/conversion_run.h"
#include "network/links_test_support.h"
#include "products/highways/highways_reader.h"
#include "test_support/temp_folder.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace hexmoor
{
namespace
{
using test_support::TTempFolder;

std::string ReadText(const std::string& Path)
{
    std::ostringstream Text;
    Text << std::ifstream(Path, std::ios::binary).rdbuf();
    return Text.str();
}

TEST(HighwaysReader, RunsTheStagesOverDocumentsInMemory)
{
    const std::string A = "4000000000000001";
    const std::string B = "4000000000000002";
    const std::string C = "4000000000000003";
    THighwaysMemory Supply;
    // The newer document of a stage comes first: its replacement hides the older version of C.
    Supply.Add(TStage::RoadLinks, "COU1/roads.gml",
               test::Document({test::RoadLink(C, "300 0 400 0")}, "replace"));
    Supply.Add(TStage::RoadLinks, "roads.gml",
               test::Document({test::RoadLink(A, "0 0 100 0"), test::RoadLink(B, "100 0 200 0"),
                               test::RoadLink(C, "200 0 300 0")}));
    Supply.Add(TStage::TurnRestrictions, "turns.gml",
               test::Document({test::TurnRestriction("5000000000000009", "No Turn", {A, B})}));

    TTempFolder Output("highways-reader");
    ConversionSettings Settings;
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    Settings.paths = false;
    test::TRecordingLog Log;
    ConversionContext Context(Settings, Log);
    THighwaysReader Product(Supply, Context.Settings, Log, nullptr);
    const TStagesResult Result = RunStages(Context, Product);

    EXPECT_FALSE(Result.LayerFull);
    EXPECT_EQ(Result.WrittenFormat, TLayerFormat::MIF);
    EXPECT_EQ(Context.Network.Counts.Road, 3); // C once: the older version is hidden
    EXPECT_EQ(Context.Network.TurnLinesWritten, 1);
    EXPECT_EQ(ReadText(Output / "turns.txt"), "0 " + A + " " + B + " -1\r\n");
    const std::string Mid = ReadText(Output / "highways.mid");
    EXPECT_THAT(Mid, ::testing::HasSubstr(C));
    // The log names every document just before it is read, in the stages' order.
    EXPECT_THAT(Log.Lines, ::testing::ElementsAre("turns.gml", "COU1/roads.gml", "roads.gml",
                                                  "Writing turn restrictions"));
}
} // namespace
} // namespace hexmoor
