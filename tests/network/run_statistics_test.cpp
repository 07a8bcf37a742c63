// SPDX-License-Identifier: MIT
// The run's counters: the connectivity of record ends by point and level, and the text counts.
#include "network/run_statistics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace hexmoor;
using ::testing::ElementsAre;

// A hand-made network: two records in a row, a bridge record whose end lies over their joint at
// level 1 (so it does not meet them), and an island; then a record that ties the bridge in.
TEST(TConnectivity, JoinsEndsByPointAndLevelCountsPartsAndDanglingEnds)
{
    TConnectivity Network;
    Network.AddRecord({100000, 200000}, 0, {100010, 200000}, 0);
    Network.AddRecord({100010, 200000}, 0, {100020, 200000}, 0);
    Network.AddRecord({100010, 200000}, 1, {100010, 200010}, 0); // over the joint
    Network.AddRecord({100030, 200030}, 0, {100040, 200040}, 0); // an island
    TConnectivityResult Result = Network.Result();
    EXPECT_EQ(Result.Records, 4);
    EXPECT_EQ(Result.Ends, 7);
    EXPECT_EQ(Result.Parts, 3);
    EXPECT_THAT(Result.Largest, ElementsAre(2, 1, 1));
    EXPECT_EQ(Result.DanglingEnds, 6);

    // Ends a few millimetres apart are the same point (centimetres); the new record joins the
    // bridge's far end to the row's last end.
    Network.AddRecord({100010.001, 200010.002}, 0, {100020, 200000}, 0);
    Result = Network.Result();
    EXPECT_EQ(Result.Parts, 2);
    EXPECT_THAT(Result.Largest, ElementsAre(4, 1));
    EXPECT_EQ(Result.DanglingEnds, 4);

    EXPECT_EQ(TConnectivity().Result().Parts, 0);
}

// Every part but the largest is named by where its first record starts and its first links
// (each once, in the order written); the dangling ends of the largest part are given west to
// east, those of the other parts are not.
TEST(TConnectivity, NamesThePartsButTheLargestAndTheLargestPartsDanglingEnds)
{
    TConnectivity Network;
    Network.AddRecord({100030, 200030}, 0, {100040, 200040}, 0, "island-1"); // written first
    Network.AddRecord({100020, 200000}, 0, {100010, 200000}, 0, "row-1");
    Network.AddRecord({100010, 200000}, 0, {100000, 200000}, 0, "row-2");
    Network.AddRecord({100000, 200000}, 0, {100000, 200010}, 0, "row-2"); // a second piece
    Network.AddRecord({100050, 200050}, 0, {100060, 200060}, 0, "pair-1");
    Network.AddRecord({100060, 200060}, 0, {100070, 200070}, 0, "pair-2");
    const TConnectivityResult Result = Network.Result();
    EXPECT_EQ(Result.Parts, 3);
    ASSERT_EQ(Result.OtherParts.size(), 2u);
    EXPECT_EQ(Result.OtherParts[0].Records, 2);
    EXPECT_THAT(Result.OtherParts[0].FirstLinks, ElementsAre("pair-1", "pair-2"));
    EXPECT_EQ(Result.OtherParts[0].At, (TFloatPoint{100050, 200050}));
    EXPECT_EQ(Result.OtherParts[1].Records, 1);
    EXPECT_THAT(Result.OtherParts[1].FirstLinks, ElementsAre("island-1"));
    EXPECT_EQ(Result.OtherParts[1].At, (TFloatPoint{100030, 200030}));
    EXPECT_THAT(Result.LargestPartDanglingEnds,
                ElementsAre(TFloatPoint{100000, 200010}, TFloatPoint{100020, 200000}));
}

TEST(TTextCounts, CountsEachTextInTheOrderFirstMet)
{
    TTextCounts Counts;
    for (const char* Text : {"A Road", "B Road", "A Road", "", "A Road"})
        Counts.Add(Text);
    EXPECT_THAT(Counts.Items(), ElementsAre(std::pair<std::string, std::int64_t>{"A Road", 3},
                                            std::pair<std::string, std::int64_t>{"B Road", 1},
                                            std::pair<std::string, std::int64_t>{"", 1}));
}
