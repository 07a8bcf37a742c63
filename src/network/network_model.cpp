// SPDX-License-Identifier: MIT
// The network model's lists and rules: split points, the loop rule, pieces and their identifiers,
// the recorded ends of links that turn restrictions name, and slopes and elevations.
#include "network/network_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace hexmoor
{
void TFloatPointList::SetIndex(std::int32_t i, std::int32_t j)
{
    // Items are stored by value, so the change goes through a copy that is written back; the point
    // itself is kept.
    TFloatPointIndex Item = GetItem(i);
    Item.index = j;
    SetItem(i, Item);
}

void TFloatPointList::RemoveZeroIndex()
{
    // Walks backwards so that Delete(i) never shifts an item still to be visited. Removes both 0
    // (on no interior vertex) and -1 (at an end).
    for (std::int32_t i = Count() - 1; i >= 0; --i)
        if (GetItem(i).index < 1)
            Delete(i);
}

bool TFloatPointList::IsEqual(const TFloatPointIndex& a, const TFloatPointIndex& b) const
{
    return a.index == b.index;
}

bool TFloatPointList::IsLess(const TFloatPointIndex& a, const TFloatPointIndex& b) const
{
    return a.index < b.index;
}

bool TFloatPointList::IsGreater(const TFloatPointIndex& a, const TFloatPointIndex& b) const
{
    return a.index > b.index;
}

void TSplitList::add1(std::string_view TOID, const TFloatPoint& FP)
{
    // TryEmplace yields the existing chain or a new one with First and Last both 0.
    TChain& Chain = *FLinks.TryEmplace(TOID).first;
    // Linear walk of this link's chain; an equal point is ignored, so a duplicate costs a scan but
    // adds nothing.
    for (std::uint32_t Ref = Chain.First; Ref != 0; Ref = FPoints[Ref - 1].Next)
        if (FPoints[Ref - 1].FP == FP)
            return;
    // References are index + 1 held in 32 bits with 0 meaning none, so the array is checked before
    // it grows past that range.
    if (FPoints.size() >= 0xFFFFFFFEU)
        throw std::length_error("more than 2^32 split points");
    FPoints.push_back(TPoint{FP, 0});
    const auto Ref = static_cast<std::uint32_t>(FPoints.size());
    // An empty chain takes the new point as its first; otherwise the old last links to it.
    // Appending at Last keeps the order of entry.
    if (Chain.Last == 0)
        Chain.First = Ref;
    else
        FPoints[Chain.Last - 1].Next = Ref;
    Chain.Last = Ref;
}

std::vector<TFloatPoint> TSplitList::PointsOf(std::string_view TOID) const
{
    std::vector<TFloatPoint> Points;
    ForEachPoint(TOID, [&Points](const TFloatPoint& FP) { Points.push_back(FP); });
    return Points;
}

void CollectSplitIndices(const TSplitList& SplitList, std::string_view TOID,
                         const TFloatPointArrayEx& Link, TFloatPointList& L)
{
    L.Clear();
    L.SetSorted(true);
    const std::int32_t n = Link.Count;
    SplitList.ForEachPoint(TOID,
                           [&](const TFloatPoint& FP)
                           {
                               TFloatPointIndex Item{FP, 0};
                               // A point at either end gets -1. The interior scan that follows
                               // still overwrites that with the vertex number when the same point
                               // also lies on an interior vertex; the first matching interior
                               // vertex wins.
                               if (n > 0 && (Item.FP == Link.Pnt[0] || Item.FP == Link.Pnt[n - 1]))
                                   Item.index = -1;
                               for (std::int32_t j = 1; j <= n - 2; ++j)
                                   if (Item.FP == Link.Pnt[j])
                                   {
                                       Item.index = j;
                                       break;
                                   }
                               L.Add(Item);
                           });
    if (L.Count() == 0)
        return;
    // Example: a link of 5 vertices with points on Pnt[3], on Pnt[0] and on no vertex gets indices
    // 3, -1 and 0, so L ends holding only 3.
    L.RemoveZeroIndex();
    L.Sort();
}

std::int32_t LoopSplitVertex(bool SplitLoops, const TFloatPointArrayEx& Link)
{
    const std::int32_t n = Link.Count;
    // Three vertices at least, so both halves keep two. Example: 5 closed vertices give (5 - 1) /
    // 2 = 2, pieces 0..2 and 2..4.
    if (!SplitLoops || n < 3 || !(Link.Pnt[0] == Link.Pnt[n - 1]))
        return -1;
    return (n - 1) / 2;
}

void ApplyLoopRule(bool SplitLoops, const TFloatPointArrayEx& Link, TFloatPointList& L)
{
    // A closed link that already has split points is cut only at those, never also in the middle.
    if (L.Count() != 0)
        return;
    const std::int32_t m = LoopSplitVertex(SplitLoops, Link);
    if (m >= 0)
        L.Add(TFloatPointIndex{Link.Pnt[m], m});
}

void MakePieces(std::int32_t PointCount, const TFloatPointList& L, TPieceList& Pieces)
{
    Pieces.clear();
    const std::int32_t K = L.Count();
    if (K == 0)
    {
        // Piece number 0 makes PieceId give the plain TOID.
        Pieces.push_back(TPiece{0, PointCount - 1, 0});
        return;
    }
    // K split vertices give K + 1 pieces that share their split vertices. Example: 7 vertices
    // split at 2 and 4 give (0,2,1), (2,4,2) and (4,6,3). L must be sorted.
    for (std::int32_t p = 0; p <= K; ++p)
    {
        const std::int32_t s = p == 0 ? 0 : L.GetItem(p - 1).index;
        const std::int32_t e = p == K ? PointCount - 1 : L.GetItem(p).index;
        Pieces.push_back(TPiece{s, e, p + 1});
    }
}

void AppendPieceId(std::string& Line, std::string_view TOID, std::int32_t Piece)
{
    Line.append(TOID);
    // Example: ("X", 2) appends "X_2"; ("X", 0) appends just "X".
    if (Piece == 0)
        return;
    Line.push_back('_');
    Line.append(std::to_string(Piece));
}

std::string PieceId(std::string_view TOID, std::int32_t Piece)
{
    std::string Id;
    AppendPieceId(Id, TOID, Piece);
    return Id;
}

TLinkEnd* RecordLinkEnds(TLinkEnds& LinkEnds, LogSink& Log, const std::string& TOID,
                         const TFloatPointArrayEx& Link)
{
    // The duplicate check comes before the vertex check, so a repeated TOID is logged even when
    // its geometry is empty.
    if (LinkEnds.Contains(TOID))
    {
        const std::string Message = TOID + " was duplicated";
        Log.AppendLogLine(Message);
        Log.OnWarning(Message);
        return nullptr;
    }
    if (Link.Count < 1)
        return nullptr;
    TLinkEnd* Entry = LinkEnds.TryEmplace(TOID).first;
    Entry->Ends = TTurnCoord{Link.Pnt[0], Link.Pnt[Link.Count - 1]};
    return Entry;
}

namespace
{
// A gradient in per cent, rounded to the nearest integer with ties to even. Kept in double
// so that a near-vertical segment cannot overflow an integer before it is clamped.
double Gradient(double Rise, double Run)
{
    // Example: a rise of 1 over a run of 8 is 12.5 per cent, which rounds to 12.
    return std::nearbyint(Rise / Run * 100.0);
}

constexpr double MaxElevation = 999.9;
constexpr double MaxSlope = 99;
} // namespace

void ComputeSlope(const TNetworkOptions& Settings, const TFloatPointArrayEx& Points,
                  const TDoubleArray& Heights, bool Is3D, std::int32_t First, std::int32_t Last,
                  TSlopeValues& Values)
{
    // Returns before Reset, so Values keep whatever they held when the option is off.
    if (!Settings.slope || Settings.itnStyle)
        return;
    Values.Reset();
    if (!Is3D)
        return;
    const std::int32_t Available =
        std::min<std::int32_t>(Points.Count, static_cast<std::int32_t>(Heights.size()));
    // Keeps s + 1 inside both Points and Heights. Example: 5 points and 4 heights give Available
    // 4, so the last segment used runs from vertex 2 to 3.
    Last = std::min(Last, Available - 2);
    double Slope = 0;
    double SlopeOpposite = 0;
    for (std::int32_t s = std::max(First, 0); s <= Last; ++s)
    {
        const TFloatPoint& a = Points.Pnt[s];
        const TFloatPoint& b = Points.Pnt[s + 1];
        const double h = std::hypot(b.x - a.x, b.y - a.y);
        const double dz = Heights[s + 1] - Heights[s];
        // A level segment (dz 0) takes the descending branch and adds nothing. A zero horizontal
        // length still adds to the totals but yields no gradient.
        if (dz > 0)
        {
            Values.Elevation += dz;
            if (h > 0)
                Slope = std::max(Slope, Gradient(dz, h));
        }
        else
        {
            Values.ElevationOpposite -= dz;
            if (h > 0)
                SlopeOpposite = std::max(SlopeOpposite, Gradient(-dz, h));
        }
    }
    Values.Elevation = std::min(Values.Elevation, MaxElevation);
    Values.ElevationOpposite = std::min(Values.ElevationOpposite, MaxElevation);
    // The gradient is clamped while still double and only then converted: a rise of 3 over 2 gives
    // 150, stored as 99.
    Values.Slope = static_cast<std::int32_t>(std::min(Slope, MaxSlope));
    Values.SlopeOpposite = static_cast<std::int32_t>(std::min(SlopeOpposite, MaxSlope));
}

void AppendElevation(std::string& Line, double Value)
{
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, 1);
    Line.append(Buffer, Result.ptr);
}

std::string FormatElevation(double Value)
{
    std::string Text;
    AppendElevation(Text, Value);
    return Text;
}
} // namespace hexmoor
