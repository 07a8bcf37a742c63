// SPDX-License-Identifier: MIT
// What a map view of a run's sketch needs besides the drawing itself: the frame that maps grid
// metres to pixels (north up, one scale both ways), a coarse grid that finds the lines in view
// without looking at every line, and the thinning of a line to the pixels it covers.
#pragma once

#include "network/network_sketch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hexmoor
{
// The part of British National Grid a view of Width x Height pixels shows. Pixel (0, 0) is the
// top left corner; y grows downwards on screen and northwards on the grid.
struct TMapFrame
{
    double CentreX = 0; // grid metres at the middle of the view
    double CentreY = 0;
    double MetresPerPixel = 1;
    int Width = 1;
    int Height = 1;

    // The scale stays between these: a tenth of a metre and a thousand kilometres per pixel.
    static constexpr double MinMetresPerPixel = 0.1;
    static constexpr double MaxMetresPerPixel = 1e6;

    double ScreenX(double X) const { return (X - CentreX) / MetresPerPixel + Width / 2.0; }
    double ScreenY(double Y) const { return Height / 2.0 - (Y - CentreY) / MetresPerPixel; }
    TFloatPoint ToGrid(double SX, double SY) const;
    // The grid rectangle the view shows.
    TFloatRect Visible() const;

    // Shows the whole of Bounds with a margin of Margin times the view's size around it; a
    // rectangle of no size is shown at 1 m per pixel.
    void Fit(const TFloatRect& Bounds, double Margin = 0.05);
    // Scales by Factor (above 1 zooms in), keeping the grid point under pixel (SX, SY) there.
    void ZoomAbout(double SX, double SY, double Factor);
    // Moves the content by DX, DY pixels (as a drag does: right and down are positive).
    void Pan(double DX, double DY);
};

// A pixel position in a view.
struct TScreenPoint
{
    float x = 0;
    float y = 0;
};

// One line of a sketch as the grid keeps it: enough to draw a line that covers less than a pixel
// as a dot without reading its points.
struct TSketchGridEntry
{
    std::uint32_t Line = 0; // the line's number in the sketch
    float X = 0;            // the middle of its bounds, metres from the sketch's origin
    float Y = 0;
    float Size = 0; // the longer side of its bounds, metres
};

// The lines of a sketch sorted by kind and by the cell of a coarse grid that holds their middle;
// each cell keeps the bounds of its lines, so a view visits only the cells it meets, and the
// entries of a cell lie together in memory. It refers to the sketch, which must outlive it.
class TSketchGrid
{
public:
    // CellsAcross: cells along the longer side of the sketch's bounds.
    explicit TSketchGrid(const TNetworkSketch& Sketch, int CellsAcross = 256);

    const TNetworkSketch& Sketch() const { return FSketch; }
    // The entries of the lines of Kind in the cells whose lines' bounds meet Area (grid metres),
    // cell by cell; a line may lie outside Area, none in it is missed.
    template <typename TVisit>
    void ForEachLine(TSketchKind Kind, const TFloatRect& Area, TVisit Visit) const
    {
        const std::size_t KindBase = static_cast<std::size_t>(Kind) * FCells.size();
        for (std::size_t Cell = 0; Cell < FCells.size(); ++Cell)
        {
            if (!Meets(FCells[Cell], Area))
                continue;
            const std::uint32_t End = FStarts[KindBase + Cell + 1];
            for (std::uint32_t i = FStarts[KindBase + Cell]; i < End; ++i)
                Visit(FLines[i]);
        }
    }
    std::size_t MemoryBytes() const;

private:
    struct TCellBounds
    {
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0; // offsets from the sketch's origin
        bool Empty = true;
    };
    bool Meets(const TCellBounds& Cell, const TFloatRect& Area) const;

    const TNetworkSketch& FSketch;
    std::vector<TCellBounds> FCells;
    std::vector<std::uint32_t> FStarts;   // per kind and cell: first entry in FLines; one past
    std::vector<TSketchGridEntry> FLines; // by kind, then cell
};

// The pixel positions of Line (points offset from Origin) in Frame, thinned: a point closer than
// MinStep pixels to the last one kept is left out, the last point is always kept. Out is
// cleared first and keeps its capacity, so one vector serves every line of a drawing.
void ProjectLine(const TSketchLine& Line, const TFloatPoint& Origin, const TMapFrame& Frame,
                 double MinStep, std::vector<TScreenPoint>& Out);
} // namespace hexmoor
