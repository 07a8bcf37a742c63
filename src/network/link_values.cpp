// SPDX-License-Identifier: MIT
#include "network/link_values.h"

#include "network/gml_walk.h"
#include "network/speed_tables.h"
#include "network/vehicle_restrictions.h"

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

void AppendInt(std::string& Line, std::int32_t Value)
{
    Line.append(std::to_string(Value));
}

// ",Value"
void AppendNext(std::string& Line, std::int32_t Value)
{
    Line.push_back(',');
    AppendInt(Line, Value);
}

// ",\"Text\""
void AppendNextQuoted(std::string& Line, std::string_view Text)
{
    Line.push_back(',');
    AppendQuoted(Line, Text);
}

void AppendPathCodes(std::string& Line)
{
    AppendNext(Line, PathAttribute2);
    AppendNext(Line, PathAttribute4);
    AppendNext(Line, PathAvoidPattern);
}

void AppendSlope(std::string& Line, const TSlopeValues& Slope)
{
    Line.push_back(',');
    AppendElevation(Line, Slope.Elevation);
    Line.push_back(',');
    AppendElevation(Line, Slope.ElevationOpposite);
    AppendNext(Line, Slope.Slope);
    AppendNext(Line, Slope.SlopeOpposite);
}

// The tail of a normal-layout record of a path, connecting or ferry link: seven zero
// restriction values, an empty operational state, no speed limit and no average speeds.
void AppendNonRoadTail(const TNetworkLayout& Layout, std::string& Line)
{
    if (Layout.Restrictions)
        Line.append(",0,0,0,0,0,0,0");
    if (Layout.OperationalState)
        AppendNextQuoted(Line, "");
    if (Layout.SpeedLimit)
        Line.append(",0");
    Line.append(Layout.DefaultSpeedValues);
}

// The ITN-style record of a path, connecting or ferry link from TOIDsplit on.
void AppendNonRoadItn(std::string& Line, std::int32_t Piece, std::string_view Toid,
                      std::int32_t Attribute, std::int32_t zFrom, std::int32_t zTo,
                      std::string_view NatureOfRoad, std::string_view RoadName,
                      std::int32_t AvoidPattern)
{
    Line.push_back(',');
    AppendPieceId(Line, Toid, Piece);
    AppendNext(Line, Attribute);
    AppendNext(Line, zFrom);
    AppendNext(Line, zTo);
    AppendNextQuoted(Line, "");
    AppendNextQuoted(Line, NatureOfRoad);
    Line.append(",0");
    AppendNextQuoted(Line, RoadName);
    AppendNextQuoted(Line, "");
    AppendNextQuoted(Line, ""); // Trunk: the empty text
    Line.append(",0,0,0,0");    // Primary, Oneway, maxHeight, RF_result
    AppendNext(Line, AvoidPattern);
}

// The normal-layout head of a path, connecting or ferry link, from RoadClassification to
// Roadname.
void AppendNonRoadHead(const TNetworkLayout& Layout, std::string& Line, std::int32_t Hierarchy,
                       std::string_view FormOfWay, std::int32_t PrimaryRoute,
                       std::string_view RoadName)
{
    AppendNextQuoted(Line, "");
    AppendNextQuoted(Line, "");
    if (Layout.Hierarchy)
        AppendNext(Line, Hierarchy);
    AppendNextQuoted(Line, FormOfWay);
    Line.append(",0");
    AppendNext(Line, PrimaryRoute);
    AppendNextQuoted(Line, "");
    AppendNextQuoted(Line, RoadName);
}
} // namespace

void BuildRoadLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                         const std::string& Toid, const TRoadLinkProperties& Link,
                         const TRoadAttributes& Attributes, std::int32_t Piece, std::int32_t zFrom,
                         std::int32_t zTo, const TSlopeValues& Slope, std::string& Line)
{
    const TNetworkLayout& Layout = Context.Layout;
    Line.clear();
    AppendInt(Line, RecordId);
    Line.push_back(',');
    if (Layout.Itn)
    {
        Line.append(Toid);
        Line.push_back(',');
        AppendPieceId(Line, Toid, Piece);
        AppendNext(Line, Attributes.Attribute);
        AppendNext(Line, zFrom);
        AppendNext(Line, zTo);
        AppendNextQuoted(Line, "");
        AppendNextQuoted(Line, Link.formOfWay);
        Line.append(",0");
        AppendNextQuoted(Line, TitleCase(Link.roadName));
        AppendNextQuoted(Line, Link.roadClassificationNumber);
        AppendNext(Line, Link.trunkRoad ? 1 : 0);
        AppendNext(Line, Link.primaryRoute ? 1 : 0);
        AppendNext(Line, Attributes.Oneway);
        Context.Restrictions.AppendValues(Toid, Context.Settings, Line); // ",maxHeight"
        Line.append(",0");
        AppendNext(Line, Attributes.AvoidPattern);
        return;
    }
    AppendPieceId(Line, Toid, Piece);
    AppendNext(Line, zFrom);
    AppendNext(Line, zTo);
    AppendNextQuoted(Line, Link.roadClassification);
    AppendNextQuoted(Line, Link.routeHierarchy);
    if (Layout.Hierarchy)
        AppendNext(Line, Attributes.Hierarchy);
    AppendNextQuoted(Line, Link.formOfWay);
    AppendNext(Line, Link.trunkRoad ? 1 : 0);
    AppendNext(Line, Link.primaryRoute ? 1 : 0);
    AppendNextQuoted(Line, Link.roadClassificationNumber);
    AppendNextQuoted(Line, Link.roadName);
    if (Layout.CycleFacility)
        AppendNextQuoted(Line, Link.cycleFacility);
    AppendNext(Line, Attributes.Attribute2);
    AppendNext(Line, Attributes.Attribute4);
    AppendNext(Line, Attributes.AvoidPattern);
    if (Layout.Slope)
        AppendSlope(Line, Slope);
    if (Layout.Restrictions)
        Context.Restrictions.AppendValues(Toid, Context.Settings, Line);
    if (Layout.OperationalState)
        AppendNextQuoted(Line, Link.operationalState);
    if (Layout.SpeedLimit)
        Context.Speeds.AppendSpeedLimit(Toid, Line);
    if (!Layout.SpeedFieldNames.empty())
        Context.Speeds.AppendAverageSpeeds(Toid, Line);
}

void BuildPathLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                         const std::string& Toid, const TPathLinkProperties& Link,
                         std::int32_t Piece, const TSlopeValues& Slope, std::string& Line)
{
    const TNetworkLayout& Layout = Context.Layout;
    Line.clear();
    AppendInt(Line, RecordId);
    Line.push_back(',');
    if (Layout.Itn)
    {
        Line.append(Toid);
        AppendNonRoadItn(Line, Piece, Toid, PathItnAttribute, Link.startGradeSeparation,
                         Link.endGradeSeparation, Link.formOfWay, TitleCase(Link.name),
                         PathAvoidPattern);
        return;
    }
    AppendPieceId(Line, Toid, Piece);
    AppendNext(Line, Link.startGradeSeparation);
    AppendNext(Line, Link.endGradeSeparation);
    AppendNonRoadHead(Layout, Line, 0, Link.formOfWay, 0, TitleCase(Link.name));
    if (Layout.CycleFacility)
        AppendNextQuoted(Line, Link.cycleFacility);
    AppendPathCodes(Line);
    if (Layout.Slope)
        AppendSlope(Line, Slope);
    AppendNonRoadTail(Layout, Line);
}

void BuildConnectingLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                               const std::string& Toid, const TSlopeValues& Slope,
                               std::string& Line)
{
    const TNetworkLayout& Layout = Context.Layout;
    Line.clear();
    AppendInt(Line, RecordId);
    Line.push_back(',');
    Line.append(Toid);
    if (Layout.Itn)
    {
        AppendNonRoadItn(Line, 0, Toid, PathItnAttribute, 0, 0, "Connecting Link", "",
                         PathAvoidPattern);
        return;
    }
    Line.append(",0,0");
    AppendNonRoadHead(Layout, Line, 0, "Connecting Link", 0, "");
    if (Layout.CycleFacility)
        AppendNextQuoted(Line, "");
    AppendPathCodes(Line);
    if (Layout.Slope)
        AppendSlope(Line, Slope);
    AppendNonRoadTail(Layout, Line);
}

void BuildFerryLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                          const std::string& Toid, bool Vehicular, std::string& Line)
{
    const TNetworkLayout& Layout = Context.Layout;
    const std::int32_t AvoidPattern = Vehicular ? 0 : 2;
    Line.clear();
    AppendInt(Line, RecordId);
    Line.push_back(',');
    Line.append(Toid);
    if (Layout.Itn)
    {
        AppendNonRoadItn(Line, 0, Toid, FerryItnAttribute, 0, 0, "Ferry", "", AvoidPattern);
        return;
    }
    Line.append(",0,0");
    AppendNonRoadHead(Layout, Line, 1, "Ferry", 1, "");
    if (Layout.CycleFacility)
        AppendNextQuoted(Line, "");
    AppendNext(Line, Vehicular ? VehicularFerryAttribute2 : FootFerryAttribute2);
    AppendNext(Line, FerryAttribute4);
    AppendNext(Line, AvoidPattern);
    if (Layout.Slope)
        Line.append(",0,0,0,0");
    AppendNonRoadTail(Layout, Line);
}
} // namespace hexmoor
