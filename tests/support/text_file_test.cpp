// SPDX-License-Identifier: MIT
// The text file reader and writer: line breaks, byte order marks, code pages, positions, and open,
// create and write failures.
#include "support/kelvo_io.h"
#include "support/kelvo_textfilereader.h"
#include "support/kelvo_textfilewriter.h"
#include "support/test_files.h"
#include "test_support/temp_folder.h"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
using test::ReadBytes;
using test::WriteBytes;
using test_support::TTempFolder;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Reads lines until Eof turns true, then calls ReadLine once more. That extra read must give an
// empty string and leave Eof set, so every case below also checks how the reader behaves after its
// last line.
std::vector<std::string> ReadAllLines(const std::string& FileName, std::uint16_t CodePage)
{
    TTextFileReader Reader(FileName, CodePage);
    std::vector<std::string> Lines;
    while (!Reader.Eof())
        Lines.push_back(Reader.ReadLine());
    EXPECT_EQ(Reader.ReadLine(), ""); // past the end
    EXPECT_TRUE(Reader.Eof());
    return Lines;
}

// Each case writes its raw bytes and reads them back under its code page. A bare CR, a bare LF and
// an LF followed by CR each end one line. A final break, or a final empty line, adds no line. A
// file holding no line at all yields no lines.
TEST(TTextFileReader, LineBreaksMarksAndEnd)
{
    struct TCase
    {
        const char* What;
        std::string Bytes;
        std::uint16_t CodePage;
        std::vector<std::string> Lines;
    };
    const std::string LongLine(5000, 'x');
    const std::string Straddle(4095, 'y'); // its CR is the buffer's last byte, LF the next one
    // Straddle.substr(1) is 4094 bytes, so its CR LF takes bytes 4094 and 4095, the last two of
    // the first fill. Straddle.substr(3) is 4092 bytes, so its two breaks fill bytes 4092 to 4095.
    // A byte order mark is honoured when it matches the code page or names UTF-16, even under
    // 65001. Under 1252 a UTF-8 mark is decoded as three ordinary characters.
    const std::vector<TCase> Cases = {
        {"no final break", "a\r\nb", 1252, {"a", "b"}},
        {"final CR LF", "a\r\nb\r\n", 1252, {"a", "b"}},
        {"one empty line at the end is not returned", "a\r\n\r\n", 1252, {"a"}},
        {"empty line inside", "a\r\n\r\nb", 1252, {"a", "", "b"}},
        {"bare CR", "a\rb\rc", 1252, {"a", "b", "c"}},
        {"bare LF and LF CR", "a\nb\n\rc", 1252, {"a", "b", "", "c"}},
        {"empty file", "", 1252, {}},
        {"only a break", "\r\n", 1252, {}},
        {"long lines", LongLine + "\r\n" + LongLine, 1252, {LongLine, LongLine}},
        {"CR LF across buffer fills", Straddle + "\r\nz", 1252, {Straddle, "z"}},
        {"break ends the first buffer", Straddle.substr(1) + "\r\n", 1252, {Straddle.substr(1)}},
        {"empty line ends the first buffer",
         Straddle.substr(3) + "\r\n\r\n",
         1252,
         {Straddle.substr(3)}},
        {"1252 decoded",
         "Stra\xDF"
         "e \x80",
         1252,
         {"Stra\xC3\x9F"
          "e \xE2\x82\xAC"}},
        {"UTF-8 mark skipped",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\r\nx",
         65001,
         {"caf\xC3\xA9", "x"}},
        {"UTF-8 mark read as 1252", "\xEF\xBB\xBFx", 1252, {"\xC3\xAF\xC2\xBB\xC2\xBFx"}},
        {"UTF-8 without mark", "caf\xC3\xA9", 65001, {"caf\xC3\xA9"}},
        {"UTF-16LE mark under 65001",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0\xE9\0",
                     10),
         65001,
         {"a", "\xC3\xA9"}},
        {"UTF-16BE mark under 1200", std::string("\xFE\xFF\0a\0\r\0b", 8), 1200, {"a", "b"}},
        {"UTF-16LE without mark", std::string("a\0\n\0b\0", 6), 1200, {"a", "b"}},
    };
    // Every case reuses the same name, and WriteBytes truncates the file, so no case sees bytes
    // left over from an earlier one.
    TTempFolder Dir;
    for (const TCase& Case : Cases)
    {
        // Labels any failure inside this loop pass with the case's description.
        SCOPED_TRACE(Case.What);
        const std::string Name = Dir / "t.txt";
        WriteBytes(Name, Case.Bytes);
        EXPECT_THAT(ReadAllLines(Name, Case.CodePage), ElementsAreArray(Case.Lines));
    }
}

TEST(TTextFileReader, PositionCountsLineBreaksAndSizeIsInBytes)
{
    TTempFolder Dir;
    const std::string Name = Dir / "t.txt";
    WriteBytes(Name, "abc\r\n\xE9\r\n");
    TTextFileReader Reader(Name, 1252);
    // Size is the byte count: 5 bytes for "abc\r\n" plus 3 for "\xE9\r\n".
    EXPECT_EQ(Reader.Size(), 8);
    EXPECT_EQ(Reader.Position(), 0);
    EXPECT_EQ(Reader.ReadLine(), "abc");
    EXPECT_EQ(Reader.Position(), 5);
    EXPECT_EQ(Reader.ReadLine(), "\xC3\xA9");
    EXPECT_EQ(Reader.Position(), 8); // one character, though two bytes in memory
    EXPECT_TRUE(Reader.Eof());

    // Long UTF-8 lines: plain runs, a two-byte character and one outside the basic plane (two
    // units) after them, each line counting 2 more for its break whatever the break.
    WriteBytes(Name, "abcdefghijklmnop\xC3\xA9\xF0\x9F\x98\x80qrstuvwxyz\nabcdefgh\r\xC3\xA9\r\n");
    TTextFileReader Utf8(Name, 65001);
    Utf8.ReadLine();
    // The first line has 16 letters, 1 unit for the two-byte character, 2 for the four-byte one,
    // 10 more letters and 2 for its bare LF, giving 31.
    EXPECT_EQ(Utf8.Position(), 16 + 1 + 2 + 10 + 2);
    Utf8.ReadLine();
    Utf8.ReadLine();
    // The second line adds 8 letters and 2 for its bare CR. The third adds 1 character and 2 for
    // CR LF, giving 44, which is less than the file's byte count.
    EXPECT_EQ(Utf8.Position(), 31 + 10 + 3);
    EXPECT_TRUE(Utf8.Eof());
}

TEST(TTextFileReader, MissingFileRaisesOpenError)
{
    TTempFolder Dir;
    const std::string Name = Dir / "none.csv";
    // Only the prefix up to the quoted name and ". " is pinned. Whatever reason text follows is
    // left free.
    EXPECT_THAT([&] { TTextFileReader Reader(Name, 1252); },
                ThrowsMessage<EFOpenError>(StartsWith("Cannot open file \"" + Name + "\". ")));
}

// Each case writes one line, closes the writer and compares the raw bytes. A mark appears only
// under 65001. A character the code page lacks becomes a single '?', whatever its UTF-8 length,
// and so does an invalid byte. CR LF is appended while breaks inside the text are written
// unchanged.
TEST(TTextFileWriter, BytesByCodePageAndMark)
{
    struct TCase
    {
        const char* What;
        std::uint16_t CodePage;
        bool BOM;
        std::string Text;
        std::string Bytes;
    };
    const std::vector<TCase> Cases = {
        {"UTF-8 with mark", 65001, true, "\xC3\xA9", "\xEF\xBB\xBF\xC3\xA9\r\n"},
        {"UTF-8 without mark", 65001, false, "\xC3\xA9", "\xC3\xA9\r\n"},
        {"mark ignored in 1252", 1252, true, "\xC3\xA9", "\xE9\r\n"},
        {"empty line", 1252, false, "", "\r\n"},
        {"euro sign in 1252", 1252, false, "\xE2\x82\xAC", "\x80\r\n"},
        {"unrepresentable in 1252", 1252, false, "a\xC4\x80z\xE4\xB8\xAD", "a?z?\r\n"},
        {"4-byte character in 1252", 1252, false, "\xF0\x9F\x98\x80", "?\r\n"},
        {"invalid UTF-8 byte in 1252", 1252, false, "a\xFFz", "a?z\r\n"},
        {"Cyrillic in 1251", 1251, false, "\xD0\x96", "\xC6\r\n"},
        {"Latin 2 in 1250", 1250, false, "\xC5\x91", "\xF5\r\n"},
        {"no translation of breaks inside", 1252, false, "a\nb\r", "a\nb\r\r\n"},
    };
    TTempFolder Dir;
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        const std::string Name = Dir / "out.txt";
        {
            // The writer lives in its own block, so it is destroyed before the file is read back.
            TTextFileWriter Writer(Name, Case.CodePage, Case.BOM);
            Writer.writeln(Case.Text);
            Writer.Close();
        }
        EXPECT_EQ(ReadBytes(Name), Case.Bytes);
    }
}

// Output stays buffered until the writer is destroyed, even without Close. An empty write adds
// nothing to it.
TEST(TTextFileWriter, OutputIsCompleteAfterDestruction)
{
    TTempFolder Dir;
    const std::string Name = Dir / "out.txt";
    {
        TTextFileWriter Writer(Name, 1252, false);
        Writer.write("a");
        Writer.write("");
        Writer.write("b");
        Writer.writeln("c");
        EXPECT_EQ(ReadBytes(Name), ""); // still in the window
    }
    EXPECT_EQ(ReadBytes(Name), "abc\r\n");
}

TEST(TTextFileWriter, UncreatableFileRaisesCreateError)
{
    TTempFolder Dir;
    // The parent folders do not exist, so creation fails and the message carries the system's
    // reason.
    const std::string Name = Dir / "no/such/folder.txt";
    EXPECT_THAT([&] { TTextFileWriter Writer(Name, 65001, true); },
                ThrowsMessage<EFCreateError>(
                    HasSubstr("Cannot create file \"" + Name + "\". No such file or directory")));
}

// A full disk surfaces at Close with the file and the system's reason; a write after Close names
// the file too.
TEST(TTextFileWriter, WriteFailuresNameTheFileAndWhy)
{
    TTextFileWriter Full("/dev/full", 1252, false);
    // This writeln is expected not to throw, because the line only fills the buffer. The disk-full
    // error appears when Close writes it out.
    Full.writeln("a line");
    EXPECT_THAT([&] { Full.Close(); },
                ThrowsMessage<EWriteError>(
                    StrEq("Cannot write file \"/dev/full\". No space left on device")));

    TTempFolder Dir;
    const std::string Name = Dir / "out.txt";
    // A real, writable file, so the only cause of failure is writing after Close.
    TTextFileWriter Closed(Name, 1252, false);
    Closed.Close();
    EXPECT_THAT([&] { Closed.writeln("late"); },
                ThrowsMessage<EWriteError>(
                    StrEq("Cannot write file \"" + Name + "\". It is closed already")));
}

// A non-ASCII road name survives writing in code page 1252 and reading back.
TEST(TTextFile, RoundTripOfANameIn1252)
{
    TTempFolder Dir;
    const std::string Name = Dir / "names.txt";
    const std::string RoadName = "Stra\xC3\x9F"
                                 "e \xC3\x86thelred's \xC3\x96sterv\xC3\xA4g \xE2\x82\xAC";
    {
        // The mark is requested but 1252 gets none, and the expected bytes below start without
        // one. The writer is destroyed without Close.
        TTextFileWriter Writer(Name, 1252, true);
        Writer.writeln(RoadName);
        Writer.writeln("second");
    }
    EXPECT_EQ(ReadBytes(Name), "Stra\xDF"
                               "e \xC6thelred's \xD6sterv\xE4g \x80\r\nsecond\r\n");
    // Reading under the same code page decodes each 1252 byte back to the UTF-8 text that was
    // written.
    EXPECT_THAT(ReadAllLines(Name, 1252), ElementsAreArray({RoadName, std::string("second")}));
}
} // namespace
} // namespace hexmoor
