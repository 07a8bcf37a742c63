// SPDX-License-Identifier: MIT
// What a run read, wrote and left out, counted as the conversion goes (never by re-reading the
// output), for the run report. Plain integer counters; the only memory that grows with the
// network is the connectivity's (two keys and the link a record, kept only when a report is
// asked for) and the list of purged turn restrictions.
#pragma once

#include "support/kelvo_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hexmoor
{
// The link features a product delivers.
enum class TFeatureType : std::uint8_t
{
    RoadLink,
    PathLink,
    ConnectingLink,
    FerryLink,
};
inline constexpr std::size_t FeatureTypeCount = 4;
std::string_view FeatureTypeName(TFeatureType Type); // "Road link", ...

// Why a feature that was read is not in the layer.
enum class TDropReason : std::uint8_t
{
    OperationalState, // its operational state is not selected (--state)
    FormOfWay,        // a track while tracks are left out (--tracks)
    ChangeOnlyUpdate, // an older version replaced or removed by a change-only update
    DuplicateLink,    // delivered again in another theme (a Roads and a RAMI order)
};
inline constexpr std::size_t DropReasonCount = 4;
std::string_view DropReasonName(TDropReason Reason); // "operational state", ...

struct TFeatureCounts
{
    std::int64_t Written = 0; // features with at least one record in the layer
    std::array<std::int64_t, DropReasonCount> Dropped{};
    std::int64_t DroppedTotal() const;
    std::int64_t Read() const { return Written + DroppedTotal(); }
};

// A count per distinct text (road classification, form of way), in the order first met. Adding
// a text already counted allocates nothing.
class TTextCounts
{
public:
    void Add(std::string_view Text);
    const std::vector<std::pair<std::string, std::int64_t>>& Items() const { return FItems; }

private:
    std::vector<std::pair<std::string, std::int64_t>> FItems;
};

// A turn restriction left out because the layer lacks a link it names.
struct TPurgedTurn
{
    std::string Kind;        // "No turn", "Mandatory turn"
    std::string Links;       // the links it names, in the order of travel, separated by blanks
    std::string MissingLink; // the first of them the layer lacks
};

// One stage of the run: the files it read (as the log names them) and the time it took.
struct TStageStatistics
{
    std::string Name;                                         // "road links", ...
    std::vector<std::pair<std::string, std::uint64_t>> Files; // path, size in bytes on disk
    double Seconds = 0;
};

// A connected part other than the largest: how big it is, where it starts and what it holds.
struct TConnectedPart
{
    std::int64_t Records = 0;
    TFloatPoint At;                      // the first end of its first record written
    std::vector<std::string> FirstLinks; // the links of its first records, in the order written
};
inline constexpr std::size_t PartLinksNamed = 3; // links named of each part

// Whether the written records hang together: records meet where their ends share a point and
// a grade separation level.
struct TConnectivityResult
{
    std::int64_t Records = 0;
    std::int64_t Ends = 0;             // distinct end points (point and level)
    std::int64_t Parts = 0;            // connected parts
    std::vector<std::int64_t> Largest; // records of the largest parts, largest first (at most 10)
    std::int64_t DanglingEnds = 0;     // end points that only one record reaches
    // Every part but the largest, largest first (in the order written among equals).
    std::vector<TConnectedPart> OtherParts;
    // The dangling ends of the largest part, west to east.
    std::vector<TFloatPoint> LargestPartDanglingEnds;
};

// Collects the two ends and the link of every record and finds the connected parts at the end of
// the run: ends are keyed by their coordinates in centimetres and their level, the keys numbered
// by sorting, and the records joined by union-find over those numbers.
class TConnectivity
{
public:
    void AddRecord(const TFloatPoint& From, std::int32_t LevelFrom, const TFloatPoint& To,
                   std::int32_t LevelTo, std::string_view Link = {});
    TConnectivityResult Result() const;
    std::size_t RecordCount() const { return FKeys.size() / 2; }

private:
    std::vector<std::uint64_t> FKeys;     // two a record: from, to
    std::string FLinks;                   // the records' links, one after the other
    std::vector<std::uint32_t> FLinkEnds; // where each record's link ends in FLinks
};

struct TRunStatistics
{
    std::array<TFeatureCounts, FeatureTypeCount> Features;
    TTextCounts RoadClassifications; // road link records per roadClassification
    TTextCounts FormsOfWay;          // road and path link records per formOfWay
    // Turn restrictions: kept from the input (before the network was written), written (their
    // lines are TConversionSummary::TurnLinesWritten) and purged.
    std::int64_t TurnRestrictionsRead = 0;
    std::int64_t TurnRestrictionsWritten = 0;
    std::vector<TPurgedTurn> PurgedTurns;
    // Vehicle restrictions: with a written road link, and on none (not placed).
    std::int64_t VehicleRestrictionsApplied = 0;
    std::int64_t VehicleRestrictionsNotPlaced = 0;
    // Left out by the change rule of a product that matches updates by the link or node a
    // restriction applies to: an update of another restriction there superseded them.
    std::int64_t VehicleRestrictionsLeftOutByUpdateAtTheirPlace = 0;
    // Written road links with a speed limit or average speeds, and without; counted only when the
    // layer has the field and a report is asked for.
    bool SpeedLimitField = false;
    std::int64_t RoadLinksWithSpeedLimit = 0;
    std::int64_t RoadLinksWithoutSpeedLimit = 0;
    bool AverageSpeedFields = false;
    std::int64_t RoadLinksWithAverageSpeeds = 0;
    std::int64_t RoadLinksWithoutAverageSpeeds = 0;
    TConnectivityResult Connectivity; // filled at the end of a run that keeps a TConnectivity
    std::vector<TStageStatistics> Stages;

    TFeatureCounts& Of(TFeatureType Type) { return Features[static_cast<std::size_t>(Type)]; }
    const TFeatureCounts& Of(TFeatureType Type) const
    {
        return Features[static_cast<std::size_t>(Type)];
    }
};
} // namespace hexmoor
