// SPDX-License-Identifier: MIT
// The four link readers: the property elements each takes by depth and qualified name, and the
// Flush that hands a complete feature to the network builder.
#include "products/highways/link_readers.h"

#include <charconv>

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

// Whether the change rule admits the feature (every feature when the reader has no superseded
// set); a version it hides is counted as dropped (a
// "delete" entry is an instruction, not a feature, and is not counted).
bool AdmitsCounting(TSupersededIds* Superseded, const TWalkState& Walk, TNetworkBuilder& Network,
                    TFeatureType Type)
{
    if (Superseded == nullptr || ChangeRuleAdmits(*Superseded, Walk.Operation, Walk.CurrentId))
        return true;
    if (Walk.Operation != "delete")
        Network.NoteDropped(Type, TDropReason::ChangeOnlyUpdate);
    return false;
}

// The first position of a posList ("x y ..."), for the mark of a link that is not written.
bool FirstPosition(std::string_view PosList, TFloatPoint& At)
{
    double Values[2];
    const char* Next = PosList.data();
    const char* const End = PosList.data() + PosList.size();
    for (double& Value : Values)
    {
        while (Next != End && (*Next == ' ' || *Next == '\n' || *Next == '\t' || *Next == '\r'))
            ++Next;
        const auto Parsed = std::from_chars(Next, End, Value);
        if (Parsed.ec != std::errc())
            return false;
        Next = Parsed.ptr;
    }
    At = {Values[0], Values[1]};
    return true;
}

// False for a link already taken from an earlier file of the stage.
bool FirstMet(TLinkIdSet* Taken, const std::string& Toid)
{
    return Taken == nullptr || Taken->Insert(Toid);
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
        FWalk.CurrentId = TakeIdFromGmlId(Value);
    else if (Is(Node, GeometryDepth, "gml:posList") && Name == "srsDimension")
        FNetwork.Geometry().Dimension = ParseInteger(Value, "srsDimension");
}

void TLinkReaderBase::ParseGeometry()
{
    ParsePosList(FPosList, FNetwork.Geometry());
}

void TLinkReaderBase::ResetCommon()
{
    FWalk.CurrentId.clear();
    FWalk.Operation.clear();
    FPosList.clear();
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

void TRoadLinkReader::Flush()
{
    // The change rule first: a version that a newer update hides is no duplicate. Then the
    // network's filter: the geometry of a link that is not written is never parsed.
    constexpr TFeatureType Type = TFeatureType::RoadLink;
    if (!FWalk.CurrentId.empty() && AdmitsCounting(&FSuperseded, FWalk, FNetwork, Type))
    {
        if (!FirstMet(FTaken, FWalk.CurrentId))
            FNetwork.NoteDropped(Type, TDropReason::DuplicateLink);
        else if (!FNetwork.KeepsRoadLink(FLink))
        {
            TFloatPoint At;
            const bool Placed = FNetwork.KeepsSketch() && FirstPosition(FPosList, At);
            FNetwork.NoteDropped(Type, FNetwork.RoadLinkDropReason(FLink), Placed ? &At : nullptr);
        }
        else
        {
            ParseGeometry();
            FNetwork.AddRoadLink(FWalk.CurrentId, FLink);
        }
    }
    Reset();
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

void TPathLinkReader::Flush()
{
    if (!FWalk.CurrentId.empty() &&
        AdmitsCounting(FSuperseded, FWalk, FNetwork, TFeatureType::PathLink))
    {
        ParseGeometry();
        FNetwork.AddPathLink(FWalk.CurrentId, FLink);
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
    if (!FWalk.CurrentId.empty() &&
        AdmitsCounting(FSuperseded, FWalk, FNetwork, TFeatureType::ConnectingLink))
    {
        ParseGeometry();
        FNetwork.AddConnectingLink(FWalk.CurrentId, FNode);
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

void TFerryLinkReader::Flush()
{
    constexpr TFeatureType Type = TFeatureType::FerryLink;
    const std::string& Toid = FWalk.CurrentId;
    if (!Toid.empty() && AdmitsCounting(&FSuperseded, FWalk, FNetwork, Type))
    {
        if (!FirstMet(FTaken, Toid))
            FNetwork.NoteDropped(Type, TDropReason::DuplicateLink);
        else
        {
            ParseGeometry();
            FNetwork.AddFerryLink(Toid, FVehicular);
        }
    }
    Reset();
}
} // namespace hexmoor
