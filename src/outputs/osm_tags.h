// SPDX-License-Identifier: MIT
// The OpenStreetMap tags of a record of the "highways" layer: what a routing engine that builds
// its graph from OSM data reads of a road, path, connecting link or ferry.
#pragma once

#include "network/turn_restrictions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hexmoor
{
// Which way a record may be travelled, against the order of its points as written in the layer.
enum class TOsmOneway : std::uint8_t
{
    Both,
    Forward, // in the digitised direction only
    Backward // against it only: the way is written with its nodes reversed
};

// What the tags are made of, taken from a record's values (texts without padding; 0 where the
// record has no value).
struct TOsmRecordValues
{
    std::string_view Toid; // with its piece suffix
    std::string_view RoadClassification;
    std::string_view RouteHierarchy;
    std::string_view FormOfWay;
    bool PrimaryRoute = false;
    std::string_view Number; // "A38(M)"
    std::string_view Name;
    std::int32_t Attribute2 = 0; // the class and vehicle bits (not vehicular 64, ferry 4096)
    TOsmOneway Oneway = TOsmOneway::Both;
    double MaxHeight = 0; // metres
    double MaxWidth = 0;
    double MaxLength = 0;
    double MaxWeight = 0; // tonnes
    double MaxAxleLoad = 0;
    std::int32_t SpeedLimit = 0; // mph
};

using TOsmTags = std::vector<std::pair<std::string, std::string>>;

// The tags of the way of a record, keys in the order written: the kind of way first (highway or
// route), then access, one-way, names, limits and the OS identity.
TOsmTags OsmWayTags(const TOsmRecordValues& Record);

// The direction part of a turn restriction ("left_turn", "right_turn", "straight_on", "u_turn")
// from the grid bearing (degrees clockwise from north) of the way in at the junction and of the way
// out.
std::string_view TurnDirection(double BearingIn, double BearingOut);

// The OSM vehicle key of a vehicle type word of the products ("Buses" -> "bus", "Heavy Goods
// Vehicles" -> "hgv"; letter case ignored), or "" for a word with none (a use such as "Loading").
std::string_view OsmVehicleKey(std::string_view Word);

// What a restriction's qualifiers held that its tags cannot say.
struct TOsmLeftOut
{
    std::int64_t VehicleWords = 0;  // vehicle types with no OSM key
    std::int64_t TimeIntervals = 0; // time intervals not in opening-hours form
};

// The tags of a restriction relation whose value is Restriction ("no_right_turn"): type, then
// the restriction as "restriction" or, for a restriction that applies to some vehicle types
// alone, "restriction:<vehicle>" for each; with time intervals each key gets ":conditional" and
// the value "<restriction> @ (<intervals>)" in place of the plain key; then "except" with the
// exempted vehicles. What cannot be said is left out and added to LeftOut, which only ever
// widens the restriction: an unknown exemption binds that vehicle, an unknown inclusion or time
// interval is dropped (none left: the restriction binds all vehicles, or at all times).
TOsmTags OsmRestrictionTags(std::string_view Restriction, const TTurnQualifiers& Qualifiers,
                            TOsmLeftOut& LeftOut);
} // namespace hexmoor
