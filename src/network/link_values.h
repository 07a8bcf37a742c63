// SPDX-License-Identifier: MIT
// The value lines of the "highways" layer: the routing attributes of a road link (class code,
// attribute bit sets, hierarchy, avoidance pattern) and the records of the four link kinds in
// MapInfo MID data-line syntax, in the normal and the ITN-style layout.
#pragma once

#include "network/network_context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hexmoor
{
// The properties of one road link as a product reader collects them.
struct TRoadLinkProperties
{
    std::string roadClassification;
    std::string routeHierarchy;
    std::string formOfWay;
    std::string roadClassificationNumber;
    std::string roadName; // the last one in the feature wins
    std::string operationalState;
    std::string directionality; // "in direction", "in opposite direction"; else both ways
    std::string cycleFacility;
    bool trunkRoad = false;
    bool primaryRoute = false;
    std::int32_t startGradeSeparation = 0;
    std::int32_t endGradeSeparation = 0;

    // Empties the texts (keeping their storage), clears the flags and grade separations.
    void Reset();
};

// Hierarchy: 1 "Motorway", "A Road Primary", "B Road Primary"; 2 "A Road"; 3 "B Road";
// 4 "Minor Road"; 5 anything else.
std::int32_t HierarchyOf(std::string_view routeHierarchy);

// Class code of the normal layout (0..16) and of the ITN-style layout (0..14); the first
// matching rule of each table wins.
std::int32_t RoadClassCode(const TRoadLinkProperties& Link);
std::int32_t RoadClassCodeITN(const TRoadLinkProperties& Link);

// Attribute bits of a road link record.
constexpr std::int32_t abInDirection = 512;          // one-way in the digitised direction
constexpr std::int32_t abInOppositeDirection = 1024; // one-way against it
constexpr std::int32_t abRoundabout = 2048;
constexpr std::int32_t abMotorway = 32768; // normal layout only

struct TRoadAttributes
{
    std::int32_t ClassCode = 0;
    std::int32_t Hierarchy = 5;
    std::int32_t Attribute2 = 0;   // normal layout
    std::int32_t Attribute4 = 0;   // normal layout
    std::int32_t Attribute = 0;    // ITN-style layout
    std::int32_t Oneway = 0;       // ITN-style: 1 in direction, 2 against it, else 0
    std::int32_t AvoidPattern = 0; // 1 for motorways
};

// Derives every attribute of a road link for the layout in force. HierarchyOption folds the
// hierarchy into Attribute4.
TRoadAttributes DeriveRoadAttributes(const TRoadLinkProperties& Link, bool ItnStyle,
                                     bool HierarchyOption);

// Appends Text between double quotes, doubling every double quote it holds.
void AppendQuoted(std::string& Line, std::string_view Text);

// The value line of one road link record (Line is replaced). RecordId is the record's ID, Toid
// the link's identifier, Piece its piece number (0 when written whole).
void BuildRoadLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                         const std::string& Toid, const TRoadLinkProperties& Link,
                         const TRoadAttributes& Attributes, std::int32_t Piece, std::int32_t zFrom,
                         std::int32_t zTo, const TSlopeValues& Slope, std::string& Line);

// The properties of one path link.
struct TPathLinkProperties
{
    std::string formOfWay;
    std::string name;
    std::string cycleFacility;
    std::int32_t startGradeSeparation = 0;
    std::int32_t endGradeSeparation = 0;

    void Reset();
};

// Value lines of the other link kinds (Line is replaced). RecordId is the record's ID.
void BuildPathLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                         const std::string& Toid, const TPathLinkProperties& Link,
                         std::int32_t Piece, const TSlopeValues& Slope, std::string& Line);
void BuildConnectingLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                               const std::string& Toid, const TSlopeValues& Slope,
                               std::string& Line);
void BuildFerryLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                          const std::string& Toid, bool Vehicular, std::string& Line);
} // namespace hexmoor
