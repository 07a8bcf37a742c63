// SPDX-License-Identifier: MIT
// The dBase writer: header, field descriptors, values and code pages at their byte offsets, the
// size limit, and tables read back with ogrinfo and dbfdump.
#include "giswriter/kelvo_giswriter_dbf.h"
#include "reopen_helpers.h"

#include <cstdlib>
#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
using namespace hexmoor::testing;
using test_support::TTempFolder;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Holds the arguments of one AddField call. Name is borrowed and must outlive the WriteTable call
// that uses it.
struct FieldSpec
{
    const char* Name;
    TGISField Type;
    std::uint8_t Width;
    std::uint8_t Decimals;
};

// Writes FileName + ".dbf" with the fields and the value lines given, and closes it.
void WriteTable(TGISWriter& Writer, const std::string& FileName,
                const std::vector<FieldSpec>& Fields, const std::vector<std::string>& Lines)
{
    Writer.FileName = FileName;
    // Taking the count from the vector keeps the declared field count equal to the number of
    // AddField calls.
    Writer.StartHeader(static_cast<std::int32_t>(Fields.size()), otNone);
    for (const FieldSpec& field : Fields)
        Writer.AddField(field.Name, field.Type, field.Width, field.Decimals);
    for (const std::string& line : Lines)
        Writer.AddObject(0, false, line);
    Writer.Close();
}

// Gives the size of the 32-byte file header, plus one 32-byte descriptor per field, plus the
// terminator byte. This is the offset of the first record; for two fields it is 32·2+33 = 97.
std::size_t HeaderLength(std::size_t NumFields)
{
    return 32 * NumFields + 33;
}

TEST(TGISWriterDBF, FactoryReturnsDBaseWriter)
{
    TTempFolder folder;
    auto writer = TGISWriter::GetGISObject(gfDBF);
    ASSERT_NE(dynamic_cast<TGISWriterDBF*>(writer.get()), nullptr);
    WriteTable(*writer, folder / "t", {{"ID", gfInteger, 0, 0}}, {"1"});
    EXPECT_TRUE(std::filesystem::exists(folder / "t.dbf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.shp"));
}

TEST(TGISWriterDBF, HeaderOfSeventeenFields)
{
    TTempFolder folder;
    std::vector<FieldSpec> fields;
    for (int i = 1; i <= 17; ++i)
        fields.push_back({nullptr, gfChar, static_cast<std::uint8_t>(i), 0});
    // The names are built in their own vector before any c_str is taken, so no reallocation can
    // leave the FieldSpec pointers dangling. Field i is declared with width i, covering widths 1
    // to 17.
    std::vector<std::string> names;
    for (int i = 1; i <= 17; ++i)
        names.push_back("F" + std::to_string(i));
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i].Name = names[i].c_str();

    // These two readings bracket the write, so the header date can be checked against the local
    // date at either end.
    const std::time_t before = std::time(nullptr);
    TGISWriterDBF writer;
    writer.SetCodepage(1252);
    WriteTable(writer, folder / "t", fields, {});
    const std::time_t after = std::time(nullptr);

    const std::string dbf = ReadBytes(folder / "t.dbf");
    // An empty table: header, then the end-of-file mark right after the header terminator.
    ASSERT_EQ(dbf.size(), 578u);
    EXPECT_EQ(Byte(dbf, 0), 3);
    // Local date, year since 1900; accept either side of a midnight during the test.
    std::vector<std::vector<int>> dates;
    for (const std::time_t t : {before, after})
    {
        std::tm local{};
        localtime_r(&t, &local);
        dates.push_back({local.tm_year, local.tm_mon + 1, local.tm_mday});
    }
    // Bytes 1 to 3 hold the year since 1900, the month and the day.
    EXPECT_THAT((std::vector<int>{Byte(dbf, 1), Byte(dbf, 2), Byte(dbf, 3)}),
                ::testing::AnyOfArray(dates));
    // Offset 4 holds the 32-bit record count and offset 8 the 16-bit header length. The record
    // length at offset 10 is one flag byte plus the widths 1 to 17, so 1+153 = 154.
    EXPECT_EQ(LE32(dbf, 4), 0u);
    EXPECT_EQ(LE16(dbf, 8), 577);
    EXPECT_EQ(LE16(dbf, 10), 1 + 17 * 18 / 2);
    // Byte 29 is the language driver byte, 0x03 for code page 1252.
    EXPECT_EQ(Byte(dbf, 29), 0x03);
    // The header ends with 0x0D at 576, and the end-of-file byte 0x1A follows at once because
    // there are no records.
    EXPECT_EQ(Byte(dbf, 576), 0x0D);
    EXPECT_EQ(Byte(dbf, 577), 0x1A);
    for (std::size_t i = 1; i <= 17; ++i)
    {
        SCOPED_TRACE(i);
        // Descriptor i starts at 32·i. The name is zero-padded to 11 bytes, the type letter is at
        // 11, the width at 16 and the decimals at 17, and bytes 12–15 and 18–31 must be zero.
        const std::string descriptor = dbf.substr(32 * i, 32);
        EXPECT_EQ(descriptor.substr(0, 11),
                  names[i - 1] + std::string(11 - names[i - 1].size(), '\0'));
        EXPECT_EQ(descriptor[11], 'C');
        EXPECT_EQ(Byte(descriptor, 16), i);
        EXPECT_EQ(Byte(descriptor, 17), 0);
        EXPECT_EQ(descriptor.substr(12, 4), std::string(4, '\0'));
        EXPECT_EQ(descriptor.substr(18), std::string(14, '\0'));
    }
    // Every other header byte is zero.
    EXPECT_EQ(dbf.substr(12, 17), std::string(17, '\0'));
    EXPECT_EQ(dbf.substr(30, 2), std::string(2, '\0'));
}

TEST(TGISWriterDBF, LongFieldNameKeepsTenBytes)
{
    TTempFolder folder;
    TGISWriterDBF writer;
    WriteTable(writer, folder / "t", {{"descriptiveTerm", gfChar, 20, 0}}, {});
    const std::string dbf = ReadBytes(folder / "t.dbf");
    // The name is cut to its first 10 bytes, and the 11th byte stays zero.
    EXPECT_EQ(dbf.substr(32, 11), std::string("descriptiv") + '\0');
}

TEST(TGISWriterDBF, NameAndTextInTableCodePage)
{
    TTempFolder folder;
    TGISWriterDBF writer;
    writer.SetCodepage(1252);
    WriteTable(writer, folder / "t",
               {{"Stra\xC3\x9F"
                 "e",
                 gfChar, 6, 0}},
               {"\"Bront\xC3\xAB\""});
    const std::string dbf = ReadBytes(folder / "t.dbf");
    // The field name is converted to the table code page as well, so the two-byte UTF-8 sequence
    // becomes one byte and the name takes 6 bytes.
    EXPECT_EQ(dbf.substr(32, 6), "Stra\xDF"
                                 "e");
    // The record starts with a space flag byte. It is followed by the value without its quotes,
    // converted to the code page, which fills width 6 exactly.
    EXPECT_EQ(dbf.substr(HeaderLength(1), 7), " Bront\xEB");
}

// For each field, the type, width and decimals passed to AddField, then the type letter, width and
// decimals expected in the descriptor.
struct MappingRow
{
    TGISField Type;
    std::uint8_t DeclaredWidth, DeclaredDecimals;
    char Letter;
    std::uint8_t Width, Decimals;
};

TEST(TGISWriterDBF, TypeMapping)
{
    // Examples: a char width of 255 becomes 254, and integers always get width 11 with no
    // decimals. A float with width 0 gets 20.8, but a declared 12.4 is kept. Time and datetime are
    // stored as 'C' fields of width 9 and 17.
    const MappingRow rows[] = {
        {gfChar, 35, 2, 'C', 35, 0},    {gfChar, 255, 0, 'C', 254, 0},
        {gfInteger, 3, 1, 'N', 11, 0},  {gfSmallInt, 20, 0, 'N', 6, 0},
        {gfDecimal, 11, 3, 'N', 11, 3}, {gfFloat, 0, 0, 'N', 20, 8},
        {gfFloat, 12, 4, 'N', 12, 4},   {gfDate, 3, 0, 'D', 8, 0},
        {gfLogical, 9, 0, 'L', 1, 0},   {gfTime, 0, 0, 'C', 9, 0},
        {gfDateTime, 0, 0, 'C', 17, 0}, {gfInt64, 0, 0, 'N', 20, 0},
    };
    TTempFolder folder;
    TGISWriterDBF writer;
    writer.FileName = folder / "t";
    writer.StartHeader(std::size(rows), otNone);
    for (const MappingRow& row : rows)
        writer.AddField("f", row.Type, row.DeclaredWidth, row.DeclaredDecimals);
    // FieldInfo is copied before Close. Field k is at index k, matching descriptor k at offset
    // 32·k.
    std::vector<TFieldInfo> info(writer.FieldInfo().begin(), writer.FieldInfo().end());
    writer.Close();

    const std::string dbf = ReadBytes(folder / "t.dbf");
    // The total starts at 1 for the flag byte of each record, then adds each width. It must equal
    // the record length stored at offset 10.
    int total = 1;
    for (std::size_t i = 1; i <= std::size(rows); ++i)
    {
        const MappingRow& row = rows[i - 1];
        SCOPED_TRACE(::testing::Message() << "field " << i);
        EXPECT_EQ(dbf[32 * i + 11], row.Letter);
        EXPECT_EQ(Byte(dbf, 32 * i + 16), row.Width);
        EXPECT_EQ(Byte(dbf, 32 * i + 17), row.Decimals);
        EXPECT_EQ(info[i].Width, row.Width);
        EXPECT_EQ(info[i].decimals, row.Decimals);
        total += row.Width;
    }
    EXPECT_EQ(LE16(dbf, 10), total);
}

struct ValueRow
{
    TGISField Type;
    std::uint8_t Width, Decimals;
    const char* Value; // as it stands in the value line
    const char* Written;
};

TEST(TGISWriterDBF, ValueFormatting)
{
    // Traced results: char values lose their quotes and are padded or cut to the width. Integers
    // are right-aligned in 11 bytes, and longer ones keep their first 11 digits. Decimals are
    // printed with the declared decimals and lose fraction digits when too wide; if the integer
    // digits cannot fit, the field is filled with asterisks. Logical values y, 1 and True give T,
    // and anything else gives F. Dates, times and datetimes of the wrong length become blanks.
    const ValueRow rows[] = {
        {gfChar, 5, 0, "\"ab\"", "ab   "},
        {gfChar, 3, 0, "\"abcdef\"", "abc"},
        {gfChar, 4, 0, "", "    "},
        {gfInteger, 0, 0, "42", "         42"},
        {gfInteger, 0, 0, "123456789012345", "12345678901"},
        {gfInteger, 0, 0, "-7", "         -7"},
        {gfSmallInt, 0, 0, "x1", "    x1"}, // taken as it stands, without validation
        {gfInt64, 0, 0, "9007199254740993", "    9007199254740993"},
        {gfDecimal, 11, 3, "2.5", "      2.500"},
        {gfDecimal, 8, 2, "3.14159", "    3.14"},
        {gfDecimal, 5, 2, "123.456", "123.4"},  // too wide: fraction digits are cut
        {gfDecimal, 3, 1, "999.9", "999"},      // ... down to the integer digits
        {gfDecimal, 5, 2, "123456.0", "*****"}, // no room for the integer digits: no value
        {gfDecimal, 3, 0, "-100", "***"},
        {gfDecimal, 3, 0, "100", "100"},
        {gfDecimal, 3, 0, "-7.4", " -7"},
        {gfDecimal, 6, 1, "12abc", "  12.0"}, // reading stops at the first other character
        {gfDecimal, 6, 1, "abc", "   0.0"},
        {gfDecimal, 6, 1, "\"  -1.5e1\"", " -15.0"},
        {gfDecimal, 6, 1, "inf", "   0.0"},
        {gfDecimal, 6, 1, "+.26", "   0.3"},
        {gfFloat, 0, 0, "1", "          1.00000000"},
        {gfLogical, 0, 0, "y", "T"},
        {gfLogical, 0, 0, "1", "T"},
        {gfLogical, 0, 0, "True", "T"},
        {gfLogical, 0, 0, "N", "F"},
        {gfLogical, 0, 0, "0", "F"},
        {gfLogical, 0, 0, "", "F"},
        {gfDate, 0, 0, "20221201", "20221201"},
        {gfDate, 0, 0, "2022121", "        "},
        {gfTime, 0, 0, "123456789", "123456789"},
        {gfTime, 0, 0, "1234", "         "},
        {gfDateTime, 0, 0, "20221201123456789", "20221201123456789"},
        {gfDateTime, 0, 0, "20221201", "                 "},
    };
    for (const ValueRow& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "type " << int(row.Type) << " value " << row.Value);
        TTempFolder folder;
        TGISWriterDBF writer;
        // A second field after the tested one, so that an empty value still makes a line.
        WriteTable(writer, folder / "t",
                   {{"v", row.Type, row.Width, row.Decimals}, {"n", gfSmallInt, 0, 0}},
                   {std::string(row.Value) + ",9"});
        const std::string dbf = ReadBytes(folder / "t.dbf");
        // The expected bytes are the space flag, the tested field, the second field and the
        // end-of-file byte.
        const std::string expected = std::string(" ") + row.Written + "     9\x1A";
        EXPECT_EQ(dbf.substr(HeaderLength(2)), expected);
        // The record length in the header is everything expected except the end-of-file byte.
        EXPECT_EQ(LE16(dbf, 10), expected.size() - 1);
    }
}

TEST(TGISWriterDBF, LanguageDriverByte)
{
    const std::pair<std::uint16_t, std::uint8_t> rows[] = {
        {1252, 0x03}, {437, 0x01}, {850, 0x02}, {1250, 0x9B}, {1251, 0xC9}, {1257, 0x00}};
    for (const auto& [codePage, driver] : rows)
    {
        SCOPED_TRACE(codePage);
        TTempFolder folder;
        TGISWriterDBF writer;
        writer.SetCodepage(codePage);
        WriteTable(writer, folder / "t", {{"a", gfChar, 1, 0}}, {});
        EXPECT_EQ(Byte(ReadBytes(folder / "t.dbf"), 29), driver);
    }
}

TEST(TGISWriterDBF, IgnoresUnicodeCodePage)
{
    TGISWriterDBF writer;
    writer.SetCodepage(1250);
    // Code page 65001 (UTF-8) is ignored, so the earlier 1250 stays in effect.
    writer.SetCodepage(65001);
    EXPECT_EQ(writer.Codepage(), 1250);
}

TEST(TGISWriterDBF, RecordsFollowHeaderAndCountIsPatched)
{
    TTempFolder folder;
    TGISWriterDBF writer;
    WriteTable(writer, folder / "t", {{"ID", gfInteger, 0, 0}, {"name", gfChar, 4, 0}},
               {"1,\"ab\"", "22,\"cdefg\"", "333,\"\""});
    EXPECT_EQ(writer.WrittenRecords(), 3);
    const std::string dbf = ReadBytes(folder / "t.dbf");
    // After Close, the record count in the header equals WrittenRecords.
    EXPECT_EQ(LE32(dbf, 4), 3u);
    EXPECT_EQ(LE16(dbf, 10), 16);
    EXPECT_EQ(dbf.substr(HeaderLength(2)), "           1ab  "
                                           "          22cdef"
                                           "         333    "
                                           "\x1A");
}

TEST(TGISWriterDBF, PointsAreRecordsWithoutGeometry)
{
    TTempFolder folder;
    TGISWriterDBF writer;
    writer.FileName = folder / "t";
    // In a point layer, AddPoint and AddObject each write one record. AddSection adds no record,
    // and no coordinates appear in the table.
    writer.StartHeader(1, otPoint);
    writer.AddField("n", gfInteger, 0, 0);
    writer.AddPoint(1, 2, "5");
    writer.AddObject(1, false, "6");
    TFloatPointArrayEx section{{{1, 2}}, 1};
    writer.AddSection(0, section);
    writer.Close();
    const std::string dbf = ReadBytes(folder / "t.dbf");
    EXPECT_EQ(LE32(dbf, 4), 2u);
    EXPECT_EQ(dbf.substr(HeaderLength(1)), "           5           6\x1A");
}

// A line with a wrong number of values is refused before any of its bytes is written, so the table
// stays consistent and readable.
TEST(TGISWriterDBF, WrongValueCountLeavesTableValid)
{
    TTempFolder folder;
    TGISWriterDBF writer;
    writer.FileName = folder / "t";
    writer.StartHeader(2, otNone);
    writer.AddField("a", gfInteger, 0, 0);
    writer.AddField("b", gfChar, 3, 0);
    writer.AddObject(0, false, "1,\"x\"");
    // Three values for two fields are refused with a message that quotes the whole line.
    EXPECT_THAT([&] { writer.AddObject(0, false, "2,\"y\",3"); },
                ThrowsMessage<std::runtime_error>(
                    StrEq("Number of values must match number of fields. NumVal "
                          "= 3, NumFields = 2, "
                          "string = \"2,\"y\",3\"")));
    writer.AddObject(0, false, "4,\"z\"");
    writer.Close();
    EXPECT_EQ(writer.WrittenRecords(), 2);

    const std::string dbf = ReadBytes(folder / "t.dbf");
    EXPECT_EQ(LE32(dbf, 4), 2u);
    // Two accepted records of 1+11+3 = 15 bytes follow the header, plus the end-of-file byte.
    EXPECT_EQ(dbf.size(), HeaderLength(2) + 2 * 15 + 1);
    const CommandResult info = RunCommand("ogrinfo -ro -al -q " + Quoted(folder / "t.dbf"));
    EXPECT_EQ(info.Status, 0) << info.Output;
    EXPECT_THAT(info.Output, HasSubstr("a (Integer64) = 4"));
    // ogrinfo must not see the value 2 from the refused line.
    EXPECT_THAT(info.Output, ::testing::Not(HasSubstr("= 2")));
}

TEST(TGISWriterDBF, FullWhenTableExceedsSizeLimit)
{
    TTempFolder folder;
    // The limit is the header of 65 bytes plus three 12-byte records, so 101. Writes end at 77,
    // 89, 101 and then 113, and only 113 lies beyond 101.
    SetDBFMaxFileSizeForTesting(HeaderLength(1) + 3 * 12);
    TGISWriterDBF writer;
    writer.FileName = folder / "t";
    writer.StartHeader(1, otNone);
    writer.AddField("n", gfInteger, 0, 0);
    // Passing 0 restores the default checked below. This writer keeps the lower limit because it
    // read the limit at StartHeader.
    SetDBFMaxFileSizeForTesting(0); // the limit is taken when the layer starts
    std::vector<bool> full;
    for (int i = 0; i < 4; ++i)
    {
        writer.AddObject(0, false, std::to_string(i));
        full.push_back(writer.FileIsFull());
    }
    writer.Close();
    // The limit is passed only when the write position lies beyond it.
    EXPECT_EQ(full, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(DBFMaxFileSize, 2'147'000'000);

    // Started after the reset, this writer uses the default limit, which four small records never
    // reach.
    TGISWriterDBF unlimited;
    unlimited.FileName = folder / "u";
    unlimited.StartHeader(1, otNone);
    unlimited.AddField("n", gfInteger, 0, 0);
    for (int i = 0; i < 4; ++i)
        unlimited.AddObject(0, false, "1");
    EXPECT_FALSE(unlimited.FileIsFull());
    unlimited.Close();
}

// The command line's tests lower the limit through the environment of the process.
TEST(TGISWriterDBF, EnvironmentLowersSizeLimit)
{
    TTempFolder folder;
    // "40" is below the 65-byte header, so one record fills the table. "4000" is not reached. "0",
    // "-5" and "40x" leave the table not full.
    const std::vector<std::pair<const char*, bool>> rows = {
        {"40", true}, {"4000", false}, {"0", false}, {"-5", false}, {"40x", false}};
    for (const auto& [value, full] : rows)
    {
        SCOPED_TRACE(value);
        ::setenv(MaxFileSizeTestVariable, value, 1);
        TGISWriterDBF writer;
        writer.FileName = folder / "t";
        writer.StartHeader(1, otNone);
        ::unsetenv(MaxFileSizeTestVariable);
        writer.AddField("n", gfInteger, 0, 0);
        writer.AddObject(0, false, "1");
        EXPECT_EQ(writer.FileIsFull(), full);
        writer.Close();
    }
}

TEST(TGISWriterDBF, CloseReleasesFileAndDropDeletesIt)
{
    TTempFolder folder;
    TGISWriterDBF writer;
    WriteTable(writer, folder / "t", {{"a", gfChar, 1, 0}}, {"\"x\""});
    // WriteTable has already closed the writer, so no file in the folder may still be open.
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
    const std::string closed = ReadBytes(folder / "t.dbf");
    writer.Close(); // a second Close changes nothing
    EXPECT_EQ(ReadBytes(folder / "t.dbf"), closed);

    TGISWriterDBF dropped;
    dropped.FileName = folder / "d";
    dropped.StartHeader(1, otNone);
    dropped.AddField("a", gfChar, 1, 0);
    dropped.AddObject(0, false, "\"x\"");
    // Drop before Close deletes the table and releases its file handle.
    dropped.Drop();
    EXPECT_FALSE(std::filesystem::exists(folder / "d.dbf"));
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
}

// GDAL and shapelib read the table with the declared types, widths and values.
TEST(TGISWriterDBF, IndependentReadersAgree)
{
    TTempFolder folder;
    TGISWriterDBF writer;
    writer.SetCodepage(1252);
    // "tooWide" gets 1000 in a width of 3, which is written as asterisks and read back as null; 12
    // fits. An empty date in the second line is written as blanks.
    WriteTable(writer, folder / "t",
               {{"ID", gfInteger, 0, 0},
                {"roadName", gfChar, 30, 0},
                {"length", gfDecimal, 11, 3},
                {"primary", gfLogical, 0, 0},
                {"validFrom", gfDate, 0, 0},
                {"count", gfSmallInt, 0, 0},
                {"tooWide", gfDecimal, 3, 0}},
               {"1,\"A1 \"\"Great North\"\" Road\",12.5,T,20221201,7,1000",
                "2,\"Bront\xC3\xAB Way\",0.25,F,,-3,12"});
    const CommandResult info = RunCommand("ogrinfo -ro -al -q " + Quoted(folder / "t.dbf"));
    ASSERT_EQ(info.Status, 0) << info.Output;
    for (const char* expected :
         {"ID (Integer64) = 1", "roadName (String) = A1 \"Great North\" Road",
          "length (Real) = 12.500", "primary (String) = T", "validFrom (Date) = 2022/12/01",
          "count (Integer) = 7", "ID (Integer64) = 2", "length (Real) = 0.250",
          "primary (String) = F", "count (Integer) = -3", "tooWide (Integer) = (null)",
          "tooWide (Integer) = 12"})
        EXPECT_THAT(info.Output, HasSubstr(expected));

    const CommandResult schema = RunCommand("ogrinfo -ro -al -so " + Quoted(folder / "t.dbf"));
    ASSERT_EQ(schema.Status, 0) << schema.Output;
    for (const char* expected :
         {"Feature Count: 2", "ID: Integer64 (11.0)", "roadName: String (30.0)",
          "length: Real (11.3)", "validFrom: Date (10.0)", "count: Integer (6.0)"})
        EXPECT_THAT(schema.Output, HasSubstr(expected));

    const CommandResult dump = RunCommand("dbfdump " + Quoted(folder / "t.dbf"));
    EXPECT_EQ(dump.Status, 0) << dump.Output;
    EXPECT_THAT(dump.Output, HasSubstr("A1 \"Great North\" Road"));
    // Any "Error" or "error" in dbfdump's output fails the test.
    EXPECT_THAT(dump.Output, ::testing::Not(HasSubstr("rror")));
}
TEST(TGISWriterDBF, MissingFolderFailsCleanly)
{
    // Runs the shared check with a table-only record kind and the .dbf extension.
    ExpectMissingFolderFailsCleanly<TGISWriterDBF>(otNone, ".dbf");
}
} // namespace
} // namespace hexmoor
