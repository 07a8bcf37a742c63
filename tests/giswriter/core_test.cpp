// SPDX-License-Identifier: MIT
// The writer base, through a recording writer: the calling protocol and its refusals, value line
// splitting, sections and rings, code page rules, bounds, and a writer for every format from the
// factory.
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_mif.h"
#include "support/kelvo_types.h"
#include "test_support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace hexmoor
{
namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A writer that records what the base class hands to the format layer, and opens the base's
// protected operations to the tests.
class TRecordingWriter final : public TGISWriter
{
public:
    // The base WriteObject runs first so that its part bookkeeping still applies. Only then is the
    // call recorded as "object <parts> <attributes>".
    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override
    {
        TGISWriter::WriteObject(NumParts, Attrib);
        Calls.push_back("object " + std::to_string(NumParts) + " " + std::string(Attrib));
    }
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override
    {
        TGISWriter::WriteSection(Index, SegList);
        // Each point is recorded with its coordinates cut to integers, so the expected strings
        // stay short.
        std::string Call = "section " + std::to_string(Index);
        // The loop stops at Count, not at Pnt.size(), so only the points declared in use are
        // recorded.
        for (std::int32_t i = 0; i < SegList.Count; ++i)
            Call += " " + std::to_string(static_cast<int>(SegList.Pnt[i].x)) + "," +
                    std::to_string(static_cast<int>(SegList.Pnt[i].y));
        Calls.push_back(Call);
    }
    // AddPoint bypasses the base and only records the call, with its coordinates cut to integers.
    void AddPoint(double X, double Y, std::string_view Attrib) override
    {
        Calls.push_back("point " + std::to_string(static_cast<int>(X)) + "," +
                        std::to_string(static_cast<int>(Y)) + " " + std::string(Attrib));
    }

    using TGISWriter::ExtendBounds;
    using TGISWriter::IsTrueValue;
    using TGISWriter::MidDateTimeToXml;
    using TGISWriter::MidDateToXml;
    using TGISWriter::MidTimeToXml;
    using TGISWriter::ParseValues;
    using TGISWriter::PatchBounds;

    // FSL is the value list produced by the most recent ParseValues.
    const std::vector<std::string>& Values() const { return FSL; }
    double XMin() const { return FXMinG; }
    double YMin() const { return FYMinG; }
    double XMax() const { return FXMaxG; }
    double YMax() const { return FYMaxG; }
    // Sets the box directly, so PatchBounds can be tried without writing any geometry.
    void SetBounds(double XMin, double YMin, double XMax, double YMax)
    {
        FXMinG = XMin;
        FYMinG = YMin;
        FXMaxG = XMax;
        FYMaxG = YMax;
    }
    // Switches to the crAny rule so that SetCodepage also accepts Unicode code pages.
    void AcceptAnyCodepage() { FCodepageRule = crAny; }
    bool HasEncoder() const { return FEncoding != nullptr; }

    std::vector<std::string> Calls;
};

// A writer with NumFields fields of type gfChar, ready for records.
void Declare(TGISWriter& Writer, std::int32_t NumFields, TObjectTypes Kind)
{
    // StartHeader comes first and then NumFields text fields named F1 to Fn. Value lines for this
    // writer therefore need exactly NumFields values.
    Writer.StartHeader(NumFields, Kind);
    for (std::int32_t i = 1; i <= NumFields; ++i)
        Writer.AddField("F" + std::to_string(i), gfChar, 10, 0);
}

TFloatPointArrayEx Section(std::vector<TFloatPoint> Points)
{
    TFloatPointArrayEx Result;
    // Count must agree with the point list, since the writer reads Count and not the vector size.
    Result.Count = static_cast<std::int32_t>(Points.size());
    Result.Pnt = std::move(Points);
    return Result;
}

TEST(TGISWriter, ConstructsWithDocumentedDefaults)
{
    TRecordingWriter Writer;
    EXPECT_EQ(Writer.CoordSys, CoordSysWGS84);
    EXPECT_EQ(Writer.PRJ, PRJ_WGS84);
    EXPECT_EQ(Writer.epsg, 4326);
    EXPECT_EQ(Writer.BlockSize, 512);
    // The default pen is the one the TAB check in the end-to-end test expects on every record.
    EXPECT_EQ(Writer.Pen, (TMIPen{1, 2, 0}));
    EXPECT_EQ(Writer.Brush, (TMIBrush{2, 0xFFFFFF, 0}));
    EXPECT_EQ(Writer.Symbol, (TMISymbol{33, 0, 12}));
    EXPECT_EQ(Writer.WrittenRecords(), 0);
    EXPECT_EQ(Writer.GreatCircleDist, 0);
    EXPECT_FALSE(Writer.OptimizePLinesSections());
    EXPECT_FALSE(Writer.CompactMIF);
    // Never a Unicode code page by default: the system's ANSI page or 1252.
    EXPECT_NE(Writer.Codepage(), 0);
    EXPECT_NE(Writer.Codepage(), 65001);
    EXPECT_NE(Writer.Codepage(), 1200);
    EXPECT_TRUE(Writer.HasEncoder());
}

struct ParseCase
{
    const char* Line;
    std::vector<std::string> Values;
};

TEST(TGISWriter, ParseValuesSplitsValueLines)
{
    // Commas, blanks and tabs all separate values, and leading blanks are skipped. A trailing
    // comma adds an empty value, but a comma followed only by a blank adds none. An unterminated
    // quote runs to the end of the line. A quote followed directly by text closes the first value.
    // UTF-8 bytes pass through unchanged, and an empty line yields no values.
    const std::vector<ParseCase> Cases = {
        {R"(1,"a b",,"say ""hi""")", {"1", "a b", "", "say \"hi\""}},
        {"a b", {"a", "b"}},
        {"  1,  2", {"1", "2"}},
        {"1,", {"1", ""}},
        {"1, ", {"1"}},
        {",", {"", ""}},
        {"1\t2", {"1", "2"}},
        {R"("a","b")", {"a", "b"}},
        {R"("unterminated, text)", {"unterminated, text"}},
        {R"("Stra)"
         "\xC3\x9F"
         R"(e",-0.5,20240131)",
         {"Stra\xC3\x9F"
          "e",
          "-0.5", "20240131"}},
        {R"("a"b)", {"a", "b"}},
        {"", {}},
    };
    for (const ParseCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Line);
        TRecordingWriter Writer;
        // The field count is set to the number of values expected, so that ParseValues's count
        // check passes.
        Writer.StartHeader(static_cast<std::int32_t>(Case.Values.size()), otPline);
        Writer.ParseValues(Case.Line);
        EXPECT_THAT(Writer.Values(), ElementsAreArray(Case.Values));
    }
}

TEST(TGISWriter, ParseValuesReusesItsListAcrossRecords)
{
    TRecordingWriter Writer;
    Writer.StartHeader(2, otPline);
    // The long first value and the short second line show that the list is replaced on each call,
    // not appended to.
    Writer.ParseValues(R"("a long text value that does not fit small storage",1)");
    Writer.ParseValues(R"("b",2)");
    EXPECT_THAT(Writer.Values(), ElementsAre("b", "2"));
}

TEST(TGISWriter, ParseValuesRejectsWrongValueCount)
{
    TRecordingWriter Writer;
    Writer.StartHeader(2, otPline);
    // The message quotes the whole line. A blank-separated line is counted the same way as a
    // comma-separated one.
    EXPECT_THAT([&] { Writer.ParseValues(R"(1,"x",3)"); },
                ThrowsMessage<EGISWriterError>(
                    StrEq(R"(Number of values must match number of fields. NumVal = 3, )"
                          R"(NumFields = 2, string = "1,"x",3")")));
    EXPECT_THAT([&] { Writer.ParseValues("a b c"); },
                ThrowsMessage<EGISWriterError>(StrEq(
                    R"(Number of values must match number of fields. NumVal = 3, NumFields = 2, )"
                    R"(string = "a b c")")));
}

TEST(TGISWriter, RegionSectionsMustBeClosedRingsOfFourPoints)
{
    TRecordingWriter Writer;
    Declare(Writer, 1, otRegion);
    Writer.AddObject(1, false, "1");
    // Three points fail the count check before closure is tested.
    auto Triangle = Section({{0, 0}, {1, 0}, {0, 0}});
    EXPECT_THAT([&] { Writer.AddSection(0, Triangle); },
                ThrowsMessage<EGISWriterError>(StrEq("Region objects must have >=4 points")));
    // The last point differs from the first by one smallest double step and is still refused, so
    // the closure test is exact.
    auto AlmostClosed = Section({{0, 0}, {1, 0}, {1, 1}, {std::nextafter(0.0, 1.0), 0}});
    EXPECT_THAT([&] { Writer.AddSection(0, AlmostClosed); },
                ThrowsMessage<EGISWriterError>(StrEq("Region objects must be closed")));
    auto Ring = Section({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    Writer.AddSection(0, Ring);
    EXPECT_THAT(Writer.Calls, ElementsAre("object 1 1", "section 0 0,0 1,0 1,1 0,0"));
}

TEST(TGISWriter, PolylineSectionsNeedNoRing)
{
    TRecordingWriter Writer;
    Declare(Writer, 1, otPline);
    Writer.AddObject(1, false, "1");
    auto Open = Section({{0, 0}, {5, 0}, {5, 5}});
    Writer.AddSection(0, Open);
    EXPECT_THAT(Writer.Calls, ElementsAre("object 1 1", "section 0 0,0 5,0 5,5"));
}

TEST(TGISWriter, WriteSectionRejectsEmptySections)
{
    TRecordingWriter Writer;
    Declare(Writer, 1, otPline);
    Writer.AddObject(1, false, "1");
    // A default section has Count 0, which WriteSection refuses.
    TFloatPointArrayEx Empty;
    EXPECT_THAT(
        [&] { Writer.AddSection(0, Empty); },
        ThrowsMessage<EGISWriterError>(StrEq("WriteSection requires that Segments.count>0")));
}

TEST(TGISWriter, RejectsSectionsBeyondTheAnnouncedParts)
{
    TRecordingWriter Writer;
    Declare(Writer, 1, otPline);
    auto Line = Section({{0, 0}, {1, 1}});
    // With no object announced, no section is expected.
    EXPECT_THROW(Writer.AddSection(0, Line), EGISWriterError); // no object yet
    Writer.AddObject(1, false, "1");
    Writer.AddSection(0, Line);
    // The one announced part has already been written, so a second section has no open object.
    EXPECT_THAT([&] { Writer.AddSection(0, Line); },
                ThrowsMessage<EGISWriterError>(StrEq(
                    "Section sent without an open object. NumParts = 1, sections written = 1")));
}

TEST(TGISWriter, RejectsRecordsBeforeTheLastFieldAndSurplusFields)
{
    TRecordingWriter Writer;
    // Before StartHeader, any record is refused.
    EXPECT_THAT([&] { Writer.AddObject(0, false, "1"); },
                ThrowsMessage<EGISWriterError>(
                    StrEq("Record sent to a layer that is not open (StartHeader missing or layer "
                          "already closed)")));
    Writer.StartHeader(2, otPline);
    Writer.AddField("A", gfInteger, 0, 0);
    EXPECT_THAT([&] { Writer.AddObject(0, false, "1,2"); },
                ThrowsMessage<EGISWriterError>(
                    StrEq("Record sent before the last field was declared. Fields declared = 1, "
                          "NumFields = 2")));
    // AddLine goes through the same record check as AddObject.
    EXPECT_THAT([&] { Writer.AddLine(0, 0, 1, 1, "1,2"); },
                ThrowsMessage<EGISWriterError>(
                    StrEq("Record sent before the last field was declared. Fields declared = 1, "
                          "NumFields = 2")));
    Writer.AddField("B", gfChar, 5, 0);
    // Once both announced fields exist, a third is refused. The record after it then passes the
    // checks.
    EXPECT_THAT([&] { Writer.AddField("C", gfChar, 5, 0); },
                ThrowsMessage<EGISWriterError>(StrEq(
                    R"(Field "C" declared beyond the announced number of fields. NumFields = 2)")));
    Writer.AddObject(0, false, "1,\"x\"");
    EXPECT_THAT(Writer.Calls, ElementsAre("object 0 1,\"x\""));
}

TEST(TGISWriter, RejectsARecordWhileTheLastObjectLacksSections)
{
    TRecordingWriter Writer;
    Declare(Writer, 1, otPline);
    // The object announces two parts but receives one section. Any new record, whether from
    // AddObject or AddLine, is refused until the second section arrives.
    Writer.AddObject(2, false, "1");
    auto Line = Section({{0, 0}, {1, 1}});
    Writer.AddSection(0, Line);
    const std::string Message = "Record sent before the previous object received all its "
                                "sections. NumParts = 2, sections written = 1";
    EXPECT_THAT([&] { Writer.AddObject(1, false, "2"); },
                ThrowsMessage<EGISWriterError>(StrEq(Message)));
    EXPECT_THAT([&] { Writer.AddLine(0, 0, 1, 1, "2"); },
                ThrowsMessage<EGISWriterError>(StrEq(Message)));
    Writer.AddSection(1, Line);
    Writer.AddObject(0, false, "2");
    EXPECT_EQ(Writer.Calls.back(), "object 0 2");
}

TEST(TGISWriter, AddFieldStoresFieldsOneBased)
{
    TRecordingWriter Writer;
    Writer.StartHeader(2, otNone);
    Writer.AddField("Name", gfChar, 40, 0);
    Writer.AddField("Value", gfDecimal, 11, 3);
    // Fields are stored from index 1, and index 0 holds an unnamed placeholder, so the size is
    // NumFields + 1.
    const TFieldInfoArray& Fields = Writer.FieldInfo();
    ASSERT_EQ(Fields.size(), 3u);
    EXPECT_EQ(Fields[0].Name, "");
    EXPECT_EQ(Fields[1].Name, "Name");
    EXPECT_EQ(Fields[1].FieldType, gfChar);
    EXPECT_EQ(Fields[1].Width, 40);
    EXPECT_EQ(Fields[2].Name, "Value");
    EXPECT_EQ(Fields[2].FieldType, gfDecimal);
    EXPECT_EQ(Fields[2].decimals, 3);
}

TEST(TGISWriter, LinesAndTwoPointSectionsBecomeOnePartObjects)
{
    TRecordingWriter Writer;
    Declare(Writer, 1, otPline);
    // AddLine and AddLine2 each become a one-part object followed by its two-point section.
    // AddSection2 takes four coordinates, and AddSection3 takes two points.
    Writer.AddLine(1, 2, 3, 4, "a");
    Writer.AddLine2({5, 6}, {7, 8}, "b");
    Writer.AddObject(2, false, "c");
    Writer.AddSection2(0, 1, 1, 2, 2);
    Writer.AddSection3(1, {3, 3}, {4, 4});
    EXPECT_THAT(Writer.Calls,
                ElementsAre("object 1 a", "section 0 1,2 3,4", "object 1 b", "section 0 5,6 7,8",
                            "object 2 c", "section 0 1,1 2,2", "section 1 3,3 4,4"));
}

TEST(TGISWriter, AddLineIsIgnoredOutsidePolylineLayers)
{
    // AddLine and AddLine2 record nothing on region, point or kindless layers.
    for (const TObjectTypes Kind : {otRegion, otPoint, otNone})
    {
        TRecordingWriter Writer;
        Declare(Writer, 1, Kind);
        Writer.AddLine(1, 2, 3, 4, "a");
        Writer.AddLine2({1, 2}, {3, 4}, "a");
        EXPECT_TRUE(Writer.Calls.empty()) << int(Kind);
    }
}

TEST(TGISWriter, AddSection1CopiesUpToLastInEitherDirection)
{
    TFloatPointArrayEx2 Source;
    Source.Pnt = {{1, 1}, {2, 2}, {3, 3}, {9, 9}}; // the last point is not in use
    // Last is the index of the last point in use, so 2 means three points. The reversed copy runs
    // from index 2 down to 0.
    Source.Last = 2;
    TRecordingWriter Writer;
    Declare(Writer, 1, otPline);
    Writer.AddObject(2, false, "x");
    Writer.AddSection1(0, Source, false);
    Writer.AddSection1(1, Source, true);
    EXPECT_THAT(Writer.Calls,
                ElementsAre("object 2 x", "section 0 1,1 2,2 3,3", "section 1 3,3 2,2 1,1"));
}

TEST(TGISWriter, AddPoint2PassesItsCoordinates)
{
    TRecordingWriter Writer;
    Declare(Writer, 1, otPoint);
    Writer.AddPoint2({3, 4}, "p");
    EXPECT_THAT(Writer.Calls, ElementsAre("point 3,4 p"));
}

TEST(TGISWriter, CodepageSetterRules)
{
    TRecordingWriter Writer;
    // Under the default rule, 65001 and 1200 are ignored and the previous page stays, along with
    // its encoder.
    Writer.SetCodepage(1250);
    EXPECT_EQ(Writer.Codepage(), 1250);
    Writer.SetCodepage(65001);
    EXPECT_EQ(Writer.Codepage(), 1250);
    Writer.SetCodepage(1200);
    EXPECT_EQ(Writer.Codepage(), 1250);
    EXPECT_TRUE(Writer.HasEncoder());

    TRecordingWriter Extended; // the extended TAB writer accepts any code page
    Extended.AcceptAnyCodepage();
    // With crAny, UTF-8 is taken as is and no encoder is kept.
    Extended.SetCodepage(65001);
    EXPECT_EQ(Extended.Codepage(), 65001);
    EXPECT_FALSE(Extended.HasEncoder());

    // The UTF-8 MIF writer is fixed at 65001, and other pages are ignored.
    TGISWriterMIF8 Utf8;
    EXPECT_EQ(Utf8.Codepage(), 65001);
    Utf8.SetCodepage(1252);
    EXPECT_EQ(Utf8.Codepage(), 65001);
}

TEST(TGISWriter, BoundingBoxStartsEmptyAndWidens)
{
    TRecordingWriter Writer;
    Writer.StartHeader(1, otPline);
    // The empty-box value is the single-precision number nearest 1E38, widened to double.
    EXPECT_EQ(Writer.XMin(), 9.999999680285692E37);
    EXPECT_EQ(Writer.YMin(), 9.999999680285692E37);
    EXPECT_EQ(Writer.XMax(), -9.999999680285692E37);
    EXPECT_EQ(Writer.YMax(), -9.999999680285692E37);
    // Each call widens only the sides the point exceeds: x ends at -1 to 3 and y at -4 to 2.
    Writer.ExtendBounds(3, -4);
    Writer.ExtendBounds(-1, 2);
    EXPECT_EQ(Writer.XMin(), -1);
    EXPECT_EQ(Writer.YMin(), -4);
    EXPECT_EQ(Writer.XMax(), 3);
    EXPECT_EQ(Writer.YMax(), 2);
}

TEST(TGISWriter, OptimizePLinesSectionsCannotChangeInsideAnObject)
{
    TRecordingWriter Writer;
    Declare(Writer, 1, otPline);
    // Changes are free while no object is waiting for sections.
    Writer.SetOptimizePLinesSections(true);
    Writer.SetOptimizePLinesSections(false);
    Writer.AddObject(2, false, "x");
    auto Line = Section({{0, 0}, {1, 1}});
    Writer.AddSection(0, Line);
    Writer.SetOptimizePLinesSections(false); // the same value is always allowed
    // With one of the two announced sections still to come, switching the value is refused.
    EXPECT_THAT([&] { Writer.SetOptimizePLinesSections(true); },
                ThrowsMessage<EGISWriterError>(StrEq("Can not change the OptimizePLinesSections "
                                                     "property during processing sections.")));
}

TEST(TGISWriter, IsTrueValueLooksAtTheFirstCharacter)
{
    // Only the first character counts: T, t, Y, y or 1 is true. An empty string, a leading blank
    // or any other character is false.
    const std::vector<std::pair<std::string, bool>> Cases = {
        {"T", true},  {"True", true}, {"Y", true},  {"yes", true}, {"t", true},
        {"1", true},  {"10", true},   {"", false},  {"F", false},  {"0", false},
        {"N", false}, {" T", false},  {"x", false}, {"2", false},
    };
    for (const auto& [Value, Expected] : Cases)
        EXPECT_EQ(TRecordingWriter::IsTrueValue(Value), Expected) << '"' << Value << '"';
}

TEST(TGISWriter, MidDateAndTimeValuesBecomeXmlForms)
{
    // The functions cut fixed slices, so YYYYMMDD, HHMMSSmmm and their 17-character join become
    // the dashed and coloned forms.
    EXPECT_EQ(TRecordingWriter::MidDateToXml("20240131"), "2024-01-31");
    EXPECT_EQ(TRecordingWriter::MidTimeToXml("235959123"), "23:59:59.123");
    EXPECT_EQ(TRecordingWriter::MidDateTimeToXml("20240131235959123"), "2024-01-31T23:59:59.123");
    // Callers that skip the length check get a short result, never an exception.
    EXPECT_EQ(TRecordingWriter::MidDateToXml("2024"), "2024--");
    EXPECT_EQ(TRecordingWriter::MidTimeToXml(""), "::.");
    EXPECT_EQ(TRecordingWriter::MidDateTimeToXml("202401"), "2024-01-T::.");
}

struct InferCase
{
    // Values is the column's texts, Type is the inferred field type and Width is the width
    // expected back.
    std::vector<std::string> Values;
    TGISField Type;
    std::int32_t Width;
};

TEST(TGISWriter, SL2GISFieldInfersIntegerOrText)
{
    // A column is integer only if every value is a signed or unsigned whole number, fits 32 bits
    // and has no leading zero; even "0" reads as text. An empty list gives an integer of width 1,
    // and one empty value makes the column text. Width is the longest text, blanks included, so
    // {"1","22","-333"} gives 4.
    const std::vector<InferCase> Cases = {
        {{}, gfInteger, 1},
        {{"1", "22", "-333"}, gfInteger, 4},
        {{" 42 "}, gfInteger, 4},
        {{"+7"}, gfInteger, 2},
        {{"+-7"}, gfChar, 3},
        {{"-"}, gfChar, 1},
        {{"0"}, gfChar, 1},
        {{"007"}, gfChar, 3},
        {{"1", ""}, gfChar, 1},
        {{"2147483647"}, gfInteger, 10},
        {{"2147483648"}, gfChar, 10},
        {{"1.5"}, gfChar, 3},
        {{"12a"}, gfChar, 3},
        {{"Stra\xC3\x9F"
          "e"},
         gfChar,
         6},
    };
    for (const InferCase& Case : Cases)
    {
        TRecordingWriter Writer;
        // With code page 1252, ß counts as one byte, so "Straße" is 6 wide.
        Writer.SetCodepage(1252);
        std::int32_t Width = 0;
        EXPECT_EQ(Writer.SL2GISField(Case.Values, Width), Case.Type)
            << testing::PrintToString(Case.Values);
        EXPECT_EQ(Width, Case.Width) << testing::PrintToString(Case.Values);
    }
}

TEST(TGISWriter, SL2GISFieldCountsBytesForUtf8)
{
    TRecordingWriter Writer;
    Writer.AcceptAnyCodepage();
    // In UTF-8, ß takes two bytes, so the same word is 7 wide.
    Writer.SetCodepage(65001);
    std::int32_t Width = 0;
    EXPECT_EQ(Writer.SL2GISField({"Stra\xC3\x9F"
                                  "e"},
                                 Width),
              gfChar);
    EXPECT_EQ(Width, 7);
}

std::string ReadBytes(const std::filesystem::path& Path)
{
    // Binary mode keeps the bytes exactly as written for the comparison.
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

TEST(TGISWriter, PatchBoundsFillsSixteenCharactersAfterEachTag)
{
    const test_support::TTempFolder Scratch("core_patchbounds");
    const std::filesystem::path& Dir = Scratch.Path();
    // The placeholder is 16 characters, the width that PatchBounds writes.
    const std::string Placeholder = "0.00000000000000";
    const std::string Template = "<a><gml:X>" + Placeholder + "</gml:X><gml:Y>" + Placeholder +
                                 "</gml:Y></a><b><gml:X>" + Placeholder + "</gml:X><gml:Y>" +
                                 Placeholder + "</gml:Y></b><gml:X>" + Placeholder + "</gml:X>";
    {
        std::ofstream Out(Dir / "box.xml", std::ios::binary);
        Out << Template;
    }
    TRecordingWriter Writer;
    // FileName has no extension, and PatchBounds appends the one it is given.
    Writer.FileName = (Dir / "box").string();
    Writer.SetBounds(-2.5, 0.00001, 654321.123456789, 1234567);
    // The four tags are filled in order with xmin, ymin, xmax and ymax, each at the next
    // occurrence after the previous one. For example, -2.5 becomes -2.5000000000000 and 1234567
    // becomes 1234567.00000000.
    Writer.PatchBounds(".xml", "<gml:X>", "<gml:Y>", "<gml:X>", "<gml:Y>");
    // Values are cut or padded to 16 characters; a magnitude below 1E-4 is written in fixed
    // notation, since an exponent form cannot be padded into a number. The fifth tag is left.
    EXPECT_EQ(ReadBytes(Dir / "box.xml"),
              "<a><gml:X>-2.5000000000000</gml:X><gml:Y>0.00001000000000</gml:Y></a><b><gml:X>"
              "654321.123456789</gml:X><gml:Y>1234567.00000000</gml:Y></b><gml:X>" +
                  Placeholder + "</gml:X>");
}

TEST(TGISWriter, FactoryYieldsAWriterForEveryFormat)
{
    // Every ordinal from gfMIF to gfGPX must give a writer.
    for (int Format = gfMIF; Format <= gfGPX; ++Format)
        EXPECT_NE(TGISWriter::GetGISObject(static_cast<TGISFormat>(Format)), nullptr) << Format;
    auto Mif = TGISWriter::GetGISObject(gfMIF);
    EXPECT_NE(dynamic_cast<TGISWriterMIF*>(Mif.get()), nullptr);
    // The UTF-8 MIF format has its own writer class rather than the plain MIF one.
    auto Mif8 = TGISWriter::GetGISObject(gfMIF8);
    EXPECT_NE(dynamic_cast<TGISWriterMIF8*>(Mif8.get()), nullptr);
}

// A value that is no format (an ordinal stored by a newer build) is refused, not written as MIF.
TEST(TGISWriter, FactoryRefusesAValueThatIsNoFormat)
{
    // The message gives the refused value as its plain number.
    EXPECT_THAT([] { TGISWriter::GetGISObject(static_cast<TGISFormat>(gfGPKG + 1)); },
                ThrowsMessage<EGISWriterError>(StrEq("No writer makes the output format 15")));
}
} // namespace
} // namespace hexmoor
