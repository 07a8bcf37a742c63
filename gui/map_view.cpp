// SPDX-License-Identifier: MIT
// The map view: drawing the sketch into a kept image, its legend, and zooming and panning by wheel,
// keys and mouse.
#include "map_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace hexmoor
{
namespace
{
// Fills both the kept image before any line is drawn and the whole view when there is nothing to
// show, so the strips a drag uncovers match the drawing's own background.
const QColor Background(0xf7, 0xf7, 0xf4);
// Raised to the number of wheel notches in wheelEvent: one 120-unit notch zooms by 1.25, two by
// 1.5625, and half a notch from a fine-grained wheel by about 1.118.
constexpr double WheelStepFactor = 1.25; // one notch of the wheel
// + and = zoom in by this factor and - by its reciprocal, so one press each way returns to the
// same scale.
constexpr double KeyZoomFactor = 1.5;
constexpr double ArrowScale = 3.0;    // metres per pixel at which one-way arrows start
constexpr double ArrowMinLength = 30; // pixels a line needs on screen to carry an arrow
constexpr double SmoothScale = 5.0;   // metres per pixel below which lines are antialiased

QColor ToQColor(TSketchColour Colour)
{
    return {Colour.R, Colour.G, Colour.B};
}

// Takes the view's byte length, so the text need not end in a null, and reads it as UTF-8.
QString ToQString(std::string_view Text)
{
    return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

// The more important roads are drawn wider, so that they stay visible over the minor ones.
qreal PenWidth(TSketchKind Kind)
{
    switch (Kind)
    {
    case TSketchKind::Motorway:
        return 3;
    case TSketchKind::ARoad:
    case TSketchKind::BRoad:
        return 2;
    default:
        return 1;
    }
}

// An arrowhead at the middle of a one-way line (in travel order), pointing along it.
void DrawArrow(QPainter& Painter, const std::vector<TScreenPoint>& Points)
{
    // On-screen length of the whole polyline, summed over its segments; a line of one point has
    // length 0 and so gets no arrow.
    double Length = 0;
    for (std::size_t i = 1; i < Points.size(); ++i)
        Length += std::hypot(Points[i].x - Points[i - 1].x, Points[i].y - Points[i - 1].y);
    if (Length < ArrowMinLength)
        return;
    // Half is the distance still to go along the line before its middle is reached.
    double Half = Length / 2;
    for (std::size_t i = 1; i < Points.size(); ++i)
    {
        const double dx = Points[i].x - Points[i - 1].x, dy = Points[i].y - Points[i - 1].y;
        const double Segment = std::hypot(dx, dy);
        // Segments that end before the middle are passed over, their length taken off the distance
        // left. A zero-length segment is passed over too, so the unit vector below never divides
        // by zero.
        if (Segment < Half || Segment == 0)
        {
            Half -= Segment;
            continue;
        }
        const double ux = dx / Segment, uy = dy / Segment;
        // The tip lies 4 pixels past the middle along the segment and the back 8 pixels behind the
        // tip, so the head straddles the middle. For example, a line from (0,0) to (40,0) has Half
        // 20, tip (24,0) and back (16,0).
        const QPointF Tip(Points[i - 1].x + ux * Half + ux * 4,
                          Points[i - 1].y + uy * Half + uy * 4);
        const QPointF Back(Tip.x() - ux * 8, Tip.y() - uy * 8);
        // Each barb runs from the tip to a point 4 pixels to one side of the back, along the
        // segment's normals (-uy, ux) and (uy, -ux); in the example above, to (16,4) and (16,-4).
        Painter.drawLine(Tip, Back + QPointF(-uy * 4, ux * 4));
        Painter.drawLine(Tip, Back + QPointF(uy * 4, -ux * 4));
        return;
    }
}
} // namespace

MapView::MapView(QWidget* Parent) : QWidget(Parent)
{
    // Strong focus lets the view take the keyboard when clicked or tabbed to, so keyPressEvent
    // receives the zoom and pan keys.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    setAccessibleName(QStringLiteral("Map of the written network"));
    // Placed in the top right corner by resizeEvent.
    fitButton = new QToolButton(this);
    fitButton->setObjectName(QStringLiteral("fitButton"));
    fitButton->setText(QStringLiteral("Fit"));
    fitButton->setToolTip(QStringLiteral("Show the whole network (Home)"));
    // Clicking the button leaves keyboard focus where it was, on the map or elsewhere.
    fitButton->setFocusPolicy(Qt::NoFocus);
    connect(fitButton, &QToolButton::clicked, this, &MapView::Fit);
}

MapView::~MapView() = default;

void MapView::SetSketch(std::shared_ptr<const TNetworkSketch> Sketch,
                        std::shared_ptr<const TSketchGrid> Grid)
{
    // The grid refers to the sketch: drop it first.
    FGrid.reset();
    FSketch = std::move(Sketch);
    // A given grid is kept only when it was built on this very sketch object, compared by address.
    // Otherwise, a null grid included, one is built here on the window's thread. A null sketch
    // leaves FGrid null, and Render then draws only the background.
    if (FSketch)
        FGrid = Grid && &Grid->Sketch() == FSketch.get()
                    ? std::move(Grid)
                    : std::make_shared<const TSketchGrid>(*FSketch);
    // Fitted when first drawn, once the view has its size, and again as the view grows or shrinks.
    FFitPending = true;
    FFollowsFit = true;
    // Only marks the drawing stale; the fit and the drawing happen at the next paint.
    Changed();
}

void MapView::FitNow()
{
    // Width and height are kept at 1 or more, so the frame has a positive size even before the
    // view is laid out.
    FFrame.Width = std::max(width(), 1);
    FFrame.Height = std::max(height(), 1);
    // An empty or absent sketch leaves the frame's position and scale as they were, but the
    // pending fit is still cleared.
    if (FSketch && !FSketch->Empty())
        FFrame.Fit(FSketch->Bounds());
    FFitPending = false;
}

void MapView::Fit()
{
    FitNow();
    // Besides fitting, which paintEvent and the zoom and pan calls do through FitNow alone, this
    // turns refitting on resize back on and redraws.
    FFollowsFit = true;
    Changed();
}

void MapView::ZoomAbout(QPointF At, double Factor)
{
    // A fit still pending is done first, so the zoom starts from the whole network fitted to the
    // current size.
    if (FFitPending)
        FitNow();
    // Any zoom stops the view from refitting as it is resized, until Fit is called again.
    FFollowsFit = false;
    FFrame.ZoomAbout(At.x(), At.y(), Factor);
    Changed();
}

void MapView::Pan(double DX, double DY)
{
    // As in ZoomAbout: the pending fit first, then refitting on resize stops.
    if (FFitPending)
        FitNow();
    FFollowsFit = false;
    FFrame.Pan(DX, DY);
    Changed();
}

void MapView::Changed()
{
    // The kept image is only marked stale and is redrawn in paintEvent, so several changes before
    // one paint cost one Render.
    FImageCurrent = false;
    update();
}

void MapView::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // Keeps the Fit button 6 pixels from the top and right edges, clear of the legend, which
    // starts at the top left.
    fitButton->move(width() - fitButton->sizeHint().width() - 6, 6);
    if (FFollowsFit)
        FitNow(); // the whole network still, at the scale the new size allows
    else
    {
        // Zoomed or panned: the middle stays where it is; the view shows more or less around it.
        FFrame.Width = std::max(width(), 1);
        FFrame.Height = std::max(height(), 1);
    }
    // The image is made again even when the frame is unchanged, since its size no longer matches
    // the view.
    Changed();
}

void MapView::Render()
{
    // Format_RGB32 holds one 32-bit QRgb per pixel, which the single-pixel writes below rely on.
    FImage = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    FImage.fill(Background);
    FImageCurrent = true;
    // FGrid is null exactly when there is no sketch; the image then stays plain background.
    if (!FGrid)
        return;
    const TNetworkSketch& Sketch = *FSketch;
    // Sketch and grid coordinates are relative to Origin, which is added back before each
    // conversion to the screen.
    const TFloatPoint Origin = Sketch.Origin();
    // A few pixels around the view, so that wide lines crossing its edge are drawn.
    TFloatRect Area = FFrame.Visible();
    // Pad is 4 pixels in metres: at 10 metres per pixel the area grows by 40 metres on each side.
    const double Pad = 4 * FFrame.MetresPerPixel;
    Area = {Area.xmin - Pad, Area.ymin - Pad, Area.xmax + Pad, Area.ymax + Pad};
    const int W = FImage.width(), H = FImage.height();
    // A pointer to the image's pixels, taken before the painter opens on it; dots are written
    // through it between the painter's own drawing.
    uchar* Bits = FImage.bits();
    const qsizetype Stride = FImage.bytesPerLine();

    QPainter Painter(&FImage);
    // Antialiasing is used only when zoomed in below 5 metres per pixel; at coarser scales lines
    // are drawn without it.
    Painter.setRenderHint(QPainter::Antialiasing, FFrame.MetresPerPixel < SmoothScale);
    const bool Arrows = FFrame.MetresPerPixel < ArrowScale;
    std::vector<TScreenPoint> Points;
    QList<QPointF> Polyline;
    // Kinds are drawn in their enumeration order, so the lines of a later kind lie over those of
    // an earlier one.
    for (std::size_t k = 0; k < SketchKindCount; ++k)
    {
        const auto Kind = static_cast<TSketchKind>(k);
        const QColor Colour = ToQColor(SketchColour(Kind));
        const QRgb Pixel = Colour.rgb();
        const qreal Width = PenWidth(Kind);
        QPen Pen(Colour, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        Painter.setPen(Pen);
        // Visits the grid entries of this kind within Area. Points and Polyline are declared
        // outside the loop and reused from line to line.
        FGrid->ForEachLine(
            Kind, Area,
            [&](const TSketchGridEntry& Entry)
            {
                // Within a pixel: one dot at its middle, written straight into the image, without
                // reading the line (most of a national network at national scale).
                if (Entry.Size < FFrame.MetresPerPixel)
                {
                    // Entry.X and Entry.Y are relative to Origin. Taking the floor picks the pixel
                    // the point falls in, so a point at x = -0.5 goes to -1 and is dropped rather
                    // than drawn in column 0.
                    const double x = std::floor(FFrame.ScreenX(Origin.x + Entry.X));
                    const double y = std::floor(FFrame.ScreenY(Origin.y + Entry.Y));
                    if (x >= 0 && y >= 0 && x < W && y < H)
                        reinterpret_cast<QRgb*>(Bits + qsizetype(y) * Stride)[qsizetype(x)] = Pixel;
                    return;
                }
                // Only entries at least a pixel in size read the line's points.
                const TSketchLine Line = Sketch.Line(Entry.Line);
                ProjectLine(Line, Origin, FFrame, 1.0, Points);
                // Screen bounding box of the projected line, started from its first point.
                float xmin = Points[0].x, xmax = xmin, ymin = Points[0].y, ymax = ymin;
                for (const TScreenPoint& P : Points)
                {
                    xmin = std::min(xmin, P.x);
                    xmax = std::max(xmax, P.x);
                    ymin = std::min(ymin, P.y);
                    ymax = std::max(ymax, P.y);
                }
                // A line that lies wholly outside the image, by more than its pen width, is
                // skipped.
                if (xmax < -Width || ymax < -Width || xmin > W + Width || ymin > H + Width)
                    return;
                // Shorter than a pixel on screen, for all its length on the grid.
                if (xmax - xmin < 1 && ymax - ymin < 1)
                {
                    const int x = int(std::floor(Points[0].x)), y = int(std::floor(Points[0].y));
                    if (x >= 0 && y >= 0 && x < W && y < H)
                        reinterpret_cast<QRgb*>(Bits + y * Stride)[x] = Pixel;
                    return;
                }
                // Polyline keeps its storage from line to line; resize allocates only when a line
                // has more points than any before it.
                Polyline.resize(qsizetype(Points.size()));
                for (std::size_t i = 0; i < Points.size(); ++i)
                    Polyline[qsizetype(i)] = QPointF(Points[i].x, Points[i].y);
                Painter.drawPolyline(Polyline.data(), int(Polyline.size()));
                // Arrows appear only below 3 metres per pixel, drawn with a darker 1.5-pixel pen.
                // The kind's pen is restored afterwards for its next line.
                if (Arrows && Line.OneWay)
                {
                    Painter.setPen(QPen(Colour.darker(160), 1.5));
                    DrawArrow(Painter, Points);
                    Painter.setPen(Pen);
                }
            });
    }

    // Marks on top of every line.
    Painter.setRenderHint(QPainter::Antialiasing, true);
    // Markers are always antialiased. One is skipped when its centre lies more than 4 pixels
    // outside the image, just beyond its 3.5-pixel radius.
    for (const TSketchMarker& Marker : Sketch.Markers())
    {
        const double x = FFrame.ScreenX(Origin.x + Marker.At.x);
        const double y = FFrame.ScreenY(Origin.y + Marker.At.y);
        if (x < -4 || y < -4 || x > W + 4 || y > H + 4)
            continue;
        Painter.setPen(QPen(Qt::white, 1));
        Painter.setBrush(ToQColor(SketchColour(Marker.Kind)));
        Painter.drawEllipse(QPointF(x, y), 3.5, 3.5);
    }
}

MapView::TLegend MapView::Legend() const
{
    TLegend Result;
    if (!FSketch)
        return Result;
    // Line kinds are listed from the last to the first, so the kinds drawn on top come first. Only
    // kinds with at least one line appear.
    const auto& Lines = FSketch->LinesPerKind();
    for (std::size_t k = SketchKindCount; k-- > 0;)
        if (Lines[k] > 0)
        {
            const auto Kind = static_cast<TSketchKind>(k);
            Result.Entries.push_back(
                {ToQColor(SketchColour(Kind)), ToQString(SketchKindName(Kind)), false});
        }
    const auto Marks = FSketch->MarkersPerKind();
    // Marker kinds follow in their own order, again only those with at least one marker.
    for (std::size_t k = 0; k < SketchMarkerKindCount; ++k)
        if (Marks[k] > 0)
        {
            const auto Kind = static_cast<TSketchMarkerKind>(k);
            Result.Entries.push_back(
                {ToQColor(SketchColour(Kind)), ToQString(SketchKindName(Kind)), true});
        }
    if (Result.Entries.empty())
        return Result;
    const QFontMetrics Metrics = fontMetrics();
    for (const TLegendEntry& Entry : Result.Entries)
        Result.TextWidth = std::max(Result.TextWidth, Metrics.horizontalAdvance(Entry.Name));
    Result.Row = Metrics.height() + 2;
    // A view too low for every entry in one column gets more columns.
    const int Count = int(Result.Entries.size());
    // Rows that fit in the view's height less 20 pixels, at least 1 and at most the number of
    // entries. For example, 9 entries with Row 16 in a view 120 high give 100 / 16 = 6 per column
    // and (9 + 5) / 6 = 2 columns.
    Result.PerColumn = std::clamp((height() - 20) / Result.Row, 1, Count);
    const int Columns = (Count + Result.PerColumn - 1) / Result.PerColumn;
    // The extra 36 pixels hold the sample line (x + 6 to x + 26) and the gap before the text at x
    // + 32, with 4 to spare.
    Result.ColumnWidth = Result.TextWidth + 36;
    // The 8 extra pixels are 4 of padding above the first row and 4 below the last.
    Result.Box = QRect(6, 6, Result.ColumnWidth * Columns, Result.Row * Result.PerColumn + 8);
    return Result;
}

QRect MapView::LegendBox() const
{
    // Lays out the whole legend, font metrics included, on each call.
    return Legend().Box;
}

void MapView::DrawLegend(QPainter& Painter) const
{
    const TLegend Layout = Legend();
    if (Layout.Entries.empty())
        return;
    const QRect& Box = Layout.Box;
    const int Row = Layout.Row;
    Painter.setFont(font());
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setPen(QColor(0xc0, 0xc0, 0xc0));
    // A white that is partly transparent, so lines under the legend still show faintly.
    Painter.setBrush(QColor(255, 255, 255, 220));
    Painter.drawRect(Box);
    for (std::size_t i = 0; i < Layout.Entries.size(); ++i)
    {
        // Entries fill a column from top to bottom before the next one starts: entry i goes to
        // column i / PerColumn and row i % PerColumn. With 6 per column, entry 7 is the second row
        // of the second column.
        const int Left = Box.left() + Layout.ColumnWidth * (int(i) / Layout.PerColumn);
        const int y = Box.top() + 4 + Row * (int(i) % Layout.PerColumn);
        const TLegendEntry& Entry = Layout.Entries[i];
        if (Entry.Mark)
        {
            Painter.setPen(QPen(Qt::white, 1));
            Painter.setBrush(Entry.Colour);
            Painter.drawEllipse(QPointF(Left + 16, y + Row / 2.0), 3.5, 3.5);
        }
        else
        {
            Painter.setPen(QPen(Entry.Colour, 3));
            Painter.drawLine(Left + 6, y + Row / 2, Left + 26, y + Row / 2);
        }
        Painter.setPen(Qt::black);
        Painter.drawText(QRect(Left + 32, y, Layout.TextWidth + 4, Row), Qt::AlignVCenter,
                         Entry.Name);
    }
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    // Covers both no run yet and a run that wrote nothing.
    if (!FSketch || FSketch->Empty())
    {
        Painter.fillRect(rect(), Background);
        Painter.setPen(Qt::darkGray);
        Painter.drawText(rect(), Qt::AlignCenter,
                         QStringLiteral("The network appears here after a run."));
        return;
    }
    // While dragging, nothing is rendered; the kept image is only shifted by the drag's offset.
    if (FDragging)
    {
        // The drawing before the drag, moved along; drawn anew on release.
        Painter.fillRect(rect(), Background);
        Painter.drawImage(FDragOffset, FImage);
    }
    else
    {
        // The first paint is the first point where the view surely has its final size, so a
        // pending fit is done here.
        if (FFitPending)
            FitNow();
        if (!FImageCurrent || FImage.size() != size())
            Render();
        Painter.drawImage(0, 0, FImage);
    }
    // The legend is painted onto the view, not into the kept image, so it stays in place during a
    // drag.
    DrawLegend(Painter);
}

void MapView::wheelEvent(QWheelEvent* Event)
{
    // angleDelta is in eighths of a degree, and 120 is one standard notch. Negative steps give a
    // factor below 1 and zoom out.
    const double Steps = Event->angleDelta().y() / 120.0;
    // A purely horizontal scroll gives 0 steps and no zoom, but the event is still accepted.
    if (Steps != 0)
        ZoomAbout(Event->position(), std::pow(WheelStepFactor, Steps));
    Event->accept();
}

void MapView::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(Event);
    // paintEvent does not render while dragging, so the kept image is brought up to date with the
    // current frame before the drag starts moving it.
    if (FFitPending)
        FitNow();
    if (!FImageCurrent || FImage.size() != size())
        Render();
    FDragging = true;
    FDragStart = Event->position().toPoint();
    FDragOffset = {};
    setCursor(Qt::ClosedHandCursor);
}

void MapView::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FDragging)
        return QWidget::mouseMoveEvent(Event);
    FDragOffset = Event->position().toPoint() - FDragStart;
    update();
}

void MapView::mouseReleaseEvent(QMouseEvent* Event)
{
    if (!FDragging || Event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(Event);
    FDragging = false;
    unsetCursor();
    const QPoint Moved = Event->position().toPoint() - FDragStart;
    // A click without movement only repaints. Otherwise the drag's pixel distance becomes a pan,
    // which redraws at the new position.
    if (Moved.isNull())
        update();
    else
        Pan(Moved.x(), Moved.y());
}

void MapView::keyPressEvent(QKeyEvent* Event)
{
    const QPointF Middle(width() / 2.0, height() / 2.0);
    // An eighth of the view's longer side: an 800 by 400 view pans 100 pixels per press. Key_Left
    // pans by +Step, the same sign as dragging to the right.
    const double Step = std::max(width(), height()) / 8.0;
    switch (Event->key())
    {
    case Qt::Key_Plus:
    // = also zooms in, so the + key works without Shift on keyboards where + shares a key with =.
    case Qt::Key_Equal:
        ZoomAbout(Middle, KeyZoomFactor);
        break;
    case Qt::Key_Minus:
        ZoomAbout(Middle, 1 / KeyZoomFactor);
        break;
    case Qt::Key_Left:
        Pan(Step, 0);
        break;
    case Qt::Key_Right:
        Pan(-Step, 0);
        break;
    case Qt::Key_Up:
        Pan(0, Step);
        break;
    case Qt::Key_Down:
        Pan(0, -Step);
        break;
    case Qt::Key_Home:
        Fit();
        break;
    // Other keys go to QWidget and are not accepted here.
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}
} // namespace hexmoor
