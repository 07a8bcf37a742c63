// SPDX-License-Identifier: MIT
// The value lines: the class codes and attribute bits of a road link, and the one switch over a
// filled record that writes the values of every link kind in the layout's field order.
#include "network/link_values.h"

#include "network/speed_tables.h"
#include "network/text_rules.h"
#include "network/vehicle_restrictions.h"

#include <charconv>

namespace hexmoor
{
// Clears each of the twelve members the header declares, so a member added there needs its own
// line here or it keeps the previous link's value.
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

// Clears all five members the header declares; the grade separations go back to 0, as in their
// defaults.
void TPathLinkProperties::Reset()
{
    formOfWay.clear();
    name.clear();
    cycleFacility.clear();
    startGradeSeparation = 0;
    endGradeSeparation = 0;
}

// Matches exactly and case-sensitively, one text after another; an empty or unlisted hierarchy,
// such as "Local Road", falls through to 5.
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

// The order of the tests is the table. A form of way beats the classification, so a roundabout on
// a motorway is 10 and a motorway slip road is 8. The trunk flag is tested before the A and B
// classes, so a dual-carriageway trunk A Road gives 2, not 4. Shared Use Carriageway only counts
// for links that are neither motorway, trunk, A nor B.
std::int32_t RoadClassCode(const TRoadLinkProperties& Link)
{
    const std::string& Form = Link.formOfWay;
    const std::string& Class = Link.roadClassification;
    const std::string& Route = Link.routeHierarchy;
    // Only the exact form "Dual Carriageway" gives the even code of each pair (2, 4, 6); every
    // other form takes the odd one.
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
    // 0 is the code of a link no rule matches, such as one whose texts are all empty.
    return 0;
}

// Differs from the normal table in order and grouping. Shared Use Carriageway and Track are tested
// before the classes, and the trunk flag counts only inside A Road. A B Road is 6 whether dual or
// not, and the two unrestricted access hierarchies share 12. A trunk single-carriageway A Road
// gives 3, while a trunk Motorway gives 1.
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

// Starts from the class code and adds the one-way and roundabout bits. The bits lie above any
// class code (at most 16), so the additions act as bitwise ors. Because the direction test uses
// else-if, at most one direction bit is set. Worked: a one-way-in-direction motorway, route
// hierarchy "Motorway", normal layout, HierarchyOption on: code 1, B 513, Oneway 1, Attribute 513,
// then B 33281, Attribute2 33313, and Attribute4 33281 + 32 × 1 = 33313.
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
    // Shifts the direction bits down by 9: 512 gives 1 and 1024 gives 2, and with neither bit set
    // the result is 0.
    A.Oneway = (B & (abInDirection | abInOppositeDirection)) >> 9;
    // Attribute, the ITN-style value, is taken before the motorway bit is added, so it never holds
    // 32768.
    A.Attribute = B;
    if (!ItnStyle && Motorway)
        B += abMotorway;
    // Both values build on B after the motorway bit; the hierarchy term of Attribute4 runs from 32
    // for hierarchy 1 to 160 for hierarchy 5.
    A.Attribute2 = Motorway ? B + 32 : B;
    A.Attribute4 = HierarchyOption ? B + 32 * A.Hierarchy : B;
    A.AvoidPattern = Motorway ? 1 : 0;
    return A;
}

// Example: the three characters a, ", b are written as "a""b"; an empty text writes just the two
// quotes.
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
// A path or connecting link keeps the plain class 18 in Attribute4, without the not-vehicular mark
// its Attribute2 carries.
constexpr std::int32_t PathAttribute4 = 18;
// The same avoidance value a foot ferry is given in BuildFerryLinkValues.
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
    // Sixteen characters hold any int32, whose longest form, -2147483648, takes eleven. to_chars
    // writes no terminator, so only the range up to Result.ptr is appended.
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

// The values of one record of any link kind, filled from the link before the layout's fields are
// written. A path, connecting or ferry link has none of a road's properties: its texts stay empty
// and its flags and codes take the defaults below; only a road link looks up restrictions and
// speeds.
struct TLinkRecordValues
{
    // Chooses in BuildLinkValues between looking the link up by Toid (restrictions, speed limit,
    // average speeds, maximum height) and writing the zeros or empty texts of a non-road link.
    bool Road = false;
    std::int32_t Piece = 0;
    std::int32_t zFrom = 0;
    std::int32_t zTo = 0;
    // The views point into the caller's strings, which must live until BuildLinkValues returns;
    // each Build function fills them from its own arguments or locals and calls it before
    // returning.
    std::string_view RoadClassification;
    std::string_view RouteHierarchy;
    std::string_view RoadClassificationNumber;
    std::string_view OperationalState;
    std::string_view FormOfWay;
    std::string_view Name;
    bool NameInTitleCase = true; // else the ITN-style name is the title case of Name
    std::string_view CycleFacility;
    std::int32_t Hierarchy = 0;
    std::int32_t TrunkRoad = 0;
    std::int32_t PrimaryRoute = 0;
    // Left at 0 by every builder but the road one, which copies PrimaryRoute into it; a ferry
    // therefore writes 1 as PrimaryRoute and 0 as ItnPrimary.
    std::int32_t ItnPrimary = 0;
    std::int32_t Attribute2 = PathAttribute2;
    std::int32_t Attribute4 = PathAttribute4;
    std::int32_t AvoidPattern = PathAvoidPattern;
    std::int32_t ItnAttribute = PathItnAttribute;
    std::int32_t Oneway = 0;
    const TSlopeValues* Slope = nullptr; // nullptr: no slope computed, plain zeros
};

// Line is emptied first and then gets one value per row of Context.Layout.Fields, in that order,
// so the values line up with the layout's columns whichever fields it holds.
void BuildLinkValues(const TNetworkContext& Context, std::int32_t RecordId, const std::string& Toid,
                     const TLinkRecordValues& Link, std::string& Line)
{
    const TSlopeValues* const Slope = Link.Slope;
    Line.clear();
    for (const TLayoutRow& Row : Context.Layout.Fields)
    {
        switch (Row.Kind)
        {
        case TLayoutField::Id:
            AppendInt(Line, RecordId);
            break;
        case TLayoutField::Toid:
            // The link identifier is written bare, without the quotes the text fields get.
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
            AppendNextQuoted(Line, Link.RoadClassification);
            break;
        case TLayoutField::RouteHierarchy:
            AppendNextQuoted(Line, Link.RouteHierarchy);
            break;
        case TLayoutField::RoadClassificationNumber:
            AppendNextQuoted(Line, Link.RoadClassificationNumber);
            break;
        case TLayoutField::OperationalState:
            AppendNextQuoted(Line, Link.OperationalState);
            break;
        case TLayoutField::DescriptiveTerm:
            // The descriptive term is an empty text for every link kind.
            AppendNextQuoted(Line, "");
            break;
        case TLayoutField::Hierarchy:
            AppendNext(Line, Link.Hierarchy);
            break;
        case TLayoutField::FormOfWay:
            AppendNextQuoted(Line, Link.FormOfWay);
            break;
        case TLayoutField::TrunkRoad:
            AppendNext(Line, Link.TrunkRoad);
            break;
        case TLayoutField::ItnTrunk:
            if (Link.Road)
                AppendNext(Line, Link.TrunkRoad);
            else
                AppendNextQuoted(Line, ""); // the empty text, not 0
            break;
        case TLayoutField::PrimaryRoute:
            AppendNext(Line, Link.PrimaryRoute);
            break;
        case TLayoutField::ItnPrimary:
            AppendNext(Line, Link.ItnPrimary);
            break;
        case TLayoutField::Roadname:
            AppendNextQuoted(Line, Link.Name);
            break;
        case TLayoutField::ItnRoadName:
            // A road sets NameInTitleCase to false, so its name is title-cased here while the
            // Roadname field keeps it as read. A path's name arrives already title-cased and is
            // written as it is.
            if (Link.NameInTitleCase)
                AppendNextQuoted(Line, Link.Name);
            else
                AppendNextQuoted(Line, TitleCase(Link.Name));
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
        case TLayoutField::Oneway:
            AppendNext(Line, Link.Oneway);
            break;
        case TLayoutField::Elevation:
            // With no slope, the elevations are the literal 0 rather than a value formatted by
            // AppendElevation.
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
        case TLayoutField::Restrictions:
            if (Link.Road)
                Context.Restrictions.AppendValues(Toid, Context.Settings, Line);
            else
                for (std::size_t k = 0; k < Row.Block.size(); ++k)
                    Line.append(",0");
            break;
        case TLayoutField::SpeedLimit:
            if (Link.Road)
                Context.Speeds.AppendSpeedLimit(Toid, Line);
            else
                Line.append(",0");
            break;
        case TLayoutField::AverageSpeeds:
            if (Link.Road)
                Context.Speeds.AppendAverageSpeeds(Toid, Line);
            else
                Line.append(Context.Layout.DefaultSpeedValues);
            break;
        case TLayoutField::MaxHeight:
            // A road link's maximum height comes from the restrictions by Toid; the other kinds
            // write 0.
            AppendNext(Line, Link.Road ? Context.Restrictions.MaxHeightInches(Toid) : 0);
            break;
        case TLayoutField::Version:
        case TLayoutField::RfResult:
            Line.append(",0");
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
    // Attributes should come from DeriveRoadAttributes for this same Link; the builder derives
    // them with Context.Layout.Itn as the style.
    TLinkRecordValues Values;
    Values.Road = true;
    Values.Piece = Piece;
    Values.zFrom = zFrom;
    Values.zTo = zTo;
    Values.RoadClassification = Link.roadClassification;
    Values.RouteHierarchy = Link.routeHierarchy;
    Values.RoadClassificationNumber = Link.roadClassificationNumber;
    Values.OperationalState = Link.operationalState;
    Values.FormOfWay = Link.formOfWay;
    Values.Name = Link.roadName;
    Values.NameInTitleCase = false;
    Values.CycleFacility = Link.cycleFacility;
    Values.Hierarchy = Attributes.Hierarchy;
    Values.TrunkRoad = Link.trunkRoad ? 1 : 0;
    Values.PrimaryRoute = Link.primaryRoute ? 1 : 0;
    Values.ItnPrimary = Values.PrimaryRoute;
    Values.Attribute2 = Attributes.Attribute2;
    Values.Attribute4 = Attributes.Attribute4;
    Values.AvoidPattern = Attributes.AvoidPattern;
    Values.ItnAttribute = Attributes.Attribute;
    Values.Oneway = Attributes.Oneway;
    Values.Slope = &Slope;
    BuildLinkValues(Context, RecordId, Toid, Values, Line);
}

void BuildPathLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                         const std::string& Toid, const TPathLinkProperties& Link,
                         std::int32_t Piece, const TSlopeValues& Slope, std::string& Line)
{
    // The title-cased name is held in a local because Values.Name only views it; it lives until
    // BuildLinkValues has written the line.
    const std::string Name = TitleCase(Link.name);
    TLinkRecordValues Values;
    Values.Piece = Piece;
    Values.zFrom = Link.startGradeSeparation;
    Values.zTo = Link.endGradeSeparation;
    Values.FormOfWay = Link.formOfWay;
    Values.Name = Name;
    Values.CycleFacility = Link.cycleFacility;
    Values.Slope = &Slope;
    BuildLinkValues(Context, RecordId, Toid, Values, Line);
}

void BuildConnectingLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                               const std::string& Toid, const TSlopeValues& Slope,
                               std::string& Line)
{
    // A connecting link writes piece 0, levels 0 and empty texts; only its form of way and slope
    // are set.
    TLinkRecordValues Values;
    Values.FormOfWay = "Connecting Link";
    Values.Slope = &Slope;
    BuildLinkValues(Context, RecordId, Toid, Values, Line);
}

void BuildFerryLinkValues(const TNetworkContext& Context, std::int32_t RecordId,
                          const std::string& Toid, bool Vehicular, std::string& Line)
{
    // A ferry has no slope: Slope stays nullptr, so its elevation and slope fields are zeros.
    TLinkRecordValues Values;
    Values.FormOfWay = "Ferry";
    Values.Hierarchy = 1;
    Values.PrimaryRoute = 1;
    Values.Attribute2 = Vehicular ? VehicularFerryAttribute2 : FootFerryAttribute2;
    Values.Attribute4 = FerryAttribute4;
    // A vehicular ferry avoids nothing (0); a foot ferry takes the path value 2.
    Values.AvoidPattern = Vehicular ? 0 : 2;
    Values.ItnAttribute = FerryItnAttribute;
    BuildLinkValues(Context, RecordId, Toid, Values, Line);
}
} // namespace hexmoor
