// SPDX-License-Identifier: MIT
// The byte streams: the buffered window's patches, seeks and write-behind failures, little-endian
// typed values, memory streams, and file errors that name the file and the system's reason.
#include "support/kelvo_io.h"
#include "support/test_files.h"
#include "test_support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace hexmoor
{
namespace
{
using test::ReadBytes;
using test_support::TTempFolder;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr std::int64_t MiB = 1048576;

// Wraps a file stream opened with fmCreate, which empties an existing file (the last test shows
// this), and hands its ownership to the buffered stream through the unique_ptr.
std::unique_ptr<TKvBufferedStream> CreateBuffered(const std::string& FileName)
{
    return std::make_unique<TKvBufferedStream>(std::make_unique<TKvFileStream>(FileName, fmCreate));
}

// Same as CreateBuffered, but the file is opened read-write and keeps its content, so tests can
// read and patch bytes already there.
std::unique_ptr<TKvBufferedStream> OpenBuffered(const std::string& FileName)
{
    return std::make_unique<TKvBufferedStream>(
        std::make_unique<TKvFileStream>(FileName, fmOpenReadWrite));
}

char PatternByte(std::int64_t Offset)
{
    return static_cast<char>((Offset * 7 + Offset / 251) % 253);
}

// Builds Length bytes of PatternByte, starting at offset 0. Length must not be negative.
std::string Pattern(std::int64_t Length)
{
    std::string Bytes(static_cast<std::size_t>(Length), '\0');
    for (std::int64_t k = 0; k < Length; ++k)
        Bytes[static_cast<std::size_t>(k)] = PatternByte(k);
    return Bytes;
}

// Seeking back inside the unwritten window and writing one byte replaces only that byte. The other
// two bytes reach the file when the stream is destroyed at the closing brace.
TEST(TKvBufferedStream, PatchInsideWindowKeepsTheRest)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    {
        auto Stream = CreateBuffered(Name);
        Stream->WriteBuffer("abc");
        EXPECT_EQ(Stream->Seek(0, soBeginning), 0);
        Stream->WriteByte('X');
        EXPECT_EQ(Stream->Position(), 1);
        EXPECT_EQ(Stream->Size(), 3);
    }
    EXPECT_EQ(ReadBytes(Name), "Xbc");
}

TEST(TKvBufferedStream, LeavingTheWindowWritesItAndSizeCountsUnwrittenBytes)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    // MiB + 1 bytes fill one window and put a single byte into the next one.
    const std::string Data = Pattern(MiB + 1);
    {
        auto Stream = CreateBuffered(Name);
        // Writing byte by byte makes the write-back happen on the single write of the byte at
        // offset MiB.
        for (char c : Data)
            Stream->WriteByte(static_cast<std::uint8_t>(c));
        // Size waits for the window written behind, so the file then holds exactly it.
        EXPECT_EQ(Stream->Size(), MiB + 1);
        EXPECT_EQ(std::filesystem::file_size(Name), static_cast<std::uintmax_t>(MiB));
        EXPECT_EQ(Stream->Position(), MiB + 1);
    }
    // Destroying the stream writes the last byte, so the whole pattern is in the file.
    EXPECT_EQ(ReadBytes(Name), Data);
}

// After the whole file is written, rewriting its first byte moves the window to [0, 1 MiB).
// Patches then land inside that window, across its end, in regions written out long ago, and
// past the file's end: the bytes around each patch survive.
TEST(TKvBufferedStream, PatchesAnywhereKeepTheirNeighbours)
{
    struct TCase
    {
        std::int64_t Offset;
        const char* What;
    };
    // Three whole windows plus 100 bytes, so the last part is a partial window.
    const std::int64_t Length = 3 * MiB + 100;
    const TCase Cases[] = {
        {100, "inside the current window"},
        {MiB - 2, "across the current window's end"},
        {2 * MiB + 10, "outside the window, written out"},
        {3 * MiB + 50, "in the last part, written out"},
        {Length - 2, "reaching past the end"},
    };
    // Each case gets a fresh folder and file, so no patch sees another case's bytes.
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        TTempFolder Dir;
        const std::string Name = Dir / "a.bin";
        std::string Expected = Pattern(Length);
        {
            auto Stream = CreateBuffered(Name);
            Stream->WriteBuffer(Expected);
            Stream->SetPosition(0);
            // Rewriting byte 0 with its own value moves the window back to [0, MiB) without
            // changing the content.
            Stream->WriteByte(static_cast<std::uint8_t>(Expected[0]));
            EXPECT_EQ(Stream->Seek(Case.Offset, soBeginning), Case.Offset);
            // Written little-endian, 0x44434241 becomes the bytes 0x41 0x42 0x43 0x44, which the
            // expected text spells as "ABCD".
            Stream->WriteInt32(0x44434241);
        }
        // In the last case Offset + 4 is Length + 2, so the expected text grows by two bytes and
        // the replace fills them. In every other case the size stays the same.
        Expected.resize(std::max<std::size_t>(Expected.size(), Case.Offset + 4));
        Expected.replace(static_cast<std::size_t>(Case.Offset), 4, "ABCD");
        EXPECT_EQ(ReadBytes(Name), Expected);
    }
}

TEST(TKvBufferedStream, OpeningAnExistingFileReadsAndPatchesIt)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    const std::string Data = Pattern(2 * MiB + 3);
    // The file exists before the stream opens it, so the stream must read the content rather than
    // create it.
    test::WriteBytes(Name, Data);
    std::string Expected = Data;
    {
        auto Stream = OpenBuffered(Name);
        EXPECT_EQ(Stream->Size(), 2 * MiB + 3);
        // MiB + 7 lies in the second window, so this read is served from beyond the first MiB.
        Stream->SetPosition(MiB + 7);
        std::string Read(10, '\0');
        Stream->ReadBuffer(Read.data(), 10);
        EXPECT_EQ(Read, Data.substr(MiB + 7, 10));
        Stream->SetPosition(5);
        // Written little-endian, 0x5A59 is the bytes 0x59 0x5A, the text "YZ", placed at offsets 5
        // and 6.
        Stream->WriteUInt16(0x5A59);
        Expected.replace(5, 2, "YZ");
        // Reading after the patch sees it, and the bytes after it from the file.
        Stream->SetPosition(4);
        std::string Around(4, '\0');
        Stream->ReadBuffer(Around.data(), 4);
        EXPECT_EQ(Around, Expected.substr(4, 4));
        std::string Rest(10, '\0');
        Stream->SetPosition(2 * MiB - 3);
        // Unlike ReadBuffer, which throws on a short read, Read returns the count it actually got.
        EXPECT_EQ(Stream->Read(Rest.data(), 10), 6); // only 6 bytes are left
    }
    EXPECT_EQ(ReadBytes(Name), Expected);
}

TEST(TKvBufferedStream, SeekForwardLeavesAZeroGap)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    {
        auto Stream = CreateBuffered(Name);
        Stream->WriteBuffer(Pattern(MiB + 20)); // the window now holds stale bytes after 20
        // MiB + 30 is ten bytes past the written end at MiB + 20. The stale window bytes in
        // between must not reach the file.
        Stream->SetPosition(MiB + 30);
        Stream->WriteByte('z');
    }
    const std::string Bytes = ReadBytes(Name);
    ASSERT_EQ(Bytes.size(), static_cast<std::size_t>(MiB + 31));
    // Offsets MiB + 20 to MiB + 29 read as zeros, and the written byte follows at MiB + 30.
    EXPECT_EQ(Bytes.substr(MiB + 20), std::string(10, '\0') + "z");
}

TEST(TKvBufferedStream, RejectedSeeksLeaveThePosition)
{
    TKvMemoryStream Inner;
    // A buffered stream over a memory stream passed by pointer, with no file involved.
    TKvBufferedStream Stream(&Inner, false);
    Stream.WriteBuffer("hello");
    // Each rejected Seek returns -1 and leaves the position at 5. The three rejected cases are a
    // negative target from the beginning, 5 - 6 = -1 from the current position, and an origin
    // value that the enum does not name.
    EXPECT_EQ(Stream.Seek(-1, soBeginning), -1);
    EXPECT_EQ(Stream.Seek(-6, soCurrent), -1);
    EXPECT_EQ(Stream.Seek(0, static_cast<TSeekOrigin>(7)), -1);
    EXPECT_EQ(Stream.Position(), 5);
    // From the end, size 5 - 2 = 3 is accepted.
    EXPECT_EQ(Stream.Seek(-2, soEnd), 3);
}

TEST(TKvBufferedStream, SetSizeCutsTheDirtyPartAndMovesToTheEnd)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    {
        auto Stream = CreateBuffered(Name);
        Stream->WriteBuffer("0123456789");
        // Cutting the size to 4 drops the unwritten bytes 4..9 from the window and moves the
        // position from 10 to the new end.
        Stream->SetSize(4);
        EXPECT_EQ(Stream->Position(), 4);
        EXPECT_EQ(Stream->Size(), 4);
        // Writing resumes at offset 4, so the file ends up six bytes long.
        Stream->WriteBuffer("ab");
    }
    EXPECT_EQ(ReadBytes(Name), "0123ab");
}

TEST(TKvBufferedStream, FailedFlushThrowsWriteError)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    test::WriteBytes(Name, "abc");
    // The descriptor is read-only, so writes fail only when the window is written to it.
    TKvBufferedStream Stream(std::make_unique<TKvFileStream>(Name, fmOpenRead));
    Stream.WriteBuffer("xyz"); // lands in the window only
    // The message names the absolute file and gives the system's text for the failed write.
    EXPECT_THAT([&] { Stream.Flush(); },
                ThrowsMessage<EWriteError>(
                    StrEq("Cannot write file \"" + Name + "\". Bad file descriptor")));
}

// A Flush in the middle of a window leaves the window as it was: writing goes on in it, and a
// patch further back inside it keeps the bytes around it.
TEST(TKvBufferedStream, WritingGoesOnInTheWindowAfterAFlush)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    // Half a window of data, so everything stays in one window across the Flush.
    std::string Data = Pattern(MiB / 2);
    {
        auto Stream = CreateBuffered(Name);
        Stream->WriteBuffer(Data);
        // Flush writes the window's bytes but keeps them, so later writes continue at offset MiB /
        // 2.
        Stream->Flush();
        Stream->WriteBuffer("tail");
        Stream->Seek(10, soBeginning);
        // Patches byte 10, which lies behind the flushed part but inside the same window.
        Stream->WriteBuffer("X");
    }
    Data += "tail";
    Data[10] = 'X';
    // Using EXPECT_TRUE with == keeps a failure from printing two half-megabyte strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(ReadBytes(Name) == Data);
}

// Whole windows are written behind by a worker; its failure surfaces in the caller's thread
// at the next write-back or Flush, and every later Flush reports it again.
TEST(TKvBufferedStream, AFailedWriteBehindIsThrownAndStaysThrown)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    test::WriteBytes(Name, "abc");
    TKvBufferedStream Stream(std::make_unique<TKvFileStream>(Name, fmOpenRead));
    // Three windows of data force whole windows to be written behind before the Flush.
    const std::string Data = Pattern(3 * MiB);
    const auto WriteAndFlush = [&]
    {
        Stream.WriteBuffer(Data);
        Stream.Flush();
    };
    const std::string Message = "Cannot write file \"" + Name + "\". Bad file descriptor";
    EXPECT_THAT(WriteAndFlush, ThrowsMessage<EWriteError>(StrEq(Message)));
    // The same error comes back on a second Flush, even with nothing new written.
    EXPECT_THAT([&] { Stream.Flush(); }, ThrowsMessage<EWriteError>(StrEq(Message)));
    // No byte reached the file, which keeps its original content.
    EXPECT_EQ(ReadBytes(Name), "abc");
}

TEST(TKvStreamDecorator, WithoutInnerStreamDoesNothing)
{
    // With no inner stream, every call does nothing: reads and writes report 0 bytes and seeks are
    // rejected. The buffered stream behaves the same way.
    TKvStreamDecorator Stream(nullptr, true);
    char Byte = 0;
    EXPECT_EQ(Stream.Read(&Byte, 1), 0);
    EXPECT_EQ(Stream.Write(&Byte, 1), 0);
    EXPECT_EQ(Stream.Seek(0, soBeginning), -1);
    TKvBufferedStream Buffered(nullptr, true);
    EXPECT_EQ(Buffered.Read(&Byte, 1), 0);
}

TEST(TKvStream, TypedValuesAreLittleEndian)
{
    TKvMemoryStream Stream;
    Stream.WriteByte(0xAB);
    Stream.WriteUInt16(0x1234);
    Stream.WriteInt16(-2);
    Stream.WriteUInt32(0xDEADBEEF);
    Stream.WriteInt32(-3);
    Stream.WriteInt64(0x0102030405060708);
    Stream.WriteDouble(1.5);
    Stream.WriteSingle(-2.0f);
    // Each written value appears least significant byte first, and the double and single appear as
    // their IEEE 754 bit patterns, 33 bytes in all.
    const std::string Expected("\xAB"
                               "\x34\x12"
                               "\xFE\xFF"
                               "\xEF\xBE\xAD\xDE"
                               "\xFD\xFF\xFF\xFF"
                               "\x08\x07\x06\x05\x04\x03\x02\x01"
                               "\x00\x00\x00\x00\x00\x00\xF8\x3F"
                               "\x00\x00\x00\xC0",
                               1 + 2 + 2 + 4 + 4 + 8 + 8 + 4);
    ASSERT_EQ(Stream.Size(), static_cast<std::int64_t>(Expected.size()));
    // Memory exposes the stream's buffer directly, so it is compared byte for byte.
    EXPECT_EQ(std::string(static_cast<const char*>(Stream.Memory()), Expected.size()), Expected);

    // Reads the values back in the same order from offset 0. Each typed read advances by its own
    // width.
    Stream.SetPosition(0);
    EXPECT_EQ(Stream.ReadByte(), 0xAB);
    EXPECT_EQ(Stream.ReadUInt16(), 0x1234);
    EXPECT_EQ(Stream.ReadInt16(), -2);
    EXPECT_EQ(Stream.ReadUInt32(), 0xDEADBEEF);
    EXPECT_EQ(Stream.ReadInt32(), -3);
    EXPECT_EQ(Stream.ReadInt64(), 0x0102030405060708);
    EXPECT_EQ(Stream.ReadDouble(), 1.5);
    EXPECT_EQ(Stream.ReadSingle(), -2.0f);
    EXPECT_EQ(Stream.ReadInt32(), 0); // a short typed read passes silently
}

TEST(TKvStream, ReadBufferAndReadString)
{
    TKvMemoryStream Stream;
    Stream.WriteBuffer("abc");
    Stream.SetPosition(0);
    // A zero-length read returns an empty string and does not move the position.
    EXPECT_EQ(Stream.ReadString(0), "");
    EXPECT_EQ(Stream.Position(), 0);
    EXPECT_EQ(Stream.ReadString(2), "ab");
    char Bytes[2];
    // After "ab" only one byte is left, so a two-byte ReadBuffer throws instead of returning a
    // short count.
    EXPECT_THAT([&] { Stream.ReadBuffer(Bytes, 2); },
                ThrowsMessage<EReadError>(StrEq("Stream read error")));
}

TEST(TKvMemoryStream, CapacityGrowsInSteps)
{
    TKvMemoryStream Stream;
    // An empty stream owns no memory.
    EXPECT_EQ(Stream.Capacity(), 0);
    Stream.WriteByte(1);
    // Capacity grows in whole 8192-byte steps: one byte takes 8192, and 8193 bytes take 16384.
    EXPECT_EQ(Stream.Capacity(), 8192);
    const std::string Block(8192, 'x');
    Stream.WriteBuffer(Block);
    EXPECT_EQ(Stream.Size(), 8193);
    EXPECT_EQ(Stream.Capacity(), 16384);
    // Clear frees the buffer as well as emptying it, so Memory is null again.
    Stream.Clear();
    EXPECT_EQ(Stream.Capacity(), 0);
    EXPECT_EQ(Stream.Size(), 0);
    EXPECT_EQ(Stream.Memory(), nullptr);
}

TEST(TKvMemoryStream, ReadsAndWritesOutsideTheContent)
{
    TKvMemoryStream Stream;
    char Byte = 'z';
    // Reading an empty stream returns 0.
    EXPECT_EQ(Stream.Read(&Byte, 1), 0);
    EXPECT_EQ(Stream.Seek(-5, soBeginning), -5); // no range check...
    EXPECT_EQ(Stream.Write(&Byte, 1), 0);        // ...but nothing happens there
    EXPECT_EQ(Stream.Read(&Byte, 1), 0);
    Stream.SetPosition(10);
    // Writing at offset 10 of an empty stream extends it to 11 bytes, with a 10-byte gap before
    // the written byte.
    EXPECT_EQ(Stream.Write(&Byte, 1), 1);
    EXPECT_EQ(Stream.Size(), 11);
    // Cutting the size to 4 pulls the position back from 11 to the new end.
    Stream.SetSize(4);
    EXPECT_EQ(Stream.Position(), 4);
    Stream.SetPosition(2);
    char Two[4];
    // From position 2 of a 4-byte stream, only 2 bytes can be read.
    EXPECT_EQ(Stream.Read(Two, 4), 2);
}

TEST(TKvFileStream, CreateAndOpenFailuresNameTheAbsolutePath)
{
    TTempFolder Dir;
    // Relative names are resolved against this folder, yet the messages must show the names as
    // absolute paths.
    std::filesystem::current_path(Dir.Path());
    const std::string Missing = (Dir.Path() / "missing" / "a.bin").string();
    // The folder "missing" does not exist, so both create and open fail with the system's text for
    // a missing file.
    EXPECT_THAT([] { TKvFileStream Stream("missing/a.bin", fmCreate); },
                ThrowsMessage<EFCreateError>(
                    StrEq("Cannot create file \"" + Missing + "\". No such file or directory")));
    EXPECT_THAT([] { TKvFileStream Stream("missing/a.bin", fmOpenReadWrite); },
                ThrowsMessage<EFOpenError>(
                    StrEq("Cannot open file \"" + Missing + "\". No such file or directory")));
    // Opening a folder as a file fails with the system's "Is a directory".
    EXPECT_THAT([&] { TKvFileStream Stream(Dir.Path().string(), fmOpenRead); },
                ThrowsMessage<EFOpenError>(
                    StrEq("Cannot open file \"" + Dir.Path().string() + "\". Is a directory")));
    // Leaves the temporary folder before Dir removes it at the end of the test.
    std::filesystem::current_path("/");
}

// A failed write says why, as the system does, and a file stream names its file (absolute); only
// a stream that cannot tell says "Stream write error".
TEST(TKvStream, WriteErrorsNameTheFileAndTheSystemsReason)
{
    TTempFolder Dir;
    const std::string ReadOnly = Dir / "read-only.bin";
    test::WriteBytes(ReadOnly, "abc");
    // A stream whose writes fail without a reason.
    class TRefusingStream final : public TKvMemoryStream
    {
    public:
        std::int32_t Write(const void*, std::int32_t) override { return 0; }
    };
    // On Linux, writes to /dev/full fail with "No space left on device", which gives a real write
    // error that carries a file name.
    const auto Full = [] { return std::make_unique<TKvFileStream>("/dev/full", fmOpenWrite); };
    const struct
    {
        const char* Name;
        std::function<std::unique_ptr<TKvStream>()> Open;
        std::string Message;
    } Rows[] = {
        {"a full disk", Full, "Cannot write file \"/dev/full\". No space left on device"},
        {"a full disk, buffered", [&] { return std::make_unique<TKvBufferedStream>(Full()); },
         "Cannot write file \"/dev/full\". No space left on device"},
        {"a file opened for reading",
         [&] { return std::make_unique<TKvFileStream>(ReadOnly, fmOpenRead); },
         "Cannot write file \"" + ReadOnly + "\". Bad file descriptor"},
        {"a descriptor without a name", [] { return std::make_unique<TKvHandleStream>(-1); },
         "Bad file descriptor"},
        {"no reason known", [] { return std::make_unique<TRefusingStream>(); },
         "Stream write error"},
    };
    // Each row opens its stream afresh, and only the exception's type and message are checked.
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        const std::unique_ptr<TKvStream> Stream = Row.Open();
        const auto WriteAll = [&Stream]
        {
            Stream->WriteBuffer("0123456789");
            // A buffered stream keeps the ten bytes in its window, so they reach the inner stream,
            // and can fail, only on this Flush.
            if (auto* Buffered = dynamic_cast<TKvBufferedStream*>(Stream.get()))
                Buffered->Flush();
        };
        EXPECT_THAT(WriteAll, ThrowsMessage<EWriteError>(StrEq(Row.Message)));
    }
}

TEST(TKvFileStream, CreateTruncatesAndOpenKeeps)
{
    TTempFolder Dir;
    const std::string Name = Dir / "a.bin";
    test::WriteBytes(Name, "old content");
    {
        // Opening read-write keeps all 11 bytes and overwrites only the first three.
        TKvFileStream Stream(Name, fmOpenReadWrite);
        EXPECT_EQ(Stream.Size(), 11);
        Stream.WriteBuffer("OLD");
        // The stored name is absolute and begins with the folder's path.
        EXPECT_THAT(Stream.FileName(), StartsWith(Dir.Path().string()));
    }
    EXPECT_EQ(ReadBytes(Name), "OLD content");
    {
        // fmCreate empties the file even when combined with a share flag.
        TKvFileStream Stream(Name, fmCreate | fmShareDenyWrite);
        EXPECT_EQ(Stream.Size(), 0);
    }
    EXPECT_EQ(ReadBytes(Name), "");
}
} // namespace
} // namespace hexmoor
