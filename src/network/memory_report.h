// SPDX-License-Identifier: MIT
// The bytes the network state of a run holds, structure by structure: a figure for tuning, asked
// for with HEXMOOR_MEMORY_REPORT=1 in the environment, which makes the run write one line per
// structure to standard error at its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
struct TNetworkContext;

class TMemoryReport
{
public:
    // True when the environment asks for the report (HEXMOOR_MEMORY_REPORT=1).
    static bool Requested();

    // Notes that structure Name holds Bytes for Entries entries. A structure noted more than once
    // (before it is released, or once per stage) keeps its largest figure.
    void Note(std::string_view Name, std::size_t Bytes, std::size_t Entries);
    // Notes every figure of Other.
    void Merge(const TMemoryReport& Other);

    // One line per structure in the order first noted, then the total:
    //   "hexmoor: memory: speed tables: 6553600 bytes, 200000 entries"
    //   "hexmoor: memory: total: 7012345 bytes"
    std::string Text() const;

private:
    struct TFigure
    {
        std::string Name;
        std::size_t Bytes = 0;
        std::size_t Entries = 0;
    };
    std::vector<TFigure> FFigures;
};

// Notes the tables of Context: split points, link ends, connecting nodes, links named by turns,
// turn restriction lists, vehicle restrictions and (until they are released) speed tables.
void NoteNetworkMemory(const TNetworkContext& Context, TMemoryReport& Report);
} // namespace hexmoor
