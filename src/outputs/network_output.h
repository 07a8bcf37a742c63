// SPDX-License-Identifier: MIT
// A network output: where a run's network goes (a file layer, a GeoPackage with its turns table,
// a pgRouting database), behind the one interface that the run drives.
#pragma once

#include "network/network_context.h"
#include "network/turn_output.h"
#include "outputs/output_formats.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hexmoor
{
// What the outputs need of a run's settings. Texts are UTF-8.
struct TOutputOptions
{
    std::string OutputFolder;   // receives the layer's files; ends in a path separator
    std::uint16_t CodePage = 0; // of the layer's texts, where the format lets it be chosen
    // A database output: the libpq connection string (may hold a password: never shown), the
    // schema that receives the tables, and whether tables of an earlier run are replaced.
    std::string PgConnInfo;
    std::string PgSchema;
    bool PgOverwrite = false;
};

// What a database output loaded.
struct TDatabaseLoad
{
    std::string Server; // "host:port, database d, user u"; empty when no database was written
    std::int64_t Vertices = 0;
    std::int64_t RestrictionRows = 0;   // rows of turn_restrictions
    std::int32_t TurnsNotExpressed = 0; // lines of "turns.txt" no row could express
};

// What an OSM output wrote.
struct TOsmWrite
{
    std::int64_t Nodes = 0;
    std::int64_t Ways = 0;
    std::int64_t Relations = 0;
    std::int32_t TurnsNotExpressed = 0;    // lines of "turns.txt" no relation could express
    std::int64_t VehicleWordsLeftOut = 0;  // exempted or included vehicle types with no OSM key
    std::int64_t TimeIntervalsLeftOut = 0; // time intervals not in opening-hours form
    std::string Transformation;            // PROJ's, with its stated accuracy
};

// What an output wrote.
struct TOutputReport
{
    TLayerFormat WrittenFormat = TLayerFormat::MIF; // the format asked for, or its fallback
    // Why WrittenFormat is the fallback (the library of the format asked for cannot be loaded),
    // or "".
    std::string FallbackReason;
    std::uint16_t CodePage = 0; // the code page of the layer's texts
    TDatabaseLoad Database;
    TOsmWrite Osm; // an OSM output's counts; empty for the others
};

// The run calls, in this order:
//   DeclareLayer                     once the speed tables tell the layout; the network then
//                                    writes its records into Context.Layer
//   CloseLayer                       after the last record, Context.Layer cleared
//   StartTurns, TurnLine, EndTurns   when the run writes "turns.txt": its lines as they are written
//   Finish                           last
// Each may throw; the run then ends, and destroying an output that did not finish removes what
// it wrote (an open layer is dropped, a transaction rolled back).
class TNetworkOutput : public TTurnLineSink
{
public:
    // Rolls back unless Finish ran. Never throws.
    ~TNetworkOutput() override = default;
    TNetworkOutput(const TNetworkOutput&) = delete;
    TNetworkOutput& operator=(const TNetworkOutput&) = delete;

    // Makes the layer's writer, which stays this output's, and declares the layout of Context on
    // it (CreateNetworkLayer): Context.Layer is then that writer. Fills the format, fallback and
    // code page of Report().
    virtual void DeclareLayer(TNetworkContext& Context) = 0;
    virtual void CloseLayer() = 0;

    virtual void StartTurns() {}
    void TurnLine(std::int32_t /*Kind*/, std::span<const std::string> /*Records*/) override {}
    virtual void EndTurns() {}

    // The stage of the run's statistics that Finish is timed as ("database load"); empty when
    // Finish has no stage of its own.
    virtual std::string_view FinishStage() const { return {}; }
    virtual void Finish() {}

    const TOutputReport& Report() const { return FReport; }

protected:
    TNetworkOutput() = default;

    TOutputReport FReport;
};
} // namespace hexmoor
