// SPDX-License-Identifier: MIT
// The value lines: class codes, hierarchy and attribute bits as tables, the records of each link
// kind in both layouts, and every link kind filling the declared fields in order whatever the
// options.
#include "links_test_support.h"
#include "network/link_values.h"
#include "products/highways/speed_files.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace hexmoor
{
namespace
{
using test::TLinkRun;

// Only the five fields passed in are set; every other property keeps its default.
TRoadLinkProperties Road(std::string formOfWay, std::string roadClassification,
                         std::string routeHierarchy, bool trunk = false,
                         std::string directionality = "")
{
    TRoadLinkProperties Link;
    Link.formOfWay = std::move(formOfWay);
    Link.roadClassification = std::move(roadClassification);
    Link.routeHierarchy = std::move(routeHierarchy);
    Link.trunkRoad = trunk;
    Link.directionality = std::move(directionality);
    return Link;
}

// Normal and Itn are the codes expected from RoadClassCode and RoadClassCodeITN for the same link.
struct ClassCase
{
    const char* FormOfWay;
    const char* RoadClassification;
    const char* RouteHierarchy;
    bool Trunk;
    std::int32_t Normal;
    std::int32_t Itn;
};

TEST(RoadClassCode, BothTablesFirstMatchWins)
{
    // Rows run from the most specific case to the general ones. A roundabout on a trunk motorway
    // gives 10 and 11, and the same inputs in lower case give 0 and 0 because names are compared
    // exactly. A track on an unclassified road with no hierarchy gives 0 in the normal table but 9
    // in the ITN table.
    const std::vector<ClassCase> Cases{
        {"Roundabout", "Motorway", "Motorway", true, 10, 11},
        {"Slip Road", "Motorway", "Motorway", false, 8, 10},
        {"Slip Road", "A Road", "A Road", true, 9, 10},
        {"Shared Use Carriageway", "A Road", "A Road", false, 5, 14},
        {"Track", "B Road", "Local Road", false, 7, 9},
        {"Dual Carriageway", "Motorway", "Motorway", true, 1, 1},
        {"Dual Carriageway", "Unclassified", "Local Road", true, 2, 8},
        {"Single Carriageway", "B Road", "B Road", true, 3, 6},
        {"Dual Carriageway", "A Road", "A Road", true, 2, 2},
        {"Single Carriageway", "A Road", "A Road Primary", true, 3, 3},
        {"Dual Carriageway", "A Road", "A Road", false, 4, 4},
        {"Collapsed Dual Carriageway", "A Road", "A Road", false, 5, 5},
        {"Dual Carriageway", "B Road", "B Road", false, 6, 6},
        {"Single Carriageway", "B Road", "B Road", false, 7, 6},
        {"Shared Use Carriageway", "Unclassified", "Minor Road", false, 16, 14},
        {"Single Carriageway", "Unclassified", "Minor Road", false, 11, 7},
        {"Single Carriageway", "Unclassified", "Local Road", false, 12, 8},
        {"Single Carriageway", "Unclassified", "Local Access Road", false, 13, 12},
        {"Single Carriageway", "Unclassified", "Secondary Access Road", false, 14, 12},
        {"Single Carriageway", "Unclassified", "Restricted Local Access Road", false, 15, 13},
        {"Single Carriageway", "Not Classified", "Restricted Secondary Access Road", false, 15, 13},
        {"Track", "Unclassified", "", false, 0, 9},
        {"Enclosed Traffic Area", "Unknown", "Unknown", false, 0, 0},
        {"", "", "", false, 0, 0},
        {"roundabout", "motorway", "minor road", false, 0, 0}, // exact comparison
    };
    for (const ClassCase& C : Cases)
    {
        const TRoadLinkProperties Link =
            Road(C.FormOfWay, C.RoadClassification, C.RouteHierarchy, C.Trunk);
        EXPECT_EQ(RoadClassCode(Link), C.Normal)
            << C.FormOfWay << " / " << C.RoadClassification << " / " << C.RouteHierarchy;
        EXPECT_EQ(RoadClassCodeITN(Link), C.Itn)
            << C.FormOfWay << " / " << C.RoadClassification << " / " << C.RouteHierarchy;
    }
}

TEST(HierarchyOf, Table)
{
    // "Primary" route hierarchies share level 1 with Motorway. Anything not listed, including the
    // empty text and a lower-case "motorway", falls to 5.
    const std::vector<std::pair<const char*, std::int32_t>> Cases{
        {"Motorway", 1}, {"A Road Primary", 1}, {"B Road Primary", 1}, {"A Road", 2},
        {"B Road", 3},   {"Minor Road", 4},     {"Local Road", 5},     {"", 5},
        {"motorway", 5}};
    for (const auto& [Text, Expected] : Cases)
        EXPECT_EQ(HierarchyOf(Text), Expected) << Text;
}

// Attribute2 and Attribute4 are checked only for non-ITN rows. Attribute, Oneway and AvoidPattern
// are checked for every row.
struct AttributeCase
{
    const char* What;
    TRoadLinkProperties Link;
    bool Itn;
    bool HierarchyOption;
    std::int32_t Attribute2;
    std::int32_t Attribute4;
    std::int32_t Attribute;
    std::int32_t Oneway;
    std::int32_t AvoidPattern;
};

TEST(DeriveRoadAttributes, BitSetsTable)
{
    // Oneway is 1 for "in direction", 2 for "in opposite direction" and 0 for "both directions".
    // In the two-way local road and A road rows, Attribute4 exceeds Attribute2 by 32 times the
    // HierarchyOf level: 5 × 32 = 160 and 2 × 32 = 64. The local road's Attribute of 12 matches
    // its RoadClassCode in the class table.
    const std::vector<AttributeCase> Cases{
        {"motorway slip road one-way, hierarchy on",
         Road("Slip Road", "Motorway", "Motorway", false, "in direction"), false, true, 33320,
         33320, 8 + 512, 1, 1},
        {"roundabout on a B road one-way, hierarchy off",
         Road("Roundabout", "B Road", "B Road", false, "in direction"), false, false, 2570, 2570,
         2570, 1, 0},
        {"motorway against the digitised direction, hierarchy on",
         Road("Dual Carriageway", "Motorway", "Motorway", false, "in opposite direction"), false,
         true, 1 + 1024 + 32768 + 32, 1 + 1024 + 32768 + 32, 1 + 1024, 2, 1},
        {"two-way local road, hierarchy 5 folded in",
         Road("Single Carriageway", "Unclassified", "Local Road", false, "both directions"), false,
         true, 12, 12 + 5 * 32, 12, 0, 0},
        {"A road, hierarchy 2", Road("Single Carriageway", "A Road", "A Road"), false, true, 5,
         5 + 64, 5, 0, 0},
        {"ITN roundabout one-way: no motorway or hierarchy bits",
         Road("Roundabout", "Motorway", "Motorway", false, "in direction"), true, true,
         11 + 512 + 2048 + 32768 + 32, 11 + 512 + 2048 + 32768 + 32, 11 + 512 + 2048, 1, 1},
        {"ITN motorway against the direction",
         Road("Dual Carriageway", "Motorway", "Motorway", false, "in opposite direction"), true,
         false, 1 + 1024 + 32768 + 32, 1 + 1024 + 32768, 1 + 1024, 2, 1},
    };
    for (const AttributeCase& C : Cases)
    {
        const TRoadAttributes A = DeriveRoadAttributes(C.Link, C.Itn, C.HierarchyOption);
        if (!C.Itn)
        {
            EXPECT_EQ(A.Attribute2, C.Attribute2) << C.What;
            EXPECT_EQ(A.Attribute4, C.Attribute4) << C.What;
        }
        EXPECT_EQ(A.Attribute, C.Attribute) << C.What;
        EXPECT_EQ(A.Oneway, C.Oneway) << C.What;
        EXPECT_EQ(A.AvoidPattern, C.AvoidPattern) << C.What;
    }
}

TEST(AppendQuoted, DoublesEmbeddedQuotes)
{
    std::string Line = "1,";
    // No separator is added. The text is wrapped in quotes with inner quotes doubled, and an empty
    // text adds just two quote characters.
    AppendQuoted(Line, "THE \"OLD\" ROAD");
    AppendQuoted(Line, "");
    EXPECT_EQ(Line, "1,\"THE \"\"OLD\"\" ROAD\"\"\"");
}

// This one-way B road carries a quote in its name, so each layout shows both the quote doubling
// and, in ITN, the case change.
TRoadLinkProperties HeavitreeRoad()
{
    TRoadLinkProperties Link =
        Road("Single Carriageway", "B Road", "B Road", false, "in direction");
    Link.primaryRoute = true;
    Link.roadClassificationNumber = "B3183";
    Link.roadName = "HEAVITREE \"ROAD\"";
    Link.operationalState = "Open";
    Link.cycleFacility = "Advisory Cycle Lane Along Road";
    return Link;
}

// Sends Line to the recording writer, which parses it against the declared fields.
void ExpectMatchesLayout(TLinkRun& Run, const std::string& Line)
{
    // The recording writer throws if the line does not split into the declared fields, so a
    // passing call means values and fields line up.
    EXPECT_NO_THROW(Run.Writer.AddObject(0, false, Line)) << Line;
}

TEST(BuildRoadLinkValues, NormalLayoutWithDefaultOptions)
{
    TLinkRun Run;
    Run.Start();
    const TRoadLinkProperties Link = HeavitreeRoad();
    std::string Line;
    // Part number 2 turns the id into "4000000025451234_2", and the 0 and 1 after it appear as the
    // third and fourth values. The slope doubles print with one decimal (2.0, 1.5), while the
    // counts print as integers.
    BuildRoadLinkValues(Run.Context, 7, "4000000025451234", Link,
                        DeriveRoadAttributes(Link, false, true), 2, 0, 1,
                        TSlopeValues{2, 1.5, 3, 1}, Line);
    EXPECT_EQ(Line, "7,4000000025451234_2,0,1,\"B Road\",\"B Road\",3,\"Single Carriageway\",0,"
                    "1,\"B3183\",\"HEAVITREE \"\"ROAD\"\"\",519,615,0,2.0,1.5,3,1");
    ExpectMatchesLayout(Run, Line);
    // The line carries the quotes doubled, and the writer gives the name back with single quotes
    // and still in upper case in this layout.
    EXPECT_EQ(Run.Writer.Value(0, "Roadname"), "HEAVITREE \"ROAD\"");
}

TEST(BuildRoadLinkValues, ItnLayout)
{
    TLinkRun Run;
    Run.Settings.itnStyle = true;
    Run.Start();
    const TRoadLinkProperties Link = HeavitreeRoad();
    std::string Line;
    // ITN puts the plain id before the split id. The name comes out title-cased as "Heavitree
    // \"road\"": "road" follows a quote, not a blank, so it stays lower case.
    BuildRoadLinkValues(Run.Context, 7, "4000000025451234", Link,
                        DeriveRoadAttributes(Link, true, true), 2, 0, 1, TSlopeValues{}, Line);
    EXPECT_EQ(Line, "7,4000000025451234,4000000025451234_2,518,0,1,\"\",\"Single Carriageway\",0,"
                    "\"Heavitree \"\"road\"\"\",\"B3183\",0,1,1,0,0,0");
    ExpectMatchesLayout(Run, Line);
}

// Every optional group of the normal layout: cycle facility, restrictions, operational state,
// speed limit and average speeds.
class EveryOptionalField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cycle facility, two operational states and metric restrictions are switched on, so every
        // optional group of the normal layout appears.
        Run.Settings.cycleFacility = true;
        Run.Settings.operationalStates = {"Open", "Under Construction"};
        Run.Settings.restrictionFormat = TRestrictionFormat::Metric;
        // A 4.4 m height limit on the road link.
        Run.Restrictions.SetPresent();
        // The restriction feature points at the road link by href. It is walked before Start, as
        // are the speed files below, so the started run sees all of them.
        Run.WalkText(Run.RestrictionReader,
                     test::Document({test::Feature(
                         "ram:RestrictionForVehicles", "5000005000000001",
                         "<ram:networkRef><net:SimpleLinkReference><net:element "
                         "xlink:href=\"#osgb4000000025451234\"/></net:SimpleLinkReference>"
                         "</ram:networkRef>"
                         "<tn:measure>4.4</tn:measure>"
                         "<tn:restrictionType xlink:title=\"maximum height\"/>"
                         "<tn:validFrom>2020-01-01</tn:validFrom>")}));
        const test_support::TTempFolder Scratch("links_values");
        const std::filesystem::path& Folder = Scratch.Path();
        // The link id in the file carries the osgb prefix, while BuildRoadLinkValues is later
        // given the bare id.
        std::ofstream(Folder / "limits.csv") << "Os_link_id,Speed\nosgb4000000025451234,30\n";
        std::ofstream(Folder / "speeds.csv")
            << "Id,a,b,Type,AmA,AmB,PmA,PmB,OffA,OffB,EvA,EvB,NiA,NiB,WeA,WeB\n"
               "osgb4000000025451234,x,y,R,40,60,30,0,0,50,48.28032,0,10,10,20,20\n";
        ReadSpeedLimits(Run.Speeds, (Folder / "limits.csv").string());
        ReadAverageSpeeds(Run.Speeds, (Folder / "speeds.csv").string(), TAverageSpeeds::Average,
                          false);
        Run.Start();
    }

    TLinkRun Run;
};

TEST_F(EveryOptionalField, RoadLinkCarriesEveryValueInFieldOrder)
{
    TRoadLinkProperties Link = HeavitreeRoad();
    std::string Line;
    BuildRoadLinkValues(Run.Context, 1, "4000000025451234", Link,
                        DeriveRoadAttributes(Link, false, true), 0, 0, 0, TSlopeValues{}, Line);
    ExpectMatchesLayout(Run, Line);
    const test::TRecordingWriter& W = Run.Writer;
    EXPECT_EQ(W.Value(0, "CycleFacility"), "Advisory Cycle Lane Along Road");
    EXPECT_EQ(W.Value(0, "vrHeight"), "4.4");
    EXPECT_EQ(W.Value(0, "vrLength"), "0");
    EXPECT_EQ(W.Value(0, "OperationalState"), "Open");
    EXPECT_EQ(W.Value(0, "SpeedLimit"), "30");
    EXPECT_EQ(W.Value(0, "PeakAM0709MonFri"), "31.1");
    EXPECT_EQ(W.Value(0, "EveningSpeed1923EveryDay"), "30.0");
    EXPECT_EQ(W.Value(0, "Weekend0719"), "12.4");

    // A link without entries gets zeros everywhere.
    BuildRoadLinkValues(Run.Context, 2, "4000000099999999", Link,
                        DeriveRoadAttributes(Link, false, true), 0, 0, 0, TSlopeValues{}, Line);
    ExpectMatchesLayout(Run, Line);
    EXPECT_EQ(W.Value(1, "vrHeight"), "0");
    EXPECT_EQ(W.Value(1, "SpeedLimit"), "0");
    EXPECT_EQ(W.Value(1, "Weekend0719"), "0");
}

TEST_F(EveryOptionalField, ItnStyleCarriesTheHeightLimitInInches)
{
    Run.Settings.itnStyle = true;
    Run.Start();
    const TRoadLinkProperties Link = HeavitreeRoad();
    std::string Line;
    BuildRoadLinkValues(Run.Context, 1, "4000000025451234", Link,
                        DeriveRoadAttributes(Link, true, true), 0, 0, 0, TSlopeValues{}, Line);
    ExpectMatchesLayout(Run, Line);
    EXPECT_EQ(Run.Writer.Value(0, "maxHeight"), "173"); // 440 cm / 2.54
    EXPECT_EQ(Run.Writer.Value(0, "TOIDsplit"), "4000000025451234");
}

TEST_F(EveryOptionalField, OtherLinkKindsCarryZerosAndEmptyTexts)
{
    // Only form of way, name and cycle facility are set. Every other field should come out as 0 or
    // an empty text in the expected line.
    TPathLinkProperties Path;
    Path.formOfWay = "Path";
    Path.name = "MILL LANE";
    Path.cycleFacility = "Unknown";
    std::string Line;
    BuildPathLinkValues(Run.Context, 1, "4000000025451234", Path, 0, TSlopeValues{}, Line);
    EXPECT_EQ(Line,
              "1,4000000025451234,0,0,\"\",\"\",0,\"Path\",0,0,\"\",\"Mill Lane\",\"Unknown\","
              "82,18,2,0.0,0.0,0,0,0,0,0,0,0,0,0,\"\",0,0,0,0,0,0,0");
    ExpectMatchesLayout(Run, Line);
    BuildConnectingLinkValues(Run.Context, 2, "5000005318700555", TSlopeValues{}, Line);
    ExpectMatchesLayout(Run, Line);
    // Connecting and ferry links are checked only for fitting the declared fields, not for exact
    // text.
    BuildFerryLinkValues(Run.Context, 3, "5000005150011122", true, Line);
    ExpectMatchesLayout(Run, Line);
}

TEST(BuildOtherLinkValues, NormalLayoutWithDefaultOptions)
{
    TLinkRun Run;
    Run.Start();
    TPathLinkProperties Path;
    Path.formOfWay = "Path";
    Path.name = "MILL LANE";
    Path.startGradeSeparation = 0;
    Path.endGradeSeparation = 1;
    std::string Line;

    // The last argument before the line gives slope values, which print here as 1.2 and 0.0 with
    // integer counts 4 and 0. The split part 2 adds "_2" to the id.
    BuildPathLinkValues(Run.Context, 1, "5000005318700101", Path, 2, TSlopeValues{1.2, 0, 4, 0},
                        Line);
    EXPECT_EQ(Line, "1,5000005318700101_2,0,1,\"\",\"\",0,\"Path\",0,0,\"\",\"Mill Lane\",82,18,2,"
                    "1.2,0.0,4,0");
    ExpectMatchesLayout(Run, Line);

    // Without a split part, the id carries no suffix.
    BuildConnectingLinkValues(Run.Context, 2, "5000005318700555", TSlopeValues{0, 0.4, 0, 9}, Line);
    EXPECT_EQ(Line, "2,5000005318700555,0,0,\"\",\"\",0,\"Connecting Link\",0,0,\"\",\"\",82,18,2,"
                    "0.0,0.4,0,9");
    ExpectMatchesLayout(Run, Line);

    // Ferries have no slope computation: plain zeros, not 0.0.
    BuildFerryLinkValues(Run.Context, 3, "5000005150011122", true, Line);
    // The boolean changes two values: true gives 4113 and 0 where false gives 4177 and 2.
    EXPECT_EQ(Line,
              "3,5000005150011122,0,0,\"\",\"\",1,\"Ferry\",0,1,\"\",\"\",4113,36881,0,0,0,0,0");
    ExpectMatchesLayout(Run, Line);
    BuildFerryLinkValues(Run.Context, 4, "5000005150011123", false, Line);
    EXPECT_EQ(Line,
              "4,5000005150011123,0,0,\"\",\"\",1,\"Ferry\",0,1,\"\",\"\",4177,36881,2,0,0,0,0");
    ExpectMatchesLayout(Run, Line);
}

TEST(BuildOtherLinkValues, ItnLayout)
{
    TLinkRun Run;
    Run.Settings.itnStyle = true;
    Run.Start();
    TPathLinkProperties Path;
    Path.formOfWay = "Path";
    Path.name = "MILL LANE";
    Path.endGradeSeparation = 1;
    std::string Line;

    // In ITN the path's fourth value is 15, and the name is title-cased to "Mill Lane".
    BuildPathLinkValues(Run.Context, 1, "5000005318700101", Path, 1, TSlopeValues{}, Line);
    EXPECT_EQ(Line, "1,5000005318700101,5000005318700101_1,15,0,1,\"\",\"Path\",0,\"Mill Lane\","
                    "\"\",\"\",0,0,0,0,2");
    ExpectMatchesLayout(Run, Line);

    BuildConnectingLinkValues(Run.Context, 2, "5000005318700555", TSlopeValues{}, Line);
    EXPECT_EQ(Line, "2,5000005318700555,5000005318700555,15,0,0,\"\",\"Connecting Link\",0,\"\","
                    "\"\",\"\",0,0,0,0,2");
    ExpectMatchesLayout(Run, Line);

    BuildFerryLinkValues(Run.Context, 3, "5000005150011122", false, Line);
    EXPECT_EQ(Line, "3,5000005150011122,5000005150011122,4112,0,0,\"\",\"Ferry\",0,\"\",\"\",\"\","
                    "0,0,0,0,2");
    ExpectMatchesLayout(Run, Line);
    // The ferry flag again decides the value at the end of the line: true ends in 0 and false in
    // 2, as the line above shows.
    BuildFerryLinkValues(Run.Context, 4, "5000005150011123", true, Line);
    EXPECT_THAT(Line, ::testing::EndsWith(",0,0,0,0,0"));
}

// The values of a MID data line: separated by commas; a value in double quotes may hold commas,
// and a doubled quote inside stands for one quote.
std::vector<std::string> MidValues(std::string_view Line)
{
    // Values start with one empty entry, so an empty line gives one empty value and n commas
    // outside quotes give n + 1 values. For example, `"A, B",40` gives "A, B" and "40", and
    // `"a""b"` gives a"b.
    std::vector<std::string> Values(1);
    bool Quoted = false;
    for (std::size_t i = 0; i < Line.size(); ++i)
    {
        const char c = Line[i];
        if (!Quoted && c == ',')
            Values.emplace_back();
        else if (c != '"')
            Values.back().push_back(c);
        else if (!Quoted)
            Quoted = true;
        else if (i + 1 < Line.size() && Line[i + 1] == '"')
            Values.back().push_back(Line[++i]);
        else
            Quoted = false;
    }
    return Values;
}

// A run whose road link 4000000025451234 has a 4.4 m height limit (when restriction files are
// present), a 30 mph speed limit and SpeedFields average-speed fields in both-directions mode,
// the first value a text with a comma.
std::unique_ptr<TLinkRun> LayoutRun(bool RestrictionsPresent, int SpeedFields)
{
    // A restriction is added only when asked for. The speed limit file is always read, and the
    // average-speed file only when SpeedFields is above zero.
    auto Run = std::make_unique<TLinkRun>();
    if (RestrictionsPresent)
    {
        Run->Restrictions.SetPresent();
        Run->WalkText(Run->RestrictionReader,
                      test::Document({test::Feature(
                          "ram:RestrictionForVehicles", "5000005000000001",
                          "<ram:networkRef><net:SimpleLinkReference><net:element "
                          "xlink:href=\"#osgb4000000025451234\"/></net:SimpleLinkReference>"
                          "</ram:networkRef>"
                          "<tn:measure>4.4</tn:measure>"
                          "<tn:restrictionType xlink:title=\"maximum height\"/>")}));
    }
    // The folder name carries the process id so that concurrent test processes do not share files.
    // It is removed before returning, once the speed files have been read into Run->Speeds.
    const std::filesystem::path Folder =
        std::filesystem::temp_directory_path() / ("links_layout_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    std::ofstream(Folder / "limits.csv") << "Os_link_id,Speed\nosgb4000000025451234,30\n";
    ReadSpeedLimits(Run->Speeds, (Folder / "limits.csv").string());
    if (SpeedFields > 0)
    {
        // One field gives just Direction, a quoted text holding a comma; two fields add Speed 40.
        // FieldNames should then have exactly SpeedFields entries, which the test asserts.
        std::ofstream(Folder / "speeds.csv")
            << (SpeedFields == 1
                    ? "Id,a,b,Direction\nosgb4000000025451234,x,y,\"A, B\"\n"
                    : "Id,a,b,Direction,Speed\nosgb4000000025451234,x,y,\"A, B\",40\n");
        ReadAverageSpeeds(Run->Speeds, (Folder / "speeds.csv").string(), TAverageSpeeds::Both,
                          false);
    }
    std::filesystem::remove_all(Folder);
    return Run;
}

using TExpectedValues = std::vector<std::pair<std::string, std::string>>; // field name, value

// One link kind: builds its value line in Run and names some of the values it must hold, under
// the field names of both layouts.
struct LinkKindCase
{
    // What labels failures. Build writes the value line, and Expected pairs field names with
    // values, which may depend on the run's settings.
    const char* What;
    std::function<void(const TLinkRun& Run, std::string& Line)> Build;
    std::function<TExpectedValues(const TLinkRun& Run)> Expected;
};

TEST(RecordLayout, EveryLinkKindFillsTheDeclaredFieldsInOrderWhateverTheOptions)
{
    const TRoadLinkProperties Road = HeavitreeRoad();
    TPathLinkProperties Path;
    Path.formOfWay = "Path";
    Path.name = "MILL LANE";
    Path.cycleFacility = "Unknown";
    Path.endGradeSeparation = 1;
    // Expected names cover both layouts. A name the current layout does not declare is skipped, so
    // one list serves every combination.
    const std::vector<LinkKindCase> LinkKinds{
        {"road",
         [&](const TLinkRun& Run, std::string& Line)
         {
             BuildRoadLinkValues(
                 Run.Context, 7, "4000000025451234", Road,
                 DeriveRoadAttributes(Road, Run.Settings.itnStyle, Run.Settings.hierarchy), 2, 0, 1,
                 TSlopeValues{2, 1.5, 3, 1}, Line);
         },
         [](const TLinkRun& Run) -> TExpectedValues
         {
             // Metric restrictions print the height as "4.4", while the byte format gives "44",
             // ten times the metre value.
             const bool Decimal = Run.Settings.restrictionFormat == TRestrictionFormat::Metric;
             return {{"ID", "7"},
                     {"TOIDsplit", "4000000025451234_2"},
                     {"ZlevelTo", "1"},
                     {"Hierarchy", "3"},
                     {"FormOfWay", "Single Carriageway"},
                     {"natureOfRoad", "Single Carriageway"},
                     {"natureRoad", "Single Carriageway"},
                     {"roadClassificationNumber", "B3183"},
                     {"roadClaNum", "B3183"},
                     {"DftNumber", "B3183"},
                     {"Roadname", "HEAVITREE \"ROAD\""},
                     {"RoadName", "Heavitree \"road\""},
                     {"CycleFacility", "Advisory Cycle Lane Along Road"},
                     {"AvoidPattern", "0"},
                     {"ElevationOpposite", "1.5"},
                     {"SlopeOpposite", "1"},
                     {"vrHeight", Decimal ? "4.4" : "44"},
                     {"vrLength", "0"},
                     {"maxHeight", Run.Restrictions.Present() ? "173" : "0"},
                     {"OperationalState", "Open"},
                     {"SpeedLimit", "30"},
                     {"Direction", "A, B"},
                     {"Speed", "24.9"}};
         }},
        {"path",
         [&](const TLinkRun& Run, std::string& Line)
         {
             BuildPathLinkValues(Run.Context, 8, "5000005318700101", Path, 1,
                                 TSlopeValues{1.2, 0, 4, 0}, Line);
         },
         [](const TLinkRun&) -> TExpectedValues
         {
             return {{"ID", "8"},
                     {"TOIDsplit", "5000005318700101_1"},
                     {"ZlevelTo", "1"},
                     {"Hierarchy", "0"},
                     {"FormOfWay", "Path"},
                     {"natureOfRoad", "Path"},
                     {"Roadname", "Mill Lane"},
                     {"RoadName", "Mill Lane"},
                     {"CycleFacility", "Unknown"},
                     {"Attribute", "15"},
                     {"AvoidPattern", "2"},
                     {"Elevation", "1.2"},
                     {"Slope", "4"},
                     {"vrHeight", "0"},
                     {"OperationalState", ""},
                     {"SpeedLimit", "0"},
                     {"Direction", "0"},
                     {"Speed", "0"}};
         }},
        {"connecting",
         [](const TLinkRun& Run, std::string& Line)
         {
             BuildConnectingLinkValues(Run.Context, 9, "5000005318700555",
                                       TSlopeValues{0, 0.4, 0, 9}, Line);
         },
         [](const TLinkRun&) -> TExpectedValues
         {
             return {{"ID", "9"},
                     {"TOIDsplit", "5000005318700555"},
                     {"FormOfWay", "Connecting Link"},
                     {"natureOfRoad", "Connecting Link"},
                     {"CycleFacility", ""},
                     {"AvoidPattern", "2"},
                     {"ElevationOpposite", "0.4"},
                     {"SlopeOpposite", "9"},
                     {"Direction", "0"}};
         }},
        {"foot ferry",
         [](const TLinkRun& Run, std::string& Line)
         { BuildFerryLinkValues(Run.Context, 10, "5000005150011123", false, Line); },
         [](const TLinkRun&) -> TExpectedValues
         {
             return {{"ID", "10"},
                     {"TOIDsplit", "5000005150011123"},
                     {"Hierarchy", "1"},
                     {"FormOfWay", "Ferry"},
                     {"natureOfRoad", "Ferry"},
                     {"PrimaryRoute", "1"},
                     {"Primary", "0"},
                     {"Trunk", ""},
                     {"Attribute2", "4177"},
                     {"Attribute", "4112"},
                     {"AvoidPattern", "2"},
                     {"Elevation", "0"},
                     {"vrWeight3", "0"},
                     {"Speed", "0"}};
         }},
    };

    // The loops try 2 restriction states × 3 speed-field counts × 512 option sets, with all four
    // link kinds checked in each combination.
    for (const bool RestrictionsPresent : {false, true})
        for (const int SpeedFields : {0, 1, 2})
        {
            const std::unique_ptr<TLinkRun> Run = LayoutRun(RestrictionsPresent, SpeedFields);
            // The run is rebuilt for each restriction and speed setting; within it, only Settings
            // change per option set.
            ASSERT_EQ(Run->Speeds.FieldNames().size(), static_cast<std::size_t>(SpeedFields));
            // Each of the nine bits switches one option, so 512 values cover every combination.
            for (unsigned Options = 0; Options < 512; ++Options)
            {
                TNetworkOptions& S = Run->Settings;
                S.itnStyle = (Options & 1) != 0;
                // paths and splitLoops always share one bit here.
                S.paths = S.splitLoops = (Options & 2) != 0;
                S.hierarchy = (Options & 4) != 0;
                S.cycleFacility = (Options & 8) != 0;
                S.slope = (Options & 16) != 0;
                S.restrictionFormat =
                    (Options & 32) != 0 ? TRestrictionFormat::Byte : TRestrictionFormat::Metric;
                S.operationalStates = (Options & 64) != 0
                                          ? std::vector<std::string>{"Open", "Prospective"}
                                          : std::vector<std::string>{"Open"};
                // The speed limit field is switched by the option bit alone, even though the speed
                // limit file is always loaded.
                const bool SpeedLimit = (Options & 128) != 0;
                const bool ShapefileNames = (Options & 256) != 0;
                const std::string Combination = "options " + std::to_string(Options) +
                                                ", restrictions " +
                                                std::to_string(RestrictionsPresent) +
                                                ", speed fields " + std::to_string(SpeedFields);

                // The layout is recomputed for each combination, and the same layout is used both
                // to declare the fields and to build the lines.
                Run->Context.Layout =
                    NetworkLayoutFor(S, RestrictionsPresent, SpeedLimit, Run->Speeds.FieldNames());
                test::TRecordingWriter Declared;
                DeclareNetworkFields(Run->Context.Layout, ShapefileNames, Declared);
                const std::vector<std::string> Names = Declared.FieldNames();
                // The number of declared names must equal NetworkFieldCount, or later position
                // lookups would be off.
                ASSERT_EQ(static_cast<std::int32_t>(Names.size()),
                          NetworkFieldCount(Run->Context.Layout))
                    << Combination;

                for (const LinkKindCase& Kind : LinkKinds)
                {
                    std::string Line;
                    Kind.Build(*Run, Line);
                    const std::vector<std::string> Values = MidValues(Line);
                    // A count match catches any missing or extra value. The named checks below
                    // then confirm each value sits under its own field.
                    ASSERT_EQ(Values.size(), Names.size())
                        << Kind.What << ", " << Combination << ": " << Line;
                    for (const auto& [Name, Value] : Kind.Expected(*Run))
                    {
                        // A value is found by the position of its name among the declared fields,
                        // which is the same index it has among the split values.
                        const auto Field = std::find(Names.begin(), Names.end(), Name);
                        if (Field == Names.end())
                            continue;
                        ASSERT_EQ(Values[static_cast<std::size_t>(Field - Names.begin())], Value)
                            << Name << " of " << Kind.What << ", " << Combination << ": " << Line;
                    }
                }
            }
        }
}
} // namespace
} // namespace hexmoor
