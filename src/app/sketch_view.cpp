// SPDX-License-Identifier: MIT
// The map frame's conversions, fit, zoom and pan; the grid of the sketch's lines; and the thinning
// of a line to the pixels it covers.
#include "app/sketch_view.h"

#include <algorithm>
#include <cmath>

namespace hexmoor
{
// The inverse of ScreenX and ScreenY. For example, with Width 800, CentreX 1000 and 2 m per pixel,
// SX 0 gives 1000 − 400 × 2 = 200.
TFloatPoint TMapFrame::ToGrid(double SX, double SY) const
{
    return {CentreX + (SX - Width / 2.0) * MetresPerPixel,
            CentreY + (Height / 2.0 - SY) * MetresPerPixel};
}

// The top-left pixel gives the west and north edges; the bottom-right pixel gives the east and
// south edges.
TFloatRect TMapFrame::Visible() const
{
    const TFloatPoint TopLeft = ToGrid(0, 0);
    const TFloatPoint BottomRight = ToGrid(Width, Height);
    return {TopLeft.x, BottomRight.y, BottomRight.x, TopLeft.y};
}

// Margin is a fraction of the view on each side; the usable share never falls below 0.1. For
// example, 1000 x 500 m in a 500 x 500 view with the default margin gives max(1000/450, 500/450),
// about 2.22 m per pixel.
void TMapFrame::Fit(const TFloatRect& Bounds, double Margin)
{
    CentreX = (Bounds.xmin + Bounds.xmax) / 2;
    CentreY = (Bounds.ymin + Bounds.ymax) / 2;
    const double Usable = std::max(1.0 - 2 * Margin, 0.1);
    const double Scale = std::max((Bounds.xmax - Bounds.xmin) / (std::max(Width, 1) * Usable),
                                  (Bounds.ymax - Bounds.ymin) / (std::max(Height, 1) * Usable));
    MetresPerPixel = Scale > 0 ? std::clamp(Scale, MinMetresPerPixel, MaxMetresPerPixel) : 1.0;
}

void TMapFrame::ZoomAbout(double SX, double SY, double Factor)
{
    // The negated test also rejects NaN.
    if (!(Factor > 0))
        return;
    const TFloatPoint Fixed = ToGrid(SX, SY);
    // At a limit the zoom does less than asked, but the fixed point is still kept.
    MetresPerPixel = std::clamp(MetresPerPixel / Factor, MinMetresPerPixel, MaxMetresPerPixel);
    // Put Fixed back under (SX, SY).
    CentreX = Fixed.x - (SX - Width / 2.0) * MetresPerPixel;
    CentreY = Fixed.y - (Height / 2.0 - SY) * MetresPerPixel;
}

// Dragging right moves the centre west, and dragging down moves it north, because grid y grows
// upwards.
void TMapFrame::Pan(double DX, double DY)
{
    CentreX -= DX * MetresPerPixel;
    CentreY += DY * MetresPerPixel;
}

// Cells are square, sized from the longer side; the +1 gives the far edge its own cell. For
// example, 10000 x 5000 m with 256 across gives 257 x 129 cells.
TSketchGrid::TSketchGrid(const TNetworkSketch& Sketch, int CellsAcross) : FSketch(Sketch)
{
    const std::size_t LineCount = Sketch.LineCount();
    const TFloatRect Bounds = Sketch.Bounds();
    const TFloatPoint Origin = Sketch.Origin();
    const double MinX = Bounds.xmin - Origin.x, MinY = Bounds.ymin - Origin.y;
    const double Longer = std::max({Bounds.xmax - Bounds.xmin, Bounds.ymax - Bounds.ymin, 1.0});
    const double CellSize = Longer / std::max(CellsAcross, 1);
    const auto CellsAlong = [CellSize](double Extent)
    { return std::max<std::size_t>(1, static_cast<std::size_t>(Extent / CellSize) + 1); };
    const std::size_t Nx = CellsAlong(Bounds.xmax - Bounds.xmin);
    const std::size_t Ny = CellsAlong(Bounds.ymax - Bounds.ymin);
    FCells.resize(Nx * Ny);
    FStarts.assign(SketchKindCount * FCells.size() + 1, 0);

    // Counting sort by kind and cell: the key of every line first, then the counts, then the
    // places.
    std::vector<std::uint32_t> Keys(LineCount);
    std::vector<TSketchGridEntry> Entries(LineCount);
    for (std::size_t i = 0; i < LineCount; ++i)
    {
        const TSketchLine Line = Sketch.Line(i);
        float xmin = Line.Points[0].x, xmax = xmin, ymin = Line.Points[0].y, ymax = ymin;
        for (const TSketchPoint& P : Line.Points)
        {
            xmin = std::min(xmin, P.x);
            xmax = std::max(xmax, P.x);
            ymin = std::min(ymin, P.y);
            ymax = std::max(ymax, P.y);
        }
        // Clamps the cell number into 0 to Count − 1, so negative offsets and rounding at the far
        // edge stay in range.
        const auto Index = [CellSize](double Offset, std::size_t Count)
        {
            const double Cell = std::floor(Offset / CellSize);
            return std::min(Count - 1, static_cast<std::size_t>(std::max(Cell, 0.0)));
        };
        const std::size_t Cell =
            Index((xmin + xmax) / 2.0 - MinX, Nx) + Nx * Index((ymin + ymax) / 2.0 - MinY, Ny);
        // A line may reach beyond the cell of its middle, so the cell's bounds grow to cover every
        // line filed there; Meets then tests their true extent.
        TCellBounds& C = FCells[Cell];
        if (C.Empty)
            C = {xmin, ymin, xmax, ymax, false};
        else
            C = {std::min(C.xmin, xmin), std::min(C.ymin, ymin), std::max(C.xmax, xmax),
                 std::max(C.ymax, ymax), false};
        // The key kind × cells + cell matches KindBase in ForEachLine. Counting at key + 1 lets
        // the running sum below turn the counts into start positions.
        Keys[i] =
            static_cast<std::uint32_t>(static_cast<std::size_t>(Line.Kind) * FCells.size() + Cell);
        Entries[i] = {static_cast<std::uint32_t>(i), (xmin + xmax) / 2, (ymin + ymax) / 2,
                      std::max(xmax - xmin, ymax - ymin)};
        ++FStarts[Keys[i] + 1];
    }
    for (std::size_t k = 1; k < FStarts.size(); ++k)
        FStarts[k] += FStarts[k - 1];
    FLines.resize(LineCount);
    // These are write cursors, one per key; lines of the same key keep their sketch order.
    std::vector<std::uint32_t> Next(FStarts.begin(), FStarts.end() - 1);
    for (std::size_t i = 0; i < LineCount; ++i)
        FLines[Next[Keys[i]]++] = Entries[i];
}

// The cell bounds are offsets while Area is in grid metres, hence the added origin. Touching edges
// count as meeting.
bool TSketchGrid::Meets(const TCellBounds& Cell, const TFloatRect& Area) const
{
    if (Cell.Empty)
        return false;
    const TFloatPoint Origin = FSketch.Origin();
    return Cell.xmin + Origin.x <= Area.xmax && Cell.xmax + Origin.x >= Area.xmin &&
           Cell.ymin + Origin.y <= Area.ymax && Cell.ymax + Origin.y >= Area.ymin;
}

// Capacities rather than sizes are counted, so reserved space is included; the sketch itself is
// not.
std::size_t TSketchGrid::MemoryBytes() const
{
    return FCells.capacity() * sizeof(TCellBounds) + FStarts.capacity() * sizeof(std::uint32_t) +
           FLines.capacity() * sizeof(TSketchGridEntry);
}

void ProjectLine(const TSketchLine& Line, const TFloatPoint& Origin, const TMapFrame& Frame,
                 double MinStep, std::vector<TScreenPoint>& Out)
{
    Out.clear();
    const double Scale = 1.0 / Frame.MetresPerPixel;
    // Offsets from the origin straight to pixels: one multiply and add per coordinate.
    const double X0 = (Origin.x - Frame.CentreX) * Scale + Frame.Width / 2.0;
    const double Y0 = Frame.Height / 2.0 - (Origin.y - Frame.CentreY) * Scale;
    const double MinStep2 = MinStep * MinStep;
    const std::size_t Last = Line.Points.size() - 1;
    for (std::size_t i = 0; i <= Last; ++i)
    {
        const TScreenPoint P{static_cast<float>(X0 + Line.Points[i].x * Scale),
                             static_cast<float>(Y0 - Line.Points[i].y * Scale)};
        // The first point is always kept because Out is empty. The distance is measured from the
        // last point kept, not the previous one, so a run of tiny steps still yields a point once
        // it has moved MinStep in all; squared distances avoid a square root.
        if (!Out.empty() && i < Last)
        {
            const double dx = double(P.x) - Out.back().x, dy = double(P.y) - Out.back().y;
            if (dx * dx + dy * dy < MinStep2)
                continue;
        }
        Out.push_back(P);
    }
}
} // namespace hexmoor
