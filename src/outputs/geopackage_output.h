// SPDX-License-Identifier: MIT
// The GeoPackage output: the layer in "highways.gpkg" and, beside it in the same file, the lines
// of "turns.txt" as the attribute table "turns" (TGeoPackageTurnTable).
#pragma once

#include "giswriter/kelvo_giswriter_gpkg.h"
#include "outputs/file_layer_output.h"

#include <memory>
#include <span>
#include <string>

namespace hexmoor
{
class TGeoPackageOutput final : public TFileLayerOutput
{
public:
    using TFileLayerOutput::TFileLayerOutput;

    // Opens the closed layer's file and creates the "turns" table.
    void StartTurns() override;
    // A row of "turns": the record identifiers without the blanks that pad them in the file,
    // separated by one blank.
    void TurnLine(std::int32_t Kind, std::span<const std::string> Records) override;
    // Commits the rows and closes the file.
    void EndTurns() override;

private:
    std::unique_ptr<TGeoPackageTurnTable> FTurns; // from StartTurns to EndTurns
    std::string FRecords;                         // reused
};
} // namespace hexmoor
