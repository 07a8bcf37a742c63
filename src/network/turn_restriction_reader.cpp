// SPDX-License-Identifier: MIT
#include "network/turn_restriction_reader.h"

namespace hexmoor
{
void TTurnList::add1(TStringList& SL)
{
    FItems.push_back(SL);
    SL.clear();
}

void TTurnList::Delete(std::int32_t Index)
{
    FItems.erase(FItems.begin() + Index);
}

TTurnRestrictionData::TTurnRestrictionData(TWalkState& Walk, TSupersededIds& Superseded)
    : FWalk(Walk), FNodeReader(*this, Walk), FTurnReader(*this, Walk, Superseded)
{
}

void TTurnRestrictionData::ResetConnectingNode()
{
    FWalk.CurrentId.clear();
    FWalk.Operation.clear();
    FNodeReader.RoadLink.clear();
}

const std::string* TTurnRestrictionData::RoadLinkOfNode(const std::string& NodeToid) const
{
    const auto Entry = FNodeToRoadLink.find(NodeToid);
    return Entry == FNodeToRoadLink.end() ? nullptr : &Entry->second;
}

bool TTurnRestrictionData::IsTurnLink(const std::string& Toid) const
{
    return FTurnLinkIds.contains(Toid);
}

// ---- Connecting nodes: "highway:ConnectingNode" (3) gml:id, "highway:roadLink" (4) xlink:href

void TTurnRestrictionData::TNodeReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                                    std::string_view Value)
{
    if (Node.Depth == 3 && Node.Name == "highway:ConnectingNode" && Name == "gml:id")
        FWalk.CurrentId = TakeIdFromGmlId(Value);
    else if (Node.Depth == 4 && Node.Name == "highway:roadLink" && Name == "xlink:href")
        RoadLink = TakeIdFromHref(Value);
}

void TTurnRestrictionData::TNodeReader::Flush()
{
    if (!FWalk.CurrentId.empty())
        FOwner.FNodeToRoadLink.insert_or_assign(FWalk.CurrentId, RoadLink); // the last one wins
    FOwner.ResetConnectingNode();
}

// ---- Turn restrictions: "ram:TurnRestriction" (3) gml:id, "ram:restriction" (4) text,
// "net:element" (6) xlink:href appended to the link sequence

void TTurnRestrictionData::TTurnReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    if (Node.Depth == 4 && Node.Name == "ram:restriction")
        FType.assign(TextOf(Node, Next));
}

void TTurnRestrictionData::TTurnReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                                    std::string_view Value)
{
    if (Node.Depth == 3 && Node.Name == "ram:TurnRestriction" && Name == "gml:id")
        FWalk.CurrentId = TakeIdFromGmlId(Value);
    else if (Node.Depth == 6 && Node.Name == "net:element" && Name == "xlink:href")
        FSequence.emplace_back(TakeIdFromHref(Value));
}

void TTurnRestrictionData::TTurnReader::Flush()
{
    // A "One Way" restriction is ignored completely, not even subject to the change rule.
    if (!FWalk.CurrentId.empty() && FType != "One Way")
    {
        if (ChangeRuleAdmits(FSuperseded, FWalk.Operation, FWalk.CurrentId) && FSequence.size() > 1)
        {
            for (const std::string& Link : FSequence)
                FOwner.FTurnLinkIds.insert(Link);
            if (FType == "No Turn")
            {
                if (FSequence.size() == 2)
                    FOwner.NoTurnPairs.add1(FSequence);
                else
                    FOwner.NoTurnSequences.add1(FSequence);
            }
            else if (FType == "Mandatory Turn")
                FOwner.MandatoryTurns.add1(FSequence);
        }
    }
    // The identifier is emptied in every case: a "One Way" restriction left behind would
    // otherwise be flushed again at the next container, under that container's operation.
    FWalk.CurrentId.clear();
    FSequence.clear();
    FType.clear();
}
} // namespace hexmoor
