// SPDX-License-Identifier: MIT
// The in-memory network model shared by the network builder and the turn output: split points of
// road links, the pieces a link is cut into, piece identifiers, slope values and the recorded
// end points of road links that turn restrictions name.
#pragma once

#include "network/log_sink.h"
#include "network/network_options.h"
#include "network/toid_key.h"
#include "support/kelvo_baselist.h"
#include "support/kelvo_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// A point and the vertex number at which a link is to be split.
struct TFloatPointIndex
{
    TFloatPoint FP;
    std::int32_t index = 0;
};

// Split points of one road link, sortable by vertex number (the three comparisons look at
// `index` only).
class TFloatPointList final : public TBaseListSort<TFloatPointIndex>
{
public:
    // Replaces item i by the same point with vertex number j.
    void SetIndex(std::int32_t i, std::int32_t j);
    // From the last item to the first, deletes every item whose vertex number is below 1.
    void RemoveZeroIndex();

    bool IsEqual(const TFloatPointIndex& a, const TFloatPointIndex& b) const override;
    bool IsLess(const TFloatPointIndex& a, const TFloatPointIndex& b) const override;
    bool IsGreater(const TFloatPointIndex& a, const TFloatPointIndex& b) const override;
};

// Road link TOID -> the points at which that road link must be split (one per run). Filled by
// the connecting links, read by the road links. The points of all links share one array, each
// link's chained in the order they were entered, so a link costs one table slot and a point
// 24 bytes, with no allocation of its own.
class TSplitList
{
public:
    // Enters FP for TOID, unless a point equal to FP is already there.
    void add1(std::string_view TOID, const TFloatPoint& FP);
    // Calls Body(FP) for every split point of TOID, in the order they were entered.
    template <typename TBody> void ForEachPoint(std::string_view TOID, TBody&& Body) const
    {
        const TChain* Chain = FLinks.Find(TOID);
        for (std::uint32_t Ref = Chain == nullptr ? 0 : Chain->First; Ref != 0;)
        {
            const TPoint& Point = FPoints[Ref - 1];
            Body(Point.FP);
            Ref = Point.Next;
        }
    }
    // The split points of TOID in the order they were entered; empty when it has none.
    std::vector<TFloatPoint> PointsOf(std::string_view TOID) const;

    std::size_t LinkCount() const { return FLinks.Size(); }
    std::size_t PointCount() const { return FPoints.size(); }
    std::size_t MemoryBytes() const
    {
        return FLinks.MemoryBytes() + FPoints.capacity() * sizeof(TPoint);
    }

private:
    struct TPoint
    {
        TFloatPoint FP;
        std::uint32_t Next = 0; // index + 1 of the link's next point; 0 after its last
    };
    struct TChain
    {
        std::uint32_t First = 0; // index + 1 of the link's first point
        std::uint32_t Last = 0;  // and of its last
    };
    TToidMap<TChain> FLinks;
    std::vector<TPoint> FPoints;
};

// First and last vertex of a road link as read, before any splitting.
struct TTurnCoord
{
    TFloatPoint coord1;
    TFloatPoint coordN;
};

// What the turn output needs to know of one written road link: its ends and how many pieces
// were actually written for it (0: written whole under its plain identifier; k > 0: written as
// TOID_1 .. TOID_k, piece 1 starting at coord1 and piece k ending at coordN).
struct TLinkEnd
{
    TTurnCoord Ends;
    std::int32_t PieceCount = 0;
};

// Road link TOID -> its ends, for the road links that some turn restriction names (one per run).
using TLinkEnds = TToidMap<TLinkEnd>;

// One piece of a link: vertices First..Last (neighbouring pieces share their split vertex) and
// its piece number (0 for a link written whole, else 1, 2, ...).
struct TPiece
{
    std::int32_t First = 0;
    std::int32_t Last = 0;
    std::int32_t Number = 0;
};
using TPieceList = std::vector<TPiece>;

// Fills L (emptied first) with the interior vertices of Link at which TOID's split points lie,
// sorted by vertex number. Points match vertices by exact equality only; points at either end
// of the link or on no vertex are dropped.
void CollectSplitIndices(const TSplitList& SplitList, std::string_view TOID,
                         const TFloatPointArrayEx& Link, TFloatPointList& L);

// The vertex at which a closed link is cut in two, or -1 when the loop rule does not apply: the
// option is on, the link has at least three vertices and its first vertex equals its last.
// (A closed link of two vertices would leave a piece of one vertex, so it is kept whole.)
std::int32_t LoopSplitVertex(bool SplitLoops, const TFloatPointArrayEx& Link);

// The loop rule for road links: when L is empty and the link closes on itself, L receives the
// middle vertex (PointCount - 1) div 2.
void ApplyLoopRule(bool SplitLoops, const TFloatPointArrayEx& Link, TFloatPointList& L);

// Fills Pieces (emptied first) with the pieces of a link of PointCount vertices split at the
// vertices of L: one piece numbered 0 when L is empty, else Count(L) + 1 pieces numbered from 1.
void MakePieces(std::int32_t PointCount, const TFloatPointList& L, TPieceList& Pieces);

// TOID when Piece is 0, else TOID + "_" + Piece.
std::string PieceId(std::string_view TOID, std::int32_t Piece);
// The same, appended to Line.
void AppendPieceId(std::string& Line, std::string_view TOID, std::int32_t Piece);

// Enters TOID's ends in LinkEnds and returns the new entry (valid until the next entry). When
// TOID is already there, logs TOID + " was duplicated", keeps the first record and returns
// nullptr. A link without vertices records nothing and returns nullptr.
TLinkEnd* RecordLinkEnds(TLinkEnds& LinkEnds, LogSink& Log, const std::string& TOID,
                         const TFloatPointArrayEx& Link);

// Slope and elevation of the current piece, in the digitised direction and against it.
struct TSlopeValues
{
    double Elevation = 0;         // total ascent in metres, at most 999.9
    double ElevationOpposite = 0; // total descent in metres, at most 999.9
    std::int32_t Slope = 0;       // steepest ascending segment in per cent, at most 99
    std::int32_t SlopeOpposite = 0;

    void Reset() { *this = TSlopeValues{}; }
};

// Computes Values over the segments First..Last of a link (segment s runs from vertex s to
// s + 1; none when First > Last; segments past the last vertex are ignored). Does nothing unless
// the option `slope` is on and `itnStyle` is off; the values are 0 unless the link is 3D
// (Heights parallel to Points).
void ComputeSlope(const TNetworkOptions& Settings, const TFloatPointArrayEx& Points,
                  const TDoubleArray& Heights, bool Is3D, std::int32_t First, std::int32_t Last,
                  TSlopeValues& Values);

// Value with one decimal in fixed-point notation, no padding: 0 -> "0.0", 999.9 -> "999.9".
std::string FormatElevation(double Value);
void AppendElevation(std::string& Line, double Value);
} // namespace hexmoor
