// SPDX-License-Identifier: MIT
// "turns.txt": the turn restrictions that survive against the network actually written, their
// road links named by the identifiers of the records that carry them.
//
// File layout (system code page, CR LF, no header), all lines of each list in this order:
//   "0 " + link1 + " " + link2 + " -1"        prohibited turn between two links
//   "5 " + (link + " ") for every link + "-1"  prohibited sequence over three or more links
//   "3 " + link1 + " " + link2 + " -1"        mandatory turn (further links are not written)
//
// Naming: a road link written whole keeps its identifier (followed by two blanks when path links
// are converted, so that it is as long as an identifier with a one-digit piece suffix); a link
// written in pieces is named by the piece that touches the junction with its neighbour in the
// restriction, or, for a middle link, by all its pieces in the order of travel. A closed link
// touches the junction with its first and its last piece: a prohibition then gets one line for
// each of them (the piece the general rule picks first); a mandatory turn keeps the single line
// of the general rule.
#pragma once

#include "network/network_context.h"
#include "network/turn_restrictions.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hexmoor
{
// Removes every restriction that names a link without recorded ends (a link that was not
// written as a road link), walking from the last restriction to the first. Purged (optional)
// receives each removed one, of kind Kind, with the first link it names that has no ends.
void PurgeTurnRestrictions(TTurnList& List, const TLinkEnds& LinkEnds,
                           std::vector<TPurgedTurn>* Purged = nullptr, std::string_view Kind = {});

// The translations of one purged restriction R (every link in LinkEnds, at least two links):
// one sequence of record identifiers, or, for a prohibition whose first or last link is closed
// and written in pieces, one per combination of the pieces that touch the junction. PadWhole
// appends the two blanks to links written whole.
std::vector<TStringList> TranslateTurnRestriction(const TStringList& R, const TLinkEnds& LinkEnds,
                                                  bool PadWhole, bool Prohibition);

// Receives every line of "turns.txt" as it is written: its kind (0, 5 or 3) and the record
// identifiers it names, in the order of the line (a padded identifier keeps its blanks).
class TTurnLineSink
{
public:
    virtual ~TTurnLineSink() = default;
    virtual void TurnLine(std::int32_t Kind, std::span<const std::string> Records) = 0;
    // Right after the line of a mandatory turn (kind 3, which names its first two records only):
    // every record of the turn in the order of travel, for a sink that can express them all.
    virtual void MandatoryTurnRecords(std::span<const std::string> /*Records*/) {}
    // Right after each line (and its mandatory turn records): whom and when the restriction it
    // comes from binds.
    virtual void TurnQualifiers(const TTurnQualifiers& /*Qualifiers*/) {}
};

// The output stage: logs "Writing turn restrictions", purges the three lists of Turns, translates
// them and writes Context.Settings.outputFolder + "turns.txt" (created or overwritten), handing
// every line to Lines as well when given. Sets Context.TurnLinesWritten and the turn counts of
// Context.Statistics; with a sketch, marks where each written restriction's first two links
// meet, and a purged one beside the link of it that was written next to the missing one. Throws
// when the file cannot be created or written.
void WriteTurns(TNetworkContext& Context, TTurnRestrictionData& Turns,
                TTurnLineSink* Lines = nullptr);
} // namespace hexmoor
