// SPDX-License-Identifier: MIT
#include "network/gml_walk.h"

#include <charconv>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace hexmoor;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace
{
// Records what the walk hands to a reader, one text per call.
class TRecordingReader final : public TFeatureReader
{
public:
    // State is held by reference, so it must outlive the reader; Flush reads the operation from it
    // at the moment of each flush. Passing Operations as false makes HonoursOperations return
    // false, which the operation test uses to check that the walk then leaves State.Operation
    // untouched.
    explicit TRecordingReader(TWalkState& State, bool Operations = true)
        : FState(State), FOperations(Operations)
    {
    }
    // Each call records the node's depth, its name and the text TextOf takes from the node and the
    // one after it, so an expectation shows both where a value sits and what it holds.
    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override
    {
        Calls.push_back("node " + std::to_string(Node.Depth) + " " + std::string(Node.Name) + "=" +
                        std::string(TextOf(Node, Next)));
    }
    // Attributes are tagged with the depth and name of their element. The tests use this to show
    // at which nesting level the walk reports them, for example depth 1 for the root and depth 3
    // for a feature.
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override
    {
        Calls.push_back("attr " + std::to_string(Node.Depth) + " " + std::string(Node.Name) + " " +
                        std::string(Name) + "=" + std::string(Value));
    }
    // The operation is logged as it stands when the flush happens. This lets the tests tell
    // whether a container's own operation was read before or after it was flushed.
    void Flush() override
    {
        Calls.push_back("flush op=" + FState.Operation);
        ++Flushes;
    }
    bool HonoursOperations() const override { return FOperations; }
    // With StopAfterFlushes left at 0 this never asks to stop. With 2, it turns true right after
    // the second flush, since Flushes then equals the limit.
    bool StopRequested() const override
    {
        return StopAfterFlushes > 0 && Flushes >= StopAfterFlushes;
    }

    // Calls grows in walk order, and the tests compare it with ElementsAre, so the order of calls
    // matters as well as their content.
    std::vector<std::string> Calls;
    int Flushes = 0;
    // Any value above zero makes the reader ask the walk to stop once that many flushes have been
    // counted.
    int StopAfterFlushes = 0;

private:
    TWalkState& FState;
    bool FOperations;
};

// Loads Text (kept alive in the fixture) into a document.
class GmlWalk : public ::testing::Test
{
protected:
    // The document gets a pointer and a size into FBytes rather than the string itself. "test.gml"
    // is the name that load errors carry, as the malformed-document test checks.
    void Load(const std::string& Text)
    {
        FBytes.assign(Text.begin(), Text.end());
        Document.Load(FBytes.data(), FBytes.size(), "test.gml");
    }
    TGmlDocument Document;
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
    // Flushes happen at each depth-2 container: the first at os:insert, with the operation still
    // empty; the next at os:delete, after insert was read; the last is the final flush, after
    // delete was read. The XML declaration, the comment and the empty p:empty element add no
    // calls.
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
    // A value set beforehand shows that nothing overwrites it: with Operations false, os:insert is
    // not taken as the new operation.
    State.Operation = "before";
    Load("<r><os:insert><f/></os:insert></r>");
    TRecordingReader Reader(State, false);
    WalkDocument(Document, Reader, State);
    EXPECT_EQ(State.Operation, "before");
}

TEST_F(GmlWalk, TheLastNodeOfTheDocumentKeepsItsAttributes)
{
    // ref is both self-closing and the last element. Its attribute must still appear at depth 4,
    // before the final flush.
    Load("<r><os:insert><f><ref xlink:href=\"#osgb1\"/></f></os:insert></r>");
    TRecordingReader Reader(State);
    WalkDocument(Document, Reader, State);
    EXPECT_THAT(Reader.Calls,
                ElementsAre("flush op=", "attr 4 ref xlink:href=#osgb1", "flush op=insert"));
}

TEST_F(GmlWalk, StopsAtOnceWithoutFinalFlushWhenTheReaderAsks)
{
    // Three containers would normally give three flushes plus a final one. Here the walk checks
    // StopRequested after each flush, ends after the second and returns false.
    Load(
        "<r><os:insert><f/></os:insert><os:insert><f/></os:insert><os:insert><f/></os:insert></r>");
    TRecordingReader Reader(State);
    Reader.StopAfterFlushes = 2;
    EXPECT_FALSE(WalkDocument(Document, Reader, State));
    EXPECT_EQ(Reader.Flushes, 2);
}

TEST_F(GmlWalk, DocumentKeepsTextAndCdataButDropsWhiteSpaceBetweenElements)
{
    // Whitespace-only text between elements gives no node call. Padding inside a's own text is
    // kept as it is, and CDATA content is passed on raw, with its angle brackets.
    Load("<r>\n  <a>  padded  </a>\n  <b><![CDATA[raw <text>]]></b>\n</r>");
    TRecordingReader Reader(State);
    WalkDocument(Document, Reader, State);
    EXPECT_THAT(Reader.Calls, ElementsAre("flush op=", "node 2 a=  padded  ",
                                          "flush op=", "node 2 b=raw <text>", "flush op="));
}

TEST_F(GmlWalk, EntitiesOfADoctypeAreNeverExpanded)
{
    // Nothing from the DOCTYPE is applied: &b; and &ext; reach the reader as written, and only the
    // predefined &amp; becomes &.
    Load("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">"
         "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]><r><x>&b;&ext;&amp;</x></r>");
    TRecordingReader Reader(State);
    WalkDocument(Document, Reader, State);
    EXPECT_THAT(Reader.Calls, ElementsAre("flush op=", "node 2 x=&b;&ext;&", "flush op="));
}

TEST_F(GmlWalk, DeepNestingIsWalkedWithoutRecursion)
{
    std::string Text;
    // 100000 levels build text of about 700 KB. Only the single depth-2 element is a container,
    // which is why exactly two flushes are expected.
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

TEST_F(GmlWalk, MalformedOrEmptyDocumentsNameTheFile)
{
    // The message joins the file name, a fixed prefix and the parser's own message with its byte
    // offset. An empty text gives "no root element". For a truncated text only the prefix is
    // checked.
    EXPECT_THAT(
        [&] { Load("<r><a></r>"); },
        ThrowsMessage<EXmlError>(StrEq("test.gml: not a well-formed XML document: Start-end "
                                       "tags mismatch at byte 8")));
    EXPECT_THAT([&] { Load(""); },
                ThrowsMessage<EXmlError>(StrEq("test.gml: not a well-formed XML document: no root "
                                               "element")));
    EXPECT_THAT([&] { Load("<r><os:insert><f a=\"1\">cut off"); },
                ThrowsMessage<EXmlError>(HasSubstr("test.gml: not a well-formed XML document")));
}

TEST(GmlText, IdentifiersTakeTheirFixedCharacterRanges)
{
    struct Row
    {
        std::string_view Value;
        std::string GmlId;
        std::string Href;
    };
    // Both functions cut fixed ranges whatever the prefix is. The gml id takes up to 16 characters
    // from offset 4, and the href takes up to 16 from offset 5. So "#osgb4000000025451234" gives
    // "b400000002545123" and "4000000025451234". A 12-character value gives whatever remains, and
    // values of 4 characters or fewer give empty results.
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

TEST(GmlText, TitleCaseRaisesAsciiLettersAfterBlanksOnly)
{
    // Every letter is lowered first, and only an ASCII letter at the start or after a blank is
    // raised. The letters after '.', '\'' and '-' therefore stay lower case. The UTF-8 É is
    // lowered to é but never raised, so the following "cole" counts as mid-word.
    EXPECT_EQ(TitleCase(""), "");
    EXPECT_EQ(TitleCase("A1 TRUNK ROAD"), "A1 Trunk Road");
    EXPECT_EQ(TitleCase("st. mary's-lane"), "St. Mary's-lane");
    EXPECT_EQ(TitleCase("\xC3\x89"
                        "COLE road"),
              "\xC3\xA9"
              "cole Road");                                             // ÉCOLE road
    EXPECT_EQ(TitleCase("FFORDD \xC5\xB4YLAN"), "Ffordd \xC5\xB5ylan"); // Ŵ lowered, not raised
    EXPECT_EQ(TitleCase("  two  blanks"), "  Two  Blanks");
}

TEST(GmlText, BooleansAndOperations)
{
    // The match is exact and case-sensitive: "True" and "1" are both false.
    EXPECT_TRUE(IsTrueString("true"));
    EXPECT_FALSE(IsTrueString("True"));
    EXPECT_FALSE(IsTrueString("1"));
    // Only featureMember, insert and replace count as feature operations. delete, metadata and the
    // empty text do not.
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
    // After all the steps, Ids holds the keys from delete and replace only. The insert of C added
    // nothing, which is why the supply's C is still admitted later.
    TSupersededIds Ids;
    for (const Step& S : Steps)
        EXPECT_EQ(ChangeRuleAdmits(Ids, S.Operation, S.Key), S.Admitted)
            << S.Operation << " " << S.Key;
    EXPECT_EQ(Ids, (TSupersededIds{"A", "B"}));
}

TEST(GmlNumbers, IntegersAreStrictAndNameWhatTheyAreFor)
{
    // Blanks around the number and a leading + are accepted. A fraction, an exponent, inner blanks
    // and the out-of-range 99999999999 all throw. The message quotes the text and names the field
    // it was read for.
    EXPECT_EQ(ParseInteger("3", "srsDimension"), 3);
    EXPECT_EQ(ParseInteger(" -2 ", "x"), -2);
    EXPECT_EQ(ParseInteger("+7", "x"), 7);
    EXPECT_THAT(
        [] { ParseInteger("3.0", "srsDimension"); },
        ThrowsMessage<EConvertError>(StrEq("'3.0' is not a valid integer value for srsDimension")));
    for (const char* Bad : {"", "x", "1e3", "99999999999", "2 3"})
        EXPECT_THROW(ParseInteger(Bad, "startGradeSeparation"), EConvertError) << Bad;
}

TEST(GmlNumbers, DecimalsUseAFullStopAndFailSilently)
{
    struct Row
    {
        std::string_view Text;
        double Value;
    };
    // Any failure reads as 0 rather than throwing: a comma separator, nan, inf, an overflow such
    // as 1e400, trailing junk, or an empty text. Surrounding blanks and an exponent are accepted.
    const Row Rows[] = {{"4.4", 4.4},  {"-0.5", -0.5}, {"+2", 2},   {" 7.25 ", 7.25},
                        {"1e3", 1000}, {"4,4", 0},     {"abc", 0},  {"nan", 0},
                        {"inf", 0},    {"1e400", 0},   {"4.4x", 0}, {"", 0}};
    for (const Row& R : Rows)
        EXPECT_EQ(ParseDecimal(R.Text), R.Value) << R.Text;
}

// Plain decimals take a short way; it must give the bits the general conversion gives, for
// every count of digits and decimals, at the 15-digit border and beyond it.
TEST(GmlNumbers, PlainDecimalsReadAsTheGeneralConversionReadsThem)
{
    // A fixed seed makes the random texts the same on every run, so a failing text can be
    // reproduced.
    std::mt19937_64 Random(20261213);
    // These hand-picked cases cover signed zero, leading zeros, a point at either end, a dangling
    // exponent, a sign in the middle, a double sign, and numbers on both sides of the 15-digit
    // border.
    std::vector<std::string> Texts{"0",
                                   "-0",
                                   "007.50",
                                   "5.",
                                   ".5",
                                   "-.5",
                                   "1.5e",
                                   "1-2",
                                   "--1",
                                   "0.1",
                                   "9.999999999999999",
                                   "999999999999999",
                                   "9999999999999999",
                                   "123456.789012345"};
    for (int k = 0; k < 20000; ++k)
    {
        // Lengths cycle through 1 to 17 digits, and every third text gets a minus sign.
        const int Digits = 1 + k % 17;
        std::string Text = k % 3 == 0 ? "-" : "";
        for (int d = 0; d < Digits; ++d)
            Text += static_cast<char>('0' + Random() % 10);
        // Decimals runs from 0 to Digits. Zero leaves the text without a point, while Digits puts
        // the point straight after any sign. For example, "-4821" with 2 decimals becomes
        // "-48.21", and with 4 it becomes "-.4821".
        if (const int Decimals = static_cast<int>(Random() % (Digits + 1)); Decimals > 0)
            Text.insert(Text.size() - static_cast<std::size_t>(Decimals), ".");
        Texts.push_back(Text);
    }
    for (const std::string& Text : Texts)
    {
        double Expected = 0;
        std::string_view Number = Text;
        // The reference is from_chars in general format. A text counts as valid only if it is read
        // to its end with no error.
        const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(),
                                                  Expected, std::chars_format::general);
        const bool Valid = Error == std::errc() && End == Number.data() + Number.size();
        double Value = 0;
        ASSERT_EQ(TryParseDecimal(Text, Value), Valid) << Text;
        if (Valid)
        {
            // Bits are compared rather than values, so -0 read as +0 fails here where EXPECT_EQ on
            // doubles would pass.
            ASSERT_EQ(std::memcmp(&Value, &Expected, sizeof Value), 0) << Text;
        }
    }
}

TEST(GmlPosList, SplitsTokensIntoPointsByTheDimension)
{
    TLinkGeometry Geometry;
    Geometry.Dimension = 2;
    // Tokens are split on any whitespace. Values counts every token, while Points gets 7 / 2 = 3
    // whole positions.
    ParsePosList("  1 2\n3   4 5 6 7 ", Geometry); // 7 tokens: 3 points, the seventh ignored
    ASSERT_EQ(Geometry.Points.Count, 3);
    EXPECT_EQ(Geometry.Values, 7U);
    EXPECT_EQ(Geometry.Points.Pnt[0], (TFloatPoint{1, 2}));
    EXPECT_EQ(Geometry.Points.Pnt[2], (TFloatPoint{5, 6}));

    Geometry.Dimension = 3;
    // With a dimension of 3, the first two values of each position go into Points and the third
    // into Heights. The same Geometry is reused, and its counts reflect only the latest call.
    ParsePosList("292010.120 92480.300 31.420 292034.880 92466.910 30.870", Geometry);
    ASSERT_EQ(Geometry.Points.Count, 2);
    EXPECT_EQ(Geometry.Points.Pnt[1], (TFloatPoint{292034.880, 92466.910}));
    ASSERT_GE(Geometry.Heights.size(), 2U);
    EXPECT_EQ(Geometry.Heights[0], 31.420);
    EXPECT_EQ(Geometry.Heights[1], 30.870);

    ParsePosList("", Geometry);
    EXPECT_EQ(Geometry.Points.Count, 0);
    EXPECT_EQ(Geometry.Values, 0U);
    // With dimension 3, "x" becomes the second coordinate of the first point and "nan" the first
    // coordinate of the second point, both read as 0. The 6 is the second height.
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
    // Dimensions of 1, 0 and negative values all throw before any token is read, with the
    // dimension named in the message.
    for (const std::int32_t Dimension : {0, -3, 1})
    {
        Geometry.Dimension = Dimension;
        EXPECT_THAT([&] { ParsePosList("1 2 3 4", Geometry); },
                    ThrowsMessage<EConvertError>(
                        StrEq("srsDimension " + std::to_string(Dimension) +
                              " is not valid: a position needs at least 2 coordinates")));
    }
}
