// SPDX-License-Identifier: MIT
// The four Highways link readers over small GML documents: pieces, loops, slopes, filters, the
// change rule, themes, a full layer, and pieces read back from MIF with GDAL.
#include "network/links_test_support.h"
#include "products/highways/link_readers.h"
#include "test_support/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace hexmoor
{
namespace
{
using test::Document;
using test::PosList;
using test::RoadLink;
using test::RunCommand;
using test::TLinkRun;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The road link of most tests: five vertices along the x axis, 10 m apart.
const std::vector<TFloatPoint> RoadPoints{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
// The road link that most tests split or loop.
const std::string R = "4000000000000001";

// Collects attribute Name of each object the recording writer received, in write order, so one
// assertion can check a whole column.
std::vector<std::string> Column(const test::TRecordingWriter& Writer, std::string_view Name)
{
    std::vector<std::string> Values;
    for (std::size_t i = 0; i < Writer.Objects.size(); ++i)
        Values.push_back(Writer.Value(i, Name));
    return Values;
}

// Builds the start and end grade-separation elements of a link. The tests below find them again in
// ZlevelFrom and ZlevelTo of the link's first and last piece.
std::string Grade(int Start, int End)
{
    return "<highway:startGradeSeparation>" + std::to_string(Start) +
           "</highway:startGradeSeparation><highway:endGradeSeparation>" + std::to_string(End) +
           "</highway:endGradeSeparation>";
}

// Reads the connecting nodes and connecting links that put split points on road link R at
// vertex 3 and vertex 1 (in that order), as the run does before the road links.
void SplitRoadAtVertices3And1(TLinkRun& Run)
{
    // The connecting nodes must be read before the connecting links: each connecting node ties its
    // identifier to road link R, and a connecting link that names an unknown node is an error (see
    // UnknownConnectingNodeNamesLinkNodeAndFile).
    Run.WalkText(Run.NodeReader, Document({test::ConnectingNode("4000000000000301", R),
                                           test::ConnectingNode("4000000000000101", R)}));
    TConnectingLinkReader Connecting(Run.Builder, Run.Walk);
    // The reader is reset before its first walk, as is done for every reader in this document that
    // gets a Reset call.
    Connecting.Reset();
    // The second vertex of each connecting link becomes a split point on R: (30,0) from the first
    // link and (10,0) from the second, kept in that order.
    Run.WalkText(Connecting,
                 Document({test::ConnectingLink("5000000000000003", "4000000000000301",
                                                PosList({{30, 8}, {30, 0}})),
                           // P0, P1, P2: the split point is P1, not the end point P2.
                           test::ConnectingLink("5000000000000001", "4000000000000101",
                                                PosList({{10, 8}, {10, 0}, {40, 0}}))}));
}

// Connecting links are written as objects of their own, with all their vertices, besides
// registering split points.
TEST(TConnectingLinkReader, WritesTheLinkAndRegistersItsSecondVertex)
{
    TLinkRun Run;
    Run.Start();
    SplitRoadAtVertices3And1(Run);
    ASSERT_EQ(Run.Writer.Objects.size(), 2u);
    EXPECT_THAT(Column(Run.Writer, "TOID"), ElementsAre("5000000000000003", "5000000000000001"));
    EXPECT_THAT(Column(Run.Writer, "FormOfWay"), ElementsAre("Connecting Link", "Connecting Link"));
    // All three vertices of the second link are kept, not just up to the split vertex.
    EXPECT_EQ(Run.Writer.Objects[1].Sections.at(0).size(), 3u);
    const std::vector<TFloatPoint> Splits = Run.SplitList.PointsOf(R);
    ASSERT_EQ(Splits.size(), 2u);
    EXPECT_EQ(Splits[0], (TFloatPoint{30, 0}));
    EXPECT_EQ(Splits[1], (TFloatPoint{10, 0}));
    // Context.Counts.Connecting counts both links written.
    EXPECT_EQ(Run.Context.Counts.Connecting, 2);
}

// Splits at vertices 1 and 3 cut R into three pieces.
TEST(TRoadLinkReader, SplitPiecesCarryNumbersVerticesAndGradeSeparationOfTheirEnds)
{
    TLinkRun Run;
    Run.Start();
    SplitRoadAtVertices3And1(Run);
    // The road link reader is given the same builder, walk and superseded set as the readers that
    // ran before, so the split points registered above reach it.
    TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
    Roads.Reset();
    Run.WalkText(
        Roads, Document({RoadLink(R, PosList(RoadPoints), Grade(1, 2)),
                         RoadLink("4000000000000002", PosList({{50, 0}, {60, 0}}), Grade(3, 4))}));
    const test::TRecordingWriter& W = Run.Writer;
    // Two connecting links, three pieces of R and one unsplit link.
    ASSERT_EQ(W.Objects.size(), 2u + 3 + 1);
    // IDs run on across readers: the pieces follow the connecting links as 3 to 5.
    EXPECT_THAT(Column(W, "ID"), ElementsAre("1", "2", "3", "4", "5", "6"));
    // Pieces take the TOID with _1, _2, _3 appended; a link with no split points keeps its TOID as
    // it is.
    EXPECT_THAT(Column(W, "TOID"), ElementsAre("5000000000000003", "5000000000000001", R + "_1",
                                               R + "_2", R + "_3", "4000000000000002"));
    // Only R's first piece carries its start grade separation (1), and only its last piece its end
    // (2). The inner ends get 0.
    EXPECT_THAT(Column(W, "ZlevelFrom"), ElementsAre("0", "0", "1", "0", "0", "3"));
    EXPECT_THAT(Column(W, "ZlevelTo"), ElementsAre("0", "0", "0", "0", "2", "4"));
    // Neighbouring pieces share the split vertex: RoadPoints[1] ends piece 1 and starts piece 2.
    EXPECT_THAT(W.Objects[2].Sections, ElementsAre(ElementsAre(RoadPoints[0], RoadPoints[1])));
    EXPECT_THAT(W.Objects[3].Sections,
                ElementsAre(ElementsAre(RoadPoints[1], RoadPoints[2], RoadPoints[3])));
    EXPECT_THAT(W.Objects[4].Sections, ElementsAre(ElementsAre(RoadPoints[3], RoadPoints[4])));
    // Counts.Road counts objects written for road links: 3 pieces plus 1 link gives 4.
    EXPECT_EQ(Run.Context.Counts.Road, 4);
}

// A link whose first and last vertex coincide is cut at Loop[2] when splitLoops is on.
TEST(TRoadLinkReader, ClosedLinkIsWrittenInTwoPiecesUnlessLoopSplittingIsOff)
{
    const std::vector<TFloatPoint> Loop{{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}, {0, 0}};
    for (const bool SplitLoops : {true, false})
    {
        TLinkRun Run;
        // The setting must be in place before Start, since each run reads its settings there.
        Run.Settings.splitLoops = SplitLoops;
        Run.Start();
        TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
        Roads.Reset();
        Run.WalkText(Roads, Document({RoadLink(R, PosList(Loop), Grade(1, 1))}));
        const test::TRecordingWriter& W = Run.Writer;
        // With splitting off, one object holds all six vertices under the plain TOID.
        if (!SplitLoops)
        {
            EXPECT_THAT(Column(W, "TOID"), ElementsAre(R));
            EXPECT_EQ(W.Objects.at(0).Sections.at(0).size(), 6u);
            continue;
        }
        EXPECT_THAT(Column(W, "TOID"), ElementsAre(R + "_1", R + "_2"));
        // Grade(1, 1): the loop's start level 1 goes to the first piece's start and its end level
        // 1 to the second piece's end. The cut point gets 0 on both sides.
        EXPECT_THAT(Column(W, "ZlevelFrom"), ElementsAre("1", "0"));
        EXPECT_THAT(Column(W, "ZlevelTo"), ElementsAre("0", "1"));
        EXPECT_THAT(W.Objects[0].Sections, ElementsAre(ElementsAre(Loop[0], Loop[1], Loop[2])));
        EXPECT_THAT(W.Objects[1].Sections,
                    ElementsAre(ElementsAre(Loop[2], Loop[3], Loop[4], Loop[5])));
    }
}

// With heights, each piece gets its own climb and slope in both directions.
TEST(TRoadLinkReader, SlopeIsComputedPerPieceFromTheHeights)
{
    TLinkRun Run;
    Run.Start();
    // A split point at vertex 2 cuts R into two pieces of 20 m each.
    Run.SplitList.add1(R, RoadPoints[2]);
    TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
    Roads.Reset();
    // Up 1 m then up 2 m over the first piece, down 3 m then flat over the second.
    Run.WalkText(Roads, Document({RoadLink(R, PosList(RoadPoints, {10, 11, 13, 10, 10}), "", 3)}));
    // Heights 10, 11, 13 over the first piece climb 3.0 m going forward and nothing in reverse.
    // The second piece (13, 10, 10) climbs 3.0 m only in reverse.
    EXPECT_THAT(Column(Run.Writer, "Elevation"), ElementsAre("3.0", "0.0"));
    EXPECT_THAT(Column(Run.Writer, "ElevationOpposite"), ElementsAre("0.0", "3.0"));
    // These match the steepest segment in whole percent: 2 m over 10 m gives 20 forward on the
    // first piece, and 3 m over 10 m gives 30 in reverse on the second.
    EXPECT_THAT(Column(Run.Writer, "Slope"), ElementsAre("20", "0"));
    EXPECT_THAT(Column(Run.Writer, "SlopeOpposite"), ElementsAre("0", "30"));
}

// Track is written only with tracks on, and a link is written only when its operational state is
// among the listed ones.
TEST(TRoadLinkReader, FiltersOperationalStateAndTracks)
{
    const auto Links = [](const std::string& State, const std::string& Form)
    {
        return std::string("<highway:operationalState>") + State +
               "</highway:operationalState><highway:formOfWay>" + Form + "</highway:formOfWay>";
    };
    const std::string Xml =
        Document({RoadLink("4000000000000001", PosList({{0, 0}, {1, 0}}), Links("Open", "Track")),
                  RoadLink("4000000000000002", PosList({{0, 0}, {1, 0}}),
                           Links("Under Construction", "Single Carriageway")),
                  RoadLink("4000000000000003", PosList({{0, 0}, {1, 0}}),
                           Links("open", "Single Carriageway"))});
    // Each case pairs the tracks setting and the accepted states with the TOIDs expected in the
    // output.
    struct Case
    {
        bool Tracks;
        std::vector<std::string> States;
        std::vector<std::string> Written;
    };
    // Link 3's state "open" passes the filter "Open", so states are matched without regard to
    // case.
    for (const Case& C :
         {Case{false, {"Open"}, {"4000000000000003"}},
          Case{true, {"Open"}, {"4000000000000001", "4000000000000003"}},
          Case{false, {"Open", "Under Construction"}, {"4000000000000002", "4000000000000003"}}})
    {
        TLinkRun Run;
        Run.Settings.tracks = C.Tracks;
        Run.Settings.operationalStates = C.States;
        Run.Start();
        TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
        Roads.Reset();
        Run.WalkText(Roads, Xml);
        EXPECT_EQ(Column(Run.Writer, "TOID"), C.Written);
        if (C.States.size() > 1)
        {
            // The written state keeps the text of the file, "open", not the spelling in the
            // settings.
            EXPECT_THAT(Column(Run.Writer, "OperationalState"),
                        ElementsAre("Under Construction", "open"));
        }
    }
}

// The readers are fed newest first, so a later document cannot undo an earlier replacement or
// deletion.
TEST(TRoadLinkReader, NewestVersionWinsAcrossFiles)
{
    TLinkRun Run;
    Run.Start();
    TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
    Roads.Reset();
    const std::string Named = "<highway:roadName>NEW</highway:roadName>";
    // Newest first: a change-only update replacing link 1 and deleting link 2, then the supply.
    Run.WalkText(Roads, Document({RoadLink("4000000000000001", PosList({{0, 0}, {1, 0}}), Named)},
                                 "replace"));
    Run.WalkText(Roads,
                 Document({RoadLink("4000000000000002", PosList({{0, 0}, {1, 0}}))}, "delete"));
    Run.WalkText(Roads, Document({RoadLink("4000000000000001", PosList({{0, 0}, {2, 0}})),
                                  RoadLink("4000000000000002", PosList({{0, 0}, {2, 0}})),
                                  RoadLink("4000000000000003", PosList({{0, 0}, {2, 0}}))}));
    // From the supply, only link 3 gets through; links 1 and 2 are hidden by the updates above.
    EXPECT_THAT(Column(Run.Writer, "TOID"), ElementsAre("4000000000000001", "4000000000000003"));
    // Road names are written as they stand, upper case included.
    EXPECT_THAT(Column(Run.Writer, "Roadname"), ElementsAre("NEW", ""));
}

// Link ends and piece counts are recorded only for links that a turn restriction names.
TEST(TRoadLinkReader, RecordsEndsAndPieceCountOfTurnLinksOnly)
{
    TLinkRun Run;
    Run.Start();
    // The turn restriction must be read before the road links, so that R and link 2 are known as
    // turn links.
    Run.WalkText(Run.TurnReader, Document({test::TurnRestriction("5000000000009001", "No Turn",
                                                                 {R, "4000000000000002"})}));
    Run.SplitList.add1(R, RoadPoints[2]);
    // (55,0) lies between vertices of link 2, not on one, so that link is written whole.
    Run.SplitList.add1("4000000000000002", {55, 0}); // on a segment: splits nothing
    TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
    Roads.Reset();
    const std::string Xml =
        Document({RoadLink(R, PosList(RoadPoints)),
                  RoadLink("4000000000000002", PosList({{40, 0}, {50, 0}, {60, 0}})),
                  RoadLink("4000000000000003", PosList({{60, 0}, {70, 0}}))});
    Run.WalkText(Roads, Xml);
    // Link 3 is named by no restriction, so it gets no entry.
    ASSERT_EQ(Run.LinkEnds.Size(), 2u);
    // One split point gives two pieces; the recorded end is the last vertex of the whole link.
    EXPECT_EQ(Run.LinkEnds.At(R).PieceCount, 2);
    EXPECT_EQ(Run.LinkEnds.At(R).Ends.coordN, RoadPoints[4]);
    // A turn link that is not split records 0 pieces.
    EXPECT_EQ(Run.LinkEnds.At("4000000000000002").PieceCount, 0);
    EXPECT_THAT(Run.Log.Lines, IsEmpty());

    // The same links again, to a reader that keeps no set of the links taken: written twice,
    // ends kept, logged.
    Run.WalkText(Roads, Xml);
    // Each walk writes four objects: two pieces of R, link 2 and link 3.
    EXPECT_EQ(Run.Writer.Objects.size(), 8u);
    // Only the turn links are logged as duplicated; link 3, written twice, is not.
    EXPECT_THAT(Run.Log.Lines,
                ElementsAre(R + " was duplicated", "4000000000000002 was duplicated"));
}

// No connecting node has been read, so the reader cannot place the link's split point and throws.
TEST(TConnectingLinkReader, UnknownConnectingNodeNamesLinkNodeAndFile)
{
    TLinkRun Run;
    Run.Start();
    TConnectingLinkReader Connecting(Run.Builder, Run.Walk);
    Connecting.Reset();
    try
    {
        Run.WalkText(Connecting,
                     Document({test::ConnectingLink("5000000000000003", "4000000000000999",
                                                    PosList({{30, 8}, {30, 0}}))}),
                     "/data/Highways_Paths_ConnectingLink_FULL_001.gml.gz");
        // Reaching this line means no exception was thrown.
        FAIL() << "no error";
    }
    catch (const EConvertError& Error)
    {
        EXPECT_STREQ(Error.what(), "Connecting link 5000000000000003 refers to connecting node "
                                   "\"4000000000000999\", which no connecting node file holds");
    }
    // Nothing is written for the rejected link.
    EXPECT_THAT(Run.Writer.Objects, IsEmpty());
}

// The only vertex (30,8) leaves no second vertex to register as a split point, and this is an
// error.
TEST(TConnectingLinkReader, LinkWithoutSecondVertexIsAnError)
{
    TLinkRun Run;
    Run.Start();
    Run.WalkText(Run.NodeReader, Document({test::ConnectingNode("4000000000000301", R)}));
    TConnectingLinkReader Connecting(Run.Builder, Run.Walk);
    Connecting.Reset();
    EXPECT_THROW(Run.WalkText(Connecting,
                              Document({test::ConnectingLink("5000000000000003", "4000000000000301",
                                                             PosList({{30, 8}}))})),
                 EConvertError);
}

// Road, path and ferry links are all rejected below two whole positions. The message is the kind,
// "link", the TOID and the problem.
TEST(TLinkReaders, ALinkNeedsTwoVertices)
{
    struct TCase
    {
        std::string Coordinates;
        int Dimension;
        // The text after the kind and TOID, e.g. "Road link 4000000000000001 has 1 vertex; ...".
        std::string Problem; // the message after "<Kind> link <TOID> "
    };
    const TCase Cases[] = {
        {"5 5", 2, "has 1 vertex; a link needs at least two"},
        {"", 2, "has 0 vertices; a link needs at least two"},
        // Values enough for a link, but a dimension that leaves not even one whole position.
        {"1 2 3 4 5 6 7 8 9", 2147483647,
         "has srsDimension 2147483647, more than the 9 values of its posList: not one position "
         "is whole"},
    };
    for (const TCase& Case : Cases)
        for (const std::string Kind : {"Road", "Path", "Ferry"})
        {
            // The geometry for the path and ferry features; the road link builds its own from the
            // same coordinates and dimension.
            const std::string Geometry =
                test::Geometry("net:centrelineGeometry", Case.Coordinates, Case.Dimension);
            TLinkRun Run;
            Run.Start();
            TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
            TPathLinkReader Paths(Run.Builder, Run.Walk);
            TFerryLinkReader Ferries(Run.Builder, Run.Walk, Run.Superseded);
            try
            {
                if (Kind == "Road")
                    Run.WalkText(Roads,
                                 Document({RoadLink(R, Case.Coordinates, "", Case.Dimension)}));
                else if (Kind == "Path")
                    Run.WalkText(Paths, Document({test::Feature("highway:PathLink", R, Geometry)}));
                else
                    Run.WalkText(
                        Ferries,
                        Document({test::Feature(
                            "hwtn:FerryLink", R,
                            Geometry + "<hwtn:vehicularFerry>true</hwtn:vehicularFerry>")}));
                // ADD_FAILURE, unlike FAIL, does not return, so the remaining kinds and cases
                // still run.
                ADD_FAILURE() << Kind << " link with \"" << Case.Coordinates << "\" accepted";
            }
            catch (const EConvertError& Error)
            {
                EXPECT_EQ(Error.what(), Kind + " link " + R + " " + Case.Problem);
            }
            // A rejected link leaves no object behind.
            EXPECT_THAT(Run.Writer.Objects, IsEmpty());
        }
}

// A closed path link is cut like a road loop, but both pieces carry the link's start and end
// levels.
TEST(TPathLinkReader, ClosedPathIsSplitWithTheSameGradeSeparationOnBothPieces)
{
    TLinkRun Run;
    Run.Start();
    TPathLinkReader Paths(Run.Builder, Run.Walk);
    Paths.Reset();
    const std::vector<TFloatPoint> Loop{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // The second path, a footbridge, is open and has no name or grade separation.
    Run.WalkText(
        Paths, Document({test::Feature("highway:PathLink", "5000000000000101",
                                       test::Geometry("net:centrelineGeometry", PosList(Loop), 2) +
                                           "<highway:formOfWay>Path</highway:formOfWay>"
                                           "<highway:pathName>MILL LANE</highway:pathName>" +
                                           Grade(0, 1)),
                         test::Feature("highway:PathLink", "5000000000000102",
                                       test::Geometry("net:centrelineGeometry",
                                                      PosList({{0, 0}, {5, 5}}), 2) +
                                           "<highway:formOfWay>Footbridge</highway:formOfWay>")}));
    const test::TRecordingWriter& W = Run.Writer;
    EXPECT_THAT(Column(W, "TOID"),
                ElementsAre("5000000000000101_1", "5000000000000101_2", "5000000000000102"));
    EXPECT_THAT(Column(W, "ZlevelFrom"), ElementsAre("0", "0", "0"));
    // Grade(0, 1) gives 0 to 1 on both pieces, unlike the road loop, whose pieces share out its
    // two ends.
    EXPECT_THAT(Column(W, "ZlevelTo"), ElementsAre("1", "1", "0"));
    // Path names are written in title case, "MILL LANE" as "Mill Lane".
    EXPECT_THAT(Column(W, "Roadname"), ElementsAre("Mill Lane", "Mill Lane", ""));
    EXPECT_THAT(Column(W, "FormOfWay"), ElementsAre("Path", "Path", "Footbridge"));
    // The cut is at Loop[2], the shared vertex of both pieces.
    EXPECT_THAT(W.Objects[0].Sections, ElementsAre(ElementsAre(Loop[0], Loop[1], Loop[2])));
    EXPECT_THAT(W.Objects[1].Sections, ElementsAre(ElementsAre(Loop[2], Loop[3], Loop[4])));
}

// A ferry delete hides the supply's version, and vehicular and foot ferries get different
// attributes.
TEST(TFerryLinkReader, VehicularAndFootFerriesUnderTheChangeRule)
{
    TLinkRun Run;
    Run.Start();
    TFerryLinkReader Ferries(Run.Builder, Run.Walk, Run.Superseded);
    Ferries.Reset();
    // Three values per position, with heights of 0 at both ends.
    const auto Ferry = [](const std::string& Toid, const char* Vehicular)
    {
        return test::Feature(
            "hwtn:FerryLink", Toid,
            test::Geometry("net:centrelineGeometry", PosList({{0, 0}, {100, 50}}, {0, 0}), 3) +
                "<hwtn:vehicularFerry>" + Vehicular + "</hwtn:vehicularFerry>");
    };
    // The deletion of 703 comes first, so the supply's 703 is hidden.
    Run.WalkText(Ferries, Document({Ferry("5000000000000703", "true")}, "delete"));
    Run.WalkText(Ferries,
                 Document({Ferry("5000000000000701", "true"), Ferry("5000000000000702", "false"),
                           Ferry("5000000000000703", "true")}));
    const test::TRecordingWriter& W = Run.Writer;
    EXPECT_THAT(Column(W, "TOID"), ElementsAre("5000000000000701", "5000000000000702"));
    // Vehicular true and false give different Attribute2 and AvoidPattern values.
    EXPECT_THAT(Column(W, "Attribute2"), ElementsAre("4113", "4177"));
    EXPECT_THAT(Column(W, "AvoidPattern"), ElementsAre("0", "2"));
    // Ferry elevation is written without a decimal place, unlike the road pieces' "3.0".
    EXPECT_THAT(Column(W, "Elevation"), ElementsAre("0", "0"));
    EXPECT_EQ(W.Objects[0].Sections.at(0).size(), 2u);
}

// A Roads and a RAMI order: every road and ferry link comes in both themes, and their updates
// too. Newest first: the COU folder's Roads and RAMI files, then the Roads and the RAMI supply.
// A link is taken once, from the first file that holds it; a version a newer update hides is
// hidden as ever and is no duplicate.
TEST(TLinkReaders, ALinkMetAgainInAnotherThemeIsSkippedAndCounted)
{
    const auto Road = [](const std::string& Toid, const std::string& Name)
    {
        return RoadLink(Toid, PosList({{0, 0}, {1, 0}}),
                        "<highway:roadName>" + Name + "</highway:roadName>");
    };
    const auto Ferry = [](const std::string& Toid, const std::string& Name)
    {
        // The ferry's x end marks the version: 1 in the supply, 2 in the update.
        return test::Feature("hwtn:FerryLink", Toid,
                             test::Geometry("net:centrelineGeometry",
                                            PosList({{0, 0}, {Name == "COU" ? 2.0 : 1.0, 0}}), 2) +
                                 "<hwtn:vehicularFerry>true</hwtn:vehicularFerry>");
    };
    const std::string A = "4000000000000001", B = "4000000000000002", C = "4000000000000003",
                      D = "4000000000000004", E = "5000000000000005";
    for (const std::string Kind : {"Road", "Ferry"})
    {
        // Both lambdas have the same signature, so either fits the same std::function type.
        const auto Link = Kind == "Road" ? std::function(Road) : std::function(Ferry);
        TLinkRun Run;
        Run.Start();
        // One Taken set shared by both readers is what lets a link from one theme be recognised in
        // the other.
        TLinkIdSet Taken;
        TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded, &Taken);
        TFerryLinkReader Ferries(Run.Builder, Run.Walk, Run.Superseded, &Taken);
        TFeatureReader& Reader = Kind == "Road" ? static_cast<TFeatureReader&>(Roads) : Ferries;
        Roads.Reset();
        Ferries.Reset();
        // B and E are written from the Roads update.
        Run.WalkText(Reader, Document({Link(B, "COU")}, "replace")); // Roads COU
        Run.WalkText(Reader, Document({Link(E, "COU")}, "insert"));  // Roads COU
        // D's deletion hides D in both supplies.
        Run.WalkText(Reader, Document({Link(D, "COU")}, "delete"));  // RAMI COU delete
        // B again: hidden by the Roads replacement and not counted as a duplicate.
        Run.WalkText(Reader, Document({Link(B, "COU")}, "replace")); // RAMI COU
        // E again: already taken, so it is skipped and counted as duplicate 1.
        Run.WalkText(Reader, Document({Link(E, "COU")}, "insert"));  // RAMI COU
        // A is written from the Roads supply; B and D are hidden.
        Run.WalkText(Reader, Document({Link(A, "FULL"), Link(B, "FULL"), Link(D, "FULL")}));
        // A is duplicate 2, C is written, and B and D stay hidden.
        Run.WalkText(
            Reader, Document({Link(A, "FULL"), Link(B, "FULL"), Link(C, "FULL"), Link(D, "FULL")}));
        EXPECT_THAT(Column(Run.Writer, "TOID"), ElementsAre(B, E, A, C)) << Kind;
        EXPECT_EQ(Taken.Duplicates(), 2) << Kind; // E from the RAMI update, A from its supply
        if (Kind == "Road")
        {
            EXPECT_THAT(Column(Run.Writer, "Roadname"), ElementsAre("COU", "COU", "FULL", "FULL"));
        }
        else
        {
            // The first ferry written, B, has x = 2 at its end, so it is the update's version.
            EXPECT_EQ(Run.Writer.Objects[0].Sections.at(0).at(1).x, 2.0);
        }
    }
}

// Path and connecting links newest first: an update deleting link 1 and replacing link 2, then
// the supply. With updates among the stage's files the readers apply the change rule (link 2
// from the update, link 1 gone); without, they take every link of every container, as always.
TEST(TLinkReaders, PathAndConnectingLinksFollowTheChangeRuleWhenTheStageHasUpdates)
{
    // The name carries the version, so the written names show which document a link came from.
    const auto Path = [](const std::string& Toid, const std::string& Name)
    {
        return test::Feature(
            "highway:PathLink", Toid,
            test::Geometry("net:centrelineGeometry", PosList({{0, 0}, {5, 5}}), 2) +
                "<highway:pathName>" + Name + "</highway:pathName>");
    };
    // Every connecting link uses node 4000000000000301, which the run reads first.
    const auto Connecting = [](const std::string& Toid, const std::string&) {
        return test::ConnectingLink(Toid, "4000000000000301", PosList({{30, 8}, {30, 0}}));
    };
    const std::string L1 = "5000000000000001", L2 = "5000000000000002", L3 = "5000000000000003";
    struct Row
    {
        std::string Kind;
        bool Updates;
        std::vector<std::string> Toids;
    };
    // Without the superseded set, every document is read in full: L1 from the delete document, L2
    // from the replacement, then all three from the supply.
    const Row Rows[] = {
        {"Path", true, {L2, L3}},
        {"Path", false, {L1, L2, L1, L2, L3}},
        {"Connecting", true, {L2, L3}},
        {"Connecting", false, {L1, L2, L1, L2, L3}},
    };
    for (const Row& Case : Rows)
    {
        TLinkRun Run;
        Run.Start();
        // The node gives the connecting links a node to refer to; the road link "x" it points at
        // is read by no reader here.
        Run.WalkText(Run.NodeReader, Document({test::ConnectingNode("4000000000000301", "x")}));
        // A null set turns the change rule off for both readers.
        TSupersededIds* const Superseded = Case.Updates ? &Run.Superseded : nullptr;
        TPathLinkReader Paths(Run.Builder, Run.Walk, Superseded);
        TConnectingLinkReader Connectings(Run.Builder, Run.Walk, Superseded);
        TFeatureReader& Reader =
            Case.Kind == "Path" ? static_cast<TFeatureReader&>(Paths) : Connectings;
        const auto Link = Case.Kind == "Path" ? std::function(Path) : std::function(Connecting);
        Paths.Reset();
        Connectings.Reset();
        Run.WalkText(Reader, Document({Link(L1, "GONE")}, "delete"));
        Run.WalkText(Reader, Document({Link(L2, "NEW")}, "replace"));
        Run.WalkText(Reader, Document({Link(L1, "OLD"), Link(L2, "OLD"), Link(L3, "OLD")}));
        EXPECT_THAT(Column(Run.Writer, "TOID"), ::testing::ElementsAreArray(Case.Toids))
            << Case.Kind << " " << Case.Updates;
        if (Case.Kind == "Path" && Case.Updates)
        {
            // L2 comes from the update ("NEW") and L3 from the supply, both in title case.
            EXPECT_THAT(Column(Run.Writer, "Roadname"), ElementsAre("New", "Old"));
        }
    }
}

// A writer that is full after its first record, like a shapefile past 2 GB.
class TFullAfterOneRecord final : public TGISWriter
{
public:
    // Each record goes to the base writer first; the writer then counts it and marks the file as
    // full.
    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override
    {
        TGISWriter::WriteObject(NumParts, Attrib);
        ++Records;
        // After the first record the file is marked full, which is what the road link reader
        // checks.
        fFileIsFull = true;
    }
    // Points are discarded; only the number of records matters here.
    void AddPoint(double, double, std::string_view) override {}
    int Records = 0;
};

// Once the layer reports full, the walk stops before the second link.
TEST(TRoadLinkReader, StopsTheWalkOnceTheLayerIsFull)
{
    TLinkRun Run;
    Run.Start();
    TFullAfterOneRecord Full;
    // The network fields are declared on this writer before it becomes the layer.
    DeclareNetworkFields(Run.Context.Layout, false, Full);
    // Points the run's layer at this writer instead of the recording writer.
    Run.Context.Layer = &Full;
    TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
    Roads.Reset();
    // WalkText returns false when the walk was stopped.
    EXPECT_FALSE(
        Run.WalkText(Roads, Document({RoadLink(R, PosList({{0, 0}, {1, 0}})),
                                      RoadLink("4000000000000002", PosList({{0, 0}, {1, 0}}))})));
    EXPECT_EQ(Full.Records, 1);
    // The reader keeps the stop request after the walk.
    EXPECT_TRUE(Roads.StopRequested());
}
// Pieces and a name holding double quotes, written through the real MIF writer and read back
// with GDAL.
TEST(TRoadLinkReader, PiecesReadBackFromMifWithOgr)
{
    const test_support::TTempFolder Scratch("links_mif");
    const std::filesystem::path& Folder = Scratch.Path();
    TLinkRun Run;
    // The folder is given with a trailing separator, as the output folder is elsewhere in this
    // document.
    Run.Settings.outputFolder = Folder.string() + "/";
    // A real MIF writer replaces the recording writer.
    std::unique_ptr<TGISWriter> Writer = CreateNetworkLayer(Run.Context, gfMIF, false);
    Run.SplitList.add1(R, RoadPoints[2]);
    TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
    Roads.Reset();
    Run.WalkText(Roads,
                 Document({RoadLink(R, PosList(RoadPoints),
                                    "<highway:roadName>THE \"OLD\", ROAD</highway:roadName>")}));
    // The context's layer is cleared before the writer is closed and read back, so nothing further
    // reaches it.
    Run.Context.Layer = nullptr;
    Writer->Close();
    // Runs ogrinfo read-only over all layers, with summary output, so ogrinfo must be on the path.
    const std::string Info = RunCommand("ogrinfo -ro -al -q " + (Folder / "highways.mif").string());
    EXPECT_THAT(Info, ::testing::HasSubstr("TOID (String) = " + R + "_1"));
    EXPECT_THAT(Info, ::testing::HasSubstr("TOID (String) = " + R + "_2"));
    // Double quotes and the comma in the name come back unchanged through MIF.
    EXPECT_THAT(Info, ::testing::HasSubstr("Roadname (String) = THE \"OLD\", ROAD"));
    // The split point (20,0) ends the first piece and starts the second.
    EXPECT_THAT(Info, ::testing::HasSubstr("LINESTRING (0 0,10 0,20 0)"));
    EXPECT_THAT(Info, ::testing::HasSubstr("LINESTRING (20 0,30 0,40 0)"));
}
} // namespace
} // namespace hexmoor
