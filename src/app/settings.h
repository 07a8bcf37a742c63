// SPDX-License-Identifier: MIT
// The settings of one conversion run as a front end fills them, and the output formats it can
// choose from.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "network/network_options.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hexmoor
{
// The formats of the "highways" layer. The ordinals are stored (the window's settings file keeps
// the chosen one) and are the order in which front ends list the formats.
enum class TLayerFormat : std::uint8_t
{
    MIF = 0,
    SHP = 1,
    TAB = 2,
    GML2 = 3,
    GPKG = 4
};

// One output format: everything a front end or the run needs to know of it.
struct TLayerFormatInfo
{
    TLayerFormat Format;
    std::string_view CommandName; // on the command line: "mif"
    std::string_view Caption;     // in the window and in messages: "MIF"
    TGISFormat WriterFormat;      // the writer that produces it
    bool ShortFieldNames;         // field names cut to ten characters (dBase)
};

// Every format in ordinal order; a new format adds one row here.
std::span<const TLayerFormatInfo> LayerFormats();
// The row of Format.
const TLayerFormatInfo& LayerFormatInfo(TLayerFormat Format);
// The format whose command-line name is Name (letter case ignored); none when no format has it.
std::optional<TLayerFormat> LayerFormatByName(std::string_view Name);
// The format whose writer is WriterFormat; none when no layer format writes it.
std::optional<TLayerFormat> LayerFormatOfWriter(TGISFormat WriterFormat);

// The settings of one run: where to read and write, the layer's format and the network options.
struct ConversionSettings : TNetworkOptions
{
    std::string inputFolder; // ends in a path separator
    TLayerFormat outputFormat = TLayerFormat::TAB;
};
} // namespace hexmoor
