// SPDX-License-Identifier: MIT
// One conversion run: the stages in their fixed order over one input folder, writing the
// "highways" layer and "turns.txt" into the output folder.
#pragma once

#include "app/decompress_stream.h"
#include "app/input_files.h"
#include "giswriter/kelvo_giswriter.h"
#include "network/conversion_settings.h"
#include "network/gml_walk.h"
#include "network/link_readers.h"
#include "network/log_sink.h"
#include "network/network_context.h"
#include "network/network_model.h"
#include "network/speed_tables.h"
#include "network/turn_restriction_reader.h"
#include "network/vehicle_restrictions.h"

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

// A failure while a product file was being walked; the message starts with the file's path.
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
    TLinkRecordCounts Records;            // records written per link kind
    std::int32_t TurnLinesWritten = 0;    // lines of "turns.txt"
    bool LayerFull = false;               // only part of the data fitted the format
    std::vector<std::string> OutputFiles; // names written into the output folder, sorted
    double ElapsedSeconds = 0;
};

// Everything one run creates, owned here and released together when the run ends, also after a
// failure (a layer still open is then dropped, so no half-written layer is left behind).
class ConversionContext
{
public:
    ConversionContext(const ConversionSettings& ASettings, LogSink& ALog);
    ~ConversionContext();
    ConversionContext(const ConversionContext&) = delete;
    ConversionContext& operator=(const ConversionContext&) = delete;

    ConversionSettings Settings; // the run's own copy; operationalStates sorted
    LogSink& Log;
    std::int32_t ChangeFolderCount = 0;
    std::vector<std::string> FileList; // files of the current stage, in processing order
    TSupersededIds SupersededIds;
    // Vehicle restrictions are keyed by the road link they belong to; a re-measured or withdrawn
    // restriction must not hide that road link from the road-link stage, so they keep their own
    // set.
    TSupersededIds RestrictionSupersededIds;
    TByteBuffer Buffer;       // decompressed bytes of a file held whole (tools and tests)
    TGmlDocument Document;    // parsed in place from Buffer
    TDecompressStream Stream; // the current file, decompressed on a second thread
    TXmlPullReader Xml;       // the current file's nodes, read from Stream as the walk goes
    TWalkState Walk;
    TLinkGeometry Geometry;
    TVehicleRestrictions Restrictions;
    TTurnRestrictionData Turns; // NodeToRoadLink and the turn restriction lists
    TSpeedTables Speeds;
    TSplitList SplitList;
    TLinkEnds LinkEnds;
    TNetworkContext Network;
    std::unique_ptr<TGISWriter> Writer; // the "highways" layer while it is being written
};

// Runs one conversion to its end. Log lines: the start date and time, the path of every file
// just before it is read, "Writing turn restrictions" (when turns are on), the end date and time.
// Output is written into a hidden staging folder inside the output folder and moved into the
// output folder only when the run succeeds; a failed run leaves the output folder as it was.
// Every failure other than a full layer propagates as an exception whose message names the file
// concerned; the summary's LayerFull reports the full layer. An outputFormat outside 0..3 is
// refused with std::invalid_argument before anything is read or written.
TConversionSummary RunConversion(ConversionSettings Settings, LogSink& Log,
                                 TProgressSink* Progress = nullptr);

// The local date and time as the log writes it: the locale's date, a blank, its time.
std::string LogDateTime();
} // namespace hexmoor
