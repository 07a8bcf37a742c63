// SPDX-License-Identifier: MIT
// The state that the network builder, the network layer and the turn output share during one run.
// The run's context owns every object referred to here and outlives the readers.
#pragma once

#include "network/log_sink.h"
#include "network/network_model.h"
#include "network/network_options.h"
#include "network/record_counts.h"
#include "network/record_layout.h"
#include "network/run_statistics.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
class TGISWriter;
class TVehicleRestrictions;
class TSpeedTables;
class TTurnRestrictionData;
class TNetworkSketch;
struct TLinkGeometry;

// Receives the source identity a product keeps beside a link's TOID (an NGD link's osid), for an
// output that writes it.
class TLinkIdentitySink
{
public:
    virtual ~TLinkIdentitySink() = default;
    virtual void LinkOsid(std::string_view Toid, std::string_view Osid) = 0;
};

// Which fields the "highways" layer declares; fixed for the run by CreateNetworkLayer. The flags
// say which groups the run's options and inputs call for; Fields are the rows of those groups,
// which both the declarations and the value lines of every link kind walk.
struct TNetworkLayout
{
    bool Itn = false;              // the fixed 17-field ITN-style layout; the flags below are off
    bool TextToid = false;         // TOID is a text field (pieces carry a suffix)
    bool Hierarchy = false;        // Hierarchy
    bool CycleFacility = false;    // CycleFacility
    bool Slope = false;            // Elevation, ElevationOpposite, Slope, SlopeOpposite
    bool Restrictions = false;     // vrHeight .. vrLength
    bool OperationalState = false; // OperationalState
    bool SpeedLimit = false;       // SpeedLimit
    std::vector<std::string> SpeedFieldNames; // one average-speed field per name
    std::string DefaultSpeedValues;           // ",0" per speed field: a link without speeds
    std::vector<TLayoutRow> Fields;           // the rows in force, in record order
};

struct TNetworkContext
{
    // Parameters are named A... after the members they initialise.
    TNetworkContext(const TNetworkOptions& ASettings, LogSink& ALog, TLinkGeometry& AGeometry,
                    TVehicleRestrictions& ARestrictions, const TSpeedTables& ASpeeds,
                    const TTurnRestrictionData& ATurns, TSplitList& ASplitList,
                    TLinkEnds& ALinkEnds)
        : Settings(ASettings), Log(ALog), Geometry(AGeometry), Restrictions(ARestrictions),
          Speeds(ASpeeds), Turns(ATurns), SplitList(ASplitList), LinkEnds(ALinkEnds)
    {
    }
    TNetworkContext(const TNetworkContext&) = delete;
    TNetworkContext& operator=(const TNetworkContext&) = delete;

    const TNetworkOptions& Settings;
    LogSink& Log;
    TLinkGeometry& Geometry;            // the link being flushed
    TVehicleRestrictions& Restrictions; // complete before the first link, which notes
                                        // the road links written
    const TSpeedTables& Speeds;         // complete before the layer is created
    const TTurnRestrictionData& Turns;  // connecting nodes and turn restrictions
    TSplitList& SplitList;              // filled by connecting links
    TLinkEnds& LinkEnds;                // filled by road links named by turns
    TGISWriter* Layer = nullptr;        // "highways", set by CreateNetworkLayer
    TNetworkLayout Layout;              // set by CreateNetworkLayer
    std::int32_t RecordCounter = 0;     // the ID of the last record written
    TLinkRecordCounts Counts;           // records written per link kind
    std::int32_t TurnLinesWritten = 0;  // lines of "turns.txt"
    TReplacedCharacters Replaced;       // texts the layer's code page could not hold
    TNetworkSketch* Sketch = nullptr;   // receives every record's line when a run keeps a sketch
    // What was read, written and left out, for the run's summary and report.
    TRunStatistics Statistics;
    // Receives the ends of every record when a report is asked for.
    TConnectivity* Connectivity = nullptr;
    // Receives every link's osid while an output that writes them has the layer open.
    TLinkIdentitySink* Identities = nullptr;
};
} // namespace hexmoor
