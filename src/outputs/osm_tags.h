// SPDX-License-Identifier: MIT
// The OpenStreetMap tags of a record of the "highways" layer: what a routing engine that builds
// its graph from OSM data reads of a road, path, connecting link or ferry.
#pragma once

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
} // namespace hexmoor
