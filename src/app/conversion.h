// SPDX-License-Identifier: MIT
// One conversion run, as the front ends see it: the settings in, the log and progress out, the
// summary of what was written. The stages and their wiring are the application's own business.
#pragma once

#include "app/settings.h"
#include "network/log_sink.h"
#include "network/record_counts.h"

#include <cstdint>
#include <stdexcept>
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

// A failure while a product file was being read; the message starts with the file's path.
class EInputFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where a run stands, for a front end's progress display.
struct TProgress
{
    std::string_view Stage;       // "road links", ...
    std::int32_t FileIndex = 0;   // 1-based number of the file being read
    std::int32_t FileCount = 0;   // files of the stage
    std::uint64_t BytesDone = 0;  // decompressed bytes of the stage's files read so far
    std::uint64_t BytesTotal = 0; // recorded uncompressed sizes of the stage's files (a hint)
};

class TProgressSink
{
public:
    virtual ~TProgressSink() = default;
    virtual void OnProgress(const TProgress& Progress) = 0;
};

// What a successful run wrote.
struct TConversionSummary
{
    TLinkRecordCounts Records;         // records written per link kind
    std::int32_t TurnLinesWritten = 0; // lines of "turns.txt"
    // Road and ferry links delivered again in another theme (a Roads and a RAMI order), skipped.
    std::int32_t DuplicateLinksSkipped = 0;
    // Vehicle restrictions none of whose road links was written (deleted, filtered out, absent).
    std::int32_t RestrictionsWithoutRecord = 0;
    // Warnings the run reported through its log's OnWarning (an option the input could not meet,
    // a duplicated link).
    std::int32_t Warnings = 0;
    bool LayerFull = false; // only part of the data fitted the format
    TLayerFormat RequestedFormat = TLayerFormat::TAB;
    TLayerFormat WrittenFormat = TLayerFormat::TAB; // MIF where TAB was asked and no MapInfo
                                                    // library is present
    std::vector<std::string> OutputFiles;           // names written into the output folder, sorted
    // pgRouting: the server written to (host:port, database, user), the vertices and rows of
    // turn_restrictions loaded, and the lines of "turns.txt" that no row could express.
    std::string Database;
    std::int64_t Vertices = 0;
    std::int64_t RestrictionRows = 0;
    std::int32_t TurnsNotExpressed = 0;
    double ElapsedSeconds = 0;
};

// "the layer was written as TAB", or "the layer was written as MIF (no MapInfo library found)"
// when the run fell back from TAB.
std::string WrittenFormatMessage(const TConversionSummary& Summary);

// Runs one conversion to its end. Log lines: the start date and time, the path of every file
// just before it is read, "Writing turn restrictions" (when turns are on), the end date and time.
// Output is written into a hidden staging folder inside the output folder and moved into the
// output folder only when the run succeeds; a failed run leaves the output folder as it was.
// Every failure other than a full layer propagates as an exception whose message names the file
// concerned; the summary's LayerFull reports the full layer. An outputFormat that is no
// TLayerFormat is refused with std::invalid_argument before anything is read or written.
// Warnings go to Log.OnWarning and are counted in the summary.
TConversionSummary RunConversion(ConversionSettings Settings, LogSink& Log,
                                 TProgressSink* Progress = nullptr);

// The local date and time as the log writes it: the locale's date, a blank, its time.
std::string LogDateTime();
} // namespace hexmoor
