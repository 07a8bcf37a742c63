// SPDX-License-Identifier: MIT
// The memory report: the request read from the environment, its lines, and the figures of the
// network's structures.
#include "network/memory_report.h"

#include "network/network_context.h"
#include "network/speed_tables.h"
#include "network/turn_restrictions.h"
#include "network/vehicle_restrictions.h"

#include <cstdlib>

namespace hexmoor
{
// Only the exact value 1 turns the report on; an unset variable, an empty value, or one such as 01
// or true leaves it off.
bool TMemoryReport::Requested()
{
    const char* Value = std::getenv("HEXMOOR_MEMORY_REPORT");
    return Value != nullptr && std::string_view(Value) == "1";
}

// Looks the name up linearly and case-sensitively. On a match, a larger byte count replaces both
// figures, while an equal or smaller one keeps the stored entry count too. New names go at the
// end, which gives the order Text writes.
void TMemoryReport::Note(std::string_view Name, std::size_t Bytes, std::size_t Entries)
{
    for (TFigure& Figure : FFigures)
        if (Figure.Name == Name)
        {
            if (Bytes > Figure.Bytes)
                Figure = TFigure{Figure.Name, Bytes, Entries};
            return;
        }
    FFigures.push_back(TFigure{std::string(Name), Bytes, Entries});
}

void TMemoryReport::Merge(const TMemoryReport& Other)
{
    // Goes through Note, so a name both reports hold keeps the larger byte figure, not their sum.
    for (const TFigure& Figure : Other.FFigures)
        Note(Figure.Name, Figure.Bytes, Figure.Entries);
}

std::string TMemoryReport::Text() const
{
    std::string Text;
    // The total sums bytes only; an empty report still writes the total line, with 0 bytes.
    std::size_t Total = 0;
    for (const TFigure& Figure : FFigures)
    {
        Text += "hexmoor: memory: " + Figure.Name + ": " + std::to_string(Figure.Bytes) +
                " bytes, " + std::to_string(Figure.Entries) + " entries\n";
        Total += Figure.Bytes;
    }
    Text += "hexmoor: memory: total: " + std::to_string(Total) + " bytes\n";
    return Text;
}

void NoteNetworkMemory(const TNetworkContext& Context, TMemoryReport& Report)
{
    Report.Note("split points", Context.SplitList.MemoryBytes(), Context.SplitList.PointCount());
    Report.Note("link ends named by turns", Context.LinkEnds.MemoryBytes(),
                Context.LinkEnds.Size());
    const TTurnRestrictionData& Turns = Context.Turns;
    Report.Note("connecting nodes", Turns.NodeMemoryBytes(), Turns.NodeCount());
    Report.Note("links named by turns", Turns.TurnLinkMemoryBytes(), Turns.TurnLinkCount());
    // The three lists share one figure made of their added bytes and added counts.
    Report.Note("turn restriction lists",
                Turns.NoTurnPairs.MemoryBytes() + Turns.NoTurnSequences.MemoryBytes() +
                    Turns.MandatoryTurns.MemoryBytes(),
                static_cast<std::size_t>(Turns.NoTurnPairs.Count() + Turns.NoTurnSequences.Count() +
                                         Turns.MandatoryTurns.Count()));
    Report.Note("vehicle restrictions", Context.Restrictions.MemoryBytes(),
                Context.Restrictions.LinkCount());
    Report.Note("speed tables", Context.Speeds.MemoryBytes(), Context.Speeds.LinkCount());
}
} // namespace hexmoor
