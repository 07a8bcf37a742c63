// SPDX-License-Identifier: MIT
// The run report, "report.html": one self-contained XHTML page (no scripts, no fetched fonts or
// images) that any browser opens without JavaScript. It shows the closing summary and the format
// written, a map of the written network with its legend, and charts and tables of the run's
// statistics: records per kind, road classification and form of way; features read, written and
// dropped by reason; turn and vehicle restrictions; speed table coverage; the connectivity of the
// network; the files and time of every stage.
#pragma once

#include "app/run_types.h"

#include <string>
#include <string_view>

namespace hexmoor
{
inline constexpr std::string_view RunReportFileName = "report.html";
// The width of a report's map in pixels. A raster map of this width stays well under 10 MB
// whatever the network.
inline constexpr int ReportMapWidth = 1200;

// The page for Summary (its Sketch may be null: the page then has no map). Turns: the run wrote
// turn restrictions. InputFolder names the folder read.
std::string RunReportHtml(const TConversionSummary& Summary, bool Turns,
                          std::string_view InputFolder);

// Writes the page into Path (created or replaced); throws EWriteError naming Path when it cannot.
void WriteRunReport(const std::string& Path, const TConversionSummary& Summary, bool Turns,
                    std::string_view InputFolder);
} // namespace hexmoor
