// SPDX-License-Identifier: MIT
#include "network/link_values.h"

#include "network/speed_tables.h"
#include "network/text_rules.h"
#include "network/vehicle_restrictions.h"

#include <charconv>

namespace hexmoor
{
void TRoadLinkProperties::Reset()
{
    roadClassification.clear();
    routeHierarchy.clear();
    formOfWay.clear();
    roadClassificationNumber.clear();
    roadName.clear();
    operationalState.clear();
    directionality.clear();
    cycleFacility.clear();
    trunkRoad = false;
    primaryRoute = false;
    startGradeSeparation = 0;
    endGradeSeparation = 0;
}

void TPathLinkProperties::Reset()
{
    formOfWay.clear();
    name.clear();
    cycleFacility.clear();
    startGradeSeparation = 0;
    endGradeSeparation = 0;
}

std::int32_t HierarchyOf(std::string_view routeHierarchy)
{
    if (routeHierarchy == "Motorway" || routeHierarchy == "A Road Primary" ||
        routeHierarchy == "B Road Primary")
        return 1;
    if (routeHierarchy == "A Road")
        return 2;
    if (routeHierarchy == "B Road")
        return 3;
    if (routeHierarchy == "Minor Road")
        return 4;
    return 5;
}

namespace
{
// Both layouts give the two restricted access hierarchies one class between them.
bool IsRestrictedAccess(std::string_view routeHierarchy)
{
    return routeHierarchy == "Restricted Local Access Road" ||
           routeHierarchy == "Restricted Secondary Access Road";
}
} // namespace

std::int32_t RoadClassCode(const TRoadLinkProperties& Link)
{
    const std::string& Form = Link.formOfWay;
    const std::string& Class = Link.roadClassification;
    const std::string& Route = Link.routeHierarchy;
    const bool Dual = Form == "Dual Carriageway";
    if (Form == "Roundabout")
        return 10;
    if (Form == "Slip Road")
        return Class == "Motorway" ? 8 : 9;
    if (Class == "Motorway")
        return 1;
    if (Link.trunkRoad)
        return Dual ? 2 : 3;
    if (Class == "A Road")
        return Dual ? 4 : 5;
    if (Class == "B Road")
        return Dual ? 6 : 7;
    if (Form == "Shared Use Carriageway")
        return 16;
    if (Route == "Minor Road")
        return 11;
    if (Route == "Local Road")
        return 12;
    if (Route == "Local Access Road")
        return 13;
    if (Route == "Secondary Access Road")
        return 14;
    if (IsRestrictedAccess(Route))
        return 15;
    return 0;
}

std::int32_t RoadClassCodeITN(const TRoadLinkProperties& Link)
{
    const std::string& Form = Link.formOfWay;
    const std::string& Class = Link.roadClassification;
    const std::string& Route = Link.routeHierarchy;
    const bool Dual = Form == "Dual Carriageway";
    if (Form == "Roundabout")
        return 11;
    if (Form == "Slip Road")
        return 10;
    if (Form == "Shared Use Carriageway")
        return 14;
    if (Form == "Track")
        return 9;
    if (Class == "Motorway")
        return 1;
    if (Class == "A Road")
    {
        if (Link.trunkRoad)
            return Dual ? 2 : 3;
        return Dual ? 4 : 5;
    }
    if (Class == "B Road")
        return 6;
    if (Route == "Minor Road")
        return 7;
    if (Route == "Local Road")
        return 8;
    if (Route == "Local Access Road" || Route == "Secondary Access Road")
        return 12;
    if (IsRestrictedAccess(Route))
        return 13;
    return 0;
}

TRoadAttributes DeriveRoadAttributes(const TRoadLinkProperties& Link, bool ItnStyle,
                                     bool HierarchyOption)
{
    TRoadAttributes A;
    const bool Motorway = Link.roadClassification == "Motorway";
    A.ClassCode = ItnStyle ? RoadClassCodeITN(Link) : RoadClassCode(Link);
    A.Hierarchy = HierarchyOf(Link.routeHierarchy);
    std::int32_t B = A.ClassCode;
    if (Link.directionality == "in direction")
        B += abInDirection;
    else if (Link.directionality == "in opposite direction")
        B += abInOppositeDirection;
    if (Link.formOfWay == "Roundabout")
        B += abRoundabout;
    A.Oneway = (B & (abInDirection | abInOppositeDirection)) >> 9;
    A.Attribute = B;
    if (!ItnStyle && Motorway)
        B += abMotorway;
    A.Attribute2 = Motorway ? B + 32 : B;
    A.Attribute4 = HierarchyOption ? B + 32 * A.Hierarchy : B;
    A.AvoidPattern = Motorway ? 1 : 0;
    return A;
}

void AppendQuoted(std::string& Line, std::string_view Text)
{
    Line.push_back('"');
    for (const char c : Text)
    {
        if (c == '"')
            Line.push_back('"');
        Line.push_back(c);
    }
    Line.push_back('"');
}

namespace
{
// Fixed attribute codes of the other link kinds: paths and connecting links are class 18 marked
// not vehicular (64); ferries are class 17 with the ferry bit (4096), foot ferries also marked
// not vehicular, and 32768 + 4096 + 17 in Attribute4.
constexpr std::int32_t PathAttribute2 = 82;
constexpr std::int32_t PathAttribute4 = 18;
constexpr std::int32_t PathAvoidPattern = 2;
constexpr std::int32_t PathItnAttribute = 15;
constexpr std::int32_t VehicularFerryAttribute2 = 4113;
constexpr std::int32_t FootFerryAttribute2 = 4177;
constexpr std::int32_t FerryAttribute4 = 36881;
constexpr std::int32_t FerryItnAttribute = 4112;

// Every value but the first (the ID, which every layout starts with) follows a comma; the blocks
// (restrictions, speed limit, average speeds) bring their own commas.
void AppendInt(std::string& Line, std::int32_t Value)
{
    char Buffer[16];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    Line.append(Buffer, Result.ptr);
}

void AppendNext(std::string& Line, std::int32_t Value)
{
    Line.push_back(',');
    AppendInt(Line, Value);
}

void AppendNextQuoted(std::string& Line, std::string_view Text)
{
    Line.push_back(',');
    AppendQuoted(Line, Text);
}

void AppendNextPieceId(std::string& Line, std::string_view Toid, std::int32_t Piece)
{
    Line.push_back(',');
    AppendPieceId(Line, Toid, Piece);
}

void AppendNextElevation(std::string& Line, double Value)
{
    Line.push_back(',');
    AppendElevation(Line, Value);
}

// The values of a path, connecting or ferry link record, which have none of a road's
// properties: their texts are empty and their flags and codes fixed.
struct TOtherLinkValues
{
    std::int32_t Piece = 0;
    std::int32_t zFrom = 0;
    std::int32_t zTo = 0;
    std::string_view FormOfWay;
    std::string_view Name; // title case
    std::string_view CycleFacility;
    std::int32_t Hierarchy = 0;
    std::int32_t PrimaryRoute = 0;
    std::int32_t Attribute2 = PathAttribute2;
    std::int32_t Attribute4 = PathAttribute4;
    std::int32_t AvoidPattern = PathAvoidPattern;
    std::int32_t ItnAttribute = PathItnAttribute;
    const TSlopeValues* Slope = nullptr; // nullptr: no slope computed, plain zeros
};

void BuildOtherLinkValues(const TNetworkLayout& Layout, std::int32_t RecordId,
                          std::string_view Toid, const TOtherLinkValues& Link, std::string& Line)
{
    const TSlopeValues* const Slope = Link.Slope;
    Line.clear();
    for (const TLayoutRow& Row : Layout.Fields)
    {
        switch (Row.Kind)
        {
        case TLayoutField::Id:
            AppendInt(Line, RecordId);
            break;
        case TLayoutField::Toid:
            Line.push_back(',');
            Line.append(Toid);
            break;
        case TLayoutField::PieceId:
            AppendNextPieceId(Line, Toid, Link.Piece);
            break;
        case TLayoutField::ZlevelFrom:
            AppendNext(Line, Link.zFrom);
            break;
        case TLayoutField::ZlevelTo:
            AppendNext(Line, Link.zTo);
            break;
        case TLayoutField::RoadClassification:
        case TLayoutField::RouteHierarchy:
        case TLayoutField::RoadClassificationNumber:
        case TLayoutField::OperationalState:
        case TLayoutField::DescriptiveTerm:
        case TLayoutField::ItnTrunk: // the empty text, not 0
            AppendNextQuoted(Line, "");
            break;
        case TLayoutField::Hierarchy:
            AppendNext(Line, Link.Hierarchy);
            break;
        case TLayoutField::FormOfWay:
            AppendNextQuoted(Line, Link.FormOfWay);
            break;
        case TLayoutField::PrimaryRoute:
            AppendNext(Line, Link.PrimaryRoute);
            break;
        case TLayoutField::Roadname:
        case TLayoutField::ItnRoadName:
            AppendNextQuoted(Line, Link.Name);
            break;
        case TLayoutField::CycleFacility:
            AppendNextQuoted(Line, Link.CycleFacility);
            break;
        case TLayoutField::Attribute2:
            AppendNext(Line, Link.Attribute2);
            break;
        case TLayoutField::Attribute4:
            AppendNext(Line, Link.Attribute4);
            break;
        case TLayoutField::AvoidPattern:
            AppendNext(Line, Link.AvoidPattern);
            break;
        case TLayoutField::Attribute:
            AppendNext(Line, Link.ItnAttribute);
            break;
        case TLayoutField::Elevation:
            if (Slope != nullptr)
                AppendNextElevation(Line, Slope->Elevation);
            else
                Line.append(",0");
            break;
        case TLayoutField::ElevationOpposite:
            if (Slope != nullptr)
                AppendNextElevation(Line, Slope->ElevationOpposite);
            else
                Line.append(",0");
            break;
        case TLayoutField::Slope:
            AppendNext(Line, Slope != nullptr ? Slope->Slope : 0);
            break;
        case TLayoutField::SlopeOpposite:
            AppendNext(Line, Slope != nullptr ? Slope->SlopeOpposite : 0);
            break;
        case TLayoutField::TrunkRoad:
        case TLayoutField::SpeedLimit:
        case TLayoutField::Version:
        case TLayoutField::ItnPrimary:
        case TLayoutField::Oneway:
        case TLayoutField::MaxHeight:
        case TLayoutField::RfResult:
            Line.append(",0");
            break;
        case TLayoutField::Restrictions:
            for (std::size_t k = 0; k < Row.Block.size(); ++k)
                Line.append(",0");
            break;
        case TLayoutField::AverageSpeeds:
            Line.append(Layout.DefaultSpeedValues);
            break;
        }
    }
}
} // namespace

void BuildRoadLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                         const std::string& Toid, const TRoadLinkProperties& Link,
                         const TRoadAttributes& Attributes, std::int32_t Piece, std::int32_t zFrom,
                         std::int32_t zTo, const TSlopeValues& Slope, std::string& Line)
{
    Line.clear();
    for (const TLayoutRow& Row : Context.Layout.Fields)
    {
        switch (Row.Kind)
        {
        case TLayoutField::Id:
            AppendInt(Line, RecordId);
            break;
        case TLayoutField::Toid:
            Line.push_back(',');
            Line.append(Toid);
            break;
        case TLayoutField::PieceId:
            AppendNextPieceId(Line, Toid, Piece);
            break;
        case TLayoutField::ZlevelFrom:
            AppendNext(Line, zFrom);
            break;
        case TLayoutField::ZlevelTo:
            AppendNext(Line, zTo);
            break;
        case TLayoutField::RoadClassification:
            AppendNextQuoted(Line, Link.roadClassification);
            break;
        case TLayoutField::RouteHierarchy:
            AppendNextQuoted(Line, Link.routeHierarchy);
            break;
        case TLayoutField::Hierarchy:
            AppendNext(Line, Attributes.Hierarchy);
            break;
        case TLayoutField::FormOfWay:
            AppendNextQuoted(Line, Link.formOfWay);
            break;
        case TLayoutField::TrunkRoad:
        case TLayoutField::ItnTrunk:
            AppendNext(Line, Link.trunkRoad ? 1 : 0);
            break;
        case TLayoutField::PrimaryRoute:
        case TLayoutField::ItnPrimary:
            AppendNext(Line, Link.primaryRoute ? 1 : 0);
            break;
        case TLayoutField::RoadClassificationNumber:
            AppendNextQuoted(Line, Link.roadClassificationNumber);
            break;
        case TLayoutField::Roadname:
            AppendNextQuoted(Line, Link.roadName);
            break;
        case TLayoutField::ItnRoadName:
            AppendNextQuoted(Line, TitleCase(Link.roadName));
            break;
        case TLayoutField::CycleFacility:
            AppendNextQuoted(Line, Link.cycleFacility);
            break;
        case TLayoutField::Attribute2:
            AppendNext(Line, Attributes.Attribute2);
            break;
        case TLayoutField::Attribute4:
            AppendNext(Line, Attributes.Attribute4);
            break;
        case TLayoutField::AvoidPattern:
            AppendNext(Line, Attributes.AvoidPattern);
            break;
        case TLayoutField::Elevation:
            AppendNextElevation(Line, Slope.Elevation);
            break;
        case TLayoutField::ElevationOpposite:
            AppendNextElevation(Line, Slope.ElevationOpposite);
            break;
        case TLayoutField::Slope:
            AppendNext(Line, Slope.Slope);
            break;
        case TLayoutField::SlopeOpposite:
            AppendNext(Line, Slope.SlopeOpposite);
            break;
        case TLayoutField::Restrictions:
            Context.Restrictions.AppendValues(Toid, Context.Settings, Line);
            break;
        case TLayoutField::OperationalState:
            AppendNextQuoted(Line, Link.operationalState);
            break;
        case TLayoutField::SpeedLimit:
            Context.Speeds.AppendSpeedLimit(Toid, Line);
            break;
        case TLayoutField::AverageSpeeds:
            Context.Speeds.AppendAverageSpeeds(Toid, Line);
            break;
        case TLayoutField::Attribute:
            AppendNext(Line, Attributes.Attribute);
            break;
        case TLayoutField::DescriptiveTerm:
            AppendNextQuoted(Line, "");
            break;
        case TLayoutField::Version:
        case TLayoutField::RfResult:
            Line.append(",0");
            break;
        case TLayoutField::Oneway:
            AppendNext(Line, Attributes.Oneway);
            break;
        case TLayoutField::MaxHeight:
            AppendNext(Line, Context.Restrictions.MaxHeightInches(Toid));
            break;
        }
    }
}

void BuildPathLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                         const std::string& Toid, const TPathLinkProperties& Link,
                         std::int32_t Piece, const TSlopeValues& Slope, std::string& Line)
{
    const std::string Name = TitleCase(Link.name);
    TOtherLinkValues Values;
    Values.Piece = Piece;
    Values.zFrom = Link.startGradeSeparation;
    Values.zTo = Link.endGradeSeparation;
    Values.FormOfWay = Link.formOfWay;
    Values.Name = Name;
    Values.CycleFacility = Link.cycleFacility;
    Values.Slope = &Slope;
    BuildOtherLinkValues(Context.Layout, RecordId, Toid, Values, Line);
}

void BuildConnectingLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                               const std::string& Toid, const TSlopeValues& Slope,
                               std::string& Line)
{
    TOtherLinkValues Values;
    Values.FormOfWay = "Connecting Link";
    Values.Slope = &Slope;
    BuildOtherLinkValues(Context.Layout, RecordId, Toid, Values, Line);
}

void BuildFerryLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                          const std::string& Toid, bool Vehicular, std::string& Line)
{
    TOtherLinkValues Values;
    Values.FormOfWay = "Ferry";
    Values.Hierarchy = 1;
    Values.PrimaryRoute = 1;
    Values.Attribute2 = Vehicular ? VehicularFerryAttribute2 : FootFerryAttribute2;
    Values.Attribute4 = FerryAttribute4;
    Values.AvoidPattern = Vehicular ? 0 : 2;
    Values.ItnAttribute = FerryItnAttribute;
    BuildOtherLinkValues(Context.Layout, RecordId, Toid, Values, Line);
}
} // namespace hexmoor
