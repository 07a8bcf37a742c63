// SPDX-License-Identifier: MIT
// The GeoPackage output's tables beside the layer: the records' source identifiers, and the lines
// of "turns.txt", each a row of "turns" (its identifiers without their padding) with its records
// in "turn_records".
#include "outputs/geopackage_output.h"

#include "network/network_layer.h"

namespace hexmoor
{
TGeoPackageOutput::~TGeoPackageOutput()
{
    // Clears the context's pointer to this sink when the output dies with the layer still open, so
    // the context is not left pointing at a destroyed object.
    if (FContext != nullptr)
        FContext->RecordSources = nullptr;
}

void TGeoPackageOutput::DeclareLayer(TNetworkContext& Context)
{
    TFileLayerOutput::DeclareLayer(Context);
    // The column of the layer that "turns" uses to name a record: TOIDsplit in the ITN layout,
    // TOID otherwise.
    FRecordColumn = Context.Layout.Itn ? "TOIDsplit" : "TOID";
    FContext = &Context;
    Context.RecordSources = this;
}

void TGeoPackageOutput::RecordSource(std::string_view Record, std::string_view Source)
{
    // Pairs are packed into one string as record NUL source NUL, and CloseLayer reads them back
    // two at a time.
    FSources.append(Record).push_back('\0');
    FSources.append(Source).push_back('\0');
}

void TGeoPackageOutput::CloseLayer()
{
    if (FContext != nullptr)
        FContext->RecordSources = nullptr;
    FContext = nullptr;
    TFileLayerOutput::CloseLayer();
    // No source was reported, so no "identifiers" table is made.
    if (FSources.empty())
        return;
    constexpr std::string_view Columns[] = {"TOID", "osid"};
    TGeoPackageTextTable Identifiers(
        LayerFileName() + ".gpkg", "identifiers",
        "the product's row of every record of " + std::string(NetworkLayerName) +
            ": TOID as the record carries it (with its piece suffix), osid of the row",
        Columns);
    std::string_view Values[2];
    std::size_t At = 0;
    while (At < FSources.size())
    {
        for (std::string_view& Value : Values)
        {
            const std::size_t End = FSources.find('\0', At);
            // Each find stops at the NUL that ends a value, and At then moves past it.
            Value = std::string_view(FSources).substr(At, End - At);
            At = End + 1;
        }
        Identifiers.AddRow(Values);
    }
    Identifiers.Close();
    FSources.clear();
    // Releases the buffer's memory once its rows are in the table.
    FSources.shrink_to_fit();
}

void TGeoPackageOutput::StartTurns()
{
    FTurns = std::make_unique<TGeoPackageTurnTable>(LayerFileName() + ".gpkg", NetworkLayerName,
                                                    FRecordColumn);
}

void TGeoPackageOutput::TurnLine(std::int32_t Kind, std::span<const std::string> Records)
{
    FRecords.clear();
    for (const std::string& Record : Records)
        FRecords.push_back(std::string_view(Record).substr(0, Record.find_last_not_of(' ') + 1));
    FTurns->AddRow(Kind, FRecords);
}

void TGeoPackageOutput::EndTurns()
{
    FTurns->Close();
    FTurns.reset();
}
} // namespace hexmoor
