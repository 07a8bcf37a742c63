// SPDX-License-Identifier: MIT
// The layout that a run's options and inputs call for, and the declaration of the layer on its
// writer.
#include "network/network_layer.h"

#include "network/speed_tables.h"
#include "network/vehicle_restrictions.h"

namespace hexmoor
{
// With itnStyle the layout is only the fixed ITN rows and every optional flag stays false;
// otherwise each group follows its own option or input. LayoutRowsFor builds the rows from the
// finished flags in both cases.
TNetworkLayout NetworkLayoutFor(const TNetworkOptions& Settings, bool RestrictionsPresent,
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
        // A single selected state (or none) leaves the OperationalState field out; it is declared
        // only when two or more states can appear.
        Layout.OperationalState = Settings.operationalStates.size() >= 2;
        Layout.SpeedLimit = HasSpeedLimits;
        Layout.SpeedFieldNames = SpeedFieldNames;
        // Appends one ",0" per speed field, so two names give ",0,0", the tail written for a link
        // without speeds.
        for (std::size_t i = 0; i < SpeedFieldNames.size(); ++i)
            Layout.DefaultSpeedValues.append(",0");
    }
    Layout.Fields = LayoutRowsFor(Layout, Settings.restrictionFormat);
    return Layout;
}

// Sums RowFieldCount over the same rows that DeclareRowFields walks, so the count handed to
// StartHeader matches the AddField calls that follow.
std::int32_t NetworkFieldCount(const TNetworkLayout& Layout)
{
    std::int32_t N = 0;
    for (const TLayoutRow& Row : Layout.Fields)
        N += RowFieldCount(Row, Layout);
    return N;
}

void DeclareNetworkFields(const TNetworkLayout& Layout, bool ShapefileNames, TGISWriter& Writer)
{
    // The total must be known before the first field is declared, which is why it is computed from
    // the finished Layout.
    Writer.StartHeader(NetworkFieldCount(Layout), otPline);
    for (const TLayoutRow& Row : Layout.Fields)
        DeclareRowFields(Row, Layout, ShapefileNames, Writer);
}

void CreateNetworkLayer(TNetworkContext& Context, TGISWriter& Writer, bool ShortFieldNames,
                        std::uint16_t CodePage)
{
    const TNetworkOptions& Settings = Context.Settings;
    // The name is appended to outputFolder with no separator inserted, so the folder string must
    // already end with one.
    Writer.FileName = Settings.outputFolder + std::string(NetworkLayerName);
    Writer.CoordSys = CoordSysBNG;
    Writer.epsg = EPSG_BNG;
    Writer.PRJ = PRJ_BNG;
    if (CodePage != 0)
        Writer.SetCodepage(CodePage);
    // Layout is set before the fields are declared and Layer only after, so a failure while
    // declaring leaves Context.Layer null.
    Context.Layout = NetworkLayoutFor(Settings, Context.Restrictions.Present(),
                                      Context.Speeds.HasSpeedLimits(), Context.Speeds.FieldNames());
    DeclareNetworkFields(Context.Layout, ShortFieldNames, Writer);
    Context.Layer = &Writer;
}

std::unique_ptr<TGISWriter> CreateNetworkLayer(TNetworkContext& Context, TGISFormat WriterFormat,
                                               bool ShortFieldNames, std::uint16_t CodePage)
{
    // Context.Layer ends up pointing into the returned writer, so the caller must clear it before
    // dropping the writer.
    std::unique_ptr<TGISWriter> Writer = TGISWriter::GetGISObject(WriterFormat);
    CreateNetworkLayer(Context, *Writer, ShortFieldNames, CodePage);
    return Writer;
}
} // namespace hexmoor
