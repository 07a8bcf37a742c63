// SPDX-License-Identifier: MIT
// Byte streams: files, memory and a buffered window over another stream, with the errors they
// throw.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
class EStreamError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "Stream read error": ReadBuffer got fewer bytes than asked for.
class EReadError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// WriteBuffer (and so every Flush of a buffered stream) wrote too few bytes. A file stream says
// which file and the system's reason: "Cannot write file "<absolute path>". No space left on
// device"; a stream that cannot tell says "Stream write error".
class EWriteError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EFileStreamError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// "Cannot create file "<absolute path>". <reason>"
class EFCreateError : public EFileStreamError
{
public:
    using EFileStreamError::EFileStreamError;
};

// "Cannot open file "<absolute path>". <reason>"
class EFOpenError : public EFileStreamError
{
public:
    using EFileStreamError::EFileStreamError;
};

// An operating-system call failed that has no stream error of its own (truncating a file).
class EOSError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum TSeekOrigin : std::uint16_t
{
    soBeginning = 0,
    soCurrent = 1,
    soEnd = 2
};

// File stream modes. The high byte 0xFF creates (or truncates) the file for reading and writing;
// otherwise the low two bits give the access of an existing file. Bits 4 to 6 give the sharing.
inline constexpr std::uint16_t fmCreate = 0xFF00;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020; // others may read
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;  // others may write
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;  // others may read and write

// A byte stream. Every multi-byte value is little-endian whatever the host; integers are two's
// complement, floating-point values IEEE 754. The typed operations call Read or Write once and
// do not check the count: a short typed read returns 0.
class TKvStream
{
public:
    TKvStream() = default;
    TKvStream(const TKvStream&) = delete;
    TKvStream& operator=(const TKvStream&) = delete;
    virtual ~TKvStream() = default;

    virtual std::int64_t GetSize();
    virtual void SetSize(std::int64_t NewSize) = 0;
    // The new position, or -1 when the seek failed.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
    // Bytes read; 0 at the end or on failure.
    virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
    // Bytes written; 0 on failure.
    virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t Value) { Seek(Value, soBeginning); }
    std::int64_t Size() { return GetSize(); }

    void WriteByte(std::uint8_t Value);
    void WriteUInt16(std::uint16_t Value);
    void WriteUInt32(std::uint32_t Value);
    void WriteInt16(std::int16_t Value);
    void WriteInt32(std::int32_t Value);
    void WriteInt64(std::int64_t Value);
    void WriteDouble(double Value);
    void WriteSingle(float Value);
    std::uint8_t ReadByte();
    std::uint16_t ReadUInt16();
    std::uint32_t ReadUInt32();
    std::int16_t ReadInt16();
    std::int32_t ReadInt32();
    std::int64_t ReadInt64();
    double ReadDouble();
    float ReadSingle();

    // Reads exactly Count bytes or throws EReadError "Stream read error".
    void ReadBuffer(void* Buffer, std::int32_t Count);
    // Writes exactly Count bytes or throws EWriteError with WriteErrorMessage().
    void WriteBuffer(const void* Buffer, std::int32_t Count);
    // WriteBuffer of all of Bytes (any length).
    void WriteBuffer(std::string_view Bytes);
    // Reads exactly ASize bytes and decodes them from the system's default code page to UTF-8.
    std::string ReadString(std::int32_t ASize);
    // Why the last Write wrote fewer bytes than asked, as an EWriteError says it: "Stream write
    // error" unless the stream knows better.
    virtual std::string WriteErrorMessage() const;
};

// A stream over an open file descriptor that it does not close.
class TKvHandleStream : public TKvStream
{
public:
    explicit TKvHandleStream(int AHandle) : FHandle(AHandle) {}

    void SetSize(std::int64_t NewSize) override; // throws EOSError when truncating fails
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    // The system's reason for the last failed Write ("No space left on device").
    std::string WriteErrorMessage() const override;

protected:
    int FHandle = -1;
    int FWriteErrno = 0; // errno of the last failed Write; 0 when none failed or it wrote 0 bytes
};

// A file opened or created by name; owns its descriptor and closes it on destruction.
// Sharing bits are accepted for compatibility; POSIX has no mandatory share modes, so they are
// not enforced.
class TKvFileStream final : public TKvHandleStream
{
public:
    // Throws EFCreateError or EFOpenError with the absolute path and the system's reason.
    TKvFileStream(const std::string& AFileName, std::uint16_t Mode, std::uint32_t Rights = 0);
    ~TKvFileStream() override;

    const std::string& FileName() const { return FFileName; }
    // "Cannot write file "<absolute path>". " and the system's reason.
    std::string WriteErrorMessage() const override;

private:
    std::string FFileName;
};

// A growable block of memory. Capacity grows in steps of 8192 bytes.
class TKvMemoryStream : public TKvStream
{
public:
    TKvMemoryStream() = default;
    ~TKvMemoryStream() override;

    void SetSize(std::int64_t NewSize) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    // Sets NewCapacity to what will be allocated and returns the (re)allocated block.
    // Throws EStreamError "Out of memory while expanding memory stream".
    virtual void* Realloc(std::int64_t& NewCapacity);

    void* Memory() const { return FMemory; }
    std::int64_t Capacity() const { return FCapacity; }
    void Clear();

protected:
    void SetCapacity(std::int64_t NewCapacity);

    void* FMemory = nullptr;
    std::int64_t FCapacity = 0;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

// Forwards to an inner stream, which it destroys when it owns it.
class TKvStreamDecorator : public TKvStream
{
public:
    TKvStreamDecorator(TKvStream* AStream, bool AOwnsStream)
        : FOwnsStream(AOwnsStream), FStream(AStream)
    {
    }
    ~TKvStreamDecorator() override;

    void SetSize(std::int64_t NewSize) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override; // -1 without a stream
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::string WriteErrorMessage() const override; // the inner stream's

protected:
    bool FOwnsStream = false;
    TKvStream* FStream = nullptr;
};

// A 1 MiB read-modify-write window over an inner stream. Small writes and seeks back to patch
// a header cost a memory copy; the inner stream is touched only when the position leaves the
// window (one large write of the dirty part, one large read at the new place) and on Flush.
// Call Flush before destruction to see write errors: the destructor flushes too but cannot
// report a failure. Bytes that a seek forward skips inside the window are written as zeros.
// Write-behind: a large dirty part is written by a worker thread while the next window fills,
// so the system's cost of writing overlaps the caller's work. Whatever touches the inner stream
// otherwise (reading back, its size, SetSize, Flush) waits for that write first, and a failed
// write is thrown by the next of these (and by every later one).
class TKvBufferedStream : public TKvStreamDecorator
{
public:
    static constexpr std::int32_t DefaultBufferSize = 1048576;

    TKvBufferedStream(TKvStream* AStream, bool AOwnsStream);
    // Takes ownership of AStream.
    explicit TKvBufferedStream(std::unique_ptr<TKvStream> AStream)
        : TKvBufferedStream(AStream.release(), true)
    {
    }
    ~TKvBufferedStream() override;

    void SetSize(std::int64_t NewSize) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    // The inner stream's size or the end of the dirty part of the window, whichever is larger.
    virtual std::int64_t GetLogicalSize();
    // Writes back the dirty part, then loads the window at the logical position.
    virtual bool FillBuffer();
    // Writes window bytes [0, end of dirty part) at the window's start; throws EWriteError.
    virtual void Flush();

protected:
    std::int32_t FBufferSize = DefaultBufferSize; // the window's size
    std::vector<std::uint8_t> FBuffer;
    std::int32_t FBufferCurrentSize = 0;
    std::int32_t FBufferMaxModifiedPos = 0;
    std::int64_t FBufferStart = 0;
    std::int64_t FPosition = 0;

private:
    struct TWriteBehind;
    // Writes the dirty part back. InBackground (only when the window moves next): a large part
    // goes to the worker together with the window's buffer; otherwise it is written at once.
    void WriteBack(bool InBackground);
    // Waits until the worker's write is done; throws its error.
    void WaitForWriteBehind();

    std::unique_ptr<TWriteBehind> FWriteBehind; // started by the first large write-back
    // The inner stream holds no byte at or after this offset (its size when the window was
    // opened on it, then the end of every write-back), so a window there needs no reading.
    std::int64_t FKnownEnd = 0;
};
// What Path is when it exists but is neither a regular file nor a folder: "a named pipe (FIFO)",
// "a device", "a socket"; "" for a regular file, a folder, or a path that cannot be examined.
// Readers refuse such a file before opening it: opening a FIFO blocks until a writer comes.
std::string_view SpecialFileKind(const std::string& Path);

} // namespace hexmoor
