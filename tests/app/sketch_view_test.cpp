// SPDX-License-Identifier: MIT
// The map view's geometry: the frame's mapping, fit, zoom and pan, the grid that finds the lines
// meeting an area, and the thinning of a line.
#include "app/sketch_view.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace hexmoor
{
namespace
{
TEST(TMapFrame, MapsGridToPixelsNorthUpAndBack)
{
    TMapFrame frame{400000, 300000, 10, 200, 100};
    EXPECT_DOUBLE_EQ(frame.ScreenX(400000), 100);
    EXPECT_DOUBLE_EQ(frame.ScreenY(300000), 50);
    EXPECT_DOUBLE_EQ(frame.ScreenX(400500), 150); // east is right
    EXPECT_DOUBLE_EQ(frame.ScreenY(300200), 30);  // north is up
    const TFloatPoint back = frame.ToGrid(frame.ScreenX(401234), frame.ScreenY(298765));
    EXPECT_NEAR(back.x, 401234, 1e-9);
    EXPECT_NEAR(back.y, 298765, 1e-9);
    const TFloatRect visible = frame.Visible();
    EXPECT_DOUBLE_EQ(visible.xmin, 399000);
    EXPECT_DOUBLE_EQ(visible.xmax, 401000);
    EXPECT_DOUBLE_EQ(visible.ymin, 299500);
    EXPECT_DOUBLE_EQ(visible.ymax, 300500);
}

TEST(TMapFrame, FitShowsTheWholeRectangleAtOneScale)
{
    const struct
    {
        TFloatRect Bounds;
        int Width, Height;
        double MetresPerPixel;
    } cases[] = {
        {{0, 0, 1000, 100}, 200, 100, 1000 / 180.0}, // wide: the width decides
        {{0, 0, 100, 1000}, 200, 100, 1000 / 90.0},  // tall: the height decides
        {{5, 5, 5, 5}, 200, 100, 1.0},               // a point
        {{0, 0, 1e12, 1e12}, 200, 100, TMapFrame::MaxMetresPerPixel},
    };
    for (const auto& c : cases)
    {
        TMapFrame frame;
        frame.Width = c.Width;
        frame.Height = c.Height;
        frame.Fit(c.Bounds);
        EXPECT_NEAR(frame.MetresPerPixel, c.MetresPerPixel, 1e-9);
        EXPECT_DOUBLE_EQ(frame.CentreX, (c.Bounds.xmin + c.Bounds.xmax) / 2);
        EXPECT_DOUBLE_EQ(frame.CentreY, (c.Bounds.ymin + c.Bounds.ymax) / 2);
        if (c.MetresPerPixel < TMapFrame::MaxMetresPerPixel)
        {
            const TFloatRect visible = frame.Visible();
            EXPECT_LE(visible.xmin, c.Bounds.xmin);
            EXPECT_GE(visible.xmax, c.Bounds.xmax);
            EXPECT_LE(visible.ymin, c.Bounds.ymin);
            EXPECT_GE(visible.ymax, c.Bounds.ymax);
        }
    }
}

TEST(TMapFrame, ZoomKeepsThePointUnderThePixelAndPanFollowsTheDrag)
{
    TMapFrame frame{400000, 300000, 10, 200, 100};
    const TFloatPoint under = frame.ToGrid(30, 80);
    frame.ZoomAbout(30, 80, 4);
    EXPECT_DOUBLE_EQ(frame.MetresPerPixel, 2.5);
    const TFloatPoint still = frame.ToGrid(30, 80);
    EXPECT_NEAR(still.x, under.x, 1e-9);
    EXPECT_NEAR(still.y, under.y, 1e-9);
    frame.ZoomAbout(0, 0, 1e-12); // the scale stays within its limits
    EXPECT_DOUBLE_EQ(frame.MetresPerPixel, TMapFrame::MaxMetresPerPixel);
    frame.ZoomAbout(0, 0, 1e12);
    EXPECT_DOUBLE_EQ(frame.MetresPerPixel, TMapFrame::MinMetresPerPixel);

    TMapFrame pan{400000, 300000, 10, 200, 100};
    const TFloatPoint grabbed = pan.ToGrid(50, 50);
    pan.Pan(20, -10); // the point under the mouse goes with it
    const TFloatPoint dropped = pan.ToGrid(70, 40);
    EXPECT_NEAR(dropped.x, grabbed.x, 1e-9);
    EXPECT_NEAR(dropped.y, grabbed.y, 1e-9);
}

// Every line that meets an area is visited, whatever its kind, cell or length; no line of
// another kind is.
TEST(TSketchGrid, FindsEveryLineMeetingAnArea)
{
    TNetworkSketch sketch(0.0);
    std::mt19937 random(17);
    std::uniform_real_distribution<double> east(100000, 160000), north(200000, 290000);
    std::uniform_real_distribution<double> step(-3000, 3000);
    struct TBox
    {
        double xmin, ymin, xmax, ymax;
        TSketchKind Kind;
    };
    std::vector<TBox> boxes;
    for (int i = 0; i < 3000; ++i)
    {
        std::vector<TFloatPoint> points{{east(random), north(random)}};
        // Some long lines (a ferry across the sea) beside many short ones.
        const int count = i % 100 == 0 ? 20 : 3;
        for (int p = 1; p < count; ++p)
            points.push_back({points.back().x + step(random) * (count / 3),
                              points.back().y + step(random) * (count / 3)});
        const auto kind = static_cast<TSketchKind>(i % SketchKindCount);
        sketch.AddLine(kind, false, points);
        TBox box{points[0].x, points[0].y, points[0].x, points[0].y, kind};
        for (const TFloatPoint& p : points)
            box = {std::min(box.xmin, p.x), std::min(box.ymin, p.y), std::max(box.xmax, p.x),
                   std::max(box.ymax, p.y), kind};
        boxes.push_back(box);
    }
    const TSketchGrid grid(sketch, 32);
    const TFloatRect areas[] = {
        {120000, 220000, 121000, 221000}, {0, 0, 1e7, 1e7},
        {99000, 199000, 100500, 200500},  {155000, 280000, 170000, 300000},
        {500000, 500000, 501000, 501000}, // outside everything
    };
    for (const TFloatRect& area : areas)
        for (std::size_t k = 0; k < SketchKindCount; ++k)
        {
            const auto kind = static_cast<TSketchKind>(k);
            std::set<std::size_t> visited;
            grid.ForEachLine(
                kind, area,
                [&](const TSketchGridEntry& Entry)
                {
                    EXPECT_EQ(sketch.Line(Entry.Line).Kind, kind);
                    EXPECT_TRUE(visited.insert(Entry.Line).second) << "twice: " << Entry.Line;
                    // The entry's middle and size are those of the line's bounds.
                    const TBox& b = boxes[Entry.Line];
                    EXPECT_NEAR(Entry.X + sketch.Origin().x, (b.xmin + b.xmax) / 2, 0.05);
                    EXPECT_NEAR(Entry.Y + sketch.Origin().y, (b.ymin + b.ymax) / 2, 0.05);
                    EXPECT_NEAR(Entry.Size, std::max(b.xmax - b.xmin, b.ymax - b.ymin), 0.05);
                });
            for (std::size_t i = 0; i < boxes.size(); ++i)
            {
                const TBox& b = boxes[i];
                // The sketch keeps single-precision offsets: a few centimetres of slack.
                const bool meets = b.Kind == kind && b.xmin <= area.xmax - 0.1 &&
                                   b.xmax >= area.xmin + 0.1 && b.ymin <= area.ymax - 0.1 &&
                                   b.ymax >= area.ymin + 0.1;
                if (meets)
                {
                    EXPECT_TRUE(visited.count(i)) << "line " << i << " missed";
                }
            }
            if (area.xmin == 500000)
            {
                EXPECT_TRUE(visited.empty());
            }
        }
}

TEST(ProjectLine, ThinsToThePixelsTheLineCovers)
{
    TNetworkSketch sketch(0.0);
    // Origin 400000, 300000 (rounded down to 100 km).
    sketch.AddLine(TSketchKind::ARoad, false,
                   std::vector<TFloatPoint>{{400000, 300000},
                                            {400003, 300000},
                                            {400010, 300000},
                                            {400010, 300004},
                                            {400011, 300004}});
    // The view's middle 20 m west and 30 m south of the origin.
    const TMapFrame frame{399980, 299970, 1, 100, 100};
    std::vector<TScreenPoint> out{{9, 9}}; // cleared first
    const struct
    {
        double MinStep;
        std::vector<std::pair<float, float>> Expected;
    } cases[] = {
        {0, {{70, 20}, {73, 20}, {80, 20}, {80, 16}, {81, 16}}},
        {5, {{70, 20}, {80, 20}, {81, 16}}}, // the last point stays, however close
        {100, {{70, 20}, {81, 16}}},
    };
    for (const auto& c : cases)
    {
        ProjectLine(sketch.Line(0), sketch.Origin(), frame, c.MinStep, out);
        ASSERT_EQ(out.size(), c.Expected.size()) << c.MinStep;
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            // As the frame maps the same grid point.
            EXPECT_NEAR(out[i].x,
                        frame.ScreenX(sketch.Origin().x + sketch.Line(0).Points[0].x) +
                            (out[i].x - out[0].x),
                        1e-3);
            EXPECT_FLOAT_EQ(out[i].x, c.Expected[i].first) << c.MinStep << " " << i;
            EXPECT_FLOAT_EQ(out[i].y, c.Expected[i].second) << c.MinStep << " " << i;
        }
    }
}
} // namespace
} // namespace hexmoor
