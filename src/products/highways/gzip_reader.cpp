// SPDX-License-Identifier: MIT
// The gzip reader: files opened without blocking, member headers checked, zlib inflating through
// the window, and whole files into one buffer.
#include "products/highways/gzip_reader.h"

#include "support/kelvo_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace hexmoor
{
namespace
{
std::string SystemErrorText(int Error)
{
    return std::strerror(Error);
}

// The message for Path when it is a FIFO, a device or a socket: opening it could wait for ever.
std::string NotAFileMessage(const std::string& Path, std::string_view Kind)
{
    return Path + ": is " + std::string(Kind) + ", not a file; a product file must be a file";
}

// Opens Path for reading; a folder, a FIFO, a device or an unopenable file raises
// EDecompressError. Such a file is refused before it is opened, and opened without blocking in
// case it became one in between.
TFileHandle OpenInput(const std::string& Path, std::uint64_t& FileSize)
{
    if (const std::string_view Kind = SpecialFileKind(Path); !Kind.empty())
        throw EDecompressError(NotAFileMessage(Path, Kind));
    TFileHandle File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (File.Get() < 0)
        throw EDecompressError(Path + ": cannot open file. " + SystemErrorText(errno));
    struct stat Info
    {
    };
    if (::fstat(File.Get(), &Info) != 0)
        throw EDecompressError(Path + ": cannot open file. " + SystemErrorText(errno));
    if (S_ISDIR(Info.st_mode))
        throw EDecompressError(Path + ": is a folder, not a gzip file");
    if (!S_ISREG(Info.st_mode))
        throw EDecompressError(NotAFileMessage(Path, "not a regular file"));
    // Reads of a regular file never block; the flag only guarded open().
    ::fcntl(File.Get(), F_SETFL, ::fcntl(File.Get(), F_GETFL) & ~O_NONBLOCK);
    FileSize = static_cast<std::uint64_t>(Info.st_size);
    return File;
}

std::uint32_t RecordedSizeOf(int Handle, std::uint64_t FileSize)
{
    if (FileSize < 18) // smallest gzip member: 10 header + 2 deflate + 8 trailer bytes
        return 0;
    unsigned char Tail[4];
    if (::pread(Handle, Tail, sizeof(Tail), static_cast<off_t>(FileSize - 4)) != 4)
        return 0;
    return static_cast<std::uint32_t>(Tail[0]) | (static_cast<std::uint32_t>(Tail[1]) << 8) |
           (static_cast<std::uint32_t>(Tail[2]) << 16) |
           (static_cast<std::uint32_t>(Tail[3]) << 24);
}

std::uint32_t LittleEndian32(const std::uint8_t* Bytes)
{
    return static_cast<std::uint32_t>(Bytes[0]) | (static_cast<std::uint32_t>(Bytes[1]) << 8) |
           (static_cast<std::uint32_t>(Bytes[2]) << 16) |
           (static_cast<std::uint32_t>(Bytes[3]) << 24);
}

// The decoder may hold up to 64 bits of input it has read but not used; when a member ends
// they are handed back, so a refilled window keeps this many bytes before the new ones.
constexpr std::size_t DecoderLookBack = 8;
// Room in the window beyond its size: the look-back and a partly read header or trailer.
constexpr std::size_t WindowSlack = 32;

void Reserve(TByteBuffer& Buffer, std::size_t Capacity)
{
    if (Buffer.Storage.size() < Capacity)
        Buffer.Storage.resize(Capacity);
}
} // namespace

void TFileHandle::Reset()
{
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
}

std::uint64_t RecordedGzipSize(const std::string& Path)
{
    // A FIFO or a device has no size to tell, and opening it could wait for ever.
    if (!SpecialFileKind(Path).empty())
        return 0;
    const TFileHandle File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat Info
    {
    };
    if (File.Get() < 0 || ::fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode))
        return 0;
    return RecordedSizeOf(File.Get(), static_cast<std::uint64_t>(Info.st_size));
}

struct TGzipReader::TState
{
    inflate_state Inflate;
};

TGzipReader::TGzipReader(std::size_t WindowSize)
    : FState(std::make_unique<TState>()), FWindowSize(std::max<std::size_t>(WindowSize, 1))
{
}

TGzipReader::~TGzipReader() = default;

void TGzipReader::Open(const std::string& Path)
{
    FHandle.Reset();
    FPath = Path;
    FPos = 0;
    FEnd = 0;
    FFileEnded = false;
    FFirst = true;
    FInMember = false;
    std::uint64_t FileSize = 0;
    FHandle = OpenInput(Path, FileSize);
    // Never beyond what deflate can expand the file to (about 1032:1), so that a forged size
    // cannot claim gigabytes.
    FSizeHint =
        std::min<std::uint64_t>(RecordedSizeOf(FHandle.Get(), FileSize), FileSize * 1032 + 64);
    if (FInput.size() < FWindowSize + WindowSlack)
        FInput.resize(FWindowSize + WindowSlack);
}

bool TGzipReader::Refill(std::size_t Keep)
{
    if (FFileEnded)
        return false;
    const std::size_t From = FPos - std::min(Keep, FPos);
    std::memmove(FInput.data(), FInput.data() + From, FEnd - From);
    FEnd -= From;
    FPos -= From;
    const std::size_t Want = std::min(FWindowSize, FInput.size() - FEnd);
    ssize_t Got = 0;
    do
        Got = ::read(FHandle.Get(), FInput.data() + FEnd, Want);
    while (Got < 0 && errno == EINTR);
    if (Got < 0)
        throw EDecompressError(FPath + ": read error. " + SystemErrorText(errno));
    if (Got == 0)
    {
        FFileEnded = true;
        FHandle.Reset(); // nothing more is read from it
        return false;
    }
    FEnd += static_cast<std::size_t>(Got);
    return true;
}

bool TGzipReader::Ensure(std::size_t Count)
{
    while (FEnd - FPos < Count)
        if (!Refill())
            return false;
    return true;
}

bool TGzipReader::Skip(std::size_t Count)
{
    while (Count > 0)
    {
        if (FPos == FEnd && !Refill())
            return false;
        const std::size_t Step = std::min(Count, FEnd - FPos);
        FPos += Step;
        Count -= Step;
    }
    return true;
}

bool TGzipReader::SkipPastZero()
{
    while (true)
    {
        if (FPos == FEnd && !Refill())
            return false;
        const void* Zero = std::memchr(FInput.data() + FPos, 0, FEnd - FPos);
        if (Zero != nullptr)
        {
            FPos =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(Zero) - FInput.data()) +
                1;
            return true;
        }
        FPos = FEnd;
    }
}

// Checks a member header (RFC 1952) and hands what follows it to a fresh decoder.
void TGzipReader::StartMember()
{
    constexpr std::uint8_t FlagHeaderCrc = 2;
    constexpr std::uint8_t FlagExtra = 4;
    constexpr std::uint8_t FlagName = 8;
    constexpr std::uint8_t FlagComment = 16;
    constexpr std::uint8_t FlagReserved = 0xE0;
    const auto Truncated = [&]()
    { return EDecompressError(FPath + ": unexpected end of file (truncated gzip data)"); };
    if (!Ensure(2) || FInput[FPos] != 0x1F || FInput[FPos + 1] != 0x8B)
    {
        if (!FFirst)
            throw EDecompressError(FPath + ": data after the gzip data is not gzip");
        throw EDecompressError(FPath +
                               (FEnd == FPos ? ": not a gzip file (empty)" : ": not a gzip file"));
    }
    if (!Ensure(10))
        throw Truncated();
    const std::uint8_t Flags = FInput[FPos + 3];
    if (FInput[FPos + 2] != 8 || (Flags & FlagReserved) != 0)
        throw EDecompressError(FPath + ": unsupported gzip compression method or flags");
    FPos += 10;
    if ((Flags & FlagExtra) != 0)
    {
        if (!Ensure(2))
            throw Truncated();
        const std::size_t Length = static_cast<std::size_t>(FInput[FPos]) |
                                   (static_cast<std::size_t>(FInput[FPos + 1]) << 8);
        FPos += 2;
        if (!Skip(Length))
            throw Truncated();
    }
    for (const std::uint8_t Flag : {FlagName, FlagComment})
        if ((Flags & Flag) != 0 && !SkipPastZero())
            throw Truncated();
    if ((Flags & FlagHeaderCrc) != 0 && !Skip(2))
        throw Truncated();

    inflate_state& State = FState->Inflate;
    isal_inflate_init(&State);
    State.crc_flag = ISAL_GZIP_NO_HDR; // computes the CRC-32 of the output
    State.next_in = FInput.data() + FPos;
    State.avail_in = static_cast<std::uint32_t>(FEnd - FPos);
    FPos = FEnd; // the decoder has every byte read so far
    FInMember = true;
    FFirst = false;
}

std::size_t TGzipReader::Read(char* Dest, std::size_t Capacity)
{
    inflate_state& State = FState->Inflate;
    std::size_t Done = 0;
    while (Done < Capacity)
    {
        if (!FInMember)
        {
            if (!FFirst && !Ensure(1))
                break; // every member read
            StartMember();
        }
        if (State.avail_in == 0)
        {
            // Refill moves the window also when the file has ended, so the decoder's input
            // is set again either way.
            Refill(DecoderLookBack);
            State.next_in = FInput.data() + FPos;
            State.avail_in = static_cast<std::uint32_t>(FEnd - FPos);
            FPos = FEnd;
        }
        const std::size_t Room =
            std::min<std::size_t>(Capacity - Done, std::numeric_limits<std::uint32_t>::max());
        State.next_out = reinterpret_cast<std::uint8_t*>(Dest + Done);
        State.avail_out = static_cast<std::uint32_t>(Room);
        const std::uint32_t InputBefore = State.avail_in;
        const int Result = isal_inflate(&State);
        Done += Room - State.avail_out;
        if (Result < 0)
            throw EDecompressError(FPath + ": corrupt gzip data (invalid deflate stream)");
        if (State.block_state != ISAL_BLOCK_FINISH)
        {
            if (State.avail_in == InputBefore && State.avail_out == Room)
            {
                if (State.avail_in == 0) // the file ended inside the deflate data
                    throw EDecompressError(FPath +
                                           ": unexpected end of file (truncated gzip data)");
                throw EDecompressError(FPath + ": corrupt gzip data (no progress)");
            }
            continue;
        }
        // Bytes that the decoder has pulled into its bit buffer but not used belong to what
        // follows the deflate data.
        FPos = static_cast<std::size_t>(State.next_in - FInput.data()) -
               static_cast<std::size_t>(std::max(State.read_in_length, 0) / 8);
        FInMember = false;
        if (!Ensure(8))
            throw EDecompressError(FPath + ": unexpected end of file (truncated gzip data)");
        // The CRC must match; ISIZE is only the size hint (wrong for 4 GiB and more).
        if (LittleEndian32(FInput.data() + FPos) != State.crc)
            throw EDecompressError(FPath + ": corrupt gzip data (checksum mismatch)");
        FPos += 8;
    }
    return Done;
}

void DecompressToBuffer(const std::string& Path, TByteBuffer& Buffer)
{
    Buffer.Size = 0;
    Buffer.Position = 0;
    TGzipReader Reader;
    Reader.Open(Path);
    // Size the output once from the recorded size; grow it when that was wrong.
    Reserve(Buffer,
            std::max<std::size_t>(static_cast<std::size_t>(Reader.SizeHint()) + 1, 64 * 1024));
    while (true)
    {
        if (Buffer.Storage.size() - Buffer.Size < 64 * 1024)
            Reserve(Buffer, Buffer.Storage.size() * 2);
        const std::size_t Got =
            Reader.Read(Buffer.Data() + Buffer.Size, Buffer.Storage.size() - Buffer.Size);
        if (Got == 0)
            break;
        Buffer.Size += Got;
    }
}
} // namespace hexmoor
