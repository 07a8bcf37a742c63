// SPDX-License-Identifier: MIT
// The streaming reader must yield exactly the nodes of the document-backed source and accept and
// reject the same documents, whatever the size of its window (small windows cut every token).
#include "network/xml_pull_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace hexmoor;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
// Hands out Text in pieces of at most Piece bytes.
class TStringSource final : public TXmlByteSource
{
public:
    TStringSource(std::string Text, std::size_t Piece) : FText(std::move(Text)), FPiece(Piece) {}
    // Returns at most Capacity and at most Piece bytes, and 0 once all of Text has gone out; with
    // Piece 5, a 12-byte text comes out as reads of 5, 5, 2 and then 0.
    std::size_t Read(char* Dest, std::size_t Capacity) override
    {
        const std::size_t Count = std::min({Capacity, FPiece, FText.size() - FPos});
        FText.copy(Dest, Count, FPos);
        FPos += Count;
        return Count;
    }

private:
    std::string FText;
    std::size_t FPiece;
    std::size_t FPos = 0;
};

// Writes every node as one line: depth, name, value and attributes.
class TNodeRecorder final : public TFeatureReader
{
public:
    void OnNode(const TXmlNode&, const TXmlNode&) override {}
    // Appends to Line rather than replacing it, so the caller must set Line to the node's own text
    // before each VisitAttributes call.
    void OnAttribute(const TXmlNode&, std::string_view Name, std::string_view Value) override
    {
        Line += " @" + std::string(Name) + "=[" + std::string(Value) + "]";
    }
    void Flush() override {}
    std::string Line;
};

// The node lines of a whole source, or "error" when it throws EXmlError (its message checked to
// name the file).
std::vector<std::string> NodesOf(TXmlNodeSource& Source)
{
    std::vector<std::string> Lines;
    TNodeRecorder Recorder;
    try
    {
        TXmlNode Node;
        TXmlNode Next;
        // First fills Node with the first node, and Following fills Next with the node after Node;
        // copying Next back into Node moves the walk on by one node.
        bool Have = Source.First(Node);
        while (Have)
        {
            // Line is reassigned here for every node, which drops the attributes of the previous
            // node before the new ones are appended.
            Recorder.Line = std::to_string(Node.Depth) + " <" + std::string(Node.Name) + "> [" +
                            std::string(Node.Value) + "]";
            Source.VisitAttributes(Node, Recorder);
            Lines.push_back(Recorder.Line);
            Have = Source.Following(Node, Next);
            Node = Next;
        }
    }
    catch (const EXmlError& Error)
    {
        // Only EXmlError is caught, and its message must start with the file name; any other
        // exception leaves the helper.
        EXPECT_THAT(Error.what(), StartsWith("doc.gml: not a well-formed XML document"));
        // The lines collected so far are dropped, so two sources agree on a bad document only if
        // both fail, however many nodes each gave before failing.
        return {"error"};
    }
    return Lines;
}

// Loads the whole text into the document-backed source and walks it through the same NodesOf, so
// both sides produce lines in the same form; a load error gives the same single "error" line.
std::vector<std::string> DocumentNodes(const std::string& Text)
{
    std::vector<char> Bytes(Text.begin(), Text.end());
    TGmlDocument Document;
    try
    {
        Document.Load(Bytes.data(), Bytes.size(), "doc.gml");
    }
    catch (const EXmlError& Error)
    {
        EXPECT_THAT(Error.what(), StartsWith("doc.gml: not a well-formed XML document"));
        return {"error"};
    }
    return NodesOf(Document);
}

// Window sets the reader's buffer size and Piece caps each read of the source, so both kinds of
// cut can be tested independently.
std::vector<std::string> StreamNodes(const std::string& Text, std::size_t Window, std::size_t Piece)
{
    TStringSource Source(Text, Piece);
    TXmlPullReader Reader(Window);
    Reader.Start(Source, "doc.gml");
    return NodesOf(Reader);
}

// Windows from 1 byte up to 1 MiB are each compared with the document, with reads always in 5-byte
// pieces; ASSERT stops at the first window that disagrees.
void ExpectSameNodes(const std::string& Text)
{
    const std::vector<std::string> Expected = DocumentNodes(Text);
    for (const std::size_t Window : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                     std::size_t{16}, std::size_t{1} << 20})
        ASSERT_EQ(StreamNodes(Text, Window, 5), Expected) << "window " << Window << " document:\n"
                                                          << Text;
}

// Each entry must give the same lines from both sources; for the malformed ones, that means
// "error" from both.
const char* const Documents[] = {
    // the shape of a product file
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--comment-->\n"
    "<os:FeatureCollection xmlns:os=\"x\" gml:id=\"c\">\n <os:featureMember>\n"
    "  <highway:RoadLink gml:id=\"osgb4000000000000001\">\n"
    "   <gml:posList srsDimension=\"3\">1 2 3 4 5 6</gml:posList>\n"
    "   <highway:roadName xml:lang=\"en\">HIGH STREET</highway:roadName>\n"
    "   <highway:startNode xlink:href=\"#osgb1\"/>\n  </highway:RoadLink>\n"
    " </os:featureMember>\n</os:FeatureCollection>\n",
    // text, references and line ends
    "<r>a &amp; b &lt;&gt;&quot;&apos; &#65;&#x42;&#x1F600;&#xe9; &unknown; &am &#; &#x; &#12a;"
    " &#X41; &ampx &#0;cut</r>",
    "<r>\r\n  line\r\nnext\rlast\r</r>",
    "<r><a>  padded  </a>\n \t\r\n<b>&#32;</b></r>",
    "<r>one<!--c-->two<?pi x?>three<![CDATA[four]]>five</r>",
    // attributes
    "<r a='1' b = \"x&amp;y\"\tc='line\r\nnext\ttab\rcr'  d=\"&#0;cut\" e='<>'/>",
    "<r a=\"1\"/><second b=\"2\">text</second>",
    "<r a=\"it's\" b='say \"hi\"'/>",
    // CDATA
    "<r><![CDATA[]]><![CDATA[raw <text> & ]] ]>\r\n]]></r>",
    // DOCTYPE with an internal subset
    "<!DOCTYPE r [<!ENTITY a \"aa\"><!ELEMENT r ANY><!-- > --><?p > ?><![IGNORE[ <!x> ]]>]>"
    "<r>&a;</r>",
    // around the root
    "  text before <r/> text after ",
    "<![CDATA[before]]><r/><![CDATA[after]]>text<s>in</s>",
    "\xEF\xBB\xBF<r>bom</r>",
    // malformed
    "",
    "just text",
    "<r><a></r>",
    "<r>",
    "<r></r></r>",
    "<r a=1/>",
    "<r a=\"1\"b=\"2\"/>",
    "<r a=\"1/>",
    "<r><!- x --></r>",
    "<r><!-- x </r>",
    "<r><![CDAT[x]]></r>",
    "<r><![CDATA[x</r>",
    "<r><!DOCTYPE r></r>",
    "<!DOCTYPE r [ \"unclosed ]><r/>",
    "<r><? x?></r>",
    "<r>< a/></r>",
    "<r></ r>",
    "<r></r >",
    "<r></rr>",
    "<rr></r>",
    "<r/ >",
    "<r a =  'spaced' />",
    "<r\x01/>",
};

TEST(XmlPullReader, YieldsTheNodesOfTheDocumentWhateverTheWindow)
{
    for (const char* Text : Documents)
        ExpectSameNodes(Text);
}

// The document parser would end the document at a NUL byte after the root element and drop what
// follows without a word; the reader rejects a NUL byte wherever it is.
TEST(XmlPullReader, RejectsNulBytes)
{
    // The explicit lengths keep the embedded NUL bytes, which a plain C string would end at.
    for (const std::string& Text :
         {std::string("<r/>\0<garbage", 13), std::string("<r>a\0b</r>", 10),
          std::string("<r/>\0", 5), std::string("  <r>\0", 7)})
        for (const std::size_t Window : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20})
            EXPECT_THAT(StreamNodes(Text, Window, 3), ::testing::ElementsAre("error")) << Text;
    // Counting from zero, the NUL sits at byte 4, right after "<r/>".
    TStringSource Source(std::string("<r/>\0", 5), 100);
    TXmlPullReader Reader;
    Reader.Start(Source, "in.gml");
    TXmlNode Node;
    TXmlNode Next;
    // The root node is returned before the NUL is seen; the error only comes when the node after
    // it is asked for.
    ASSERT_TRUE(Reader.First(Node));
    EXPECT_THAT([&] { Reader.Following(Node, Next); },
                ::testing::ThrowsMessage<EXmlError>(
                    "in.gml: not a well-formed XML document: a NUL byte at byte 4"));
}

// Random documents from the pieces above, whole and cut off at random points.
TEST(XmlPullReader, AgreesWithTheDocumentOnRandomDocuments)
{
    // Stray '<', '>', '&' and quote pieces make many of the generated documents malformed, so the
    // tests check rejection as well as acceptance.
    const std::vector<std::string> Pieces = {"<a>",
                                             "</a>",
                                             "<b x=\"1\" y='&lt;2'>",
                                             "</b>",
                                             "<c/>",
                                             "text",
                                             " \r\n ",
                                             "&amp;",
                                             "&#x41;",
                                             "&bad;",
                                             "<![CDATA[cd]]>",
                                             "<!-- c -->",
                                             "<?pi?>",
                                             "<d\tz = \"a\r\nb\" />",
                                             "\xC3\xA9",
                                             ">",
                                             "&",
                                             "'",
                                             "\"",
                                             "<",
                                             "<e q=\"'\" p='\"&#9;'>"};
    // A fixed seed makes every run build the same 3000 documents, so a failure can be repeated.
    std::mt19937 Random(20261212);
    for (int Round = 0; Round < 3000; ++Round)
    {
        std::string Text = "<r>";
        // Between 0 and 11 pieces go inside the root element.
        const int Count = static_cast<int>(Random() % 12);
        for (int I = 0; I < Count; ++I)
            Text += Pieces[Random() % Pieces.size()];
        // In three rounds out of four the root is closed.
        if (Random() % 4 != 0)
            Text += "</r>";
        // In one round out of three the text is cut to a random length from 0 up to its full size,
        // which can leave it empty.
        if (Random() % 3 == 0)
            Text.resize(Random() % (Text.size() + 1));
        ExpectSameNodes(Text);
        // Stops after the first round that fails, so one disagreement does not repeat across the
        // remaining rounds.
        if (HasFailure())
            return;
    }
}

TEST(XmlPullReader, OtherEncodingsGoThroughTheDocument)
{
    // The attribute and the text each hold the Latin-1 byte 0xE9.
    const std::string Latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r n=\"caf\xE9\">\xE9t\xE9</r>";
    EXPECT_EQ(StreamNodes(Latin1, 4, 3), DocumentNodes(Latin1));
    // The attribute value must come out in UTF-8, where 0xE9 becomes the two bytes C3 A9.
    EXPECT_THAT(StreamNodes(Latin1, 4, 3)[0], HasSubstr("caf\xC3\xA9"));
    // Ten bytes: the FF FE byte-order mark, then "<r/>" in UTF-16 little-endian, with a zero byte
    // after each character.
    const std::string Utf16("\xFF\xFE<\0r\0/\0>\0", 10);
    EXPECT_EQ(StreamNodes(Utf16, 4, 3), DocumentNodes(Utf16));
    EXPECT_EQ(StreamNodes(Utf16, 4, 3).size(), 1U);
}

TEST(XmlPullReader, ErrorsNameTheFileAndTheByte)
{
    // Counting from zero, byte 9 is the 'b' of the mismatched "</b>".
    TStringSource Source("<r>\n<a></b></r>", 100);
    TXmlPullReader Reader;
    Reader.Start(Source, "in.gml");
    TXmlNode Node;
    TXmlNode Next;
    // First returns r and Following returns a; the next call reaches the mismatched end tag and
    // throws.
    ASSERT_TRUE(Reader.First(Node));
    ASSERT_TRUE(Reader.Following(Node, Next));
    EXPECT_THAT([&] { Reader.Following(Next, Node); },
                ::testing::ThrowsMessage<EXmlError>(
                    "in.gml: not a well-formed XML document: Start-end tags mismatch at byte 9"));
}
} // namespace
