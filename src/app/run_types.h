// SPDX-License-Identifier: MIT
// What a run hands back to the front ends and the report: the summary of what was written and the
// lines shown when the layer became full.
#pragma once

#include "app/settings.h"
#include "network/network_sketch.h"
#include "network/record_counts.h"
#include "network/run_progress.h"
#include "network/run_statistics.h"
#include "outputs/network_output.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// The two lines a front end shows when the layer became too big for its format.
inline constexpr std::string_view LayerFullLine1 =
    "The dataset is too big for the chosen fileformat.";
inline constexpr std::string_view LayerFullLine2 =
    "Only partial data has been written to disk. Please use MIF or GML2 instead.";

// What a successful run wrote.
struct TConversionSummary
{
    TLinkRecordCounts Records;         // records written per link kind
    std::int32_t TurnLinesWritten = 0; // lines of "turns.txt"
    // Road and ferry links delivered again in another theme (a Roads and a RAMI order), skipped.
    std::int32_t DuplicateLinksSkipped = 0;
    // Vehicle restrictions none of whose road links was written (deleted, filtered out, absent).
    std::int32_t RestrictionsWithoutRecord = 0;
    // Rows of the NGD speed table whose osid is no road link's.
    std::int32_t SpeedRowsWithoutLink = 0;
    TInputProduct Product = TInputProduct::Highways; // the product read
    // Warnings the run reported through its log's OnWarning (an option the input could not meet,
    // a duplicated link).
    std::int32_t Warnings = 0;
    std::vector<std::string> WarningTexts; // their texts, in the order given
    // Characters of names and other texts that the layer's code page cannot hold (Welsh w and y
    // with circumflex in Windows-1252), written as "?", and the records holding them.
    std::int64_t ReplacedCharacters = 0;
    std::int32_t RecordsWithReplacedCharacters = 0;
    bool LayerFull = false; // only part of the data fitted the format
    TLayerFormat RequestedFormat = TLayerFormat::TAB;
    TLayerFormat WrittenFormat = TLayerFormat::TAB; // MIF where TAB was asked and no MapInfo
                                                    // library is present
    // Why WrittenFormat is not RequestedFormat: the MapInfo module tried and the loader's reason.
    std::string FallbackReason;
    std::vector<std::string> OutputFiles; // names written into the output folder, sorted
    // pgRouting: the server written to (host:port, database, user), the vertices and rows of
    // turn_restrictions loaded, and the lines of "turns.txt" that no row could express.
    std::string Database;
    std::int64_t Vertices = 0;
    std::int64_t RestrictionRows = 0;
    std::int32_t TurnsNotExpressed = 0;
    // OSM: the nodes, ways and restriction relations written and PROJ's transformation.
    TOsmWrite Osm;
    double ElapsedSeconds = 0;
    // The written records and the marks of the map, when the settings asked for a sketch or a
    // report; null otherwise.
    std::shared_ptr<const TNetworkSketch> Sketch;
    // The report's path in the output folder when one was written, else "".
    std::string ReportFile;
    // What the run read, wrote and left out, per feature type, stage and reason; the
    // connectivity and the speed table coverage only when a report was asked for.
    TRunStatistics Statistics;
};

// "the layer was written as TAB", or, when the run fell back from TAB, "the layer was written as
// MIF: TAB was asked for, but " and the FallbackReason. A run that falls back also reports this
// text as a warning.
std::string WrittenFormatMessage(const TConversionSummary& Summary);

// The closing summary both front ends show: "28 path, 19 connecting, 245 road and 2 ferry link
// records and 11 turn restrictions (12 lines of turns.txt) written in 0.3 s", the turn
// restrictions only when Turns was on, then what the layer does not carry ("; 3 turn
// restrictions purged", "; 19 duplicate links skipped", "; 1 vehicle restriction on no written
// road link"), a database load ("; loaded into ...: 520 vertices, 13 rows of turn_restrictions
// for 12 lines of turns.txt") and ", N warnings" when there were any. The seconds are written
// with "." whatever the locale. The report and the summary file use the same words.
std::string SummaryLine(const TConversionSummary& Summary, bool Turns);

// "1 character", "2 duplicate links": Count and the noun, with an "s" unless Count is 1.
std::string Counted(std::int64_t Count, const std::string& Noun);
} // namespace hexmoor
