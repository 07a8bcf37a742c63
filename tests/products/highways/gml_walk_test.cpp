// SPDX-License-Identifier: MIT
// The walk over a GML document, the GML rules the Highways feature readers share, and the
// gml:posList.
#include "network/network_builder.h"
#include "products/highways/gml_walk.h"
#include "xml/xml_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hexmoor;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace
{
// Records what the walk hands to a reader, one text per call.
class TRecordingReader final : public TFeatureReader
{
public:
    explicit TRecordingReader(TWalkState& State, bool Operations = true)
        : FState(State), FOperations(Operations)
    {
    }
    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override
    {
        Calls.push_back("node " + std::to_string(Node.Depth) + " " + std::string(Node.Name) + "=" +
                        std::string(TextOf(Node, Next)));
    }
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override
    {
        Calls.push_back("attr " + std::to_string(Node.Depth) + " " + std::string(Node.Name) + " " +
                        std::string(Name) + "=" + std::string(Value));
    }
    void Flush() override
    {
        Calls.push_back("flush op=" + FState.Operation);
        ++Flushes;
    }
    bool HonoursOperations() const override { return FOperations; }
    bool StopRequested() const override
    {
        return StopAfterFlushes > 0 && Flushes >= StopAfterFlushes;
    }

    std::vector<std::string> Calls;
    int Flushes = 0;
    int StopAfterFlushes = 0;

private:
    TWalkState& FState;
    bool FOperations;
};

// Loads Text (kept alive in the fixture) into a document.
class GmlWalk : public ::testing::Test
{
protected:
    void Load(const std::string& Text)
    {
        FBytes.assign(Text.begin(), Text.end());
        Document.Load(FBytes.data(), FBytes.size(), "test.gml");
    }
    TXmlDocument Document;
    TWalkState State;

private:
    std::vector<char> FBytes;
};
} // namespace

TEST_F(GmlWalk, FlushesAtEveryContainerAndReadsOperationsPropertiesAndAttributes)
{
    Load("<?xml version=\"1.0\"?>\n<!--comment-->\n<os:Transaction a=\"1\">\n"
         "<os:insert>\n  <f:A gml:id=\"osgb0000000000000001\">\n    <p:x>one</p:x>\n"
         "    <p:empty/>\n  </f:A>\n</os:insert>\n"
         "<os:delete>\n  <f:A gml:id=\"osgb0000000000000002\"><p:x>two</p:x></f:A>\n</os:delete>\n"
         "</os:Transaction>\n");
    TRecordingReader Reader(State);
    EXPECT_TRUE(WalkDocument(Document, Reader, State));
    // The final flush completes the last feature.
    EXPECT_THAT(Reader.Calls,
                ElementsAre("attr 1 os:Transaction a=1",
                            "flush op=", "attr 3 f:A gml:id=osgb0000000000000001", "node 4 p:x=one",
                            "flush op=insert", "attr 3 f:A gml:id=osgb0000000000000002",
                            "node 4 p:x=two", "flush op=delete"));
}

TEST_F(GmlWalk, ContainerWithoutOsPrefixKeepsThePreviousOperation)
{
    // A container is flushed before its own operation is read.
    Load("<r><os:replace><f/></os:replace><other><f/></other><os:metadata/><z/></r>");
    TRecordingReader Reader(State);
    WalkDocument(Document, Reader, State);
    // The last node, a container, is flushed as well before the final flush.
    EXPECT_THAT(Reader.Calls, ElementsAre("flush op=", "flush op=replace", "flush op=replace",
                                          "flush op=metadata", "flush op=metadata"));
}

TEST_F(GmlWalk, ReadersWithoutOperationsLeaveTheOperationAlone)
{
    State.Operation = "before";
    Load("<r><os:insert><f/></os:insert></r>");
    TRecordingReader Reader(State, false);
    WalkDocument(Document, Reader, State);
    EXPECT_EQ(State.Operation, "before");
}

TEST_F(GmlWalk, TheLastNodeOfTheDocumentKeepsItsAttributes)
{
    Load("<r><os:insert><f><ref xlink:href=\"#osgb1\"/></f></os:insert></r>");
    TRecordingReader Reader(State);
    WalkDocument(Document, Reader, State);
    EXPECT_THAT(Reader.Calls,
                ElementsAre("flush op=", "attr 4 ref xlink:href=#osgb1", "flush op=insert"));
}

TEST_F(GmlWalk, StopsAtOnceWithoutFinalFlushWhenTheReaderAsks)
{
    Load(
        "<r><os:insert><f/></os:insert><os:insert><f/></os:insert><os:insert><f/></os:insert></r>");
    TRecordingReader Reader(State);
    Reader.StopAfterFlushes = 2;
    EXPECT_FALSE(WalkDocument(Document, Reader, State));
    EXPECT_EQ(Reader.Flushes, 2);
}

TEST_F(GmlWalk, DeepNestingIsWalkedWithoutRecursion)
{
    std::string Text;
    constexpr int Depth = 100000;
    for (int I = 0; I < Depth; ++I)
        Text += "<a>";
    Text += "x";
    for (int I = 0; I < Depth; ++I)
        Text += "</a>";
    Load(Text);
    TRecordingReader Reader(State);
    WalkDocument(Document, Reader, State);
    EXPECT_EQ(Reader.Flushes, 2); // the depth-2 element and the final flush
}

TEST(GmlText, IdentifiersTakeTheirFixedCharacterRanges)
{
    struct Row
    {
        std::string_view Value;
        std::string GmlId;
        std::string Href;
    };
    const Row Rows[] = {
        {"osgb4000000025451234", "4000000025451234", "000000025451234"},
        {"#osgb4000000025451234", "b400000002545123", "4000000025451234"},
        {"#osgb40000000254512349999", "b400000002545123", "4000000025451234"},
        {"osgb12345678", "12345678", "2345678"},
        {"#osg", "", ""},
        {"", "", ""},
    };
    for (const Row& R : Rows)
    {
        EXPECT_EQ(TakeIdFromGmlId(R.Value), R.GmlId) << R.Value;
        EXPECT_EQ(TakeIdFromHref(R.Value), R.Href) << R.Value;
    }
}

TEST(GmlText, BooleansAndOperations)
{
    EXPECT_TRUE(IsTrueString("true"));
    EXPECT_FALSE(IsTrueString("True"));
    EXPECT_FALSE(IsTrueString("1"));
    EXPECT_TRUE(IsFeatureOperation("featureMember"));
    EXPECT_TRUE(IsFeatureOperation("insert"));
    EXPECT_TRUE(IsFeatureOperation("replace"));
    EXPECT_FALSE(IsFeatureOperation("delete"));
    EXPECT_FALSE(IsFeatureOperation("metadata"));
    EXPECT_FALSE(IsFeatureOperation(""));
}

TEST(GmlText, ChangeRuleLetsTheNewestVersionWin)
{
    // Files are read newest first: COU2, COU1, then the supply.
    struct Step
    {
        std::string_view Operation;
        std::string Key;
        bool Admitted;
    };
    const Step Steps[] = {
        {"delete", "A", false},        // COU2 deletes A
        {"replace", "B", true},        // COU2 replaces B: the new version counts
        {"insert", "C", true},         // COU2 inserts C
        {"replace", "A", false},       // COU1's version of A is hidden by the deletion
        {"replace", "B", false},       // COU1's older version of B is hidden
        {"featureMember", "A", false}, // supply versions are hidden
        {"featureMember", "B", false},
        {"featureMember", "C", true}, // an insert hides nothing
        {"featureMember", "D", true},
        {"metadata", "E", false},     // anything else processes nothing ...
        {"featureMember", "E", true}, // ... and adds nothing
    };
    TSupersededIds Ids;
    for (const Step& S : Steps)
        EXPECT_EQ(ChangeRuleAdmits(Ids, S.Operation, S.Key), S.Admitted)
            << S.Operation << " " << S.Key;
    EXPECT_EQ(Ids, (TSupersededIds{"A", "B"}));
}

TEST(GmlPosList, SplitsTokensIntoPointsByTheDimension)
{
    TLinkGeometry Geometry;
    Geometry.Dimension = 2;
    ParsePosList("  1 2\n3   4 5 6 7 ", Geometry); // 7 tokens: 3 points, the seventh ignored
    ASSERT_EQ(Geometry.Points.Count, 3);
    EXPECT_EQ(Geometry.Values, 7U);
    EXPECT_EQ(Geometry.Points.Pnt[0], (TFloatPoint{1, 2}));
    EXPECT_EQ(Geometry.Points.Pnt[2], (TFloatPoint{5, 6}));

    Geometry.Dimension = 3;
    ParsePosList("292010.120 92480.300 31.420 292034.880 92466.910 30.870", Geometry);
    ASSERT_EQ(Geometry.Points.Count, 2);
    EXPECT_EQ(Geometry.Points.Pnt[1], (TFloatPoint{292034.880, 92466.910}));
    ASSERT_GE(Geometry.Heights.size(), 2U);
    EXPECT_EQ(Geometry.Heights[0], 31.420);
    EXPECT_EQ(Geometry.Heights[1], 30.870);

    ParsePosList("", Geometry);
    EXPECT_EQ(Geometry.Points.Count, 0);
    EXPECT_EQ(Geometry.Values, 0U);
    ParsePosList("1 x 3 nan 5 6", Geometry); // bad numbers read as 0
    ASSERT_EQ(Geometry.Points.Count, 2);
    EXPECT_EQ(Geometry.Points.Pnt[0], (TFloatPoint{1, 0}));
    EXPECT_EQ(Geometry.Heights[1], 6);

    Geometry.Dimension = 1000000; // fewer tokens than one position: no points
    ParsePosList("1 2 3", Geometry);
    EXPECT_EQ(Geometry.Points.Count, 0);
    EXPECT_EQ(Geometry.Values, 3U);
}

TEST(GmlPosList, DimensionsBelowTwoAreConversionErrors)
{
    TLinkGeometry Geometry;
    for (const std::int32_t Dimension : {0, -3, 1})
    {
        Geometry.Dimension = Dimension;
        EXPECT_THAT([&] { ParsePosList("1 2 3 4", Geometry); },
                    ThrowsMessage<EConvertError>(
                        StrEq("srsDimension " + std::to_string(Dimension) +
                              " is not valid: a position needs at least 2 coordinates")));
    }
}
