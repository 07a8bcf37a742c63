// SPDX-License-Identifier: MIT
#include "network/network_layer.h"

#include "network/speed_tables.h"
#include "network/vehicle_restrictions.h"

namespace hexmoor
{
TNetworkLayout NetworkLayoutFor(const TNetworkOptions& Settings, bool RestrictionsPresent,
                                bool HasSpeedLimits,
                                const std::vector<std::string>& SpeedFieldNames)
{
    TNetworkLayout Layout;
    if (Settings.itnStyle)
    {
        Layout.Itn = true;
        return Layout;
    }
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
    return Layout;
}

namespace
{
constexpr std::int32_t ItnFieldCount = 17;
constexpr std::int32_t BaseFieldCount = 14;
constexpr std::int32_t SlopeFieldCount = 4;
constexpr std::int32_t RestrictionFieldCount = 7;

// The ITN-style layout:
//   ID Integer | TOID Decimal(16) | TOIDsplit Char(19) | Attribute SmallInt | ZlevelFrom,
//   ZlevelTo SmallInt | descriptiveTerm, natureOfRoad Char(40) | Version SmallInt |
//   RoadName Char(96) | DftNumber Char(5) | Trunk, Primary Logical | Oneway, maxHeight SmallInt |
//   RF_result Decimal(11,3) | AvoidPattern SmallInt
void DeclareItnFields(bool ShapefileNames, TGISWriter& Writer)
{
    Writer.AddField("ID", gfInteger, 0, 0);
    Writer.AddField("TOID", gfDecimal, 16, 0);
    Writer.AddField("TOIDsplit", gfChar, 19, 0);
    Writer.AddField("Attribute", gfSmallInt, 0, 0);
    Writer.AddField("ZlevelFrom", gfSmallInt, 0, 0);
    Writer.AddField("ZlevelTo", gfSmallInt, 0, 0);
    Writer.AddField(ShapefileNames ? "descriTerm" : "descriptiveTerm", gfChar, 40, 0);
    Writer.AddField(ShapefileNames ? "natureRoad" : "natureOfRoad", gfChar, 40, 0);
    Writer.AddField("Version", gfSmallInt, 0, 0);
    Writer.AddField("RoadName", gfChar, 96, 0);
    Writer.AddField("DftNumber", gfChar, 5, 0);
    Writer.AddField("Trunk", gfLogical, 0, 0);
    Writer.AddField("Primary", gfLogical, 0, 0);
    Writer.AddField("Oneway", gfSmallInt, 0, 0);
    Writer.AddField("maxHeight", gfSmallInt, 0, 0);
    Writer.AddField("RF_result", gfDecimal, 11, 3);
    Writer.AddField("AvoidPattern", gfSmallInt, 0, 0);
}

// The seven restriction fields: metres and tonnes as decimals (format 0) or decimetres and
// half tonnes as whole numbers (format 1).
void DeclareRestrictionFields(std::int32_t restrictionFormat, TGISWriter& Writer)
{
    const bool Metric = restrictionFormat == 0;
    const std::uint8_t Width = Metric ? 4 : 3;
    Writer.AddField("vrHeight", gfDecimal, Width, Metric ? 2 : 0);
    Writer.AddField("vrWidth", gfDecimal, Width, Metric ? 2 : 0);
    for (const char* Name : {"vrWeight", "vrWeight1", "vrWeight2", "vrWeight3"})
        Writer.AddField(Name, gfDecimal, Width, Metric ? 1 : 0);
    Writer.AddField("vrLength", gfDecimal, 3, 0);
}
} // namespace

std::int32_t NetworkFieldCount(const TNetworkLayout& Layout)
{
    if (Layout.Itn)
        return ItnFieldCount;
    std::int32_t N = BaseFieldCount;
    N += Layout.Hierarchy ? 1 : 0;
    N += Layout.CycleFacility ? 1 : 0;
    N += Layout.Slope ? SlopeFieldCount : 0;
    N += Layout.Restrictions ? RestrictionFieldCount : 0;
    N += Layout.OperationalState ? 1 : 0;
    N += Layout.SpeedLimit ? 1 : 0;
    return N + static_cast<std::int32_t>(Layout.SpeedFieldNames.size());
}

void DeclareNetworkFields(const TNetworkOptions& Settings, const TNetworkLayout& Layout,
                          bool ShapefileNames, TGISWriter& Writer)
{
    Writer.StartHeader(NetworkFieldCount(Layout), otPline);
    if (Layout.Itn)
    {
        DeclareItnFields(ShapefileNames, Writer);
        return;
    }
    Writer.AddField("ID", gfInteger, 0, 0);
    if (Layout.TextToid)
        Writer.AddField("TOID", gfChar, 19, 0);
    else
        Writer.AddField("TOID", gfDecimal, 16, 0);
    Writer.AddField("ZlevelFrom", gfDecimal, 2, 0);
    Writer.AddField("ZlevelTo", gfDecimal, 2, 0);
    Writer.AddField("RoadClassification", gfChar, 21, 0);
    Writer.AddField("RouteHierarchy", gfChar, 32, 0);
    if (Layout.Hierarchy)
        Writer.AddField("Hierarchy", gfDecimal, 1, 0);
    Writer.AddField("FormOfWay", gfChar, 31, 0);
    Writer.AddField("TrunkRoad", gfLogical, 0, 0);
    Writer.AddField("PrimaryRoute", gfLogical, 0, 0);
    Writer.AddField(ShapefileNames ? "roadClaNum" : "roadClassificationNumber", gfChar, 5, 0);
    Writer.AddField("Roadname", gfChar, 96, 0);
    if (Layout.CycleFacility)
        Writer.AddField("CycleFacility", gfChar, 47, 0);
    Writer.AddField("Attribute2", gfDecimal, 5, 0);
    Writer.AddField("Attribute4", gfDecimal, 5, 0);
    Writer.AddField("AvoidPattern", gfDecimal, 3, 0);
    if (Layout.Slope)
    {
        Writer.AddField("Elevation", gfDecimal, 5, 1);
        Writer.AddField("ElevationOpposite", gfDecimal, 5, 1);
        Writer.AddField("Slope", gfDecimal, 2, 0);
        Writer.AddField("SlopeOpposite", gfDecimal, 2, 0);
    }
    if (Layout.Restrictions)
        DeclareRestrictionFields(Settings.restrictionFormat, Writer);
    if (Layout.OperationalState)
        Writer.AddField("OperationalState", gfChar, 18, 0);
    if (Layout.SpeedLimit)
        Writer.AddField("SpeedLimit", gfSmallInt, 0, 0);
    for (const std::string& Name : Layout.SpeedFieldNames)
        Writer.AddField(Name, gfDecimal, 4, 1);
}

std::unique_ptr<TGISWriter> CreateNetworkLayer(TNetworkContext& Context, TGISFormat WriterFormat,
                                               bool ShortFieldNames)
{
    const TNetworkOptions& Settings = Context.Settings;
    std::unique_ptr<TGISWriter> Writer = TGISWriter::GetGISObject(WriterFormat);
    Writer->FileName = Settings.outputFolder + "highways";
    Writer->CoordSys = CoordSysBNG;
    Writer->epsg = EPSG_BNG;
    Writer->PRJ = PRJ_BNG;
    Context.Layout = NetworkLayoutFor(Settings, Context.Restrictions.Present(),
                                      Context.Speeds.HasSpeedLimits(), Context.Speeds.FieldNames());
    DeclareNetworkFields(Settings, Context.Layout, ShortFieldNames, *Writer);
    Context.Layer = Writer.get();
    return Writer;
}
} // namespace hexmoor
