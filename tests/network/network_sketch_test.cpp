// SPDX-License-Identifier: MIT
// The network sketch: the vertices it keeps and leaves out, the road kinds and their colours, and
// one-way lines in the order of travel.
#include "network/network_sketch.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hexmoor;

TEST(NetworkSketch, KeepsEndsLeavesOutCloseVerticesAndKeepsGridPrecision)
{
    TNetworkSketch sketch(1.0);
    const std::vector<TFloatPoint> line{
        {651234.56, 312345.67}, {651234.9, 312345.9}, {651240.0, 312350.0}, {651240.3, 312350.2}};
    sketch.AddLine(TSketchKind::ARoad, true, line);
    sketch.AddLine(TSketchKind::Path, false, std::vector<TFloatPoint>{{1, 2}}); // too short
    sketch.AddMarker(TSketchMarkerKind::Dropped, {651300.0, 312000.0});

    ASSERT_EQ(sketch.LineCount(), 1u);
    const TSketchLine kept = sketch.Line(0);
    EXPECT_EQ(kept.Kind, TSketchKind::ARoad);
    EXPECT_TRUE(kept.OneWay);
    // The second vertex is within a metre of the first; the last is kept although it is close.
    ASSERT_EQ(kept.Points.size(), 3u);
    const TFloatPoint origin = sketch.Origin();
    EXPECT_EQ(origin.x, 600000.0);
    EXPECT_EQ(origin.y, 300000.0);
    EXPECT_NEAR(origin.x + kept.Points[0].x, 651234.56, 0.01);
    EXPECT_NEAR(origin.y + kept.Points[2].y, 312350.2, 0.01);

    const TFloatRect bounds = sketch.Bounds();
    EXPECT_NEAR(bounds.xmin, 651234.56, 0.01);
    EXPECT_NEAR(bounds.xmax, 651300.0, 0.01);
    EXPECT_NEAR(bounds.ymin, 312000.0, 0.01);
    EXPECT_NEAR(bounds.ymax, 312350.2, 0.01);
    EXPECT_EQ(sketch.LinesPerKind()[static_cast<std::size_t>(TSketchKind::ARoad)], 1);
    EXPECT_EQ(sketch.MarkersPerKind()[static_cast<std::size_t>(TSketchMarkerKind::Dropped)], 1);
}

TEST(NetworkSketch, RoadKindsAndDistinctColours)
{
    EXPECT_EQ(SketchKindOfRoad("Motorway"), TSketchKind::Motorway);
    EXPECT_EQ(SketchKindOfRoad("A Road"), TSketchKind::ARoad);
    EXPECT_EQ(SketchKindOfRoad("B Road"), TSketchKind::BRoad);
    EXPECT_EQ(SketchKindOfRoad("Classified Unnumbered"), TSketchKind::ClassifiedUnnumbered);
    EXPECT_EQ(SketchKindOfRoad("Unclassified"), TSketchKind::Unclassified);
    EXPECT_EQ(SketchKindOfRoad("Unknown"), TSketchKind::NotClassified);
    // Every kind and mark can be told apart on the map.
    std::vector<TSketchColour> seen;
    for (std::size_t k = 0; k < SketchKindCount; ++k)
        seen.push_back(SketchColour(static_cast<TSketchKind>(k)));
    for (std::size_t k = 0; k < SketchMarkerKindCount; ++k)
        seen.push_back(SketchColour(static_cast<TSketchMarkerKind>(k)));
    for (std::size_t i = 0; i < seen.size(); ++i)
        for (std::size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_FALSE(seen[i] == seen[j]) << i << " " << j;
}

TEST(NetworkSketch, OneWayAgainstDigitisingIsKeptInTravelOrder)
{
    TNetworkSketch sketch(0.0);
    sketch.AddLine(TSketchKind::BRoad, true, std::vector<TFloatPoint>{{10, 10}, {20, 10}, {30, 10}},
                   true);
    const TSketchLine line = sketch.Line(0);
    ASSERT_EQ(line.Points.size(), 3u);
    EXPECT_FLOAT_EQ(line.Points.front().x, 30.0f);
    EXPECT_FLOAT_EQ(line.Points.back().x, 10.0f);
}
