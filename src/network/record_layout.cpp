// SPDX-License-Identifier: MIT
// The record layout's table: the rows of both layouts in record order, the groups in force for a
// run, and the field declarations of a row.
#include "network/record_layout.h"

#include "network/network_context.h"

namespace hexmoor
{
namespace
{
using enum TLayoutField;
using G = TLayoutGroup;

// The restriction fields: metres and tonnes as decimals (format 0) or decimetres and half tonnes
// as whole numbers (format 1). Both hold a length up to 99.9 m: 16.5 m is "16.5" in the first and
// 165 in the second.
constexpr TFieldDecl RestrictionFieldsDecimal[] = {
    {"vrHeight", {}, gfDecimal, 4, 2},  {"vrWidth", {}, gfDecimal, 4, 2},
    {"vrWeight", {}, gfDecimal, 4, 1},  {"vrWeight1", {}, gfDecimal, 4, 1},
    {"vrWeight2", {}, gfDecimal, 4, 1}, {"vrWeight3", {}, gfDecimal, 4, 1},
    {"vrLength", {}, gfDecimal, 5, 2}};
// Width 3 with no decimals holds the whole numbers 0 to 255 of the byte format; the decimal format
// needs one more digit for the fraction.
constexpr TFieldDecl RestrictionFieldsWhole[] = {
    {"vrHeight", {}, gfDecimal, 3, 0},  {"vrWidth", {}, gfDecimal, 3, 0},
    {"vrWeight", {}, gfDecimal, 3, 0},  {"vrWeight1", {}, gfDecimal, 3, 0},
    {"vrWeight2", {}, gfDecimal, 3, 0}, {"vrWeight3", {}, gfDecimal, 3, 0},
    {"vrLength", {}, gfDecimal, 3, 0}};

// The fields of "highways" in record order: first the normal layout, whose rows a run keeps when
// their group is in force, then the ITN-style layout, which a run takes whole.
constexpr TLayoutRow Table[] = {
    {Id, G::Always, {"ID", {}, gfInteger, 0, 0}, {}},
    {PieceId, G::TextToid, {"TOID", {}, gfChar, 19, 0}, {}},
    {PieceId, G::DecimalToid, {"TOID", {}, gfDecimal, 16, 0}, {}},
    {ZlevelFrom, G::Always, {"ZlevelFrom", {}, gfDecimal, 2, 0}, {}},
    {ZlevelTo, G::Always, {"ZlevelTo", {}, gfDecimal, 2, 0}, {}},
    {RoadClassification, G::Always, {"RoadClassification", {}, gfChar, 21, 0}, {}},
    {RouteHierarchy, G::Always, {"RouteHierarchy", {}, gfChar, 32, 0}, {}},
    {Hierarchy, G::Hierarchy, {"Hierarchy", {}, gfDecimal, 1, 0}, {}},
    {FormOfWay, G::Always, {"FormOfWay", {}, gfChar, 31, 0}, {}},
    {TrunkRoad, G::Always, {"TrunkRoad", {}, gfLogical, 0, 0}, {}},
    {PrimaryRoute, G::Always, {"PrimaryRoute", {}, gfLogical, 0, 0}, {}},
    {RoadClassificationNumber,
     G::Always,
     {"roadClassificationNumber", "roadClaNum", gfChar, 5, 0},
     {}},
    {Roadname, G::Always, {"Roadname", {}, gfChar, 96, 0}, {}},
    {CycleFacility, G::CycleFacility, {"CycleFacility", {}, gfChar, 47, 0}, {}},
    {Attribute2, G::Always, {"Attribute2", {}, gfDecimal, 5, 0}, {}},
    {Attribute4, G::Always, {"Attribute4", {}, gfDecimal, 5, 0}, {}},
    {AvoidPattern, G::Always, {"AvoidPattern", {}, gfDecimal, 3, 0}, {}},
    {Elevation, G::Slope, {"Elevation", {}, gfDecimal, 5, 1}, {}},
    {ElevationOpposite, G::Slope, {"ElevationOpposite", {}, gfDecimal, 5, 1}, {}},
    {Slope, G::Slope, {"Slope", {}, gfDecimal, 2, 0}, {}},
    {SlopeOpposite, G::Slope, {"SlopeOpposite", {}, gfDecimal, 2, 0}, {}},
    {Restrictions, G::RestrictionsDecimal, {}, RestrictionFieldsDecimal},
    {Restrictions, G::RestrictionsWhole, {}, RestrictionFieldsWhole},
    {OperationalState, G::OperationalState, {"OperationalState", {}, gfChar, 18, 0}, {}},
    {SpeedLimit, G::SpeedLimit, {"SpeedLimit", {}, gfSmallInt, 0, 0}, {}},
    {AverageSpeeds, G::AverageSpeeds, {{}, {}, gfDecimal, 4, 1}, {}}, // named by the speed table

    {Id, G::Itn, {"ID", {}, gfInteger, 0, 0}, {}},
    {Toid, G::Itn, {"TOID", {}, gfDecimal, 16, 0}, {}},
    {PieceId, G::Itn, {"TOIDsplit", {}, gfChar, 19, 0}, {}},
    {Attribute, G::Itn, {"Attribute", {}, gfSmallInt, 0, 0}, {}},
    {ZlevelFrom, G::Itn, {"ZlevelFrom", {}, gfSmallInt, 0, 0}, {}},
    {ZlevelTo, G::Itn, {"ZlevelTo", {}, gfSmallInt, 0, 0}, {}},
    {DescriptiveTerm, G::Itn, {"descriptiveTerm", "descriTerm", gfChar, 40, 0}, {}},
    {FormOfWay, G::Itn, {"natureOfRoad", "natureRoad", gfChar, 40, 0}, {}},
    {Version, G::Itn, {"Version", {}, gfSmallInt, 0, 0}, {}},
    {ItnRoadName, G::Itn, {"RoadName", {}, gfChar, 96, 0}, {}},
    {RoadClassificationNumber, G::Itn, {"DftNumber", {}, gfChar, 5, 0}, {}},
    {ItnTrunk, G::Itn, {"Trunk", {}, gfLogical, 0, 0}, {}},
    {ItnPrimary, G::Itn, {"Primary", {}, gfLogical, 0, 0}, {}},
    {Oneway, G::Itn, {"Oneway", {}, gfSmallInt, 0, 0}, {}},
    {MaxHeight, G::Itn, {"maxHeight", {}, gfSmallInt, 0, 0}, {}},
    {RfResult, G::Itn, {"RF_result", {}, gfDecimal, 11, 3}, {}},
    {AvoidPattern, G::Itn, {"AvoidPattern", {}, gfSmallInt, 0, 0}, {}},
};

// The value lines put no comma before the first value, which must be the ID in both layouts.
constexpr bool EachLayoutStartsWithTheId()
{
    // One flag per layout records whether that layout's first row has been met yet.
    bool NormalSeen = false;
    bool ItnSeen = false;
    for (const TLayoutRow& Row : Table)
    {
        // A row belongs to the ITN-style layout only when its group is Itn; every other group
        // belongs to the normal layout.
        bool& Seen = Row.Group == G::Itn ? ItnSeen : NormalSeen;
        // Because this runs at compile time, inserting a row ahead of either layout's ID row makes
        // the static_assert below fail the build.
        if (!Seen && Row.Kind != Id)
            return false;
        Seen = true;
    }
    // Both layouts must also be present in the table.
    return NormalSeen && ItnSeen;
}
static_assert(EachLayoutStartsWithTheId());

bool InForce(TLayoutGroup Group, const TNetworkLayout& Layout, TRestrictionFormat restrictionFormat)
{
    // This check comes before the switch, so an ITN-style run keeps only Itn rows, and a normal
    // run keeps none of them; Always therefore holds only in a normal run.
    if (Layout.Itn != (Group == G::Itn))
        return false;
    switch (Group)
    {
    case G::Always:
    case G::Itn:
        return true;
    // The two TOID groups exclude each other, so a normal layout has exactly one TOID field: 19
    // characters of text or a 16-digit decimal.
    case G::TextToid:
        return Layout.TextToid;
    case G::DecimalToid:
        return !Layout.TextToid;
    case G::Hierarchy:
        return Layout.Hierarchy;
    case G::CycleFacility:
        return Layout.CycleFacility;
    case G::Slope:
        return Layout.Slope;
    // The restriction groups also exclude each other: Metric takes the decimal block, and any
    // other format, Byte included, takes the whole-number block.
    case G::RestrictionsDecimal:
        return Layout.Restrictions && restrictionFormat == TRestrictionFormat::Metric;
    case G::RestrictionsWhole:
        return Layout.Restrictions && restrictionFormat != TRestrictionFormat::Metric;
    case G::OperationalState:
        return Layout.OperationalState;
    case G::SpeedLimit:
        return Layout.SpeedLimit;
    case G::AverageSpeeds:
        // The speed row is in force only when the layout names at least one speed field.
        return !Layout.SpeedFieldNames.empty();
    }
    // Reached only for a value outside the declared groups, which keeps such a row out.
    return false;
}

void Declare(const TFieldDecl& Field, bool ShapefileNames, TGISWriter& Writer)
{
    // The short name replaces the long one only for shapefile names and only where the row has
    // one, for example "roadClassificationNumber" becomes "roadClaNum"; every other field keeps
    // its name.
    const bool Short = ShapefileNames && !Field.ShortName.empty();
    Writer.AddField(Short ? Field.ShortName : Field.Name, Field.Type, Field.Width, Field.Decimals);
}
} // namespace

std::vector<TLayoutRow> LayoutRowsFor(const TNetworkLayout& Layout,
                                      TRestrictionFormat restrictionFormat)
{
    // Table order is kept, so the rows come out in record order with the ID first.
    std::vector<TLayoutRow> Rows;
    for (const TLayoutRow& Row : Table)
        if (InForce(Row.Group, Layout, restrictionFormat))
            Rows.push_back(Row);
    return Rows;
}

std::int32_t RowFieldCount(const TLayoutRow& Row, const TNetworkLayout& Layout)
{
    // The count must agree with what DeclareRowFields declares: one field per speed name, one per
    // block entry (seven for restrictions), otherwise one.
    if (Row.Kind == AverageSpeeds)
        return static_cast<std::int32_t>(Layout.SpeedFieldNames.size());
    if (!Row.Block.empty())
        return static_cast<std::int32_t>(Row.Block.size());
    return 1;
}

void DeclareRowFields(const TLayoutRow& Row, const TNetworkLayout& Layout, bool ShapefileNames,
                      TGISWriter& Writer)
{
    if (Row.Kind == AverageSpeeds)
    {
        // Speed fields take their names from the layout as given, with no short-name choice, and
        // the row's type: decimals of width 4 with one decimal.
        for (const std::string& Name : Layout.SpeedFieldNames)
            Writer.AddField(Name, Row.Field.Type, Row.Field.Width, Row.Field.Decimals);
        return;
    }
    if (!Row.Block.empty())
    {
        for (const TFieldDecl& Field : Row.Block)
            Declare(Field, ShapefileNames, Writer);
        return;
    }
    Declare(Row.Field, ShapefileNames, Writer);
}
} // namespace hexmoor
