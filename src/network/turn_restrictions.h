// SPDX-License-Identifier: MIT
// Connecting nodes (which road link each contact point of the path network lies on) and turn
// restrictions (link sequences along which a turn is prohibited or mandatory), read before any
// link so that the network can split road links and record the ends of restricted links.
#pragma once

#include "network/toid_key.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hexmoor
{
using TStringList = std::vector<std::string>;

// Whom and when a turn restriction binds, as the product states it: the vehicle types exempted
// from it and those it applies to alone (the product's words, "Buses"), and its time intervals in
// the opening-hours form ("Mo-Fr 07:00-10:00") where the source text was understood, else that
// text as read. All empty for a restriction that binds everyone at all times.
struct TTurnQualifiers
{
    TStringList Exemptions;
    TStringList Inclusions;
    TStringList TimeIntervals;
    bool Empty() const { return Exemptions.empty() && Inclusions.empty() && TimeIntervals.empty(); }
};

// The opening-hours form of a time interval written as days and time ranges ("Monday to Friday
// 07:00-10:00", "Mon-Fri 0700-1000", "Weekdays 07:00:00-10:00:00", "Mo-Fr 07:00-10:00"; no days
// means every day), or "" when the text is not understood. Its own output reads back unchanged.
std::string OpeningHoursOf(std::string_view Text);

// A list of turn restrictions, each the link identifiers from the link the turn starts on to the
// link it ends on.
class TTurnList
{
public:
    // Appends a copy of SL's items as a new restriction, then empties SL.
    void add1(TStringList& SL, const TTurnQualifiers& Qualifiers = {});
    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    TStringList& operator[](std::int32_t Index) { return FItems[static_cast<std::size_t>(Index)]; }
    const TStringList& operator[](std::int32_t Index) const
    {
        return FItems[static_cast<std::size_t>(Index)];
    }
    // Who and when restriction Index binds.
    const TTurnQualifiers& Qualifiers(std::int32_t Index) const;
    // Removes item Index; later items move up by one.
    void Delete(std::int32_t Index);
    // The bytes the list holds (identifiers longer than the short-string buffer included).
    std::size_t MemoryBytes() const;

private:
    std::vector<TStringList> FItems;
    // The qualifiers of the items that have any, by item index (kept in step by Delete).
    std::vector<std::pair<std::int32_t, TTurnQualifiers>> FQualifiers;
};

// The connecting node table and the turn restriction lists of one run.
class TTurnRestrictionData
{
public:
    TTurnRestrictionData() = default;
    TTurnRestrictionData(const TTurnRestrictionData&) = delete;
    TTurnRestrictionData& operator=(const TTurnRestrictionData&) = delete;

    // Connecting node Node lies on road link RoadLink; a later call for the same node wins.
    void AddConnectingNode(std::string_view Node, std::string_view RoadLink);
    // The road link a connecting node lies on into RoadLink; false when the node is unknown.
    bool RoadLinkOfNode(std::string_view NodeToid, std::string& RoadLink) const;

    // A turn restriction of Type ("No Turn", "Mandatory Turn"; other types are ignored) over
    // Links, from the link the turn starts on to the link it ends on. A sequence of fewer than
    // two links is ignored. Links is emptied.
    void AddTurnRestriction(std::string_view Type, TStringList& Links,
                            const TTurnQualifiers& Qualifiers = {});
    // True when some kept turn restriction names this link (letter case ignored).
    bool IsTurnLink(std::string_view Toid) const;

    // The bytes of the connecting node table, and of the set of links named by turns.
    std::size_t NodeMemoryBytes() const;
    std::size_t NodeCount() const { return FNodeToRoadLink.Size(); }
    std::size_t TurnLinkMemoryBytes() const { return FTurnLinkIds.MemoryBytes(); }
    std::size_t TurnLinkCount() const { return FTurnLinkIds.Size(); }

    TTurnList NoTurnPairs;     // "No Turn" over exactly two links
    TTurnList NoTurnSequences; // "No Turn" over three or more links
    TTurnList MandatoryTurns;  // "Mandatory Turn", any number of links

private:
    // A road link of FNodeToRoadLink: its PackToid number, or TextMark + its place in
    // FRoadLinkTexts for an identifier that has none.
    static constexpr std::uint64_t TextMark = 0xF000000000000000ULL;

    TToidMap<std::uint64_t> FNodeToRoadLink; // NodeToRoadLink
    std::vector<std::string> FRoadLinkTexts;
    TToidSet<true> FTurnLinkIds;
};
} // namespace hexmoor
