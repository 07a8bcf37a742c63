// SPDX-License-Identifier: MIT
// The CSV writer: header and value lines as given, read back with ogrinfo; and that every text
// format writer releases its file at Close.
#include "giswriter/formats_test_util.h"
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_csv.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
using namespace formats_test;
using ::testing::HasSubstr;

// Builds a CSV writer through the factory with code page 1252 and a three-field layer of the given
// record kind. The declared count of 3 matches the three AddField calls. It is returned before any
// record is written, so the caller adds records and then calls Close.
std::unique_ptr<TGISWriter> StartCsv(const std::string& FileName, TObjectTypes Kind)
{
    auto Writer = TGISWriter::GetGISObject(gfCSV);
    Writer->FileName = FileName;
    // The ogrinfo test depends on this code page: it expects the UTF-8 name in its value line to
    // come back as a single code-page byte.
    Writer->SetCodepage(1252);
    Writer->StartHeader(3, Kind);
    Writer->AddField("ID", gfInteger, 10, 0);
    Writer->AddField("NAME", gfChar, 40, 0);
    Writer->AddField("OPEN", gfLogical, 1, 0);
    return Writer;
}

TEST(TGISWriterCSV, FactoryGivesTheCsvWriter)
{
    // The dynamic_cast yields null unless the factory's object for gfCSV is a TGISWriterCSV or
    // derives from it.
    EXPECT_NE(dynamic_cast<TGISWriterCSV*>(TGISWriter::GetGISObject(gfCSV).get()), nullptr);
}

// Header of quoted names, then each value line unchanged in the writer's code page, CR LF,
// whatever the kind of record; coordinates never appear.
TEST(TGISWriterCSV, WritesHeaderAndValueLinesVerbatim)
{
    TTempFolder Folder;
    const std::string Base = Folder / "roads";
    // A polyline layer lets one test drive AddObject with sections, AddLine and AddPoint. The
    // fixture shows all of them produce plain value lines.
    auto Writer = StartCsv(Base, otPline);
    Writer->AddObject(2, false, "1,\"Caf\xC3\xA9 Lane\",T");
    TFloatPointArrayEx First = Section({{1, 2}, {3, 4}});
    TFloatPointArrayEx Second = Section({{3, 4}, {5, 6}});
    // These sections carry coordinates that must not reach the file; only the value line of the
    // AddObject call above is written.
    Writer->AddSection(0, First);
    Writer->AddSection(1, Second);
    // A doubled quote inside a quoted value, an embedded comma and an empty last value all have to
    // pass through unchanged.
    Writer->AddLine(7, 8, 9, 10, "2,\"say \"\"hi\"\"\",F");
    Writer->AddPoint(11, 12, "3,\"a,b\",");
    Writer->AddObject(0, false, "4,\"\",Y");
    Writer->Close();

    // A byte-for-byte comparison, so the CR LF endings and the code-page conversion of the first
    // value line are checked too.
    EXPECT_EQ(ReadBytes(Base + ".csv"), ReadFixture("roads.csv"));
    EXPECT_EQ(Writer->WrittenRecords(), 0); // the value lines are copied, never parsed
}

TEST(TGISWriterCSV, TwoFieldsAndTwoRecordsGiveThreeLines)
{
    TTempFolder Folder;
    const std::string Base = Folder / "t";
    auto Writer = TGISWriter::GetGISObject(gfCSV);
    Writer->FileName = Base;
    Writer->StartHeader(2, otNone);
    Writer->AddField("A", gfChar, 5, 0);
    Writer->AddField("B", gfInteger, 5, 0);
    Writer->AddObject(0, false, "\"x\",1");
    Writer->AddObject(0, false, "\"y\",2");
    Writer->Close();
    // Two fields and two records give three lines: the quoted field names, then each value line as
    // given, every line ending in CR LF.
    EXPECT_EQ(ReadBytes(Base + ".csv"), "\"A\",\"B\"\r\n\"x\",1\r\n\"y\",2\r\n");
}

TEST(TGISWriterCSV, DropDeletesTheFile)
{
    TTempFolder Folder;
    const std::string Base = Folder / "gone";
    auto Writer = StartCsv(Base, otPoint);
    Writer->AddPoint(1, 2, "1,\"a\",T");
    // The file is already on disk while the writer is open, so this checks that Drop removes it
    // rather than never creating it.
    ASSERT_TRUE(std::filesystem::exists(Base + ".csv"));
    Writer->Drop();
    EXPECT_FALSE(std::filesystem::exists(Base + ".csv"));
}

TEST(TGISWriterCSV, RecordBeforeStartHeaderIsRefused)
{
    auto Writer = TGISWriter::GetGISObject(gfCSV);
    // Without FileName or StartHeader, both record calls throw EGISWriterError instead of writing.
    EXPECT_THROW(Writer->AddPoint(1, 2, "1"), EGISWriterError);
    EXPECT_THROW(Writer->AddLine(1, 2, 3, 4, "1"), EGISWriterError);
}

TEST(TGISWriterCSV, OgrReadsFieldsAndValues)
{
    // Without ogrinfo the test is skipped rather than failed.
    if (!HaveTool("ogrinfo --version"))
        GTEST_SKIP() << "ogrinfo is not installed";
    TTempFolder Folder;
    const std::string Base = Folder / "layer";
    auto Writer = StartCsv(Base, otPoint);
    Writer->AddPoint(0, 0, "17,\"Caf\xC3\xA9 Lane\",T");
    Writer->AddPoint(0, 0, "18,\"say \"\"hi\"\"\",F");
    Writer->Close();

    const CommandResult Info = RunCommand("ogrinfo -ro -al " + Quoted(Base + ".csv"));
    ASSERT_EQ(Info.Status, 0) << Info.Output;
    EXPECT_THAT(Info.Output, HasSubstr("Feature Count: 2"));
    // ogrinfo reports each CSV column as String, so the types passed to AddField do not reach the
    // file.
    EXPECT_THAT(Info.Output, HasSubstr("ID (String) = 17"));
    EXPECT_THAT(Info.Output, HasSubstr("NAME (String) = Caf\xE9 Lane")); // code page 1252
    EXPECT_THAT(Info.Output, HasSubstr("NAME (String) = say \"hi\""));
    EXPECT_THAT(Info.Output, HasSubstr("OPEN (String) = F"));
}

// Every file-writing format of this family has released its files once Close returns.
TEST(FormatWriters, CloseReleasesEveryFile)
{
    // Each format gets a fresh folder, so open-file counts and leftover files from one format
    // cannot affect the next.
    for (const TGISFormat Format : {gfCSV, gfKML2, gfGPX, gfGeoJSON})
    {
        TTempFolder Folder;
        auto Writer = TGISWriter::GetGISObject(Format);
        Writer->FileName = Folder / "layer";
        Writer->StartHeader(1, otPline);
        Writer->AddField("ID", gfInteger, 5, 0);
        Writer->AddLine(0, 0, 1, 1, "1");
        // While the writer is open, at least one file in the folder is held open. Streaming Format
        // names the failing format in the message.
        EXPECT_GT(hexmoor::testing::OpenFilesIn(Folder.Path()), 0) << Format;
        Writer->Close();
        EXPECT_EQ(hexmoor::testing::OpenFilesIn(Folder.Path()), 0) << Format;
        // The folder must still hold output after Close, so releasing the files does not mean
        // deleting them.
        EXPECT_FALSE(std::filesystem::is_empty(Folder.Path())) << Format;
    }
}
} // namespace
} // namespace hexmoor
