// SPDX-License-Identifier: MIT
// The GeoPackage output's lines of "turns.txt", each a row of the "turns" table (its identifiers
// without their padding).
#include "outputs/geopackage_output.h"

namespace hexmoor
{
void TGeoPackageOutput::StartTurns()
{
    FTurns = std::make_unique<TGeoPackageTurnTable>(LayerFileName() + ".gpkg");
}

void TGeoPackageOutput::TurnLine(std::int32_t Kind, std::span<const std::string> Records)
{
    FRecords.clear();
    for (const std::string& Record : Records)
    {
        if (!FRecords.empty())
            FRecords.push_back(' ');
        FRecords.append(Record, 0, Record.find_last_not_of(' ') + 1);
    }
    FTurns->AddRow(Kind, FRecords);
}

void TGeoPackageOutput::EndTurns()
{
    FTurns->Close();
    FTurns.reset();
}
} // namespace hexmoor
