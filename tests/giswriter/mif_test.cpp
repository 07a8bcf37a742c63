// SPDX-License-Identifier: MIT
// The MIF/MID writers: headers, object forms and styles, column types, code pages and UTF-8,
// refused records, and layers read back with ogrinfo.
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_mif.h"
#include "support/kelvo_types.h"
#include "test_support/temp_folder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::string ReadBytes(const fs::path& Path)
{
    // Binary mode keeps CR LF pairs intact. A file that cannot be opened reads as an empty string,
    // so "" matches both an empty file and an absent one.
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

std::size_t OpenFileCount()
{
    // Counts the process's open descriptors through /proc, so this works only on Linux. The
    // iterator's own descriptor is counted in every call, so the difference between two calls
    // stays exact.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TFloatPointArrayEx Section(std::vector<TFloatPoint> Points)
{
    TFloatPointArrayEx Result;
    // Count is kept equal to the number of points.
    Result.Count = static_cast<std::int32_t>(Points.size());
    Result.Pnt = std::move(Points);
    return Result;
}

// One region of an outer ring and a hole, with a green brush on red and a dark pen.
void WriteStyledRegion(TGISWriter& W)
{
    // Colours are held as 0x00BBGGRR. The foreground 0x00FF00 is green and the background 0x0000FF
    // red, written out as the RGB integers 65280 and 16711680. The pen's 0x010203 becomes RGB
    // 0x030201, that is 197121.
    W.Brush = TMIBrush{2, 0x00FF00, 0x0000FF};
    W.Pen = TMIPen{1, 2, 0x010203};
    W.AddObject(2, false, "1");
    auto Outer = Section({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
    auto Hole = Section({{1, 1}, {2, 1}, {2, 2}, {1, 1}});
    // The region is written as Region 2, with each ring's point count before its points (5, then
    // 4), followed by the Brush clause and then the Pen clause.
    W.AddSection(0, Outer);
    W.AddSection(1, Hole);
}

// Runs a command and returns what it printed on standard output.
std::string RunCommand(const std::string& Command)
{
    std::string Output;
    // pclose is the deleter, so the pipe is closed and the child waited for on every return, and a
    // failed popen yields an empty string. Only standard output is read, so callers append 2>&1 to
    // see errors.
    std::unique_ptr<FILE, int (*)(FILE*)> Pipe(popen(Command.c_str(), "r"), pclose);
    if (!Pipe)
        return Output;
    std::array<char, 4096> Buffer;
    std::size_t Read = 0;
    // fread returns 0 at the end of the output or on an error, which ends the loop.
    while ((Read = fread(Buffer.data(), 1, Buffer.size(), Pipe.get())) > 0)
        Output.append(Buffer.data(), Read);
    return Output;
}

// The coordinates of every "LINESTRING (x y,x y...)" that ogrinfo printed, in order.
std::vector<std::vector<double>> LineStrings(const std::string& Output)
{
    std::vector<std::vector<double>> Result;
    const std::string Tag = "LINESTRING (";
    // Each search restarts one character after the last match, and each text stops at the first
    // ')' after the tag. For example, "LINESTRING (400000 100000,400001 100002)" has its commas
    // turned to spaces and yields {400000, 100000, 400001, 100002}.
    for (auto At = Output.find(Tag); At != std::string::npos; At = Output.find(Tag, At + 1))
    {
        const auto Start = At + Tag.size();
        std::string Text = Output.substr(Start, Output.find(')', Start) - Start);
        std::replace(Text.begin(), Text.end(), ',', ' ');
        std::istringstream In(Text);
        // The classic locale keeps '.' as the decimal point whatever the global locale is.
        In.imbue(std::locale::classic());
        Result.emplace_back(std::istream_iterator<double>(In), std::istream_iterator<double>());
    }
    return Result;
}

void ExpectCoordinates(const std::vector<double>& Actual, const std::vector<double>& Expected)
{
    // On a size mismatch ASSERT_EQ returns only from this helper; the calling test keeps running.
    ASSERT_EQ(Actual.size(), Expected.size());
    for (std::size_t i = 0; i < Expected.size(); ++i)
        EXPECT_NEAR(Actual[i], Expected[i], 1e-6) << "coordinate " << i;
}

class TGISWriterMIFTest : public ::testing::Test
{
protected:
    std::unique_ptr<TGISWriter> NewWriter(TGISFormat Format = gfMIF)
    {
        // Every writer starts in code page 1252, which the expected headers name as WindowsLatin1.
        // Tests that want another code page call SetCodepage again or use gfMIF8.
        auto Writer = TGISWriter::GetGISObject(Format);
        // Base has no extension; the writer adds .mif and .mid.
        Writer->FileName = Base;
        Writer->SetCodepage(1252);
        return Writer;
    }

    // The .mif text after the "Data" line.
    std::string Body() const
    {
        const std::string Mif = ReadBytes(Base + ".mif");
        const auto Data = Mif.find("Data\r\n");
        // 6 is the length of "Data\r\n". Without that line the whole file is returned, so a header
        // problem still shows in the comparison.
        return Data == std::string::npos ? Mif : Mif.substr(Data + 6);
    }

    // Members initialise in declaration order, so Scratch must stay above Dir and Base, which are
    // built from it.
    const test_support::TTempFolder Scratch{"mif"};
    const fs::path Dir = Scratch.Path();
    const std::string Base = (Dir / "layer").string();
};

TEST_F(TGISWriterMIFTest, WritesTheBritishNationalGridHeaderOfSeventeenFields)
{
    auto Writer = NewWriter();
    Writer->CoordSys = CoordSysBNG;
    Writer->StartHeader(17, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddField("TOID", gfDecimal, 16, 0);
    Writer->AddField("TOIDsplit", gfChar, 19, 0);
    Writer->AddField("Attribute", gfSmallInt, 0, 0);
    Writer->AddField("ZlevelFrom", gfSmallInt, 0, 0);
    Writer->AddField("ZlevelTo", gfSmallInt, 0, 0);
    Writer->AddField("descriptiveTerm", gfChar, 40, 0);
    Writer->AddField("natureOfRoad", gfChar, 40, 0);
    Writer->AddField("Version", gfSmallInt, 0, 0);
    Writer->AddField("RoadName", gfChar, 96, 0);
    Writer->AddField("DftNumber", gfChar, 5, 0);
    Writer->AddField("Trunk", gfLogical, 0, 0);
    Writer->AddField("Primary", gfLogical, 0, 0);
    Writer->AddField("Oneway", gfSmallInt, 0, 0);
    Writer->AddField("maxHeight", gfSmallInt, 0, 0);
    Writer->AddField("RF_result", gfDecimal, 11, 3);
    Writer->AddField("AvoidPattern", gfSmallInt, 0, 0);
    Writer->Close();
    // The whole header is compared byte for byte with a golden file, and its 17 columns come from
    // the 17 AddField calls above.
    EXPECT_EQ(ReadBytes(Base + ".mif"),
              ReadBytes(fs::path(HEXMOOR_TEST_DATA) / "giswriter" / "itn17_header.mif"));
    // No record was sent, so the .mid holds nothing.
    EXPECT_EQ(ReadBytes(Base + ".mid"), "");
}

TEST_F(TGISWriterMIFTest, WritesATwoPartPolylineWithItsPen)
{
    auto Writer = NewWriter();
    Writer->Pen = TMIPen{2, 2, 0x0000FF}; // red, held as 0x00BBGGRR
    Writer->StartHeader(1, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddObject(2, false, "1");
    auto First = Section({{0, 0}, {1, 1}});
    auto Second = Section({{1, 1}, {2, 0}});
    Writer->AddSection(0, First);
    Writer->AddSection(1, Second);
    Writer->Close();
    const fs::path Golden = fs::path(HEXMOOR_TEST_DATA) / "giswriter";
    EXPECT_EQ(ReadBytes(Base + ".mif"), ReadBytes(Golden / "pline_multiple.mif"));
    EXPECT_EQ(ReadBytes(Base + ".mid"), ReadBytes(Golden / "pline_multiple.mid"));
    // Two sections still make one record.
    EXPECT_EQ(Writer->WrittenRecords(), 1);
}

struct ObjectCase
{
    const char* Name;
    TObjectTypes Kind;
    // Holds the writer calls made between the header and Close. Mif is compared with Body, Mid
    // with the whole .mid file, and Records with WrittenRecords.
    std::function<void(TGISWriter&)> Write;
    std::string Mif; // after the "Data" line
    std::string Mid;
    std::int32_t Records;
};

TEST_F(TGISWriterMIFTest, WritesEachObjectForm)
{
    const std::vector<ObjectCase> Cases = {
        {"two-point polyline becomes a Line", otPline,
         [](TGISWriter& W)
         {
             W.AddObject(1, false, "1");
             // A single part of two points is written as a Line rather than a Pline, with numbers
             // in their shortest form.
             auto S = Section({{0, 0}, {1.5, -2.25}});
             W.AddSection(0, S);
         },
         "Line 0 0 1.5 -2.25\r\n", "1\r\n", 1},
        {"one-part polyline", otPline,
         [](TGISWriter& W)
         {
             W.AddObject(1, false, "1");
             // Three points make a Pline, with the point count first and then one line per point;
             // 651234.567 keeps all its decimals.
             auto S = Section({{651234.567, 312345.1}, {1, 1}, {2, 0}});
             W.AddSection(0, S);
         },
         "Pline 3\r\n651234.567 312345.1\r\n1 1\r\n2 0\r\n", "1\r\n", 1},
        {"object without geometry", otPline, [](TGISWriter& W) { W.AddObject(0, false, "7"); },
         "None\r\n", "7\r\n", 1},
        {"default pen writes no clause", otPline, [](TGISWriter& W) { W.AddLine(1, 2, 3, 4, "1"); },
         "Line 1 2 3 4\r\n", "1\r\n", 1},
        {"AddLine with a pen", otPline,
         [](TGISWriter& W)
         {
             // 0xFF0000 is blue in 0x00BBGGRR, so the clause carries the RGB integer 255 on an
             // indented line after its object.
             W.Pen = TMIPen{1, 2, 0xFF0000};
             W.AddLine2({1, 2}, {3, 4}, "1");
         },
         "Line 1 2 3 4\r\n    Pen(1,2,255)\r\n", "1\r\n", 1},
        {"CompactMIF drops every clause", otPline,
         [](TGISWriter& W)
         {
             W.Pen = TMIPen{3, 2, 0xFF0000};
             // With CompactMIF set, neither the Line nor the Pline gets its pen clause.
             W.CompactMIF = true;
             W.AddLine(1, 2, 3, 4, "1");
             W.AddObject(1, false, "2");
             auto S = Section({{0, 0}, {1, 1}, {2, 2}});
             W.AddSection(0, S);
         },
         "Line 1 2 3 4\r\nPline 3\r\n0 0\r\n1 1\r\n2 2\r\n", "1\r\n2\r\n", 2},
        {"AddPoint outside a point layer writes nothing", otPline,
         [](TGISWriter& W) { W.AddPoint(1, 2, "1"); }, "", "", 0},
        {"region with brush and pen", otRegion, WriteStyledRegion,
         "Region 2\r\n5\r\n0 0\r\n4 0\r\n4 4\r\n0 4\r\n0 0\r\n4\r\n1 1\r\n2 1\r\n2 2\r\n1 1\r\n"
         "    Brush(2,65280,16711680)\r\n    Pen(1,2,197121)\r\n",
         "1\r\n", 1},
        {"point with a symbol", otPoint,
         [](TGISWriter& W)
         {
             // The first point is written before any symbol is set and gets no clause. Only the
             // second carries Symbol, with 0x0000FF written as 16711680.
             W.AddPoint(-0.5, 51.25, "1");
             W.Symbol = TMISymbol{35, 0x0000FF, 10};
             W.AddPoint2({1, 2}, "2");
             // A line on a point layer writes nothing, which leaves two records.
             W.AddLine(0, 0, 1, 1, "3");
         },
         "Point -0.5 51.25\r\nPoint 1 2\r\n    Symbol(35,16711680,10)\r\n", "1\r\n2\r\n", 2},
        {"point object sent as a section", otPoint,
         [](TGISWriter& W)
         {
             // On a point layer, a one-point section gives a Point.
             W.AddObject(1, false, "1");
             auto S = Section({{3, 4}});
             W.AddSection(0, S);
         },
         "Point 3 4\r\n", "1\r\n", 1},
        {"attribute table", otNone,
         [](TGISWriter& W)
         {
             // A layer without geometry writes None for every object and ignores the section's
             // points.
             W.AddObject(0, false, "1");
             W.AddObject(1, false, "2");
             auto S = Section({{3, 4}, {5, 6}});
             W.AddSection(0, S);
         },
         "None\r\nNone\r\n", "1\r\n2\r\n", 2},
    };
    // Each case opens a new writer on the same Base, which replaces the previous files;
    // SCOPED_TRACE names the case in any failure.
    for (const ObjectCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        auto Writer = NewWriter();
        Writer->StartHeader(1, Case.Kind);
        Writer->AddField("ID", gfInteger, 0, 0);
        Case.Write(*Writer);
        Writer->Close();
        EXPECT_EQ(Body(), Case.Mif);
        EXPECT_EQ(ReadBytes(Base + ".mid"), Case.Mid);
        EXPECT_EQ(Writer->WrittenRecords(), Case.Records);
    }
}

TEST_F(TGISWriterMIFTest, AttributeTablesHaveNoCoordinateSystemLine)
{
    auto Writer = NewWriter();
    Writer->StartHeader(1, otNone);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->Close();
    // Unlike the geometry layers, this header has no CoordSys line between Delimiter and Columns.
    EXPECT_EQ(ReadBytes(Base + ".mif"), "Version 300\r\nCharSet \"WindowsLatin1\"\r\nDelimiter "
                                        "\",\"\r\nColumns 1\r\n  ID Integer\r\nData\r\n");
}

struct ColumnCase
{
    TGISField Field;
    std::uint8_t Width;
    std::uint8_t Decimals;
    const char* Line;
    std::int32_t Version;
};

TEST_F(TGISWriterMIFTest, WritesColumnTypesAndTheVersionTheyNeed)
{
    // A Char width over 254 is written as 254, and Time, DateTime and LargeInt raise the header's
    // Version from 300 to 900. Each case has a single column, so the version depends on that
    // column alone.
    const std::vector<ColumnCase> Cases = {
        {gfChar, 255, 0, "  Name Char(254)", 300},
        {gfChar, 10, 0, "  Name Char(10)", 300},
        {gfInteger, 0, 0, "  Name Integer", 300},
        {gfSmallInt, 0, 0, "  Name Smallint", 300},
        {gfDecimal, 8, 2, "  Name Decimal(8,2)", 300},
        {gfFloat, 0, 0, "  Name Float", 300},
        {gfDate, 0, 0, "  Name Date", 300},
        {gfLogical, 0, 0, "  Name Logical", 300},
        {gfTime, 0, 0, "  Name Time", 900},
        {gfDateTime, 0, 0, "  Name DateTime", 900},
        {gfInt64, 0, 0, "  Name LargeInt", 900},
    };
    for (const ColumnCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Line);
        auto Writer = NewWriter();
        Writer->StartHeader(1, otPline);
        Writer->AddField("Name", Case.Field, Case.Width, Case.Decimals);
        Writer->Close();
        const std::string Mif = ReadBytes(Base + ".mif");
        // The Version line opens the file, and the column line must sit between Columns 1 and
        // Data.
        EXPECT_THAT(Mif, ::testing::StartsWith("Version " + std::to_string(Case.Version) + "\r\n"));
        EXPECT_THAT(Mif, HasSubstr("\r\nColumns 1\r\n" + std::string(Case.Line) + "\r\nData\r\n"));
    }
}

// In UTF-8 a Char width counts bytes: a text longer than its field is cut at a character
// boundary (a quote kept doubled), every other value and every line that fits stays as sent.
// In Windows-1252 the writer counts the characters it replaced.
TEST_F(TGISWriterMIFTest, Utf8TextsAreCutAtACharacterBoundaryAndReplacementsCounted)
{
    const std::string Fits = "\"T\xC5\xB7\",2.5,1";
    // The Name content is a, a quote sent doubled, then two two-byte sequences. The value 007 is
    // sent as is.
    const std::string TooLong = "\"a\"\"\xC5\xB5\xC5\xB5\",007,2";
    const struct
    {
        std::uint16_t CodePage;
        std::string Mid;
        std::int64_t Replaced;
    } Rows[] = {
        // 6 bytes in a field of 5: a, ", one w
        {65001, Fits + "\r\n\"a\"\"\xC5\xB5\",007,2\r\n", 0},
        {1252, "\"T?\",2.5,1\r\n\"a\"\"??\",007,2\r\n", 3},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.CodePage);
        auto Writer = NewWriter();
        Writer->SetCodepage(Row.CodePage);
        // Codepage() reports the value just set.
        EXPECT_EQ(Writer->Codepage(), Row.CodePage);
        Writer->StartHeader(3, otNone);
        // Only Name has a width to respect; the Decimal and Integer values come through as sent,
        // as 007 and 2.5 show.
        Writer->AddField("Name", gfChar, 5, 0);
        Writer->AddField("Width", gfDecimal, 4, 1);
        Writer->AddField("Code", gfInteger, 0, 0);
        Writer->AddObject(0, false, Fits);
        Writer->AddObject(0, false, TooLong);
        Writer->Close();
        EXPECT_EQ(ReadBytes(Base + ".mid"), Row.Mid);
        EXPECT_EQ(Writer->ReplacedCharacters(), Row.Replaced);
        // The header's CharSet line follows the code page.
        EXPECT_THAT(ReadBytes(Base + ".mif"),
                    HasSubstr(Row.CodePage == 65001 ? "CharSet \"UTF-8\"" : "WindowsLatin1"));
    }
}

TEST_F(TGISWriterMIFTest, Utf8WriterUsesVersion1520AndByteOrderMarks)
{
    // gfMIF8 ends up reporting code page 65001 even though NewWriter set 1252.
    auto Writer = NewWriter(gfMIF8);
    Writer->StartHeader(1, otPline);
    Writer->AddField("Name", gfChar, 20, 0);
    // The literal is split so that the e is not read as part of the \x9F escape.
    Writer->AddObject(0, false,
                      "\"Stra\xC3\x9F"
                      "e\"");
    Writer->Close();
    EXPECT_EQ(Writer->Codepage(), 65001);
    // Both files start with the UTF-8 byte order mark EF BB BF. With no CoordSys set, the header
    // carries the default Earth projection line, and the record without geometry writes None.
    EXPECT_EQ(ReadBytes(Base + ".mif"), "\xEF\xBB\xBFVersion 1520\r\nCharSet \"UTF-8\"\r\n"
                                        "Delimiter \",\"\r\nCoordSys Earth Projection 1, 104\r\n"
                                        "Columns 1\r\n  Name Char(20)\r\nData\r\nNone\r\n");
    EXPECT_EQ(ReadBytes(Base + ".mid"), "\xEF\xBB\xBF\"Stra\xC3\x9F"
                                        "e\"\r\n");
}

TEST_F(TGISWriterMIFTest, WritesTextInTheLayersCodePage)
{
    auto Writer = NewWriter();
    Writer->StartHeader(1, otPline);
    // The field name is converted as well: its two-byte sequence becomes one byte in the header.
    Writer->AddField("Stra\xC3\x9F"
                     "e",
                     gfChar, 20, 0);
    Writer->AddObject(0, false, "\"Caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD\"");
    Writer->Close();
    EXPECT_THAT(ReadBytes(Base + ".mif"), HasSubstr("  Stra\xDF"
                                                    "e Char(20)\r\n"));
    // Euro sign is 0x80 in 1252; a character 1252 cannot hold becomes "?".
    EXPECT_EQ(ReadBytes(Base + ".mid"), "\"Caf\xE9 \x80 ?\"\r\n");
}

TEST_F(TGISWriterMIFTest, RejectsRecordsBeforeTheLastFieldWithoutCreatingFiles)
{
    auto Writer = NewWriter();
    Writer->StartHeader(2, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    const std::string Message =
        "Record sent before the last field was declared. Fields declared = 1, NumFields = 2";
    EXPECT_THAT([&] { Writer->AddObject(0, false, "1,2"); },
                ThrowsMessage<EGISWriterError>(StrEq(Message)));
    EXPECT_THAT([&] { Writer->AddLine(0, 0, 1, 1, "1,2"); },
                ThrowsMessage<EGISWriterError>(StrEq(Message)));
    EXPECT_THAT([&] { Writer->WriteObject(0, "1,2"); },
                ThrowsMessage<EGISWriterError>(StrEq(Message)));
    // No file exists after the refusals, so the files are created only once the last field is
    // declared.
    EXPECT_FALSE(fs::exists(Base + ".mif"));
    EXPECT_FALSE(fs::exists(Base + ".mid"));
    EXPECT_EQ(Writer->WrittenRecords(), 0);

    // This uses the same Base, but the first writer never created files, so the check below still
    // tests this writer alone.
    auto PointLayer = NewWriter();
    PointLayer->StartHeader(2, otPoint);
    // No field has been declared on the point layer, so the message reports 0.
    EXPECT_THAT([&] { PointLayer->AddPoint(0, 0, "1,2"); },
                ThrowsMessage<EGISWriterError>(
                    StrEq("Record sent before the last field was declared. Fields declared = 0, "
                          "NumFields = 2")));
    EXPECT_FALSE(fs::exists(Base + ".mif"));
}

TEST_F(TGISWriterMIFTest, RejectsARecordWhileTheLastObjectLacksSections)
{
    auto Writer = NewWriter();
    Writer->StartHeader(1, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddObject(2, false, "1");
    auto Line = Section({{0, 0}, {1, 1}});
    Writer->AddSection(0, Line);
    // The counts refer to the previous object: two parts announced, one section received.
    const std::string Message = "Record sent before the previous object received all its "
                                "sections. NumParts = 2, sections written = 1";
    EXPECT_THAT([&] { Writer->AddLine(0, 0, 1, 1, "2"); },
                ThrowsMessage<EGISWriterError>(StrEq(Message)));
    EXPECT_THAT([&] { Writer->WriteObject(1, "2"); },
                ThrowsMessage<EGISWriterError>(StrEq(Message)));
    // Close still writes the first object's record, so the .mid holds only that record.
    Writer->Close();
    EXPECT_EQ(ReadBytes(Base + ".mid"), "1\r\n");
}

TEST_F(TGISWriterMIFTest, RejectsRecordsOfALayerWithoutFields)
{
    auto Writer = NewWriter();
    Writer->StartHeader(0, otPline);
    // A layer with zero fields is refused at its first record, again before any file is created.
    EXPECT_THAT([&] { Writer->AddObject(0, false, ""); },
                ThrowsMessage<EGISWriterError>(
                    StrEq("A MIF/MID layer needs at least one field before its first record")));
    EXPECT_FALSE(fs::exists(Base + ".mif"));
}

TEST_F(TGISWriterMIFTest, RejectsRecordsAfterClose)
{
    auto Writer = NewWriter();
    Writer->StartHeader(1, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->Close();
    // Records after Close are refused. The body after Data stays empty because no record got
    // through.
    Writer->Close(); // a second Close does nothing
    EXPECT_THROW(Writer->AddObject(0, false, "1"), EGISWriterError);
    EXPECT_THROW(Writer->AddLine(0, 0, 1, 1, "1"), EGISWriterError);
    EXPECT_EQ(Body(), "");
}

TEST_F(TGISWriterMIFTest, CloseReleasesBothFiles)
{
    const std::size_t Before = OpenFileCount();
    auto Writer = NewWriter();
    Writer->StartHeader(1, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddLine(0, 0, 1, 1, "1");
    // After the first record, both the .mif and the .mid are open, two descriptors more than
    // before.
    EXPECT_EQ(OpenFileCount(), Before + 2);
    Writer->Close();
    EXPECT_EQ(OpenFileCount(), Before);
}

TEST_F(TGISWriterMIFTest, DropDeletesBothFiles)
{
    auto Writer = NewWriter();
    Writer->StartHeader(1, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddLine(0, 0, 1, 1, "1");
    // Drop after a written record removes both files.
    Writer->Drop();
    EXPECT_FALSE(fs::exists(Base + ".mif"));
    EXPECT_FALSE(fs::exists(Base + ".mid"));
}

TEST_F(TGISWriterMIFTest, CreationFailureNamesTheFile)
{
    auto Writer = NewWriter();
    // The folder does not exist, so creating the .mif fails.
    Writer->FileName = (Dir / "missing-folder" / "layer").string();
    Writer->StartHeader(1, otPline);
    try
    {
        // With a single field, declaring it is what creates the files, so the error comes from
        // AddField and names the .mif path.
        Writer->AddField("ID", gfInteger, 0, 0);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::exception& Error)
    {
        // A substring check keeps the test independent of the temporary folder's location.
        EXPECT_THAT(Error.what(), HasSubstr("missing-folder/layer.mif"));
    }
}

// GDAL reads the layer independently: record count, field names, the decoded 1252 text and
// the coordinates.
TEST_F(TGISWriterMIFTest, GdalReadsAPolylineLayerInCodePage1252)
{
    auto Writer = NewWriter();
    Writer->CoordSys = CoordSysBNG;
    Writer->StartHeader(3, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddField("RoadName", gfChar, 96, 0);
    Writer->AddField("Length", gfDecimal, 11, 3);
    // Raw strings keep the quotes unescaped, while the non-ASCII bytes need ordinary literals with
    // escapes. The writer stores the text in 1252.
    Writer->AddObject(1, false,
                      R"(1,"Caf)"
                      "\xC3\xA9"
                      R"( Stra)"
                      "\xC3\x9F"
                      R"(e",12.5)");
    auto Road = Section({{530000.5, 180000.25}, {530010, 180005}, {530020.75, 180001}});
    Writer->AddSection(0, Road);
    // Each doubled quote inside the quoted value stands for one quote, so the value reads back as
    // Quay "A".
    Writer->AddLine(400000, 100000, 400001, 100002, R"(2,"Quay ""A""",0.125)");
    Writer->Close();

    // 2>&1 adds GDAL's error messages to the output checked below, and the single quotes pass the
    // path to the shell as one word.
    const std::string Output = RunCommand("ogrinfo -ro -al '" + Base + ".mif' 2>&1");
    EXPECT_THAT(Output, HasSubstr("Feature Count: 2"));
    EXPECT_THAT(Output, HasSubstr("ID: Integer"));
    EXPECT_THAT(Output, HasSubstr("RoadName: String (96.0)"));
    EXPECT_THAT(Output, HasSubstr("Length: Real (11.3)"));
    // GDAL decodes the 1252 bytes back to UTF-8, so the output matches the original literal.
    EXPECT_THAT(Output, HasSubstr("RoadName (String) = Caf\xC3\xA9 Stra\xC3\x9F"
                                  "e"));
    // Decimal(11,3) makes 12.5 read back as 12.500.
    EXPECT_THAT(Output, HasSubstr("Length (Real) = 12.500"));
    EXPECT_THAT(Output, HasSubstr("RoadName (String) = Quay \"A\""));
    EXPECT_THAT(Output, HasSubstr("Length (Real) = 0.125"));
    EXPECT_THAT(Output, HasSubstr("Ordnance Survey of Great Britain 1936"));
    const std::vector<std::vector<double>> Lines = LineStrings(Output);
    // Both records are single-part, which gives exactly two LINESTRINGs.
    ASSERT_EQ(Lines.size(), 2u);
    ExpectCoordinates(Lines[0], {530000.5, 180000.25, 530010, 180005, 530020.75, 180001});
    ExpectCoordinates(Lines[1], {400000, 100000, 400001, 100002});
}

struct ReopenCase
{
    const char* Name;
    TObjectTypes Kind;
    std::function<void(TGISWriter&)> Write;
    std::vector<std::string> Expected; // pieces of the ogrinfo output
};

// Every object form and style clause is read back by GDAL as the geometry and colours meant.
TEST_F(TGISWriterMIFTest, GdalReadsEveryObjectKindWithItsStyle)
{
    const std::vector<ReopenCase> Cases = {
        {"polylines",
         otPline,
         [](TGISWriter& W)
         {
             // 0x0000FF is red in 0x00BBGGRR, so it reads back as c:#ff0000, and the two-part
             // object becomes a MULTILINESTRING.
             W.Pen = TMIPen{2, 2, 0x0000FF};
             W.AddObject(2, false, "1");
             auto A = Section({{0, 0}, {1, 1}});
             auto B = Section({{1, 1}, {2, 0}});
             W.AddSection(0, A);
             W.AddSection(1, B);
             W.AddLine(5, 5, 6, 6, "2");
             // A record without geometry is still a feature, found here by its ID.
             W.AddObject(0, false, "3");
         },
         {"Feature Count: 3", "MULTILINESTRING ((0 0,1 1),(1 1,2 0))", "LINESTRING (5 5,6 6)",
          "c:#ff0000", "ID (Integer) = 3"}},
        {"regions",
         otRegion,
         WriteStyledRegion,
         {"Feature Count: 1", "POLYGON ((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))",
          "BRUSH(fc:#00ff00,bc:#ff0000", "PEN(w:1px,c:#030201"}},
        {"points",
         otPoint,
         [](TGISWriter& W)
         {
             // The symbol colour 0x0000FF reads back as c:#ff0000, and the size 10 as s:10pt.
             W.Symbol = TMISymbol{35, 0x0000FF, 10};
             W.AddPoint(1, 2, "1");
             W.AddPoint(-3, 4, "2");
         },
         {"Feature Count: 2", "POINT (1 2)", "POINT (-3 4)", "SYMBOL(a:0,c:#ff0000,s:10pt"}},
    };
    for (const ReopenCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        auto Writer = NewWriter();
        Writer->StartHeader(1, Case.Kind);
        Writer->AddField("ID", gfInteger, 0, 0);
        Case.Write(*Writer);
        Writer->Close();
        // Each case's files replace the last ones before ogrinfo reads them, and every expected
        // piece may appear anywhere in the output.
        const std::string Output = RunCommand("ogrinfo -ro -al '" + Base + ".mif' 2>&1");
        for (const std::string& Piece : Case.Expected)
            EXPECT_THAT(Output, HasSubstr(Piece));
    }
}
} // namespace
} // namespace hexmoor
