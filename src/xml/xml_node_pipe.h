// SPDX-License-Identifier: MIT
// A node source that reads another one on a second thread: the producer walks the source's nodes
// ahead of the walk and copies each (depth, name, value, attributes) into fixed blocks handed over
// through a bounded ring, so that parsing the XML and the walk's own work on the nodes run on two
// cores at once. The walk gets the same nodes in the same order, and the source's errors at the
// same node: whatever the source throws is rethrown by the call that would have returned the node
// after the last one it gave.
//
// Memory: the ring's blocks (a block grows only for a node larger than it), whatever the
// document's length.
#pragma once

#include "xml/xml_node_source.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace hexmoor
{
class TXmlNodePipe final : public TXmlNodeSource
{
public:
    // BlockSize: the bytes of nodes handed over at a time (small values are for tests). A walk
    // that catches up with the producer sleeps until the next block: blocks of 256 KiB make
    // those sleeps (a system call and a wake-up each) four times rarer than 64 KiB did.
    explicit TXmlNodePipe(std::size_t BlockSize = std::size_t{256} << 10);
    ~TXmlNodePipe() override;
    TXmlNodePipe(const TXmlNodePipe&) = delete;
    TXmlNodePipe& operator=(const TXmlNodePipe&) = delete;

    // Starts reading Source (which must outlive the walk, and which only the producer touches
    // until Stop) on the second thread, allowing it short-lived texts (the producer copies each
    // node before it reads the next). Stops the previous reading first.
    void Start(TXmlNodeSource& Source);
    // Stops the producer and waits for it; a walk that ends early (its reader is done, an error,
    // a cancel) leaves the rest of the source unread. Safe to call more than once.
    void Stop();

    // The bytes of the ring's blocks.
    std::size_t MemoryBytes() const;

    bool First(TXmlNode& Node) override;
    bool Following(const TXmlNode& Node, TXmlNode& Next) override;
    void VisitAttributes(const TXmlNode& Node, TXmlAttributeVisitor& Visitor) override;

private:
    struct TBlock
    {
        std::vector<char> Bytes;
        std::size_t Size = 0;
    };
    class TCollector;

    void Produce(TXmlNodeSource& Source);
    // Producer: appends Node and its attributes to the block being filled.
    void Put(TXmlNodeSource& Source, const TXmlNode& Node, TCollector& Collector);
    // Producer: hands the block being filled over; false when the pipe is stopping.
    bool Hand();
    // Consumer: the next node into Node; false at the end of the source (after rethrowing what
    // ended it, if anything did).
    bool Take(TXmlNode& Node);

    std::size_t FBlockSize;
    std::vector<TBlock> FBlocks; // a ring: the producer fills, the walk reads
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::size_t FProduced = 0; // blocks handed over so far (ring index = count modulo size)
    std::size_t FReleased = 0; // blocks the walk is done with
    bool FFinished = false;    // the producer has handed over its last block
    bool FStopping = false;
    std::exception_ptr FError; // what ended the producer, rethrown after its last node
    // The walk's position: the block being read and the offset in it; the block of the node
    // returned last, which stays valid until the walk asks for the node after the next one.
    std::size_t FReadBlock = 0;
    std::size_t FReadOffset = 0;
    std::size_t FNodeBlock = 0;
    std::size_t FAvailable = 0; // FProduced as the walk saw it last
    std::thread FThread;
};
} // namespace hexmoor
