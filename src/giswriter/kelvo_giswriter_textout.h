// SPDX-License-Identifier: MIT
// Shared ending of the text outputs of the CSV, KML and GPX writers.
#pragma once

#include "support/kelvo_textfilewriter.h"

#include <memory>
#include <string_view>

namespace hexmoor
{
// Writes Trailer exactly as given, then flushes and closes the file, throwing EWriteError when
// the flush fails. The writer gives up ownership first, so a failed close is not repeated by a
// later Close or the destructor. Nothing happens when the output was never created.
inline void FinishTextOutput(std::unique_ptr<TTextFileWriter>& Output, std::string_view Trailer)
{
    const std::unique_ptr<TTextFileWriter> Out = std::move(Output);
    if (!Out)
        return;
    Out->write(Trailer);
    Out->Close();
}
} // namespace hexmoor
