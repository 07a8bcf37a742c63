// SPDX-License-Identifier: MIT
// The pipe reads its source on a second thread: the walk must get the same nodes, attributes and
// errors as from the source itself, whatever the block size (small blocks wrap the ring many
// times and put every node in a block of its own), and stopping or cancelling a walk must end the
// producer without waiting for the rest of the document.
#include "network/xml_node_pipe.h"
#include "network/xml_pull_reader.h"
#include "test_support/piece_source.h"
#include "test_support/xml_node_lines.h"

#include <algorithm>
#include <cstddef>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace hexmoor;
using test_support::AppendNodeLines;

namespace
{
// One line per node (depth, name, value, attributes), then "error: " and the message when the
// source throws.
std::vector<std::string> NodesOf(TXmlNodeSource& Source)
{
    std::vector<std::string> Lines;
    try
    {
        AppendNodeLines(Source, Lines);
    }
    catch (const std::exception& Error)
    {
        Lines.push_back(std::string("error: ") + Error.what());
    }
    return Lines;
}

// A product-like document of Count features, each with attributes, a posList and a name.
std::string Features(int Count)
{
    std::string Text = "<?xml version=\"1.0\"?>\n<os:FeatureCollection xmlns:os=\"x\">\n";
    for (int i = 0; i < Count; ++i)
        Text += " <os:featureMember>\n  <highway:RoadLink gml:id=\"osgb" +
                std::to_string(4000 + i) + "\">\n   <gml:posList srsDimension=\"2\">" +
                std::to_string(i) + " 1 2 " + std::string(static_cast<std::size_t>(i % 50), '3') +
                "</gml:posList>\n   <highway:roadName xml:lang=\"en\">Road &amp; " +
                std::to_string(i) +
                "</highway:roadName>\n  </highway:RoadLink>\n"
                " </os:featureMember>\n";
    return Text + "</os:FeatureCollection>\n";
}

const std::size_t BlockSizes[] = {1, 16, 100, std::size_t{64} << 10};

TEST(XmlNodePipe, YieldsTheNodesAndErrorsOfItsSourceWhateverTheBlockSize)
{
    const std::string Documents[] = {
        Features(300),
        "<r a='1' b = \"x&amp;y\"><![CDATA[raw]]>text<e/></r>",
        "<r><a>line\r\nbreak</a><b>" + std::string(100, '7') + "</b>tail</r>", // CR LF, long text
        "<r/>",
        "",                           // no root element
        "<r><a>text</a><b></r>",      // mismatch after some nodes
        Features(200) + "<after/>",   // a second root at the very end
        Features(50).substr(0, 2000), // cut off inside a feature
    };
    for (const std::string& Text : Documents)
    {
        test_support::TPieceSource Direct(Text, 7);
        TXmlPullReader DirectReader;
        DirectReader.Start(Direct, "doc.gml");
        const std::vector<std::string> Expected = NodesOf(DirectReader);
        ASSERT_FALSE(Expected.empty());
        // A small read window moves texts the producer has been handed while it reads on.
        for (const std::size_t WindowSize : {std::size_t{32}, std::size_t{1} << 20})
            for (const std::size_t BlockSize : BlockSizes)
            {
                test_support::TPieceSource Piped(Text, 7);
                TXmlPullReader Reader(WindowSize);
                Reader.Start(Piped, "doc.gml");
                TXmlNodePipe Pipe(BlockSize);
                Pipe.Start(Reader);
                EXPECT_EQ(NodesOf(Pipe), Expected) << "window " << WindowSize << ", block size "
                                                   << BlockSize << ", document "
                                                   << Text.substr(0, 60);
                // Use never grows the blocks: at most twice their size, or a node's (these
                // documents' nodes are below 200 bytes).
                EXPECT_LE(Pipe.MemoryBytes(), 8 * 2 * std::max<std::size_t>(BlockSize, 200))
                    << "block size " << BlockSize;
            }
    }
}

// A byte source that fails after Limit bytes, as a damaged compressed file does.
class TFailingSource final : public TXmlByteSource
{
public:
    TFailingSource(std::string Text, std::size_t Limit) : FText(std::move(Text)), FLimit(Limit) {}
    std::size_t Read(char* Dest, std::size_t Capacity) override
    {
        if (FPos >= FLimit)
            throw std::runtime_error("roads.gml.gz: the compressed data is damaged");
        const std::size_t Count = std::min({Capacity, FLimit - FPos, std::size_t{64}});
        FText.copy(Dest, Count, FPos);
        FPos += Count;
        return Count;
    }

private:
    std::string FText;
    std::size_t FLimit;
    std::size_t FPos = 0;
};

TEST(XmlNodePipe, AFailureOfTheSourceReachesTheWalkAfterTheNodesBeforeIt)
{
    const std::string Text = Features(100);
    TFailingSource Direct(Text, Text.size() / 2);
    TXmlPullReader DirectReader(256);
    DirectReader.Start(Direct, "roads.gml");
    const std::vector<std::string> Expected = NodesOf(DirectReader);
    ASSERT_EQ(Expected.back(), "error: roads.gml.gz: the compressed data is damaged");
    for (const std::size_t BlockSize : BlockSizes)
    {
        TFailingSource Failing(Text, Text.size() / 2);
        TXmlPullReader Reader(256);
        Reader.Start(Failing, "roads.gml");
        TXmlNodePipe Pipe(BlockSize);
        Pipe.Start(Reader);
        EXPECT_EQ(NodesOf(Pipe), Expected) << "block size " << BlockSize;
    }
}

// Counts the features flushed and asks to cancel the run at the flush of the Cancel-th.
class TCancellingReader final : public TFeatureReader
{
public:
    TCancellingReader(TCancelToken& Token, int CancelAt, int StopAt)
        : FToken(Token), FCancelAt(CancelAt), FStopAt(StopAt)
    {
    }
    void OnNode(const TXmlNode&, const TXmlNode&) override {}
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view) override
    {
        Features += Node.Depth == 3 && Name == "gml:id" ? 1 : 0;
    }
    void Flush() override
    {
        if (++Flushes == FCancelAt)
            FToken.Cancel();
    }
    bool StopRequested() const override { return Features >= FStopAt; }
    int Flushes = 0;
    int Features = 0;

private:
    TCancelToken& FToken;
    int FCancelAt;
    int FStopAt;
};

TEST(XmlNodePipe, ACancelledWalkStopsAtTheNextFeatureAndEndsTheProducer)
{
    // Far more than the ring holds: the producer waits for the walk when it stops.
    const std::string Text = Features(20000);
    for (const std::size_t BlockSize : BlockSizes)
    {
        test_support::TPieceSource Source(Text, 4096);
        TXmlPullReader Reader;
        Reader.Start(Source, "doc.gml");
        TXmlNodePipe Pipe(BlockSize);
        Pipe.Start(Reader);
        TCancelToken Token;
        TWalkState State;
        State.Cancel = &Token;
        TCancellingReader Walker(Token, 5, 1000000);
        EXPECT_THROW(WalkDocument(Pipe, Walker, State), ERunCancelled);
        EXPECT_EQ(Walker.Flushes, 5) << "block size " << BlockSize;
        Pipe.Stop();
    }
}

TEST(XmlNodePipe, AWalkThatStopsEarlyEndsTheProducerAndThePipeServesTheNextFile)
{
    const std::string Long = Features(20000);
    const std::string Short = Features(3);
    for (const std::size_t BlockSize : BlockSizes)
    {
        TXmlNodePipe Pipe(BlockSize);
        TXmlPullReader Reader;
        test_support::TPieceSource LongSource(Long, 4096);
        Reader.Start(LongSource, "long.gml");
        Pipe.Start(Reader);
        TCancelToken Token;
        TWalkState State;
        TCancellingReader Walker(Token, 0, 10);
        EXPECT_FALSE(WalkDocument(Pipe, Walker, State));
        EXPECT_EQ(Walker.Features, 10);

        // The producer waits with the ring full; Stop ends it, and the reader is free again.
        Pipe.Stop();
        test_support::TPieceSource ShortSource(Short, 4096);
        Reader.Start(ShortSource, "short.gml");
        Pipe.Start(Reader);
        test_support::TPieceSource Direct(Short, 4096);
        TXmlPullReader DirectReader;
        DirectReader.Start(Direct, "short.gml");
        EXPECT_EQ(NodesOf(Pipe), NodesOf(DirectReader)) << "block size " << BlockSize;
    }
}
} // namespace
