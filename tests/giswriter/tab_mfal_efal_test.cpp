// SPDX-License-Identifier: MIT
// The MFAL and EFAL TAB writers against recording stand-ins of the two MapInfo libraries: the
// loaders and their statuses, the records MFAL reads from memory, the EFAL calls, statements
// and GeoPackage geometry bytes.
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_tab_efal.h"
#include "giswriter/kelvo_giswriter_tab_mfal.h"
#include "giswriter/mapinfo_libraries.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The start-up probe of this process finds the MFAL stand-in.
const bool MFALLocated = ::setenv("HEXMOOR_MFAL_LIBRARY", FAKE_MFAL, 1) == 0;

// Splits the recorded log into one entry per line, so assertions can match calls as list elements.
std::vector<std::string> SplitLines(const char* Text)
{
    std::vector<std::string> Lines;
    std::istringstream Stream(Text);
    for (std::string Line; std::getline(Stream, Line);)
        Lines.push_back(Line);
    return Lines;
}

// Keeps, in order, only the lines that begin with Prefix; an empty prefix keeps every line.
std::vector<std::string> WithPrefix(const std::vector<std::string>& Lines,
                                    const std::string& Prefix)
{
    std::vector<std::string> Result;
    for (const std::string& Line : Lines)
        if (Line.rfind(Prefix, 0) == 0)
            Result.push_back(Line);
    return Result;
}

// Builds a section whose Count matches its point list.
TFloatPointArrayEx Section(std::vector<TFloatPoint> Points)
{
    TFloatPointArrayEx Result;
    Result.Count = static_cast<std::int32_t>(Points.size());
    Result.Pnt = std::move(Points);
    return Result;
}

// A closed square ring of five points that starts and ends at the lower-left corner; Square(0, 0,
// 10) gives 0 0, 10 0, 10 10, 0 10, 0 0.
TFloatPointArrayEx Square(double X, double Y, double Size)
{
    return Section({{X, Y}, {X + Size, Y}, {X + Size, Y + Size}, {X, Y + Size}, {X, Y}});
}

// ---------------------------------------------------------------------------------------------
// MFAL

class FakeMFAL
{
public:
    // Loads the library through the writer's own probe, then fetches two test hooks by name: one
    // returns the log of recorded calls, the other clears that log and sets whether table creation
    // fails.
    explicit FakeMFAL(bool FailTableCreation = false)
    {
        EXPECT_EQ(ProbeMFALLibrary(FAKE_MFAL, FLibrary), LibraryUsable);
        void* Module = ::dlopen(FAKE_MFAL, RTLD_NOW | RTLD_LOCAL);
        FCalls = reinterpret_cast<const char* (*)()>(::dlsym(Module, "fake_mfal_calls"));
        // Resetting before any writer call starts each test from an empty log; with
        // FailTableCreation set, the library's table creation fails.
        reinterpret_cast<void (*)(int)>(::dlsym(Module, "fake_mfal_reset"))(FailTableCreation);
    }
    const TMFALLibrary& Library() const { return FLibrary; }
    // Each call returns a fresh snapshot of the log, so a later library call does not change an
    // earlier result.
    std::vector<std::string> Calls() const { return SplitLines(FCalls()); }

private:
    TMFALLibrary FLibrary;
    const char* (*FCalls)() = nullptr;
};

struct MFALLayer
{
    // Declared before Writer because members are built in declaration order, and Writer takes
    // Fake's library.
    FakeMFAL Fake;
    TGISWriterMFAL Writer{Fake.Library()};

    // Both announced fields are added, so the MFAL table is already created when the constructor
    // ends.
    explicit MFALLayer(TObjectTypes Kind)
    {
        Writer.FileName = "/nowhere/highways";
        Writer.CoordSys = CoordSysBNG;
        Writer.SetCodepage(1252);
        Writer.StartHeader(2, Kind);
        Writer.AddField("ID", gfInteger, 0, 0);
        Writer.AddField("RoadName", gfChar, 30, 0);
    }
};

// Each row pairs a library path with the status the probe must report: a missing file, a library
// without the MFAL entry points, one that refuses to start, and the usable one.
TEST(TGISWriterMFAL, ProbeStatusesOfTheLibrary)
{
    const struct
    {
        std::string Path;
        std::int32_t Status;
    } Rows[] = {{"/nonexistent/libmimfal1500_64.so", LibraryNotLoaded},
                {FAKE_EFAL, LibraryEntryMissing},
                {FAKE_MFAL_REFUSING, LibraryUnusable},
                {FAKE_MFAL, LibraryUsable}};
    for (const auto& Row : Rows)
    {
        TMFALLibrary Library;
        EXPECT_EQ(ProbeMFALLibrary(Row.Path, Library), Row.Status) << Row.Path;
    }
    // The usable library records the value it was initialised with, which must be
    // MFALInitialisationValue.
    void* Module = ::dlopen(FAKE_MFAL, RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(reinterpret_cast<int (*)()>(::dlsym(Module, "fake_mfal_initialised_with"))(),
              MFALInitialisationValue);
}

TEST(TGISWriterMFAL, FactoryUsesTheLibraryFoundAtStartUp)
{
    // MFALLocated is set during static initialisation, before any test runs; the factory then
    // builds an MFAL writer.
    ASSERT_TRUE(MFALLocated);
    EXPECT_TRUE(TGISWriter::MFAL_supported());
    EXPECT_NE(dynamic_cast<TGISWriterMFAL*>(TGISWriter::GetGISObject(gfMFAL).get()), nullptr);
}

// Nothing reaches the library while fields are being added. The coordinate system, the charset and
// the table creation with every field all happen once the last announced field arrives.
TEST(TGISWriterMFAL, TableIsCreatedWithTheLastField)
{
    FakeMFAL Fake;
    TGISWriterMFAL Writer(Fake.Library());
    Writer.FileName = "/nowhere/highways";
    Writer.CoordSys = CoordSysBNG;
    Writer.SetCodepage(1250);
    const std::vector<std::pair<TGISField, const char*>> Fields = {
        {gfChar, "Name"},   {gfInteger, "I"}, {gfSmallInt, "S"}, {gfDecimal, "D"},
        {gfFloat, "F"},     {gfDate, "Day"},  {gfLogical, "L"},  {gfTime, "T"},
        {gfDateTime, "DT"}, {gfInt64, "Big"}};
    Writer.StartHeader(static_cast<std::int32_t>(Fields.size()), otPline);
    for (const auto& [Type, Name] : Fields)
    {
        EXPECT_THAT(Fake.Calls(), IsEmpty()) << "before " << Name;
        Writer.AddField(Name, Type,
                        Type == gfChar      ? 20
                        : Type == gfDecimal ? 11
                                            : 0,
                        Type == gfDecimal ? 3 : 0);
    }
    // Code page 1250 reaches the library as charset 11. Each field descriptor reads
    // name:type:width:decimals:0, with a width only for the char and decimal fields.
    EXPECT_THAT(Fake.Calls(),
                ElementsAre("150 parse [" + std::string(CoordSysBNG) + "]", "139 charset 11",
                            "106 create highways.tab parsed 5 Name:1:20:0:0 I:3:0:0:0 S:4:0:0:0 "
                            "D:2:11:3:0 F:8:0:0:0 Day:5:0:0:0 L:6:0:0:0 T:37:0:0:0 DT:38:0:0:0 "
                            "Big:39:0:0:0"));
    Writer.Close();
    // Close issues one close call on handle 42, the same table handle that the inserts use.
    EXPECT_THAT(WithPrefix(Fake.Calls(), "102"), ElementsAre("102 close 42"));
}

// Names up to 31 bytes are accepted. A 32-byte name throws before the table is created, since only
// one of the two announced fields was added, so the log stays empty.
TEST(TGISWriterMFAL, FieldNameOf32BytesIsRefused)
{
    FakeMFAL Fake;
    TGISWriterMFAL Writer(Fake.Library());
    Writer.FileName = "/nowhere/t";
    Writer.StartHeader(2, otNone);
    Writer.AddField(std::string(31, 'a'), gfInteger, 0, 0);
    EXPECT_THAT([&] { Writer.AddField(std::string(32, 'b'), gfInteger, 0, 0); },
                ThrowsMessage<EGISWriterError>(StrEq("Field name is longer than 31")));
    EXPECT_THAT(Fake.Calls(), IsEmpty());
}

TEST(TGISWriterMFAL, ValueTextIsTabSeparatedAndQuotedWhereNeeded)
{
    // Worked example: "a b" is quoted for its space, say "hi" becomes "say ""hi""" with its inner
    // quotes doubled, an empty value stays empty between two tabs, and a value that holds a tab is
    // quoted.
    EXPECT_EQ(TGISWriterMFAL::TabSeparated({"1", "a b", "say \"hi\"", "plain", "", "x\ty"}),
              "1\t\"a b\"\t\"say \"\"hi\"\"\"\tplain\t\t\"x\ty\"");
    MFALLayer Layer(otPline);
    // An object with no parts is still inserted, and its record ends in 0. The attribute quotes
    // are stripped and the name is quoted again for its space; the UTF-8 letter arrives as a
    // single code page 1252 byte.
    Layer.Writer.AddObject(0, false, "7,\"Caf\xC3\xA9 Road\"");
    EXPECT_THAT(WithPrefix(Layer.Fake.Calls(), "134"),
                ElementsAre("134 insert 42 {7\t\"Caf\xE9 Road\"} 0"));
    EXPECT_EQ(Layer.Writer.WrittenRecords(), 1);
}

// A one-part two-point line, a one-part three-point line and a two-part line each take a different
// record form in the log; only the latter two carry "smooth 0".
TEST(TGISWriterMFAL, ObjectsAsMFALReadsThem)
{
    MFALLayer Lines(otPline);
    Lines.Writer.Pen = TMIPen{3, 5, 0x00332211};
    auto Two = Section({{1, 2}, {3, 4}});
    auto Three = Section({{1, 2}, {3, 4}, {5, 6}});
    Lines.Writer.AddObject(1, false, "1,\"a\"");
    Lines.Writer.AddSection(0, Two);
    Lines.Writer.AddObject(1, false, "2,\"b\"");
    Lines.Writer.AddSection(0, Three);
    Lines.Writer.AddObject(2, false, "3,\"c\"");
    Lines.Writer.AddSection(0, Two);
    Lines.Writer.AddSection(1, Three);
    // Pen colour 0x00332211 prints as 112233, lowest byte first; brush and symbol colours below
    // follow the same rule.
    EXPECT_THAT(WithPrefix(Lines.Fake.Calls(), "134"),
                ElementsAre("134 insert 42 {1\ta} 202 1 2,3 4 pen(3,5,2,112233)",
                            "134 insert 42 {2\tb} 204 smooth 0 pen(3,5,2,112233) 1 2,3 4,5 6",
                            "134 insert 42 {3\tc} 210 smooth 0 pen(3,5,2,112233) [1 2,3 4] "
                            "[1 2,3 4,5 6]"));
    EXPECT_EQ(Lines.Writer.WrittenRecords(), 3);

    // Regions with no Pen assigned carry pen(1,2,2,000000). Each ring is bracketed, with the hole
    // after the outer ring.
    MFALLayer Regions(otRegion);
    Regions.Writer.Brush = TMIBrush{4, 0x0000FF00, 0x000000FF};
    auto Outer = Square(0, 0, 10);
    auto Hole = Square(1, 1, 2);
    Regions.Writer.AddObject(1, false, "1,\"a\"");
    Regions.Writer.AddSection(0, Outer);
    Regions.Writer.AddObject(2, false, "2,\"b\"");
    Regions.Writer.AddSection(0, Outer);
    Regions.Writer.AddSection(1, Hole);
    EXPECT_THAT(WithPrefix(Regions.Fake.Calls(), "134"),
                ElementsAre("134 insert 42 {1\ta} 205 pen(1,2,2,000000) brush(4,00ff00,ff0000,0) "
                            "[0 0,10 0,10 10,0 10,0 0]",
                            "134 insert 42 {2\tb} 205 pen(1,2,2,000000) brush(4,00ff00,ff0000,0) "
                            "[0 0,10 0,10 10,0 10,0 0] [1 1,3 1,3 3,1 3,1 1]"));

    MFALLayer Points(otPoint);
    Points.Writer.Symbol = TMISymbol{35, 0x000000FF, 14};
    Points.Writer.AddPoint(5, 6, "1,\"a\"");
    Points.Writer.AddPoint(7, 8, "2,\"b\"");
    EXPECT_THAT(WithPrefix(Points.Fake.Calls(), "134"),
                ElementsAre("134 insert 42 {1\ta} 201 5 6 symbol(35,ff0000,14)",
                            "134 insert 42 {2\tb} 201 7 8 symbol(35,ff0000,14)"));
}

// With table creation failing, the error surfaces at AddField of the last announced field and
// names FileName plus ".tab".
TEST(TGISWriterMFAL, TableThatCannotBeCreatedIsAnError)
{
    FakeMFAL Fake(true);
    TGISWriterMFAL Writer(Fake.Library());
    Writer.FileName = "/nowhere/highways";
    Writer.StartHeader(1, otPline);
    EXPECT_THAT([&] { Writer.AddField("ID", gfInteger, 0, 0); },
                ThrowsMessage<EGISWriterError>(
                    StrEq("Cannot create the MapInfo table \"/nowhere/highways.tab\"")));
}

// ---------------------------------------------------------------------------------------------
// EFAL

class FakeEFAL
{
public:
    // Loads the library through LoadEFALLibrary, then fetches the log and reset hooks. Failing
    // names the library call that should fail; an empty string means none.
    explicit FakeEFAL(const char* Failing = "")
    {
        EXPECT_EQ(LoadEFALLibrary(FAKE_EFAL, FLibrary), LibraryUsable);
        void* Module = ::dlopen(FAKE_EFAL, RTLD_NOW | RTLD_LOCAL);
        FCalls = reinterpret_cast<const char* (*)()>(::dlsym(Module, "fake_efal_calls"));
        reinterpret_cast<void (*)(const char*)>(::dlsym(Module, "fake_efal_reset"))(Failing);
    }
    const TEFALLibrary& Library() const { return FLibrary; }
    std::vector<std::string> Calls() const { return SplitLines(FCalls()); }

private:
    TEFALLibrary FLibrary;
    const char* (*FCalls)() = nullptr;
};

// The form EFALCoordSys gives for CoordSysBNG, trailing space included; it also closes every
// recorded geometry line.
constexpr const char* BNGForEFAL = "mapinfo:coordsys 8,79,7,-2,49,0.9996012717,400000,-100000 ";

// A GeoPackage binary geometry, written out byte by byte as hex.
class GeometryBytes
{
public:
    // Appends the low byte of Value as two lowercase hex digits.
    GeometryBytes& Byte(unsigned Value)
    {
        char Text[3];
        std::snprintf(Text, sizeof Text, "%02x", Value & 0xFFu);
        FHex += Text;
        return *this;
    }
    // Little-endian, lowest byte first, so 2 gives 02000000.
    GeometryBytes& UInt32(std::uint32_t Value)
    {
        for (int i = 0; i < 4; ++i)
            Byte(Value >> (8 * i));
        return *this;
    }
    // The eight bytes of the double's IEEE bit pattern, lowest first.
    GeometryBytes& Double(double Value)
    {
        const auto Bits = std::bit_cast<std::uint64_t>(Value);
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<unsigned>(Bits >> (8 * i)));
        return *this;
    }
    // A WKB point list: a 32-bit count, then the x and y of each point.
    GeometryBytes& Points(std::initializer_list<TFloatPoint> Points)
    {
        UInt32(static_cast<std::uint32_t>(Points.size()));
        for (const TFloatPoint& P : Points)
            Double(P.x).Double(P.y);
        return *this;
    }
    // "GP", version 0, flags, SRS id 0, and the envelope when given.
    GeometryBytes& Header(unsigned Flags, std::initializer_list<double> Envelope = {})
    {
        // In the GeoPackage flags byte, bit 0 marks little-endian, bits 1 to 3 give the envelope
        // kind (1 means minX, maxX, minY, maxY) and bit 4 marks an empty geometry; the tests use
        // 3, 1 and 0x11.
        Byte('G').Byte('P').Byte(0).Byte(Flags).UInt32(0);
        for (const double Value : Envelope)
            Double(Value);
        return *this;
    }
    // The WKB header is byte order 1 (little-endian), then the geometry type: 1 point, 2 line
    // string, 3 polygon, 5 multi line string, 6 multi polygon, 7 collection.
    GeometryBytes& Wkb(std::uint32_t Type) { return Byte(1).UInt32(Type); }

    // The line the stand-in records for "@objvar".
    std::string Line() const
    {
        // The byte count is half the hex length; it is followed by the hex itself and the
        // coordinate system in brackets.
        return "Geometry @objvar " + std::to_string(FHex.size() / 2) + " " + FHex + " [" +
               BNGForEFAL + "]";
    }

private:
    std::string FHex;
};

struct EFALLayer
{
    FakeEFAL Fake;
    // Built after Fake, whose library it uses; Failing reaches Fake through the initialiser list,
    // so the failure is armed before StartHeader runs.
    TGISWriterEFAL Writer{Fake.Library()};

    explicit EFALLayer(TObjectTypes Kind, const char* Failing = "") : Fake(Failing)
    {
        Writer.FileName = "/nowhere/highways";
        Writer.CoordSys = CoordSysBNG;
        Writer.SetCodepage(1252);
        Writer.StartHeader(2, Kind);
        Writer.AddField("ID", gfInteger, 0, 0);
        Writer.AddField("RoadName", gfChar, 30, 0);
    }
};

TEST(TGISWriterEFAL, CoordinateSystemAsEFALNamesIt)
{
    EXPECT_EQ(EFALCoordSys(CoordSysBNG), BNGForEFAL);
    EXPECT_EQ(EFALCoordSys(CoordSysWGS84), "mapinfo:coordsys 1,104");
    // The quoted unit name becomes a number ("survey ft" gives 8), and the spaces after commas are
    // dropped.
    EXPECT_EQ(EFALCoordSys("CoordSys Earth Projection 3, 74, \"survey ft\", -96, 23, 20, 60, 0, 0"),
              "mapinfo:coordsys 3,74,8,-96,23,20,60,0,0");
    // A BOUNDS clause is cut off, which leaves a trailing space; "km" gives unit 1.
    EXPECT_EQ(EFALCoordSys("CoordSys Earth Projection 8, 104, \"km\", 0, 0, 1, 0, 0 BOUNDS (0, 0) "
                           "(1, 1)"),
              "mapinfo:coordsys 8,104,1,0,0,1,0,0 ");
}

TEST(TGISWriterEFAL, LoadedOnRequestOnly)
{
    TEFALLibrary Library;
    // A library that lacks the Prepare entry fails with that name.
    EXPECT_THAT([&] { LoadEFALLibrary(FAKE_EFAL_INCOMPLETE, Library); },
                ThrowsMessage<EGISWriterError>(StrEq("Cannot find the address for proc Prepare")));

    // The EFAL status is process-wide, so these first checks hold only while nothing earlier in
    // the process has called EFAL_Load; until then the factory returns null for gfEFAL.
    EXPECT_EQ(EFALStatus(), EFALNotRequested);
    EXPECT_FALSE(TGISWriter::EFAL_supported());
    EXPECT_EQ(dynamic_cast<TGISWriterEFAL*>(TGISWriter::GetGISObject(gfEFAL).get()), nullptr);
    // A folder without the library gives EFALNotLoaded; the folder that holds it makes the library
    // usable, and the factory then builds both the plain and the extended writers.
    TGISWriter::EFAL_Load("/nonexistent");
    EXPECT_EQ(EFALStatus(), EFALNotLoaded);
    TGISWriter::EFAL_Load(FAKE_EFAL_FOLDER);
    EXPECT_EQ(EFALStatus(), LibraryUsable);
    EXPECT_TRUE(TGISWriter::EFAL_supported());
    EXPECT_NE(dynamic_cast<TGISWriterEFAL*>(TGISWriter::GetGISObject(gfEFAL).get()), nullptr);
    auto Extended = TGISWriter::GetGISObject(gfEFALx);
    ASSERT_NE(dynamic_cast<TGISWriterEFALx*>(Extended.get()), nullptr);
    Extended->SetCodepage(65001);
    EXPECT_EQ(Extended->Codepage(), 65001);
}

TEST(TGISWriterEFAL, SessionTableColumnsVariablesAndStatements)
{
    EFALLayer Layer(otPline);
    // Start-up order: the session, the table metadata, the obj and style columns with their
    // variables, the field columns, the table, then write access, one variable per field and two
    // prepared inserts, 103 with the style column and 104 without. The session, metadata, table
    // and statements get handles 100 to 104.
    EXPECT_THAT(
        Layer.Fake.Calls(),
        ElementsAre("InitializeSession", "CreateNativeTableMetadata highways highways.tab 10",
                    "SetMetadata \\BlockSizeMapFile 512",
                    "AddColumn obj 13 false 0 0 [" + std::string(BNGForEFAL) + "]",
                    "AddColumn style 36 false 0 0 []", "CreateVariable @objvar",
                    "CreateVariable @stylevar", "AddColumn ID 3 false 0 0 []",
                    "AddColumn RoadName 1 false 30 0 []", "CreateTable", "DestroyTableMetadata 101",
                    "BeginWriteAccess 102", "CreateVariable @col1var", "CreateVariable @col2var",
                    "Prepare 103 [insert into highways (obj,style,ID,RoadName) values "
                    "(@objvar,@stylevar,@col1var,@col2var)]",
                    "Prepare 104 [insert into highways (obj,ID,RoadName) values "
                    "(@objvar,@col1var,@col2var)]"));
    // Returns the text prepared as statement 103.
    EXPECT_EQ(Layer.Writer.InsertStatementWithStyle(),
              "insert into highways (obj,style,ID,RoadName) values "
              "(@objvar,@stylevar,@col1var,@col2var)");
    Layer.Writer.Close();
    const auto Calls = Layer.Fake.Calls();
    // Close undoes the setup in reverse: write access, both statements, the table, every variable,
    // then the session. These are the last nine calls.
    EXPECT_THAT(std::vector<std::string>(Calls.end() - 9, Calls.end()),
                ElementsAre("EndAccess 102", "DisposeStmt 103", "DisposeStmt 104", "CloseTable 102",
                            "DropVariable @objvar", "DropVariable @stylevar",
                            "DropVariable @col1var", "DropVariable @col2var",
                            "DestroySession 100"));
}

// The extended writer creates an X table. A table-only layer has no obj or style columns or
// variables, so both prepared inserts are the same text, and a record without geometry runs 104.
TEST(TGISWriterEFAL, ExtendedTableAndAttributeTable)
{
    FakeEFAL Fake;
    TGISWriterEFALx Writer(Fake.Library());
    Writer.FileName = "/nowhere/table";
    Writer.SetCodepage(65001);
    // BlockSize replaces the 512 seen in the default metadata call.
    Writer.BlockSize = 16384;
    Writer.StartHeader(1, otNone);
    Writer.AddField("A", gfChar, 10, 0);
    Writer.AddObject(0, false, "\"x\"");
    EXPECT_THAT(Fake.Calls(),
                ElementsAre("InitializeSession", "CreateNativeXTableMetadata table table.tab 57",
                            "SetMetadata \\BlockSizeMapFile 16384", "AddColumn A 1 false 10 0 []",
                            "CreateTable", "DestroyTableMetadata 101", "BeginWriteAccess 102",
                            "CreateVariable @col1var",
                            "Prepare 103 [insert into table (A) values (@col1var)]",
                            "Prepare 104 [insert into table (A) values (@col1var)]",
                            "String @col1var [x]", "ExecuteInsert 104"));
    Writer.Close();
    // Only the field's variable exists, so only it is dropped.
    EXPECT_THAT(WithPrefix(Fake.Calls(), "DropVariable"), ElementsAre("DropVariable @col1var"));
}

// Each field type uses its own setter and column type. Width and decimals reach AddColumn only for
// the char and decimal fields; the others get 0 0, although 10 and 2 are passed.
TEST(TGISWriterEFAL, ValuesBySetterOfTheirType)
{
    FakeEFAL Fake;
    TGISWriterEFAL Writer(Fake.Library());
    Writer.FileName = "/nowhere/t";
    const std::vector<std::pair<TGISField, const char*>> Fields = {
        {gfChar, "C"},  {gfInteger, "I"}, {gfSmallInt, "S"}, {gfInt64, "B"}, {gfDecimal, "D"},
        {gfFloat, "F"}, {gfLogical, "L"}, {gfDate, "Day"},   {gfTime, "T"},  {gfDateTime, "DT"}};
    Writer.StartHeader(static_cast<std::int32_t>(Fields.size()), otNone);
    for (const auto& [Type, Name] : Fields)
        Writer.AddField(Name, Type, 10, 2);
    // Worked values: y becomes true, 20240131 becomes 2024-01-31, 123456789 becomes 12:34:56.789
    // and 20240131235958007 becomes 2024-01-31T23:59:58.007.
    Writer.AddObject(0, false,
                     "\"Caf\xC3\xA9\",-7,12,9000000000,3.25,-0.5,y,20240131,123456789,"
                     "20240131235958007");
    // IsSupersetOf ignores order and extra lines, so the setup and insert calls need not be
    // listed.
    EXPECT_THAT(WithPrefix(Fake.Calls(), ""),
                ::testing::IsSupersetOf(
                    {"String @col1var [Caf\xC3\xA9]", "Int32 @col2var -7", "Int16 @col3var 12",
                     "Int64 @col4var 9000000000", "Double @col5var 3.25", "Double @col6var -0.5",
                     "Boolean @col7var true", "Date @col8var 2024-01-31",
                     "Time @col9var 12:34:56.789", "DateTime @col10var 2024-01-31T23:59:58.007",
                     "AddColumn C 1 false 10 0 []", "AddColumn D 2 false 10 2 []",
                     "AddColumn F 8 false 0 0 []", "AddColumn T 42 false 0 0 []",
                     "AddColumn DT 43 false 0 0 []", "AddColumn B 40 false 0 0 []"}));
}

// For each record the log shows the field values, then the geometry, then a style only once one is
// assigned, then the insert. The first record, written before Pen is set, has no style call and
// runs 104; the second runs 103.
TEST(TGISWriterEFAL, GeometryOfLinesAndPenStyle)
{
    EFALLayer Layer(otPline);
    auto Line = Section({{1, 2}, {3, 5}});
    Layer.Writer.AddObject(1, false, "1,\"High Street\"");
    Layer.Writer.AddSection(0, Line);
    // Colour 0x000000FF reaches the style string as 16711680 (0xFF0000), with its bytes reversed.
    Layer.Writer.Pen = TMIPen{2, 2, 0x000000FF};
    auto Other = Section({{10, 20}, {11, 21}, {12, 19}});
    Layer.Writer.AddObject(2, false, "2,\"\"");
    Layer.Writer.AddSection(0, Line);
    Layer.Writer.AddSection(1, Other);
    const auto Calls = Layer.Fake.Calls();
    // The first 16 calls are the start-up sequence listed in
    // SessionTableColumnsVariablesAndStatements.
    const std::vector<std::string> Records(Calls.begin() + 16, Calls.end());
    // Envelope values run minX, maxX, minY, maxY: the first line spans x 1 to 3 and y 2 to 5. The
    // two-part object is a multi line string spanning x 1 to 12 and y 2 to 21.
    EXPECT_THAT(
        Records,
        ElementsAre("Int32 @col1var 1", "String @col2var [High Street]",
                    GeometryBytes().Header(3, {1, 3, 2, 5}).Wkb(2).Points({{1, 2}, {3, 5}}).Line(),
                    "ExecuteInsert 104", "Int32 @col1var 2", "String @col2var []",
                    GeometryBytes()
                        .Header(3, {1, 12, 2, 21})
                        .Wkb(5)
                        .UInt32(2)
                        .Wkb(2)
                        .Points({{1, 2}, {3, 5}})
                        .Wkb(2)
                        .Points({{10, 20}, {11, 21}, {12, 19}})
                        .Line(),
                    "Style @stylevar [Pen (2,2,16711680)]", "ExecuteInsert 103"));
    EXPECT_EQ(Layer.Writer.WrittenRecords(), 2);
}

// The first object is a polygon with two rings. In the second, section index -2 starts Second as a
// new polygon, giving a multi polygon of a two-ring and a one-ring polygon with an envelope of 0
// to 25 by 0 to 35.
TEST(TGISWriterEFAL, GeometryOfRegionsAndMultiPolygonsWithPatchedCounts)
{
    EFALLayer Layer(otRegion);
    auto Outer = Square(0, 0, 10);
    auto Hole = Square(1, 1, 2);
    auto Second = Square(20, 30, 5);
    Layer.Writer.AddObject(2, false, "1,\"a\"");
    Layer.Writer.AddSection(0, Outer);
    Layer.Writer.AddSection(1, Hole);
    Layer.Writer.Brush = TMIBrush{4, 0x0000FF00, 0x000000FF};
    Layer.Writer.AddObject(3, true, "2,\"b\"");
    Layer.Writer.AddSection(0, Outer);
    Layer.Writer.AddSection(1, Hole);
    Layer.Writer.AddSection(-2, Second);
    const std::initializer_list<TFloatPoint> OuterPoints = {
        {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const std::initializer_list<TFloatPoint> HolePoints = {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}};
    const auto Calls = Layer.Fake.Calls();
    EXPECT_THAT(WithPrefix(Calls, "Geometry"),
                ElementsAre(GeometryBytes()
                                .Header(3, {0, 10, 0, 10})
                                .Wkb(3)
                                .UInt32(2)
                                .Points(OuterPoints)
                                .Points(HolePoints)
                                .Line(),
                            GeometryBytes()
                                .Header(3, {0, 25, 0, 35})
                                .Wkb(6)
                                .UInt32(2)
                                .Wkb(3)
                                .UInt32(2)
                                .Points(OuterPoints)
                                .Points(HolePoints)
                                .Wkb(3)
                                .UInt32(1)
                                .Points({{20, 30}, {25, 30}, {25, 35}, {20, 35}, {20, 30}})
                                .Line()));
    // The default pen is written together with the assigned brush; the brush colours 0x0000FF00
    // and 0x000000FF become 65280 and 16711680.
    EXPECT_THAT(WithPrefix(Calls, "Style"),
                ElementsAre("Style @stylevar [Pen (1,2,0) Brush (4,65280,16711680)]"));
    // Only the second record, written after Brush is set, uses the statement with the style
    // column.
    EXPECT_THAT(WithPrefix(Calls, "ExecuteInsert"),
                ElementsAre("ExecuteInsert 104", "ExecuteInsert 103"));
}

TEST(TGISWriterEFAL, PointsAndRecordsWithoutGeometry)
{
    EFALLayer Layer(otPoint);
    Layer.Writer.AddPoint(5, 6, "1,\"a\"");
    Layer.Writer.Symbol = TMISymbol{35, 0x000000FF, 14};
    Layer.Writer.AddPoint(7, 8, "2,\"b\"");
    Layer.Writer.AddObject(0, false, "3,\"c\"");
    const auto Calls = Layer.Fake.Calls();
    // Points carry no envelope (flags 1), only WKB type 1 with x and y.
    EXPECT_THAT(WithPrefix(Calls, "Geometry"),
                ElementsAre(GeometryBytes().Header(1).Wkb(1).Double(5).Double(6).Line(),
                            GeometryBytes().Header(1).Wkb(1).Double(7).Double(8).Line(),
                            // an empty geometry, not the previous record's point
                            GeometryBytes().Header(0x11).Wkb(7).UInt32(0).Line()));
    EXPECT_THAT(WithPrefix(Calls, "Style"),
                ElementsAre("Style @stylevar [Symbol (35,16711680,14,\"MapInfo Symbols\",0,0)]"));
    // The record without geometry sends no style and runs 104, even though Symbol is set.
    EXPECT_THAT(WithPrefix(Calls, "ExecuteInsert"),
                ElementsAre("ExecuteInsert 104", "ExecuteInsert 103", "ExecuteInsert 104"));
    // The record without geometry is counted as well.
    EXPECT_EQ(Layer.Writer.WrittenRecords(), 3);
}

// Each row arms one failing library call and expects its error text. CreateVariable first fails at
// @objvar, and SetVariableValueString first fails at @col2var, the only text field.
TEST(TGISWriterEFAL, FailuresOfTheLibraryAreErrors)
{
    const struct
    {
        const char* Failing;
        const char* Message;
    } Rows[] = {
        {"CreateNativeTableMetadata", "EFAL: Failed to create table metadata"},
        {"CreateTable", "EFAL: Failed to create a table"},
        {"BeginWriteAccess", "EFAL: Failed to BeginWriteAccess"},
        {"CreateVariable", "EFAL: Failed to create variable @objvar"},
        {"SetVariableValueString", "EFAL: Failed to set variable @col2var"},
    };
    for (const auto& Row : Rows)
    {
        SCOPED_TRACE(Row.Failing);
        EXPECT_THAT(
            [&]
            {
                // The lambda covers the constructor's StartHeader and AddField as well as the
                // first insert, whichever of them reaches the failing call.
                EFALLayer Layer(otPline, Row.Failing);
                Layer.Writer.AddObject(0, false, "1,\"a\"");
            },
            ThrowsMessage<EGISWriterError>(StrEq(Row.Message)));
    }
    // Whatever was made is released.
    FakeEFAL Fake("CreateTable");
    {
        // The writer is destroyed right after the failed AddField. Its last calls release the
        // metadata, both geometry variables and the session; there is no table to close.
        TGISWriterEFAL Writer(Fake.Library());
        Writer.FileName = "/nowhere/t";
        Writer.StartHeader(1, otPline);
        EXPECT_THROW(Writer.AddField("A", gfInteger, 0, 0), EGISWriterError);
    }
    const auto Calls = Fake.Calls();
    EXPECT_THAT(std::vector<std::string>(Calls.end() - 4, Calls.end()),
                ElementsAre("DestroyTableMetadata 101", "DropVariable @objvar",
                            "DropVariable @stylevar", "DestroySession 100"));
}
} // namespace
} // namespace hexmoor
