// SPDX-License-Identifier: MIT
// The OpenStreetMap output: the network as "highways.osm.pbf" (or "highways.osm", XML) for routing
// engines that build their graph from OSM data.
//
// One way per record (the way id is the record's ID), nodes keyed as the pgRouting output keys
// its vertices (a record end's point and grade separation level: a bridge never meets the road
// below), interior vertices never shared, the lines of "turns.txt" as restriction relations.
// Node ids: the record ends first, in order of first use, then the interior vertices in way
// order. Nodes, then ways, then relations, each in ascending id; no metadata, so the same input
// gives the same bytes. Coordinates in WGS84 through PROJ.
#pragma once

#include "network/log_sink.h"
#include "network/run_cancel.h"
#include "outputs/network_output.h"

#include <memory>
#include <span>
#include <string>

namespace hexmoor
{
class TOsmOutput final : public TNetworkOutput
{
public:
    // Chooses the coordinate transformation (throws ETransformError when PROJ has none) and logs
    // it.
    TOsmOutput(const TLayerFormatInfo& Format, const TOutputOptions& Options, LogSink& Log,
               const TCancelToken* Cancel = nullptr);
    // Removes a file that Finish did not complete. Never throws.
    ~TOsmOutput() override;

    // The layer's records are kept (tags, nodes transformed to WGS84) until Finish.
    void DeclareLayer(TNetworkContext& Context) override;
    void CloseLayer() override;

    // A line of "turns.txt", kept for Finish.
    void TurnLine(std::int32_t Kind, std::span<const std::string> Records) override;
    // A mandatory turn over more than two records is written with all of them.
    void MandatoryTurnRecords(std::span<const std::string> Records) override;
    void TurnQualifiers(const TTurnQualifiers& Qualifiers) override;

    std::string_view FinishStage() const override { return "OSM file"; }
    // Writes the file: nodes, ways, the restriction relations of the lines received. Fills
    // Report().Osm.
    void Finish() override;

    struct TImpl;

private:
    const TLayerFormatInfo& FFormat;
    std::unique_ptr<TImpl> F;
    std::unique_ptr<TGISWriter> FWriter; // the layer, from DeclareLayer to CloseLayer
};
} // namespace hexmoor
