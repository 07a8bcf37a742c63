// SPDX-License-Identifier: MIT
// One conversion run, as the front ends see it: the settings in, the log and progress out, the
// summary of what was written. The stages and their wiring are the application's own business.
#pragma once

#include "app/settings.h"
#include "network/log_sink.h"
#include "network/network_sketch.h"
#include "network/record_counts.h"
#include "network/run_cancel.h"
#include "network/run_statistics.h"

#include <cstdint>
#include <memory>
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

// Memory ran out; the message says so and names the file being read at the time: "out of memory
// while reading <path>".
class EOutOfMemory : public std::runtime_error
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
    // Rows of the NGD speed table whose osid is no road link's.
    std::int32_t SpeedRowsWithoutLink = 0;
    TInputProduct Product = TInputProduct::Highways; // the product read
    // Warnings the run reported through its log's OnWarning (an option the input could not meet,
    // a duplicated link).
    std::int32_t Warnings = 0;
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

// The closing summary both front ends show: "28 path, 20 connecting, 242 road and 2 ferry link
// records, 15 turn restrictions written in 0.3 s", the turn restrictions only when Turns was on,
// then what the layer does not carry ("; 19 duplicate links skipped", "; 1 vehicle restriction
// on no written road link") and ", N warnings" when there were any. The seconds are written with
// "." whatever the locale.
std::string SummaryLine(const TConversionSummary& Summary, bool Turns);

// Runs one conversion to its end, reading the product ResolveProduct names. An NGD run also
// writes "identifiers.csv" (see ngd_reader.h); a Highways run retires one of an earlier run. Log
// lines: the start date and time, the path of every file just before it is read, "Writing turn
// restrictions" (when turns are on), the end date and time. Output is written into a hidden staging
// folder inside the output folder and moved into the output folder only when the run succeeds; a
// failed run leaves the output folder as it was. Every failure other than a full layer propagates
// as an exception whose message names the file concerned; the summary's LayerFull reports the full
// layer. An outputFormat that is no TLayerFormat, or an outputCharset that is no TOutputCharset, is
// refused with std::invalid_argument before anything is read or written; so is TAB in UTF-8 when
// the MapInfo module cannot write it (EGISWriterError). Warnings go to Log.OnWarning and are
// counted in the summary: a layer written in another format than asked for is one, texts the code
// page could not hold give one at the end of the run. Cancel (optional) may be requested from
// another thread or a signal handler while the run goes on: the run then stops at its next feature
// or record, before the output is published, and throws ERunCancelled, leaving the output folder as
// it was (as any failure does). With Settings.report the run also writes "report.html" (see
// run_report.h) beside the layer, staged and published with it ("turns.txt"'s folder for
// pgRouting), and names it in ReportFile.
TConversionSummary RunConversion(ConversionSettings Settings, LogSink& Log,
                                 TProgressSink* Progress = nullptr,
                                 const TCancelToken* Cancel = nullptr);

// The products InputFolder holds: Highways when it or a change folder "COU..." holds "*.gml.gz"
// files, NGD when it holds tables "trn_*.gpkg" or "trn_*.csv". In ordinal order.
std::vector<TInputProduct> ProductsInFolder(const std::string& InputFolder);
// The product a run with Settings reads: Settings.product unless it is Detect; else the one the
// input folder holds, Highways when it holds neither (its reader then names what it looked for).
// Throws EInputFileError naming the folder when it holds both and Settings do not choose.
TInputProduct ResolveProduct(const ConversionSettings& Settings);

// The options a product in a folder cannot fill, each with the reason (empty when the folder's
// files can fill it), as far as the files' presence and the road link table's columns tell; a
// front end greys these options. Nothing is read beyond a table's header.
struct TUnfillableOptions
{
    std::string SpeedLimits;
    std::string AverageSpeeds;
    std::string CycleFacility;
    std::string Turns;
};
// What InputFolder's files of Product (Highways or Ngd) cannot fill. A folder the run would
// refuse (no road link table, a table twice, a file that is no table) leaves every option
// fillable: the run names the fault.
TUnfillableOptions UnfillableOptions(const std::string& InputFolder, TInputProduct Product);

// The local date and time as the log writes it: the locale's date, a blank, its time.
std::string LogDateTime();
} // namespace hexmoor
