// SPDX-License-Identifier: MIT
// One conversion run, as the front ends see it: the settings in, the log and progress out, the
// summary of what was written. The stages and their wiring are the application's own business.
#pragma once

#include "app/run_types.h"
#include "app/settings.h"
#include "network/log_sink.h"
#include "network/run_cancel.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// Runs one conversion to its end, reading the product ResolveProduct names. A product may write
// files of its own beside the layer (an NGD run writes "identifiers.csv"); a run retires those
// the other products left beside the layer of an earlier run. Log
// lines: the start date and time, the path of every file just before it is read, "Writing turn
// restrictions" (when turns are on), the end date and time. Output is written into a hidden staging
// folder inside the output folder and moved into the output folder only when the run succeeds; a
// failed run leaves the output folder as it was. Every failure other than a full layer propagates
// as an exception whose message names the file concerned; the summary's LayerFull reports the full
// layer. An outputFormat that is no TLayerFormat, or an outputCharset that is no TOutputCharset, is
// refused with std::invalid_argument before anything is read or written; so is TAB in UTF-8 when
// the MapInfo module cannot write it (EGISWriterError). Warnings go to Log.OnWarning and are
// counted in the summary: a layer written in another format than asked for is one, texts the code
// page could not hold give one at the end of the run. Cancel (optional) may be requested from
// another thread or a signal handler while the run goes on: the run then stops at its next feature
// or record, before the output is published, and throws ERunCancelled, leaving the output folder as
// it was (as any failure does). With Settings.report the run also writes "report.html" (see
// run_report.h) beside the layer, staged and published with it ("turns.txt"'s folder for
// pgRouting), and names it in ReportFile.
TConversionSummary RunConversion(ConversionSettings Settings, LogSink& Log,
                                 TProgressSink* Progress = nullptr,
                                 const TCancelToken* Cancel = nullptr);

// The product a run with Settings reads: Settings.product unless it is Detect; else the one the
// input folder holds (ProductsInFolder), the first of the product table when it holds none (its
// reader then names what it looked for). Throws EInputFileError naming the folder when it holds
// more than one and Settings do not choose.
TInputProduct ResolveProduct(const ConversionSettings& Settings);

// The local date and time as the log writes it: the locale's date, a blank, its time.
std::string LogDateTime();
} // namespace hexmoor
