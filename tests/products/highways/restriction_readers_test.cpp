// SPDX-License-Identifier: MIT
// Vehicle restrictions, connecting nodes and turn restrictions read from small GML documents.
#include "network/turn_restrictions.h"
#include "network/vehicle_restrictions.h"
#include "products/highways/restriction_readers.h"
#include "xml/xml_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

using namespace hexmoor;
using ::testing::ElementsAre;

namespace
{
// Tests the readers that turn small GML documents into vehicle restrictions, connecting-node to
// road-link mappings and turn-restriction lists. The Readers fixture keeps one TWalkState and one
// TSupersededIds across calls to Walk, so several documents walked in a row behave like the files
// of one stage. Update files (delete, replace, insert) are walked first and the supply
// (featureMember inside a FeatureCollection) last. Identifiers named by a delete or replace go
// into the superseded set and make the readers drop the supply's later feature with that key.
// Values renders what was stored through AppendValues for a chosen restriction format and ITN
// style.
const std::string RoadA = "4000000000000001";
const std::string RoadB = "4000000000000002";
const std::string RoadC = "4000000000000003";

// Walks one document after another with the same reader, like the files of one stage.
class Readers : public ::testing::Test
{
protected:
    // Wraps Body in an XML declaration, a Root element declaring the os prefix and an os:metadata
    // element, then loads it and walks it with the shared State, so state left by one document is
    // visible to the next.
    void Walk(TFeatureReader& Reader, const std::string& Body, const char* Root = "os:Transaction")
    {
        const std::string Text = std::string("<?xml version=\"1.0\"?>\n<") + Root +
                                 " xmlns:os=\"o\">\n<os:metadata xlink:href=\"x\"/>\n" + Body +
                                 "</" + Root + ">\n";
        // The text is copied into a member buffer that stays alive as long as the fixture; each
        // call overwrites the previous document's bytes.
        FBytes.assign(Text.begin(), Text.end());
        FDocument.Load(FBytes.data(), FBytes.size(), "test.gml");
        WalkDocument(FDocument, Reader, State);
    }

    // Shared by every walk of a test, so a reader sees the same walk state across documents.
    TWalkState State;
    // Filled by delete and replace features; every reader of a test is given this same set.
    TSupersededIds Superseded;

private:
    TXmlDocument FDocument;
    std::vector<char> FBytes;
};

// Builds one RestrictionForVehicles inside the operation element; an empty Road, Measure or Type
// leaves that element out, which the carry-over test relies on. Every restriction shares the
// gml:id osgb9, so the change rule cannot be keyed on it.
std::string Restriction(const std::string& Operation, const std::string& Road,
                        const std::string& Measure, const std::string& Type)
{
    std::string Text = "<os:" + Operation + ">\n<ram:RestrictionForVehicles gml:id=\"osgb9\">\n";
    if (!Road.empty())
        Text += "  <net:networkRef>\n    <network:PointReference>\n"
                "      <net:element xlink:href=\"#osgb" +
                Road + "\"/>\n    </network:PointReference>\n  </net:networkRef>\n";
    if (!Measure.empty())
        Text += "  <tn:measure uom=\"m\">" + Measure + "</tn:measure>\n";
    if (!Type.empty())
        Text += "  <tn:restrictionType xlink:title=\"" + Type + "\"/>\n";
    Text +=
        "  <ram:reasonForChange>New</ram:reasonForChange>\n</ram:RestrictionForVehicles>\n</os:" +
        Operation + ">\n";
    return Text;
}

// A restriction at road node Node (net:element) applying to the road links Links
// (ram:linkReference), as at a low bridge.
std::string NodeRestriction(const std::string& Operation, const std::string& Node,
                            const std::vector<std::string>& Links, const std::string& Measure)
{
    // The measure is always a maximum height. An empty entry in Links yields an href of just
    // "#osgb", a reference with no identifier.
    std::string Text = "<os:" + Operation +
                       ">\n<ram:RestrictionForVehicles gml:id=\"osgb5000000000000099\">\n"
                       "  <net:networkRef>\n    <ram:NodeReference>\n"
                       "      <net:element xlink:href=\"#osgb" +
                       Node +
                       "\"/>\n      <ram:location><gml:Point><gml:pos>1 2 3</gml:pos></gml:Point>"
                       "</ram:location>\n";
    for (const std::string& Link : Links)
        Text += "      <ram:linkReference xlink:href=\"#osgb" + Link + "\"/>\n";
    Text += "    </ram:NodeReference>\n  </net:networkRef>\n"
            "  <tn:measure uom=\"m\">" +
            Measure +
            "</tn:measure>\n  <tn:restrictionType xlink:title=\"maximum height\"/>\n"
            "</ram:RestrictionForVehicles>\n</os:" +
            Operation + ">\n";
    return Text;
}

// Each link gets its own networkRef in the given order, which the lists later keep; an empty Type
// omits ram:restriction.
std::string Turn(const std::string& Operation, const std::string& Id, const std::string& Type,
                 const std::vector<std::string>& Links)
{
    std::string Text = "<os:" + Operation + ">\n<ram:TurnRestriction gml:id=\"osgb" + Id + "\">\n";
    for (const std::string& Link : Links)
        Text +=
            "  <net:networkRef>\n    <net:LinkReference>\n      <net:element xlink:href=\"#osgb" +
            Link + "\"/>\n    </net:LinkReference>\n  </net:networkRef>\n";
    if (!Type.empty())
        Text += "  <ram:restriction>" + Type + "</ram:restriction>\n";
    Text += "</ram:TurnRestriction>\n</os:" + Operation + ">\n";
    return Text;
}

// Format is cast straight to TRestrictionFormat; the tests use 0 (values in metres and tonnes) and
// 1 (small whole numbers). Line starts empty, so the result is only what AppendValues added.
std::string Values(const TVehicleRestrictions& Restrictions, const std::string& Toid,
                   std::int32_t Format, bool Itn = false)
{
    TNetworkOptions Settings;
    Settings.restrictionFormat = static_cast<TRestrictionFormat>(Format);
    Settings.itnStyle = Itn;
    std::string Line;
    Restrictions.AppendValues(Toid, Settings, Line);
    return Line;
}
} // namespace

// Only the seven exact lower-case titles map to kinds 1 to 7; the match is case-sensitive, and any
// other title, such as unladen weight, gives 0.
TEST(RestrictionKind, MapsTheSevenTitles)
{
    EXPECT_EQ(RestrictionKind("maximum height"), 1);
    EXPECT_EQ(RestrictionKind("maximum width"), 2);
    EXPECT_EQ(RestrictionKind("maximum total weight"), 3);
    EXPECT_EQ(RestrictionKind("maximum single axle weight"), 4);
    EXPECT_EQ(RestrictionKind("maximum double axle weight"), 5);
    EXPECT_EQ(RestrictionKind("maximum triple axle weight"), 6);
    EXPECT_EQ(RestrictionKind("maximum length"), 7);
    EXPECT_EQ(RestrictionKind("Maximum Height"), 0);
    EXPECT_EQ(RestrictionKind("maximum unladen weight"), 0);
}

TEST_F(Readers, VehicleRestrictionsKeepTheSmallestValueInBothFormats)
{
    TVehicleRestrictions Restrictions;
    TVehicleRestrictionReader Reader(Restrictions, State, Superseded);
    // Without SetPresent, format 1 writes nothing at all (see the test without restriction files).
    Restrictions.SetPresent();
    Walk(Reader,
         Restriction("featureMember", RoadA, "4.4", "maximum height") +
             Restriction("featureMember", RoadA, "3.9", "maximum height") +
             Restriction("featureMember", RoadA, "7.5", "maximum total weight") +
             Restriction("featureMember", RoadA, "16.5", "maximum length") +
             Restriction("featureMember", RoadA, "2.3", "maximum width") +
             Restriction("featureMember", RoadA, "44.5", "maximum triple axle weight") +
             Restriction("featureMember", RoadA, "9", "maximum unladen weight"),
         "os:FeatureCollection");
    EXPECT_EQ(Restrictions.StoredValue(2, RoadA), 230); // 2.3 * 100 is 229.99999... in double
    // Kind 0, from the unrecognised title, is stored in hundredths but has no column in either
    // format.
    EXPECT_EQ(Restrictions.StoredValue(0, RoadA), 900); // collected, never written
    EXPECT_EQ(Values(Restrictions, RoadA, 0), ",3.9,2.3,7.5,0,0,44.5,16.5");
    EXPECT_EQ(Values(Restrictions, RoadA, 1), ",39,23,15,0,0,89,165");
    // A road with no restrictions still writes all seven fields, each as 0.
    EXPECT_EQ(Values(Restrictions, RoadB, 0), ",0,0,0,0,0,0,0");
    // ITN style: the height in whole inches (390 cm / 2.54 = 153.5).
    EXPECT_EQ(Values(Restrictions, RoadA, 1, true), ",153");
    // ITN style writes a single height field even when the road has no restriction.
    EXPECT_EQ(Values(Restrictions, RoadB, 1, true), ",0");
    // The literal is RoadA's identifier; a plain string key finds the same entry.
    EXPECT_EQ(Restrictions.StoredValue(1, "4000000000000001"), 390);
}

// The stored key has upper-case letters, the lookup uses lower-case, and the value is still found.
TEST_F(Readers, VehicleRestrictionTablesIgnoreLetterCase)
{
    TVehicleRestrictions Restrictions;
    TVehicleRestrictionReader Reader(Restrictions, State, Superseded);
    Walk(Reader, Restriction("insert", "40000000000000AB", "4", "maximum width"));
    EXPECT_EQ(Restrictions.StoredValue(2, "40000000000000ab"), 400);
}

// Present is false until SetPresent is called; then format 1 writes nothing but ITN style still
// writes ",0".
TEST_F(Readers, WithoutRestrictionFilesNoFieldsAndNoHeight)
{
    TVehicleRestrictions Restrictions;
    TVehicleRestrictionReader Reader(Restrictions, State, Superseded);
    EXPECT_FALSE(Restrictions.Present());
    EXPECT_EQ(Values(Restrictions, RoadA, 1), "");
    EXPECT_EQ(Values(Restrictions, RoadA, 1, true), ",0");
}

// Update files come first, then the supply. The delete for A stores nothing and hides the supply's
// 3 for A; the replace stores B's 5 and hides the supply's 2, even though 2 is smaller; C,
// untouched by updates, keeps its 3.3.
TEST_F(Readers, VehicleRestrictionsFollowTheChangeRuleOnTheRoadLink)
{
    TVehicleRestrictions Restrictions;
    TVehicleRestrictionReader Reader(Restrictions, State, Superseded);
    Restrictions.SetPresent();
    // COU2 deletes the restriction on A; COU1 replaces B's; the supply holds older versions.
    Walk(Reader, Restriction("delete", RoadA, "4.4", "maximum height"));
    Walk(Reader, Restriction("replace", RoadB, "5", "maximum height"));
    Walk(Reader,
         Restriction("featureMember", RoadA, "3", "maximum height") +
             Restriction("featureMember", RoadB, "2", "maximum height") +
             Restriction("featureMember", RoadC, "3.3", "maximum height"),
         "os:FeatureCollection");
    EXPECT_FALSE(Restrictions.StoredValue(1, RoadA).has_value());
    EXPECT_EQ(Restrictions.StoredValue(1, RoadB), 500);
    EXPECT_EQ(Restrictions.StoredValue(1, RoadC), 330);
    // The deleted and replaced keys also hide those road links from the road link reader.
    EXPECT_TRUE(Superseded.contains(RoadA));
    EXPECT_TRUE(Superseded.contains(RoadB));
}

// Within one document a restriction lacking a measure or type reuses the previous one's, but a
// missing link is never taken from the previous restriction.
TEST_F(Readers, VehicleRestrictionMeasureAndKindCarryOverButTheKeyDoesNot)
{
    TVehicleRestrictions Restrictions;
    TVehicleRestrictionReader Reader(Restrictions, State, Superseded);
    // Trace: B inherits 4.1 and height; the third names no link and stores nothing; C takes the
    // third's measure 2 with its own kind, length, giving 200 under kind 7.
    Walk(Reader, Restriction("insert", RoadA, "4.1", "maximum height") +
                     Restriction("insert", RoadB, "", "") +            // keeps 4.1 and height
                     Restriction("insert", "", "2", "maximum width") + // no link
                     Restriction("insert", RoadC, "", "maximum length"));
    EXPECT_EQ(Restrictions.StoredValue(1, RoadB), 410); // 4.1 * 100 is 409.99999... in double
    EXPECT_EQ(Restrictions.StoredValue(7, RoadC), 200);
    // The width from the link-less restriction did not attach to C either.
    EXPECT_FALSE(Restrictions.StoredValue(2, RoadC).has_value());
}

// A measure in the file, its stored hundredths and the values written for a maximum height in
// both restriction formats and the ITN layout: the floating-point error of measure * 100 and of
// centimetres / 2.54 is removed before truncating, a real fraction still truncates.
TEST(TVehicleRestrictions, MeasuresTruncateWithoutFloatingPointError)
{
    // One measure and the four results expected from it: stored hundredths, format 0, format 1,
    // and the ITN height in inches.
    struct TRow
    {
        double Measure;
        std::int32_t Stored;
        const char* Metric;
        const char* Byte;
        const char* Inches;
    };
    // 2.295 stores 229 because 229.5 is a real fraction and truncates; 3.81 stores 381, and 381 /
    // 2.54 is exactly 150, so the inches must not drop to 149; 0.29 gives 2 tenths and 11 inches
    // (11.4); -2.3 gives -90 inches because -90.55 truncates toward zero.
    const TRow Rows[] = {
        {2.3, 230, ",2.3,0,0,0,0,0,0", ",23,0,0,0,0,0,0", ",90"},
        {2.295, 229, ",2.29,0,0,0,0,0,0", ",22,0,0,0,0,0,0", ",90"},
        {4.1, 410, ",4.1,0,0,0,0,0,0", ",41,0,0,0,0,0,0", ",161"},
        {4.35, 435, ",4.35,0,0,0,0,0,0", ",43,0,0,0,0,0,0", ",171"},
        {8.2, 820, ",8.2,0,0,0,0,0,0", ",82,0,0,0,0,0,0", ",322"},
        {0.29, 29, ",0.29,0,0,0,0,0,0", ",2,0,0,0,0,0,0", ",11"},
        {2.54, 254, ",2.54,0,0,0,0,0,0", ",25,0,0,0,0,0,0", ",100"},
        {3.81, 381, ",3.81,0,0,0,0,0,0", ",38,0,0,0,0,0,0", ",150"},
        {4.999999, 499, ",4.99,0,0,0,0,0,0", ",49,0,0,0,0,0,0", ",196"},
        {-2.3, -230, ",-2.3,0,0,0,0,0,0", ",-23,0,0,0,0,0,0", ",-90"},
    };
    for (const TRow& Row : Rows)
    {
        SCOPED_TRACE(Row.Measure);
        TVehicleRestrictions Restrictions;
        Restrictions.SetPresent();
        // The single-link Add stores directly under kind 1, the height, with no reader involved.
        Restrictions.Add(1, RoadA, Row.Measure);
        EXPECT_EQ(Restrictions.StoredValue(1, RoadA), Row.Stored);
        EXPECT_EQ(Values(Restrictions, RoadA, 0), Row.Metric);
        EXPECT_EQ(Values(Restrictions, RoadA, 1), Row.Byte);
        EXPECT_EQ(Values(Restrictions, RoadA, 1, true), Row.Inches);
    }
}

// 1e30 clamps to the largest int32, -1e30 to the smallest, and nan is stored as 0.
TEST_F(Readers, HugeOrInvalidMeasuresStayInRange)
{
    TVehicleRestrictions Restrictions;
    TVehicleRestrictionReader Reader(Restrictions, State, Superseded);
    Walk(Reader, Restriction("insert", RoadA, "1e30", "maximum height") +
                     Restriction("insert", RoadB, "-1e30", "maximum height") +
                     Restriction("insert", RoadC, "nan", "maximum height"));
    EXPECT_EQ(Restrictions.StoredValue(1, RoadA), 2147483647);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    EXPECT_EQ(Restrictions.StoredValue(1, RoadB), -2147483647 - 1);
    EXPECT_EQ(Restrictions.StoredValue(1, RoadC), 0);
}

// At a grade-separated node the restriction names only the links at the restricted level: the
// road under the bridge (A, B), not the one over it (C), and not the node itself.
TEST_F(Readers, ANodeReferencedRestrictionAppliesToEveryLinkItNames)
{
    // The node identifier is never a stored key; only the links named by ram:linkReference receive
    // the value.
    const std::string Node = "4000000000000777";
    TVehicleRestrictions Restrictions;
    TVehicleRestrictionReader Reader(Restrictions, State, Superseded);
    Restrictions.SetPresent();
    // Trace for kind 1: the node restriction gives A and B 410; the point restriction lowers A to
    // 390; the second node restriction's 4.5 for B is larger, so B stays at 410.
    Walk(Reader,
         NodeRestriction("featureMember", Node, {RoadA, RoadB}, "4.1") +
             Restriction("featureMember", RoadA, "3.9", "maximum height") +
             NodeRestriction("featureMember", Node, {RoadB}, "4.5"),
         "os:FeatureCollection");
    EXPECT_EQ(Restrictions.StoredValue(1, RoadA), 390); // the smallest value of a kind wins
    EXPECT_EQ(Restrictions.StoredValue(1, RoadB), 410);
    EXPECT_FALSE(Restrictions.StoredValue(1, RoadC).has_value());
    EXPECT_FALSE(Restrictions.StoredValue(1, Node).has_value());
    // B's formatted line shows only the height; the node restrictions gave it nothing else.
    EXPECT_EQ(Values(Restrictions, RoadB, 1), ",41,0,0,0,0,0,0");
    // The links of one restriction do not leak into the next: a point reference after a node
    // reference applies to its own link only.
    Walk(Reader, Restriction("insert", RoadC, "5", "maximum width"));
    EXPECT_EQ(Restrictions.StoredValue(2, RoadC), 500);
    EXPECT_FALSE(Restrictions.StoredValue(2, RoadB).has_value());
    // A link reference without an identifier names no link.
    Walk(Reader, NodeRestriction("insert", Node, {"", RoadC}, "3.5"));
    EXPECT_EQ(Restrictions.StoredValue(1, RoadC), 350);
    EXPECT_FALSE(Restrictions.StoredValue(1, "").has_value());
}

// The change rule is keyed on net:element, the node: an update deleting the restriction at the
// node hides the supply's version from every link it names.
TEST_F(Readers, NodeReferencedRestrictionsFollowTheChangeRuleOnTheNode)
{
    // No SetPresent here: StoredValue works without it, only formatted output depends on it.
    const std::string Node = "4000000000000777";
    const std::string OtherNode = "4000000000000778";
    TVehicleRestrictions Restrictions;
    TVehicleRestrictionReader Reader(Restrictions, State, Superseded);
    // Deleting at Node hides the supply's version from both A and B, its named links.
    Walk(Reader, NodeRestriction("delete", Node, {RoadA, RoadB}, "4.1"));
    // The replace stores 3.2 for C, and the supply's 4.8 at OtherNode is then dropped.
    Walk(Reader, NodeRestriction("replace", OtherNode, {RoadC}, "3.2"));
    Walk(Reader,
         NodeRestriction("featureMember", Node, {RoadA, RoadB}, "4.1") +
             NodeRestriction("featureMember", OtherNode, {RoadC}, "4.8"),
         "os:FeatureCollection");
    EXPECT_FALSE(Restrictions.StoredValue(1, RoadA).has_value());
    EXPECT_FALSE(Restrictions.StoredValue(1, RoadB).has_value());
    EXPECT_EQ(Restrictions.StoredValue(1, RoadC), 320);
    // The set holds exactly the two node identifiers and none of the link identifiers.
    EXPECT_EQ(Superseded, (TSupersededIds{Node, OtherNode}));
}

// A restriction added over a span counts once whatever number of links it names; it stops counting
// once any one of its links is noted as written.
TEST(TVehicleRestrictions, CountsTheRestrictionsNoneOfWhoseLinksWasWritten)
{
    TVehicleRestrictions Restrictions;
    const std::vector<std::string> Links{RoadA, RoadB, RoadC, "4000000000000004"};
    Restrictions.Add(1, Links[0], 4);                                     // A: written
    Restrictions.Add(1, std::span<const std::string>(&Links[1], 2), 4);   // B, C: C written
    Restrictions.Add(2, Links[3], 2);                                     // D: not written
    Restrictions.Add(0, std::span<const std::string>(&Links[3], 1), 3.5); // D again
    Restrictions.Add(3, std::span<const std::string>(&Links[1], 1), 7.5); // B alone
    // Five adds make five restrictions: A, B with C, D, D again, and B alone.
    EXPECT_EQ(Restrictions.RestrictionsWithoutRecord(), 5);
    Restrictions.NoteWritten(RoadA);
    Restrictions.NoteWritten("40000000000000O3"); // no restriction on it: nothing happens
    // This is RoadC; it clears the B-with-C restriction, leaving the two on D and the one on B
    // alone, hence 3.
    Restrictions.NoteWritten("4000000000000003");
    EXPECT_EQ(Restrictions.RestrictionsWithoutRecord(), 3);
}

namespace
{
// The road link of a connecting node, "<none>" for an unknown node.
std::string RoadOf(const TTurnRestrictionData& Data, std::string_view Node)
{
    // RoadLinkOfNode reports whether the node is known and fills Road only then, so a known node
    // can still give an empty road.
    std::string Road;
    return Data.RoadLinkOfNode(Node, Road) ? Road : "<none>";
}
} // namespace

// Reset is called before the first walk.
TEST_F(Readers, ConnectingNodesMapToTheirRoadLinkTheLastOneWinning)
{
    TTurnRestrictionData Data;
    TConnectingNodeReader NodeReader(Data, State);
    NodeReader.Reset();
    // An empty Road leaves out the roadLink element, giving a node known with no road.
    const auto Node = [](const std::string& Id, const std::string& Road)
    {
        return "<os:featureMember>\n<highway:ConnectingNode gml:id=\"osgb" + Id +
               "\">\n  <highway:geometry><gml:Point><gml:pos>1 2 3</gml:pos></gml:Point>"
               "</highway:geometry>\n" +
               (Road.empty() ? std::string()
                             : "  <highway:roadLink xlink:href=\"#osgb" + Road + "\"/>\n") +
               "</highway:ConnectingNode>\n</os:featureMember>\n";
    };
    Walk(NodeReader,
         Node("5000000000000001", RoadA) + Node("5000000000000002", "") +
             Node("5000000000000001", RoadB),
         "os:FeatureCollection");
    // Node 1 appears twice in file order; the later mapping to B replaces the earlier one to A.
    EXPECT_EQ(RoadOf(Data, "5000000000000001"), RoadB);
    EXPECT_EQ(RoadOf(Data, "5000000000000002"), "");
    EXPECT_EQ(RoadOf(Data, "5000000000000003"), "<none>");
    // The walk state's current identifier is empty again once the document is walked.
    EXPECT_TRUE(State.CurrentId.empty());
}

// Newest first: an update deleting node 1 and moving node 2 onto road B, then the supply. With
// updates among its files the stage applies the change rule; without, it takes every node in
// file order as always, so the supply's version is the last one and wins.
TEST_F(Readers, ConnectingNodesFollowTheChangeRuleWhenTheStageHasUpdates)
{
    // The third constructor argument switches the change rule on; passing nullptr makes every node
    // count in file order.
    const std::string Node1 = "5000000000000001";
    const std::string Node2 = "5000000000000002";
    const auto Node =
        [](const std::string& Operation, const std::string& Id, const std::string& Road)
    {
        return "<os:" + Operation + ">\n<highway:ConnectingNode gml:id=\"osgb" + Id +
               "\">\n  <highway:roadLink xlink:href=\"#osgb" + Road +
               "\"/>\n</highway:ConnectingNode>\n</os:" + Operation + ">\n";
    };
    struct Row
    {
        bool Updates;
        const char* Node1Road; // nullptr: unknown node
        const char* Node2Road;
    };
    // With updates, Node1 is deleted and so unknown, and Node2 keeps the replace's B; without, the
    // supply's road C, read last, wins for both.
    const Row Rows[] = {{true, nullptr, "4000000000000002"},
                        {false, "4000000000000003", "4000000000000003"}};
    for (const Row& R : Rows)
    {
        TTurnRestrictionData Data;
        TSupersededIds NodeSuperseded;
        // A fresh superseded set for each row, so the first row's deletes cannot affect the
        // second.
        TConnectingNodeReader NodeReader(Data, State, R.Updates ? &NodeSuperseded : nullptr);
        NodeReader.Reset();
        Walk(NodeReader, Node("delete", Node1, RoadA));
        Walk(NodeReader, Node("replace", Node2, RoadB));
        Walk(NodeReader, Node("featureMember", Node1, RoadC) + Node("featureMember", Node2, RoadC),
             "os:FeatureCollection");
        EXPECT_EQ(RoadOf(Data, Node1), R.Node1Road == nullptr ? "<none>" : R.Node1Road);
        EXPECT_EQ(RoadOf(Data, Node2), R.Node2Road) << R.Updates;
    }
}

// No Turn with two links goes to the pairs, with three to the sequences; Mandatory Turn goes to
// its own list in link order. One Way is dropped with its links, a single-link restriction is
// dropped, and Give Way joins no list yet still records its links.
TEST_F(Readers, TurnRestrictionsGoToTheirListsByTypeAndLength)
{
    TTurnRestrictionData Data;
    TTurnRestrictionReader TurnReader(Data, State, Superseded);
    Walk(TurnReader,
         Turn("featureMember", "6000000000000001", "No Turn", {RoadA, RoadB}) +
             Turn("featureMember", "6000000000000002", "No Turn", {RoadA, RoadB, RoadC}) +
             Turn("featureMember", "6000000000000003", "Mandatory Turn", {RoadC, RoadB, RoadA}) +
             Turn("featureMember", "6000000000000004", "One Way", {"4000000000000009", RoadA}) +
             Turn("featureMember", "6000000000000005", "No Turn", {"4000000000000008"}) +
             Turn("featureMember", "6000000000000006", "Give Way", {"400000000000000a", RoadC}),
         "os:FeatureCollection");
    ASSERT_EQ(Data.NoTurnPairs.Count(), 1);
    EXPECT_THAT(Data.NoTurnPairs[0], ElementsAre(RoadA, RoadB));
    ASSERT_EQ(Data.NoTurnSequences.Count(), 1);
    EXPECT_THAT(Data.NoTurnSequences[0], ElementsAre(RoadA, RoadB, RoadC));
    ASSERT_EQ(Data.MandatoryTurns.Count(), 1);
    EXPECT_THAT(Data.MandatoryTurns[0], ElementsAre(RoadC, RoadB, RoadA));
    EXPECT_TRUE(Data.IsTurnLink(RoadA));
    // The lower-case identifier from Give Way is found with an upper-case letter, so turn-link
    // lookups ignore letter case.
    EXPECT_TRUE(Data.IsTurnLink("400000000000000A"));  // other types still record their links
    EXPECT_FALSE(Data.IsTurnLink("4000000000000009")); // One Way: ignored
    EXPECT_FALSE(Data.IsTurnLink("4000000000000008")); // a single link: dropped
}

// Here the change rule is keyed on the turn restriction's own gml:id.
TEST_F(Readers, TurnRestrictionsFollowTheChangeRuleButOneWayIsNotEvenDeleted)
{
    TTurnRestrictionData Data;
    TTurnRestrictionReader TurnReader(Data, State, Superseded);
    // The deleted One Way never enters the superseded set; only the No Turn delete and the replace
    // do.
    Walk(TurnReader, Turn("delete", "6000000000000001", "No Turn", {RoadA, RoadB}) +
                         Turn("delete", "6000000000000009", "One Way", {RoadA}));
    Walk(TurnReader, Turn("replace", "6000000000000002", "No Turn", {RoadB, RoadC}));
    Walk(TurnReader,
         Turn("featureMember", "6000000000000001", "No Turn", {RoadA, RoadC}) +
             Turn("featureMember", "6000000000000002", "No Turn", {RoadA, RoadB}),
         "os:FeatureCollection");
    ASSERT_EQ(Data.NoTurnPairs.Count(), 1);
    // Supply restriction 1 is hidden by the delete, and supply 2 by the replace, whose B, C pair
    // is the only one kept.
    EXPECT_THAT(Data.NoTurnPairs[0], ElementsAre(RoadB, RoadC));
    EXPECT_EQ(Superseded, (TSupersededIds{"6000000000000001", "6000000000000002"}));
}

// The first restriction gets two exemptions, one inclusion and a time interval. The named day with
// two time ranges becomes "Mo-Fr 07:00-10:00,16:00-18:30", seconds dropped, while the named period
// is kept as read. The date range appears nowhere in the expected output.
TEST_F(Readers, TurnRestrictionsKeepTheirVehicleTypesAndDayPeriods)
{
    // Exempted and included vehicles, and a time interval of two day periods (one understood,
    // one kept as read); the next restriction starts with none of them.
    const std::string Qualified =
        "  <ram:exemption>\n    <ram:VehicleQualifier>\n      <ram:vehicle>Buses</ram:vehicle>\n"
        "    </ram:VehicleQualifier>\n  </ram:exemption>\n"
        "  <ram:exemption>\n    <ram:VehicleQualifier>\n      <ram:vehicle>Taxis</ram:vehicle>\n"
        "    </ram:VehicleQualifier>\n  </ram:exemption>\n"
        "  <ram:inclusion>\n    <ram:VehicleQualifier>\n"
        "      <ram:vehicle>Heavy Goods Vehicles</ram:vehicle>\n"
        "    </ram:VehicleQualifier>\n  </ram:inclusion>\n"
        "  <ram:timeInterval>\n    <ram:TemporalPropertyType>\n      <ram:dateRange>\n"
        "        <ram:DateRangeType><ram:startDate>1995-03-31</ram:startDate></ram:DateRangeType>\n"
        "      </ram:dateRange>\n      <ram:dayPeriod>\n        <ram:DayPropertyType>\n"
        "          <ram:namedDay>Monday to Friday</ram:namedDay>\n"
        "          <ram:timePeriod><ram:TimePropertyType><ram:timeRange><ram:TimeRangeType>\n"
        "            <ram:startTime>07:00:00</ram:startTime><ram:endTime>10:00:00</ram:endTime>\n"
        "          </ram:TimeRangeType></ram:timeRange>\n"
        "          <ram:timeRange><ram:TimeRangeType>\n"
        "            <ram:startTime>16:00:00</ram:startTime><ram:endTime>18:30:00</ram:endTime>\n"
        "          </ram:TimeRangeType></ram:timeRange></ram:TimePropertyType></ram:timePeriod>\n"
        "        </ram:DayPropertyType>\n        <ram:DayPropertyType>\n"
        "          <ram:namedPeriod>Special Arrangements</ram:namedPeriod>\n"
        "        </ram:DayPropertyType>\n      </ram:dayPeriod>\n"
        "    </ram:TemporalPropertyType>\n  </ram:timeInterval>\n";
    std::string First = Turn("featureMember", "6000000000000001", "No Turn", {RoadA, RoadB});
    // Turn always writes the closing tag, so find succeeds and the qualifiers land inside the
    // first restriction.
    First.insert(First.find("</ram:TurnRestriction>"), Qualified);
    TTurnRestrictionData Data;
    TTurnRestrictionReader TurnReader(Data, State, Superseded);
    Walk(TurnReader, First + Turn("featureMember", "6000000000000002", "No Turn", {RoadB, RoadC}),
         "os:FeatureCollection");
    ASSERT_EQ(Data.NoTurnPairs.Count(), 2);
    const TTurnQualifiers& Q = Data.NoTurnPairs.Qualifiers(0);
    EXPECT_THAT(Q.Exemptions, ElementsAre("Buses", "Taxis"));
    EXPECT_THAT(Q.Inclusions, ElementsAre("Heavy Goods Vehicles"));
    EXPECT_THAT(Q.TimeIntervals,
                ElementsAre("Mo-Fr 07:00-10:00,16:00-18:30", "Special Arrangements"));
    // Qualifiers do not carry over: the second restriction's are empty.
    EXPECT_TRUE(Data.NoTurnPairs.Qualifiers(1).Empty());
}

// add1 moves the links into the list and leaves the caller's list empty, so the same TStringList
// can be refilled for the next restriction.
TEST(TurnList, Add1CopiesAndEmptiesAndDeleteMovesLaterItemsUp)
{
    TTurnList List;
    TStringList Links{"a", "b"};
    List.add1(Links);
    EXPECT_TRUE(Links.empty());
    Links = {"c", "d", "e"};
    List.add1(Links, TTurnQualifiers{{"Buses"}, {}, {}});
    Links = {"f", "g"};
    List.add1(Links, TTurnQualifiers{{"Taxis"}, {}, {}});
    // Deleting index 0 shifts the later restrictions down one index along with their qualifiers.
    List.Delete(0);
    ASSERT_EQ(List.Count(), 2);
    EXPECT_THAT(List[0], ElementsAre("c", "d", "e"));
    // The qualifiers move up with their restriction.
    EXPECT_THAT(List.Qualifiers(0).Exemptions, ElementsAre("Buses"));
    List.Delete(0);
    EXPECT_THAT(List.Qualifiers(0).Exemptions, ElementsAre("Taxis"));
}
