// SPDX-License-Identifier: MIT
// The seam between a product's files and the network: a product reader turns one product's
// supply into calls on the network model, stage by stage. The run calls the stages in one fixed
// order (RunStages in the application layer) and never branches on the product; a reader owns
// everything product-specific: which files, in which order, change-only updates, the parsing of
// features or rows, the messages that name a file, and the files of its own it writes.
//
// Order of the stages and what each may rely on:
//   1. ReadVehicleRestrictions  before any link: road link records carry their values
//   2. ReadConnectingNodes      (paths option) before connecting links: their road links
//   3. ReadTurnRestrictions     (turns option) before road links: the ends of restricted links
//   4. ReadSpeedTables          before the layer is created: its fields (the rows may still be
//                               read in the background: TSpeedTables::WaitForReads before road
//                               links)
//   5. ReadPathLinks, ReadConnectingLinks (paths option), ReadRoadLinks, ReadFerryLinks
//      (ferries option): the records, in this order, so connecting links split road links.
//   6. Finish                   after the layer and "turns.txt" are written
// A stage whose input the supply lacks reads nothing.
#pragma once

#include "network/memory_report.h"
#include "network/network_builder.h"
#include "network/product_input.h"
#include "network/speed_tables.h"
#include "network/turn_restrictions.h"
#include "network/vehicle_restrictions.h"

#include <cstdint>
#include <string_view>

namespace hexmoor
{
// The stages of a run's reading, in their order.
enum class TStage : std::uint8_t
{
    VehicleRestrictions = 0,
    ConnectingNodes = 1,
    TurnRestrictions = 2,
    PathLinks = 3,
    ConnectingLinks = 4,
    RoadLinks = 5,
    FerryLinks = 6
};

// "vehicle restrictions", "road links", ...: for progress display.
std::string_view StageName(TStage Stage);

class TProductReader
{
public:
    virtual ~TProductReader() = default;

    // The product's name for messages ("OS NGD Transport").
    virtual std::string_view ProductName() const = 0;

    // Fills Restrictions and calls SetPresent() when the supply holds vehicle restrictions.
    virtual void ReadVehicleRestrictions(TVehicleRestrictions& Restrictions) = 0;
    virtual void ReadConnectingNodes(TTurnRestrictionData& Turns) = 0;
    virtual void ReadTurnRestrictions(TTurnRestrictionData& Turns) = 0;
    // ShortFieldNames: the layer's field names are cut to ten characters (dBase).
    virtual void ReadSpeedTables(TSpeedTables& Speeds, bool ShortFieldNames) = 0;

    // The link stages hand every link to Network. Each returns false when the layer became full
    // and the stage stopped reading.
    virtual bool ReadPathLinks(TNetworkBuilder& Network) = 0;
    virtual bool ReadConnectingLinks(TNetworkBuilder& Network) = 0;
    virtual bool ReadRoadLinks(TNetworkBuilder& Network) = 0;
    virtual bool ReadFerryLinks(TNetworkBuilder& Network) = 0;

    // Completes the files of the product's own beside the layer, notes in Network the features
    // the reader met and left out without handing them over, and returns what it counted.
    virtual TProductCounts Finish(TNetworkBuilder& /*Network*/) { return {}; }

    // Notes the reader's own tables (identifier maps) in Report, for HEXMOOR_MEMORY_REPORT.
    virtual void NoteMemory(TMemoryReport& /*Report*/) const {}
};
} // namespace hexmoor
