// SPDX-License-Identifier: MIT
// The texts the front ends and the report make of a run's summary.
#include "app/run_types.h"

#include <charconv>

namespace hexmoor
{
std::string Counted(std::int64_t Count, const std::string& Noun)
{
    return std::to_string(Count) + " " + Noun + (Count == 1 ? "" : "s");
}

std::string WrittenFormatMessage(const TConversionSummary& Summary)
{
    std::string Message =
        "the layer was written as " + std::string(LayerFormatInfo(Summary.WrittenFormat).Caption);
    if (Summary.WrittenFormat != Summary.RequestedFormat)
        Message += ": " + std::string(LayerFormatInfo(Summary.RequestedFormat).Caption) +
                   " was asked for, but " +
                   (Summary.FallbackReason.empty() ? std::string("its library is missing")
                                                   : Summary.FallbackReason);
    return Message;
}

std::string SummaryLine(const TConversionSummary& Summary, bool Turns)
{
    const TRunStatistics& S = Summary.Statistics;
    std::string Line = std::to_string(Summary.Records.Path) + " path, " +
                       std::to_string(Summary.Records.Connecting) + " connecting, " +
                       std::to_string(Summary.Records.Road) + " road and " +
                       std::to_string(Summary.Records.Ferry) + " ferry link records";
    // Turn restrictions and the lines of "turns.txt" they became (a closed link written in
    // pieces may give a restriction two lines).
    if (Turns)
        Line += " and " + Counted(S.TurnRestrictionsWritten, "turn restriction") + " (" +
                Counted(Summary.TurnLinesWritten, "line") + " of turns.txt)";
    // The window runs under the user's locale, where printf would write "0,3".
    char Seconds[32];
    const auto Written = std::to_chars(Seconds, Seconds + sizeof Seconds, Summary.ElapsedSeconds,
                                       std::chars_format::fixed, 1);
    Line += " written in " + std::string(Seconds, Written.ptr) + " s";
    // What the product delivered but the layer does not carry, said only when there is some:
    // turn restrictions naming a link the layer lacks, links delivered in two themes (a Roads
    // and a RAMI order) and written once, restrictions whose road links were all left out.
    const auto Purged = static_cast<std::int64_t>(S.PurgedTurns.size());
    if (Turns && Purged > 0)
        Line += "; " + Counted(Purged, "turn restriction") + " purged";
    if (Summary.DuplicateLinksSkipped > 0)
        Line += "; " + Counted(Summary.DuplicateLinksSkipped, "duplicate link") + " skipped";
    if (Summary.SpeedRowsWithoutLink > 0)
        Line += "; " + Counted(Summary.SpeedRowsWithoutLink, "speed row") + " of no road link";
    if (Summary.RestrictionsWithoutRecord > 0)
        Line += "; " + Counted(Summary.RestrictionsWithoutRecord, "vehicle restriction") +
                " on no written road link";
    // A line of "turns.txt" is a row of turn_restrictions, but a mandatory turn is a row for
    // each other exit of its junction and a line whose records do not meet at a vertex is none.
    if (!Summary.Database.empty())
    {
        Line += "; loaded into " + Summary.Database + ": " + std::to_string(Summary.Vertices) +
                (Summary.Vertices == 1 ? " vertex, " : " vertices, ") +
                Counted(Summary.RestrictionRows, "row") + " of turn_restrictions";
        if (Turns)
            Line += " for " + Counted(Summary.TurnLinesWritten, "line") + " of turns.txt";
        if (Summary.TurnsNotExpressed > 0)
            Line += ", " + Counted(Summary.TurnsNotExpressed, "line") +
                    " of turns.txt that no row can express";
    }
    if (Summary.Osm.Ways > 0)
    {
        Line += "; OSM: " + Counted(Summary.Osm.Nodes, "node") + ", " +
                Counted(Summary.Osm.Ways, "way") + ", " +
                Counted(Summary.Osm.Relations, "restriction relation");
        if (Summary.Osm.TurnsNotExpressed > 0)
            Line += ", " + Counted(Summary.Osm.TurnsNotExpressed, "turn restriction") +
                    " that no relation can express";
        if (Summary.Osm.VehicleWordsLeftOut + Summary.Osm.TimeIntervalsLeftOut > 0)
            Line += ", " + Counted(Summary.Osm.VehicleWordsLeftOut, "vehicle type") + " and " +
                    Counted(Summary.Osm.TimeIntervalsLeftOut, "time interval") +
                    " of restrictions left out";
    }
    if (Summary.Warnings > 0)
        Line += ", " + Counted(Summary.Warnings, "warning");
    return Line;
}
} // namespace hexmoor
