// SPDX-License-Identifier: MIT
// The pipe reads its source on a second thread: the walk must get the same nodes, attributes and
// errors as from the source itself, whatever the block size (small blocks wrap the ring many
// times and put every node in a block of its own). A walk that stops early or is cancelled:
// tests/products/highways/walk_over_pipe_test.cpp.
#include "test_support/piece_source.h"
#include "test_support/xml_node_lines.h"
#include "xml/xml_node_pipe.h"
#include "xml/xml_pull_reader.h"

#include <algorithm>
#include <cstddef>
#include <gmock/gmock.h>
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
                EXPECT_EQ(NodesOf(Pipe), Expected)
                    << "window " << WindowSize << ", block size " << BlockSize << ", document "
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

} // namespace
