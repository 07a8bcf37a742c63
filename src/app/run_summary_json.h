// SPDX-License-Identifier: MIT
// The closing summary and the counts of a run as JSON, for scripts: the report's numbers under
// the names the summary and the report use, and the file written whole or not at all.
#pragma once

#include "app/run_types.h"

#include <string>
#include <string_view>

namespace hexmoor
{
// The JSON object of a run that wrote its output: "status" "succeeded" (ExitStatus 0) or
// "layer full" (the layer became too big for its format), "exit_status", "summary" (the closing
// summary line), the product and formats, and the counts: records, features, turn restrictions,
// the database load, vehicle restrictions, what was skipped, the connectivity (with a report),
// warnings and the files written. Turns: the run wrote turn restrictions ("turn_restrictions"
// is null otherwise).
std::string SummaryJson(const TConversionSummary& Summary, bool Turns, int ExitStatus);

// The JSON object of a run that ended without output: "status" "interrupted" (ExitStatus 128 and
// more) or "failed", "exit_status" and "error", the message the run ended with.
std::string FailedRunJson(int ExitStatus, std::string_view Message);

// Writes Json into Path whole or not at all: into a new file beside it that then replaces Path.
// Throws EWriteError naming Path and the reason when it cannot.
void WriteSummaryJson(const std::string& Path, const std::string& Json);
} // namespace hexmoor
