// SPDX-License-Identifier: MIT
// The sketch: the colour and name of every kind, the road kinds by classification, and the lines
// and marks kept as offsets from the origin.
#include "network/network_sketch.h"

#include <algorithm>
#include <cmath>

namespace hexmoor
{
namespace
{
// Pairs the colour a kind is drawn in with its legend name; both tables below are indexed by the
// ordinal of their enum, so each entry's position must match that enum's declaration order.
struct TKindInfo
{
    TSketchColour Colour;
    std::string_view Name;
};
// Entries follow TSketchKind from Ferry to Motorway, and SketchKindCount fixes the size; moving an
// entry or an enumerator without the other gives a kind the wrong colour and name.
constexpr std::array<TKindInfo, SketchKindCount> Kinds{{
    {{0x17, 0xa2, 0xb8}, "Ferry"},
    {{0x8b, 0x5a, 0x2b}, "Path"},
    {{0x9b, 0x59, 0xb6}, "Connecting link"},
    {{0xa8, 0xa8, 0xa8}, "Not classified"},
    {{0x70, 0x70, 0x70}, "Unclassified"},
    {{0xc9, 0xa2, 0x27}, "Classified unnumbered"},
    {{0xe0, 0x7b, 0x1a}, "B road"},
    {{0x2e, 0x9e, 0x4f}, "A road"},
    {{0x1f, 0x5f, 0xbf}, "Motorway"},
}};
// Entries follow TSketchMarkerKind from TurnRestriction to OtherPart, sized by
// SketchMarkerKindCount.
constexpr std::array<TKindInfo, SketchMarkerKindCount> MarkerKinds{{
    {{0xd6, 0x27, 0x28}, "Turn restriction"},
    {{0x00, 0x00, 0x00}, "Vehicle restriction"},
    {{0xff, 0x00, 0xff}, "Dropped feature"},
    {{0xf0, 0xa0, 0x00}, "Dangling end"},
    {{0x00, 0x96, 0xff}, "Other connected part"},
}};
} // namespace

TSketchColour SketchColour(TSketchKind Kind)
{
    // The ordinal is used as an index without a check, so Kind must be one of the declared
    // enumerators.
    return Kinds[static_cast<std::size_t>(Kind)].Colour;
}
TSketchColour SketchColour(TSketchMarkerKind Kind)
{
    return MarkerKinds[static_cast<std::size_t>(Kind)].Colour;
}
std::string_view SketchKindName(TSketchKind Kind)
{
    return Kinds[static_cast<std::size_t>(Kind)].Name;
}
std::string_view SketchKindName(TSketchMarkerKind Kind)
{
    return MarkerKinds[static_cast<std::size_t>(Kind)].Name;
}

// Matching is exact and case-sensitive: "A road", "Not Classified", "Unknown" or an empty text all
// fall through to NotClassified.
TSketchKind SketchKindOfRoad(std::string_view RoadClassification)
{
    if (RoadClassification == "Motorway")
        return TSketchKind::Motorway;
    if (RoadClassification == "A Road")
        return TSketchKind::ARoad;
    if (RoadClassification == "B Road")
        return TSketchKind::BRoad;
    if (RoadClassification == "Classified Unnumbered")
        return TSketchKind::ClassifiedUnnumbered;
    if (RoadClassification == "Unclassified")
        return TSketchKind::Unclassified;
    return TSketchKind::NotClassified;
}

TSketchPoint TNetworkSketch::Offset(const TFloatPoint& P)
{
    // The first point of any line or marker fixes the origin for the sketch's lifetime; later
    // points only become offsets from it.
    if (!FHasOrigin)
    {
        FHasOrigin = true;
        // Example: (532417.3, 181250.8) gives origin (500000, 100000) and offset (32417.3,
        // 81250.8); floor also rounds negative values downward.
        FOrigin = {std::floor(P.x / 100000.0) * 100000.0, std::floor(P.y / 100000.0) * 100000.0};
        // Seeding the bounds with the first point keeps the zero-initialised box from pulling (0,
        // 0) into Bounds().
        FMin = FMax = {static_cast<float>(P.x - FOrigin.x), static_cast<float>(P.y - FOrigin.y)};
    }
    // Subtracting in double before narrowing keeps the float offset small enough to stay precise.
    return {static_cast<float>(P.x - FOrigin.x), static_cast<float>(P.y - FOrigin.y)};
}

void TNetworkSketch::Extend(const TSketchPoint& P)
{
    FMin = {std::min(FMin.x, P.x), std::min(FMin.y, P.y)};
    FMax = {std::max(FMax.x, P.x), std::max(FMax.y, P.y)};
}

void TNetworkSketch::AddLine(TSketchKind Kind, bool OneWay, std::span<const TFloatPoint> Points,
                             bool Reversed)
{
    // A line of fewer than two points adds no header, no points and no per-kind count.
    if (Points.size() < 2)
        return;
    // First is where this line's points begin in the shared FPoints; Count grows as points are
    // kept.
    TLineHeader Line{FPoints.size(), 0, Kind, OneWay};
    const double Tolerance2 = FTolerance * FTolerance;
    const std::size_t Last = Points.size() - 1;
    for (std::size_t i = 0; i <= Last; ++i)
    {
        // Reversed reads from the far end, so the stored points run in travel order.
        const TSketchPoint P = Offset(Points[Reversed ? Last - i : i]);
        // The first and last points are always kept; only an inner vertex can be dropped. Example
        // with tolerance 1: (0,0), (0.5,0), (3,0) keeps the ends and drops the middle one, since
        // 0.25 < 1.
        if (Line.Count > 0 && i < Last)
        {
            const TSketchPoint& Kept = FPoints.back();
            const double dx = double(P.x) - Kept.x, dy = double(P.y) - Kept.y;
            // Squared distances are compared so no square root is needed.
            if (dx * dx + dy * dy < Tolerance2)
                continue;
        }
        FPoints.push_back(P);
        Extend(P);
        ++Line.Count;
    }
    FLines.push_back(Line);
    // Lines are counted per kind as they are added; markers are counted only on request.
    ++FPerKind[static_cast<std::size_t>(Kind)];
}

void TNetworkSketch::AddMarker(TSketchMarkerKind Kind, const TFloatPoint& At)
{
    // A marker can set the origin and widens the bounds just as a line point does.
    const TSketchPoint P = Offset(At);
    Extend(P);
    FMarkers.push_back({Kind, P});
}

TSketchLine TNetworkSketch::Line(std::size_t Index) const
{
    const TLineHeader& Header = FLines[Index];
    // The span points into FPoints, so a later AddLine that grows the vector leaves it dangling.
    return {Header.Kind, Header.OneWay,
            std::span<const TSketchPoint>(FPoints.data() + Header.First, Header.Count)};
}

std::array<std::int64_t, SketchMarkerKindCount> TNetworkSketch::MarkersPerKind() const
{
    std::array<std::int64_t, SketchMarkerKindCount> Counts{};
    for (const TSketchMarker& Marker : FMarkers)
        ++Counts[static_cast<std::size_t>(Marker.Kind)];
    return Counts;
}

TFloatRect TNetworkSketch::Bounds() const
{
    if (!FHasOrigin)
        return {};
    // The float bounds are turned back into grid metres by adding the origin.
    return {FOrigin.x + FMin.x, FOrigin.y + FMin.y, FOrigin.x + FMax.x, FOrigin.y + FMax.y};
}

std::size_t TNetworkSketch::MemoryBytes() const
{
    // Capacities rather than sizes are used, so reserved but unused space is counted; the object
    // itself is not.
    return FLines.capacity() * sizeof(TLineHeader) + FPoints.capacity() * sizeof(TSketchPoint) +
           FMarkers.capacity() * sizeof(TSketchMarker);
}
} // namespace hexmoor
