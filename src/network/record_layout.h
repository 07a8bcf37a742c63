// SPDX-License-Identifier: MIT
// The record layout of the "highways" layer as one table: every row names what a field holds,
// the option or input that puts it into the layout and how it is declared. The declarations
// (DeclareNetworkFields) and the value lines of every link kind (Build*LinkValues) walk the same
// rows of a run, so field order and value order cannot drift apart.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "network/network_options.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hexmoor
{
struct TNetworkLayout;

// What a field holds; each link kind has a value for every kind. A kind that both layouts use
// holds the same value in both (FormOfWay is also natureOfRoad, RoadClassificationNumber also
// DftNumber); an ITN-style field whose values differ from its normal counterpart's has its own
// Itn... kind.
enum class TLayoutField : std::uint8_t
{
    Id,      // the record's ID
    Toid,    // the link's TOID alone
    PieceId, // the TOID with "_" + piece number when the link is written in pieces
    ZlevelFrom,
    ZlevelTo,
    RoadClassification,
    RouteHierarchy,
    Hierarchy,
    FormOfWay,
    TrunkRoad,
    PrimaryRoute,
    RoadClassificationNumber,
    Roadname, // a road's name as read
    CycleFacility,
    Attribute2,
    Attribute4,
    AvoidPattern,
    Elevation,
    ElevationOpposite,
    Slope,
    SlopeOpposite,
    Restrictions, // block: vrHeight .. vrLength, appended in one go
    OperationalState,
    SpeedLimit,
    AverageSpeeds, // block: one value per average-speed field
    Attribute,
    DescriptiveTerm,
    Version,
    ItnRoadName, // a road's name in title case (Roadname keeps it as read)
    ItnTrunk,    // the empty text for a link that is no road (TrunkRoad: 0)
    ItnPrimary,  // 0 for a link that is no road (PrimaryRoute: 1 for a ferry)
    Oneway,
    MaxHeight,
    RfResult
};

// The option or input of a run that puts a row into the layout.
enum class TLayoutGroup : std::uint8_t
{
    Always,              // every normal layout
    TextToid,            // paths or loop splitting on: the TOID of a piece carries a suffix
    DecimalToid,         // neither: every TOID is a whole number
    Hierarchy,           // option hierarchy
    CycleFacility,       // option cycleFacility
    Slope,               // option slope
    RestrictionsDecimal, // restrictions present, restrictionFormat 0: metres, tonnes
    RestrictionsWhole,   // restrictions present, restrictionFormat 1: decimetres, half tonnes
    OperationalState,    // two or more operational states ticked
    SpeedLimit,          // a speed limit table
    AverageSpeeds,       // an average speed table
    Itn                  // the fixed 17-field ITN-style layout instead of all the groups above
};

// One field as AddField declares it.
struct TFieldDecl
{
    std::string_view Name;
    std::string_view ShortName; // the ten-character dBase name of a shapefile; empty: Name
    TGISField Type = gfChar;
    std::uint8_t Width = 0;
    std::uint8_t Decimals = 0;
};

// One row of the table. A row declares one field (Field) and its kind appends one value, except
// the two blocks: Restrictions declares the seven fields of Block, AverageSpeeds one field typed
// like Field per name of TNetworkLayout::SpeedFieldNames; each appends one value per field.
struct TLayoutRow
{
    TLayoutField Kind = TLayoutField::Id;
    TLayoutGroup Group = TLayoutGroup::Always;
    TFieldDecl Field;
    std::span<const TFieldDecl> Block;
};

// The rows of Layout's groups in record order (the first is always the ID). Metric
// picks the decimal restriction fields, Byte the whole-number ones.
std::vector<TLayoutRow> LayoutRowsFor(const TNetworkLayout& Layout,
                                      TRestrictionFormat restrictionFormat);

// Number of fields Row declares in Layout, which is the number of values its kind appends.
std::int32_t RowFieldCount(const TLayoutRow& Row, const TNetworkLayout& Layout);

// The AddField calls of Row. ShapefileNames selects the short names.
void DeclareRowFields(const TLayoutRow& Row, const TNetworkLayout& Layout, bool ShapefileNames,
                      TGISWriter& Writer);
} // namespace hexmoor
