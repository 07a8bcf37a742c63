// SPDX-License-Identifier: MIT
#include "network/network_layer.h"

#include "network/speed_tables.h"
#include "network/vehicle_restrictions.h"

#include <stdexcept>

namespace hexmoor
{
TGISFormat NetworkLayerFormat(std::int32_t outputFormat)
{
    switch (outputFormat)
    {
    case 0:
        return gfMIF;
    case 1:
        return gfSHP;
    case 2:
        return gfMITAB;
    case 3:
        return gfGML2;
    default:
        throw std::invalid_argument("Unknown output format " + std::to_string(outputFormat) +
                                    ": choose MIF, SHP, TAB or GML2");
    }
}

TNetworkLayout NetworkLayoutFor(const ConversionSettings& Settings, bool RestrictionsPresent,
                                bool HasSpeedLimits,
                                const std::vector<std::string>& SpeedFieldNames)
{
    TNetworkLayout Layout;
    if (Settings.itnStyle)
        Layout.Itn = true;
    else
    {
        Layout.TextToid = Settings.paths || Settings.splitLoops;
        Layout.Hierarchy = Settings.hierarchy;
        Layout.CycleFacility = Settings.cycleFacility;
        Layout.Slope = Settings.slope;
        Layout.Restrictions = RestrictionsPresent;
        Layout.OperationalState = Settings.operationalStates.size() >= 2;
        Layout.SpeedLimit = HasSpeedLimits;
        Layout.SpeedFieldNames = SpeedFieldNames;
        for (std::size_t i = 0; i < SpeedFieldNames.size(); ++i)
            Layout.DefaultSpeedValues.append(",0");
    }
    Layout.Fields = LayoutRowsFor(Layout, Settings.restrictionFormat);
    return Layout;
}

std::int32_t NetworkFieldCount(const TNetworkLayout& Layout)
{
    std::int32_t N = 0;
    for (const TLayoutRow& Row : Layout.Fields)
        N += RowFieldCount(Row, Layout);
    return N;
}

void DeclareNetworkFields(const ConversionSettings& /*Settings*/, const TNetworkLayout& Layout,
                          bool ShapefileNames, TGISWriter& Writer)
{
    Writer.StartHeader(NetworkFieldCount(Layout), otPline);
    for (const TLayoutRow& Row : Layout.Fields)
        DeclareRowFields(Row, Layout, ShapefileNames, Writer);
}

std::unique_ptr<TGISWriter> CreateNetworkLayer(TNetworkContext& Context)
{
    const ConversionSettings& Settings = Context.Settings;
    std::unique_ptr<TGISWriter> Writer =
        TGISWriter::GetGISObject(NetworkLayerFormat(Settings.outputFormat));
    Writer->FileName = Settings.outputFolder + "highways";
    Writer->CoordSys = CoordSysBNG;
    Writer->epsg = EPSG_BNG;
    Writer->PRJ = PRJ_BNG;
    Context.Layout = NetworkLayoutFor(Settings, Context.Restrictions.Present(),
                                      Context.Speeds.HasSpeedLimits(), Context.Speeds.FieldNames());
    // The dBase names of a shapefile hold at most ten characters.
    const bool ShapefileNames = Settings.outputFormat == 1;
    DeclareNetworkFields(Settings, Context.Layout, ShapefileNames, *Writer);
    Context.Layer = Writer.get();
    return Writer;
}
} // namespace hexmoor
