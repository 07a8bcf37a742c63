// SPDX-License-Identifier: MIT
// The OSM output's tag mapping (a table of records, one per kind of way), the direction part of
// a restriction read from the bearings at its junction, and a restriction's vehicles and times.
#include "outputs/osm_tags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
using ::testing::ElementsAreArray;
using ::testing::Pair;

TEST(OsmWayTags, EachKindOfRecordGetsTheTagsEnginesRead)
{
    const auto Road = [](std::string_view Class, std::string_view Route, std::string_view Form)
    {
        TOsmRecordValues R;
        R.RoadClassification = Class;
        R.RouteHierarchy = Route;
        R.FormOfWay = Form;
        return R;
    };
    TOsmRecordValues Motorway = Road("Motorway", "Motorway", "Dual Carriageway");
    Motorway.Oneway = TOsmOneway::Forward;
    Motorway.Number = "M5";
    Motorway.Toid = "4000000025317325_2";
    TOsmRecordValues Roundabout = Road("B Road", "B Road", "Roundabout");
    Roundabout.Oneway = TOsmOneway::Backward;
    TOsmRecordValues Limits = Road("Unclassified", "Local Road", "Single Carriageway");
    Limits.Name = "Back Lane";
    Limits.SpeedLimit = 30;
    Limits.MaxHeight = 4.2;
    Limits.MaxWidth = 2;
    Limits.MaxLength = 16.5;
    Limits.MaxWeight = 7.5;
    Limits.MaxAxleLoad = 10;
    TOsmRecordValues Steps = Road("", "", "Path With Steps");
    Steps.Attribute2 = 82;
    TOsmRecordValues Link = Road("", "", "Connecting Link");
    Link.Attribute2 = 82;
    TOsmRecordValues CarFerry = Road("", "", "Ferry");
    CarFerry.Attribute2 = 4113;
    TOsmRecordValues FootFerry = Road("", "", "Ferry");
    FootFerry.Attribute2 = 4177;

    using TTags = std::vector<std::pair<std::string, std::string>>;
    const std::pair<TOsmRecordValues, TTags> Cases[] = {
        {Motorway,
         {{"highway", "motorway"},
          {"oneway", "yes"},
          {"ref", "M5"},
          {"os:toid", "4000000025317325_2"}}},
        {Road("Motorway", "Motorway", "Slip Road"),
         {{"highway", "motorway_link"}, {"oneway", "no"}}},
        {Road("A Road", "A Road Primary", "Single Carriageway"),
         {{"highway", "trunk"}, {"foot", "yes"}, {"bicycle", "yes"}, {"oneway", "no"}}},
        {Road("A Road", "A Road", "Single Carriageway"),
         {{"highway", "primary"}, {"oneway", "no"}}},
        {Road("B Road", "B Road", "Slip Road"), {{"highway", "secondary_link"}, {"oneway", "no"}}},
        {Road("Classified Unnumbered", "Minor Road", "Single Carriageway"),
         {{"highway", "tertiary"}, {"oneway", "no"}}},
        {Road("Unclassified", "Minor Road", "Single Carriageway"),
         {{"highway", "unclassified"}, {"oneway", "no"}}},
        {Road("Not Classified", "Local Access Road", "Single Carriageway"),
         {{"highway", "service"}, {"oneway", "no"}}},
        {Road("Unknown", "Restricted Local Access Road", "Single Carriageway"),
         {{"highway", "service"}, {"access", "private"}, {"oneway", "no"}}},
        {Road("Not Classified", "Restricted Local Access Road", "Enclosed Traffic Area"),
         {{"highway", "service"},
          {"service", "parking_aisle"},
          {"access", "private"},
          {"oneway", "no"}}},
        {Road("Unknown", "Secondary Access Road", "Track"),
         {{"highway", "track"}, {"motor_vehicle", "yes"}, {"oneway", "no"}}},
        {Road("Unclassified", "Local Road", "Guided Busway"),
         {{"highway", "bus_guideway"}, {"access", "no"}, {"bus", "designated"}, {"oneway", "no"}}},
        {Road("Unclassified", "Restricted Local Access Road", "Shared Use Carriageway"),
         {{"highway", "living_street"}, {"access", "private"}, {"oneway", "no"}}},
        // A roundabout arc open both ways is no roundabout to an engine.
        {Roundabout, {{"highway", "secondary"}, {"junction", "roundabout"}, {"oneway", "yes"}}},
        {Road("B Road", "B Road", "Roundabout"), {{"highway", "secondary"}, {"oneway", "no"}}},
        {Limits,
         {{"highway", "residential"},
          {"oneway", "no"},
          {"name", "Back Lane"},
          {"maxspeed", "30 mph"},
          {"maxheight", "4.2"},
          {"maxwidth", "2"},
          {"maxlength", "16.5"},
          {"maxweight", "7.5"},
          {"maxaxleload", "10"}}},
        {Steps, {{"highway", "steps"}, {"foot", "yes"}, {"motor_vehicle", "no"}, {"oneway", "no"}}},
        {Link,
         {{"highway", "footway"}, {"foot", "yes"}, {"motor_vehicle", "no"}, {"oneway", "no"}}},
        {CarFerry,
         {{"route", "ferry"}, {"foot", "yes"}, {"motor_vehicle", "yes"}, {"oneway", "no"}}},
        {FootFerry,
         {{"route", "ferry"}, {"foot", "yes"}, {"motor_vehicle", "no"}, {"oneway", "no"}}},
    };
    for (const auto& [Record, Expected] : Cases)
    {
        SCOPED_TRACE(std::string(Record.RoadClassification) + "/" +
                     std::string(Record.RouteHierarchy) + "/" + std::string(Record.FormOfWay));
        EXPECT_THAT(OsmWayTags(Record), ElementsAreArray(Expected));
    }
}

TEST(TurnDirection, FromTheBearingsInAndOutOfTheJunction)
{
    const struct
    {
        double In, Out;
        std::string_view Expected;
    } Cases[] = {
        {0, 0, "straight_on"},    {0, 30, "straight_on"}, {350, 15, "straight_on"},
        {0, 90, "right_turn"},    {0, 270, "left_turn"},  {270, 180, "left_turn"},
        {170, 260, "right_turn"}, {0, 180, "u_turn"},     {90, 255, "u_turn"},
        {0, 31, "right_turn"},    {0, -149, "left_turn"}, {10, 200, "u_turn"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(TurnDirection(Case.In, Case.Out), Case.Expected) << Case.In << " " << Case.Out;
}
TEST(OpeningHoursOf, DayAndTimeWordingsOfBothProducts)
{
    const struct
    {
        std::string_view Text, Expected;
    } Cases[] = {
        {"Monday to Friday 07:00:00-10:00:00", "Mo-Fr 07:00-10:00"},
        {"Mon-Fri 0700-1000", "Mo-Fr 07:00-10:00"},
        {"Mo-Fr 07:00-10:00", "Mo-Fr 07:00-10:00"}, // its own form reads back unchanged
        {"Weekdays 7-9.30", "Mo-Fr 07:00-09:30"},
        {"Saturday and Sunday 08:00-18:30, 20:00-24:00", "Sa,Su 08:00-18:30,20:00-24:00"},
        {"07:00 to 19:00", "07:00-19:00"}, // every day
        {"Monday to Saturday", "Mo-Sa"},   // all day
        {"Special Arrangements 00:01:00-23:59:00", ""},
        {"Match days", ""},
        {"Monday 25:00-26:00", ""},
        {"Monday to", ""},
        {"", ""},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(OpeningHoursOf(Case.Text), Case.Expected) << Case.Text;
}

TEST(OsmRestrictionTags, ExemptionsInclusionsAndTimesAsEnginesReadThem)
{
    const struct
    {
        TTurnQualifiers Qualifiers;
        TOsmTags Expected;
        std::int64_t WordsLeftOut, TimesLeftOut;
    } Cases[] = {
        {{}, {{"type", "restriction"}, {"restriction", "no_right_turn"}}, 0, 0},
        {{{"Buses", "Local Buses", "Pedal Cycles", "Emergency Vehicles", "LOADING"}, {}, {}},
         {{"type", "restriction"},
          {"restriction", "no_right_turn"},
          {"except", "bus;bicycle;emergency"}},
         1,
         0},
        {{{}, {}, {"Mo-Fr 07:00-10:00", "Sa 09:00-12:00"}},
         {{"type", "restriction"},
          {"restriction:conditional", "no_right_turn @ (Mo-Fr 07:00-10:00; Sa 09:00-12:00)"}},
         0,
         0},
        {{{}, {"Heavy Goods Vehicles", "Goods Vehicles Exceeding 7.5T", "Coaches"}, {}},
         {{"type", "restriction"},
          {"restriction:hgv", "no_right_turn"},
          {"restriction:coach", "no_right_turn"}},
         0,
         0},
        {{{"Taxis"}, {"Goods Vehicles"}, {"Mo-Fr 07:00-10:00"}},
         {{"type", "restriction"},
          {"restriction:goods:conditional", "no_right_turn @ (Mo-Fr 07:00-10:00)"},
          {"except", "taxi"}},
         0,
         0},
        // What cannot be said widens the restriction: every vehicle, at all times.
        {{{}, {"Residents"}, {"Special Arrangements"}},
         {{"type", "restriction"}, {"restriction", "no_right_turn"}},
         1,
         1},
    };
    for (const auto& Case : Cases)
    {
        TOsmLeftOut LeftOut;
        EXPECT_THAT(OsmRestrictionTags("no_right_turn", Case.Qualifiers, LeftOut),
                    ElementsAreArray(Case.Expected));
        EXPECT_EQ(LeftOut.VehicleWords, Case.WordsLeftOut);
        EXPECT_EQ(LeftOut.TimeIntervals, Case.TimesLeftOut);
    }
}
} // namespace
} // namespace hexmoor
