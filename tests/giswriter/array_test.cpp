// SPDX-License-Identifier: MIT
// The array writer: the layer it keeps in memory, values converted by field type, and conversion
// errors.
#include "giswriter/formats_test_util.h"
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_array.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
using namespace formats_test;
using namespace std::chrono;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Builds the array writer through the test helper with two fields, ID as an integer of width 10
// and NAME as text of width 20. Every value line given to it must therefore read as an integer, a
// comma and a quoted text, such as 7,"a".
std::unique_ptr<TGISWriterArray> StartArray(TObjectTypes Kind)
{
    auto Writer = GetGISObjectAs<TGISWriterArray>(gfArray);
    Writer->StartHeader(2, Kind);
    Writer->AddField("ID", gfInteger, 10, 0);
    Writer->AddField("NAME", gfChar, 20, 0);
    return Writer;
}

// Even before StartHeader, the factory's writer already publishes an array object, so callers may
// read GISarray() at any time without a null check.
TEST(TGISWriterArray, FactoryPublishesAnEmptyArray)
{
    auto Writer = TGISWriter::GetGISObject(gfArray);
    const auto* Array = dynamic_cast<TGISWriterArray*>(Writer.get());
    ASSERT_NE(Array, nullptr);
    ASSERT_NE(Array->GISarray(), nullptr);
    EXPECT_EQ(Array->GISarray()->RecCount, 0);
}

TEST(TGISWriterArray, HeaderDeclaresFieldsKindAndEmptyBox)
{
    auto Writer = StartArray(otRegion);
    const TGISArray& Array = *Writer->GISarray();
    // The layer kind given to StartHeader is stored unchanged as OT.
    EXPECT_EQ(Array.OT, otRegion);
    ASSERT_EQ(Array.Field.size(), 2u);
    EXPECT_EQ(Array.Field[0].Name, "ID");
    EXPECT_EQ(Array.Field[0].FieldType, gfInteger);
    EXPECT_EQ(Array.Field[0].Width, 10);
    EXPECT_EQ(Array.Field[1].Name, "NAME");
    // The box starts inverted, with minima at EmptyBox and maxima at -EmptyBox, so the first point
    // written sets all four sides.
    EXPECT_EQ(Array.MBR.xmin, EmptyBox);
    EXPECT_EQ(Array.MBR.ymin, EmptyBox);
    EXPECT_EQ(Array.MBR.xmax, -EmptyBox);
    EXPECT_EQ(Array.MBR.ymax, -EmptyBox);
}

// Rec grows to (length - 1) + max(50, 30 % of (length - 1)) once RecCount reaches length - 1.
TEST(TGISWriterArray, RecordArrayGrowsInSteps)
{
    // Records is the total written so far, and Length is the Rec size expected after that many.
    // For example, at 48 records the length of 49 is exhausted and grows to 48 + 50 = 98. At 252
    // records, 30 % is 76, which beats 50, so it grows to 328.
    struct Row
    {
        int Records;
        std::size_t Length;
    };
    const Row Rows[] = {{1, 49}, {47, 49}, {48, 98}, {97, 147}, {146, 196}, {252, 328}};
    auto Writer = StartArray(otPoint);
    int Written = 0;
    for (const Row& R : Rows)
    {
        while (Written < R.Records)
        {
            ++Written;
            // The ID value equals the running count, so each record's content can be checked after
            // the array has grown.
            Writer->AddPoint(Written, 0, std::to_string(Written) + ",\"x\"");
        }
        EXPECT_EQ(Writer->GISarray()->Rec.size(), R.Length) << R.Records << " records";
        EXPECT_EQ(Writer->GISarray()->RecCount, R.Records);
    }
    // Record 252 sits at index 251 and keeps its ID through every regrowth, which shows that
    // growing preserves the records already stored.
    EXPECT_EQ(std::get<std::int32_t>(Writer->GISarray()->Rec[251].Attr[0]), 252);
}

TEST(TGISWriterArray, PointRecordHoldsOnePartOfOnePoint)
{
    auto Writer = StartArray(otPoint);
    // The quoted text uses doubled quotes, and each pair reads back as a single quote in the NAME
    // cell.
    Writer->AddPoint(-1.5, 52.25, "7,\"a \"\"b\"\"\"");
    Writer->AddPoint(2, 50, "8,\"c\"");
    const TGISArray& Array = *Writer->GISarray();
    ASSERT_EQ(Array.RecCount, 2);
    ASSERT_EQ(Array.Rec[0].Coord.size(), 1u);
    ASSERT_EQ(Array.Rec[0].Coord[0].size(), 1u);
    EXPECT_EQ(Array.Rec[0].Coord[0][0], (TFloatPoint{-1.5, 52.25}));
    EXPECT_EQ(std::get<std::int32_t>(Array.Rec[0].Attr[0]), 7);
    EXPECT_EQ(std::get<std::string>(Array.Rec[0].Attr[1]), "a \"b\"");
    // The box spans both points: x from -1.5 to 2 and y from 50 to 52.25.
    EXPECT_EQ(Array.MBR.xmin, -1.5);
    EXPECT_EQ(Array.MBR.ymin, 50);
    EXPECT_EQ(Array.MBR.xmax, 2);
    EXPECT_EQ(Array.MBR.ymax, 52.25);
    EXPECT_EQ(Writer->WrittenRecords(), 2);
}

TEST(TGISWriterArray, PointsAreIgnoredOutsidePointLayers)
{
    // AddPoint on a polyline layer adds no record, so RecCount stays 0.
    auto Writer = StartArray(otPline);
    Writer->AddPoint(1, 2, "1,\"a\"");
    EXPECT_EQ(Writer->GISarray()->RecCount, 0);
}

TEST(TGISWriterArray, ObjectKeepsItsPartsInOrder)
{
    auto Writer = StartArray(otRegion);
    TFloatPointArrayEx Outer = Square(0, 0, 10);
    TFloatPointArrayEx Hole = Square(2, 2, 1);
    // The object announces two parts, and each later AddSection becomes one coordinate list in
    // that order. The outer ring comes first and the hole second.
    Writer->AddObject(2, false, "1,\"r\"");
    Writer->AddSection(0, Outer);
    Writer->AddSection(1, Hole);
    // An object with zero parts is still a record, but one whose Coord list is empty.
    Writer->AddObject(0, false, "2,\"no geometry\"");
    Writer->Close();

    const TGISArray& Array = *Writer->GISarray(); // still readable after Close
    ASSERT_EQ(Array.RecCount, 2);
    ASSERT_EQ(Array.Rec[0].Coord.size(), 2u);
    EXPECT_EQ(Array.Rec[0].Coord[0], Outer.Pnt);
    EXPECT_EQ(Array.Rec[0].Coord[1], Hole.Pnt);
    EXPECT_TRUE(Array.Rec[1].Coord.empty());
    EXPECT_EQ(std::get<std::string>(Array.Rec[1].Attr[1]), "no geometry");
    // Only the outer square reaches x = 10, so the box follows the sections and not the
    // attributes.
    EXPECT_EQ(Array.MBR.xmax, 10);
}

// One row per field type: the text of the value line and the cell it becomes.
TEST(TGISWriterArray, ValuesAreConvertedByFieldType)
{
    struct Row
    {
        // Type is the field type of V, Text is the raw value text, and Expected is the cell it
        // should become. An empty TGISValue means an empty cell.
        TGISField Type;
        std::string Text;
        TGISValue Expected;
    };
    // An empty Float or an unparsable Decimal gives an empty cell rather than an error, while an
    // empty Logical reads as false. Date, Time and DateTime texts of the wrong length also become
    // empty. As an example of the Time arithmetic, 235959123 is 23:59:59.123, which is 86399123
    // ms.
    const Row Rows[] = {
        {gfChar, "\"007\"", std::string("007")},
        {gfInteger, "-12", std::int32_t{-12}},
        {gfSmallInt, "5", std::int32_t{5}},
        {gfInt64, "9000000000", std::int64_t{9000000000}},
        {gfDecimal, "12.5", 12.5},
        {gfFloat, "-0.25", -0.25},
        {gfFloat, "", TGISValue{}},
        {gfDecimal, "n/a", TGISValue{}},
        {gfLogical, "T", true},
        {gfLogical, "y", true},
        {gfLogical, "1", true},
        {gfLogical, "F", false},
        {gfLogical, "", false},
        {gfDate, "20240229", year_month_day{year(2024), February, day(29)}},
        {gfDate, "2024", TGISValue{}},
        {gfTime, "235959123", milliseconds(86399123)},
        {gfTime, "1200", TGISValue{}},
        {gfDateTime, "19700102030405006",
         sys_time<milliseconds>(milliseconds(86400000 + 3 * 3600000 + 4 * 60000 + 5006))},
        {gfDateTime, "", TGISValue{}},
    };
    for (const Row& R : Rows)
    {
        auto Writer = GetGISObjectAs<TGISWriterArray>(gfArray);
        Writer->StartHeader(2, otNone);
        Writer->AddField("V", R.Type, 10, 2);
        Writer->AddField("END", gfChar, 1, 0); // so that an empty value still counts
        // The value line is the tested text followed by END's quoted value. An empty tested text
        // thus still yields two values.
        Writer->AddObject(0, false, R.Text + ",\"z\"");
        EXPECT_EQ(Writer->GISarray()->Rec[0].Attr.at(0), R.Expected)
            << "type " << static_cast<int>(R.Type) << " text " << R.Text;
    }
}

TEST(TGISWriterArray, InvalidNumbersAndDatesRaiseConversionErrors)
{
    struct Row
    {
        TGISField Type;
        std::string Text;
        std::string Message;
    };
    // Unlike Float, an empty Integer raises an error. SmallInt accepts nothing beyond the 32-bit
    // range. 20230229 fails because 2023 is not a leap year. In the DateTime rows, minute 60 is
    // reported as a bad time and month 13 as a bad date.
    const Row Rows[] = {
        {gfInteger, "", "'' is not a valid integer value"},
        {gfInteger, "1.5", "'1.5' is not a valid integer value"},
        {gfSmallInt, "99999999999", "'99999999999' is not a valid integer value"},
        {gfInt64, "x", "'x' is not a valid integer value"},
        {gfDate, "20230229", "'20230229' is not a valid date"},
        {gfDate, "2023AB01", "'2023AB01' is not a valid date"},
        {gfTime, "246000000", "'246000000' is not a valid time"},
        {gfDateTime, "20230101126000000", "'20230101126000000' is not a valid time"},
        {gfDateTime, "20231301120000000", "'20231301120000000' is not a valid date"},
    };
    for (const Row& R : Rows)
    {
        auto Writer = GetGISObjectAs<TGISWriterArray>(gfArray);
        Writer->StartHeader(2, otNone);
        Writer->AddField("V", R.Type, 10, 0);
        Writer->AddField("END", gfChar, 1, 0);
        // A text of the right length but with bad content throws EConvertError with exactly the
        // message shown.
        EXPECT_THAT([&] { Writer->AddObject(0, false, R.Text + ",\"z\""); },
                    ThrowsMessage<EConvertError>(StrEq(R.Message)))
            << R.Text;
    }
}

TEST(TGISWriterArray, DropClearsTheArray)
{
    auto Writer = StartArray(otPoint);
    Writer->AddPoint(1, 2, "1,\"a\"");
    // Drop empties the records and the field list, not just the count.
    Writer->Drop();
    EXPECT_EQ(Writer->GISarray()->RecCount, 0);
    EXPECT_TRUE(Writer->GISarray()->Rec.empty());
    EXPECT_TRUE(Writer->GISarray()->Field.empty());
}

TEST(TGISWriterArray, NewHeaderStartsAFreshArray)
{
    auto Writer = StartArray(otPoint);
    Writer->AddPoint(1, 2, "1,\"a\"");
    Writer->Close();
    // A new StartHeader after Close resets the count, kind, fields and box before the next layer
    // begins.
    Writer->StartHeader(1, otPline);
    Writer->AddField("X", gfChar, 1, 0);
    EXPECT_EQ(Writer->GISarray()->RecCount, 0);
    EXPECT_EQ(Writer->GISarray()->OT, otPline);
    ASSERT_EQ(Writer->GISarray()->Field.size(), 1u);
    EXPECT_EQ(Writer->GISarray()->MBR.xmin, EmptyBox);
}
} // namespace
} // namespace hexmoor
