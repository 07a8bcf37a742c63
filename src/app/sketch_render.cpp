// SPDX-License-Identifier: MIT
// The sketch renderers: the projection onto the image and the one-way arrowheads that both use, the
// SVG paths, and the raster with its PNG encoding.
#include "app/sketch_render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <zlib.h>

namespace hexmoor
{
namespace
{
// The margin is kept only on the side that limits the scale; the other side gets more, because the
// network is centred.
constexpr double Margin = 8;            // pixels around the network
constexpr double ArrowLength = 5;       // pixels from an arrowhead's tip back to its wings
constexpr double MarkRadius = 1.5;      // pixels of a raster map, a large network's
// SketchNeedsRaster counts every line point plus every marker against this limit.
constexpr std::size_t SvgLimit = 60000; // vertices and marks beyond which SVG gets too large

// A position on the image with y growing downwards, not yet rounded; the raster rounds it only
// when drawing.
struct TPixel
{
    double x = 0, y = 0;
};

// Sketch offsets (metres east and north of the origin) to image pixels, north up.
class TProjection
{
public:
    // Both spans are at least 1 metre, so a single point or a perfectly straight east–west or
    // north–south network does not divide by zero. The scale is the smaller of the two ratios, so
    // both directions fit. For example, at 400 x 200 pixels with a 1000 x 1000 m network, the
    // ratios are 384/1000 and 184/1000, giving a scale of 0.184; then FLeft = (400 − 184) / 2 =
    // 108 and FTop = (200 − 184) / 2 = 8.
    TProjection(const TNetworkSketch& Sketch, int Width, int Height)
    {
        const TFloatRect Bounds = Sketch.Bounds();
        const TFloatPoint Origin = Sketch.Origin();
        // The west and north edges are kept as offsets from the origin, like the sketch's points,
        // so projecting a point needs no origin.
        FMinX = Bounds.xmin - Origin.x;
        FMaxY = Bounds.ymax - Origin.y;
        const double SpanX = std::max(Bounds.xmax - Bounds.xmin, 1.0);
        const double SpanY = std::max(Bounds.ymax - Bounds.ymin, 1.0);
        FScale = std::min((Width - 2 * Margin) / SpanX, (Height - 2 * Margin) / SpanY);
        // Centre the network in the image.
        FLeft = (Width - SpanX * FScale) / 2;
        FTop = (Height - SpanY * FScale) / 2;
    }
    TPixel operator()(const TSketchPoint& P) const
    {
        // y is flipped: the northernmost point lands at FTop and points further south go further
        // down.
        return {FLeft + (P.x - FMinX) * FScale, FTop + (FMaxY - P.y) * FScale};
    }

private:
    double FMinX = 0, FMaxY = 0, FScale = 1, FLeft = 0, FTop = 0;
};

// The arrowhead of a one-way line: its tip at the middle of the line's length on the image and
// two wings behind it; false when the line is too short on the image to hold one.
bool OneWayArrow(const TSketchLine& Line, const TProjection& Project, std::array<TPixel, 3>& Arrow)
{
    // The first pass measures the whole line in pixels, so that the arrow sits at the middle of
    // what is seen rather than of the metres.
    double Length = 0;
    for (std::size_t i = 1; i < Line.Points.size(); ++i)
    {
        const TPixel A = Project(Line.Points[i - 1]), B = Project(Line.Points[i]);
        Length += std::hypot(B.x - A.x, B.y - A.y);
    }
    // The line must be at least 20 pixels long, four arrow lengths, or it gets no arrow.
    if (Length < 4 * ArrowLength)
        return false;
    // Left is the distance still to walk to the midpoint; each segment that ends before the
    // midpoint is subtracted from it.
    double Left = Length / 2;
    for (std::size_t i = 1; i < Line.Points.size(); ++i)
    {
        const TPixel A = Project(Line.Points[i - 1]), B = Project(Line.Points[i]);
        const double Segment = std::hypot(B.x - A.x, B.y - A.y);
        // Zero-length segments are passed over so that the unit vector below never divides by
        // zero.
        if (Segment < Left || Segment == 0)
        {
            Left -= Segment;
            continue;
        }
        // The tip lies Left pixels along this segment. The wings lie 5 pixels back along the
        // segment and 3 pixels to either side across it. For a segment heading east, u = (1, 0),
        // so the wings are at the tip plus (−5, +3) and (−5, −3).
        const double ux = (B.x - A.x) / Segment, uy = (B.y - A.y) / Segment;
        const TPixel Tip{A.x + ux * Left, A.y + uy * Left};
        const double Back = ArrowLength, Side = ArrowLength * 0.6;
        // The order is wing, tip, wing, so both renderers draw the arrowhead as one open V through
        // the tip.
        Arrow = {TPixel{Tip.x - ux * Back - uy * Side, Tip.y - uy * Back + ux * Side}, Tip,
                 TPixel{Tip.x - ux * Back + uy * Side, Tip.y - uy * Back - ux * Side}};
        return true;
    }
    // This is reached only when subtracting the segments still leaves Left above the last
    // segment's length.
    return false;
}

// A pixel coordinate with one decimal, "." whatever the locale.
void AppendCoordinate(std::string& Out, double Value)
{
    // Rounding to tenths before formatting fixes the value that "fixed, 1" prints. For example,
    // 3.25 becomes 3.3, and 12.04 becomes "12.0" and then "12" once the suffix is trimmed, which
    // shortens the path data.
    char Text[32];
    const auto Written = std::to_chars(Text, Text + sizeof Text, std::round(Value * 10) / 10,
                                       std::chars_format::fixed, 1);
    std::string_view Digits(Text, static_cast<std::size_t>(Written.ptr - Text));
    if (Digits.ends_with(".0"))
        Digits.remove_suffix(2);
    Out.append(Digits);
}

// Writes the command letter directly followed by x, a space and y, as in "M12 3.5". SVG path
// syntax allows commands to follow one another without separators, so points chain as "M1 2L3 4".
void AppendPoint(std::string& Out, char Command, const TPixel& P)
{
    Out.push_back(Command);
    AppendCoordinate(Out, P.x);
    Out.push_back(' ');
    AppendCoordinate(Out, P.y);
}

// The same width serves as the SVG stroke width and as the raster line width in pixels.
double LineWidth(TSketchKind Kind)
{
    return Kind == TSketchKind::Motorway || Kind == TSketchKind::ARoad ? 2 : 1;
}

// ---- raster

class TRaster
{
public:
    // Every byte starts at 0xFF, so the image begins white; there are three bytes per pixel.
    TRaster(int Width, int Height)
        : FWidth(Width), FHeight(Height),
          FPixels(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 3, 0xFF)
    {
    }
    // Pixels off the image are dropped here, so lines and dots may run past the edges without any
    // clipping by their callers.
    void Plot(int x, int y, const TSketchColour& C)
    {
        if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
            return;
        std::uint8_t* P = &FPixels[(static_cast<std::size_t>(y) * FWidth + x) * 3];
        P[0] = C.R;
        P[1] = C.G;
        P[2] = C.B;
    }
    // A line of Width 1 or 2 pixels (the second row beside the first, across the line).
    void Line(const TPixel& A, const TPixel& B, const TSketchColour& C, int Width)
    {
        // An integer line walk over all directions between the rounded end points; dy is kept
        // negative, and each step moves x, y or both by one pixel depending on the error term.
        int x0 = static_cast<int>(std::lround(A.x)), y0 = static_cast<int>(std::lround(A.y));
        const int x1 = static_cast<int>(std::lround(B.x)), y1 = static_cast<int>(std::lround(B.y));
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        // Steep when the line climbs more rows than it crosses columns. The second pixel then goes
        // one to the right, and otherwise one below, so it lies across the line; a vertical line
        // gets x + 1.
        const bool Steep = -dy > dx;
        int Error = dx + dy;
        for (;;)
        {
            Plot(x0, y0, C);
            if (Width > 1)
                Plot(x0 + (Steep ? 1 : 0), y0 + (Steep ? 0 : 1), C);
            // The end test comes after plotting, so the last pixel is drawn and A equal to B gives
            // a single pixel.
            if (x0 == x1 && y0 == y1)
                break;
            const int e2 = 2 * Error;
            if (e2 >= dy)
            {
                Error += dy;
                x0 += sx;
            }
            if (e2 <= dx)
            {
                Error += dx;
                y0 += sy;
            }
        }
    }
    // A filled disc drawn within the square of half-size ceil(Radius); the extra 0.5 rounds it
    // out. With MarkRadius 1.5, r = 2 and the limit is 2.75, which keeps offsets with x² + y² ≤ 2:
    // a 3 x 3 square of 9 pixels.
    void Dot(const TPixel& At, double Radius, const TSketchColour& C)
    {
        const int r = static_cast<int>(std::ceil(Radius));
        const int cx = static_cast<int>(std::lround(At.x)),
                  cy = static_cast<int>(std::lround(At.y));
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= Radius * Radius + 0.5)
                    Plot(cx + x, cy + y, C);
    }
    std::vector<std::uint8_t> Png() const;

private:
    int FWidth, FHeight;
    std::vector<std::uint8_t> FPixels; // RGB, rows top down
};

// PNG stores its integers most significant byte first.
void AppendBigEndian(std::vector<std::uint8_t>& Out, std::uint32_t Value)
{
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out.push_back(static_cast<std::uint8_t>(Value >> Shift));
}

// One chunk: length, type, data, CRC-32 of type and data.
void AppendChunk(std::vector<std::uint8_t>& Out, const char (&Type)[5],
                 const std::vector<std::uint8_t>& Data)
{
    // The length counts only the data, not the type or the CRC.
    AppendBigEndian(Out, static_cast<std::uint32_t>(Data.size()));
    const std::size_t TypeAt = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    Out.insert(Out.end(), Data.begin(), Data.end());
    // The CRC is taken over the type and data just written, starting at TypeAt, and so leaves out
    // the length; 0 is zlib's starting value.
    const uLong Crc = crc32(0L, Out.data() + TypeAt, static_cast<uInt>(4 + Data.size()));
    AppendBigEndian(Out, static_cast<std::uint32_t>(Crc));
}

// Builds the rows unfiltered, compresses them as one zlib stream for the single IDAT chunk, then
// writes the signature and the IHDR, IDAT and IEND chunks in the order PNG requires.
std::vector<std::uint8_t> TRaster::Png() const
{
    // Each row: filter type 0 (none), then its RGB bytes.
    const std::size_t RowBytes = static_cast<std::size_t>(FWidth) * 3;
    std::vector<std::uint8_t> Raw;
    Raw.reserve((RowBytes + 1) * static_cast<std::size_t>(FHeight));
    for (int y = 0; y < FHeight; ++y)
    {
        Raw.push_back(0);
        const auto Row = FPixels.begin() + static_cast<std::ptrdiff_t>(RowBytes * y);
        Raw.insert(Raw.end(), Row, Row + static_cast<std::ptrdiff_t>(RowBytes));
    }
    // compressBound gives the worst-case output size, so one call is enough; compress2 then sets
    // Size to the bytes actually written.
    uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
    std::vector<std::uint8_t> Compressed(Size);
    if (compress2(Compressed.data(), &Size, Raw.data(), static_cast<uLong>(Raw.size()), 6) != Z_OK)
        throw std::runtime_error("The map image of the report could not be compressed");
    Compressed.resize(Size);

    std::vector<std::uint8_t> Png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> Header;
    AppendBigEndian(Header, static_cast<std::uint32_t>(FWidth));
    AppendBigEndian(Header, static_cast<std::uint32_t>(FHeight));
    Header.insert(Header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, filters, no interlace
    AppendChunk(Png, "IHDR", Header);
    AppendChunk(Png, "IDAT", Compressed);
    AppendChunk(Png, "IEND", {});
    return Png;
}

// The lines of Sketch grouped by kind, in drawing order.
std::array<std::vector<std::size_t>, SketchKindCount> LinesByKind(const TNetworkSketch& Sketch)
{
    // The array is indexed by the kind's enumerator value, so drawing follows enum order; within a
    // kind the lines keep their sketch order.
    std::array<std::vector<std::size_t>, SketchKindCount> ByKind;
    for (std::size_t i = 0; i < Sketch.LineCount(); ++i)
        ByKind[static_cast<std::size_t>(Sketch.Line(i).Kind)].push_back(i);
    return ByKind;
}
} // namespace

// Uses the same 1-metre floor on the spans as the projection. For example, a width of 800 with
// 1000 x 3000 m gives 2400, which is clamped to 1600; 2000 x 100 m gives 40, which is raised to
// 200.
int SketchImageHeight(const TNetworkSketch& Sketch, int Width)
{
    const TFloatRect Bounds = Sketch.Bounds();
    const double SpanX = std::max(Bounds.xmax - Bounds.xmin, 1.0);
    const double SpanY = std::max(Bounds.ymax - Bounds.ymin, 1.0);
    const double Height = std::clamp(Width * SpanY / SpanX, Width / 4.0, Width * 2.0);
    return static_cast<int>(std::lround(Height));
}

// Counting stops once the total passes the limit, so a large sketch is not walked to its end.
bool SketchNeedsRaster(const TNetworkSketch& Sketch)
{
    std::size_t Items = Sketch.Markers().size();
    for (std::size_t i = 0; i < Sketch.LineCount() && Items <= SvgLimit; ++i)
        Items += Sketch.Line(i).Points.size();
    return Items > SvgLimit;
}

// Writes one path per kind, holding every line of that kind as its own subpath, so there are few
// elements. The arrowheads are gathered into one path drawn after all lines. The marks follow,
// grouped by kind, on top.
std::string RenderSketchSvg(const TNetworkSketch& Sketch, int Width, int Height)
{
    std::string Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      std::to_string(Width) + " " + std::to_string(Height) + "\" width=\"" +
                      std::to_string(Width) + "\" height=\"" + std::to_string(Height) +
                      "\" style=\"max-width:100%;height:auto\" role=\"img\">"
                      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>";
    if (Sketch.Empty())
        return Svg + "</svg>";
    const TProjection Project(Sketch, Width, Height);
    std::string Arrows;
    for (const std::vector<std::size_t>& Lines : LinesByKind(Sketch))
    {
        if (Lines.empty())
            continue;
        // Every index in Lines has the same kind, so the first line gives it.
        const TSketchKind Kind = Sketch.Line(Lines.front()).Kind;
        Svg += "<path fill=\"none\" stroke=\"" + HexColour(SketchColour(Kind)) +
               "\" stroke-width=\"" + std::to_string(static_cast<int>(LineWidth(Kind))) +
               "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"";
        for (const std::size_t Index : Lines)
        {
            const TSketchLine Line = Sketch.Line(Index);
            // Each line starts with M, so lines of one kind are never joined to each other.
            for (std::size_t p = 0; p < Line.Points.size(); ++p)
                AppendPoint(Svg, p == 0 ? 'M' : 'L', Project(Line.Points[p]));
            std::array<TPixel, 3> Arrow;
            // The && skips measuring lines that are not one-way.
            if (Line.OneWay && OneWayArrow(Line, Project, Arrow))
            {
                AppendPoint(Arrows, 'M', Arrow[0]);
                AppendPoint(Arrows, 'L', Arrow[1]);
                AppendPoint(Arrows, 'L', Arrow[2]);
            }
        }
        Svg += "\"/>";
    }
    if (!Arrows.empty())
        Svg += "<path fill=\"none\" stroke=\"" + HexColour(OneWayArrowColour) +
               "\" stroke-width=\"1\" d=\"" + Arrows + "\"/>";
    // Marker kinds are drawn in enum order, so later kinds lie on top of earlier ones.
    for (std::size_t k = 0; k < SketchMarkerKindCount; ++k)
    {
        const auto Kind = static_cast<TSketchMarkerKind>(k);
        std::string Dots;
        for (const TSketchMarker& Marker : Sketch.Markers())
            if (Marker.Kind == Kind)
            {
                const TPixel At = Project(Marker.At);
                Dots += "<circle cx=\"";
                AppendCoordinate(Dots, At.x);
                Dots += "\" cy=\"";
                AppendCoordinate(Dots, At.y);
                Dots += Kind == TSketchMarkerKind::OtherPart ? "\" r=\"5\"" : "\" r=\"2.5\"";
                // The marks of the network's gaps say where they are when pointed at.
                if (Kind == TSketchMarkerKind::OtherPart || Kind == TSketchMarkerKind::DanglingEnd)
                {
                    const TFloatPoint Origin = Sketch.Origin();
                    // The title shows absolute grid metres, origin plus offset, rounded; an offset
                    // of 123.6 from an origin easting of 400000 shows "E 400124".
                    Dots += "><title>" + std::string(SketchKindName(Kind)) + " at E " +
                            std::to_string(std::lround(Origin.x + Marker.At.x)) + ", N " +
                            std::to_string(std::lround(Origin.y + Marker.At.y)) +
                            "</title></circle>";
                }
                else
                    Dots += "/>";
            }
        // A group is written only for a kind that has marks. The thin white outline keeps
        // overlapping dots apart.
        if (!Dots.empty())
            Svg += "<g fill=\"" + HexColour(SketchColour(Kind)) + "\" stroke=\"#ffffff\" " +
                   "stroke-width=\"0.5\">" + Dots + "</g>";
    }
    return Svg + "</svg>";
}

std::vector<std::uint8_t> RenderSketchPng(const TNetworkSketch& Sketch, int Width, int Height)
{
    // Checked here, before any pixels are allocated; the SVG renderer does not check its sizes.
    if (Width <= 0 || Height <= 0)
        throw std::invalid_argument("A map image needs a width and a height of at least 1 pixel");
    TRaster Raster(Width, Height);
    if (!Sketch.Empty())
    {
        const TProjection Project(Sketch, Width, Height);
        std::vector<std::array<TPixel, 3>> Arrows;
        for (const std::vector<std::size_t>& Lines : LinesByKind(Sketch))
            for (const std::size_t Index : Lines)
            {
                const TSketchLine Line = Sketch.Line(Index);
                const TSketchColour Colour = SketchColour(Line.Kind);
                const int LineWidthPixels = static_cast<int>(LineWidth(Line.Kind));
                // Reads Points[0], so every line must hold at least one point; a line of one point
                // draws nothing.
                TPixel From = Project(Line.Points[0]);
                for (std::size_t p = 1; p < Line.Points.size(); ++p)
                {
                    const TPixel To = Project(Line.Points[p]);
                    // Consecutive segments share their end pixel, which is simply plotted twice.
                    Raster.Line(From, To, Colour, LineWidthPixels);
                    From = To;
                }
                std::array<TPixel, 3> Arrow;
                if (Line.OneWay && OneWayArrow(Line, Project, Arrow))
                    Arrows.push_back(Arrow);
            }
        // The arrowheads are drawn after all lines, so no later line covers them.
        for (const std::array<TPixel, 3>& Arrow : Arrows)
        {
            Raster.Line(Arrow[0], Arrow[1], OneWayArrowColour, 1);
            Raster.Line(Arrow[1], Arrow[2], OneWayArrowColour, 1);
        }
        for (std::size_t k = 0; k < SketchMarkerKindCount; ++k)
        {
            const auto Kind = static_cast<TSketchMarkerKind>(k);
            for (const TSketchMarker& Marker : Sketch.Markers())
                if (Marker.Kind == Kind)
                    Raster.Dot(Project(Marker.At), MarkRadius, SketchColour(Kind));
        }
    }
    return Raster.Png();
}

// The high nibble comes first, then the low one, in lowercase, so OneWayArrowColour gives
// "#333333".
std::string HexColour(const TSketchColour& Colour)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Text = "#";
    for (const std::uint8_t Part : {Colour.R, Colour.G, Colour.B})
    {
        Text.push_back(Digits[Part >> 4]);
        Text.push_back(Digits[Part & 15]);
    }
    return Text;
}
} // namespace hexmoor
