// SPDX-License-Identifier: MIT
#include "network/turn_restriction_reader.h"

namespace hexmoor
{
void TTurnList::add1(TStringList& SL)
{
    // The restriction is copied into the list and SL is then emptied, so the caller can fill the
    // same list again for the next restriction.
    FItems.push_back(SL);
    SL.clear();
}

void TTurnList::Delete(std::int32_t Index)
{
    FItems.erase(FItems.begin() + Index);
}

std::size_t TTurnList::MemoryBytes() const
{
    // Storage is counted by capacity rather than size. A string is charged for its own buffer,
    // plus one byte for the terminator, only when its capacity exceeds 15; shorter text is taken
    // to sit inside the string object, which the vector slots already count.
    std::size_t Bytes = FItems.capacity() * sizeof(TStringList);
    for (const TStringList& Links : FItems)
    {
        Bytes += Links.capacity() * sizeof(std::string);
        for (const std::string& Link : Links)
            Bytes += Link.capacity() > 15 ? Link.capacity() + 1 : 0;
    }
    return Bytes;
}

void TTurnRestrictionData::AddConnectingNode(std::string_view Node, std::string_view RoadLink)
{
    std::uint64_t Value = 0;
    // An identifier that PackToid can pack is stored as its number. Any other identifier is
    // appended to FRoadLinkTexts and stored as TextMark plus its index there, so the third such
    // text is stored as TextMark + 2.
    if (const std::optional<std::uint64_t> Key = PackToid(RoadLink))
        Value = *Key;
    else
    {
        Value = TextMark + FRoadLinkTexts.size();
        FRoadLinkTexts.emplace_back(RoadLink);
    }
    *FNodeToRoadLink.TryEmplace(Node).first = Value; // the last one wins
}

void TTurnRestrictionData::AddTurnRestriction(std::string_view Type, TStringList& Links)
{
    // A sequence of fewer than two links adds nothing to any list or to FTurnLinkIds, but it is
    // still emptied below.
    if (Links.size() > 1)
    {
        for (const std::string& Link : Links)
            FTurnLinkIds.Insert(Link);
        if (Type == "No Turn")
        {
            if (Links.size() == 2)
                NoTurnPairs.add1(Links);
            else
                NoTurnSequences.add1(Links);
        }
        else if (Type == "Mandatory Turn")
            MandatoryTurns.add1(Links);
    }
    Links.clear();
}

bool TTurnRestrictionData::RoadLinkOfNode(std::string_view NodeToid, std::string& RoadLink) const
{
    // When the node is unknown, RoadLink is returned untouched.
    const std::uint64_t* Value = FNodeToRoadLink.Find(NodeToid);
    if (Value == nullptr)
        return false;
    // It is cleared first because AppendPackedToid appends to what RoadLink already holds.
    RoadLink.clear();
    if (*Value >= TextMark)
        RoadLink = FRoadLinkTexts[static_cast<std::size_t>(*Value - TextMark)];
    else
        AppendPackedToid(RoadLink, *Value);
    return true;
}

bool TTurnRestrictionData::IsTurnLink(std::string_view Toid) const
{
    return FTurnLinkIds.Contains(Toid);
}

std::size_t TTurnRestrictionData::NodeMemoryBytes() const
{
    // The connecting node table costs the map, the slots of FRoadLinkTexts and the heap text of
    // the long strings in it, counted as in TTurnList::MemoryBytes.
    std::size_t Bytes =
        FNodeToRoadLink.MemoryBytes() + FRoadLinkTexts.capacity() * sizeof(std::string);
    for (const std::string& Text : FRoadLinkTexts)
        Bytes += Text.capacity() > 15 ? Text.capacity() + 1 : 0;
    return Bytes;
}

// ---- Connecting nodes: "highway:ConnectingNode" (3) gml:id, "highway:roadLink" (4) xlink:href

void TConnectingNodeReader::Reset()
{
    // Clearing the road link keeps a node whose container has no roadLink href from inheriting the
    // previous node's link.
    FWalk.CurrentId.clear();
    FWalk.Operation.clear();
    FRoadLink.clear();
}

void TConnectingNodeReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                        std::string_view Value)
{
    // Only these two depths are read, so an attribute of the same name nested elsewhere is
    // ignored.
    if (Node.Depth == 3 && Node.Name == "highway:ConnectingNode" && Name == "gml:id")
        FWalk.CurrentId = TakeIdFromGmlId(Value);
    else if (Node.Depth == 4 && Node.Name == "highway:roadLink" && Name == "xlink:href")
        FRoadLink = TakeIdFromHref(Value);
}

void TConnectingNodeReader::Flush()
{
    // A container without a gml:id adds nothing. Without a superseded set, every node that has an
    // identifier is added; with one, ChangeRuleAdmits decides from the container's operation.
    if (!FWalk.CurrentId.empty() &&
        (FSuperseded == nullptr ||
         ChangeRuleAdmits(*FSuperseded, FWalk.Operation, FWalk.CurrentId)))
        FTurns.AddConnectingNode(FWalk.CurrentId, FRoadLink);
    Reset();
}

// ---- Turn restrictions: "ram:TurnRestriction" (3) gml:id, "ram:restriction" (4) text,
// "net:element" (6) xlink:href appended to the link sequence

void TTurnRestrictionReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    // The restriction type is the element's text, which TextOf takes using the node that follows
    // it.
    if (Node.Depth == 4 && Node.Name == "ram:restriction")
        FType.assign(TextOf(Node, Next));
}

void TTurnRestrictionReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                         std::string_view Value)
{
    if (Node.Depth == 3 && Node.Name == "ram:TurnRestriction" && Name == "gml:id")
        FWalk.CurrentId = TakeIdFromGmlId(Value);
    else if (Node.Depth == 6 && Node.Name == "net:element" && Name == "xlink:href")
        FSequence.emplace_back(TakeIdFromHref(Value));
}

void TTurnRestrictionReader::Flush()
{
    // A "One Way" restriction is ignored completely, not even subject to the change rule.
    if (!FWalk.CurrentId.empty() && FType != "One Way" &&
        ChangeRuleAdmits(FSuperseded, FWalk.Operation, FWalk.CurrentId))
        FTurns.AddTurnRestriction(FType, FSequence);
    // The identifier is emptied in every case: a "One Way" restriction left behind would
    // otherwise be flushed again at the next container, under that container's operation.
    FWalk.CurrentId.clear();
    // The sequence is emptied here as well, because it still holds its links when the restriction
    // was skipped and AddTurnRestriction never ran.
    FSequence.clear();
    FType.clear();
}
} // namespace hexmoor
