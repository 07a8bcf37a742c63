// SPDX-License-Identifier: MIT
// The decompressing stream: the producer thread that fills blocks from the gzip reader, and the
// reads that take them in order, watching the cancel token.
#include "products/highways/decompress_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace hexmoor
{
namespace
{
constexpr std::size_t BlockCount = 4;
constexpr std::size_t BlockSize = 1 << 20;
// How often a Read waiting for the decompressor looks at the cancel token: a signal handler
// cannot wake a condition variable, so the wait wakes itself.
constexpr std::chrono::milliseconds CancelPoll{50};
} // namespace

TDecompressStream::TDecompressStream(const TCancelToken* Cancel)
    : FCancelToken(Cancel), FBlocks(BlockCount)
{
}

TDecompressStream::~TDecompressStream()
{
    Stop();
}

void TDecompressStream::Open(const std::string& Path)
{
    Stop();
    FReader.Open(Path);
    FFilled = FProduced = FConsumed = 0;
    FFinished = FCancel = false;
    FError = nullptr;
    FOffset = 0;
    FBytesRead = 0;
    for (TBlock& Block : FBlocks)
        if (Block.Bytes.size() < BlockSize)
            Block.Bytes.resize(BlockSize);
    FThread = std::thread([this] { Produce(); });
}

void TDecompressStream::Stop()
{
    if (!FThread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FCancel = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TDecompressStream::Produce()
{
    try
    {
        while (true)
        {
            TBlock* Block = nullptr;
            {
                std::unique_lock<std::mutex> Lock(FMutex);
                FChanged.wait(Lock, [this] { return FCancel || FFilled < FBlocks.size(); });
                if (FCancel)
                    break;
                Block = &FBlocks[FProduced % FBlocks.size()];
            }
            // The block is the decompressor's alone until it is counted as filled.
            std::size_t Size = 0;
            while (Size < Block->Bytes.size())
            {
                const std::size_t Got =
                    FReader.Read(Block->Bytes.data() + Size, Block->Bytes.size() - Size);
                if (Got == 0)
                    break;
                Size += Got;
            }
            Block->Size = Size;
            {
                const std::lock_guard<std::mutex> Lock(FMutex);
                ++FFilled;
                ++FProduced;
                if (Size < Block->Bytes.size())
                    FFinished = true;
            }
            FChanged.notify_all();
            if (Size < Block->Bytes.size())
                return;
        }
    }
    catch (...)
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FError = std::current_exception();
        FFinished = true;
    }
    FChanged.notify_all();
}

std::size_t TDecompressStream::Read(char* Dest, std::size_t Capacity)
{
    std::size_t Done = 0;
    while (Done < Capacity)
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        if (FFilled == 0)
        {
            if (Done > 0)
                break; // hand over what there is rather than wait
            const auto Ready = [this] { return FFilled > 0 || FFinished; };
            if (FCancelToken == nullptr)
                FChanged.wait(Lock, Ready);
            else
                while (!FChanged.wait_for(Lock, CancelPoll, Ready))
                    FCancelToken->ThrowIfRequested();
            if (FFilled == 0)
            {
                if (FError)
                    std::rethrow_exception(FError);
                return 0;
            }
        }
        TBlock& Block = FBlocks[FConsumed % FBlocks.size()];
        Lock.unlock();
        const std::size_t Count = std::min(Capacity - Done, Block.Size - FOffset);
        std::memcpy(Dest + Done, Block.Bytes.data() + FOffset, Count);
        Done += Count;
        FBytesRead.fetch_add(Count, std::memory_order_relaxed);
        FOffset += Count;
        if (FOffset == Block.Size)
        {
            FOffset = 0;
            Lock.lock();
            ++FConsumed;
            --FFilled;
            Lock.unlock();
            FChanged.notify_all();
        }
    }
    return Done;
}

} // namespace hexmoor
