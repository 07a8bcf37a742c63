// SPDX-License-Identifier: MIT
// The node pipe: the producer thread, the layout of a node and its attributes in a block, and the
// hand-over through the ring.
#include "xml/xml_node_pipe.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hexmoor
{
namespace
{
// Blocks in the ring: the walk holds at most two (the node it has and the one after it may lie
// in neighbouring blocks), the producer fills the others.
constexpr std::size_t BlockCount = 8;

// A node in a block, host byte order (both ends are this process):
//
//   u32 record size | u32 depth | u32 name length | u32 value length | u32 attribute count
//   | name | value, then per attribute: u32 name length | u32 value length | name | value
//
// Fields are read with memcpy: records are packed, so words are not aligned.
constexpr std::size_t NodeHeaderSize = 5 * sizeof(std::uint32_t);
constexpr std::size_t AttributeHeaderSize = 2 * sizeof(std::uint32_t);

// Unwinds the producer when the walk has stopped the pipe; never leaves the producer.
struct TPipeStopped
{
};

std::uint32_t WordAt(const char* At)
{
    std::uint32_t Word;
    std::memcpy(&Word, At, sizeof Word);
    return Word;
}

char* PutWord(char* At, std::size_t Word)
{
    const auto Value = static_cast<std::uint32_t>(Word);
    std::memcpy(At, &Value, sizeof Value);
    return At + sizeof Value;
}

char* PutText(char* At, std::string_view Text)
{
    if (!Text.empty())
        std::memcpy(At, Text.data(), Text.size());
    return At + Text.size();
}
} // namespace

// Writes a node's attributes, in the block's layout, straight behind the node's texts in the
// block being filled, for Put; a block too small for them is grown (a node never spans blocks).
class TXmlNodePipe::TCollector final : public TXmlAttributeVisitor
{
public:
    void OnAttribute(const TXmlNode& /*Node*/, std::string_view Name,
                     std::string_view Value) override
    {
        const std::size_t Need = AttributeHeaderSize + Name.size() + Value.size();
        if (End + Need > Bytes->size())
            Bytes->resize(std::max(End + Need, Bytes->size() * 2));
        char* Out = Bytes->data() + End;
        Out = PutWord(Out, Name.size());
        Out = PutWord(Out, Value.size());
        PutText(PutText(Out, Name), Value);
        End += Need;
        ++Count;
    }

    std::vector<char>* Bytes = nullptr; // the block being filled
    std::size_t End = 0;                // where the next attribute goes
    std::size_t Count = 0;
};

TXmlNodePipe::TXmlNodePipe(std::size_t BlockSize) : FBlockSize(BlockSize) {}

TXmlNodePipe::~TXmlNodePipe()
{
    Stop();
}

void TXmlNodePipe::Start(TXmlNodeSource& Source)
{
    Stop();
    if (FBlocks.empty())
    {
        FBlocks.resize(BlockCount);
        for (TBlock& Block : FBlocks)
            Block.Bytes.resize(FBlockSize);
    }
    FProduced = 0;
    FReleased = 0;
    FFinished = false;
    FStopping = false;
    FError = nullptr;
    FReadBlock = 0;
    FReadOffset = 0;
    FNodeBlock = 0;
    FAvailable = 0;
    FBlocks[0].Size = 0;
    // The producer copies every node into a block before it reads the next one.
    Source.SetShortLivedTexts(true);
    FThread = std::thread([this, &Source] { Produce(Source); });
}

void TXmlNodePipe::Stop()
{
    if (!FThread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TXmlNodePipe::Produce(TXmlNodeSource& Source)
{
    try
    {
        TCollector Collector;
        TXmlNode Node;
        TXmlNode Next;
        bool Have = Source.First(Node);
        if (Have)
            Put(Source, Node, Collector);
        while (Have)
        {
            Have = Source.Following(Node, Next);
            if (Have)
            {
                Put(Source, Next, Collector);
                Node = Next;
            }
        }
    }
    catch (...)
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FError = std::current_exception();
    }
    {
        // The block being filled goes over as the last one (an empty one when the stop came
        // at a block's end); the walk skips empty blocks.
        const std::lock_guard<std::mutex> Lock(FMutex);
        if (!FStopping)
            ++FProduced;
        FFinished = true;
    }
    FChanged.notify_all();
}

void TXmlNodePipe::Put(TXmlNodeSource& Source, const TXmlNode& Node, TCollector& Collector)
{
    // The texts go in first; the attributes follow. A node whose attributes take it past the
    // block size in a block that holds other nodes moves to the next block (rare: blocks are far
    // larger than nodes). Blocks are filled up to the block size whatever room they have, so a
    // block grows only for a node that does not fit in the block size, never from use.
    const std::size_t TextSize = NodeHeaderSize + Node.Name.size() + Node.Value.size();
    TBlock* Block = &FBlocks[FProduced % BlockCount];
    if (Block->Size + TextSize > FBlockSize && Block->Size > 0)
    {
        if (!Hand())
            throw TPipeStopped();
        Block = &FBlocks[FProduced % BlockCount];
    }
    if (Block->Size + TextSize > Block->Bytes.size())
        Block->Bytes.resize(Block->Size + TextSize); // a node larger than a block
    std::size_t Start = Block->Size;
    Collector.Bytes = &Block->Bytes;
    Collector.End = Start + TextSize;
    Collector.Count = 0;
    Source.VisitAttributes(Node, Collector);
    if (Collector.End > FBlockSize && Start > 0)
    {
        // Past the block size behind other nodes: hand those over and start the next block with
        // this node.
        std::vector<char> Attributes(
            Block->Bytes.begin() + static_cast<std::ptrdiff_t>(Start + TextSize),
            Block->Bytes.begin() + static_cast<std::ptrdiff_t>(Collector.End));
        if (!Hand())
            throw TPipeStopped();
        Block = &FBlocks[FProduced % BlockCount];
        Start = 0;
        if (TextSize + Attributes.size() > Block->Bytes.size())
            Block->Bytes.resize(TextSize + Attributes.size());
        std::memcpy(Block->Bytes.data() + TextSize, Attributes.data(), Attributes.size());
        Collector.End = TextSize + Attributes.size();
    }
    char* Out = Block->Bytes.data() + Start;
    Out = PutWord(Out, Collector.End - Start);
    Out = PutWord(Out, static_cast<std::uint32_t>(Node.Depth));
    Out = PutWord(Out, Node.Name.size());
    Out = PutWord(Out, Node.Value.size());
    Out = PutWord(Out, Collector.Count);
    PutText(PutText(Out, Node.Name), Node.Value);
    Block->Size = Collector.End;
}

std::size_t TXmlNodePipe::MemoryBytes() const
{
    std::size_t Bytes = 0;
    for (const TBlock& Block : FBlocks)
        Bytes += Block.Bytes.capacity();
    return Bytes;
}

bool TXmlNodePipe::Hand()
{
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        ++FProduced;
        FChanged.notify_all();
        FChanged.wait(Lock, [this] { return FStopping || FProduced - FReleased < BlockCount; });
        if (FStopping)
            return false;
    }
    FBlocks[FProduced % BlockCount].Size = 0;
    return true;
}

bool TXmlNodePipe::Take(TXmlNode& Node)
{
    for (;;)
    {
        if (FReadBlock >= FAvailable)
        {
            // Only at a block's end does the walk meet the producer.
            std::unique_lock<std::mutex> Lock(FMutex);
            FChanged.wait(Lock, [this] { return FFinished || FReadBlock < FProduced; });
            FAvailable = FProduced;
            if (FReadBlock >= FProduced)
            {
                if (FError)
                    std::rethrow_exception(FError);
                return false;
            }
        }
        const TBlock& Block = FBlocks[FReadBlock % BlockCount];
        if (FReadOffset < Block.Size)
        {
            const char* At = Block.Bytes.data() + FReadOffset;
            const std::uint32_t NameLength = WordAt(At + 8);
            Node.Depth = static_cast<std::int32_t>(WordAt(At + 4));
            Node.Name = std::string_view(At + NodeHeaderSize, NameLength);
            Node.Value = std::string_view(At + NodeHeaderSize + NameLength, WordAt(At + 12));
            Node.Handle = At;
            FReadOffset += WordAt(At);
            FNodeBlock = FReadBlock;
            return true;
        }
        ++FReadBlock;
        FReadOffset = 0;
    }
}

bool TXmlNodePipe::First(TXmlNode& Node)
{
    return Take(Node);
}

bool TXmlNodePipe::Following(const TXmlNode& /*Node*/, TXmlNode& Next)
{
    // Node (the node returned last) and what follows stay; the blocks before its block are free.
    if (FReleased < FNodeBlock)
    {
        {
            const std::lock_guard<std::mutex> Lock(FMutex);
            FReleased = FNodeBlock;
        }
        FChanged.notify_all();
    }
    return Take(Next);
}

void TXmlNodePipe::VisitAttributes(const TXmlNode& Node, TXmlAttributeVisitor& Visitor)
{
    const char* At = static_cast<const char*>(Node.Handle);
    std::uint32_t Count = WordAt(At + 16);
    const char* Attribute = At + NodeHeaderSize + WordAt(At + 8) + WordAt(At + 12);
    for (; Count > 0; --Count)
    {
        const std::uint32_t NameLength = WordAt(Attribute);
        const std::uint32_t ValueLength = WordAt(Attribute + 4);
        const char* Name = Attribute + AttributeHeaderSize;
        Visitor.OnAttribute(Node, std::string_view(Name, NameLength),
                            std::string_view(Name + NameLength, ValueLength));
        Attribute = Name + NameLength + ValueLength;
    }
}
} // namespace hexmoor
