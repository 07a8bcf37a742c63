// SPDX-License-Identifier: MIT
// Decompression of the current product file on a second thread, overlapped with the walk: the
// decompressor fills fixed blocks ahead of the reader through a bounded queue, so the file is
// never held decompressed and the two cores work at the same time. The bytes the reader gets,
// and the errors it gets, are those of a decompression in one piece (DecompressToBuffer).
#pragma once

#include "network/run_cancel.h"
#include "products/highways/gzip_reader.h"
#include "xml/xml_pull_reader.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hexmoor
{
class TDecompressStream final : public TXmlByteSource
{
public:
    // Cancel (optional) stops a Read that waits for the decompressor: a file on a slow or stuck
    // device must not keep a cancelled run waiting.
    explicit TDecompressStream(const TCancelToken* Cancel = nullptr);
    ~TDecompressStream() override;
    TDecompressStream(const TDecompressStream&) = delete;
    TDecompressStream& operator=(const TDecompressStream&) = delete;

    // Opens Path (errors of opening and reading it are thrown here, as EDecompressError) and
    // starts decompressing it ahead of Read. Stops the decompression of the previous file first.
    void Open(const std::string& Path);
    // The next decompressed bytes; 0 at the end of the file. Rethrows the decompressor's
    // EDecompressError at the point of the data where it occurred; throws ERunCancelled when the
    // run is cancelled while it waits.
    std::size_t Read(char* Dest, std::size_t Capacity) override;
    // Decompressed bytes handed out by Read since Open.
    // May be asked from another thread than the one reading.
    std::uint64_t BytesRead() const { return FBytesRead.load(std::memory_order_relaxed); }
    // Stops the decompressor and waits for it (also when the reader gave up early).
    void Stop();

private:
    struct TBlock
    {
        std::vector<char> Bytes;
        std::size_t Size = 0;
    };
    void Produce();

    const TCancelToken* FCancelToken;
    TGzipReader FReader;
    std::vector<TBlock> FBlocks; // a ring: the decompressor fills, the reader empties
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::size_t FFilled = 0;   // blocks filled and not yet released by the reader
    std::size_t FProduced = 0; // blocks filled so far (ring index = count modulo block count)
    std::size_t FConsumed = 0; // blocks released so far
    bool FFinished = false;    // the decompressor has produced its last block
    bool FCancel = false;
    std::exception_ptr FError; // what ended the decompressor, rethrown after its last block
    std::size_t FOffset = 0;   // read position in the reader's current block
    std::atomic<std::uint64_t> FBytesRead{0};
    std::thread FThread;
};
} // namespace hexmoor
