// SPDX-License-Identifier: MIT
// The network model: split points and pieces, the loop rule, the recorded link ends, and slope and
// elevation values.
#include "links_test_support.h"
#include "network/network_model.h"

#include <array>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Wraps the points with a count equal to the vector's size, so an empty vector gives a link of
// zero vertices, as the last check of the loop test needs.
TFloatPointArrayEx Line(const std::vector<TFloatPoint>& Points)
{
    return TFloatPointArrayEx{Points, static_cast<std::int32_t>(Points.size())};
}

// Vertex k of the test links lies at (k, 10 k) unless a test closes the link.
TFloatPointArrayEx Straight(int n)
{
    // Vertex k lies at (k, 10 k), so no two vertices of a straight link are equal and it is never
    // closed until a test overwrites its last vertex.
    std::vector<TFloatPoint> Points;
    for (int k = 0; k < n; ++k)
        Points.push_back({double(k), 10.0 * k});
    return Line(Points);
}

// Keeps list order, so ElementsAre checks both the indices and their order.
std::vector<std::int32_t> Indices(const TFloatPointList& L)
{
    std::vector<std::int32_t> Result;
    for (std::int32_t i = 0; i < L.Count(); ++i)
        Result.push_back(L[i].index);
    return Result;
}

// (first, last, number) of every piece.
std::vector<std::array<std::int32_t, 3>> PiecesOf(const TFloatPointArrayEx& Link,
                                                  const TFloatPointList& L)
{
    TPieceList Pieces;
    // MakePieces gets only the vertex count and the split indices. With no indices it gives one
    // piece over the whole link numbered 0, which PieceId writes as the bare identifier.
    MakePieces(Link.Count, L, Pieces);
    std::vector<std::array<std::int32_t, 3>> Result;
    for (const TPiece& P : Pieces)
        Result.push_back({P.First, P.Last, P.Number});
    return Result;
}

TEST(TSplitList, Add1KeepsOnePointPerPosition)
{
    TSplitList Splits;
    // The repeated (1, 2) under "A" is dropped, while the same point under "B" is kept apart. An
    // identifier never added gives an empty vector.
    Splits.add1("A", {1, 2});
    Splits.add1("A", {3, 4});
    Splits.add1("A", {1, 2});
    Splits.add1("B", {1, 2});
    EXPECT_EQ(Splits.PointsOf("A"), (std::vector<TFloatPoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ(Splits.PointsOf("B").size(), 1u);
    EXPECT_TRUE(Splits.PointsOf("C").empty());
}

TEST(TFloatPointList, ComparesAndRemovesByIndexOnly)
{
    TFloatPointList L;
    // Indices 3, 0, -1, 1, 0. The expected result 3, 1 shows that both zeros and the -1 are
    // removed, and the rest keep their order.
    for (std::int32_t Index : {3, 0, -1, 1, 0})
        L.Add(TFloatPointIndex{{double(Index), 0}, Index});
    L.RemoveZeroIndex();
    EXPECT_THAT(Indices(L), ElementsAre(3, 1));
    // Only the index changes (3 to 7); the point stays (3, 0), and Sort then orders by index
    // alone, giving 1, 7.
    L.SetIndex(0, 7);
    EXPECT_EQ(L[0].FP, (TFloatPoint{3, 0}));
    L.Sort();
    EXPECT_THAT(Indices(L), ElementsAre(1, 7));
}

TEST(CollectSplitIndices, SplitsAtInteriorVerticesInVertexOrder)
{
    // Five vertices, split points at vertices 3 and 1 entered in that order: pieces 0-1, 1-3,
    // 3-4 numbered 1, 2, 3.
    const TFloatPointArrayEx Link = Straight(5);
    TSplitList Splits;
    Splits.add1("A", Link.Pnt[3]);
    Splits.add1("A", Link.Pnt[1]);
    TFloatPointList L;
    CollectSplitIndices(Splits, "A", Link, L);
    EXPECT_THAT(Indices(L), ElementsAre(1, 3));
    // Neighbouring pieces share their boundary vertex, and numbering starts at 1 once the link is
    // split.
    EXPECT_THAT(PiecesOf(Link, L), ElementsAre(std::array<std::int32_t, 3>{0, 1, 1},
                                               std::array<std::int32_t, 3>{1, 3, 2},
                                               std::array<std::int32_t, 3>{3, 4, 3}));
}

TEST(CollectSplitIndices, PointsThatSplitNothingAreDropped)
{
    const TFloatPointArrayEx Link = Straight(4);
    struct Case
    {
        const char* What;
        TFloatPoint Point;
    };
    // The link has vertices 0 to 3. A split at an end would leave an empty piece. The segment
    // midpoint and the point one step past x = 1 match no vertex exactly. Each case leaves the
    // link as a single piece numbered 0.
    for (const Case& C : {Case{"first vertex", Link.Pnt[0]}, Case{"last vertex", Link.Pnt[3]},
                          Case{"on a segment", {0.5, 5}}, Case{"off the link", {100, 100}},
                          Case{"next to a vertex", {std::nextafter(1.0, 2.0), 10}}})
    {
        TSplitList Splits;
        Splits.add1("A", C.Point);
        TFloatPointList L;
        CollectSplitIndices(Splits, "A", Link, L);
        EXPECT_THAT(Indices(L), IsEmpty()) << C.What;
        EXPECT_THAT(PiecesOf(Link, L), ElementsAre(std::array<std::int32_t, 3>{0, 3, 0})) << C.What;
    }
}

TEST(CollectSplitIndices, InteriorMatchWinsOverEndMatch)
{
    // A link that passes its own start again at vertex 2.
    const TFloatPointArrayEx Link = Line({{0, 0}, {1, 0}, {0, 0}, {1, 1}});
    TSplitList Splits;
    Splits.add1("A", {0, 0});
    TFloatPointList L;
    CollectSplitIndices(Splits, "A", Link, L);
    // Vertices 0 and 2 both equal (0, 0); only the interior index 2 is kept, so the point still
    // splits the link.
    EXPECT_THAT(Indices(L), ElementsAre(2));
}

TEST(LoopRule, ClosedLinkIsCutInTheMiddle)
{
    // Six vertices, closed: m = 5 div 2 = 2, pieces 0-2 and 2-5.
    TFloatPointArrayEx Link = Straight(6);
    // Copying vertex 0 over the last vertex is what closes the link.
    Link.Pnt[5] = Link.Pnt[0];
    TSplitList Splits;
    TFloatPointList L;
    // With no split points L stays empty, and ApplyLoopRule then adds the middle vertex.
    CollectSplitIndices(Splits, "A", Link, L);
    ApplyLoopRule(true, Link, L);
    EXPECT_THAT(PiecesOf(Link, L), ElementsAre(std::array<std::int32_t, 3>{0, 2, 1},
                                               std::array<std::int32_t, 3>{2, 5, 2}));
    // A number above 0 is appended after "_" with no padding (100 gives "_100"); 0 gives the bare
    // identifier.
    EXPECT_EQ(PieceId("4000000025451234", 1), "4000000025451234_1");
    EXPECT_EQ(PieceId("4000000025451234", 2), "4000000025451234_2");
    EXPECT_EQ(PieceId("4000000025451234", 0), "4000000025451234");
    EXPECT_EQ(PieceId("A", 100), "A_100");
}

TEST(LoopRule, AppliesOnlyWithoutSplitPointsWithTheOptionAndToClosedLinks)
{
    TFloatPointArrayEx Closed = Straight(5);
    Closed.Pnt[4] = Closed.Pnt[0];
    TSplitList Splits;
    Splits.add1("A", Closed.Pnt[3]);
    TFloatPointList L;

    CollectSplitIndices(Splits, "A", Closed, L); // a valid split point: only that one
    ApplyLoopRule(true, Closed, L);
    EXPECT_THAT(Indices(L), ElementsAre(3));

    // L still holds index 3 here; the empty result shows that CollectSplitIndices clears L before
    // filling it.
    CollectSplitIndices(Splits, "B", Closed, L); // option off
    ApplyLoopRule(false, Closed, L);
    EXPECT_THAT(Indices(L), IsEmpty());

    CollectSplitIndices(Splits, "B", Straight(5), L); // not closed
    ApplyLoopRule(true, Straight(5), L);
    EXPECT_THAT(Indices(L), IsEmpty());

    // Five vertices: (5 - 1) div 2 = 2. Three vertices: (3 - 1) div 2 = 1.
    EXPECT_EQ(LoopSplitVertex(true, Closed), 2);
    EXPECT_EQ(LoopSplitVertex(true, Line({{1, 1}, {2, 2}, {1, 1}})), 1);
    // Two equal vertices would leave a piece of a single vertex: kept whole.
    EXPECT_EQ(LoopSplitVertex(true, Line({{1, 1}, {1, 1}})), -1);
    EXPECT_EQ(LoopSplitVertex(true, Line({})), -1);
}

TEST(RecordLinkEnds, KeepsTheFirstRecordAndLogsDuplicates)
{
    test::TRecordingLog Log;
    TLinkEnds Ends;
    const TFloatPointArrayEx First = Straight(3);
    // The first record returns its stored entry, whose ends are vertex 0 and vertex 2 of the link.
    TLinkEnd* Entry = RecordLinkEnds(Ends, Log, "A", First);
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(Entry->Ends.coord1, (TFloatPoint{0, 0}));
    EXPECT_EQ(Entry->Ends.coordN, (TFloatPoint{2, 20}));
    // A second record under "A" returns null and leaves the first ends in place: coordN stays (2,
    // 20), not (1, 10). It also writes one log line.
    EXPECT_EQ(RecordLinkEnds(Ends, Log, "A", Straight(2)), nullptr);
    EXPECT_EQ(Ends.At("A").Ends.coordN, (TFloatPoint{2, 20}));
    EXPECT_THAT(Log.Lines, ElementsAre("A was duplicated"));
}

struct SlopeCase
{
    const char* What;
    std::vector<TFloatPoint> Points;
    std::vector<double> Heights; // empty: a 2D link
    // First and Last pick the segments First to Last inclusive, where segment i joins vertex i and
    // vertex i + 1. Elevation sums climbs and ElevationOpposite sums descents, each in the
    // direction of digitising.
    std::int32_t First;
    std::int32_t Last;
    const char* Elevation;
    const char* ElevationOpposite;
    std::int32_t Slope;
    std::int32_t SlopeOpposite;
};

TEST(ComputeSlope, Table)
{
    // Worked numbers. A climb of 2 over 100 is 2 %. A fall of 1 over 50 is 2 %. The segment (0,
    // 0)-(3, 4) has length 5, so a climb of 1 is 20 %. 2.5 % and 1.5 % both round to 2. A climb of
    // 1500 is clamped to 999.9 and 99. A segment of zero length adds its climb to the elevation
    // but no slope.
    const std::vector<SlopeCase> Cases{
        {"up 2 over 100, down 1 over 50",
         {{0, 0}, {100, 0}, {100, 50}},
         {10, 12, 11},
         0,
         1,
         "2.0",
         "1.0",
         2,
         2},
        {"vertical segment counts for elevation only",
         {{0, 0}, {0, 0}},
         {5, 8},
         0,
         0,
         "3.0",
         "0.0",
         0,
         0},
        {"hypotenuse of both differences", {{0, 0}, {3, 4}}, {0, 1}, 0, 0, "1.0", "0.0", 20, 0},
        {"ties round to even", {{0, 0}, {200, 0}, {400, 0}}, {0, 5, 2}, 0, 1, "5.0", "3.0", 2, 2},
        {"only the given segments",
         {{0, 0}, {100, 0}, {200, 0}},
         {0, 50, 0},
         1,
         1,
         "0.0",
         "50.0",
         0,
         50},
        {"clamped", {{0, 0}, {1, 0}, {2, 0}}, {0, 1500, 0}, 0, 1, "999.9", "999.9", 99, 99},
        {"no segments when first > last", {{0, 0}, {1, 0}}, {0, 1}, 0, -1, "0.0", "0.0", 0, 0},
        {"segments past the last vertex are ignored",
         {{0, 0}, {10, 0}},
         {0, 1},
         0,
         5,
         "1.0",
         "0.0",
         10,
         0},
        {"2D link", {{0, 0}, {1, 0}}, {}, 0, 0, "0.0", "0.0", 0, 0},
    };
    // The default options must let the computation run, because the next test shows that turning
    // slope off, or turning itnStyle on with it, keeps every value at 7.
    TNetworkOptions Settings;
    for (const SlopeCase& C : Cases)
    {
        // 7 marks any value that ComputeSlope leaves unwritten; the 2D case shows that all four
        // are reset to 0.
        TSlopeValues Values{7, 7, 7, 7};
        ComputeSlope(Settings, Line(C.Points), C.Heights, !C.Heights.empty(), C.First, C.Last,
                     Values);
        EXPECT_EQ(FormatElevation(Values.Elevation), C.Elevation) << C.What;
        EXPECT_EQ(FormatElevation(Values.ElevationOpposite), C.ElevationOpposite) << C.What;
        EXPECT_EQ(Values.Slope, C.Slope) << C.What;
        EXPECT_EQ(Values.SlopeOpposite, C.SlopeOpposite) << C.What;
    }
}

TEST(ComputeSlope, LeavesValuesAloneWithoutSlopeOrInItnStyle)
{
    const TFloatPointArrayEx Link = Line({{0, 0}, {100, 0}});
    for (const auto& [Slope, Itn] : {std::pair{false, false}, std::pair{true, true}})
    {
        TNetworkOptions Settings;
        Settings.slope = Slope;
        Settings.itnStyle = Itn;
        TSlopeValues Values{7, 7, 7, 7};
        ComputeSlope(Settings, Link, {0, 10}, true, 0, 0, Values);
        EXPECT_EQ(Values.Elevation, 7);
        EXPECT_EQ(Values.SlopeOpposite, 7);
    }
}

// One decimal, rounded (12.34 gives 12.3, 0.96 gives 1.0), with no leading blanks.
TEST(FormatElevation, OneDecimalWithoutPadding)
{
    EXPECT_EQ(FormatElevation(0), "0.0");
    EXPECT_EQ(FormatElevation(2), "2.0");
    EXPECT_EQ(FormatElevation(999.9), "999.9");
    EXPECT_EQ(FormatElevation(12.34), "12.3");
    EXPECT_EQ(FormatElevation(0.96), "1.0");
}
} // namespace
} // namespace hexmoor
