// SPDX-License-Identifier: MIT
// The tag mapping of the OSM output: highway values from road classification, route hierarchy
// and form of way, the kinds of path, connecting links and ferries, one-way, names, limits and
// the OS identity.
#include "outputs/osm_tags.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace hexmoor
{
namespace
{
constexpr std::int32_t NotVehicularBit = 64;
constexpr std::int32_t FerryBit = 4096;

// A measure as OSM writes it: a plain decimal with at most two decimals, no trailing zeros.
std::string Measure(double Value)
{
    // Rounds to hundredths first and then formats with exactly two decimals, so 4.567 becomes
    // 456.7, rounds to 457 and is written "4.57"; the 32 characters leave room for any limit a
    // record holds.
    char Text[32];
    const auto End = std::to_chars(Text, Text + sizeof(Text), std::round(Value * 100) / 100,
                                   std::chars_format::fixed, 2)
                         .ptr;
    std::string Result(Text, End);
    // Fixed format always writes a point and two decimals, so stripping zeros stops at the point
    // and never reaches integer digits: "10.00" becomes "10." and then "10", and "2.50" becomes
    // "2.5".
    while (Result.back() == '0')
        Result.pop_back();
    if (Result.back() == '.')
        Result.pop_back();
    return Result;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool StartsWith(std::string_view Text, std::string_view Prefix)
{
    return Text.substr(0, Prefix.size()) == Prefix;
}

// The highway value of a road by its classification, or by its route hierarchy where the
// classification does not tell (Unclassified, Not Classified, Unknown, none).
std::string_view RoadHighway(const TOsmRecordValues& R, bool& Restricted)
{
    // The classification decides first; the route hierarchy is used when the classification is
    // empty or not one of the four known ones. For example, "A Road" with route "A Road Primary"
    // gives "trunk", and "A Road" with an empty route and PrimaryRoute false gives "primary".
    const std::string_view Class = R.RoadClassification;
    const std::string_view Route = R.RouteHierarchy;
    // Set whatever value is returned, because AddRoad turns it into access=private even when the
    // classification chose the highway value.
    Restricted = StartsWith(Route, "Restricted");
    const bool Primary = R.PrimaryRoute || Route == "A Road Primary" || Route == "B Road Primary";
    if (Class == "Motorway" || (Class.empty() && Route == "Motorway"))
        return "motorway";
    if (Class == "A Road" || (Class.empty() && StartsWith(Route, "A Road")))
        return Primary ? "trunk" : "primary";
    if (Class == "B Road" || (Class.empty() && StartsWith(Route, "B Road")))
        return Primary ? "trunk" : "secondary";
    if (Class == "Classified Unnumbered")
        return "tertiary";
    if (Route == "Motorway")
        return "motorway";
    if (StartsWith(Route, "A Road"))
        return Primary ? "trunk" : "primary";
    if (StartsWith(Route, "B Road"))
        return Primary ? "trunk" : "secondary";
    if (Route == "Local Road")
        return "residential";
    if (Route == "Local Access Road" || Route == "Secondary Access Road" || Restricted)
        return "service";
    return "unclassified";
}

void Add(TOsmTags& Tags, std::string_view Key, std::string_view Value)
{
    Tags.emplace_back(std::string(Key), std::string(Value));
}

void AddRoad(const TOsmRecordValues& R, TOsmTags& Tags)
{
    bool Restricted = false;
    const std::string_view Class = RoadHighway(R, Restricted);
    const std::string_view Form = R.FormOfWay;
    std::string Highway(Class);
    std::string_view Service;
    if (Form == "Slip Road")
    {
        // Only the major classes get a "_link" form, so a primary slip road becomes "primary_link"
        // while a residential, service or unclassified slip road becomes plain "unclassified".
        const bool Minor = Class == "residential" || Class == "service" || Class == "unclassified";
        Highway = Minor ? "unclassified" : Highway + "_link";
    }
    else if (Form == "Enclosed Traffic Area")
        Highway = "service", Service = "parking_aisle";
    else if (Form == "Layby" || Form == "Service Road")
        Highway = "service";
    else if (Form == "Track")
        Highway = "track";
    else if (Form == "Guided Busway")
        Highway = "bus_guideway";
    else if (Form == "Shared Use Carriageway")
        Highway = "living_street";
    // Written first, before any access tag, to keep the tag order the header promises.
    Add(Tags, "highway", Highway);
    if (!Service.empty())
        Add(Tags, "service", Service);
    // The checks are exclusive and checked in order, so a restricted guided busway gets access=no
    // with bus=designated, not access=private.
    if (Highway == "bus_guideway")
    {
        Add(Tags, "access", "no");
        Add(Tags, "bus", "designated");
    }
    else if (Restricted)
        Add(Tags, "access", "private");
    else if (Highway == "track")
        Add(Tags, "motor_vehicle", "yes");
    // Some engines' walking and cycling profiles know no trunk road: say so outright.
    if (Highway == "trunk" || Highway == "trunk_link")
    {
        Add(Tags, "foot", "yes");
        Add(Tags, "bicycle", "yes");
    }
    // Engines make every roundabout one-way: only a one-way record is tagged as one.
    if (Form == "Roundabout" && R.Oneway != TOsmOneway::Both)
        Add(Tags, "junction", "roundabout");
}

// Every path gets foot=yes and motor_vehicle=no whatever its form; the form only picks the highway
// value and a bridge, tunnel or ford marker.
void AddPath(const TOsmRecordValues& R, TOsmTags& Tags)
{
    const std::string_view Form = R.FormOfWay;
    if (Form == "Path With Steps")
        Add(Tags, "highway", "steps");
    else if (Form == "Track")
        Add(Tags, "highway", "track");
    else if (Form == "Connecting Link" || Form == "Path" || Form == "Canal Path" ||
             Form == "Footbridge" || Form == "Subway" || Form == "Path With Ford" ||
             Form == "Path With Level Crossing")
        Add(Tags, "highway", "footway");
    else
        Add(Tags, "highway", "path");
    Add(Tags, "foot", "yes");
    Add(Tags, "motor_vehicle", "no");
    if (Form == "Footbridge")
        Add(Tags, "bridge", "yes");
    else if (Form == "Subway")
        Add(Tags, "tunnel", "yes");
    else if (Form == "Path With Ford")
        Add(Tags, "ford", "yes");
}
} // namespace

TOsmTags OsmWayTags(const TOsmRecordValues& R)
{
    TOsmTags Tags;
    // Either the bit or the form of way makes a ferry, and the ferry test comes before the
    // vehicular one. A ferry closed to vehicles therefore stays a ferry route with
    // motor_vehicle=no instead of becoming a path.
    const bool Ferry = (R.Attribute2 & FerryBit) != 0 || R.FormOfWay == "Ferry";
    const bool Vehicular = (R.Attribute2 & NotVehicularBit) == 0;
    if (Ferry)
    {
        Add(Tags, "route", "ferry");
        Add(Tags, "foot", "yes");
        Add(Tags, "motor_vehicle", Vehicular ? "yes" : "no");
    }
    else if (!Vehicular || R.FormOfWay == "Connecting Link")
        AddPath(R, Tags);
    else
        AddRoad(R, Tags);
    // Forward and Backward both give "yes", since a Backward way is written with its nodes
    // reversed and so runs forward as written.
    Add(Tags, "oneway", R.Oneway == TOsmOneway::Both ? "no" : "yes");
    if (!R.Name.empty())
        Add(Tags, "name", R.Name);
    if (!R.Number.empty())
        Add(Tags, "ref", R.Number);
    // A value of 0 means the record has none; 30 is written "30 mph".
    if (R.SpeedLimit > 0)
        Add(Tags, "maxspeed", std::to_string(R.SpeedLimit) + " mph");
    const std::pair<std::string_view, double> Limits[] = {{"maxheight", R.MaxHeight},
                                                          {"maxwidth", R.MaxWidth},
                                                          {"maxlength", R.MaxLength},
                                                          {"maxweight", R.MaxWeight},
                                                          {"maxaxleload", R.MaxAxleLoad}};
    // Zero values are skipped, and the others are written through Measure, so a height of 4.880 is
    // written "4.88".
    for (const auto& [Key, Value] : Limits)
        if (Value > 0)
            Add(Tags, Key, Measure(Value));
    if (!R.Toid.empty())
        Add(Tags, "os:toid", R.Toid);
    return Tags;
}

std::string_view TurnDirection(double BearingIn, double BearingOut)
{
    // fmod keeps the sign of its first operand, so Delta lies in (-360, 360) and is then folded
    // into (-180, 180]. For example, in 350 and out 20 gives -330, folded to 30, which is
    // "straight_on".
    double Delta = std::fmod(BearingOut - BearingIn, 360.0);
    if (Delta <= -180)
        Delta += 360;
    else if (Delta > 180)
        Delta -= 360;
    // The thresholds are: more than 150 degrees either way is a U-turn, and 30 or less is straight
    // on. For example, in 90 and out 260 gives 170, which is "u_turn"; in 0 and out 270 gives -90,
    // which is "left_turn".
    if (std::abs(Delta) > 150)
        return "u_turn";
    if (std::abs(Delta) <= 30)
        return "straight_on";
    return Delta < 0 ? "left_turn" : "right_turn";
}

std::string_view OsmVehicleKey(std::string_view Word)
{
    // Several words share one key; a word must match an entry exactly once lowered, with no
    // trimming or plural handling.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> Keys{{
        {"buses", "bus"},
        {"bus", "bus"},
        {"local buses", "bus"},
        {"coaches", "coach"},
        {"public service vehicles", "psv"},
        {"taxis", "taxi"},
        {"bicycles", "bicycle"},
        {"pedal cycles", "bicycle"},
        {"cycles", "bicycle"},
        {"emergency vehicles", "emergency"},
        {"heavy goods vehicles", "hgv"},
        {"goods vehicles exceeding 7.5t", "hgv"},
        {"goods vehicles", "goods"},
        {"motor cycles", "motorcycle"},
        {"motorcycles", "motorcycle"},
        {"cars", "motorcar"},
        {"motor cars", "motorcar"},
        {"motor vehicles", "motor_vehicle"},
        {"all motor vehicles", "motor_vehicle"},
        {"all vehicles", "vehicle"},
        {"horses", "horse"},
        {"horse riders", "horse"},
        {"agricultural vehicles", "agricultural"},
        {"high occupancy vehicles", "hov"},
    }};
    std::string Lower(Word);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : Lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [Name, Key] : Keys)
        if (Lower == Name)
            return Key;
    // An empty key tells OsmRestrictionTags to count the word in LeftOut instead of tagging it.
    return {};
}

TOsmTags OsmRestrictionTags(std::string_view Restriction, const TTurnQualifiers& Qualifiers,
                            TOsmLeftOut& LeftOut)
{
    // The OSM keys of a list of words, each once, in the order of first appearance.
    const auto KeysOf = [&LeftOut](const TStringList& Words)
    {
        std::vector<std::string> Keys;
        for (const std::string& Word : Words)
        {
            const std::string_view Key = OsmVehicleKey(Word);
            if (Key.empty())
                ++LeftOut.VehicleWords;
            else if (std::find(Keys.begin(), Keys.end(), Key) == Keys.end())
                Keys.emplace_back(Key);
        }
        return Keys;
    };
    const std::vector<std::string> Only = KeysOf(Qualifiers.Inclusions);
    const std::vector<std::string> Except = KeysOf(Qualifiers.Exemptions);
    std::string Hours;
    for (const std::string& Interval : Qualifiers.TimeIntervals)
    {
        // An interval that OpeningHoursOf cannot convert is counted and dropped. A form already
        // contained in Hours as text is not repeated, and the others are joined with "; ".
        const std::string Form = OpeningHoursOf(Interval);
        if (Form.empty())
            ++LeftOut.TimeIntervals;
        else if (Hours.find(Form) == std::string::npos)
            Hours += (Hours.empty() ? "" : "; ") + Form;
    }

    // "type" comes first, ahead of the restriction keys.
    TOsmTags Tags{{"type", "restriction"}};
    std::vector<std::string> Keys;
    // With no known inclusion, one plain key applies to all vehicles; otherwise there is one key
    // per included vehicle. For example, Only = {bus, taxi} with hours H gives
    // "restriction:bus:conditional" and "restriction:taxi:conditional", each with "no_right_turn @
    // (H)".
    if (Only.empty())
        Keys.emplace_back("restriction");
    for (const std::string& Vehicle : Only)
        Keys.push_back("restriction:" + Vehicle);
    for (const std::string& Key : Keys)
        if (Hours.empty())
            Tags.emplace_back(Key, Restriction);
        else
            Tags.emplace_back(Key + ":conditional",
                              std::string(Restriction) + " @ (" + Hours + ")");
    // Exemptions are joined with ";" and no space, as in "bus;taxi", and the key is left out when
    // none is known.
    if (!Except.empty())
    {
        std::string List;
        for (const std::string& Vehicle : Except)
            List += (List.empty() ? "" : ";") + Vehicle;
        Tags.emplace_back("except", List);
    }
    return Tags;
}
} // namespace hexmoor
