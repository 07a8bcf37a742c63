// SPDX-License-Identifier: MIT
// The connecting node and turn restriction tables: the lists by kind, the node-to-road-link map,
// and what the link stages look up in them.
#include "network/turn_restrictions.h"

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

std::size_t TTurnList::MemoryBytes() const
{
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
    const std::uint64_t* Value = FNodeToRoadLink.Find(NodeToid);
    if (Value == nullptr)
        return false;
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
    std::size_t Bytes =
        FNodeToRoadLink.MemoryBytes() + FRoadLinkTexts.capacity() * sizeof(std::string);
    for (const std::string& Text : FRoadLinkTexts)
        Bytes += Text.capacity() > 15 ? Text.capacity() + 1 : 0;
    return Bytes;
}
} // namespace hexmoor
