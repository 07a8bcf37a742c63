// SPDX-License-Identifier: MIT
// Decompression of the gzip product files: piece by piece through a window over the compressed
// file (TGzipReader), or whole into one reused buffer (DecompressToBuffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hexmoor
{
// A product file that cannot be opened, is not gzip or does not decompress. The message starts
// with the file's path.
class EDecompressError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An open file descriptor and its only owner: closed when the handle is destroyed, reset or
// assigned another descriptor. Moving hands the descriptor over; copying is not possible.
class TFileHandle
{
public:
    TFileHandle() = default;
    explicit TFileHandle(int Handle) : FHandle(Handle) {}
    ~TFileHandle() { Reset(); }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    TFileHandle(TFileHandle&& Other) noexcept : FHandle(std::exchange(Other.FHandle, -1)) {}
    TFileHandle& operator=(TFileHandle&& Other) noexcept
    {
        if (this != &Other)
        {
            Reset();
            FHandle = std::exchange(Other.FHandle, -1);
        }
        return *this;
    }

    // The descriptor; negative when none is held.
    int Get() const { return FHandle; }
    // Closes the descriptor now, if one is held.
    void Reset();

private:
    int FHandle = -1;
};

// One growable byte buffer reused for every file of a run. Bytes [0, Size) are the content;
// the capacity only grows.
struct TByteBuffer
{
    std::vector<char> Storage; // Storage.size() is the capacity
    std::size_t Size = 0;
    std::size_t Position = 0;

    char* Data() { return Storage.data(); }
    std::string_view View() const { return {Storage.data(), Size}; }
};

// The uncompressed size recorded at the end of a gzip file (modulo 2^32; of the last member
// only); 0 when the file cannot be read. Only a hint.
std::uint64_t RecordedGzipSize(const std::string& Path);

// Decompresses one gzip file (RFC 1952, every member, each CRC-32 checked) piece by piece into
// memory the caller supplies, so that a file never has to be held decompressed. The compressed
// file is read through a window of WindowSize bytes as well, so memory use does not depend on
// the file's size. One object can serve file after file and reuses its memory.
class TGzipReader
{
public:
    static constexpr std::size_t DefaultWindowSize = std::size_t{1} << 20;

    // WindowSize (at least 1) is the most compressed bytes read from the file at a time.
    explicit TGzipReader(std::size_t WindowSize = DefaultWindowSize);
    ~TGzipReader();
    TGzipReader(const TGzipReader&) = delete;
    TGzipReader& operator=(const TGzipReader&) = delete;

    // Opens the gzip file at Path. Throws EDecompressError (message starting with Path) when it
    // cannot be opened or is a folder.
    void Open(const std::string& Path);
    // Writes up to Capacity decompressed bytes to Dest and returns their count; 0 once the
    // whole file has been decompressed and checked. Throws EDecompressError (message starting
    // with the path) when the file cannot be read, is not gzip, is truncated or corrupt.
    std::size_t Read(char* Dest, std::size_t Capacity);
    // The uncompressed size recorded in the file, bounded by what deflate can expand it to;
    // only a hint.
    std::uint64_t SizeHint() const { return FSizeHint; }

private:
    struct TState;
    // Moves the unread bytes, and the Keep bytes before them, to the front of the window and
    // reads more of the file after them; false at the end of the file.
    bool Refill(std::size_t Keep = 0);
    // True when at least Count unread bytes are in the window (reading more as needed).
    bool Ensure(std::size_t Count);
    // Skips Count bytes of the file; false when it ends first.
    bool Skip(std::size_t Count);
    // Skips bytes up to and including the next zero byte; false when the file ends first.
    bool SkipPastZero();
    void StartMember();

    std::unique_ptr<TState> FState;
    std::string FPath;
    TFileHandle FHandle; // open from Open until the file has been read to its end
    std::size_t FWindowSize;
    std::vector<std::uint8_t> FInput; // the window: [FPos, FEnd) is read and not yet used
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
    bool FFileEnded = false; // read() has returned 0
    bool FFirst = true;      // no member started yet
    bool FInMember = false;  // a member's deflate data is being decoded
    std::uint64_t FSizeHint = 0;
};

// Replaces Buffer's content by the decompressed content of the gzip file at Path (RFC 1952,
// whatever its name) and sets its position to 0. Every member of a multi-member file is read;
// the recorded size only sizes the buffer up front. Throws EDecompressError (message starting
// with Path) when the file cannot be opened, is a folder, is not gzip, is truncated or corrupt.
void DecompressToBuffer(const std::string& Path, TByteBuffer& Buffer);
} // namespace hexmoor
