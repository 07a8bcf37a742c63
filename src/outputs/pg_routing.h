// SPDX-License-Identifier: MIT
// The pgRouting output: the "highways" layer, its vertices and the turn restrictions loaded into
// a PostgreSQL database with PostGIS and pgRouting, in one transaction.
//
// Tables, in the schema of the run (SRID 27700, British National Grid):
//   highways           every field of the layout (names in lower case; "id" is the record's ID),
//                      geom LineString, source, target (highways_vertices.id), the costs of
//                      EdgeCosts (cost, reverse_cost; cost_s, reverse_cost_s; cost_walk,
//                      reverse_cost_walk), length_m
//   highways_vertices  id, zlevel (grade separation level), geom Point
//   turn_restrictions  id, path bigint[] (highways.id in the order of travel), cost
// Two record ends are one vertex when their coordinates and their grade separation levels
// (ZlevelFrom at the first point, ZlevelTo at the last) are equal: a bridge is no junction.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "network/log_sink.h"
#include "network/run_cancel.h"
#include "outputs/network_output.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// A failure of the database: refused connection, missing extension, a statement or COPY the
// server refused. The message names the server (host, port, database, user), never a password.
class EPgRoutingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The cost of a turn_restrictions row: taking a prohibited path costs this much more.
inline constexpr double ProhibitedTurnCost = 1e9;

// What the costs of a highways row are worked out from: its length and the values of its record.
struct TEdgeCostInput
{
    double Length = 0;                   // metres
    std::string_view RoadClassification; // empty where the layout has none
    std::string_view FormOfWay;          // FormOfWay, ITN style natureOfRoad
    std::int32_t AvoidPattern = 0;       // 1 motorway, 2 no motor vehicles
    bool Forward = true;                 // the one-way bits let vehicles go from source to target
    bool Backward = true;                // and from target to source
    double SpeedLimitMph = 0;            // 0: none
    double AverageMph = 0;               // from source to target; 0: none
    double ReverseAverageMph = 0;        // from target to source; 0: none
};

// The costs of one row, -1 where the mode may not go that way. Motor vehicles (Car: metres,
// Seconds: time) may not use a record whose AvoidPattern is 2 (paths, connecting links, foot
// ferries) or a guided busway, nor go against its one-way bits; the time is taken at the average
// speed of that direction, else the speed limit, else DefaultSpeedKmh. Walkers (metres) go both
// ways everywhere but on motorways and their slip roads (AvoidPattern 1).
struct TEdgeCosts
{
    double Car = 0, ReverseCar = 0;
    double Seconds = 0, ReverseSeconds = 0;
    double Walk = 0, ReverseWalk = 0;
};
TEdgeCosts EdgeCosts(const TEdgeCostInput& Edge);

// One row of the table of speeds assumed where a road link has neither average speeds nor a speed
// limit; an empty text matches any value. The first row that matches a record wins.
struct TDefaultSpeed
{
    std::string_view RoadClassification;
    std::string_view FormOfWay;
    double Kmh = 0;
};
std::span<const TDefaultSpeed> DefaultSpeeds();
double DefaultSpeedKmh(std::string_view RoadClassification, std::string_view FormOfWay);

// Throws EPgRoutingError, saying what is wrong, unless libpq can read ConnInfo (keyword=value or
// postgresql:// form). The message names an unknown keyword but never quotes a value, which may
// be a password.
void CheckConnectionString(const std::string& ConnInfo);

// Throws EPgRoutingError unless Name is an SQL identifier that needs no quoting: lower-case ASCII
// letters, digits and underscores, not starting with a digit, 1 to 63 bytes.
void CheckSchemaName(std::string_view Name);

// Appends Value to Out as one field of COPY's text format: backslash, tab, newline and carriage
// return escaped, NUL bytes dropped and bytes that are not UTF-8 replaced by U+FFFD.
void AppendCopyText(std::string& Out, std::string_view Value);

class TPgRoutingOutput final : public TNetworkOutput
{
public:
    // Connects with Options.PgConnInfo (libpq's PG* variables and password file apply), checks
    // the schema name, the extensions postgis and pgrouting and that the schema does not exist
    // (unless PgOverwrite), then opens the transaction, creates the schema when missing and drops
    // its three tables. Throws EPgRoutingError. Cancel (optional) is checked at every row the
    // load sends, and last before the commit: a stopped load throws ERunCancelled.
    TPgRoutingOutput(const TLayerFormatInfo& Format, const TOutputOptions& Options, LogSink& Log,
                     const TCancelToken* Cancel = nullptr);
    // Rolls back unless Finish committed (a COPY still open is aborted first), and disconnects.
    // Never throws.
    ~TPgRoutingOutput() override;

    // The writer of "highways": creates the table when its last field is declared and streams
    // every record into it with COPY; CloseLayer ends the COPY.
    void DeclareLayer(TNetworkContext& Context) override;
    void CloseLayer() override;

    // A line of "turns.txt", kept for Finish.
    void TurnLine(std::int32_t Kind, std::span<const std::string> Records) override;
    // Whom and when the last line's restriction binds: the rows of that line carry it.
    void TurnQualifiers(const TTurnQualifiers& Qualifiers) override;

    std::string_view FinishStage() const override { return "database load"; }
    // After the layer and "turns.txt": loads the vertices and the turn restrictions of the lines
    // received, creates the indexes, commits, then analyzes the tables. Fills Report().Database.
    void Finish() override;

    struct TImpl;

private:
    const TLayerFormatInfo& FFormat;
    std::unique_ptr<TImpl> F;
    std::unique_ptr<TGISWriter> FWriter; // the layer, from DeclareLayer to CloseLayer
};
} // namespace hexmoor
