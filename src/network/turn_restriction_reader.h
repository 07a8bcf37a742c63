// SPDX-License-Identifier: MIT
// Connecting nodes (which road link each contact point of the path network lies on) and turn
// restrictions (link sequences along which a turn is prohibited or mandatory), read before any
// link so that the link readers can split road links and record the ends of restricted links.
#pragma once

#include "network/gml_walk.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hexmoor
{
using TStringList = std::vector<std::string>;

// A list of turn restrictions, each the link identifiers from the link the turn starts on to the
// link it ends on.
class TTurnList
{
public:
    // Appends a copy of SL's items as a new restriction, then empties SL.
    void add1(TStringList& SL);
    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    TStringList& operator[](std::int32_t Index) { return FItems[static_cast<std::size_t>(Index)]; }
    const TStringList& operator[](std::int32_t Index) const
    {
        return FItems[static_cast<std::size_t>(Index)];
    }
    // Removes item Index; later items move up by one.
    void Delete(std::int32_t Index);

private:
    std::vector<TStringList> FItems;
};

// The connecting node table and the turn restriction lists of one run.
class TTurnRestrictionData
{
public:
    TTurnRestrictionData() = default;
    TTurnRestrictionData(const TTurnRestrictionData&) = delete;
    TTurnRestrictionData& operator=(const TTurnRestrictionData&) = delete;

    // Connecting node Node lies on road link RoadLink; a later call for the same node wins.
    void AddConnectingNode(const std::string& Node, const std::string& RoadLink);
    // The road link a connecting node lies on; nullptr when the node is unknown.
    const std::string* RoadLinkOfNode(const std::string& NodeToid) const;

    // A turn restriction of Type ("No Turn", "Mandatory Turn"; other types are ignored) over
    // Links, from the link the turn starts on to the link it ends on. A sequence of fewer than
    // two links is ignored. Links is emptied.
    void AddTurnRestriction(std::string_view Type, TStringList& Links);
    // True when some kept turn restriction names this link (letter case ignored).
    bool IsTurnLink(const std::string& Toid) const;

    TTurnList NoTurnPairs;     // "No Turn" over exactly two links
    TTurnList NoTurnSequences; // "No Turn" over three or more links
    TTurnList MandatoryTurns;  // "Mandatory Turn", any number of links

private:
    std::unordered_map<std::string, std::string> FNodeToRoadLink; // NodeToRoadLink
    std::unordered_set<std::string, TCaseInsensitiveHash, TCaseInsensitiveEqual> FTurnLinkIds;
};

// The reader of Highways connecting node files. Without a superseded set (no change-only
// updates) every node is taken, whatever its container; with one it honours operations. Reset()
// runs before the first file and after every flush: it empties the node, the road link and the
// operation.
class TConnectingNodeReader final : public TFeatureReader
{
public:
    TConnectingNodeReader(TTurnRestrictionData& Turns, TWalkState& Walk,
                          TSupersededIds* Superseded = nullptr)
        : FTurns(Turns), FWalk(Walk), FSuperseded(Superseded)
    {
    }
    void Reset();
    void OnNode(const TXmlNode&, const TXmlNode&) override {}
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return FSuperseded != nullptr; }

private:
    TTurnRestrictionData& FTurns;
    TWalkState& FWalk;
    TSupersededIds* FSuperseded;
    std::string FRoadLink;
};

// The reader of Highways turn restriction files (honours operations). It has no reset: its
// values start empty and every flush empties the link sequence and the restriction type.
class TTurnRestrictionReader final : public TFeatureReader
{
public:
    TTurnRestrictionReader(TTurnRestrictionData& Turns, TWalkState& Walk,
                           TSupersededIds& Superseded)
        : FTurns(Turns), FWalk(Walk), FSuperseded(Superseded)
    {
    }
    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return true; }

private:
    TTurnRestrictionData& FTurns;
    TWalkState& FWalk;
    TSupersededIds& FSuperseded;
    std::string FType;     // ram:restriction text
    TStringList FSequence; // net:element references in document order
};
} // namespace hexmoor
