// SPDX-License-Identifier: MIT
// The inside of a conversion run: the network model of one run and the stages in their order.
// Front ends do not include this header; tests and the fuzz targets may.
#pragma once

#include "app/conversion.h"
#include "app/pg_routing.h"
#include "giswriter/kelvo_giswriter.h"
#include "network/network_builder.h"
#include "network/network_context.h"
#include "network/network_model.h"
#include "network/product_reader.h"
#include "network/speed_tables.h"
#include "network/turn_restrictions.h"
#include "network/vehicle_restrictions.h"

#include <memory>

namespace hexmoor
{
// Everything one run's network creates, owned here and released together when the run ends,
// also after a failure (a layer still open is then dropped, so no half-written layer is left
// behind).
class ConversionContext
{
public:
    // Settings.outputFolder is where the layer and "turns.txt" are written. ACancel (optional)
    // stops the speed tables' reads and the stages between them.
    ConversionContext(const ConversionSettings& ASettings, LogSink& ALog,
                      const TCancelToken* ACancel = nullptr);
    ~ConversionContext();
    ConversionContext(const ConversionContext&) = delete;
    ConversionContext& operator=(const ConversionContext&) = delete;

    ConversionSettings Settings; // the run's own copy; operationalStates sorted
    LogSink& Log;
    const TCancelToken* Cancel; // null: the run cannot be stopped
    TLinkGeometry Geometry;
    TVehicleRestrictions Restrictions;
    TTurnRestrictionData Turns; // NodeToRoadLink and the turn restriction lists
    TSpeedTables Speeds;
    TSplitList SplitList;
    TLinkEnds LinkEnds;
    TNetworkContext Network;
    TNetworkBuilder Builder{Network};
    std::unique_ptr<TPgRoutingOutput> PgRouting; // the database load of a pgRouting run; its
                                                 // transaction is rolled back unless finished
    std::unique_ptr<TGISWriter> Writer;          // the "highways" layer while it is being written
};

// What the stages wrote.
struct TStagesResult
{
    bool LayerFull = false;           // only part of the data fitted the format
    TGISFormat WrittenFormat = gfMIF; // the format of the layer's writer
    // Why WrittenFormat is not the format asked for (its library cannot be loaded), or "".
    std::string FallbackReason;
    std::uint16_t CodePage = 0; // the code page of the layer's texts
    TPgRoutingCounts PgRouting; // a pgRouting run's load
};

// Runs the stages of a conversion over Context with Product, in their fixed order (see
// product_reader.h): the product's tables, the layer, the links, then "turns.txt". A pgRouting
// run connects first and ends by loading the vertices and the turn restrictions and committing.
// Throws ERunCancelled when Context.Cancel is requested (the product reader stops at its next
// feature, the database load at its next record, and its transaction is rolled back).
TStagesResult RunStages(ConversionContext& Context, TProductReader& Product);
} // namespace hexmoor
