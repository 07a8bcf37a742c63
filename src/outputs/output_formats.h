// SPDX-License-Identifier: MIT
// The table of output formats: one row per format owns its names, the creator of its output, the
// files it writes, its fallback and where it is offered. A new format is one row here and one
// TNetworkOutput class.
#pragma once

#include "giswriter/kelvo_giswriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
class LogSink;
class TCancelToken;
class TNetworkOutput;
struct TOutputOptions;

// The formats of the "highways" layer. The ordinals are stored (the window's settings file keeps
// the chosen one) and are the order in which front ends list the formats.
enum class TLayerFormat : std::uint8_t
{
    MIF = 0,
    SHP = 1,
    TAB = 2,
    GML2 = 3,
    GPKG = 4,
    Osm = 5,      // OpenStreetMap PBF
    OsmXml = 6,   // OpenStreetMap XML
    PgRouting = 7 // a routable network in a PostgreSQL database, not a file
};

// How a format keeps the characters that a code page cannot hold.
enum class TUtf8Text : std::uint8_t
{
    OnRequest,  // in UTF-8 when the run's character set is UTF-8 (--charset utf-8)
    WithModule, // the same, where the format's library can declare UTF-8 (TAB's MapInfo module)
    Always      // always UTF-8, whatever the run's character set
};

struct TLayerFormatInfo;
// Makes the output of Format for one run; Cancel (optional) stops a long load.
using TOutputCreator = std::unique_ptr<TNetworkOutput> (*)(const TLayerFormatInfo& Format,
                                                           const TOutputOptions& Options,
                                                           LogSink& Log,
                                                           const TCancelToken* Cancel);
// Refuses, before anything is read, a run that the format cannot write with Options.
using TOutputCheck = void (*)(const TOutputOptions& Options);

// One output format: everything a front end or the run needs to know of it.
struct TLayerFormatInfo
{
    TLayerFormat Format;
    std::string_view CommandName; // on the command line: "mif"
    std::string_view Caption;     // in the window and in messages: "MIF"
    TOutputCreator Create;
    TGISFormat WriterFormat; // the writer of its layer, where GetGISObject makes it
    // The extensions of the layer's files in the output folder ("highways" + each); none for a
    // database.
    std::span<const std::string_view> Extensions;
    // The format written instead when the writer's library is missing (TAB: MIF), if any.
    std::optional<TLayerFormat> Fallback;
    bool ShortFieldNames; // field names cut to ten characters (dBase)
    bool InWindow;        // the window offers it (a database with its connection dialog)
    bool DatabaseOutput;  // written into a database whose connection string --pg gives
    TOutputCheck Check;   // null: nothing to refuse before the run
    TUtf8Text Utf8;
};

// Every format in ordinal order; the window lists the formats it offers in this order.
std::span<const TLayerFormatInfo> LayerFormats();
// The row of Format; throws std::out_of_range for a value that is no format.
const TLayerFormatInfo& LayerFormatInfo(TLayerFormat Format);
// Whether Format is one of the formats of the table.
bool IsLayerFormat(TLayerFormat Format);
// The format whose command-line name is Name (letter case ignored); none when no format has it.
std::optional<TLayerFormat> LayerFormatByName(std::string_view Name);
// The names of the files Format writes into the output folder: "highways.mif", "highways.mid".
std::vector<std::string> LayerFileNames(const TLayerFormatInfo& Format);

// The output of Format for one run (throws std::out_of_range for a value that is no format).
std::unique_ptr<TNetworkOutput> CreateNetworkOutput(TLayerFormat Format,
                                                    const TOutputOptions& Options, LogSink& Log,
                                                    const TCancelToken* Cancel = nullptr);
} // namespace hexmoor
