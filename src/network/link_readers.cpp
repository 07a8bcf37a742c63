// SPDX-License-Identifier: MIT
#include "network/link_readers.h"

#include "giswriter/kelvo_giswriter.h"
#include "network/turn_restriction_reader.h"

#include <algorithm>

namespace hexmoor
{
namespace
{
// Property elements are matched by depth and qualified name as written, nothing else.
constexpr std::int32_t FeatureDepth = 3;
constexpr std::int32_t PropertyDepth = 4;
constexpr std::int32_t GeometryDepth = 6; // gml:posList, highway:cycleFacility (inner)

bool Is(const TXmlNode& Node, std::int32_t Depth, std::string_view Name)
{
    return Node.Depth == Depth && Node.Name == Name;
}

// Stores the text of a property element; an element without text leaves Field as it was.
void TakeText(const TXmlNode& Node, const TXmlNode& Next, std::string& Field)
{
    const std::string_view Text = TextOf(Node, Next);
    if (!Text.empty())
        Field.assign(Text);
}

void TakeInteger(const TXmlNode& Node, const TXmlNode& Next, std::int32_t& Field)
{
    const std::string_view Text = TextOf(Node, Next);
    if (!Text.empty())
        Field = ParseInteger(Text, Node.Name.substr(Node.Name.find(':') + 1));
}
} // namespace

// ---- shared by the four readers

bool TLinkReaderBase::TakePosList(const TXmlNode& Node, const TXmlNode& Next)
{
    if (!Is(Node, GeometryDepth, "gml:posList"))
        return false;
    TakeText(Node, Next, FPosList);
    return true;
}

void TLinkReaderBase::TakeIdOrDimension(const TXmlNode& Node, std::string_view FeatureElement,
                                        std::string_view Name, std::string_view Value)
{
    if (Is(Node, FeatureDepth, FeatureElement) && Name == "gml:id")
        FContext.Walk.CurrentId = TakeIdFromGmlId(Value);
    else if (Is(Node, GeometryDepth, "gml:posList") && Name == "srsDimension")
        FContext.Geometry.Dimension = ParseInteger(Value, "srsDimension");
}

void TLinkReaderBase::ParseGeometry(std::string_view Kind)
{
    ParsePosList(FPosList, FContext.Geometry);
    // A polyline needs two vertices: fewer would be written as a record that readers of the
    // layer reject, or refused by the writer with a message about its own protocol (and a
    // connecting link would have no vertex to split its road link at).
    const std::int32_t Count = FContext.Geometry.Points.Count;
    if (Count < 2)
        throw EConvertError(std::string(Kind) + " link " + FContext.Walk.CurrentId + " has " +
                            std::to_string(Count) + (Count == 1 ? " vertex" : " vertices") +
                            "; a link needs at least two");
}

bool TLinkReaderBase::Is3D() const
{
    return FContext.Geometry.Dimension == 3;
}

void TLinkReaderBase::ComputePieceSlope(std::int32_t First, std::int32_t Last)
{
    const TLinkGeometry& Geometry = FContext.Geometry;
    ComputeSlope(FContext.Settings, Geometry.Points, Geometry.Heights, Is3D(), First, Last - 1,
                 FSlope);
}

void TLinkReaderBase::WriteRecord(std::int32_t First, std::int32_t Last)
{
    TFloatPointArrayEx& Points = FContext.Geometry.Points;
    FContext.Layer->AddObject(1, false, FLine);
    if (First == 0 && Last == Points.Count - 1)
    {
        FContext.Layer->AddSection(1, Points);
        return;
    }
    const std::int32_t Count = Last - First + 1;
    if (FPiece.Pnt.size() < static_cast<std::size_t>(Count))
        FPiece.Pnt.resize(static_cast<std::size_t>(Count));
    std::copy(Points.Pnt.begin() + First, Points.Pnt.begin() + Last + 1, FPiece.Pnt.begin());
    FPiece.Count = Count;
    FContext.Layer->AddSection(1, FPiece);
}

bool TLinkReaderBase::LayerIsFull() const
{
    return FContext.Layer != nullptr && FContext.Layer->FileIsFull();
}

void TLinkReaderBase::ResetCommon()
{
    FContext.Walk.CurrentId.clear();
    FContext.Walk.Operation.clear();
    FPosList.clear();
    FSlope.Reset();
}

// ---- road links

void TRoadLinkReader::Reset()
{
    ResetCommon();
    FLink.Reset();
}

void TRoadLinkReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    if (TakePosList(Node, Next))
        return;
    if (Node.Depth == GeometryDepth)
    {
        if (Node.Name == "highway:cycleFacility")
            TakeText(Node, Next, FLink.cycleFacility);
        return;
    }
    if (Node.Depth != PropertyDepth)
        return;
    const std::string_view Name = Node.Name;
    if (Name == "highway:roadClassification")
        TakeText(Node, Next, FLink.roadClassification);
    else if (Name == "highway:routeHierarchy")
        TakeText(Node, Next, FLink.routeHierarchy);
    else if (Name == "highway:formOfWay")
        TakeText(Node, Next, FLink.formOfWay);
    else if (Name == "highway:trunkRoad")
        FLink.trunkRoad = IsTrueString(TextOf(Node, Next));
    else if (Name == "highway:primaryRoute")
        FLink.primaryRoute = IsTrueString(TextOf(Node, Next));
    else if (Name == "highway:roadClassificationNumber")
        TakeText(Node, Next, FLink.roadClassificationNumber);
    else if (Name == "highway:roadName")
        TakeText(Node, Next, FLink.roadName);
    else if (Name == "highway:operationalState")
        TakeText(Node, Next, FLink.operationalState);
    else if (Name == "highway:startGradeSeparation")
        TakeInteger(Node, Next, FLink.startGradeSeparation);
    else if (Name == "highway:endGradeSeparation")
        TakeInteger(Node, Next, FLink.endGradeSeparation);
}

void TRoadLinkReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                  std::string_view Value)
{
    if (Is(Node, PropertyDepth, "highway:directionality") && Name == "xlink:title")
        FLink.directionality.assign(Value);
    else
        TakeIdOrDimension(Node, "highway:RoadLink", Name, Value);
}

bool TRoadLinkReader::StopRequested() const
{
    return LayerIsFull();
}

bool TRoadLinkReader::StateSelected() const
{
    const auto& States = FContext.Settings.operationalStates;
    return std::any_of(States.begin(), States.end(),
                       [this](const std::string& State)
                       { return TCaseInsensitiveEqual{}(State, FLink.operationalState); });
}

void TRoadLinkReader::Flush()
{
    if (!FContext.Walk.CurrentId.empty() &&
        ChangeRuleAdmits(FContext.Superseded, FContext.Walk.Operation, FContext.Walk.CurrentId))
        Process();
    Reset();
}

void TRoadLinkReader::Process()
{
    const ConversionSettings& Settings = FContext.Settings;
    const std::string& Toid = FContext.Walk.CurrentId;
    if (!StateSelected())
        return;
    if (!Settings.tracks && FLink.formOfWay == "Track")
        return;
    ParseGeometry("Road");
    const TFloatPointArrayEx& Points = FContext.Geometry.Points;

    TLinkEnd* Ends = nullptr;
    if (Settings.turns && FContext.Turns.IsTurnLink(Toid))
        Ends = RecordLinkEnds(FContext.LinkEnds, FContext.Log, Toid, Points);

    CollectSplitIndices(FContext.SplitList, Toid, Points, FSplit);
    ApplyLoopRule(Settings.splitLoops, Points, FSplit);
    MakePieces(Points.Count, FSplit, FPieces);

    const TRoadAttributes Attributes =
        DeriveRoadAttributes(FLink, FContext.Layout.Itn, Settings.hierarchy);
    const std::int32_t Last = static_cast<std::int32_t>(FPieces.size()) - 1;
    for (std::int32_t p = 0; p <= Last; ++p)
    {
        const TPiece& Piece = FPieces[static_cast<std::size_t>(p)];
        // Grade separation belongs to the link's two ends: only the pieces that hold an end
        // carry it.
        const std::int32_t zFrom = p == 0 ? FLink.startGradeSeparation : 0;
        const std::int32_t zTo = p == Last ? FLink.endGradeSeparation : 0;
        ComputePieceSlope(Piece.First, Piece.Last);
        BuildRoadLinkValues(FContext, NextRecordId(), Toid, FLink, Attributes, Piece.Number, zFrom,
                            zTo, FSlope, FLine);
        WriteRecord(Piece.First, Piece.Last);
        ++FContext.Counts.Road;
    }
    if (Ends != nullptr)
        Ends->PieceCount = FPieces.front().Number == 0 ? 0 : Last + 1;
}

// ---- path links

void TPathLinkReader::Reset()
{
    ResetCommon();
    FLink.Reset();
}

void TPathLinkReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    if (TakePosList(Node, Next))
        return;
    if (Is(Node, GeometryDepth, "highway:cycleFacility"))
        TakeText(Node, Next, FLink.cycleFacility);
    if (Node.Depth != PropertyDepth)
        return;
    const std::string_view Name = Node.Name;
    if (Name == "highway:formOfWay")
        TakeText(Node, Next, FLink.formOfWay);
    else if (Name == "highway:pathName")
        TakeText(Node, Next, FLink.name);
    else if (Name == "highway:startGradeSeparation")
        TakeInteger(Node, Next, FLink.startGradeSeparation);
    else if (Name == "highway:endGradeSeparation")
        TakeInteger(Node, Next, FLink.endGradeSeparation);
}

void TPathLinkReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                  std::string_view Value)
{
    TakeIdOrDimension(Node, "highway:PathLink", Name, Value);
}

void TPathLinkReader::WritePiece(std::int32_t First, std::int32_t Last, std::int32_t Piece)
{
    ComputePieceSlope(First, Last);
    BuildPathLinkValues(FContext, NextRecordId(), FContext.Walk.CurrentId, FLink, Piece, FSlope,
                        FLine);
    WriteRecord(First, Last);
    ++FContext.Counts.Path;
}

void TPathLinkReader::Flush()
{
    if (!FContext.Walk.CurrentId.empty())
    {
        ParseGeometry("Path");
        const std::int32_t n = FContext.Geometry.Points.Count;
        const std::int32_t m =
            LoopSplitVertex(FContext.Settings.splitLoops, FContext.Geometry.Points);
        if (m >= 0)
        {
            WritePiece(0, m, 1);
            WritePiece(m, n - 1, 2);
        }
        else
            WritePiece(0, n - 1, 0);
    }
    Reset();
}

// ---- connecting links

void TConnectingLinkReader::Reset()
{
    ResetCommon();
}

void TConnectingLinkReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    TakePosList(Node, Next);
}

void TConnectingLinkReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                        std::string_view Value)
{
    if (Is(Node, PropertyDepth, "highway:connectingNode") && Name == "xlink:href")
        FNode = TakeIdFromHref(Value);
    else
        TakeIdOrDimension(Node, "highway:ConnectingLink", Name, Value);
}

void TConnectingLinkReader::Flush()
{
    if (!FContext.Walk.CurrentId.empty())
    {
        const std::string& Toid = FContext.Walk.CurrentId;
        // The split point is the link's second vertex, on the road link of its connecting node.
        const std::string* RoadLink = FContext.Turns.RoadLinkOfNode(FNode);
        if (RoadLink == nullptr)
            throw EConvertError("Connecting link " + Toid + " refers to connecting node \"" +
                                FNode + "\", which no connecting node file holds");
        ParseGeometry("Connecting");
        const TFloatPointArrayEx& Points = FContext.Geometry.Points;
        ComputePieceSlope(0, 1); // the first segment only
        BuildConnectingLinkValues(FContext, NextRecordId(), Toid, FSlope, FLine);
        WriteRecord(0, Points.Count - 1);
        ++FContext.Counts.Connecting;
        FContext.SplitList.add1(*RoadLink, Points.Pnt[1]);
    }
    Reset();
}

// ---- ferry links

void TFerryLinkReader::Reset()
{
    ResetCommon();
    FVehicular = false;
}

void TFerryLinkReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    if (TakePosList(Node, Next))
        return;
    if (Is(Node, PropertyDepth, "hwtn:vehicularFerry"))
        FVehicular = IsTrueString(TextOf(Node, Next));
}

void TFerryLinkReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                   std::string_view Value)
{
    TakeIdOrDimension(Node, "hwtn:FerryLink", Name, Value);
}

bool TFerryLinkReader::StopRequested() const
{
    return LayerIsFull();
}

void TFerryLinkReader::Flush()
{
    const std::string& Toid = FContext.Walk.CurrentId;
    if (!Toid.empty() && ChangeRuleAdmits(FContext.Superseded, FContext.Walk.Operation, Toid))
    {
        BuildFerryLinkValues(FContext, NextRecordId(), Toid, FVehicular, FLine);
        ParseGeometry("Ferry");
        WriteRecord(0, FContext.Geometry.Points.Count - 1);
        ++FContext.Counts.Ferry;
    }
    Reset();
}
} // namespace hexmoor
