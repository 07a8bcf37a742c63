// SPDX-License-Identifier: MIT
// The OSM output's tag mapping (a table of records, one per kind of way) and the direction part of
// a restriction read from the bearings at its junction.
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
} // namespace
} // namespace hexmoor
