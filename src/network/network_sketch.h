// SPDX-License-Identifier: MIT
// A light copy of the records a run wrote, for drawing the network: each record's line with the
// kind that colours it, and marks at the places of restrictions and of features the layer lacks.
// Coordinates are British National Grid metres, kept as single-precision offsets from an origin
// (a tenth of a metre or better across Great Britain); vertices closer than the tolerance to the
// last one kept are left out, as are both of a line's ends only when they coincide.
#pragma once

#include "support/kelvo_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hexmoor
{
// What a line of the map shows. Roads by their classification; the order is the drawing order,
// the most important last.
enum class TSketchKind : std::uint8_t
{
    Ferry,
    Path,
    Connecting,
    NotClassified, // "Not Classified", "Unknown" and anything unlisted
    Unclassified,
    ClassifiedUnnumbered,
    BRoad,
    ARoad,
    Motorway,
};
inline constexpr std::size_t SketchKindCount = 9;

enum class TSketchMarkerKind : std::uint8_t
{
    TurnRestriction,    // a written turn restriction: where its first two links meet
    VehicleRestriction, // a vehicle restriction placed on a written record
    Dropped,            // a feature that was read and not written, or a purged turn restriction
    DanglingEnd,        // an end of the largest connected part that only one record reaches
    OtherPart,          // the start of a connected part other than the largest
};
inline constexpr std::size_t SketchMarkerKindCount = 5;

struct TSketchColour
{
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const TSketchColour&, const TSketchColour&) = default;
};

// The colours both the report and the window use, and the names of their legend.
TSketchColour SketchColour(TSketchKind Kind);
TSketchColour SketchColour(TSketchMarkerKind Kind);
std::string_view SketchKindName(TSketchKind Kind);       // "Motorway", "A road", ...
std::string_view SketchKindName(TSketchMarkerKind Kind); // "Turn restriction", ...
// The kind of a road link record by its roadClassification text ("A Road", ...).
TSketchKind SketchKindOfRoad(std::string_view RoadClassification);

struct TSketchPoint
{
    float x = 0; // metres east of the sketch's origin
    float y = 0; // metres north of it
};

struct TSketchLine
{
    TSketchKind Kind = TSketchKind::NotClassified;
    bool OneWay = false; // one-way; the points then run in the direction of travel
    std::span<const TSketchPoint> Points;
};

struct TSketchMarker
{
    TSketchMarkerKind Kind = TSketchMarkerKind::Dropped;
    TSketchPoint At;
};

class TNetworkSketch
{
public:
    // Tolerance: metres; a vertex closer than this to the last kept one is left out.
    explicit TNetworkSketch(double Tolerance = 1.0) : FTolerance(Tolerance) {}

    // One record's line; fewer than two points add nothing. Reversed: a one-way record whose
    // travel runs against its digitised direction; its points are kept in travel order.
    void AddLine(TSketchKind Kind, bool OneWay, std::span<const TFloatPoint> Points,
                 bool Reversed = false);
    void AddMarker(TSketchMarkerKind Kind, const TFloatPoint& At);

    std::size_t LineCount() const { return FLines.size(); }
    TSketchLine Line(std::size_t Index) const;
    const std::vector<TSketchMarker>& Markers() const { return FMarkers; }
    // Lines per kind, markers per kind.
    const std::array<std::int64_t, SketchKindCount>& LinesPerKind() const { return FPerKind; }
    std::array<std::int64_t, SketchMarkerKindCount> MarkersPerKind() const;

    // The origin the points are offsets from (the first point added, rounded down to 100 km),
    // and the bounds of every line and marker in grid metres; all zero while empty.
    TFloatPoint Origin() const { return FOrigin; }
    TFloatRect Bounds() const;
    bool Empty() const { return FLines.empty() && FMarkers.empty(); }
    std::size_t MemoryBytes() const;

private:
    TSketchPoint Offset(const TFloatPoint& P);
    void Extend(const TSketchPoint& P);

    struct TLineHeader
    {
        std::uint64_t First = 0;
        std::uint32_t Count = 0;
        TSketchKind Kind = TSketchKind::NotClassified;
        bool OneWay = false;
    };
    double FTolerance;
    bool FHasOrigin = false;
    TFloatPoint FOrigin;
    TSketchPoint FMin{0, 0}, FMax{0, 0};
    std::vector<TLineHeader> FLines;
    std::vector<TSketchPoint> FPoints;
    std::vector<TSketchMarker> FMarkers;
    std::array<std::int64_t, SketchKindCount> FPerKind{};
};
} // namespace hexmoor
