// SPDX-License-Identifier: MIT
// The Highways speed files read into the speed tables: the comma lists, the speed lines, the
// field names, the CSV files and the speed limit shapefile, their errors and a cancel.
#include "network/speed_tables.h"
#include "products/highways/speed_files.h"
#include "test_support/comma_locale.h"
#include "test_support/speed_limit_shapefile.h"
#include "test_support/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hexmoor;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace
{
// The header of an average speed file: the link identifier, two columns A and B, a Direction
// column, then twelve speed columns, an A and a B for each of six time bands. Every data line in
// these tests follows this shape, so the first four items of a line are never speeds.
const char* const AverageHeader =
    "RoadLinkId,A,B,Direction,PeakAM_A,PeakAM_B,PeakPM_A,PeakPM_B,OffPeak_A,OffPeak_B,"
    "Evening_A,Evening_B,Night_A,Night_B,Weekend_A,Weekend_B";

// A scratch folder removed after the test.
class SpeedFiles : public ::testing::Test
{
protected:
    // Writes Content under Name in the scratch folder and returns the full path. Binary mode keeps
    // "\r\n" endings and any leading bytes exactly as given. The temporary stream is destroyed at
    // the end of the statement, so the file is flushed and closed before a reader opens the
    // returned path; writing the same name twice truncates and replaces the earlier file.
    std::string Write(const std::string& Name, const std::string& Content)
    {
        const std::string Path = FFolder / Name;
        std::ofstream(Path, std::ios::binary) << Content;
        return Path;
    }

    // Gives the shapefile tests the same folder that Write uses, so they can build a base name and
    // its ".dbf" path there.
    const test_support::TTempFolder& Folder() const { return FFolder; }

private:
    const test_support::TTempFolder FFolder{"speed"};
};
} // namespace

// In average mode the first item is dropped and each pair of km/h speeds becomes one mph value:
// the mean of the two, or the nonzero one when the other is 0. For "X,40,60,30,0,0,50": (40+60)/2
// = 50 km/h is 31.07 mph, shown 31.1; 30,0 gives 30 km/h, 18.6 mph; 0,50 gives 31.1 again. Values
// have one decimal and at least four characters, so 8 km/h (4.97 mph) is " 5.0", 0 is " 0.0" and
// 200 km/h is "124.3".
TEST(SpeedLine, AverageOfDirectionsTakesTheMeanOrTheOnlyNonZeroSpeed)
{
    EXPECT_EQ(ParseSpeedLine("X,40,60,30,0,0,50", true), ",31.1,18.6,31.1");
    EXPECT_EQ(ParseSpeedLine("X,0,0", true), ", 0.0");
    EXPECT_EQ(ParseSpeedLine("X,8,8,200,200", true), ", 5.0,124.3");
    // An empty line gives an empty result, not an error.
    EXPECT_EQ(ParseSpeedLine("", true), "");
}

// In both-directions mode the first item is kept and each speed is converted alone: 40 km/h is
// 24.9 mph, 60 is 37.3, 30 is 18.6. A value with a leading blank, such as " 0.0", comes back
// quoted, as JoinCommaList quotes " 5.0", and a kept item holding a blank ("a b") stays quoted.
// 16.09344 km/h is exactly 10 mph.
TEST(SpeedLine, BothDirectionsConvertsEverySpeedAndQuotesLeadingBlanks)
{
    EXPECT_EQ(ParseSpeedLine("X,40,60,30,0,0,50", false),
              ",X,24.9,37.3,18.6,\" 0.0\",\" 0.0\",31.1");
    EXPECT_EQ(ParseSpeedLine("\"a b\",16.09344", false), ",\"a b\",10.0");
}

TEST(SpeedLine, SpeedsAreReadWithAFullStopWhateverTheLocale)
{
    // A locale with a decimal comma must not change how "40.5" is read.
    const test_support::TCommaLocale Locale;
    if (!Locale.Active())
        GTEST_SKIP() << "no locale with a comma as decimal separator can be made here";
    // The snprintf check proves that the comma locale really governs C formatting before the speed
    // is parsed, so the test cannot pass merely because the locale failed to take effect. 40.5
    // km/h is 25.17 mph, printed 25.2 with a full stop.
    char Printed[32];
    std::snprintf(Printed, sizeof Printed, "%.1f", 1.5);
    ASSERT_STREQ(Printed, "1,5"); // the locale is in force
    EXPECT_EQ(ParseSpeedLine("X,40.5,40.5", true), ",25.2");
}

// A speed that is not a number names the offending item. An odd count of speeds after the first
// item names the count: "X,40,60,30" has three. In both mode the semicolon makes "4;0" unreadable
// as well.
TEST(SpeedLine, BadSpeedsAndUnpairedSpeedsAreConversionErrors)
{
    EXPECT_THAT([] { ParseSpeedLine("X,40,fast", true); },
                ThrowsMessage<EConvertError>(StrEq("'fast' is not a valid speed")));
    EXPECT_THAT([] { ParseSpeedLine("X,40,60,30", true); },
                ThrowsMessage<EConvertError>(StrEq("the speeds are not in pairs (3 values)")));
    EXPECT_THROW(ParseSpeedLine("X,4;0", false), EConvertError);
}

// Items are split at commas and also at blanks: "b c" gives two items. A blank beside a comma adds
// no item, so "  g ," gives "g" and then the empty last item. Two commas in a row give an empty
// item, and a quoted item keeps its commas, with "" read as one quote. A line of blanks gives no
// items, while ",a" keeps its leading empty item.
TEST(CommaList, SplitsLikeTheSpeedFilesAreRead)
{
    EXPECT_THAT(SplitCommaList("a,b c,,\"d,e\"\"f\",  g ,"),
                ElementsAre("a", "b", "c", "", "d,e\"f", "g", ""));
    EXPECT_THAT(SplitCommaList(",a"), ElementsAre("", "a"));
    EXPECT_THAT(SplitCommaList("   "), ElementsAre());
    // Joining quotes any item that holds a comma, a quote or a leading blank, doubling its inner
    // quotes, and leaves an empty item empty; splitting the result gives the same items back.
    EXPECT_EQ(JoinCommaList({"a", "", " 5.0", "x,y", "q\"t"}), "a,,\" 5.0\",\"x,y\",\"q\"\"t\"");
}

// Average mode ignores the header and gives one name per band: long names for CSV output, short
// ones for a shapefile. In both mode a CSV takes the header's items as given. A shapefile instead
// gets the fourth column's name cut to ten characters ("DirectionO"), then fixed A and B names for
// the six bands, thirteen names however many items the header has.
TEST(SpeedFieldNames, EveryModeAndFormat)
{
    EXPECT_THAT(SpeedFieldNames(TAverageSpeeds::Average, "ignored", false),
                ElementsAre("PeakAM0709MonFri", "PeakPM1619MonFri", "OffPeak1016MonFri",
                            "EveningSpeed1923EveryDay", "NightTime0004EveryDay", "Weekend0719"));
    EXPECT_THAT(
        SpeedFieldNames(TAverageSpeeds::Average, "ignored", true),
        ElementsAre("MoFr0709", "MoFr1619", "MoFr1016", "MoSu1923", "MoSu0004", "SaSu0719"));
    EXPECT_THAT(SpeedFieldNames(TAverageSpeeds::Both, "Direction,AM_A,AM_B", false),
                ElementsAre("Direction", "AM_A", "AM_B"));
    // A shapefile gets a field for the fourth column too, so records and schema agree.
    EXPECT_THAT(SpeedFieldNames(TAverageSpeeds::Both, "DirectionOfTravel,x", true),
                ElementsAre("DirectionO", "MoFr0709A", "MoFr0709B", "MoFr1619A", "MoFr1619B",
                            "MoFr1016A", "MoFr1016B", "MoSu1923A", "MoSu1923B", "MoSu0004A",
                            "MoSu0004B", "SaSu0719A", "SaSu0719B"));
}

// Identifiers are stored without their "osgb" prefix and looked up by the bare number. The same
// file must fill the table alike whether it is read for CSV or for shapefile output.
TEST_F(SpeedFiles, AverageSpeedsAreKeyedByTheToidAndDefaultToZero)
{
    // The file opens with a byte order mark and uses "\r\n" endings. The first field name must
    // still be "Direction", so neither the mark nor the line ending reaches the data. The two
    // empty speeds on the first data line are read as 0.
    const std::string Path =
        Write("Highways_AverageSpeed_GB.csv",
              std::string("\xEF\xBB\xBF") + AverageHeader + "\r\n" +
                  "osgb4000000000000001,a,b,X,40,60,30,0,,50,48,48,32,32,64,\r\n" +
                  "\r\n" + // a blank line carries nothing
                  "osgb4000000000000002,a,b,X,10,10,10,10,10,10,10,10,10,10,10,10\r\n");
    for (const bool Shapefile : {false, true})
    {
        TSpeedTables Tables;
        ReadAverageSpeeds(Tables, Path, TAverageSpeeds::Both, Shapefile);
        EXPECT_TRUE(Tables.HasAverageSpeeds());
        EXPECT_EQ(Tables.SpeedHeader(), "Direction,PeakAM_A,PeakAM_B,PeakPM_A,PeakPM_B,OffPeak_A,"
                                        "OffPeak_B,Evening_A,Evening_B,Night_A,Night_B,Weekend_A,"
                                        "Weekend_B");
        ASSERT_EQ(Tables.FieldNames().size(), 13U);
        EXPECT_EQ(Tables.FieldNames().front(), "Direction");
        std::string Line = "1";
        // AppendAverageSpeeds adds a comma and the link's values to the end of Line. Traced for
        // row 1: 48 km/h is 29.8 mph, 32 is 19.9 and 64 is 39.8, while the zero and the two empty
        // items become the quoted " 0.0".
        Tables.AppendAverageSpeeds("4000000000000001", Line);
        EXPECT_EQ(Line,
                  "1,X,24.9,37.3,18.6,\" 0.0\",\" 0.0\",31.1,29.8,29.8,19.9,19.9,39.8,\" 0.0\"");
        Line = "2";
        // A link absent from the file gets one plain 0 for each of the thirteen fields.
        Tables.AppendAverageSpeeds("4000000000000009", Line);
        EXPECT_EQ(Line, "2,0,0,0,0,0,0,0,0,0,0,0,0,0");
    }
    TSpeedTables Average;
    ReadAverageSpeeds(Average, Path, TAverageSpeeds::Average, false);
    ASSERT_TRUE(Average.AverageSpeedsOf("4000000000000001").has_value());
    // Per band in average mode: (40,60) gives 31.1, (30,0) 18.6, (empty,50) 31.1, (48,48) 29.8,
    // (32,32) 19.9 and (64,empty) 39.8. DefaultSpeedValues holds the six zeros written for links
    // not in the file.
    EXPECT_EQ(*Average.AverageSpeedsOf("4000000000000001"), ",31.1,18.6,31.1,29.8,19.9,39.8");
    EXPECT_EQ(Average.DefaultSpeedValues(), ",0,0,0,0,0,0");
}

// Everything after the identifier is stored as the link's value, so "40,extra" is appended whole.
// An unknown link appends 0, and the trailing blank line adds no entry. Release empties the table,
// after which HasSpeedLimits is false.
TEST_F(SpeedFiles, SpeedLimitsKeepTheRestOfTheLine)
{
    const std::string Path =
        Write("Highways_SpeedLimits_GB.csv", "Os_link_id,Speed\nosgb4000000000000001,30\n"
                                             "osgb4000000000000002,40,extra\n\n");
    TSpeedTables Tables;
    ReadSpeedLimits(Tables, Path);
    std::string Line;
    Tables.AppendSpeedLimit("4000000000000001", Line);
    Tables.AppendSpeedLimit("4000000000000002", Line);
    Tables.AppendSpeedLimit("4000000000000003", Line);
    EXPECT_EQ(Line, ",30,40,extra,0");
    Tables.Release();
    EXPECT_FALSE(Tables.HasSpeedLimits());
}

TEST_F(SpeedFiles, ErrorsNameTheFileAndTheLine)
{
    const std::string Limits = Write("limits.csv", "h\nosgb4000000000000001,30\n"
                                                   "osgb4000000000000001,40\n");
    TSpeedTables Tables;
    EXPECT_THAT([&] { ReadSpeedLimits(Tables, Limits); },
                ThrowsMessage<std::runtime_error>(
                    StrEq(Limits + ", line 3: duplicate identifier \"4000000000000001\"")));
    const std::string Average =
        Write("average.csv", std::string(AverageHeader) + "\nosgb4000000000000001,a,b,X,4O,40\n");
    EXPECT_THAT(
        [&] { ReadAverageSpeeds(Tables, Average, TAverageSpeeds::Average, false); },
        ThrowsMessage<EConvertError>(StrEq(Average + ", line 2: '4O' is not a valid speed")));
    const std::string Missing =
        Write("missing.csv", std::string(AverageHeader) + "\nosgb4000000000000001,a,b,X,40\n");
    EXPECT_THAT([&] { ReadAverageSpeeds(Tables, Missing, TAverageSpeeds::Average, false); },
                ThrowsMessage<EConvertError>(
                    StrEq(Missing + ", line 2: the speeds are not in pairs (1 values)")));
}

// A long file fills a table sized once from its first line and its size: every line is kept,
// and the first error of the file is the one reported, whether it is a line that cannot be read
// or a duplicate before it.
TEST_F(SpeedFiles, LongFilesKeepEveryLineAndReportTheirFirstError)
{
    const auto Toid = [](int Index) { return "osgb" + std::to_string(4000000000000000 + Index); };
    std::string Lines = "Os_link_id,Speed\n";
    for (int Index = 0; Index < 20000; ++Index)
        Lines += Toid(Index) + "," + std::to_string(Index % 70) + "\n";
    TSpeedTables Tables;
    ReadSpeedLimits(Tables, Write("long.csv", Lines));
    EXPECT_EQ(Tables.LinkCount(), 20000U);
    std::string Line;
    Tables.AppendSpeedLimit(Toid(19999).substr(4), Line);
    Tables.AppendSpeedLimit(Toid(4096).substr(4), Line);
    // 19999 % 70 = 49 and 4096 % 70 = 36. Both the last row and a row deep into the file keep
    // their own values.
    EXPECT_EQ(Line, ",49,36");

    std::string Average = std::string(AverageHeader) + "\n";
    for (int Index = 0; Index < 12000; ++Index)
        Average += (Index == 9000 ? Toid(5) : Toid(Index)) + ",a,b,x,1,2,3,4,5,6,7,8,9,10,11," +
                   (Index == 11000 ? "X" : "12") + "\n";
    const std::string Duplicate = Write("duplicate.csv", Average);
    EXPECT_THAT([&] { ReadAverageSpeeds(Tables, Duplicate, TAverageSpeeds::Average, false); },
                ThrowsMessage<std::runtime_error>(
                    StrEq(Duplicate + ", line 9002: duplicate identifier \"4000000000000005\"")));
    const std::size_t Bad = Average.find(",12\n", Average.find(Toid(4500)));
    Average.replace(Bad, 3, ",1Z");
    const std::string BadFirst = Write("bad-first.csv", Average);
    EXPECT_THAT(
        [&] { ReadAverageSpeeds(Tables, BadFirst, TAverageSpeeds::Average, false); },
        ThrowsMessage<EConvertError>(StrEq(BadFirst + ", line 4502: '1Z' is not a valid speed")));
}

// Lines of the usual shape (plain decimal speeds, single commas) take a shorter route to their
// speeds. Every line must give the same speeds as when the general route reads it: each line is
// read as written and with a blank after each of its commas (which the general route reads as the
// same items), and both must equal ParseSpeedLine's text.
TEST_F(SpeedFiles, PlainLinesGiveTheSpeedsOfTheGeneralRoute)
{
    // The pairs are km/h values read by both routes.
    const std::vector<std::string> Pairs = {
        // Means at and near .x5 mph.
        "1,2", "0.1,0.2", "4.02336,4.02336", "0.080467,0.080467", "0.241402,0", "2.4140,2.4141",
        "16.09344,16.09344", "8.04672,0",
        // Zeros, and a zero partner.
        "0,0", "0.0,0", "0,50", "50,0", "00.0,000",
        // Around 3276.7 mph, the largest cell, and beyond; at the most digits read in place.
        "5273.27,5273.27", "5273.3,5273.3", "5273.35,5273.35", "5273.4,5273.4", "5273.5,5273.5",
        "99999,1", "123456789012345,0", "1234567890123456,0", "0.000000000001,3",
        "1.00000000000001,3", "12345678901.2345,0",
        // Leading zeros.
        "072,0072.50", "00.5,07",
        // Numbers of other forms, and quoted items.
        "-0.0,5", "-5,10", "+5,10", "72.,5", ".5,5", "1e2,5", "1E-1,5", "\"40\",60", "\" 40 \",60"};
    const auto Toid = [](std::size_t Index)
    { return "osgb" + std::to_string(4000000000000000 + Index); };
    // Six bands: the pair under test in one of them, the others plain.
    std::vector<std::string> Rows;
    for (std::size_t Index = 0; Index < Pairs.size(); ++Index)
    {
        std::string Speeds;
        for (std::size_t Band = 0; Band < 6; ++Band)
            Speeds += "," + (Band == Index % 6 ? Pairs[Index] : std::string("48.3,52"));
        Rows.push_back(Speeds);
    }
    // And a sweep of means from 0 to 3300 mph with one to three decimals.
    std::uint32_t Random = 12345;
    // A linear congruential generator with a fixed seed, so the sweep is the same on every run.
    // The unsigned multiply wraps modulo 2^32, and the shift returns the upper 24 bits.
    const auto Next = [&Random]
    {
        Random = Random * 1103515245U + 12345U;
        return Random >> 8;
    };
    for (int Row = 0; Row < 3000; ++Row)
    {
        std::string Speeds;
        for (int Band = 0; Band < 6; ++Band)
            for (int Side = 0; Side < 2; ++Side)
            {
                // Each speed has one to three decimals. Value, below 5400 × Scale, splits into a
                // whole part and a fraction padded to Decimals digits, so with three decimals
                // Value 1005 is written "1.005". One speed in eight is "0" instead, which gives
                // zero partners in the sweep.
                const int Decimals = 1 + static_cast<int>(Next() % 3);
                const std::uint32_t Scale = Decimals == 1 ? 10 : Decimals == 2 ? 100 : 1000;
                const std::uint32_t Value = Next() % (5400 * Scale);
                std::string Fraction = std::to_string(Value % Scale);
                Fraction.insert(0, static_cast<std::size_t>(Decimals) - Fraction.size(), '0');
                Speeds +=
                    "," + (Next() % 8 == 0 ? "0" : std::to_string(Value / Scale) + "." + Fraction);
            }
        Rows.push_back(Speeds);
    }
    std::string Plain = std::string(AverageHeader) + "\n";
    std::string Blanks = Plain;
    for (std::size_t Index = 0; Index < Rows.size(); ++Index)
    {
        // Each line carries an identifier, "12.5" and "both directions" in the next two columns,
        // and "0.8" in the fourth column. Expected below passes the same "0.8" to ParseSpeedLine
        // as the first item, which average mode drops.
        const std::string Line = Toid(Index) + ",12.5,both directions,0.8" + Rows[Index];
        Plain += Line + "\n";
        std::string Spaced;
        for (const char C : Line)
            Spaced += C == ',' ? std::string(", ") : std::string(1, C);
        Blanks += Spaced + "\n";
    }
    TSpeedTables Fast;
    ReadAverageSpeeds(Fast, Write("plain.csv", Plain), TAverageSpeeds::Average, false);
    TSpeedTables General;
    ReadAverageSpeeds(General, Write("blanks.csv", Blanks), TAverageSpeeds::Average, false);
    for (std::size_t Index = 0; Index < Rows.size(); ++Index)
    {
        const std::string Key = Toid(Index).substr(4);
        const std::string Expected = ParseSpeedLine("0.8" + Rows[Index], true);
        // Both tables must hold exactly ParseSpeedLine's text for every row. The row is printed on
        // failure, to show which pair or sweep line differed.
        EXPECT_EQ(Fast.AverageSpeedsOf(Key), Expected) << Rows[Index];
        EXPECT_EQ(General.AverageSpeedsOf(Key), Expected) << Rows[Index];
    }
}

// The delivered speed limit shapefile gives the values of the same table exported to the CSV,
// whatever the type of its Speed field and the letter case of its field names.
TEST_F(SpeedFiles, SpeedLimitShapefileGivesTheValuesOfItsCsv)
{
    const std::vector<test_support::TSpeedLimitRow> Rows = {{"osgb4000000000000001", "30"},
                                                            {"osgb5000005196984950", "70"},
                                                            {"osgb4000000000000002", "20"},
                                                            {"osgb4000000000000003", "0"}};
    // Reading the CSV first gives the reference line. 4000000000000009 is in neither source, so
    // both must append 0 for it.
    std::string Csv = "Os_link_id,Speed\r\n";
    for (const auto& Row : Rows)
        Csv += Row.Id + "," + Row.Speed + "\r\n";
    TSpeedTables FromCsv;
    ReadSpeedLimits(FromCsv, Write("Highways_SpeedLimits_GB.csv", Csv));
    std::string Expected;
    for (const char* Toid : {"4000000000000001", "5000005196984950", "4000000000000002",
                             "4000000000000003", "4000000000000009"})
        FromCsv.AppendSpeedLimit(Toid, Expected);
    ASSERT_EQ(Expected, ",30,70,20,0,0");

    test_support::TSpeedLimitFields Integer;
    test_support::TSpeedLimitFields Real;
    Real.SpeedType = FTDouble;
    // A real Speed field, 19 wide with 11 decimals, writes each speed with trailing zeros and must
    // still read back as the whole number.
    Real.SpeedWidth = 19;
    Real.SpeedDecimals = 11; // "30.00000000000"
    test_support::TSpeedLimitFields Text;
    Text.SpeedType = FTString;
    // The text variant also uses upper-case field names, which must be matched whatever their
    // letter case.
    Text.IdName = "OS_LINK_ID";
    Text.SpeedName = "SPEED";
    for (const auto& Fields : {Integer, Real, Text})
    {
        SCOPED_TRACE(Fields.SpeedName + " " + std::to_string(Fields.SpeedType));
        // Each pass rewrites the same base name, and HoldsSpeedLimits must recognise the .dbf
        // before it is read.
        const std::string Base = Folder() / "Highways_SpeedLimits_GB";
        test_support::WriteSpeedLimitShapefile(Base, Rows, Fields);
        EXPECT_TRUE(HoldsSpeedLimits(Base + ".dbf"));
        TSpeedTables Tables;
        ReadSpeedLimitTable(Tables, Base + ".dbf");
        EXPECT_TRUE(Tables.HasSpeedLimits());
        std::string Line;
        for (const char* Toid : {"4000000000000001", "5000005196984950", "4000000000000002",
                                 "4000000000000003", "4000000000000009"})
            Tables.AppendSpeedLimit(Toid, Line);
        EXPECT_EQ(Line, Expected);
    }
}

// A table whose speed field has another name is not recognised as holding speed limits. Reading it
// anyway fails, naming the file and both fields it needs.
TEST_F(SpeedFiles, OtherShapefilesHoldNoSpeedLimits)
{
    test_support::TSpeedLimitFields Fields;
    Fields.SpeedName = "MaxSpeed";
    test_support::WriteSpeedLimitShapefile(Folder() / "other", {{"osgb4000000000000001", "30"}},
                                           Fields);
    EXPECT_FALSE(HoldsSpeedLimits(Folder() / "other.dbf"));
    TSpeedTables Tables;
    EXPECT_THAT([&] { ReadSpeedLimitTable(Tables, Folder() / "other.dbf"); },
                ThrowsMessage<std::runtime_error>(StrEq(
                    Folder() / "other.dbf" + ": the table has no fields Os_link_id and Speed")));
}

// A null speed counts as 0, like an empty one in the CSV; a speed that is not a whole number of
// miles per hour the layer's field holds, and a link given twice, are refused with the record.
TEST_F(SpeedFiles, SpeedLimitShapefileErrorsNameTheFileAndTheRecord)
{
    struct TCase
    {
        const char* Speed;
        std::string Message; // "" when the table is read
    };
    // 32767 is the largest accepted value, and 40000 lies beyond it. "12.5" is refused as not
    // whole, "-5" as below 0, and "3O" for its letter O.
    const std::string Whole = "' is not a speed limit in whole miles per hour (0 to 32767)";
    const TCase Cases[] = {
        {"", ""},      {"32767", ""},    {"fast", Whole}, {"12.5", Whole},
        {"-5", Whole}, {"40000", Whole}, {"3O", Whole},   {"nan", Whole},
    };
    test_support::TSpeedLimitFields Text;
    Text.SpeedType = FTString;
    Text.SpeedWidth = 10;
    const std::string Base = Folder() / "limits";
    // Each case rewrites the same base with a valid record 1 and the speed under test in record 2,
    // so every error names record 2.
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Speed);
        test_support::WriteSpeedLimitShapefile(
            Base, {{"osgb4000000000000001", "30"}, {"osgb4000000000000002", Case.Speed}}, Text);
        TSpeedTables Tables;
        if (Case.Message.empty())
        {
            ReadSpeedLimitTable(Tables, Base + ".dbf");
            std::string Line;
            Tables.AppendSpeedLimit("4000000000000002", Line);
            // An empty text speed is read as 0, and 32767 is kept as written.
            EXPECT_EQ(Line, "," + std::string(*Case.Speed == '\0' ? "0" : Case.Speed));
            continue;
        }
        EXPECT_THAT([&] { ReadSpeedLimitTable(Tables, Base + ".dbf"); },
                    ThrowsMessage<EConvertError>(
                        StrEq(Base + ".dbf, record 2: '" + Case.Speed + Case.Message)));
    }
    // These rows use the default fields. The second row carries a third field set to true and does
    // not enter the table: the third row repeats its identifier without an error. Only record 4,
    // which repeats record 1, is refused, and records are numbered by position with the flagged
    // one included.
    test_support::WriteSpeedLimitShapefile(Base, {{"osgb4000000000000001", "30"},
                                                  {"osgb4000000000000002", "40", true},
                                                  {"osgb4000000000000002", "40"},
                                                  {"osgb4000000000000001", "50"}});
    TSpeedTables Tables;
    EXPECT_THAT([&] { ReadSpeedLimitTable(Tables, Base + ".dbf"); },
                ThrowsMessage<std::runtime_error>(
                    StrEq(Base + ".dbf, record 4: duplicate identifier \"4000000000000001\"")));
}

// A cancelled run stops reading a table before its next line or record, whichever form the table
// has; without a request the same token lets the read through.
TEST_F(SpeedFiles, ACancelStopsEveryReadBeforeItsNextRecord)
{
    const std::string Average =
        Write("Highways_AverageSpeed_GB.csv",
              std::string(AverageHeader) + "\nosgb4000000000000001,a,b,x,1,2,3,4,5,6,7,8,9,10,11,"
                                           "12\n");
    const std::string Limits =
        Write("Highways_SpeedLimits_GB.csv", "Os_link_id,Speed\nosgb4000000000000001,30\n");
    const std::string Base = Folder() / "Highways_SpeedLimits_GB";
    test_support::WriteSpeedLimitShapefile(Base, {{"osgb4000000000000001", "30"}});
    const std::vector<std::function<void(TSpeedTables&)>> Reads = {
        [&](TSpeedTables& Tables)
        { ReadAverageSpeeds(Tables, Average, TAverageSpeeds::Average, false); },
        [&](TSpeedTables& Tables) { ReadSpeedLimits(Tables, Limits); },
        [&](TSpeedTables& Tables) { ReadSpeedLimitTable(Tables, Base + ".dbf"); }};
    // Each read runs twice on the same tables and token: it passes before Cancel and throws
    // ERunCancelled after it. Every source holds a single data line or record, so the throw shows
    // the check comes before that first one is handled.
    for (std::size_t Index = 0; Index < Reads.size(); ++Index)
    {
        SCOPED_TRACE(Index);
        TCancelToken Token;
        TSpeedTables Tables;
        // The tables keep a pointer to Token. Token is declared before Tables and so is destroyed
        // after them, which keeps the pointer valid for the tables' whole life.
        Tables.SetCancelToken(&Token);
        EXPECT_NO_THROW(Reads[Index](Tables));
        Token.Cancel();
        EXPECT_THROW(Reads[Index](Tables), ERunCancelled);
    }
}
