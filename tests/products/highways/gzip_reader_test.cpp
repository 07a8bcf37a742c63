// SPDX-License-Identifier: MIT
// The gzip decompression: every member whatever the recorded size, the same bytes through any
// window, bad files named by their path, and no descriptor left behind.
#include "e2e/fixtures.h"
#include "products/highways/gzip_reader.h"
#include "test_support/temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>

using namespace hexmoor;
using test_support::TTempFolder;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace
{
// Number of this process's descriptors open on the file at Path.
int DescriptorsOn(const std::string& Path)
{
    int Count = 0;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code Error;
        if (std::filesystem::read_symlink(Entry.path(), Error) == Path)
            ++Count;
    }
    return Count;
}
} // namespace

TEST(Decompress, ReadsEveryMemberWhateverTheRecordedSize)
{
    TTempFolder Folder("decompress");
    TByteBuffer Buffer;
    std::string Big(300000, 'a');
    for (std::size_t I = 0; I < Big.size(); I += 7)
        Big[I] = static_cast<char>('a' + I % 23);

    fixtures::WriteGzip(Folder / "one.gz", Big);
    DecompressToBuffer(Folder / "one.gz", Buffer);
    EXPECT_EQ(Buffer.View(), Big);
    EXPECT_EQ(RecordedGzipSize(Folder / "one.gz"), Big.size());

    // Two members, and a recorded size (of the last member only) far too small.
    fixtures::WriteBytes(Folder / "two.gz",
                         fixtures::GzipMember(Big) + fixtures::GzipMember("<tail/>"));
    DecompressToBuffer(Folder / "two.gz", Buffer);
    EXPECT_EQ(Buffer.View(), Big + "<tail/>");
    EXPECT_EQ(Buffer.Position, 0U);

    // A recorded size that lies (here: zero) is only a hint.
    std::string Forged = fixtures::GzipMember(Big);
    Forged.replace(Forged.size() - 4, 4, std::string(4, '\0'));
    fixtures::WriteBytes(Folder / "forged.gz", Forged);
    DecompressToBuffer(Folder / "forged.gz", Buffer);
    EXPECT_EQ(Buffer.View(), Big);

    // Once the whole file is read, the reader no longer holds it open.
    TGzipReader Reader;
    Reader.Open(Folder / "two.gz");
    EXPECT_EQ(DescriptorsOn(Folder / "two.gz"), 1);
    std::string Piece(64 * 1024, '\0');
    while (Reader.Read(Piece.data(), Piece.size()) > 0)
    {
    }
    EXPECT_EQ(DescriptorsOn(Folder / "two.gz"), 0);

    // The buffer shrinks its content, not its capacity, for a smaller file.
    const std::size_t Capacity = Buffer.Storage.size();
    fixtures::WriteGzip(Folder / "small.gz", "<r/>");
    DecompressToBuffer(Folder / "small.gz", Buffer);
    EXPECT_EQ(Buffer.View(), "<r/>");
    EXPECT_EQ(Buffer.Storage.size(), Capacity);
}

// Everything the reader gives for the file at Path, read through a window of WindowSize
// compressed bytes into pieces of 777 bytes.
std::string ReadThroughWindow(const std::string& Path, std::size_t WindowSize)
{
    TGzipReader Reader(WindowSize);
    Reader.Open(Path);
    std::string All;
    char Piece[777];
    while (const std::size_t Got = Reader.Read(Piece, sizeof(Piece)))
        All.append(Piece, Got);
    return All;
}

TEST(Decompress, AnyWindowOverTheCompressedFileGivesTheSameBytes)
{
    TTempFolder Folder("window");
    // Text that compresses, then bytes that do not (stored blocks), then text again.
    std::string Content;
    for (int I = 0; I < 3000; ++I)
        Content += "<net:link id=\"L" + std::to_string(I * 7919 % 10007) + "\"/>";
    std::uint32_t Seed = 12345;
    for (int I = 0; I < 70000; ++I)
    {
        Seed = Seed * 1103515245 + 12345;
        Content += static_cast<char>(Seed >> 24);
    }
    Content += Content.substr(0, 20000);

    // The first member's header carries every optional field: extra data, a name, a comment
    // and a header CRC, each of which a small window splits.
    std::string First = fixtures::GzipMember(Content);
    First[3] = static_cast<char>(First[3] | 2 | 4 | 8 | 16);
    First.insert(10, std::string("\x05\x00"
                                 "ABCDE",
                                 7) +
                         std::string("road.gml") + '\0' + "a comment" + '\0' + "CC");
    fixtures::WriteBytes(Folder / "members.gz",
                         First + fixtures::GzipMember("") + fixtures::GzipMember("<tail/>"));
    const std::string Expected = Content + "<tail/>";
    for (const std::size_t Window :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{4093},
          TGzipReader::DefaultWindowSize})
        EXPECT_TRUE(ReadThroughWindow(Folder / "members.gz", Window) == Expected)
            << "window " << Window;

    // The errors do not depend on the window either.
    fixtures::WriteBytes(Folder / "cut.gz", First.substr(0, First.size() - 3));
    fixtures::WriteBytes(Folder / "cut-header.gz", First.substr(0, 20));
    std::string Crc = First;
    Crc[Crc.size() - 8] ^= 1;
    fixtures::WriteBytes(Folder / "crc.gz", Crc);
    fixtures::WriteBytes(Folder / "garbage.gz", First + "x");
    const std::pair<std::string, std::string> Errors[] = {
        {"cut.gz", ": unexpected end of file (truncated gzip data)"},
        {"cut-header.gz", ": unexpected end of file (truncated gzip data)"},
        {"crc.gz", ": corrupt gzip data (checksum mismatch)"},
        {"garbage.gz", ": data after the gzip data is not gzip"},
    };
    for (const auto& [Name, Message] : Errors)
        for (const std::size_t Window : {std::size_t{1}, std::size_t{5}, std::size_t{4096}})
            EXPECT_THAT([&] { ReadThroughWindow(Folder / Name, Window); },
                        ThrowsMessage<EDecompressError>(StrEq((Folder / Name) + Message)))
                << Name << ", window " << Window;
}

TEST(Decompress, BadFilesAreReportedWithTheirPath)
{
    TTempFolder Folder("bad_gzip");
    TByteBuffer Buffer;
    const std::string Good = fixtures::GzipMember(std::string(5000, 'x'));
    fixtures::WriteBytes(Folder / "empty.gz", "");
    fixtures::WriteBytes(Folder / "text.gz", "<?xml version=\"1.0\"?><r/>");
    fixtures::WriteBytes(Folder / "truncated.gz", Good.substr(0, Good.size() / 2));
    fixtures::WriteBytes(Folder / "trailer.gz", Good + "garbage!");
    std::string Corrupt = Good;
    Corrupt[Corrupt.size() - 6] ^= 0x55; // inside the CRC of the trailer
    fixtures::WriteBytes(Folder / "crc.gz", Corrupt);
    std::filesystem::create_directories(Folder / "folder.gml.gz");

    struct Row
    {
        std::string Name;
        std::string Message;
    };
    const Row Rows[] = {
        {"empty.gz", ": not a gzip file (empty)"},
        {"text.gz", ": not a gzip file"},
        {"truncated.gz", ": unexpected end of file (truncated gzip data)"},
        {"trailer.gz", ": data after the gzip data is not gzip"},
        {"crc.gz", ": corrupt gzip data (checksum mismatch)"},
        {"folder.gml.gz", ": is a folder, not a gzip file"},
        {"missing.gz", ": cannot open file. No such file or directory"},
    };
    for (const Row& R : Rows)
        EXPECT_THAT([&] { DecompressToBuffer(Folder / R.Name, Buffer); },
                    ThrowsMessage<EDecompressError>(StrEq((Folder / R.Name) + R.Message)))
            << R.Name;
}

TEST(TFileHandle, ClosesItsDescriptorOnceWhoeverHoldsIt)
{
    TTempFolder Folder("file_handle");
    fixtures::WriteBytes(Folder / "a", "a");
    fixtures::WriteBytes(Folder / "b", "b");
    const auto OpenFile = [&](const std::string& Name)
    { return TFileHandle(::open((Folder / Name).c_str(), O_RDONLY | O_CLOEXEC)); };
    {
        TFileHandle A = OpenFile("a");
        ASSERT_GE(A.Get(), 0);
        EXPECT_EQ(DescriptorsOn(Folder / "a"), 1);

        // Moving hands the descriptor over; the source holds none afterwards.
        TFileHandle Moved(std::move(A));
        EXPECT_LT(A.Get(), 0);
        EXPECT_EQ(DescriptorsOn(Folder / "a"), 1);

        // Assigning another descriptor closes the one held before.
        Moved = OpenFile("b");
        EXPECT_EQ(DescriptorsOn(Folder / "a"), 0);
        EXPECT_EQ(DescriptorsOn(Folder / "b"), 1);

        Moved.Reset();
        EXPECT_LT(Moved.Get(), 0);
        EXPECT_EQ(DescriptorsOn(Folder / "b"), 0);
        Moved.Reset(); // a second reset closes nothing

        Moved = OpenFile("b");
        EXPECT_EQ(DescriptorsOn(Folder / "b"), 1);
    }
    EXPECT_EQ(DescriptorsOn(Folder / "b"), 0); // closed by the destructor
}

TEST(TGzipReader, AFailedOpenLeavesNoDescriptorOfTheFileBefore)
{
    TTempFolder Folder("reopen");
    fixtures::WriteGzip(Folder / "one.gz", "<r/>");
    std::filesystem::create_directories(Folder / "folder.gz");
    TGzipReader Reader;
    Reader.Open(Folder / "one.gz");
    EXPECT_EQ(DescriptorsOn(Folder / "one.gz"), 1);
    EXPECT_THAT([&] { Reader.Open(Folder / "folder.gz"); },
                ThrowsMessage<EDecompressError>(
                    StrEq((Folder / "folder.gz") + ": is a folder, not a gzip file")));
    EXPECT_EQ(DescriptorsOn(Folder / "one.gz"), 0);
    EXPECT_EQ(DescriptorsOn(Folder / "folder.gz"), 0);
}
