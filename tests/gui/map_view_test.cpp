// SPDX-License-Identifier: MIT
// The map view: what its pixels show of a hand-made sketch, how the wheel, the keys, a drag and
// "Fit" move the view, how a resize refits it, and its legend in a low view.
#include "gui_test_support.h"
#include "map_view.h"

#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace hexmoor
{
namespace
{
QRgb Rgb(TSketchColour Colour)
{
    return qRgb(Colour.R, Colour.G, Colour.B);
}

void AddLine(TNetworkSketch& Sketch, TSketchKind Kind, std::vector<TFloatPoint> Points,
             bool OneWay = false)
{
    Sketch.AddLine(Kind, OneWay, Points);
}

// A motorway across the middle from west to east, a B road crossing it from south to north, a
// path in the south-west, and a turn restriction on the motorway.
std::shared_ptr<TNetworkSketch> Crossing()
{
    auto sketch = std::make_shared<TNetworkSketch>();
    AddLine(*sketch, TSketchKind::Motorway, {{400000, 300000}, {410000, 300000}});
    AddLine(*sketch, TSketchKind::BRoad, {{408000, 299000}, {408000, 301000}});
    AddLine(*sketch, TSketchKind::Path, {{404000, 299200}, {406000, 299200}});
    sketch->AddMarker(TSketchMarkerKind::TurnRestriction, {406000, 300000});
    return sketch;
}

class MapViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::App();
        FView = std::make_unique<MapView>();
        FView->resize(400, 200);
        FView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FView.get()));
    }

    QImage Grab() { return FView->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The pixel at grid point (X, Y) in the current view.
    QRgb PixelAt(const QImage& Image, double X, double Y)
    {
        const TMapFrame& frame = FView->Frame();
        return Image.pixel(int(frame.ScreenX(X)), int(frame.ScreenY(Y)));
    }

    std::unique_ptr<MapView> FView; // made once the application object exists
};

TEST_F(MapViewTest, LinesAndMarksAreDrawnInTheirColoursAtTheirPlaces)
{
    FView->SetSketch(Crossing());
    const QImage image = Grab();
    const TMapFrame& frame = FView->Frame();
    // The whole sketch is in view, north up, one scale: 10 km across 90% of 400 pixels.
    EXPECT_NEAR(frame.MetresPerPixel, 10000.0 / 360, 0.01);
    EXPECT_NEAR(frame.ScreenY(299000) - frame.ScreenY(301000), 2000 / frame.MetresPerPixel, 0.01);

    const struct
    {
        const char* What;
        double X, Y;
        QRgb Colour;
    } places[] = {
        {"motorway", 403000, 300000, Rgb(SketchColour(TSketchKind::Motorway))},
        {"B road, north of the motorway", 408000, 300600, Rgb(SketchColour(TSketchKind::BRoad))},
        {"B road, south of it", 408000, 299400, Rgb(SketchColour(TSketchKind::BRoad))},
        // Motorways are drawn after B roads: the motorway's colour where they cross.
        {"crossing", 408000, 300000, Rgb(SketchColour(TSketchKind::Motorway))},
        {"path", 405000, 299200, Rgb(SketchColour(TSketchKind::Path))},
        // Marks on top of the lines.
        {"turn restriction", 406000, 300000, Rgb(SketchColour(TSketchMarkerKind::TurnRestriction))},
        {"nothing", 404000, 300600, qRgb(0xf7, 0xf7, 0xf4)},
    };
    for (const auto& place : places)
        EXPECT_EQ(PixelAt(image, place.X, place.Y), place.Colour) << place.What;
}

TEST_F(MapViewTest, OneWayLinesCarryArrowsWhenZoomedIn)
{
    // A 100 m one-way A road, west to east, fills the view at well under a metre per pixel: its
    // arrowhead reaches above and below the 2-pixel line, and stands east of the middle. The
    // same road both ways has none. The legend's corner is left out.
    const QRgb background = qRgb(0xf7, 0xf7, 0xf4);
    for (const bool oneWay : {true, false})
    {
        auto sketch = std::make_shared<TNetworkSketch>();
        AddLine(*sketch, TSketchKind::ARoad, {{400000, 300000}, {400100, 300000}}, oneWay);
        FView->SetSketch(sketch);
        const QImage image = Grab();
        const int row = int(FView->Frame().ScreenY(300000));
        int minX = image.width(), maxX = -1;
        for (int y = 80; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (std::abs(y - row) >= 3 && image.pixel(x, y) != background)
                {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        EXPECT_EQ(maxX >= 0, oneWay) << minX << ".." << maxX;
        if (oneWay)
        {
            EXPECT_GE(minX, 190);
            EXPECT_LE(maxX, 215);
        }
    }
}

TEST_F(MapViewTest, WheelKeysDragAndFitMoveTheView)
{
    FView->SetSketch(Crossing());
    Grab(); // fitted when first drawn
    const TMapFrame fitted = FView->Frame();
    EXPECT_NEAR(fitted.CentreX, 405000, 1e-6);
    EXPECT_NEAR(fitted.CentreY, 300000, 1e-6);

    // The wheel zooms about the cursor: the grid point under it stays there.
    const QPointF cursor(100, 60);
    const TFloatPoint under = fitted.ToGrid(cursor.x(), cursor.y());
    QWheelEvent wheel(cursor, FView->mapToGlobal(cursor), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(FView.get(), &wheel);
    EXPECT_NEAR(FView->Frame().MetresPerPixel, fitted.MetresPerPixel / 1.25, 1e-9);
    const TFloatPoint still = FView->Frame().ToGrid(cursor.x(), cursor.y());
    EXPECT_NEAR(still.x, under.x, 1e-6);
    EXPECT_NEAR(still.y, under.y, 1e-6);

    // + and - zoom about the middle.
    QTest::keyClick(FView.get(), Qt::Key_Home);
    QTest::keyClick(FView.get(), Qt::Key_Plus);
    EXPECT_NEAR(FView->Frame().MetresPerPixel, fitted.MetresPerPixel / 1.5, 1e-9);
    EXPECT_NEAR(FView->Frame().CentreX, fitted.CentreX, 1e-6);
    QTest::keyClick(FView.get(), Qt::Key_Minus);
    EXPECT_NEAR(FView->Frame().MetresPerPixel, fitted.MetresPerPixel, 1e-9);

    // The arrow keys move the view an eighth of its size: Right shows what lies east.
    QTest::keyClick(FView.get(), Qt::Key_Right);
    EXPECT_NEAR(FView->Frame().CentreX, fitted.CentreX + 50 * fitted.MetresPerPixel, 1e-6);
    QTest::keyClick(FView.get(), Qt::Key_Up);
    EXPECT_NEAR(FView->Frame().CentreY, fitted.CentreY + 50 * fitted.MetresPerPixel, 1e-6);

    // A drag moves the content with the mouse.
    QTest::keyClick(FView.get(), Qt::Key_Home);
    QTest::mousePress(FView.get(), Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(FView.get(), QPoint(230, 110));
    QTest::mouseRelease(FView.get(), Qt::LeftButton, {}, QPoint(250, 120));
    EXPECT_NEAR(FView->Frame().CentreX, fitted.CentreX - 50 * fitted.MetresPerPixel, 1e-6);
    EXPECT_NEAR(FView->Frame().CentreY, fitted.CentreY + 20 * fitted.MetresPerPixel, 1e-6);
    const QImage moved = Grab();
    EXPECT_EQ(PixelAt(moved, 403000, 300000), Rgb(SketchColour(TSketchKind::Motorway)))
        << FView->Frame().ScreenX(403000) << " " << FView->Frame().ScreenY(300000);

    // "Fit" brings the whole network back.
    FView->findChild<QToolButton*>("fitButton")->click();
    EXPECT_NEAR(FView->Frame().CentreX, fitted.CentreX, 1e-6);
    EXPECT_NEAR(FView->Frame().MetresPerPixel, fitted.MetresPerPixel, 1e-9);
}

// A resized view shows the whole network again at the scale the new size allows, until the user
// zooms or pans; then it keeps the user's scale and middle. "Fit" makes it follow again.
TEST_F(MapViewTest, ResizedViewRefitsUntilTheUserZoomsOrPans)
{
    FView->SetSketch(Crossing());
    Grab();
    const double small = FView->Frame().MetresPerPixel;
    FView->resize(800, 400);
    EXPECT_TRUE(FView->FollowsFit());
    EXPECT_NEAR(FView->Frame().MetresPerPixel, small / 2, small * 1e-9); // twice as wide
    EXPECT_NEAR(FView->Frame().CentreX, 405000, 1e-6);

    const struct
    {
        const char* Move;
        void (*Do)(MapView&);
    } moves[] = {
        {"wheel",
         [](MapView& View) {
             View.ZoomAbout({100, 60}, 1.25);
         }},
        {"+ key", [](MapView& View) { QTest::keyClick(&View, Qt::Key_Plus); }},
        {"drag",
         [](MapView& View)
         {
             QTest::mousePress(&View, Qt::LeftButton, {}, QPoint(200, 100));
             QTest::mouseRelease(&View, Qt::LeftButton, {}, QPoint(250, 120));
         }},
        {"arrow key", [](MapView& View) { QTest::keyClick(&View, Qt::Key_Left); }},
    };
    for (const auto& move : moves)
    {
        SCOPED_TRACE(move.Move);
        FView->resize(800, 400);
        FView->Fit();
        move.Do(*FView);
        EXPECT_FALSE(FView->FollowsFit());
        const TMapFrame before = FView->Frame();
        FView->resize(600, 300);
        EXPECT_EQ(FView->Frame().MetresPerPixel, before.MetresPerPixel);
        EXPECT_EQ(FView->Frame().CentreX, before.CentreX);
        EXPECT_EQ(FView->Frame().CentreY, before.CentreY);
    }
    QTest::keyClick(FView.get(), Qt::Key_Home);
    EXPECT_TRUE(FView->FollowsFit());
    FView->resize(300, 150);
    EXPECT_NEAR(FView->Frame().MetresPerPixel, small * 4 / 3, small * 1e-9);
}

// The legend stays whole in a low view: its entries flow into more columns.
TEST_F(MapViewTest, LegendFlowsIntoColumnsInALowView)
{
    // A line of every kind and a turn restriction: ten entries, the mark last.
    auto sketch = std::make_shared<TNetworkSketch>();
    for (std::size_t k = 0; k < SketchKindCount; ++k)
        AddLine(*sketch, static_cast<TSketchKind>(k),
                {{400000, 300000 + 100.0f * float(k)}, {401000, 300000 + 100.0f * float(k)}});
    sketch->AddMarker(TSketchMarkerKind::TurnRestriction, {400500, 300000});
    FView->SetSketch(sketch);
    const int entries = int(SketchKindCount) + 1;
    FView->resize(400, 600);
    const QRect tall = FView->LegendBox();
    const int row = (tall.height() - 8) / entries;
    ASSERT_EQ(tall.height(), entries * row + 8); // one column

    FView->resize(400, 120); // the view's least height
    ASSERT_EQ(FView->height(), 120);
    const int perColumn = (120 - 20) / row;
    ASSERT_LT(perColumn, entries);
    const int columns = (entries + perColumn - 1) / perColumn;
    const QRect low = FView->LegendBox();
    EXPECT_EQ(low, QRect(6, 6, columns * tall.width(), perColumn * row + 8));
    EXPECT_TRUE(FView->rect().contains(low));
    // The mark's entry is drawn where the flow puts it.
    const QImage image = Grab();
    const int markX = low.left() + tall.width() * ((entries - 1) / perColumn) + 16;
    const int markY = low.top() + 4 + row * ((entries - 1) % perColumn) + row / 2;
    EXPECT_EQ(image.pixel(markX, markY), Rgb(SketchColour(TSketchMarkerKind::TurnRestriction)));
}

TEST_F(MapViewTest, NoSketchShowsAHint)
{
    FView->SetSketch(nullptr);
    const QImage image = Grab();
    EXPECT_EQ(image.pixel(2, 2), qRgb(0xf7, 0xf7, 0xf4));
    FView->SetSketch(std::make_shared<TNetworkSketch>()); // a run that wrote nothing
    Grab();
    QTest::keyClick(FView.get(), Qt::Key_Plus); // nothing to zoom, nothing breaks
}
} // namespace
} // namespace hexmoor
