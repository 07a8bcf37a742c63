// SPDX-License-Identifier: MIT
#include "network/link_readers.h"

namespace hexmoor
{
namespace
{
// Property elements are matched by depth and qualified name as written, nothing else.
constexpr std::int32_t FeatureDepth = 3;
// Property elements are the children of the feature element at depth 3, so they sit at depth 4.
constexpr std::int32_t PropertyDepth = 4;
constexpr std::int32_t GeometryDepth = 6; // gml:posList, highway:cycleFacility (inner)

// Depth and qualified name must both match: a "gml:posList" at depth 5, or one written with
// another prefix, is not taken.
bool Is(const TXmlNode& Node, std::int32_t Depth, std::string_view Name)
{
    return Node.Depth == Depth && Node.Name == Name;
}

// Stores the text of a property element; an element without text leaves Field as it was.
void TakeText(const TXmlNode& Node, const TXmlNode& Next, std::string& Field)
{
    // TextOf gives "" when Node carries its own value or Next has no text, so an empty element
    // keeps the field's previous content until the reader's Reset clears it.
    const std::string_view Text = TextOf(Node, Next);
    if (!Text.empty())
        Field.assign(Text);
}

void TakeInteger(const TXmlNode& Node, const TXmlNode& Next, std::int32_t& Field)
{
    const std::string_view Text = TextOf(Node, Next);
    // The message names the local part: "highway:startGradeSeparation" has its colon at index 7,
    // so substr(8) gives "startGradeSeparation"; a name without a colon gives npos + 1 = 0, the
    // whole name. A non-int32 text throws EConvertError out of OnNode, which ends the walk.
    if (!Text.empty())
        Field = ParseInteger(Text, Node.Name.substr(Node.Name.find(':') + 1));
}

// The change rule where the reader has a superseded set; without one every feature is taken.
bool Admits(TSupersededIds* Superseded, const TWalkState& Walk)
{
    // A non-null set is also changed by ChangeRuleAdmits: "delete" and "replace" add the current
    // identifier to it.
    return Superseded == nullptr || ChangeRuleAdmits(*Superseded, Walk.Operation, Walk.CurrentId);
}

// False for a link already taken from an earlier file of the stage.
bool FirstMet(TLinkIdSet* Taken, const std::string& Toid)
{
    // Without a set every link counts as first met; otherwise Insert's result decides, so the TOID
    // is recorded at the first meeting.
    return Taken == nullptr || Taken->Insert(Toid);
}
} // namespace

// ---- shared by the four readers

bool TLinkReaderBase::TakePosList(const TXmlNode& Node, const TXmlNode& Next)
{
    // Returning true lets the callers skip their own checks for this node.
    if (!Is(Node, GeometryDepth, "gml:posList"))
        return false;
    TakeText(Node, Next, FPosList);
    return true;
}

void TLinkReaderBase::TakeIdOrDimension(const TXmlNode& Node, std::string_view FeatureElement,
                                        std::string_view Name, std::string_view Value)
{
    // gml:id counts only on the feature element itself. srsDimension is written into the shared
    // geometry and nothing here resets it, so a posList without the attribute uses the last
    // dimension read.
    if (Is(Node, FeatureDepth, FeatureElement) && Name == "gml:id")
        FWalk.CurrentId = TakeIdFromGmlId(Value);
    else if (Is(Node, GeometryDepth, "gml:posList") && Name == "srsDimension")
        FNetwork.Geometry().Dimension = ParseInteger(Value, "srsDimension");
}

void TLinkReaderBase::ParseGeometry()
{
    // With Dimension 3, a posList of six tokens gives two points with heights; a seventh token
    // would be ignored.
    ParsePosList(FPosList, FNetwork.Geometry());
}

void TLinkReaderBase::ResetCommon()
{
    // With CurrentId empty, a Flush that follows without a new gml:id writes nothing.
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
    // posList is handled first because it also sits at geometry depth.
    if (TakePosList(Node, Next))
        return;
    // Only cycleFacility is read at depth 6; the early return keeps other depth-6 nodes away from
    // the property names below.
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
    // directionality comes from the xlink:title attribute of the depth-4 element, not from its
    // text.
    if (Is(Node, PropertyDepth, "highway:directionality") && Name == "xlink:title")
        FLink.directionality.assign(Value);
    else
        TakeIdOrDimension(Node, "highway:RoadLink", Name, Value);
}

void TRoadLinkReader::Flush()
{
    // The change rule first: a version that a newer update hides is no duplicate. Then the
    // network's filter: the geometry of a link that is not written is never parsed.
    if (!FWalk.CurrentId.empty() &&
        ChangeRuleAdmits(FSuperseded, FWalk.Operation, FWalk.CurrentId) &&
        FirstMet(FTaken, FWalk.CurrentId) && FNetwork.KeepsRoadLink(FLink))
    {
        ParseGeometry();
        FNetwork.AddRoadLink(FWalk.CurrentId, FLink);
    }
    // Reset runs whether or not the link was written, so the next feature starts from empty
    // fields.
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
    // No return follows: a depth-6 node then fails the depth-4 check below and leaves there.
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
    // Admits takes every feature when the reader has no superseded set.
    if (!FWalk.CurrentId.empty() && Admits(FSuperseded, FWalk))
    {
        ParseGeometry();
        FNetwork.AddPathLink(FWalk.CurrentId, FLink);
    }
    Reset();
}

// ---- connecting links

void TConnectingLinkReader::Reset()
{
    // FNode is left as it is, so it carries over to the next link.
    ResetCommon();
}

void TConnectingLinkReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    // The posList is the only property text this reader takes.
    TakePosList(Node, Next);
}

void TConnectingLinkReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                        std::string_view Value)
{
    // TakeIdFromHref keeps characters 6 to 21 of the "#" + prefix + id reference.
    if (Is(Node, PropertyDepth, "highway:connectingNode") && Name == "xlink:href")
        FNode = TakeIdFromHref(Value);
    else
        TakeIdOrDimension(Node, "highway:ConnectingLink", Name, Value);
}

void TConnectingLinkReader::Flush()
{
    if (!FWalk.CurrentId.empty() && Admits(FSuperseded, FWalk))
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
    // A ferry without hwtn:vehicularFerry is therefore non-vehicular.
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
    const std::string& Toid = FWalk.CurrentId;
    // The change rule runs before FirstMet, as for road links, so a version that a newer update
    // hides never enters the taken set.
    if (!Toid.empty() && ChangeRuleAdmits(FSuperseded, FWalk.Operation, Toid) &&
        FirstMet(FTaken, Toid))
    {
        ParseGeometry();
        FNetwork.AddFerryLink(Toid, FVehicular);
    }
    Reset();
}
} // namespace hexmoor
