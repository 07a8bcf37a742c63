// SPDX-License-Identifier: MIT
// The byte streams of kelvo_io.h: file and memory streams, little-endian typed values, and the
// buffered window with its write-behind thread.
#include "support/kelvo_io.h"

#include "support/kelvo_functions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace hexmoor
{
namespace
{
// Little-endian bytes of an unsigned value, whatever the host's byte order.
template <typename TUnsigned>
std::array<std::uint8_t, sizeof(TUnsigned)> LittleEndian(TUnsigned Value)
{
    // Takes byte k as bits 8k to 8k+7 of Value, so 0x1234 as a 16-bit value becomes {0x34, 0x12}
    // on any host.
    std::array<std::uint8_t, sizeof(TUnsigned)> Bytes;
    for (std::size_t k = 0; k < sizeof(TUnsigned); ++k)
        Bytes[k] = static_cast<std::uint8_t>(Value >> (8 * k));
    return Bytes;
}

// The inverse of LittleEndian: each byte is widened to TUnsigned before the shift, so for 32- and
// 64-bit values a shift by 24 or more happens in the full width rather than in int.
template <typename TUnsigned>
TUnsigned FromLittleEndian(const std::array<std::uint8_t, sizeof(TUnsigned)>& Bytes)
{
    TUnsigned Value = 0;
    for (std::size_t k = 0; k < sizeof(TUnsigned); ++k)
        Value |= static_cast<TUnsigned>(static_cast<TUnsigned>(Bytes[k]) << (8 * k));
    return Value;
}

// Sends all sizeof(TUnsigned) bytes in a single Write call on the stream's current position.
template <typename TUnsigned> void WriteLE(TKvStream& Stream, TUnsigned Value)
{
    const auto Bytes = LittleEndian(Value);
    Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
}

// A short read leaves the missing bytes zero.
template <typename TUnsigned> TUnsigned ReadLE(TKvStream& Stream)
{
    // Value-initialized to zeros; this is what makes a short read yield zero high bytes, or 0 for
    // a missing ReadByte.
    std::array<std::uint8_t, sizeof(TUnsigned)> Bytes{};
    Stream.Read(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
    return FromLittleEndian<TUnsigned>(Bytes);
}

// Falls back to the name as given when std::filesystem::absolute fails. Its result appears only in
// the error messages of the file stream.
std::string AbsolutePath(const std::string& FileName)
{
    std::error_code Error;
    const std::filesystem::path Path = std::filesystem::absolute(FileName, Error);
    return Error ? FileName : Path.string();
}

// The operating system's text for an errno value.
std::string SystemErrorText(int Code)
{
    return std::system_category().message(Code);
}
} // namespace

// --- TKvStream

std::int64_t TKvStream::GetSize()
{
    // Saves the position, seeks to the end to learn the size, then returns to the saved position.
    // This relies on Seek returning the new position; for a buffered stream the end seek waits for
    // a pending background write.
    const std::int64_t Position = Seek(0, soCurrent);
    const std::int64_t Result = Seek(0, soEnd);
    Seek(Position, soBeginning);
    return Result;
}

void TKvStream::WriteByte(std::uint8_t Value)
{
    Write(&Value, 1);
}
void TKvStream::WriteUInt16(std::uint16_t Value)
{
    WriteLE(*this, Value);
}
void TKvStream::WriteUInt32(std::uint32_t Value)
{
    WriteLE(*this, Value);
}
// Signed values go out as their two's complement bit pattern, so -1 as Int16 is written as FF FF.
void TKvStream::WriteInt16(std::int16_t Value)
{
    WriteLE(*this, static_cast<std::uint16_t>(Value));
}
void TKvStream::WriteInt32(std::int32_t Value)
{
    WriteLE(*this, static_cast<std::uint32_t>(Value));
}
void TKvStream::WriteInt64(std::int64_t Value)
{
    WriteLE(*this, static_cast<std::uint64_t>(Value));
}
// The IEEE bit pattern of the double, in little-endian byte order.
void TKvStream::WriteDouble(double Value)
{
    WriteLE(*this, std::bit_cast<std::uint64_t>(Value));
}
void TKvStream::WriteSingle(float Value)
{
    WriteLE(*this, std::bit_cast<std::uint32_t>(Value));
}

std::uint8_t TKvStream::ReadByte()
{
    return ReadLE<std::uint8_t>(*this);
}
std::uint16_t TKvStream::ReadUInt16()
{
    return ReadLE<std::uint16_t>(*this);
}
std::uint32_t TKvStream::ReadUInt32()
{
    return ReadLE<std::uint32_t>(*this);
}
// Converting the unsigned bits back restores negative values: 0xFFFF reads as -1.
std::int16_t TKvStream::ReadInt16()
{
    return static_cast<std::int16_t>(ReadLE<std::uint16_t>(*this));
}
std::int32_t TKvStream::ReadInt32()
{
    return static_cast<std::int32_t>(ReadLE<std::uint32_t>(*this));
}
std::int64_t TKvStream::ReadInt64()
{
    return static_cast<std::int64_t>(ReadLE<std::uint64_t>(*this));
}
double TKvStream::ReadDouble()
{
    return std::bit_cast<double>(ReadLE<std::uint64_t>(*this));
}
float TKvStream::ReadSingle()
{
    return std::bit_cast<float>(ReadLE<std::uint32_t>(*this));
}

// Loops because Read may return fewer bytes than asked. A return of 0 or less, for example the end
// of the data before Count bytes, throws EReadError. Count <= 0 reads nothing.
void TKvStream::ReadBuffer(void* Buffer, std::int32_t Count)
{
    auto* Dest = static_cast<std::uint8_t*>(Buffer);
    while (Count > 0)
    {
        const std::int32_t Done = Read(Dest, Count);
        if (Done <= 0)
            throw EReadError("Stream read error");
        Dest += Done;
        Count -= Done;
    }
}

// Same loop as ReadBuffer. The message comes from the virtual WriteErrorMessage, so a file stream
// reports its file name and the system's error text.
void TKvStream::WriteBuffer(const void* Buffer, std::int32_t Count)
{
    const auto* Source = static_cast<const std::uint8_t*>(Buffer);
    while (Count > 0)
    {
        const std::int32_t Done = Write(Source, Count);
        if (Done <= 0)
            throw EWriteError(WriteErrorMessage());
        Source += Done;
        Count -= Done;
    }
}

// Splits the text into chunks of at most 1 GiB so each count fits the int32 Count parameter: 3 GiB
// goes out as three writes.
void TKvStream::WriteBuffer(std::string_view Bytes)
{
    constexpr std::size_t MaxChunk = 1u << 30;
    while (!Bytes.empty())
    {
        const std::size_t Chunk = std::min(Bytes.size(), MaxChunk);
        WriteBuffer(Bytes.data(), static_cast<std::int32_t>(Chunk));
        Bytes.remove_prefix(Chunk);
    }
}

// Generic text. Handle, file and decorator streams replace it with more specific messages.
std::string TKvStream::WriteErrorMessage() const
{
    return "Stream write error";
}

// Reads exactly ASize bytes, throwing EReadError when fewer are available. It decodes them from
// the system's default code page (0) into UTF-8. ASize <= 0 returns an empty text without touching
// the stream.
std::string TKvStream::ReadString(std::int32_t ASize)
{
    if (ASize <= 0)
        return {};
    std::string Bytes(static_cast<std::size_t>(ASize), '\0');
    ReadBuffer(Bytes.data(), ASize);
    return CodePage2Str(Bytes, 0);
}

// --- TKvHandleStream

void TKvHandleStream::SetSize(std::int64_t NewSize)
{
    // Moves the position to NewSize first, so it ends up there even when the truncation fails.
    // errno is copied before the message is built, since building strings may change it.
    Seek(NewSize, soBeginning);
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
    {
        const int Code = errno;
        throw EOSError("System Error. Code: " + std::to_string(Code) + ". " +
                       SystemErrorText(Code));
    }
}

// Maps the origin to lseek's whence. An unknown origin returns -1 without moving; otherwise the
// result is lseek's new offset, or -1 on failure.
std::int64_t TKvHandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    int Whence;
    switch (Origin)
    {
    case soBeginning:
        Whence = SEEK_SET;
        break;
    case soCurrent:
        Whence = SEEK_CUR;
        break;
    case soEnd:
        Whence = SEEK_END;
        break;
    default:
        return -1;
    }
    return ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
}

// Reads until Count bytes, the end of the file or an error: a short count means the end, so a
// buffered window never mistakes an interrupted read for the end of the data.
std::int32_t TKvHandleStream::Read(void* Buffer, std::int32_t Count)
{
    auto* Dest = static_cast<char*>(Buffer);
    std::int32_t Total = 0;
    while (Total < Count)
    {
        const ssize_t Done = ::read(FHandle, Dest + Total, static_cast<std::size_t>(Count - Total));
        // A signal interrupted the call before any byte was read; simply try again.
        if (Done < 0 && errno == EINTR)
            continue;
        // 0 means the end of the file and a negative value means another error. Both stop the loop
        // and return the bytes read so far, without recording errno.
        if (Done <= 0)
            break;
        Total += static_cast<std::int32_t>(Done);
    }
    return Total;
}

std::int32_t TKvHandleStream::Write(const void* Buffer, std::int32_t Count)
{
    const auto* Source = static_cast<const char*>(Buffer);
    std::int32_t Total = 0;
    while (Total < Count)
    {
        const ssize_t Done =
            ::write(FHandle, Source + Total, static_cast<std::size_t>(Count - Total));
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done <= 0)
        {
            // Keeps the failing errno for WriteErrorMessage. A write that returns 0 stores 0,
            // which selects the generic base text.
            FWriteErrno = Done < 0 ? errno : 0;
            break;
        }
        Total += static_cast<std::int32_t>(Done);
    }
    return Total;
}

// Used by WriteBuffer's exception: the system's text for the last recorded write failure.
std::string TKvHandleStream::WriteErrorMessage() const
{
    return FWriteErrno != 0 ? SystemErrorText(FWriteErrno) : TKvStream::WriteErrorMessage();
}

// --- TKvFileStream

TKvFileStream::TKvFileStream(const std::string& AFileName, std::uint16_t Mode, std::uint32_t Rights)
    : TKvHandleStream(-1), FFileName(AFileName)
{
    // Rights 0 selects 0666. As with any open, the process umask still narrows it.
    const mode_t Permissions = Rights != 0 ? static_cast<mode_t>(Rights) : 0666;
    // Creation is chosen when the high byte of Mode equals fmCreate. The file is then opened
    // read-write and created or truncated to zero length, and Mode's access bits are not
    // consulted.
    if ((Mode & 0xFF00) == fmCreate)
    {
        FHandle = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, Permissions);
        if (FHandle < 0)
        {
            const int Code = errno;
            throw EFCreateError("Cannot create file \"" + AbsolutePath(AFileName) + "\". " +
                                SystemErrorText(Code));
        }
        return;
    }
    int Access;
    // The low two bits choose the access. Any value other than fmOpenWrite or fmOpenReadWrite
    // opens read-only.
    switch (Mode & 3)
    {
    case fmOpenWrite:
        Access = O_WRONLY;
        break;
    case fmOpenReadWrite:
        Access = O_RDWR;
        break;
    default:
        Access = O_RDONLY;
        break;
    }
    FHandle = ::open(AFileName.c_str(), Access | O_CLOEXEC);
    // POSIX opens a folder for reading; it is no file, so refuse it like a failed open.
    struct stat Status;
    if (FHandle >= 0 && ::fstat(FHandle, &Status) == 0 && S_ISDIR(Status.st_mode))
    {
        ::close(FHandle);
        FHandle = -1;
        // Makes the message below report "is a directory" instead of a successful open.
        errno = EISDIR;
    }
    if (FHandle < 0)
    {
        // errno is copied before AbsolutePath runs, because that call may change it.
        const int Code = errno;
        throw EFOpenError("Cannot open file \"" + AbsolutePath(AFileName) + "\". " +
                          SystemErrorText(Code));
    }
}

// Prefixes the handle stream's system text with the absolute file name.
std::string TKvFileStream::WriteErrorMessage() const
{
    return "Cannot write file \"" + AbsolutePath(FFileName) + "\". " +
           TKvHandleStream::WriteErrorMessage();
}

// Closes only a handle the constructor actually opened.
TKvFileStream::~TKvFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

// --- TKvMemoryStream

namespace
{
// Capacity granularity. It must be a power of two, because Realloc rounds up with a bit mask.
constexpr std::int64_t MemoryDelta = 8192;
} // namespace

TKvMemoryStream::~TKvMemoryStream()
{
    Clear();
}

// A capacity of 0 makes Realloc free the block, so the stream holds no memory after Clear.
void TKvMemoryStream::Clear()
{
    SetCapacity(0);
    FSize = 0;
    FPosition = 0;
}

// Rounds NewCapacity up to a multiple of 8192 unless it equals the current FSize: 10000 becomes
// 16384, 8192 stays 8192. The rounded value is passed back through the reference so SetCapacity
// records it. When realloc fails, an exception is thrown and FMemory still points to the old
// block.
void* TKvMemoryStream::Realloc(std::int64_t& NewCapacity)
{
    if (NewCapacity > 0 && NewCapacity != FSize)
        NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
    void* Result = FMemory;
    if (NewCapacity != FCapacity)
    {
        if (NewCapacity == 0)
        {
            std::free(FMemory);
            Result = nullptr;
        }
        else
        {
            Result = std::realloc(FMemory, static_cast<std::size_t>(NewCapacity));
            if (Result == nullptr)
                throw EStreamError("Out of memory while expanding memory stream");
        }
    }
    return Result;
}

// The rounded capacity from Realloc is stored, not the requested one.
void TKvMemoryStream::SetCapacity(std::int64_t NewCapacity)
{
    FMemory = Realloc(NewCapacity);
    FCapacity = NewCapacity;
}

// Shrinking below the current position moves the position to the new end. Bytes added by growing
// are not initialized.
void TKvMemoryStream::SetSize(std::int64_t NewSize)
{
    const std::int64_t OldPosition = FPosition;
    SetCapacity(NewSize);
    FSize = NewSize;
    if (OldPosition > NewSize)
        Seek(0, soEnd);
}

// There is no range check. The position may become negative or pass the end, and Read and Write
// handle both cases. An unknown origin leaves the position as it is and returns it.
std::int64_t TKvMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin)
    {
    case soBeginning:
        FPosition = Offset;
        break;
    case soCurrent:
        FPosition += Offset;
        break;
    case soEnd:
        FPosition = FSize + Offset;
        break;
    default:
        break;
    }
    return FPosition;
}

// Copies at most the bytes between the position and FSize. A negative position or count, or a
// position at or past the end, reads nothing.
std::int32_t TKvMemoryStream::Read(void* Buffer, std::int32_t Count)
{
    if (FPosition < 0 || Count < 0)
        return 0;
    const std::int64_t Available = FSize - FPosition;
    if (Available <= 0)
        return 0;
    const auto Done = static_cast<std::int32_t>(std::min<std::int64_t>(Count, Available));
    std::memcpy(Buffer, static_cast<const char*>(FMemory) + FPosition,
                static_cast<std::size_t>(Done));
    FPosition += Done;
    return Done;
}

// Grows the size when the write reaches past it, and the capacity only when End exceeds it. For
// example, with FSize 100, position 90 and Count 20, End is 110, the capacity is rounded to 8192
// and FSize becomes 110.
std::int32_t TKvMemoryStream::Write(const void* Buffer, std::int32_t Count)
{
    if (FPosition < 0 || Count < 0)
        return 0;
    const std::int64_t End = FPosition + Count;
    // Covers Count 0 at position 0; nothing is copied.
    if (End <= 0)
        return 0;
    if (End > FSize)
    {
        if (End > FCapacity)
            SetCapacity(End);
        FSize = End;
    }
    std::memcpy(static_cast<char*>(FMemory) + FPosition, Buffer, static_cast<std::size_t>(Count));
    FPosition = End;
    return Count;
}

// --- TKvStreamDecorator

TKvStreamDecorator::~TKvStreamDecorator()
{
    // Deletes the inner stream only when the decorator was given ownership of it.
    if (FOwnsStream)
        delete FStream;
}

// Each forwarder below tolerates a null inner stream: SetSize does nothing, Seek returns -1, Read
// and Write return 0, and the write error falls back to the generic text.
void TKvStreamDecorator::SetSize(std::int64_t NewSize)
{
    if (FStream != nullptr)
        FStream->SetSize(NewSize);
}

std::int64_t TKvStreamDecorator::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    return FStream != nullptr ? FStream->Seek(Offset, Origin) : -1;
}

std::int32_t TKvStreamDecorator::Read(void* Buffer, std::int32_t Count)
{
    return FStream != nullptr ? FStream->Read(Buffer, Count) : 0;
}

std::int32_t TKvStreamDecorator::Write(const void* Buffer, std::int32_t Count)
{
    return FStream != nullptr ? FStream->Write(Buffer, Count) : 0;
}

std::string TKvStreamDecorator::WriteErrorMessage() const
{
    return FStream != nullptr ? FStream->WriteErrorMessage() : TKvStream::WriteErrorMessage();
}

// --- TKvBufferedStream

namespace
{
// Dirty parts at least this long are written in the background; shorter ones (a small file, a
// patch) are written at once, without starting a thread.
constexpr std::int32_t WriteBehindMinimum = 256 * 1024;
} // namespace

// One worker thread and the one write it may have in hand.
struct TKvBufferedStream::TWriteBehind
{
    // The worker starts at once and sleeps in Run until Hand gives it a write or destruction sets
    // Stopping.
    explicit TWriteBehind(TKvStream* AStream) : Stream(AStream), Thread([this] { Run(); }) {}
    // Run returns only when no write is pending, so a write in hand is finished before join
    // returns. That write's error is then discarded.
    ~TWriteBehind()
    {
        {
            const std::lock_guard<std::mutex> Lock(Mutex);
            Stopping = true;
        }
        Changed.notify_all();
        Thread.join();
    }
    TWriteBehind(const TWriteBehind&) = delete;
    TWriteBehind& operator=(const TWriteBehind&) = delete;

    // The mutex is released during the write so Wait and Hand can take it. Pending is cleared only
    // afterwards, so a waiter never sees the buffer while it is in use.
    void Run()
    {
        std::unique_lock<std::mutex> Lock(Mutex);
        while (true)
        {
            Changed.wait(Lock, [this] { return Pending || Stopping; });
            if (!Pending)
                return;
            Lock.unlock();
            std::exception_ptr Failure;
            try
            {
                Stream->Seek(Start, soBeginning);
                Stream->WriteBuffer(Bytes.data(), Length);
            }
            catch (...)
            {
                Failure = std::current_exception();
            }
            Lock.lock();
            // Only the first failure is kept. Later failures are dropped, and the first one is
            // rethrown by every Wait from then on.
            if (Failure && !Error)
                Error = Failure;
            Pending = false;
            Changed.notify_all();
        }
    }

    // Waits until no write is in hand; throws the first error of any write.
    void Wait()
    {
        std::unique_lock<std::mutex> Lock(Mutex);
        Changed.wait(Lock, [this] { return !Pending; });
        if (Error)
            std::rethrow_exception(Error);
    }

    // Takes Window's first Count bytes, to be written at Offset; Window gets the worker's
    // previous buffer in exchange. Call after Wait.
    void Hand(std::vector<std::uint8_t>& Window, std::int32_t Count, std::int64_t Offset)
    {
        {
            // A swap rather than a copy: the caller's window gets the buffer from the previous
            // write, which may be empty on the first hand-off.
            const std::lock_guard<std::mutex> Lock(Mutex);
            Bytes.swap(Window);
            Length = Count;
            Start = Offset;
            Pending = true;
        }
        Changed.notify_all();
    }

    // Not owned; the buffered stream must keep it alive until the worker is joined.
    TKvStream* Stream;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::uint8_t> Bytes; // the write in hand: Bytes[0, Length) at Start
    std::int32_t Length = 0;
    std::int64_t Start = 0;
    bool Pending = false;
    bool Stopping = false;
    std::exception_ptr Error; // the first failed write; kept, so that every later wait fails
    std::thread Thread;       // last: starts once everything above is set up
};

TKvBufferedStream::TKvBufferedStream(TKvStream* AStream, bool AOwnsStream)
    : TKvStreamDecorator(AStream, AOwnsStream)
{
    // Adopts the inner stream's current position and size, then loads the first window at that
    // position.
    FPosition = FStream != nullptr ? FStream->Position() : 0;
    FKnownEnd = FStream != nullptr ? FStream->Size() : 0;
    FillBuffer();
}

TKvBufferedStream::~TKvBufferedStream()
{
    try
    {
        // Flush pushes out the dirty bytes and waits for any background write.
        Flush();
    }
    catch (...)
    {
        // Destruction cannot report a failed write; Flush first to see it.
    }
    // The decorator base destructor, which may delete the inner stream, runs only after this body.
    FWriteBehind.reset(); // joins the worker before the inner stream goes
}

void TKvBufferedStream::WaitForWriteBehind()
{
    if (FWriteBehind)
        FWriteBehind->Wait();
}

// Does nothing when no byte of the window is dirty. Waiting first guarantees at most one write is
// in hand, so its buffer is free to swap.
void TKvBufferedStream::WriteBack(bool InBackground)
{
    if (FStream == nullptr || FBufferMaxModifiedPos <= 0)
        return;
    WaitForWriteBehind();
    const std::int64_t End = FBufferStart + FBufferMaxModifiedPos;
    // Only dirty parts of 256 KiB or more go to the worker. For example, 100 KiB of dirty bytes is
    // written at once on this thread.
    if (InBackground && FBufferMaxModifiedPos >= WriteBehindMinimum)
    {
        if (!FWriteBehind)
            FWriteBehind = std::make_unique<TWriteBehind>(FStream);
        // The window's bytes go to the worker; the window continues in the worker's old buffer,
        // whose content is stale until FillBuffer loads or zeroes what is needed.
        FWriteBehind->Hand(FBuffer, FBufferMaxModifiedPos, FBufferStart);
        // The buffer received from the worker may be empty or shorter, so it is given the window's
        // full size.
        FBuffer.resize(FBufferSize > 0 ? static_cast<std::size_t>(FBufferSize) : 0);
    }
    else
    {
        FStream->Seek(FBufferStart, soBeginning);
        FStream->WriteBuffer(FBuffer.data(), FBufferMaxModifiedPos);
    }
    // FKnownEnd counts a handed-off write at once, even before the worker finishes it. FillBuffer
    // uses it to decide whether reading the inner stream can yield data.
    FKnownEnd = std::max(FKnownEnd, End);
    FBufferMaxModifiedPos = 0;
}

void TKvBufferedStream::Flush()
{
    // At once and from the window itself, which stays valid: writing may go on inside it.
    WriteBack(false);
    WaitForWriteBehind();
}

bool TKvBufferedStream::FillBuffer()
{
    // The window is about to move, so its buffer may go to the worker.
    WriteBack(true);
    // Restores the window's full length, since a background hand-off may have swapped in a buffer
    // of another size.
    if (FBuffer.size() != static_cast<std::size_t>(FBufferSize))
        FBuffer.resize(static_cast<std::size_t>(FBufferSize));
    if (FStream != nullptr && FPosition < FKnownEnd)
    {
        // A write in hand may cover the bytes about to be read, so it must land first.
        WaitForWriteBehind();
        FStream->Seek(FPosition, soBeginning);
        // A failed inner read counts as an empty window.
        FBufferCurrentSize = std::max(FStream->Read(FBuffer.data(), FBufferSize), 0);
    }
    else
        FBufferCurrentSize = 0; // nothing lies there yet
    FBufferStart = FPosition;
    // False means no data at the new position, which Read treats as the end.
    return FBufferCurrentSize > 0;
}

std::int32_t TKvBufferedStream::Read(void* Buffer, std::int32_t Count)
{
    auto* Dest = static_cast<std::uint8_t*>(Buffer);
    std::int32_t Done = 0;
    while (Done < Count)
    {
        // For example, with a window starting at 0 and holding 100 valid bytes, a read of 30 at
        // position 90 copies 10 bytes. The next pass refills at 100 and copies the remaining 20.
        const bool Inside =
            FPosition >= FBufferStart && FPosition < FBufferStart + FBufferCurrentSize;
        if (!Inside && !FillBuffer())
            break;
        const auto Offset = static_cast<std::int32_t>(FPosition - FBufferStart);
        const std::int32_t Chunk = std::min(Count - Done, FBufferCurrentSize - Offset);
        std::memcpy(Dest + Done, FBuffer.data() + Offset, static_cast<std::size_t>(Chunk));
        Done += Chunk;
        FPosition += Chunk;
    }
    return Done;
}

std::int32_t TKvBufferedStream::Write(const void* Buffer, std::int32_t Count)
{
    const auto* Source = static_cast<const std::uint8_t*>(Buffer);
    std::int32_t Done = 0;
    while (Done < Count)
    {
        // The window's own length bounds it.
        const auto WindowLength = static_cast<std::int64_t>(FBuffer.size());
        // Refills only when the position falls outside the allocated window, not outside its valid
        // bytes, so appending inside the window needs no read.
        if (FPosition < FBufferStart || FPosition >= FBufferStart + WindowLength ||
            WindowLength == 0)
            FillBuffer();
        const auto Offset = static_cast<std::int32_t>(FPosition - FBufferStart);
        // A seek forward past the valid bytes leaves a gap; zero it rather than write back
        // whatever an earlier window left there.
        if (Offset > FBufferCurrentSize)
            std::fill(FBuffer.begin() + FBufferCurrentSize, FBuffer.begin() + Offset, 0);
        const std::int32_t Chunk =
            std::min(Count - Done, static_cast<std::int32_t>(FBuffer.size()) - Offset);
        std::memcpy(FBuffer.data() + Offset, Source + Done, static_cast<std::size_t>(Chunk));
        FBufferCurrentSize = std::max(FBufferCurrentSize, Offset + Chunk);
        // Only the bytes up to the last written offset are written back, including any zeroed gap
        // before it.
        FBufferMaxModifiedPos = std::max(FBufferMaxModifiedPos, Offset + Chunk);
        Done += Chunk;
        FPosition += Chunk;
    }
    // Always reports the whole count; failures surface later, when the window is written back.
    return Count;
}

// Moves only the logical position. The window is written back and moved lazily by the next Read or
// Write. A negative target returns -1 and leaves the position unchanged.
std::int64_t TKvBufferedStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    std::int64_t Target;
    switch (Origin)
    {
    case soBeginning:
        Target = Offset;
        break;
    case soCurrent:
        Target = FPosition + Offset;
        break;
    case soEnd:
        Target = GetLogicalSize() + Offset;
        break;
    default:
        return -1;
    }
    if (Target < 0)
        return -1;
    FPosition = Target;
    return FPosition;
}

std::int64_t TKvBufferedStream::GetLogicalSize()
{
    // The inner size only includes a handed-off write once that write has finished.
    WaitForWriteBehind();
    const std::int64_t InnerSize = FStream != nullptr ? FStream->Size() : 0;
    // The window's dirty end may lie past the inner file: inner size 1000 with 300 dirty bytes
    // from 900 gives 1200.
    return std::max(InnerSize, FBufferStart + FBufferMaxModifiedPos);
}

void TKvBufferedStream::SetSize(std::int64_t NewSize)
{
    WaitForWriteBehind();
    TKvStreamDecorator::SetSize(NewSize);
    // The inner stream is now the authority on where data ends.
    FKnownEnd = FStream != nullptr ? FStream->Size() : 0;
    // Trims a window length so no byte past NewSize is written back or read. For example, window
    // start 1000, 500 dirty bytes and NewSize 1200 leave 200 dirty bytes; a NewSize below the
    // start leaves 0.
    const auto Clip = [this, NewSize](std::int32_t& Length)
    {
        if (NewSize < FBufferStart + Length)
            Length = static_cast<std::int32_t>(std::max<std::int64_t>(0, NewSize - FBufferStart));
    };
    Clip(FBufferMaxModifiedPos);
    Clip(FBufferCurrentSize);
    // Takes the inner stream's position, which a handle stream's SetSize has moved to NewSize.
    if (FStream != nullptr)
        FPosition = FStream->Position();
}
// Returns an empty view for a regular file, a directory, or a path that stat cannot query.
// Otherwise it returns a phrase naming the kind of file. stat follows symbolic links, so the
// target's kind is reported.
std::string_view SpecialFileKind(const std::string& Path)
{
    struct stat Info
    {
    };
    if (::stat(Path.c_str(), &Info) != 0 || S_ISREG(Info.st_mode) || S_ISDIR(Info.st_mode))
        return {};
    if (S_ISFIFO(Info.st_mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(Info.st_mode) || S_ISBLK(Info.st_mode))
        return "a device";
    if (S_ISSOCK(Info.st_mode))
        return "a socket";
    return "not a regular file";
}

} // namespace hexmoor
