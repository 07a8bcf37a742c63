// SPDX-License-Identifier: MIT
// The streaming reader must yield exactly the nodes of the document-backed source and accept and
// reject the same documents, whatever the size of its window (small windows cut every token).
#include "test_support/piece_source.h"
#include "test_support/xml_node_lines.h"
#include "xml/xml_document.h"
#include "xml/xml_pull_reader.h"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace hexmoor;
using test_support::AppendNodeLines;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
// The node lines of a whole source, or "error" when it throws EXmlError (its message checked to
// name the file).
std::vector<std::string> NodesOf(TXmlNodeSource& Source)
{
    std::vector<std::string> Lines;
    try
    {
        AppendNodeLines(Source, Lines);
    }
    catch (const EXmlError& Error)
    {
        EXPECT_THAT(Error.what(), StartsWith("doc.gml: not a well-formed XML document"));
        return {"error"};
    }
    return Lines;
}

std::vector<std::string> DocumentNodes(const std::string& Text)
{
    std::vector<char> Bytes(Text.begin(), Text.end());
    TXmlDocument Document;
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

std::vector<std::string> StreamNodes(const std::string& Text, std::size_t Window, std::size_t Piece)
{
    test_support::TPieceSource Source(Text, Piece);
    TXmlPullReader Reader(Window);
    Reader.Start(Source, "doc.gml");
    return NodesOf(Reader);
}

void ExpectSameNodes(const std::string& Text)
{
    const std::vector<std::string> Expected = DocumentNodes(Text);
    for (const std::size_t Window : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                     std::size_t{16}, std::size_t{1} << 20})
        ASSERT_EQ(StreamNodes(Text, Window, 5), Expected) << "window " << Window << " document:\n"
                                                          << Text;
}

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
    for (const std::string& Text :
         {std::string("<r/>\0<garbage", 13), std::string("<r>a\0b</r>", 10),
          std::string("<r/>\0", 5), std::string("  <r>\0", 7)})
        for (const std::size_t Window : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20})
            EXPECT_THAT(StreamNodes(Text, Window, 3), ::testing::ElementsAre("error")) << Text;
    test_support::TPieceSource Source(std::string("<r/>\0", 5), 100);
    TXmlPullReader Reader;
    Reader.Start(Source, "in.gml");
    TXmlNode Node;
    TXmlNode Next;
    ASSERT_TRUE(Reader.First(Node));
    EXPECT_THAT([&] { Reader.Following(Node, Next); },
                ::testing::ThrowsMessage<EXmlError>(
                    "in.gml: not a well-formed XML document: a NUL byte at byte 4"));
}

// Random documents from the pieces above, whole and cut off at random points.
TEST(XmlPullReader, AgreesWithTheDocumentOnRandomDocuments)
{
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
    std::mt19937 Random(20261212);
    for (int Round = 0; Round < 3000; ++Round)
    {
        std::string Text = "<r>";
        const int Count = static_cast<int>(Random() % 12);
        for (int I = 0; I < Count; ++I)
            Text += Pieces[Random() % Pieces.size()];
        if (Random() % 4 != 0)
            Text += "</r>";
        if (Random() % 3 == 0)
            Text.resize(Random() % (Text.size() + 1));
        ExpectSameNodes(Text);
        if (HasFailure())
            return;
    }
}

// The code points of UTF-8 Text (of one to three bytes each, all the documents here use).
std::vector<std::uint32_t> CodePoints(const std::string& Text)
{
    std::vector<std::uint32_t> Codes;
    for (std::size_t I = 0; I < Text.size();)
    {
        const auto Byte = [&Text](std::size_t K) { return std::uint32_t{std::uint8_t(Text[K])}; };
        if (Byte(I) < 0x80)
            Codes.push_back(Byte(I++));
        else if (Byte(I) < 0xE0)
        {
            Codes.push_back(((Byte(I) & 0x1F) << 6) | (Byte(I + 1) & 0x3F));
            I += 2;
        }
        else
        {
            Codes.push_back(((Byte(I) & 0x0F) << 12) | ((Byte(I + 1) & 0x3F) << 6) |
                            (Byte(I + 2) & 0x3F));
            I += 3;
        }
    }
    return Codes;
}

// Text in UTF-16 or UTF-32 (UnitSize 2 or 4) of either byte order, optionally with a mark.
std::string Encoded(const std::string& Text, int UnitSize, bool BigEndian, bool Mark)
{
    std::vector<std::uint32_t> Codes = CodePoints(Text);
    if (Mark)
        Codes.insert(Codes.begin(), 0xFEFF);
    std::string Out;
    for (const std::uint32_t Code : Codes)
        for (int K = 0; K < UnitSize; ++K)
            Out += static_cast<char>(Code >> (8 * (BigEndian ? UnitSize - 1 - K : K)));
    return Out;
}

// Documents in UTF-16 and UTF-32 (told by a byte order mark or by their first characters) and
// in ISO-8859-1 are converted while they are read, into the nodes the document parser yields.
TEST(XmlPullReader, OtherEncodingsAreReadAsTheDocumentReadsThem)
{
    const std::string Latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r n=\"caf\xE9\">\xE9t\xE9</r>";
    EXPECT_EQ(StreamNodes(Latin1, 4, 3), DocumentNodes(Latin1));
    EXPECT_THAT(StreamNodes(Latin1, 4, 3)[0], HasSubstr("caf\xC3\xA9"));
    const std::string Utf16("\xFF\xFE<\0r\0/\0>\0", 10);
    EXPECT_EQ(StreamNodes(Utf16, 4, 3), DocumentNodes(Utf16));
    EXPECT_EQ(StreamNodes(Utf16, 4, 3).size(), 1U);

    std::vector<std::string> Texts(std::begin(Documents), std::end(Documents));
    Texts.push_back("<r a=\"\xC3\xA9\xE2\x82\xAC\">\xC3\xA9t\xC3\xA9 \xE2\x82\xAC</r>");
    for (const std::string& Text : Texts)
    {
        for (const int UnitSize : {2, 4})
            for (const bool BigEndian : {false, true})
                for (const bool Mark : {false, true})
                    ExpectSameNodes(Encoded(Text, UnitSize, BigEndian, Mark));
        ExpectSameNodes("<?xml version=\"1.0\" encoding=\"latin1\"?>\n" + Text + "\xA3\xE9");
        if (HasFailure())
            return;
    }
}

// Hands out a UTF-16 document of Count elements, made as it is read: never held whole.
class TGeneratedUtf16 final : public TXmlByteSource
{
public:
    explicit TGeneratedUtf16(std::size_t Count) : FCount(Count) {}
    std::size_t Read(char* Dest, std::size_t Capacity) override
    {
        std::size_t Done = 0;
        while (Done < Capacity)
        {
            if (FPos == FPiece.size())
            {
                if (FMade > FCount + 1)
                    break;
                const std::string Text = FMade == 0        ? "\xEF\xBB\xBF<r>"
                                         : FMade <= FCount ? "<a>\xC3\xA9</a>"
                                                           : "</r>";
                FPiece = Encoded(Text, 2, false, false);
                FPos = 0;
                ++FMade;
            }
            const std::size_t Count = std::min(Capacity - Done, FPiece.size() - FPos);
            FPiece.copy(Dest + Done, Count, FPos);
            FPos += Count;
            Done += Count;
        }
        Handed += Done;
        return Done;
    }
    std::size_t Handed = 0; // bytes handed out so far

private:
    std::size_t FCount;
    std::size_t FMade = 0;
    std::string FPiece;
    std::size_t FPos = 0;
};

TEST(XmlPullReader, ReadsADocumentInAnotherEncodingAsAStream)
{
    constexpr std::size_t Elements = 250'000; // 4 MB in UTF-16
    TGeneratedUtf16 Source(Elements);
    TXmlPullReader Reader(64 * 1024);
    Reader.Start(Source, "wide.gml");
    TXmlNode Node;
    TXmlNode Next;
    ASSERT_TRUE(Reader.First(Node));
    EXPECT_LT(Source.Handed, std::size_t{1} << 20); // a window's worth, not the document
    std::size_t Texts = 0;
    while (Reader.Following(Node, Next))
    {
        Texts += Next.Value == "\xC3\xA9" ? 1 : 0;
        Node = Next;
    }
    EXPECT_EQ(Texts, Elements);
    EXPECT_GT(Source.Handed, Elements * 16);
}

TEST(XmlPullReader, ErrorsNameTheFileAndTheByte)
{
    test_support::TPieceSource Source("<r>\n<a></b></r>", 100);
    TXmlPullReader Reader;
    Reader.Start(Source, "in.gml");
    TXmlNode Node;
    TXmlNode Next;
    ASSERT_TRUE(Reader.First(Node));
    ASSERT_TRUE(Reader.Following(Node, Next));
    EXPECT_THAT([&] { Reader.Following(Next, Node); },
                ::testing::ThrowsMessage<EXmlError>(
                    "in.gml: not a well-formed XML document: Start-end tags mismatch at byte 9"));
}
} // namespace
