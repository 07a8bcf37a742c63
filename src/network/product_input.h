// SPDX-License-Identifier: MIT
// What a product reader is given besides the network and what it hands back besides the network's
// calls: the run's input, the counts only a reader knows, and the options a product's files
// cannot fill.
#pragma once

#include "network/log_sink.h"
#include "network/network_options.h"
#include "network/run_cancel.h"
#include "network/run_progress.h"

#include <cstdint>
#include <string>

namespace hexmoor
{
// One run's input to the reader of its product. The references outlive the reader.
struct TProductInput
{
    std::string InputFolder; // the product's folder; ends in a path separator
    // The run's options; outputFolder receives the files of a product's own beside the layer.
    const TNetworkOptions& Options;
    LogSink& Log;                         // the path of every file just before it is read; warnings
    TProgressSink* Progress = nullptr;    // where the run stands; null: nobody listens
    const TCancelToken* Cancel = nullptr; // stops the reading at its next feature or row
};

// What a reader counted and the network never saw, for the run's summary.
struct TProductCounts
{
    // Links delivered again in another theme of the product (a Roads and a RAMI order), skipped.
    std::int32_t DuplicateLinksSkipped = 0;
    // Speed rows naming no road link of the product.
    std::int32_t SpeedRowsWithoutLink = 0;
};

// The options a product in a folder cannot fill, each with the reason (empty when the folder's
// files can fill it), as far as the files present and their columns tell; a front end greys
// these options.
struct TUnfillableOptions
{
    std::string SpeedLimits;
    std::string AverageSpeeds;
    std::string CycleFacility;
    std::string Turns;
    // Where the speed options are read from when the folder can fill them, for a front end to
    // name: a file of the input folder ("Highways_SpeedLimits_GB.csv") or a table and its file
    // ("table trn_rami_averageandindicativespeed in trn_rami_averageandindicativespeed.gpkg").
    std::string SpeedLimitsSource;
    std::string AverageSpeedsSource;
};
} // namespace hexmoor
