// SPDX-License-Identifier: MIT
// The parts of the pgRouting output that need no server: the checks of the schema name and the
// connection string, the COPY text of values and the costs of a row. The load itself runs against
// a real server in tests/e2e/pgrouting_test.sh.
#include "outputs/pg_routing.h"

#include <cstdio>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(CheckSchemaName, TakesPlainIdentifiersOnly)
{
    struct TCase
    {
        std::string Name;
        bool Valid;
    };
    const TCase Cases[] = {
        {"hexmoor", true},
        {"net_2", true},
        {"Net_2", false}, // PostgreSQL would fold it to net_2 unquoted
        {"_x", true},
        {std::string(63, 'a'), true},
        {std::string(64, 'a'), false},
        {"", false},
        {"2net", false},
        {"net-2", false},
        {"net 2", false},
        {"a.b", false},
        {"x\"; DROP SCHEMA hexmoor CASCADE; --", false},
        {"caf\xc3\xa9", false},
        {std::string("a\0b", 3), false},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        if (Case.Valid)
            EXPECT_NO_THROW(CheckSchemaName(Case.Name));
        else
            EXPECT_THROW(CheckSchemaName(Case.Name), EPgRoutingError);
    }
    EXPECT_THAT([] { CheckSchemaName("2net"); },
                ThrowsMessage<EPgRoutingError>(
                    StrEq("The schema name \"2net\" is not allowed: use 1 to 63 lower-case "
                          "letters, digits and underscores, not starting with a digit (a name SQL "
                          "would need quoted is refused)")));
}

TEST(AppendCopyText, EscapesCopyDelimitersAndRepairsBadUtf8)
{
    struct TCase
    {
        std::string Value;
        std::string Copy;
    };
    const TCase Cases[] = {
        {"CASTLE HILL", "CASTLE HILL"},
        {"", ""},
        {"a\tb", "a\\tb"},
        {"a\nb\rc", "a\\nb\\rc"},
        {"back\\slash", "back\\\\slash"},
        {"\\N", "\\\\N"}, // a name that reads like NULL stays a name
        {std::string("a\0b", 3), "ab"},
        {"\"quoted\", comma", "\"quoted\", comma"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97"},
        {"bad\xff", "bad\xef\xbf\xbd"},
        {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf overlong", "\xef\xbf\xbd\xef\xbf\xbd overlong"},
        {"\xed\xa0\x80 surrogate", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd surrogate"},
        {"\xf4\x90\x80\x80 beyond", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd beyond"},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Value);
        std::string Out = "x\t";
        AppendCopyText(Out, Case.Value);
        EXPECT_EQ(Out, "x\t" + Case.Copy);
    }
}
TEST(CheckConnectionString, NamesAnUnknownKeywordButNeverAValue)
{
    struct TCase
    {
        std::string ConnInfo;
        std::string Why; // empty: libpq reads it
    };
    const TCase Cases[] = {
        {"host=db.example dbname=roads password='secret value'", ""},
        {"postgresql://gis:secret@db.example:5433/roads?sslmode=disable", ""},
        {"", ""},
        {"hots=db.example password=secret", "libpq knows no keyword \"hots\""},
        {"password=secret dbnmae=roads", "libpq knows no keyword \"dbnmae\""},
        {"postgresql://gis:secret@db.example/roads?hots=x",
         "libpq knows no keyword \"hots\" (a parameter of the URI)"},
        {"host=db.example password=secret secret", "a word is not followed by \"=\""},
        {"host=db.example password='secret", "a quoted value is not closed"},
        {"postgresql://gis:secret@[::1/roads", "the postgresql:// URI is malformed"},
        {"postgresql://db.example/roads?secret", "the postgresql:// URI is malformed"},
        {"=secret", "use libpq's keyword=value or postgresql:// form"},
        // A keyword that is no word is not repeated either.
        {"host=db.example secret$=1", "use libpq's keyword=value or postgresql:// form"},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.ConnInfo);
        if (Case.Why.empty())
        {
            EXPECT_NO_THROW(CheckConnectionString(Case.ConnInfo));
            continue;
        }
        EXPECT_THAT(
            [&Case] { CheckConnectionString(Case.ConnInfo); },
            ThrowsMessage<EPgRoutingError>(AllOf(
                HasSubstr("The connection string given with --pg cannot be read: " + Case.Why),
                Not(HasSubstr("secret")))));
    }
}

TEST(DefaultSpeedKmh, TheFirstRowThatMatchesWins)
{
    struct TCase
    {
        std::string_view RoadClassification;
        std::string_view FormOfWay;
        double Kmh;
    };
    const TCase Cases[] = {
        {"Motorway", "Dual Carriageway", 105},
        {"Motorway", "Slip Road", 65},
        {"A Road", "Slip Road", 50},
        {"A Road", "Dual Carriageway", 90},
        {"A Road", "Single Carriageway", 65},
        {"B Road", "Roundabout", 30},
        {"B Road", "Single Carriageway", 55},
        {"Unclassified", "Single Carriageway", 40},
        {"Not Classified", "Service Road", 15},
        {"", "Ferry", 15},
        {"", "Single Carriageway", 40},
        {"Unknown", "Something New", 40},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(std::string(Case.RoadClassification) + " / " + std::string(Case.FormOfWay));
        EXPECT_EQ(DefaultSpeedKmh(Case.RoadClassification, Case.FormOfWay), Case.Kmh);
    }
    EXPECT_EQ(DefaultSpeeds().back().Kmh, 40); // the last row matches every record
}

// The README shows the table of default speeds as it is in the code.
TEST(DefaultSpeeds, AreThoseTheReadmeShows)
{
    std::ifstream Readme(std::string(HEXMOOR_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(Readme) << "README.md";
    std::string Line;
    while (std::getline(Readme, Line) && !Line.starts_with("<!-- default speeds"))
    {
    }
    std::getline(Readme, Line); // the heading
    std::getline(Readme, Line); // the rule below it
    std::vector<std::string> Shown;
    while (std::getline(Readme, Line) && Line.starts_with("| "))
        Shown.push_back(Line);
    std::vector<std::string> Table;
    const auto AnyIfEmpty = [](std::string_view Text)
    { return Text.empty() ? std::string("any") : std::string(Text); };
    for (const TDefaultSpeed& Row : DefaultSpeeds())
    {
        char Kmh[16];
        std::snprintf(Kmh, sizeof Kmh, "%g", Row.Kmh);
        Table.push_back("| " + AnyIfEmpty(Row.RoadClassification) + " | " +
                        AnyIfEmpty(Row.FormOfWay) + " | " + Kmh + " |");
    }
    EXPECT_EQ(Shown, Table);
}

TEST(EdgeCosts, ByModeAndDirection)
{
    const auto Edge = [](std::string_view Class, std::string_view Form, std::int32_t Avoid)
    {
        TEdgeCostInput Input;
        Input.Length = 360;
        Input.RoadClassification = Class;
        Input.FormOfWay = Form;
        Input.AvoidPattern = Avoid;
        return Input;
    };
    struct TCase
    {
        std::string Name;
        TEdgeCostInput Input;
        TEdgeCosts Costs; // car, seconds, walk; each forward then reverse
    };
    TEdgeCostInput OneWay = Edge("Unclassified", "Single Carriageway", 0);
    OneWay.Backward = false;
    TEdgeCostInput AgainstDigitised = OneWay;
    AgainstDigitised.Forward = false;
    AgainstDigitised.Backward = true;
    TEdgeCostInput Limited = Edge("A Road", "Single Carriageway", 0);
    Limited.SpeedLimitMph = 30; // 48.28032 km/h
    TEdgeCostInput Measured = Limited;
    Measured.AverageMph = 20;        // 32.18688 km/h
    Measured.ReverseAverageMph = 10; // 16.09344 km/h
    TEdgeCostInput HalfMeasured = Limited;
    HalfMeasured.AverageMph = 20;
    const double At40 = 360 / (40 / 3.6);
    const TCase Cases[] = {
        {"a road both ways",
         Edge("Unclassified", "Single Carriageway", 0),
         {360, 360, At40, At40, 360, 360}},
        {"one-way in the digitised direction", OneWay, {360, -1, At40, -1, 360, 360}},
        {"one-way against it", AgainstDigitised, {-1, 360, -1, At40, 360, 360}},
        {"a path", Edge("", "Path", 2), {-1, -1, -1, -1, 360, 360}},
        {"a connecting link", Edge("", "Connecting Link", 2), {-1, -1, -1, -1, 360, 360}},
        {"a foot ferry", Edge("", "Ferry", 2), {-1, -1, -1, -1, 360, 360}},
        {"a vehicular ferry", Edge("", "Ferry", 0), {360, 360, 86.4, 86.4, 360, 360}},
        {"a motorway",
         Edge("Motorway", "Dual Carriageway", 1),
         {360, 360, 360 / (105 / 3.6), 360 / (105 / 3.6), -1, -1}},
        {"a motorway's slip road",
         Edge("Motorway", "Slip Road", 1),
         {360, 360, 360 / (65 / 3.6), 360 / (65 / 3.6), -1, -1}},
        {"a guided busway", Edge("Unclassified", "Guided Busway", 0), {-1, -1, -1, -1, 360, 360}},
        {"the speed limit",
         Limited,
         {360, 360, 360 / (30 * 1.609344 / 3.6), 360 / (30 * 1.609344 / 3.6), 360, 360}},
        {"average speeds by direction",
         Measured,
         {360, 360, 360 / (20 * 1.609344 / 3.6), 360 / (10 * 1.609344 / 3.6), 360, 360}},
        {"an average speed one way, the limit the other",
         HalfMeasured,
         {360, 360, 360 / (20 * 1.609344 / 3.6), 360 / (30 * 1.609344 / 3.6), 360, 360}},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        const TEdgeCosts Costs = EdgeCosts(Case.Input);
        EXPECT_DOUBLE_EQ(Costs.Car, Case.Costs.Car);
        EXPECT_DOUBLE_EQ(Costs.ReverseCar, Case.Costs.ReverseCar);
        EXPECT_DOUBLE_EQ(Costs.Seconds, Case.Costs.Seconds);
        EXPECT_DOUBLE_EQ(Costs.ReverseSeconds, Case.Costs.ReverseSeconds);
        EXPECT_DOUBLE_EQ(Costs.Walk, Case.Costs.Walk);
        EXPECT_DOUBLE_EQ(Costs.ReverseWalk, Case.Costs.ReverseWalk);
    }
}
} // namespace
} // namespace hexmoor
