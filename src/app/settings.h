// SPDX-License-Identifier: MIT
// The settings of one conversion run as a front end fills them, and the output formats (the table
// of outputs/output_formats.h, which front ends see through this header), character sets and
// products it can choose from.
#pragma once

#include "network/network_options.h"
#include "outputs/output_formats.h"
#include "products/product_table.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hexmoor
{
// The character sets the layer's texts can be written in. The ordinals are stored (the window's
// settings file keeps the chosen one) and are the order in which front ends list them.
enum class TOutputCharset : std::uint8_t
{
    Windows1252 = 0,
    UTF8 = 1
};

// One character set: its names and the code page the writers get. GML2 is UTF-8 whatever is
// chosen; "turns.txt" holds only ASCII.
struct TOutputCharsetInfo
{
    TOutputCharset Charset;
    std::string_view CommandName; // on the command line: "utf-8"
    std::string_view Caption;     // in the window and in messages: "UTF-8"
    std::uint16_t CodePage;       // Windows code page number: 1252, 65001
};

// Every character set in ordinal order.
std::span<const TOutputCharsetInfo> OutputCharsets();
const TOutputCharsetInfo& OutputCharsetInfo(TOutputCharset Charset);
// The character set whose command-line name is Name (letter case ignored); none when no
// character set has it.
std::optional<TOutputCharset> OutputCharsetByName(std::string_view Name);

// The ways of writing vehicle restriction values, in ordinal order (stored by the window).
struct TRestrictionFormatInfo
{
    TRestrictionFormat Format;
    std::string_view CommandName; // on the command line: "metric"
    std::string_view Caption;     // in the window: "meter & tonnes (float)"
};
std::span<const TRestrictionFormatInfo> RestrictionFormats();
const TRestrictionFormatInfo& RestrictionFormatInfo(TRestrictionFormat Format);
// The restriction format whose command-line name is Name (letter case ignored); none when no
// format has it.
std::optional<TRestrictionFormat> RestrictionFormatByName(std::string_view Name);

// The choices of average speed fields, in ordinal order (the window lists them so).
struct TAverageSpeedsInfo
{
    TAverageSpeeds Choice;
    std::string_view CommandName; // on the command line: "average"
    std::string_view Caption;     // in the window: "Average of directions"
};
std::span<const TAverageSpeedsInfo> AverageSpeedChoices();
const TAverageSpeedsInfo& AverageSpeedsInfo(TAverageSpeeds Choice);
// The choice whose command-line name is Name (letter case ignored); none when no choice has it.
std::optional<TAverageSpeeds> AverageSpeedsByName(std::string_view Name);

// Throws std::runtime_error, saying why, unless Name is a schema name the pgRouting output takes:
// 1 to 63 lower-case ASCII letters, digits and underscores, not starting with a digit (a name
// that SQL would need quoted is refused, not folded).
void CheckPgSchemaName(std::string_view Name);
// Throws std::runtime_error, saying what is wrong, unless libpq can read ConnInfo (keyword=value
// or postgresql:// form); the message names an unknown keyword but never quotes a value.
void CheckPgConnInfo(const std::string& ConnInfo);

// The settings of one run: where to read and write, the layer's format and the network options.
struct ConversionSettings : TNetworkOptions
{
    std::string inputFolder; // ends in a path separator
    TLayerFormat outputFormat = TLayerFormat::TAB;
    TOutputCharset outputCharset = TOutputCharset::Windows1252;
    TInputProduct product = TInputProduct::Detect;
    // TLayerFormat::PgRouting: the libpq connection string (may hold a password: never shown),
    // the schema that receives the tables, and whether tables of an earlier run are replaced.
    std::string pgConnInfo;
    std::string pgSchema = "hexmoor";
    bool pgOverwrite = false;
    // Write "report.html" (what the run read, wrote and dropped, with a map) beside the layer.
    bool report = false;
    // Keep a sketch of the written records for the front end to draw (TConversionSummary::Sketch).
    bool sketch = false;
};
} // namespace hexmoor
