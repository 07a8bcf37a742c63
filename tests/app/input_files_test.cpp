// SPDX-License-Identifier: MIT
#include "app/input_files.h"
#include "e2e/fixtures.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hexmoor;
using fixtures::TScratchFolder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace
{
// Writes a single byte, so the file exists and is not empty; the tests that use it look only at
// which names are listed and in what order.
void Touch(const std::string& Path)
{
    fixtures::WriteBytes(Path, "x");
}

// Number of this process's descriptors open on the file at Path.
int DescriptorsOn(const std::string& Path)
{
    // Each entry of /proc/self/fd is a link to whatever that descriptor has open. The error_code
    // overload makes an entry that can no longer be read give an empty path instead of throwing.
    // The comparison is an exact string match, so Path must be spelled the way the link target
    // reads.
    int Count = 0;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code Error;
        if (std::filesystem::read_symlink(Entry.path(), Error) == Path)
            ++Count;
    }
    return Count;
}

// The file names (without folders above the input folder) of a list.
std::vector<std::string> Relative(const std::vector<std::string>& List, const std::string& Root)
{
    // Cuts the first Root.size() characters off each path, so every path must start with Root,
    // separator included; that is why results read "COU2/..." with no leading slash.
    std::vector<std::string> Result;
    for (const std::string& Path : List)
        Result.push_back(Path.substr(Root.size()));
    return Result;
}
} // namespace

TEST(MatchesMask, StarsQuestionMarksAndLetterCase)
{
    struct Row
    {
        std::string_view Name;
        std::string_view Mask;
        bool Matches;
    };
    const Row Rows[] = {
        {"X_Roads_RoadLink_FULL_001.gml.gz", "*_Roads_RoadLink_FULL_???.gml.gz", true},
        {"x_roads_roadlink_full_001.GML.GZ", "*_Roads_RoadLink_FULL_???.gml.gz", true},
        {"X_Roads_RoadLink_FULL_01.gml.gz", "*_Roads_RoadLink_FULL_???.gml.gz", false},
        {"X_Roads_RoadLink_FULL_0001.gml.gz", "*_Roads_RoadLink_FULL_???.gml.gz", false},
        {"_Roads_RoadLink_FULL_001.gml.gz", "*_Roads_RoadLink_FULL_???.gml.gz", true},
        {"X_Roads_RoadLink_FULL_001.gml", "*_Roads_RoadLink_FULL_???.gml.gz", false},
        {"A_Rrami_RoadLink_COU_Delete_001.gml.gz", "*_Rrami_RoadLink_COU_???.gml.gz", false},
        {"A_Rrami_RoadLink_COU_Delete_001.gml.gz", "*_Rrami_RoadLink_COU_Delete_???.gml.gz", true},
        {"COU12", "COU*", true},
        {"cou", "COU*", true},
        {"CO", "COU*", false},
        {"aXbXc", "*X*X*", true},
        {"", "*", true},
        {"", "?", false},
    };
    for (const Row& R : Rows)
        EXPECT_EQ(MatchesMask(R.Name, R.Mask), R.Matches) << R.Name << " ~ " << R.Mask;
}

TEST(InputFiles, ChangeFoldersAreReadNewestFirstDeleteFilesBeforeUpdates)
{
    TScratchFolder Input("stage_files");
    const std::string In = Input.Folder();
    for (const char* Name :
         {"COU1/H_Rrami_RoadLink_COU_001.gml.gz", "COU1/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
          "COU2/H_Rrami_RoadLink_COU_002.gml.gz", "COU2/H_Rrami_RoadLink_COU_001.gml.gz",
          "COU2/H_Rrami_RoadLink_COU_Delete_001.gml.gz", "COU2/H_Roads_RoadLink_COU_001.gml.gz",
          "H_Rrami_RoadLink_INITIAL_001.gml.gz", "H_Rrami_RoadLink_FULL_001.gml.gz",
          "H_Roads_RoadLink_INITIAL_001.gml.gz", "H_Roads_RoadLink_FULL_002.gml.gz",
          "H_Roads_RoadLink_FULL_001.gml.gz", "H_Roads_RoadLink_FULL_01.gml.gz",
          "COU1/H_Roads_RoadLink_FULL_009.gml.gz"})
        Touch(Input / Name);
    // COU1 and COU2 are the two change folders here.
    ASSERT_EQ(CountChangeFolders(In), 2);
    // Expected order: COU2 before COU1 (higher number first), in each folder the Delete file
    // before the updates and the updates by ascending number, then the top level's FULL files
    // before its INITIAL files, Roads before Rrami within each.
    EXPECT_THAT(
        Relative(FindStageFiles(TStage::RoadLinks, In, 2, true), In),
        ElementsAre("COU2/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
                    "COU2/H_Rrami_RoadLink_COU_001.gml.gz", "COU2/H_Rrami_RoadLink_COU_002.gml.gz",
                    "COU1/H_Rrami_RoadLink_COU_Delete_001.gml.gz",
                    "COU1/H_Rrami_RoadLink_COU_001.gml.gz", "H_Roads_RoadLink_FULL_001.gml.gz",
                    "H_Roads_RoadLink_FULL_002.gml.gz", "H_Rrami_RoadLink_FULL_001.gml.gz",
                    "H_Roads_RoadLink_INITIAL_001.gml.gz", "H_Rrami_RoadLink_INITIAL_001.gml.gz"));
    // With change folders off (count 0) nothing of COU1 or COU2 is read.
    EXPECT_THAT(Relative(FindStageFiles(TStage::RoadLinks, In, 0, true), In),
                ElementsAre("H_Roads_RoadLink_FULL_001.gml.gz", "H_Roads_RoadLink_FULL_002.gml.gz",
                            "H_Rrami_RoadLink_FULL_001.gml.gz",
                            "H_Roads_RoadLink_INITIAL_001.gml.gz",
                            "H_Rrami_RoadLink_INITIAL_001.gml.gz"));
}

TEST(InputFiles, TheCountDecidesWhichChangeFoldersAreRead)
{
    TScratchFolder Input("change_count");
    const std::string In = Input.Folder();
    Touch(Input / "cou1/H_Rrami_TurnRestriction_COU_001.gml.gz"); // lower case counts
    Touch(Input / "COU3/H_Rrami_TurnRestriction_COU_001.gml.gz");
    Touch(Input / "COUNT.TXT");
    // A leading dot keeps this name from being counted.
    Touch(Input / ".COU9");
    // cou1, COU3 and COUNT.TXT: n = 3, so COU3 (found), COU2 (missing) and cou1 are read.
    ASSERT_EQ(CountChangeFolders(In), 3);
    EXPECT_THAT(Relative(FindStageFiles(TStage::TurnRestrictions, In, 3, true), In),
                ElementsAre("COU3/H_Rrami_TurnRestriction_COU_001.gml.gz",
                            "cou1/H_Rrami_TurnRestriction_COU_001.gml.gz"));
    // A plain file counted just like a folder, so removing it drops the count to 2 and only COU2
    // and cou1 are looked at.
    std::filesystem::remove(Input / "COUNT.TXT");
    ASSERT_EQ(CountChangeFolders(In), 2); // COU3 is now out of reach
    EXPECT_THAT(Relative(FindStageFiles(TStage::TurnRestrictions, In, 2, true), In),
                ElementsAre("cou1/H_Rrami_TurnRestriction_COU_001.gml.gz"));
}

TEST(InputFiles, EveryStageHasItsMasks)
{
    TScratchFolder Input("masks");
    const std::string In = Input.Folder();
    for (const char* Name :
         {"COU1/H_Rrami_RestrictionForVehicles_COU_Delete_001.gml.gz",
          "H_Rrami_RestrictionForVehicles_INITIAL_001.gml.gz",
          "COU1/H_Paths_ConnectingNode_FULL_001.gml.gz", "H_Paths_ConnectingNode_FULL_001.gml.gz",
          "H_Paths_PathLink_INITIAL_001.gml.gz", "H_Paths_ConnectingLink_FULL_001.gml.gz",
          "COU1/H_Rrami_FerryLink_COU_001.gml.gz", "COU1/H_Roads_FerryLink_COU_Delete_001.gml.gz",
          "H_Paths_FerryLink_FULL_001.gml.gz", "H_Roads_FerryLink_FULL_001.gml.gz"})
        Touch(Input / Name);
    // One change folder; the Paths flag decides whether Paths files are taken.
    const auto Files = [&](TStage Stage, bool Paths)
    { return Relative(FindStageFiles(Stage, In, 1, Paths), In); };
    EXPECT_THAT(Files(TStage::VehicleRestrictions, true),
                ElementsAre("COU1/H_Rrami_RestrictionForVehicles_COU_Delete_001.gml.gz",
                            "H_Rrami_RestrictionForVehicles_INITIAL_001.gml.gz"));
    // The FULL file inside COU1 is not read; only the top-level one is.
    EXPECT_THAT(Files(TStage::ConnectingNodes, true),
                ElementsAre("H_Paths_ConnectingNode_FULL_001.gml.gz"));
    EXPECT_THAT(Files(TStage::PathLinks, true), ElementsAre("H_Paths_PathLink_INITIAL_001.gml.gz"));
    EXPECT_THAT(Files(TStage::ConnectingLinks, true),
                ElementsAre("H_Paths_ConnectingLink_FULL_001.gml.gz"));
    // Change files first (Delete before update), then the top level, the Paths file last.
    EXPECT_THAT(Files(TStage::FerryLinks, true),
                ElementsAre("COU1/H_Roads_FerryLink_COU_Delete_001.gml.gz",
                            "COU1/H_Rrami_FerryLink_COU_001.gml.gz",
                            "H_Roads_FerryLink_FULL_001.gml.gz",
                            "H_Paths_FerryLink_FULL_001.gml.gz"));
    EXPECT_THAT(Files(TStage::FerryLinks, false),
                ElementsAre("COU1/H_Roads_FerryLink_COU_Delete_001.gml.gz",
                            "COU1/H_Rrami_FerryLink_COU_001.gml.gz",
                            "H_Roads_FerryLink_FULL_001.gml.gz"));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_THAT(FindStageFiles(TStage::RoadLinks, In + "missing/", 1, true), IsEmpty());
}

TEST(Decompress, ReadsEveryMemberWhateverTheRecordedSize)
{
    TScratchFolder Folder("decompress");
    TByteBuffer Buffer;
    // Every seventh byte is varied so the content is not a single repeated byte.
    std::string Big(300000, 'a');
    for (std::size_t I = 0; I < Big.size(); I += 7)
        Big[I] = static_cast<char>('a' + I % 23);

    fixtures::WriteGzip(Folder / "one.gz", Big);
    DecompressToBuffer(Folder / "one.gz", Buffer);
    EXPECT_EQ(Buffer.View(), Big);
    // The gzip trailer records the size of the last member modulo 2^32, here the whole content.
    EXPECT_EQ(RecordedGzipSize(Folder / "one.gz"), Big.size());

    // Two members, and a recorded size (of the last member only) far too small.
    fixtures::WriteBytes(Folder / "two.gz",
                         fixtures::GzipMember(Big) + fixtures::GzipMember("<tail/>"));
    // Only the first member's recorded size is a hint, and a far too small one, yet every byte of
    // both members is read.
    DecompressToBuffer(Folder / "two.gz", Buffer);
    EXPECT_EQ(Buffer.View(), Big + "<tail/>");
    // Position is back at the start after a read.
    EXPECT_EQ(Buffer.Position, 0U);

    // A recorded size that lies (here: zero) is only a hint.
    std::string Forged = fixtures::GzipMember(Big);
    // The last four bytes of a member are the recorded size; all four are set to zero.
    Forged.replace(Forged.size() - 4, 4, std::string(4, '\0'));
    fixtures::WriteBytes(Folder / "forged.gz", Forged);
    DecompressToBuffer(Folder / "forged.gz", Buffer);
    EXPECT_EQ(Buffer.View(), Big);

    // Once the whole file is read, the reader no longer holds it open.
    TGzipReader Reader;
    Reader.Open(Folder / "two.gz");
    // While unread data remains, the reader holds exactly one descriptor on the file.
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
    // Reads until Read returns 0; 777 is chosen so the pieces never line up with the window.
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
    TScratchFolder Folder("window");
    // Text that compresses, then bytes that do not (stored blocks), then text again.
    std::string Content;
    // The ids vary through I * 7919 % 10007, e.g. I = 2 gives 15838 % 10007 = 5831.
    for (int I = 0; I < 3000; ++I)
        Content += "<net:link id=\"L" + std::to_string(I * 7919 % 10007) + "\"/>";
    std::uint32_t Seed = 12345;
    for (int I = 0; I < 70000; ++I)
    {
        // A linear congruential sequence; its top byte gives bytes that deflate does not shrink,
        // which ends up in stored blocks.
        Seed = Seed * 1103515245 + 12345;
        Content += static_cast<char>(Seed >> 24);
    }
    // Repeating earlier text gives back-references again after the stored part.
    Content += Content.substr(0, 20000);

    // The first member's header carries every optional field: extra data, a name, a comment
    // and a header CRC, each of which a small window splits.
    std::string First = fixtures::GzipMember(Content);
    // Byte 3 is the gzip flag byte: 2 header CRC, 4 extra field, 8 name, 16 comment.
    First[3] = static_cast<char>(First[3] | 2 | 4 | 8 | 16);
    // The optional fields follow the 10-byte fixed header in that order: the extra length as two
    // little-endian bytes (5) and its 5 bytes, the zero-ended name, the zero-ended comment, then
    // the two header-CRC bytes.
    First.insert(10, std::string("\x05\x00" "ABCDE", 7) + std::string("road.gml") + '\0' +
                         "a comment" + '\0' + "CC");
    fixtures::WriteBytes(Folder / "members.gz",
                         First + fixtures::GzipMember("") + fixtures::GzipMember("<tail/>"));
    const std::string Expected = Content + "<tail/>";
    // A 1-byte window splits every header field and every code unit.
    for (const std::size_t Window :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{4093},
          TGzipReader::DefaultWindowSize})
        EXPECT_TRUE(ReadThroughWindow(Folder / "members.gz", Window) == Expected)
            << "window " << Window;

    // The errors do not depend on the window either.
    fixtures::WriteBytes(Folder / "cut.gz", First.substr(0, First.size() - 3));
    // Twenty bytes end inside the extra field and name, before any compressed data.
    fixtures::WriteBytes(Folder / "cut-header.gz", First.substr(0, 20));
    std::string Crc = First;
    // Size - 8 is the first byte of the trailer's CRC-32, which precedes the four size bytes.
    Crc[Crc.size() - 8] ^= 1;
    fixtures::WriteBytes(Folder / "crc.gz", Crc);
    // A single byte after a complete member is neither end of file nor a new member.
    fixtures::WriteBytes(Folder / "garbage.gz", First + "x");
    const std::pair<std::string, std::string> Errors[] = {
        {"cut.gz", ": unexpected end of file (truncated gzip data)"},
        {"cut-header.gz", ": unexpected end of file (truncated gzip data)"},
        {"crc.gz", ": corrupt gzip data (checksum mismatch)"},
        {"garbage.gz", ": data after the gzip data is not gzip"},
    };
    // Every error must come out with the same message for windows 1, 5 and 4096.
    for (const auto& [Name, Message] : Errors)
        for (const std::size_t Window : {std::size_t{1}, std::size_t{5}, std::size_t{4096}})
            EXPECT_THAT([&] { ReadThroughWindow(Folder / Name, Window); },
                        ThrowsMessage<EDecompressError>(StrEq((Folder / Name) + Message)))
                << Name << ", window " << Window;
}

TEST(Decompress, BadFilesAreReportedWithTheirPath)
{
    TScratchFolder Folder("bad_gzip");
    TByteBuffer Buffer;
    const std::string Good = fixtures::GzipMember(std::string(5000, 'x'));
    // An empty file is reported on its own, apart from other non-gzip files.
    fixtures::WriteBytes(Folder / "empty.gz", "");
    fixtures::WriteBytes(Folder / "text.gz", "<?xml version=\"1.0\"?><r/>");
    fixtures::WriteBytes(Folder / "truncated.gz", Good.substr(0, Good.size() / 2));
    fixtures::WriteBytes(Folder / "trailer.gz", Good + "garbage!");
    std::string Corrupt = Good;
    Corrupt[Corrupt.size() - 6] ^= 0x55; // inside the CRC of the trailer
    fixtures::WriteBytes(Folder / "crc.gz", Corrupt);
    // A folder whose name looks like a gzip file has its own message.
    std::filesystem::create_directories(Folder / "folder.gml.gz");

    struct Row
    {
        std::string Name;
        std::string Message;
    };
    // Each message is the path followed by the text in this table, compared exactly.
    const Row Rows[] = {
        {"empty.gz", ": not a gzip file (empty)"},
        {"text.gz", ": not a gzip file"},
        {"truncated.gz", ": unexpected end of file (truncated gzip data)"},
        {"trailer.gz", ": data after the gzip data is not gzip"},
        {"crc.gz", ": corrupt gzip data (checksum mismatch)"},
        {"folder.gml.gz", ": is a folder, not a gzip file"},
        {"missing.gz", ": cannot open file. No such file or directory"},
    };
    // Buffer is reused across rows, so a failed read must not leave it unusable for the next.
    for (const Row& R : Rows)
        EXPECT_THAT([&] { DecompressToBuffer(Folder / R.Name, Buffer); },
                    ThrowsMessage<EDecompressError>(StrEq((Folder / R.Name) + R.Message)))
            << R.Name;
}
