// SPDX-License-Identifier: MIT
// Merging of touching polyline sections and great-circle densification, shared by every
// format writer.
#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_types.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace hexmoor
{
namespace
{
constexpr double RadToDeg = 57.29577951308232;
constexpr double DegToRad = 0.017453292519943295;

const TFloatPoint& LastPoint(const TFloatPointArrayEx& Section)
{
    return Section.Pnt[static_cast<std::size_t>(Section.Count - 1)];
}

// A bound far beyond any sensible step (half the earth's circumference in 10 m pieces), so that
// an absurdly small GreatCircleDist cannot overflow the count of one segment.
constexpr double MaxInsertedPerSegment = 2.0E6;

// Number of points to insert into the segment A-B so that no piece reaches StepKm.
std::int64_t InsertedPoints(const TFloatPoint& A, const TFloatPoint& B, double StepKm)
{
    const double Pieces = GreatCircleAngle(A, B) * EarthRadius / StepKm;
    if (!(Pieces >= 1)) // also NaN from a non-finite coordinate
        return 0;
    return static_cast<std::int64_t>(std::min(Pieces, MaxInsertedPerSegment));
}

double Clamp1(double Value)
{
    if (std::isnan(Value)) // start on a pole: every course is as good as any other
        return 1;
    return std::clamp(Value, -1.0, 1.0);
}

// Writes the n points that divide the great circle from A to B into n + 1 equal pieces to
// Out[0..n-1]. Longitudes and latitudes in degrees; the course is measured with west positive.
void FillGreatCircle(const TFloatPoint& A, const TFloatPoint& B, std::int64_t n, TFloatPoint* Out)
{
    const double lon1 = A.x * DegToRad;
    const double lat1 = A.y * DegToRad;
    const double lon2 = B.x * DegToRad;
    const double lat2 = B.y * DegToRad;
    const double Theta = GreatCircleAngle(A, B);
    double tc = std::acos(Clamp1((std::sin(lat2) - std::sin(lat1) * std::cos(Theta)) /
                                 (std::sin(Theta) * std::cos(lat1))));
    if (std::sin(lon2 - lon1) > 0)
        tc = 2 * std::numbers::pi - tc;
    for (std::int64_t k = 1; k <= n; ++k)
    {
        const double d = Theta * static_cast<double>(k) / static_cast<double>(n + 1);
        const double lat = std::asin(
            Clamp1(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(tc)));
        const double dlon = std::atan2(std::sin(tc) * std::sin(d) * std::cos(lat1),
                                       std::cos(d) - std::sin(lat1) * std::sin(lat));
        double lon = std::fmod(lon1 - dlon + std::numbers::pi, 2 * std::numbers::pi);
        if (lon < 0)
            lon += 2 * std::numbers::pi;
        lon -= std::numbers::pi;
        Out[k - 1] = TFloatPoint{lon * RadToDeg, lat * RadToDeg};
    }
}
} // namespace

// Appends a section to the merge buffer, joining it to the previous slot when it starts
// exactly where that slot ends. Slots and their point arrays are reused between objects.
// An empty section is refused here, as WriteSection would refuse it, before anything of the
// object has been written (and so that every slot has a last point to compare).
void TGISWriter::CollectSection(const TFloatPointArrayEx& SegList)
{
    if (SegList.Count <= 0)
        throw EGISWriterError("WriteSection requires that Segments.count>0");
    const bool Joins =
        FFreeIndex > 0 &&
        LastPoint(FSegments[static_cast<std::size_t>(FFreeIndex - 1)]) == SegList.Pnt[0];
    if (FFreeItems == 0 && (FFreeIndex == -1 || !Joins))
    {
        FFreeIndex = static_cast<std::int32_t>(FSegments.size());
        // At least one free slot even when more sections arrive than were announced.
        const auto Slots = static_cast<std::size_t>(std::max(FNumParts, FFreeIndex + 1));
        FSegments.resize(std::max(FSegments.size(), Slots));
        FIndexArray.resize(FSegments.size());
        FFreeItems = static_cast<std::int32_t>(FSegments.size()) - FFreeIndex;
    }
    ++FWrittenParts;
    if (Joins)
    {
        TFloatPointArrayEx& Slot = FSegments[static_cast<std::size_t>(FFreeIndex - 1)];
        const auto Needed = static_cast<std::size_t>(Slot.Count + SegList.Count - 1);
        if (Slot.Pnt.size() < Needed)
            Slot.Pnt.resize(Needed);
        std::copy(SegList.Pnt.begin() + 1, SegList.Pnt.begin() + SegList.Count,
                  Slot.Pnt.begin() + Slot.Count);
        Slot.Count += SegList.Count - 1;
        FIndexArray[static_cast<std::size_t>(FFreeIndex - 1)] = FWrittenParts;
        --FOptimizedParts;
        return;
    }
    TFloatPointArrayEx& Slot = FSegments[static_cast<std::size_t>(FFreeIndex)];
    const auto Needed = static_cast<std::size_t>(SegList.Count);
    if (Slot.Pnt.size() < Needed)
        Slot.Pnt.resize(Needed);
    std::copy(SegList.Pnt.begin(), SegList.Pnt.begin() + static_cast<std::ptrdiff_t>(Needed),
              Slot.Pnt.begin());
    Slot.Count = static_cast<std::int32_t>(Needed);
    FIndexArray[static_cast<std::size_t>(FFreeIndex)] = FWrittenParts;
    --FFreeItems;
    ++FFreeIndex;
}

// Writes a merged object once its last announced section has arrived, then releases the
// buffer's slots (not their memory) for the next object.
void TGISWriter::WriteMergedObject()
{
    WriteObject(FOptimizedParts, FAttrib);
    for (std::int32_t i = 0; i < FOptimizedParts; ++i)
    {
        TFloatPointArrayEx& Slot = FSegments[static_cast<std::size_t>(i)];
        DensifyGreatCircle(Slot);
        WriteSection(0, Slot);
    }
    FFreeItems = static_cast<std::int32_t>(FSegments.size());
    FFreeIndex = 0;
}

// Inserts points along the great circle of every segment so that no piece is GreatCircleDist
// kilometres or longer. Coordinates are longitude (x) and latitude (y) in degrees. The point
// array grows once, by the total number of new points; existing points move up from the end.
void TGISWriter::DensifyGreatCircle(TFloatPointArrayEx& SegList)
{
    if (!(GreatCircleDist > 0) || SegList.Count < 2)
        return;
    TFloatPointArray& Pnt = SegList.Pnt;
    std::int64_t Sum = 0;
    for (std::int32_t i = 0; i + 1 < SegList.Count; ++i)
        Sum += InsertedPoints(Pnt[static_cast<std::size_t>(i)],
                              Pnt[static_cast<std::size_t>(i + 1)], GreatCircleDist);
    if (Sum == 0)
        return;
    // A section's point count is 32-bit: refuse rather than wrap around.
    if (SegList.Count + Sum > std::numeric_limits<std::int32_t>::max())
        throw EGISWriterError("Great-circle densification would give a section of " +
                              std::to_string(SegList.Count + Sum) +
                              " points. GreatCircleDist = " + std::to_string(GreatCircleDist));
    const auto NewCount = static_cast<std::size_t>(SegList.Count + Sum);
    if (Pnt.size() < NewCount)
        Pnt.resize(NewCount);
    // Walk the segments from the last to the first: the end point of segment i moves to
    // Target, its n new points go just before it, and segment i - 1 ends where they begin.
    std::size_t Target = NewCount - 1;
    Pnt[Target] = Pnt[static_cast<std::size_t>(SegList.Count - 1)];
    for (std::int32_t i = SegList.Count - 2; i >= 0; --i)
    {
        const TFloatPoint A = Pnt[static_cast<std::size_t>(i)];
        const TFloatPoint B = Pnt[Target];
        const std::int64_t n = InsertedPoints(A, B, GreatCircleDist);
        Target -= static_cast<std::size_t>(n);
        FillGreatCircle(A, B, n, &Pnt[Target]);
        --Target;
        Pnt[Target] = A;
    }
    SegList.Count = static_cast<std::int32_t>(NewCount);
}
} // namespace hexmoor
