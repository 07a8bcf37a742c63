// SPDX-License-Identifier: MIT
// The one output layer of a conversion, "highways": a polyline layer in British National Grid
// whose fields follow either the normal layout (optional groups chosen by the run's options and
// inputs) or the fixed 17-field ITN-style layout.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "network/network_context.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// The layout that the options and inputs of a run call for, with its rows of the record layout
// (restrictionFormat picks the widths of the restriction fields). SpeedFieldNames are the names
// of the average-speed fields (none without an average-speed table); the ITN-style layout has
// none.
TNetworkLayout NetworkLayoutFor(const TNetworkOptions& Settings, bool RestrictionsPresent,
                                bool HasSpeedLimits,
                                const std::vector<std::string>& SpeedFieldNames);

// Number of fields the layout declares: 17 for ITN style, else 14 plus the optional groups.
std::int32_t NetworkFieldCount(const TNetworkLayout& Layout);

// StartHeader(N, otPline) and the N AddField calls of the layout's rows. ShapefileNames selects
// the ten-character dBase names ("roadClaNum", "descriTerm", "natureRoad").
void DeclareNetworkFields(const TNetworkLayout& Layout, bool ShapefileNames, TGISWriter& Writer);

// The layer's name: its files in the output folder are "highways" plus the format's extensions.
inline constexpr std::string_view NetworkLayerName = "highways";

// Declares the layer of the network on Writer, which the caller made and keeps: names it
// NetworkLayerName in the output folder, in British National Grid, texts in CodePage (0 keeps the
// writer's own), and declares its fields; ShortFieldNames selects the ten-character dBase names.
// Sets Context.Layout and Context.Layer; the network writes its records into Writer until the
// caller clears Context.Layer (after the last link stage, or after a failure) and closes or drops
// the writer.
void CreateNetworkLayer(TNetworkContext& Context, TGISWriter& Writer, bool ShortFieldNames,
                        std::uint16_t CodePage = 0);
// The same with the writer GetGISObject makes for WriterFormat, which the caller owns; its
// Format() tells the format actually written (MIF where TAB's library is missing).
std::unique_ptr<TGISWriter> CreateNetworkLayer(TNetworkContext& Context, TGISFormat WriterFormat,
                                               bool ShortFieldNames, std::uint16_t CodePage = 0);
} // namespace hexmoor
