// SPDX-License-Identifier: MIT
// The names of the reading stages, as a reader's progress shows them.
#include "network/product_reader.h"

namespace hexmoor
{
std::string_view StageName(TStage Stage)
{
    switch (Stage)
    {
    case TStage::VehicleRestrictions:
        return "vehicle restrictions";
    case TStage::ConnectingNodes:
        return "connecting nodes";
    case TStage::TurnRestrictions:
        return "turn restrictions";
    case TStage::PathLinks:
        return "path links";
    case TStage::ConnectingLinks:
        return "connecting links";
    case TStage::RoadLinks:
        return "road links";
    case TStage::FerryLinks:
        break;
    }
    return "ferry links";
}
} // namespace hexmoor
