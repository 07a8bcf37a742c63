// SPDX-License-Identifier: MIT
// The dBase reader on tables written by shapelib, and on bytes that are not a table.
#include "support/kelvo_dbfreader.h"
#include "test_support/speed_limit_shapefile.h"
#include "test_support/temp_folder.h"

#include <cstdint>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hexmoor;
using test_support::TSpeedLimitRow;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace
{
void WriteFile(const std::string& Path, const std::string& Bytes)
{
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// Value is written as Count little-endian bytes, lowest first; 97 with Count 2 gives 0x61 0x00.
std::string Little(std::uint32_t Value, int Count)
{
    std::string Bytes;
    for (int I = 0; I < Count; ++I)
        Bytes += static_cast<char>((Value >> (8 * I)) & 0xFF);
    return Bytes;
}

// A table header: RecordCount records of RecordLength bytes, HeaderLength bytes of header.
std::string Header(std::uint32_t RecordCount, std::uint32_t HeaderLength,
                   std::uint32_t RecordLength)
{
    // Four leading bytes, a 4-byte record count, a 2-byte header length, a 2-byte record length
    // and 20 zero bytes make up the 32-byte header.
    return std::string("\x03\x7E\x0A\x01", 4) + Little(RecordCount, 4) + Little(HeaderLength, 2) +
           Little(RecordLength, 2) + std::string(20, '\0');
}

// A field descriptor: Name, type C, Length bytes.
std::string Field(const std::string& Name, int Length)
{
    // The name is padded with zeros to 11 bytes, so it must be at most 11 characters; with the
    // type byte, 4 zeros, the length byte and 15 zeros the descriptor is 32 bytes.
    std::string Descriptor =
        Name + std::string(11 - Name.size(), '\0') + "C" + std::string(4, '\0');
    Descriptor += static_cast<char>(Length);
    return Descriptor + std::string(15, '\0');
}
} // namespace

TEST(TDbfReader, ReadsTheFieldsAndRecordsShapelibWrites)
{
    const test_support::TTempFolder Folder("dbf");
    // Enough records for several blocks of the reader, one of them deleted, one speed null.
    std::vector<TSpeedLimitRow> Rows;
    // Five thousand rows with ids counting up from osgb4000000000000000 and speeds of I % 70.
    for (int I = 0; I < 5000; ++I)
        Rows.push_back({"osgb" + std::to_string(4000000000000000LL + I), std::to_string(I % 70)});
    // Records count from 1, so Rows[2] is record 3, and Rows[Record - 1] below finds the row of a
    // record.
    Rows[2].Deleted = true;
    Rows[4].Speed = "";
    test_support::TSpeedLimitFields Fields;
    // A double field 8 wide with 3 decimals makes each speed read back with ".000" appended.
    Fields.SpeedType = FTDouble;
    Fields.SpeedWidth = 8;
    Fields.SpeedDecimals = 3;
    test_support::WriteSpeedLimitShapefile(Folder / "limits", Rows, Fields);

    TDbfReader Table(Folder / "limits.dbf");
    ASSERT_EQ(Table.FieldCount(), 2);
    EXPECT_EQ(Table.FieldName(0), "Os_link_id");
    EXPECT_EQ(Table.FieldName(1), "Speed");
    // FieldIndex ignores letter case and gives -1 for an unknown name.
    EXPECT_EQ(Table.FieldIndex("OS_LINK_ID"), 0);
    EXPECT_EQ(Table.FieldIndex("speed"), 1);
    EXPECT_EQ(Table.FieldIndex("Speed2"), -1);
    // RecordCount includes the deleted record: 5000, while Next yields only 4999.
    EXPECT_EQ(Table.RecordCount(), 5000U);
    std::vector<std::uint32_t> Numbers;
    while (Table.Next())
    {
        const std::uint32_t Record = Table.RecordNumber();
        const TSpeedLimitRow& Row = Rows[Record - 1];
        ASSERT_FALSE(Row.Deleted) << Record;
        ASSERT_EQ(Table.Value(0), Row.Id) << Record;
        // shapelib writes a null number as asterisks; the reader leaves that to the caller.
        ASSERT_EQ(Table.Value(1), Row.Speed.empty() ? "********" : Row.Speed + ".000") << Record;
        Numbers.push_back(Record);
    }
    ASSERT_EQ(Numbers.size(), 4999U);
    EXPECT_EQ(Numbers[1], 2U);
    EXPECT_EQ(Numbers[2], 4U); // record 3 is deleted
    EXPECT_EQ(Numbers.back(), 5000U);
    // Once the table is exhausted, Next keeps returning false.
    EXPECT_FALSE(Table.Next());
}

TEST(TDbfReader, RefusesWhatIsNotATableNamingTheFileAndTheRecord)
{
    const test_support::TTempFolder Folder("dbf");
    const std::string Path = Folder / "bad.dbf";
    // Two descriptors and the terminator give a header of 32 + 2 * 32 + 1 = 97 bytes; a record is
    // one flag byte plus 20 + 4 field bytes = 25.
    const std::string Fields = Field("Os_link_id", 20) + Field("Speed", 4) + "\x0D";
    const std::string Record = " osgb4000000000000001  30"; // flag, 20 + 4 bytes
    struct TCase
    {
        const char* Name;
        std::string Bytes;
        std::string Message; // after the path
    };
    // Each message follows the path. The last case counts 3 records but holds one whole record and
    // 10 bytes, so the error names record 2, the first that is incomplete.
    const TCase Cases[] = {
        {"empty", "", ": not a dBase table: the file is shorter than a table header"},
        {"short", "\x03\x7E\x0A", ": not a dBase table: the file is shorter than a table header"},
        {"header length below 32", Header(0, 20, 25),
         ": not a dBase table: a header of 20 bytes and records of 25 bytes"},
        {"records of no bytes", Header(0, 97, 0) + Fields,
         ": not a dBase table: a header of 97 bytes and records of 0 bytes"},
        {"header longer than the file", Header(0, 2000, 25) + Fields,
         ": not a dBase table: the file ends within its header"},
        {"fields longer than the record", Header(1, 97, 20) + Fields + Record,
         ": not a dBase table: its fields take 24 bytes, more than its records of 20 bytes hold"},
        {"records cut off", Header(3, 97, 25) + Fields + Record + Record.substr(0, 10),
         ", record 2: the file ends within the 3 records its header counts"},
    };
    for (const TCase& Case : Cases)
    {
        WriteFile(Path, Case.Bytes);
        // The lambda reads to the end, so errors thrown by Next are caught as well as those from
        // the constructor.
        EXPECT_THAT(
            [&]
            {
                TDbfReader Table(Path);
                while (Table.Next())
                {
                }
            },
            ThrowsMessage<EDbfError>(StrEq(Path + Case.Message)))
            << Case.Name;
    }
    // A well-formed table of the same bytes reads.
    WriteFile(Path, Header(2, 97, 25) + Fields + Record + Record);
    TDbfReader Table(Path);
    ASSERT_TRUE(Table.Next());
    EXPECT_EQ(Table.Value(0), "osgb4000000000000001");
    // Value trims the field's padding: "  30" reads as "30".
    EXPECT_EQ(Table.Value(1), "30");
    ASSERT_TRUE(Table.Next());
    EXPECT_FALSE(Table.Next());
}

TEST(TDbfReader, AMissingFileIsAnOpenError)
{
    // A file that cannot be opened raises EFOpenError, not EDbfError.
    EXPECT_THROW(TDbfReader("/nonexistent/limits.dbf"), EFOpenError);
}
