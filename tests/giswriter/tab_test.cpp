// SPDX-License-Identifier: MIT
// The mitab TAB writer: what it sends to the mitab API (through a recording stand-in of the
// library), the library probe, and real tables written through GDAL's MapInfo driver and read
// back with ogrinfo.
#include "giswriter/formats_test_util.h"
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_tab.h"
#include "giswriter/mapinfo_libraries.h"
#include "giswriter/mitab_gdal/buffered_vsi_files.h"

#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace hexmoor
{
namespace
{
using formats_test::Section;
using formats_test::Square;
using test_support::TTempFolder;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::Quoted;
using testing::RunCommand;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// ---------------------------------------------------------------------------------------------
// The recording stand-in

// The stand-in's entry points plus its call log.
class FakeMitab
{
public:
    explicit FakeMitab(const char* Path = FAKE_MITAB)
    {
        EXPECT_EQ(ProbeMitabLibrary(Path, FLibrary), LibraryUsable);
        void* Module = ::dlopen(Path, RTLD_NOW | RTLD_LOCAL); // the probe's handle, shared
        FCalls = reinterpret_cast<const char* (*)()>(::dlsym(Module, "fake_mitab_calls"));
        reinterpret_cast<void (*)()>(::dlsym(Module, "fake_mitab_reset"))();
    }

    const TMitabLibrary& Library() const { return FLibrary; }

    // Splits the log text at its newlines into one entry per call, in the order the calls were
    // made.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> Lines;
        std::istringstream Text(FCalls());
        for (std::string Line; std::getline(Text, Line);)
            Lines.push_back(Line);
        return Lines;
    }

    // The calls whose line begins with Prefix.
    std::vector<std::string> Calls(const std::string& Prefix) const
    {
        std::vector<std::string> Lines;
        for (const std::string& Line : Calls())
            if (Line.rfind(Prefix, 0) == 0)
                Lines.push_back(Line);
        return Lines;
    }

private:
    // Filled by ProbeMitabLibrary in the constructor; the writer built on Library() calls through
    // these entry points, which is what puts lines into the log.
    TMitabLibrary FLibrary;
    const char* (*FCalls)() = nullptr;
};

// A writer on the stand-in with a layer of Fields started.
struct FakeLayer
{
    // Declared before Writer on purpose: members are built in declaration order, and Writer's
    // initializer reads Fake.Library().
    FakeMitab Fake;
    TGISWriterMITAB Writer{Fake.Library()};

    // FileName, CoordSys and codepage are set before StartHeader because StartHeader is what
    // issues "create" and "set_charset", whose logged arguments carry them; each field then
    // becomes one add_field call.
    FakeLayer(TObjectTypes Kind, std::vector<TFieldInfo> Fields,
              std::string_view CoordSys = CoordSysBNG)
    {
        Writer.FileName = "/nowhere/highways";
        Writer.CoordSys = CoordSys;
        Writer.SetCodepage(1252);
        Writer.StartHeader(static_cast<std::int32_t>(Fields.size()), Kind);
        for (const TFieldInfo& Field : Fields)
            Writer.AddField(Field.Name, Field.FieldType, Field.Width, Field.decimals);
    }
};

TEST(TGISWriterMITAB, ProbeStatusesOfTheLibraryAndWhy)
{
    TTempFolder Folder;
    // Constructing the temporary ofstream leaves a zero-byte file, which the loader rejects as too
    // short.
    const std::string Empty = Folder / "empty.so";
    std::ofstream{Empty};
    // Each row pairs a path with the status and reason the probe must give; unusable paths must
    // also leave Library.create null, and a usable one must leave the reason empty.
    const struct
    {
        std::string Path;
        std::int32_t Status;
        std::string Reason; // the loader's own text, without the path
    } Rows[] = {
        {"/nonexistent/libhexmoor_mitab.so", LibraryNotLoaded,
         "cannot open shared object file: No such file or directory"},
        {Empty, LibraryNotLoaded, "file too short"},
        {Folder.Folder(), LibraryNotLoaded, "cannot read file data: Is a directory"},
        {"", LibraryNotLoaded, "the path is empty"},
        {FAKE_MITAB_INCOMPLETE, LibraryEntryMissing, "undefined symbol: mitab_c_getlibversion"},
        {FAKE_MITAB_OLD, LibraryUnusable, "it is mitab 1.6.0, not 1.7.0"},
        {FAKE_MITAB, LibraryUsable, ""},
        {MITAB_MODULE, LibraryUsable, ""},
    };
    for (const auto& Row : Rows)
    {
        TMitabLibrary Library;
        std::string Reason;
        EXPECT_EQ(ProbeMitabLibrary(Row.Path, Library, &Reason), Row.Status) << Row.Path;
        EXPECT_EQ(Library.create != nullptr, Row.Status == LibraryUsable) << Row.Path;
        EXPECT_EQ(Reason, Row.Reason) << Row.Path;
    }
}

TEST(TGISWriterMITAB, BoundsOfTheCoordinateSystemGoToCreate)
{
    {
        // The four numbers after the bracket follow north, south, east, west: the third block's
        // Bounds (-180,-90) (180,90) goes out as 90 -90 180 -180. The bracketed text is the
        // coordinate system with its Bounds clause cut off, keeping the space before it.
        FakeLayer Layer(otPline, {{gfInteger, 0, 0, "ID"}});
        EXPECT_THAT(Layer.Fake.Calls(),
                    ElementsAre("create highways.tab tab [CoordSys Earth Projection 8, 79, \"m\", "
                                "-2, 49, 0.9996012717, 400000, -100000 ] 1900000 -100000 2000000 0",
                                "set_charset WindowsLatin1", "add_field ID 2 0 0 0 0"));
    }
    {
        // A coordinate system with no Bounds clause sends zeros for all four limits.
        FakeLayer Layer(otPline, {{gfInteger, 0, 0, "ID"}}, CoordSysWGS84);
        EXPECT_THAT(
            Layer.Fake.Calls("create"),
            ElementsAre("create highways.tab tab [CoordSys Earth Projection 1, 104] 0 0 0 0"));
    }
    {
        // The word is found in any letter case; the numbers may be spaced freely.
        FakeLayer Layer(otPline, {{gfInteger, 0, 0, "ID"}},
                        "CoordSys Earth Projection 1, 104 bounds(-180,-90 ) ( 180 , 90)");
        EXPECT_THAT(
            Layer.Fake.Calls("create"),
            ElementsAre("create highways.tab tab [CoordSys Earth Projection 1, 104 ] 90 -90 "
                        "180 -180"));
    }
}

TEST(TGISWriterMITAB, FieldTypeCodesAndWidths)
{
    // Each field type maps to its own code, 1 to 9 in the order listed; Decimal keeps width 11 and
    // 3 decimals, the others send width 0.
    FakeLayer Layer(otNone, {{gfChar, 255, 0, "Name"},
                             {gfInteger, 0, 0, "I"},
                             {gfSmallInt, 0, 0, "S"},
                             {gfDecimal, 11, 3, "D"},
                             {gfFloat, 0, 0, "F"},
                             {gfDate, 0, 0, "Day"},
                             {gfLogical, 0, 0, "L"},
                             {gfTime, 0, 0, "T"},
                             {gfDateTime, 0, 0, "DT"}});
    EXPECT_THAT(
        Layer.Fake.Calls("add_field"),
        ElementsAre("add_field Name 1 254 0 0 0", "add_field I 2 0 0 0 0", "add_field S 3 0 0 0 0",
                    "add_field D 4 11 3 0 0", "add_field F 5 0 0 0 0", "add_field Day 6 0 0 0 0",
                    "add_field L 7 0 0 0 0", "add_field T 8 0 0 0 0", "add_field DT 9 0 0 0 0"));
    // FieldInfo counts from 1, so slot 1 is Name; its width of 255 is clipped to 254 both in the
    // add_field call and in what the writer keeps.
    EXPECT_EQ(Layer.Writer.FieldInfo()[1].Width, 254);
}

// The refusal comes before any library call, so no add_field is logged and slot 1 keeps its empty
// name.
TEST(TGISWriterMITAB, Int64FieldIsRefusedBeforeAnythingIsAdded)
{
    FakeMitab Fake;
    TGISWriterMITAB Writer(Fake.Library());
    Writer.FileName = "/nowhere/highways";
    Writer.StartHeader(2, otPline);
    EXPECT_THAT([&] { Writer.AddField("Big", gfInt64, 0, 0); },
                ThrowsMessage<EGISWriterError>(StrEq("Int64 are not supported for MITAB format")));
    EXPECT_THAT(Fake.Calls("add_field"), IsEmpty());
    EXPECT_EQ(Writer.FieldInfo()[1].Name, "");
}

TEST(TGISWriterMITAB, RecordValuesPenAndFeatureClass)
{
    FakeLayer Layer(otPline, {{gfInteger, 0, 0, "ID"},
                              {gfChar, 20, 0, "Name"},
                              {gfLogical, 0, 0, "Yes"},
                              {gfLogical, 0, 0, "No"}});
    // The colour is held as 0x00BBGGRR and goes out as RRGGBB text: 0x00332211 becomes 112233.
    Layer.Writer.Pen = TMIPen{3, 5, 0x00332211}; // stored 0x00BBGGRR
    // The record is comma-separated: the quoted text has its doubled quotes undone and its UTF-8 é
    // sent as the single Latin-1 byte E9 under codepage 1252, y becomes T and N stays N.
    Layer.Writer.AddObject(1, false, "7,\"Caf\xC3\xA9 \"\"Q\"\"\",y,N");
    auto Line = Section({{1, 2}, {3, 4}});
    // With one part declared, this single section completes the record, so the feature is written
    // and destroyed here; set_points shows the part, the vertex count and the first vertex.
    Layer.Writer.AddSection(0, Line);
    EXPECT_THAT(Layer.Fake.Calls(),
                ::testing::IsSupersetOf(
                    {"create_feature 5", "set_field 0 [7]", "set_field 1 [Caf\xE9 \"Q\"]",
                     "set_field 2 [T]", "set_field 3 [N]", "set_pen 3 5 112233",
                     "set_points 0 2 1 2", "write_feature", "destroy_feature"}));
    EXPECT_EQ(Layer.Writer.WrittenRecords(), 1);
}

TEST(TGISWriterMITAB, PenWidthsEightToTenAreNotSent)
{
    // Each width is paired with whether set_pen appears for the record; only 8, 9 and 10 leave the
    // pen unsent.
    const struct
    {
        std::int32_t Width;
        bool Sent;
    } Rows[] = {{1, true}, {7, true}, {8, false}, {9, false}, {10, false}, {11, true}, {25, true}};
    for (const auto& Row : Rows)
    {
        FakeLayer Layer(otPline, {{gfInteger, 0, 0, "ID"}});
        Layer.Writer.Pen.Width = Row.Width;
        Layer.Writer.AddObject(0, false, "1");
        EXPECT_EQ(Layer.Fake.Calls("set_pen").size(), Row.Sent ? 1u : 0u) << Row.Width;
    }
}

TEST(TGISWriterMITAB, RecordWithoutPartsIsWrittenAtOnce)
{
    FakeLayer Layer(otPline, {{gfInteger, 0, 0, "ID"}});
    // A record declared with no parts needs no AddSection, so AddObject writes it at once as
    // feature type 0.
    Layer.Writer.AddObject(0, false, "1");
    EXPECT_THAT(Layer.Fake.Calls(),
                ::testing::IsSupersetOf({"create_feature 0", "write_feature", "destroy_feature"}));
    // The second record adds exactly one write_feature, showing the first one was not written
    // again.
    Layer.Writer.AddObject(0, false, "2"); // the previous record is complete
    EXPECT_EQ(Layer.Fake.Calls("write_feature").size(), 2u);
}

TEST(TGISWriterMITAB, RegionRingsArePartsAndFurtherPolygonsNegative)
{
    FakeLayer Layer(otRegion, {{gfInteger, 0, 0, "ID"}});
    // Fore colour 0x0000FF00 and back colour 0x000000FF go out as 00ff00 and ff0000, the same byte
    // reversal as the pen.
    Layer.Writer.Brush = TMIBrush{4, 0x0000FF00, 0x000000FF};
    Layer.Writer.AddObject(4, true, "1");
    auto Outer = Square(0, 0, 10);
    auto Hole = Square(1, 1, 2);
    auto Second = Square(20, 0, 5);
    auto SecondHole = Square(21, 1, 1);
    Layer.Writer.AddSection(0, Outer);
    Layer.Writer.AddSection(1, Hole);
    // The part number passed with each ring is sent unchanged, negative sign included; each
    // Square's first vertex is its corner, and its five points close the ring.
    Layer.Writer.AddSection(-2, Second);
    Layer.Writer.AddSection(3, SecondHole);
    EXPECT_THAT(Layer.Fake.Calls("set_points"),
                ElementsAre("set_points 0 5 0 0", "set_points 1 5 1 1", "set_points -2 5 20 0",
                            "set_points 3 5 21 1"));
    EXPECT_THAT(Layer.Fake.Calls("set_brush"), ElementsAre("set_brush 00ff00 ff0000 4 1"));
    EXPECT_THAT(Layer.Fake.Calls("create_feature"), ElementsAre("create_feature 7"));
    // Four parts were declared and four sections given, so the region is written once, after the
    // last of them.
    EXPECT_EQ(Layer.Fake.Calls("write_feature").size(), 1u);
}

TEST(TGISWriterMITAB, RegionPartLimit)
{
    FakeLayer Layer(otRegion, {{gfInteger, 0, 0, "ID"}});
    // One part over the limit throws before any feature is created; exactly the limit is accepted.
    EXPECT_THAT([&] { Layer.Writer.AddObject(122501, false, "1"); },
                ThrowsMessage<EGISWriterError>(StrEq("No more than 122500 parts")));
    Layer.Writer.AddObject(122500, false, "1");
    auto Ring = Square(0, 0, 1);
    // Every ring goes out through its own set_points, and the feature is written only once, when
    // the last of the 122500 parts arrives.
    for (std::int32_t Part = 0; Part < 122500; ++Part)
        Layer.Writer.AddSection(Part, Ring);
    EXPECT_EQ(Layer.Fake.Calls("write_feature").size(), 1u);
    EXPECT_EQ(Layer.Fake.Calls("set_points").size(), 122500u);
}

TEST(TGISWriterMITAB, PointsCarryTheirSymbol)
{
    FakeLayer Layer(otPoint, {{gfInteger, 0, 0, "ID"}});
    // The symbol colour 0x000000FF goes out reversed as ff0000, after the shape number 35 and the
    // size 14.
    Layer.Writer.Symbol = TMISymbol{35, 0x000000FF, 14};
    // Each point is a complete record of its own: one feature, one set_points and one set_symbol
    // per call.
    Layer.Writer.AddPoint(5, 6, "1");
    Layer.Writer.AddPoint(7, 8, "2");
    EXPECT_THAT(Layer.Fake.Calls("create_feature"),
                ElementsAre("create_feature 1", "create_feature 1"));
    EXPECT_THAT(Layer.Fake.Calls("set_points"),
                ElementsAre("set_points 0 1 5 6", "set_points 0 1 7 8"));
    EXPECT_THAT(Layer.Fake.Calls("set_symbol"),
                ElementsAre("set_symbol 35 14 ff0000", "set_symbol 35 14 ff0000"));
    EXPECT_EQ(Layer.Writer.WrittenRecords(), 2);
}

TEST(TGISWriterMITAB, TableThatCannotBeCreatedIsAnError)
{
    TMitabLibrary Library;
    ASSERT_EQ(ProbeMitabLibrary(FAKE_MITAB_NOCREATE, Library), LibraryUsable);
    TGISWriterMITAB Writer(Library);
    Writer.FileName = "/nowhere/highways";
    // The message names the table by FileName plus ".tab" and ends with the library's own failure
    // text.
    EXPECT_THAT([&] { Writer.StartHeader(1, otPline); },
                ThrowsMessage<EGISWriterError>(StrEq(
                    "Cannot create the MapInfo table \"/nowhere/highways.tab\": fake failure")));
}

TEST(TGISWriterMITAB, TableThatCannotBeFinishedIsAnErrorWithTheSystemsReason)
{
    TMitabLibrary Library;
    ASSERT_EQ(ProbeMitabLibrary(FAKE_MITAB_NOCLOSE, Library), LibraryUsable);
    TGISWriterMITAB Writer(Library);
    Writer.FileName = "/nowhere/highways";
    Writer.StartHeader(1, otPline);
    Writer.AddField("ID", gfInteger, 0, 0);
    Writer.AddObject(0, false, "1");
    EXPECT_THAT([&] { Writer.Close(); },
                ThrowsMessage<EGISWriterError>(
                    StrEq("Cannot finish the MapInfo table \"/nowhere/highways.tab\". No space "
                          "left on device (disk full)")));
}

TEST(TGISWriterMITAB, CloseReleasesTheTableOnce)
{
    FakeLayer Layer(otPline, {{gfInteger, 0, 0, "ID"}});
    // The second Close must not reach the library again: the log holds a single close.
    Layer.Writer.Close();
    Layer.Writer.Close();
    EXPECT_THAT(Layer.Fake.Calls("close"), ElementsAre("close"));
}

// The size check shared by the TAB writers, on files of chosen sizes (sparse, so no disk is used).
class SizeCheckedTAB final : public TGISWriterTAB
{
public:
    // Points are not the subject here; the override exists only because the base class needs one.
    void AddPoint(double, double, std::string_view) override {}
    // Sets the record count and the due point the base class keeps, then measures the files
    // exactly as a real writer would.
    void Check(std::int32_t Written, std::int32_t Next)
    {
        FWrittenRecords = Written;
        NextFileCheck = Next;
        CheckFileSize();
    }
    // Exposes the record count at which the next measurement is due.
    std::int32_t Next() const { return NextFileCheckDue(); }
};

TEST(TGISWriterTAB, CheckFileSizeMeasuresTheLargestFile)
{
    // The largest of the .map, .id and .dat files decides whether the table is full, and the
    // measurement also sets the next due point.
    const struct
    {
        const char* Name;
        std::int64_t Map, Id, Dat; // -1: no such file
        std::int32_t Written, Next;
        bool NativeX;
        bool Full;
        std::int32_t NextAfter;
    } Rows[] = {
        {"no files yet", -1, -1, -1, 1, -1, false, false, 2},
        {"half way", 1000, 10, 1'073'500'000, 1000, 1000, false, false, 1500},
        {"map beyond the limit", 2'147'000'001, 10, 10, 1000, 1000, false, true, 999},
        {"beyond 32 bits", 10, 3'000'000'000, 10, 1000, 1000, false, true, 857},
        {"not due yet", 2'147'000'001, 10, 10, 999, 1000, false, false, 1000},
        {"extended table", 2'147'000'001, 10, 10, 1000, 1000, true, false, 1000},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        TTempFolder Folder;
        SizeCheckedTAB Writer;
        Writer.FileName = Folder / "t";
        Writer.SetnativeX(Row.NativeX);
        const std::pair<const char*, std::int64_t> Files[] = {
            {".map", Row.Map}, {".id", Row.Id}, {".dat", Row.Dat}};
        // Only files with a size of 0 or more are made, so the "no files yet" row leaves the
        // folder empty.
        for (const auto& [Ext, Size] : Files)
            if (Size >= 0)
            {
                // The empty file is made first, then resize_file extends it without writing data,
                // which keeps even the 3 GB row off the disk.
                std::ofstream(Writer.FileName + Ext).close();
                std::filesystem::resize_file(Writer.FileName + Ext,
                                             static_cast<std::uintmax_t>(Size));
            }
        Writer.Check(Row.Written, Row.Next);
        EXPECT_EQ(Writer.FileIsFull(), Row.Full);
        EXPECT_EQ(Writer.Next(), Row.NextAfter);
    }
}

// A fresh writer reports not full on the first read and schedules its first measurement at record
// 10000.
TEST(TGISWriterTAB, FirstReadOfFileIsFullDefersTheFirstMeasurement)
{
    SizeCheckedTAB Writer;
    EXPECT_FALSE(Writer.FileIsFull());
    EXPECT_EQ(Writer.Next(), 10000);
}

TEST(TGISWriterTAB, ReadingFileIsFullArmsTheFirstSizeCheck)
{
    SizeCheckedTAB Writer;
    // No check is scheduled until FileIsFull is read; GetFileIsFull answers without moving the
    // schedule.
    EXPECT_EQ(Writer.Next(), -1);
    EXPECT_FALSE(Writer.FileIsFull());
    EXPECT_EQ(Writer.Next(), 10000);
    EXPECT_FALSE(Writer.GetFileIsFull());
    EXPECT_EQ(Writer.Next(), 10000);
}

// Once a measurement has set the next one, reading FileIsFull leaves it where it is.
TEST(TGISWriterTAB, ReadingFileIsFullAfterAMeasurementKeepsItsSchedule)
{
    TTempFolder Folder;
    SizeCheckedTAB Writer;
    Writer.FileName = Folder / "t";
    Writer.Check(1, -1); // no files yet: measure again at the next record
    EXPECT_EQ(Writer.Next(), 2);
    EXPECT_FALSE(Writer.FileIsFull());
    EXPECT_EQ(Writer.Next(), 2);
}

// ---------------------------------------------------------------------------------------------
// Real tables through GDAL

std::unique_ptr<TGISWriter> TabWriter(const std::string& Base)
{
    // The factory is expected to hand back the MITAB writer when the module is present; the check
    // is non-fatal, so a missing module shows as a failure message before the calls below.
    auto Writer = TGISWriter::GetGISObject(gfMITAB);
    EXPECT_NE(dynamic_cast<TGISWriterMITAB*>(Writer.get()), nullptr)
        << "the mitab module was not found";
    Writer->FileName = Base;
    Writer->CoordSys = CoordSysBNG;
    // The coordinate system comes from CoordSysBNG; the EPSG code is set alongside it and the
    // Windows-1252 codepage for the text columns.
    Writer->epsg = EPSG_BNG;
    Writer->SetCodepage(1252);
    return Writer;
}

TEST(TGISWriterMITAB, FactoryFindsTheModuleOfTheBuild)
{
    // Both the status check and MITAB_supported must see the module built with the tests.
    EXPECT_EQ(MITABStatus(), LibraryUsable);
    EXPECT_TRUE(TGISWriter::MITAB_supported());
}

TEST(TGISWriterMITAB, OgrinfoReadsRecordsFieldsCoordinatesAndPen)
{
    TTempFolder Folder;
    const std::string Base = Folder / "highways";
    auto Writer = TabWriter(Base);
    Writer->StartHeader(8, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddField("RoadName", gfChar, 30, 0);
    Writer->AddField("Length", gfDecimal, 11, 3);
    Writer->AddField("Lanes", gfSmallInt, 0, 0);
    Writer->AddField("Trunk", gfLogical, 0, 0);
    Writer->AddField("Ratio", gfFloat, 0, 0);
    Writer->AddField("Opened", gfDate, 0, 0);
    Writer->AddField("Checked", gfDateTime, 0, 0);
    // The pen colour 0x000000FF is red in the 0x00BBGGRR order, which ogrinfo shows as c:#ff0000.
    Writer->Pen = TMIPen{2, 2, 0x000000FF}; // red
    // Dates are yyyymmdd and date-times add hhmmss and milliseconds: 20240131123456789 reads back
    // as 2024/01/31 12:34:56.789.
    Writer->AddObject(1, false, "1,\"Caf\xC3\xA9 Lane\",12.5,2,T,0.25,20240131,20240131123456789");
    auto First = Section({{400000.5, 100000.25}, {400010, 100020}});
    Writer->AddSection(0, First);
    // The default pen goes with the second record, so only the first shows the red style.
    Writer->Pen = TMIPen{};
    Writer->AddObject(2, false, "2,\"\",0,1,N,1,20000101,20000101000000000");
    auto A = Section({{1, 2}, {3, 4}});
    auto B = Section({{5, 6}, {7, 8}, {9, 10}});
    // Two parts in one record read back as a single MULTILINESTRING with both lines.
    Writer->AddSection(0, A);
    Writer->AddSection(1, B);
    // No parts: the third record gets attributes and no geometry.
    Writer->AddObject(0, false, "3,\"none\",0,0,F,0,20000101,20000101000000000");
    Writer->Close();

    // Close must leave no file in the folder open.
    EXPECT_EQ(testing::OpenFilesIn(Folder.Path()), 0);

    const testing::CommandResult Info = RunCommand("ogrinfo -ro -al " + Quoted(Base + ".tab"));
    ASSERT_EQ(Info.Status, 0) << Info.Output;
    for (const char* Piece : {"Feature Count: 3",
                              "DATUM[\"Ordnance Survey of Great Britain 1936\"",
                              "PARAMETER[\"False northing\",-100000",
                              "ID: Integer (0.0)",
                              "RoadName: String (30.0)",
                              "Length: Real (11.3)",
                              "Lanes: Integer (0.0)",
                              "Trunk: String (1.0)",
                              "Ratio: Real (0.0)",
                              "Opened: Date (10.0)",
                              "Checked: DateTime (19.0)",
                              "RoadName (String) = Caf\xC3\xA9 Lane",
                              "Length (Real) = 12.500",
                              "Trunk (String) = T",
                              "Trunk (String) = F",
                              "Opened (Date) = 2024/01/31",
                              "Checked (DateTime) = 2024/01/31 12:34:56.789",
                              "Style = PEN(w:2px,c:#ff0000,id:\"mapinfo-pen-2,",
                              "LINESTRING (400000.5 100000.25,400010 100020)",
                              "MULTILINESTRING ((1 2,3 4),(5 6,7 8,9 10))",
                              "RoadName (String) = none"})
        EXPECT_THAT(Info.Output, HasSubstr(Piece));
    // The third record has no geometry.
    const std::string Third = Info.Output.substr(Info.Output.find("OGRFeature(highways):3"));
    EXPECT_THAT(Third, Not(HasSubstr("LINESTRING")));
    // SetCodepage(1252) is what puts this charset line into the .tab header.
    EXPECT_THAT(testing::ReadBytes(Base + ".tab"), HasSubstr("!charset WindowsLatin1"));
}

TEST(TGISWriterMITAB, OgrinfoReadsRegionsAndPointsWithTheirStyles)
{
    TTempFolder Folder;
    {
        auto Writer = TabWriter(Folder / "areas");
        Writer->StartHeader(1, otRegion);
        Writer->AddField("ID", gfInteger, 0, 0);
        Writer->Brush = TMIBrush{2, 0x0000FF00, 0};
        // An outer ring plus a ring numbered 1 in one record read back as one POLYGON with a hole.
        Writer->AddObject(2, false, "1");
        auto Outer = Square(0, 0, 10);
        auto Hole = Square(2, 2, 2);
        Writer->AddSection(0, Outer);
        Writer->AddSection(1, Hole);
        // Here the second polygon's ring is numbered -1 and the record is flagged true, so it
        // reads back as a MULTIPOLYGON.
        Writer->AddObject(2, true, "2");
        auto First = Square(100, 100, 5);
        auto Second = Square(200, 200, 5);
        Writer->AddSection(0, First);
        Writer->AddSection(-1, Second);
        Writer->Close();
    }
    {
        auto Writer = TabWriter(Folder / "places");
        Writer->StartHeader(1, otPoint);
        Writer->AddField("ID", gfInteger, 0, 0);
        // Shape 35, red and size 14 show in ogrinfo as mapinfo-sym-35, c:#ff0000 and s:14pt.
        Writer->Symbol = TMISymbol{35, 0x000000FF, 14};
        Writer->AddPoint(450000, 200000, "1");
        Writer->Close();
    }
    const std::string Areas = RunCommand("ogrinfo -ro -al " + Quoted(Folder / "areas.tab")).Output;
    EXPECT_THAT(Areas, HasSubstr("POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 4,2 2))"));
    EXPECT_THAT(Areas, HasSubstr("MULTIPOLYGON (((100 100,"));
    EXPECT_THAT(Areas, HasSubstr("BRUSH(fc:#00ff00,id:\"mapinfo-brush-2,"));
    const std::string Places =
        RunCommand("ogrinfo -ro -al " + Quoted(Folder / "places.tab")).Output;
    EXPECT_THAT(Places, HasSubstr("POINT (450000 200000)"));
    EXPECT_THAT(Places, HasSubstr("id:\"mapinfo-sym-35,"));
    EXPECT_THAT(Places, HasSubstr("c:#ff0000,s:14pt"));
}

TEST(TGISWriterMITAB, BoundsOfTheCoordinateSystemReachTheTable)
{
    // A MapInfo table stores coordinates as integers within its bounds: a point outside them
    // lands on the border, so the border shows which bounds the table got.
    TTempFolder Folder;
    auto Writer = TabWriter(Folder / "small");
    Writer->CoordSys = "CoordSys Earth Projection 8, 79, \"m\", -2, 49, 0.9996012717, 400000, "
                       "-100000 Bounds (0, 0) (10, 10)";
    Writer->StartHeader(1, otPoint);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddPoint(5.5, 2.25, "1");
    // Outside the (0,0)-(10,10) bounds, so it is stored on the corner and reads back as (10 10).
    Writer->AddPoint(20, 30, "2");
    Writer->Close();
    const std::string Info =
        RunCommand("ogrinfo -ro -al -q " + Quoted(Folder / "small.tab")).Output;
    EXPECT_THAT(Info, HasSubstr("POINT (5.5 2.25)"));
    EXPECT_THAT(Info, HasSubstr("POINT (10 10)"));
}

TEST(TGISWriterMITAB, AttributeTableHasNoGeometryFilesAndDropDeletesAll)
{
    TTempFolder Folder;
    auto Writer = TabWriter(Folder / "table");
    // An attribute-only table: Close leaves .tab and .dat but no .map or .id.
    Writer->StartHeader(1, otNone);
    Writer->AddField("Name", gfChar, 10, 0);
    Writer->AddObject(0, false, "\"a\"");
    Writer->Close();
    EXPECT_TRUE(std::filesystem::exists(Folder / "table.tab"));
    EXPECT_TRUE(std::filesystem::exists(Folder / "table.dat"));
    EXPECT_FALSE(std::filesystem::exists(Folder / "table.map"));
    EXPECT_FALSE(std::filesystem::exists(Folder / "table.id"));
    EXPECT_THAT(RunCommand("ogrinfo -ro -al " + Quoted(Folder / "table.tab")).Output,
                HasSubstr("Name (String) = a"));

    auto Dropped = TabWriter(Folder / "dropped");
    Dropped->StartHeader(1, otPline);
    Dropped->AddField("ID", gfInteger, 0, 0);
    Dropped->AddLine(0, 0, 1, 1, "1");
    // Drop is called without Close, after a record was written, and must remove every file the
    // table made.
    Dropped->Drop();
    for (const char* Ext : {".tab", ".map", ".dat", ".id"})
        EXPECT_FALSE(std::filesystem::exists(Folder / ("dropped" + std::string(Ext)))) << Ext;
}

// Count lines of 12 vertices scattered over the grid, so that the spatial index goes back and
// forth through the .map, with a text column; the writer's errors come out as its exceptions.
void WriteScatteredLines(const std::string& Base, int Count)
{
    auto Writer = TabWriter(Base);
    Writer->StartHeader(2, otPline);
    Writer->AddField("ID", gfInteger, 0, 0);
    Writer->AddField("Name", gfChar, 40, 0);
    // A fixed seed makes the sequence, and so the files, the same on every run, which the byte
    // comparison below depends on.
    std::uint32_t Seed = 12345;
    const auto Next = [&Seed]
    {
        Seed = Seed * 1103515245u + 12345u;
        // The low bits are shifted off and the rest reduced to 0..599999, so line starts land
        // anywhere on that grid.
        return static_cast<double>((Seed >> 8) % 600000);
    };
    for (int i = 1; i <= Count; ++i)
    {
        Writer->AddObject(1, false, std::to_string(i) + ",\"road " + std::to_string(i) + "\"");
        TFloatPointArrayEx Line;
        const double X = Next(), Y = Next();
        for (int v = 0; v < 12; ++v)
            Line.Pnt.push_back({X + v * 7.5, Y + (v % 3) * 4.25});
        // Count is set by hand and must match the points just pushed.
        Line.Count = static_cast<std::int32_t>(Line.Pnt.size());
        Writer->AddSection(0, Line);
    }
    Writer->Close();
}

// The pages the module's file cache keeps per file, for the life of the object.
class TCachePages
{
public:
    // setenv overwrites any earlier value, so the innermost object decides; the variable is
    // removed again when the object dies, leaving later writers with their default cache.
    explicit TCachePages(const char* Pages)
    {
        ::setenv(mitab_gdal::CachePagesTestVariable, Pages, 1);
    }
    ~TCachePages() { ::unsetenv(mitab_gdal::CachePagesTestVariable); }
    TCachePages(const TCachePages&) = delete;
    TCachePages& operator=(const TCachePages&) = delete;
};

// A cache of one page or three per file, where pages leave and come back all the time, writes
// the bytes GDAL writes to plain files (0 pages).
TEST(TGISWriterMITAB, TablesThroughATinyFileCacheHaveTheBytesOfPlainFiles)
{
    TTempFolder Folder;
    const auto Write = [&Folder](const char* Pages)
    {
        // The cache setting must be live while the table is written, so it lives until the lambda
        // returns, after WriteScatteredLines has closed the files.
        const TCachePages Cache(Pages);
        // Each cache size writes into its own subfolder, so the tables can be compared side by
        // side.
        std::filesystem::create_directory(Folder / Pages);
        const std::string Base = Folder / (std::string(Pages) + "/roads");
        WriteScatteredLines(Base, 4000);
        return Base;
    };
    const std::string Plain = Write("0");
    // The plain files must be well over 256 KiB and 128 KiB, so the cached runs cannot hold whole
    // files and must write pages out and read them back.
    ASSERT_GT(std::filesystem::file_size(Plain + ".map"), 4 * 64 * 1024);
    ASSERT_GT(std::filesystem::file_size(Plain + ".dat"), 2 * 64 * 1024);
    for (const char* Pages : {"1", "3"})
    {
        SCOPED_TRACE(Pages);
        const std::string Cached = Write(Pages);
        EXPECT_EQ(testing::OpenFilesIn(Folder.Path()), 0);
        for (const char* Ext : {".tab", ".map", ".dat", ".id"})
            EXPECT_TRUE(testing::ReadBytes(Cached + Ext) == testing::ReadBytes(Plain + Ext)) << Ext;
        const std::string Info = RunCommand("ogrinfo -ro -al " + Quoted(Cached + ".tab")).Output;
        EXPECT_THAT(Info, HasSubstr("Feature Count: 4000"));
        EXPECT_THAT(Info, HasSubstr("Name (String) = road 4000"));
    }
}

// Lowers the size limit of the files this process writes while it lives; a write beyond it then
// fails with EFBIG (SIGXFSZ ignored), as on a full disk.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error rather than ending the
        // process; the old handler and limit are saved for the destructor.
        FSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit Lower = FSaved;
        // Only the soft limit is lowered, and the hard limit is kept, so the destructor can raise
        // it again.
        Lower.rlim_cur = Bytes;
        ::setrlimit(RLIMIT_FSIZE, &Lower);
    }
    // Restores the limit before the signal, the reverse of the constructor, so SIGXFSZ is never
    // back to its default while the lower limit still holds.
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FSignal);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FSaved{};
    void (*FSignal)(int) = SIG_DFL;
};

// Files that cannot grow fail the table with the system's reason and the file by its own path,
// whether the cache writes them out while the records come or only when the table is closed.
TEST(TGISWriterMITAB, TableBeyondTheFileSizeLimitFailsNamingTheFile)
{
    const struct
    {
        const char* Name;
        // 4000 records against 64 KiB overflow while records are still coming; one record against
        // 512 bytes is only written out at close.
        int Records;
        rlim_t Limit;
        const char* Failure;
    } Rows[] = {
        {"while the records are written", 4000, 64 * 1024, "Cannot write record "},
        {"when the table is closed", 1, 512, "Cannot finish the MapInfo table "},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Name);
        TTempFolder Folder;
        const std::string Base = Folder / "roads";
        // Starts with a text that matches neither failure, so a write that throws nothing fails
        // the check below.
        std::string Message = "no error";
        {
            // The limit covers the whole process, so it is scoped to the write alone and lifted
            // before the checks and the temporary folder's removal.
            const TFileSizeLimit Limit(Row.Limit);
            try
            {
                WriteScatteredLines(Base, Row.Records);
            }
            catch (const EGISWriterError& Error)
            {
                Message = Error.what();
            }
        }
        EXPECT_THAT(Message, StartsWith(Row.Failure));
        EXPECT_THAT(Message, HasSubstr(". File too large ("));
        // The failing file is named by the real path the writer was given, not a GDAL /vsi path.
        EXPECT_THAT(Message, HasSubstr(": " + Base + ".")); // the .map or .dat that failed
        EXPECT_THAT(Message, Not(HasSubstr("/vsi")));
        // Even after a failure, every file the table opened must be closed.
        EXPECT_EQ(testing::OpenFilesIn(Folder.Path()), 0);
    }
}
} // namespace
} // namespace hexmoor
