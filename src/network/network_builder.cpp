// SPDX-License-Identifier: MIT
// The network builder: the checks of a link's geometry, its pieces and their slopes, the road link
// filters, and the records written for each link kind.
#include "network/network_builder.h"

#include "giswriter/kelvo_giswriter.h"
#include "network/speed_tables.h"
#include "network/turn_restrictions.h"
#include "network/vehicle_restrictions.h"

#include <algorithm>

namespace hexmoor
{
void TNetworkBuilder::CheckGeometry(std::string_view Kind, const std::string& Toid) const
{
    // A polyline needs two vertices: fewer would be written as a record that readers of the
    // layer reject, or refused by the writer with a message about its own protocol (and a
    // connecting link would have no vertex to split its road link at).
    const TLinkGeometry& Geometry = FContext.Geometry;
    // With no values at all, the second test reports 0 vertices; a single vertex is reported in
    // the singular.
    const std::int32_t Count = Geometry.Points.Count;
    // Values that do not make up one position mean the declared dimension is wrong, not that
    // the link is short (srsDimension 2147483647 over an ordinary posList).
    if (Count == 0 && Geometry.Values > 0)
        throw EConvertError(std::string(Kind) + " link " + Toid + " has srsDimension " +
                            std::to_string(Geometry.Dimension) + ", more than the " +
                            std::to_string(Geometry.Values) +
                            " values of its posList: not one position is whole");
    if (Count < 2)
        throw EConvertError(std::string(Kind) + " link " + Toid + " has " + std::to_string(Count) +
                            (Count == 1 ? " vertex" : " vertices") + "; a link needs at least two");
}

// ComputeSlope gets First and Last - 1, the start vertices of the piece's segments. A piece of
// vertices 0..1 passes 0..0, its one segment, as AddConnectingLink relies on. Heights count as a
// third dimension only when the geometry declares dimension 3. The result lands in FSlope, which
// the value builders read.
void TNetworkBuilder::ComputePieceSlope(std::int32_t First, std::int32_t Last)
{
    const TLinkGeometry& Geometry = FContext.Geometry;
    ComputeSlope(FContext.Settings, Geometry.Points, Geometry.Heights, Geometry.Dimension == 3,
                 First, Last - 1, FSlope);
}

// FLine must already hold the record's values, because AddObject takes it first and the heights
// and section follow. The replaced-character count is read before and after, so only this record's
// replacements are noted.
void TNetworkBuilder::WriteRecord(const std::string& Toid, std::int32_t First, std::int32_t Last,
                                  std::int32_t Piece, std::int32_t LevelFrom, std::int32_t LevelTo)
{
    TFloatPointArrayEx& Points = FContext.Geometry.Points;
    const std::int64_t ReplacedBefore = FContext.Layer->ReplacedCharacters();
    FContext.Layer->AddObject(1, false, FLine);
    // Formats with a third dimension take the heights of the piece's vertices.
    const TDoubleArray& Heights = FContext.Geometry.Heights;
    // Heights are passed only when the array reaches the piece's last vertex; SetSectionHeights
    // gets a pointer starting at First.
    if (FContext.Geometry.Dimension == 3 && Heights.size() >= static_cast<std::size_t>(Last + 1))
        FContext.Layer->SetSectionHeights(Heights.data() + First);
    // A whole link is passed directly. A piece is copied into FPiece, which only grows and is
    // reused, with Count set to the piece's vertices: First 3, Last 7 copies five points.
    if (First == 0 && Last == Points.Count - 1)
        FContext.Layer->AddSection(1, Points);
    else
    {
        const std::int32_t Count = Last - First + 1;
        if (FPiece.Pnt.size() < static_cast<std::size_t>(Count))
            FPiece.Pnt.resize(static_cast<std::size_t>(Count));
        std::copy(Points.Pnt.begin() + First, Points.Pnt.begin() + Last + 1, FPiece.Pnt.begin());
        FPiece.Count = Count;
        FContext.Layer->AddSection(1, FPiece);
    }
    if (FContext.Sketch != nullptr)
        FContext.Sketch->AddLine(
            FSketchKind, FSketchOneWay,
            std::span<const TFloatPoint>(Points.Pnt.data() + First,
                                         static_cast<std::size_t>(Last - First + 1)),
            FSketchReversed);
    // The connectivity record takes the piece's end points with the levels given, so inner ends of
    // split road and path links get the 0 their callers pass.
    if (FContext.Connectivity != nullptr)
        FContext.Connectivity->AddRecord(Points.Pnt[static_cast<std::size_t>(First)], LevelFrom,
                                         Points.Pnt[static_cast<std::size_t>(Last)], LevelTo, Toid);
    if (const std::int64_t Replaced = FContext.Layer->ReplacedCharacters() - ReplacedBefore;
        Replaced > 0)
        NoteReplaced(Toid, Replaced);
    // The source is keyed by the piece id, so each piece of a split link gets its own entry; with
    // no source id, nothing is recorded.
    if (FContext.RecordSources != nullptr && !FSourceId.empty())
    {
        FRecordToid.clear();
        AppendPieceId(FRecordToid, Toid, Piece);
        FContext.RecordSources->RecordSource(FRecordToid, FSourceId);
    }
}

// Characters and Records count every call, one record per piece written. FirstToids keeps only the
// first ToidsKept distinct identifiers, so a link noted for several pieces appears once.
void TNetworkBuilder::NoteReplaced(const std::string& Toid, std::int64_t Characters)
{
    TReplacedCharacters& Replaced = FContext.Replaced;
    Replaced.Characters += Characters;
    ++Replaced.Records;
    auto& Toids = Replaced.FirstToids;
    if (Toids.size() < TReplacedCharacters::ToidsKept &&
        std::find(Toids.begin(), Toids.end(), Toid) == Toids.end())
        Toids.push_back(Toid);
}

// Compares case-insensitively with each configured state; an empty list selects no link.
bool TNetworkBuilder::StateSelected(const TRoadLinkProperties& Link) const
{
    const auto& States = FContext.Settings.operationalStates;
    return std::any_of(States.begin(), States.end(),
                       [&Link](const std::string& State)
                       { return TCaseInsensitiveEqual{}(State, Link.operationalState); });
}

bool TNetworkBuilder::KeepsRoadLink(const TRoadLinkProperties& Link) const
{
    return StateSelected(Link) && (FContext.Settings.tracks || Link.formOfWay != "Track");
}

// Meant for a link KeepsRoadLink refused: if its state is selected, only the Track form of way can
// have dropped it.
TDropReason TNetworkBuilder::RoadLinkDropReason(const TRoadLinkProperties& Link) const
{
    return StateSelected(Link) ? TDropReason::FormOfWay : TDropReason::OperationalState;
}

// Dropped counts are indexed by the reason's value; a marker is drawn only when a position is
// given and a sketch is open.
void TNetworkBuilder::NoteDropped(TFeatureType Type, TDropReason Reason, const TFloatPoint* At)
{
    ++FContext.Statistics.Of(Type).Dropped[static_cast<std::size_t>(Reason)];
    if (At != nullptr && FContext.Sketch != nullptr)
        FContext.Sketch->AddMarker(TSketchMarkerKind::Dropped, *At);
}

void TNetworkBuilder::AddRoadLink(const std::string& Toid, const TRoadLinkProperties& Link,
                                  std::string_view SourceId)
{
    // FSlope and FSourceId are set before the filter, so a dropped link leaves neither from the
    // previous link.
    FSlope.Reset();
    FSourceId = SourceId;
    const TNetworkOptions& Settings = FContext.Settings;
    if (!KeepsRoadLink(Link))
        return;
    CheckGeometry("Road", Toid);
    const TFloatPointArrayEx& Points = FContext.Geometry.Points;

    TLinkEnd* Ends = nullptr;
    // Link ends are recorded from the whole geometry before it is cut, and only for links that
    // turn restrictions name.
    if (Settings.turns && FContext.Turns.IsTurnLink(Toid))
        Ends = RecordLinkEnds(FContext.LinkEnds, FContext.Log, Toid, Points);

    // Split indices come from the split list and the loop rule, and then MakePieces cuts the
    // vertices into numbered pieces; a link kept whole is one piece numbered 0.
    CollectSplitIndices(FContext.SplitList, Toid, Points, FSplit);
    ApplyLoopRule(Settings.splitLoops, Points, FSplit);
    MakePieces(Points.Count, FSplit, FPieces);

    const TRoadAttributes Attributes =
        DeriveRoadAttributes(Link, FContext.Layout.Itn, Settings.hierarchy);
    // The sketch style is chosen once per link; a link that is one-way against its digitised
    // direction is drawn reversed.
    if (FContext.Sketch != nullptr)
    {
        FSketchKind = SketchKindOfRoad(Link.roadClassification);
        FSketchReversed = Link.directionality == "in opposite direction";
        FSketchOneWay = FSketchReversed || Link.directionality == "in direction";
    }
    const std::int32_t Last = static_cast<std::int32_t>(FPieces.size()) - 1;
    for (std::int32_t p = 0; p <= Last; ++p)
    {
        const TPiece& Piece = FPieces[static_cast<std::size_t>(p)];
        // Grade separation belongs to the link's two ends: only the pieces that hold an end
        // carry it.
        const std::int32_t zFrom = p == 0 ? Link.startGradeSeparation : 0;
        // With one piece, p is both 0 and Last, so that piece carries both grade separations.
        const std::int32_t zTo = p == Last ? Link.endGradeSeparation : 0;
        ComputePieceSlope(Piece.First, Piece.Last);
        // The values are built before WriteRecord, which reads FLine; each piece takes the next
        // record id.
        BuildRoadLinkValues(FContext, NextRecordId(), Toid, Link, Attributes, Piece.Number, zFrom,
                            zTo, FSlope, FLine);
        WriteRecord(Toid, Piece.First, Piece.Last, Piece.Number, zFrom, zTo);
        ++FContext.Counts.Road;
        FContext.Statistics.RoadClassifications.Add(Link.roadClassification);
        FContext.Statistics.FormsOfWay.Add(Link.formOfWay);
    }
    if (Ends != nullptr)
        Ends->PieceCount = FPieces.front().Number == 0 ? 0 : Last + 1;
    TRunStatistics& Statistics = FContext.Statistics;
    // Written counts the link once, while Counts.Road counted each of its pieces.
    ++Statistics.Of(TFeatureType::RoadLink).Written;
    // The speed table coverage costs a lookup per link: counted only for a report.
    if (FContext.Connectivity != nullptr)
    {
        if (FContext.Layout.SpeedLimit)
            ++(FContext.Speeds.HasSpeedLimit(Toid) ? Statistics.RoadLinksWithSpeedLimit
                                                   : Statistics.RoadLinksWithoutSpeedLimit);
        if (!FContext.Layout.SpeedFieldNames.empty())
            ++(FContext.Speeds.HasAverageSpeeds(Toid) ? Statistics.RoadLinksWithAverageSpeeds
                                                      : Statistics.RoadLinksWithoutAverageSpeeds);
    }
    // A restricted link is marked once, at its middle vertex.
    if (FContext.Restrictions.NoteWritten(Toid) && FContext.Sketch != nullptr)
        FContext.Sketch->AddMarker(TSketchMarkerKind::VehicleRestriction,
                                   Points.Pnt[static_cast<std::size_t>(Points.Count / 2)]);
}

void TNetworkBuilder::WritePathPiece(const std::string& Toid, const TPathLinkProperties& Link,
                                     std::int32_t First, std::int32_t Last, std::int32_t Piece,
                                     std::int32_t LevelFrom, std::int32_t LevelTo)
{
    ComputePieceSlope(First, Last);
    BuildPathLinkValues(FContext, NextRecordId(), Toid, Link, Piece, FSlope, FLine);
    WriteRecord(Toid, First, Last, Piece, LevelFrom, LevelTo);
    ++FContext.Counts.Path;
    FContext.Statistics.FormsOfWay.Add(Link.formOfWay);
}

void TNetworkBuilder::AddPathLink(const std::string& Toid, const TPathLinkProperties& Link,
                                  std::string_view SourceId)
{
    FSlope.Reset();
    FSourceId = SourceId;
    CheckGeometry("Path", Toid);
    SketchAs(TSketchKind::Path);
    // With a loop split at vertex m, the two pieces share that vertex: n 6 and m 3 give vertices
    // 0..3 as piece 1 and 3..5 as piece 2, with the inner ends at level 0.
    const std::int32_t n = FContext.Geometry.Points.Count;
    const std::int32_t m = LoopSplitVertex(FContext.Settings.splitLoops, FContext.Geometry.Points);
    const std::int32_t zFrom = Link.startGradeSeparation, zTo = Link.endGradeSeparation;
    if (m >= 0)
    {
        WritePathPiece(Toid, Link, 0, m, 1, zFrom, 0);
        WritePathPiece(Toid, Link, m, n - 1, 2, 0, zTo);
    }
    else
        WritePathPiece(Toid, Link, 0, n - 1, 0, zFrom, zTo);
    ++FContext.Statistics.Of(TFeatureType::PathLink).Written;
}

void TNetworkBuilder::AddConnectingLink(const std::string& Toid, const std::string& ConnectingNode,
                                        std::string_view SourceId)
{
    FSlope.Reset();
    FSourceId = SourceId;
    // The split point is the link's second vertex, on the road link of its connecting node.
    if (!FContext.Turns.RoadLinkOfNode(ConnectingNode, FRoadLink))
        throw EConvertError("Connecting link " + Toid + " refers to connecting node \"" +
                            ConnectingNode + "\", which no connecting node file holds");
    // The node is checked before the geometry, so an unknown node is reported even for a link with
    // too few vertices.
    CheckGeometry("Connecting", Toid);
    SketchAs(TSketchKind::Connecting);
    const TFloatPointArrayEx& Points = FContext.Geometry.Points;
    ComputePieceSlope(0, 1); // the first segment only
    BuildConnectingLinkValues(FContext, NextRecordId(), Toid, FSlope, FLine);
    WriteRecord(Toid, 0, Points.Count - 1, 0);
    ++FContext.Counts.Connecting;
    ++FContext.Statistics.Of(TFeatureType::ConnectingLink).Written;
    // The split point is added after the record is written; CheckGeometry has made sure a second
    // vertex exists.
    FContext.SplitList.add1(FRoadLink, Points.Pnt[1]);
}

void TNetworkBuilder::AddFerryLink(const std::string& Toid, bool Vehicular,
                                   std::string_view SourceId)
{
    // FSlope is not reset here: ferry values carry no slope, so the previous link's slope is never
    // read.
    FSourceId = SourceId;
    CheckGeometry("Ferry", Toid);
    SketchAs(TSketchKind::Ferry);
    BuildFerryLinkValues(FContext, NextRecordId(), Toid, Vehicular, FLine);
    WriteRecord(Toid, 0, FContext.Geometry.Points.Count - 1, 0);
    ++FContext.Counts.Ferry;
    ++FContext.Statistics.Of(TFeatureType::FerryLink).Written;
}
} // namespace hexmoor
