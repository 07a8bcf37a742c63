// SPDX-License-Identifier: MIT
// The GeoPackage output: the layer in "highways.gpkg" and, beside it in the same file, the lines
// of "turns.txt" as the attribute table "turns" with their records in "turn_records"
// (TGeoPackageTurnTable), and the product's row identifier of every record in "identifiers".
#pragma once

#include "giswriter/kelvo_giswriter_gpkg.h"
#include "outputs/file_layer_output.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
class TGeoPackageOutput final : public TFileLayerOutput, private TRecordSourceSink
{
public:
    using TFileLayerOutput::TFileLayerOutput;
    ~TGeoPackageOutput() override;

    // Also receives the records' source identifiers while the layer is written.
    void DeclareLayer(TNetworkContext& Context) override;
    // Closes the layer, then adds the table "identifiers" when the product named its links by
    // row identifiers of its own (NGD): one row per record, its TOID as the layer carries it
    // (with its piece suffix) and the row's osid.
    void CloseLayer() override;

    // Opens the closed layer's file and creates the tables "turns" and "turn_records".
    void StartTurns() override;
    // A row of "turns": the record identifiers without the blanks that pad them in the file.
    void TurnLine(std::int32_t Kind, std::span<const std::string> Records) override;
    // Fills "turn_records", commits the rows and closes the file.
    void EndTurns() override;

private:
    // Kept until the layer is closed (the file is the layer's writer's until then): the TOID and
    // the source identifier of every record, each followed by a NUL.
    void RecordSource(std::string_view Record, std::string_view Source) override;

    TNetworkContext* FContext = nullptr; // from DeclareLayer to CloseLayer
    std::string FRecordColumn;           // the layer's field that names a record in "turns.txt"
    std::string FSources;
    std::unique_ptr<TGeoPackageTurnTable> FTurns; // from StartTurns to EndTurns
    std::vector<std::string_view> FRecords;       // reused
};
} // namespace hexmoor
