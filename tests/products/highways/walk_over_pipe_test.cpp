// SPDX-License-Identifier: MIT
// The walk over the node pipe as the Highways reader runs it: stopping or cancelling a walk must
// end the pipe's producer without waiting for the rest of the document, and leave the pipe ready
// for the next file.
#include "network/run_cancel.h"
#include "products/highways/gml_walk.h"
#include "test_support/piece_source.h"
#include "test_support/xml_node_lines.h"
#include "xml/xml_node_pipe.h"
#include "xml/xml_pull_reader.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace hexmoor;
using test_support::Features;
using test_support::NodesOf;

namespace
{
const std::size_t BlockSizes[] = {1, 16, 100, std::size_t{64} << 10};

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
