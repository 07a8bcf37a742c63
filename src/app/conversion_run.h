// SPDX-License-Identifier: MIT
// The inside of a conversion run: the network model of one run and the stages in their order.
// Front ends do not include this header; tests and the fuzz targets may.
#pragma once

#include "app/conversion.h"
#include "network/network_builder.h"
#include "network/network_context.h"
#include "network/network_model.h"
#include "network/product_reader.h"
#include "network/speed_tables.h"
#include "network/turn_restrictions.h"
#include "network/vehicle_restrictions.h"
#include "outputs/network_output.h"

#include <memory>

namespace hexmoor
{
// Everything one run's network creates, owned here and released together when the run ends,
// also after a failure (the output then rolls back: no half-written layer or load is left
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
    // The output of Settings.outputFormat, from the start of the stages; rolled back unless
    // finished.
    std::unique_ptr<TNetworkOutput> Output;
};

// What the stages wrote: the output's report (the format written, the load of a database).
struct TStagesResult : TOutputReport
{
    bool LayerFull = false; // only part of the data fitted the format
};

// Runs the stages of a conversion over Context with Product, in their fixed order (see
// product_reader.h): the output is made (a database output connects), the product's tables, the
// layer, the links, then "turns.txt", and the output finishes (a database output loads the
// vertices and the turn restrictions and commits). Throws ERunCancelled when Context.Cancel is
// requested (the product reader stops at its next feature, the database load at its next record,
// and its transaction is rolled back).
TStagesResult RunStages(ConversionContext& Context, TProductReader& Product);
} // namespace hexmoor
